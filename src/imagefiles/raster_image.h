// The image-file library's picture record, its allocation and release, the last-error register with its
// messages, and the conversions between pixel depths that readers, writers and the dispatch share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// Rows run bottom to top (row 0 is the bottom of the picture). Pixels: 1 bit MSB first, 4 bits high
// nibble first, 8 bits palette index, 16 bits little-endian 5-5-5 (blue low), 24 bits blue, green, red,
// 32 bits blue, green, red, alpha. Palette entries hold blue, green, red (and a fourth byte when 4 wide).
// A record of 8 bits or less always has a palette; a deeper one never has.
struct RasterImage {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint8_t BitsPerPixel = 0;
  uint8_t *Pixels = nullptr;     // RowStride x Height bytes, owned
  uint16_t PaletteSize = 0;
  uint8_t PaletteEntrySize = 0;  // 3 or 4; 0 without a palette
  uint8_t *Palette = nullptr;    // PaletteSize x PaletteEntrySize bytes, owned
  uint32_t RowStride = 0;
  int32_t DibLayout = 0;         // nonzero: rows padded to 4 bytes, 4-byte palette entries
  int16_t TransparentIndex = -1;
};

// Error codes of the register; the messages are those of RasterErrorStrings.
enum RasterError : int {
  kRasterOk = 0,
  kRasterCorruptFormat = 1,
  kRasterBadBitsPerPixel = 2,
  kRasterNoMemory = 3,
  kRasterBadSize = 4,
  kRasterBadHandle = 5,
  kRasterApiError = 6,
  kRasterCannotOpen = 7,
  kRasterUnsupportedOption = 8,
  kRasterNullImage = 9,
  kRasterBadExtension = 10,
  kRasterReadError = 11,
  kRasterWriteError = 12,
  kRasterBadGeoTiff = 13,
  kRasterNoBackground = 14,
  kRasterSmallBackground = 15,
  kRasterCorruptFile = 16,
};
constexpr int kRasterErrorCount = 17;
// One cap for every image buffer: more pixels than this is an invalid size.
constexpr uint64_t kRasterMaxPixels = uint64_t{1} << 28;

extern int LastRasterError;
extern const char RasterErrorStrings[kRasterErrorCount][128];

void SetLastRasterError(int code);
int GetLastRasterError();
// The message of the current code; a code outside the table gives "Unknown error code".
void GetLastRasterErrorMessage(char **out);
// Stores code in the register and returns it (for `return Fail(record, code)`-style exits).
int RaiseRasterError(int code);

// ---- Record management ----
void InitRasterImage(RasterImage *record);
void FreeRasterImage(RasterImage *record);
// Frees the arrays and clears every field except DibLayout: the start of every reader.
void ResetRasterImage(RasterImage *record);
int AllocateRasterImage(RasterImage *record);
int CopyRasterImage(RasterImage *destination, RasterImage source);
int CompressRasterImage(RasterImage *record);
void FreeRasterMemory(void *block);
// Bytes of one row for a depth and width, 64-bit, padded to 4 when dib is nonzero.
uint64_t RasterRowBytes(uint32_t bitsPerPixel, uint32_t width, bool dib);

inline uint8_t *RasterRow(const RasterImage &record, uint32_t row) {
  return record.Pixels + static_cast<size_t>(row) * record.RowStride;
}
// Palette entry of an index; an index outside the palette reads entry 0.
inline const uint8_t *PaletteEntry(const RasterImage &record, unsigned index) {
  if (index >= record.PaletteSize) index = 0;
  return record.Palette + static_cast<size_t>(index) * record.PaletteEntrySize;
}

// ---- Conversions ----
int ConvertPaletteToRGB(RasterImage *destination, RasterImage source);
int ConvertToGrayScale(RasterImage *record);
int ConvertToPseudoGrayScale(RasterImage *record);
uint8_t CreateGrayScale(const uint8_t *bgr);
// Unpack a 1- or 4-bit record to one index a byte: Width x Height bytes, the record's row order.
void Convert1to8(uint8_t *out, RasterImage record);
void Convert4to8(uint8_t *out, RasterImage record);
int Convert16to24(RasterImage *record);
uint8_t AlphaComp(uint8_t foreground, uint8_t alpha, uint8_t background);
uint8_t InverseAlphaComp(uint8_t foreground, uint8_t alpha, uint8_t background);

// ---- Background ----
void InitBackground();
uint8_t *GetBackgroundColor();
RasterImage *GetBackgroundImage();
void SetRasterBackgroundColor(const uint8_t *color);
int SetRasterBackgroundImage(RasterImage image);

// ---- Device-independent bitmap header ----
struct BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);
struct BitmapInfo {
  BitmapInfoHeader bmiHeader;
  uint8_t bmiColors[4];
};
BitmapInfo InternalCreateBMI(uint32_t width, uint32_t height, uint16_t bitCount, uint32_t compression);
BitmapInfo CreateBMI(uint32_t width, uint32_t height, uint16_t bitCount, uint32_t compression);

// ---- Byte order ----
int16_t SwapShort(int16_t value);
uint16_t SwapUShort(uint16_t value);
int32_t SwapLong(int32_t value);
uint32_t SwapULong(uint32_t value);

}  // namespace corvane
