// The picture record, the last-error register and the depth conversions; also the whole-file loading
// that every reader's by-name form shares.
#include "raster_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "readers.h"

namespace corvane {

// The last-error register: many entry points clear it to 0 on entry and RaiseRasterError stores a
// failing code, so it reflects the latest such call.
int LastRasterError = 0;

// GetLastRasterErrorMessage indexes this table by the code itself, so each message must sit at its
// code's position.
const char RasterErrorStrings[kRasterErrorCount][128] = {
    "No Error",
    "Corrupted file or invalid file format",
    "Invalid bits per pixel for this file format",
    "Memory allocation error",
    "Invalid requested image size",
    "Invalid bitmap handle",
    "Windows API Error",
    "Unable to open file",
    "Unsupported file format option",
    "Invalid pointer to a raster image",
    "Unsupported file extension",
    "Error reading file",
    "Error writing to the output file",
    "Invalid pointer to a GeoTIFF structure",
    "The background image is undefined",
    "The background image is too small",
    "Corrupt File",
};

namespace {

char kUnknownRasterError[] = "Unknown error code";

// White with a 0 fourth byte; InitBackground restores this value.
uint8_t g_background_color[4] = {255, 255, 255, 0};
// Holds the background in 24- or 32-bit form, as SetRasterBackgroundImage converts it.
RasterImage g_background_image;

bool ValidDepth(unsigned bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Unpacks 1- or 4-bit rows to one index a byte.
void UnpackIndices(uint8_t *out, const RasterImage &record, unsigned bits) {
  const unsigned perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (uint32_t y = 0; y < record.Height; ++y) {
    const uint8_t *row = RasterRow(record, y);
    uint8_t *dst = out + static_cast<size_t>(y) * record.Width;
    for (uint32_t x = 0; x < record.Width; ++x) {
      // Pixels sit from the high bits down: at 4 bits x = 0 shifts by 4 and x = 1 by 0; at 1 bit x
      // = 0 shifts by 7.
      const unsigned shift = 8 - bits * (x % perByte + 1);
      dst[x] = static_cast<uint8_t>((row[x / perByte] >> shift) & mask);
    }
  }
}

// One index a byte of any palette record (1, 4 or 8 bits), width x height, or null (3 stored).
uint8_t *IndicesOf(const RasterImage &record) {
  const size_t count = static_cast<size_t>(record.Width) * record.Height;
  // One byte is allocated for an empty image so null means only that malloc failed.
  auto *out = static_cast<uint8_t *>(std::malloc(count ? count : 1));
  if (!out) return nullptr;
  if (record.BitsPerPixel == 8) {
    // 8-bit rows copy Width bytes each, leaving out any stride padding.
    for (uint32_t y = 0; y < record.Height; ++y)
      std::memcpy(out + static_cast<size_t>(y) * record.Width, RasterRow(record, y), record.Width);
  } else {
    UnpackIndices(out, record, record.BitsPerPixel);
  }
  return out;
}

}  // namespace

void SetLastRasterError(int code) { LastRasterError = code; }
int GetLastRasterError() { return LastRasterError; }

void GetLastRasterErrorMessage(char **out) {
  if (!out) return;
  // Codes outside the table get the fixed unknown-error text; *out then points at static storage
  // in every case.
  if (LastRasterError < 0 || LastRasterError >= kRasterErrorCount)
    *out = kUnknownRasterError;
  else
    *out = const_cast<char *>(RasterErrorStrings[LastRasterError]);
}

int RaiseRasterError(int code) {
  // Returns its argument so callers can write return RaiseRasterError(code).
  LastRasterError = code;
  return code;
}

// ---- Record management ----

void InitRasterImage(RasterImage *record) {
  // Zeroes every field without freeing; use FreeRasterImage on a record that holds buffers.
  if (record) *record = RasterImage{};
}

void FreeRasterImage(RasterImage *record) {
  if (!record) return;
  std::free(record->Pixels);
  std::free(record->Palette);
  InitRasterImage(record);
}

void ResetRasterImage(RasterImage *record) {
  if (!record) return;
  // DibLayout survives the reset so the layout a caller asked for still governs the next
  // allocation.
  const int32_t dib = record->DibLayout;
  FreeRasterImage(record);
  record->DibLayout = dib;
}

void FreeRasterMemory(void *block) { std::free(block); }

uint64_t RasterRowBytes(uint32_t bitsPerPixel, uint32_t width, bool dib) {
  // Example: 4 bits and width 5 give (20 + 7) / 8 = 3 bytes, which DIB layout rounds up to 4; 24
  // bits and width 3 give 9, rounded to 12.
  uint64_t bytes = (uint64_t{bitsPerPixel} * width + 7) / 8;
  if (dib) bytes = (bytes + 3) & ~uint64_t{3};
  return bytes;
}

// Sizes buffers from Width, Height, BitsPerPixel, DibLayout and any preset PaletteSize or
// PaletteEntrySize, freeing the old ones first; both new blocks are zero-filled.
int AllocateRasterImage(RasterImage *record) {
  LastRasterError = 0;
  if (!record) return RaiseRasterError(kRasterNullImage);
  const uint64_t pixels = uint64_t{record->Width} * record->Height;
  // Size and depth are checked before anything is freed, so a rejected call leaves the old buffers
  // in place.
  if (pixels == 0 || pixels > kRasterMaxPixels) return RaiseRasterError(kRasterBadSize);
  if (!ValidDepth(record->BitsPerPixel)) return RaiseRasterError(kRasterBadBitsPerPixel);
  std::free(record->Pixels);
  std::free(record->Palette);
  record->Pixels = nullptr;
  record->Palette = nullptr;
  if (record->BitsPerPixel <= 8) {
    // Entries are 4 bytes under DIB layout or when a caller already asked for more than 3,
    // otherwise 3.
    if (record->DibLayout > 0 || record->PaletteEntrySize > 3)
      record->PaletteEntrySize = 4;
    else
      record->PaletteEntrySize = 3;
    // A preset size is kept (256 at any depth up to 8, say); 0 means 2 to the power of the depth,
    // 16 for 4 bits.
    if (record->PaletteSize == 0) record->PaletteSize = static_cast<uint16_t>(1u << record->BitsPerPixel);
    record->Palette = static_cast<uint8_t *>(
        std::calloc(static_cast<size_t>(record->PaletteSize) * record->PaletteEntrySize, 1));
    if (!record->Palette) return RaiseRasterError(kRasterNoMemory);
  } else {
    record->PaletteEntrySize = 0;
    record->PaletteSize = 0;
  }
  const uint64_t stride = RasterRowBytes(record->BitsPerPixel, record->Width, record->DibLayout != 0);
  record->RowStride = static_cast<uint32_t>(stride);
  const uint64_t bytes = stride * record->Height;
  if (bytes == 0) return RaiseRasterError(kRasterBadSize);
  record->Pixels = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(bytes), 1));
  // When the pixel block fails the palette goes too, leaving both pointers null.
  if (!record->Pixels) {
    std::free(record->Palette);
    record->Palette = nullptr;
    return RaiseRasterError(kRasterNoMemory);
  }
  return 0;
}

// source is taken by value and only read; PaletteEntrySize is not copied, so AllocateRasterImage
// picks 3 or 4 from the copied DibLayout.
int CopyRasterImage(RasterImage *destination, RasterImage source) {
  LastRasterError = 0;
  if (!destination) return RaiseRasterError(kRasterNullImage);
  FreeRasterImage(destination);
  destination->Height = source.Height;
  destination->Width = source.Width;
  destination->BitsPerPixel = source.BitsPerPixel;
  destination->PaletteSize = source.PaletteSize;
  destination->DibLayout = source.DibLayout;
  // An empty source leaves the destination with its dimensions but no buffers, and still returns
  // 0.
  if (source.Width == 0 || source.Height == 0) return 0;
  if (int code = AllocateRasterImage(destination)) return code;
  if (source.Pixels) {
    // Strides agree unless the source's was set by hand; copy what both rows hold.
    const size_t row = std::min(destination->RowStride, source.RowStride);
    for (uint32_t y = 0; y < source.Height; ++y) std::memcpy(RasterRow(*destination, y), RasterRow(source, y), row);
  }
  if (source.Palette && source.PaletteSize && destination->Palette) {
    // Entry sizes can differ (4-byte entries set by hand without DibLayout): copy entry by entry.
    const size_t entry = std::min(destination->PaletteEntrySize, source.PaletteEntrySize);
    const size_t count = std::min(destination->PaletteSize, source.PaletteSize);
    for (size_t i = 0; i < count; ++i)
      std::memcpy(destination->Palette + i * destination->PaletteEntrySize, source.Palette + i * source.PaletteEntrySize,
                  entry);
  }
  return 0;
}

int CompressRasterImage(RasterImage *record) {
  LastRasterError = 0;
  // Returns 0 and leaves the record as it is unless it is an 8-bit palette image of at most 16
  // entries.
  if (!record || !record->Palette || !record->Pixels || record->PaletteSize > 16 || record->BitsPerPixel != 8)
    return 0;
  // Two entries or fewer pack to 1 bit, 3 to 16 entries to 4 bits; PaletteSize and the palette
  // stay unchanged.
  const unsigned bits = record->PaletteSize <= 2 ? 1 : 4;
  const unsigned mask = (1u << bits) - 1;
  const uint64_t stride = RasterRowBytes(bits, record->Width, record->DibLayout > 0);
  auto *packed = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(stride * record->Height), 1));
  if (!packed) return RaiseRasterError(kRasterNoMemory);
  const unsigned perByte = 8 / bits;
  for (uint32_t y = 0; y < record->Height; ++y) {
    const uint8_t *src = RasterRow(*record, y);
    uint8_t *dst = packed + static_cast<size_t>(y) * stride;
    for (uint32_t x = 0; x < record->Width; ++x) {
      unsigned index = src[x];
      // Indices past the palette are written as 0.
      if (index >= record->PaletteSize) index = 0;
      // Example at 4 bits: x = 3 lands in byte 1 with shift 8 - 4 * 2 = 0, the low nibble.
      dst[x / perByte] |= static_cast<uint8_t>((index & mask) << (8 - bits * (x % perByte + 1)));
    }
  }
  std::free(record->Pixels);
  record->Pixels = packed;
  record->RowStride = static_cast<uint32_t>(stride);
  record->BitsPerPixel = static_cast<uint8_t>(bits);
  return 0;
}

// ---- Conversions ----

void Convert1to8(uint8_t *out, RasterImage record) {
  // out must hold Width x Height bytes; nothing is written unless the record is 1-bit with pixels.
  if (out && record.Pixels && record.BitsPerPixel == 1) UnpackIndices(out, record, 1);
}

void Convert4to8(uint8_t *out, RasterImage record) {
  if (out && record.Pixels && record.BitsPerPixel == 4) UnpackIndices(out, record, 4);
}

int ConvertPaletteToRGB(RasterImage *destination, RasterImage source) {
  LastRasterError = 0;
  if (!destination) return RaiseRasterError(kRasterNullImage);
  if (source.Width == 0 || source.Height == 0) return RaiseRasterError(kRasterBadSize);
  // The destination is zeroed, not freed, so it must hold no buffers of its own;
  // SetRasterBackgroundImage frees first.
  InitRasterImage(destination);
  int code = 0;
  // Deep sources are copied, and 16-bit copies widened to 24 bits; palette sources are expanded
  // through their palette.
  if (source.BitsPerPixel > 8) {
    code = CopyRasterImage(destination, source);
    if (!code && destination->BitsPerPixel == 16) code = Convert16to24(destination);
  } else if (!source.Pixels || !source.Palette || source.PaletteSize == 0) {
    code = kRasterNullImage;
  } else {
    destination->Width = source.Width;
    destination->Height = source.Height;
    destination->DibLayout = source.DibLayout;
    const bool alpha = source.TransparentIndex > -1;
    // A transparent index (any value above -1) makes the result 32-bit with alpha; otherwise it is
    // 24-bit.
    destination->BitsPerPixel = alpha ? 32 : 24;
    code = AllocateRasterImage(destination);
    uint8_t *indices = code ? nullptr : IndicesOf(source);
    if (!code && !indices) code = kRasterNoMemory;
    if (!code) {
      const unsigned step = alpha ? 4 : 3;
      for (uint32_t y = 0; y < source.Height; ++y) {
        const uint8_t *src = indices + static_cast<size_t>(y) * source.Width;
        uint8_t *dst = RasterRow(*destination, y);
        for (uint32_t x = 0; x < source.Width; ++x, dst += step) {
          std::memcpy(dst, PaletteEntry(source, src[x]), 3);
          // Alpha is 0 for pixels of the transparent index and 255 for all others; colour is the
          // first three bytes at the index's palette entry.
          if (alpha) dst[3] = src[x] == source.TransparentIndex ? 0 : 255;
        }
      }
    }
    std::free(indices);
  }
  // Every failure path frees the destination and stores the code in the register.
  if (code) {
    FreeRasterImage(destination);
    return RaiseRasterError(code);
  }
  return 0;
}

uint8_t CreateGrayScale(const uint8_t *p) {
  // The 0.299 weight falls on p[2] and 0.114 on p[0], so bytes are read as blue, green, red; the
  // added 0.5 rounds, and (0, 0, 255) gives 76.
  const float grey = p[2] * 0.299f + p[1] * 0.587f + p[0] * 0.114f + 0.5f;
  return static_cast<uint8_t>(static_cast<unsigned>(grey) & 0xFF);
}

int ConvertToGrayScale(RasterImage *record) {
  LastRasterError = 0;
  // Missing pixels are refused only above 8 bits; palette depths are greyed through the palette
  // alone.
  if (!record || (!record->Pixels && record->BitsPerPixel > 8)) return RaiseRasterError(kRasterNullImage);
  // 16-bit records are widened first and then take the 24-bit path.
  if (record->BitsPerPixel == 16) {
    if (int code = Convert16to24(record)) return RaiseRasterError(code);
  }
  switch (record->BitsPerPixel) {
    case 24: {
      const uint64_t stride = RasterRowBytes(8, record->Width, record->DibLayout != 0);
      auto *pixels = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(stride * record->Height), 1));
      // 4-byte entries only when DibLayout is exactly 1.
      const uint8_t entry = record->DibLayout == 1 ? 4 : 3;
      auto *palette = static_cast<uint8_t *>(std::calloc(256 * entry, 1));
      if (!pixels || !palette) {
        std::free(pixels);
        std::free(palette);
        return RaiseRasterError(kRasterNoMemory);
      }
      // A grey ramp: index i holds grey i, so each pixel byte is its own grey level.
      for (unsigned i = 0; i < 256; ++i) std::memset(palette + i * entry, static_cast<int>(i), 3);
      for (uint32_t y = 0; y < record->Height; ++y) {
        const uint8_t *src = RasterRow(*record, y);
        uint8_t *dst = pixels + static_cast<size_t>(y) * stride;
        for (uint32_t x = 0; x < record->Width; ++x) dst[x] = CreateGrayScale(src + 3 * static_cast<size_t>(x));
      }
      std::free(record->Pixels);
      std::free(record->Palette);
      record->Pixels = pixels;
      record->Palette = palette;
      record->PaletteSize = 256;
      record->PaletteEntrySize = entry;
      record->RowStride = static_cast<uint32_t>(stride);
      record->BitsPerPixel = 8;
      return 0;
    }
    case 32:
      for (uint32_t y = 0; y < record->Height; ++y) {
        uint8_t *p = RasterRow(*record, y);
        // 32-bit pixels are greyed in place and their fourth byte kept.
        for (uint32_t x = 0; x < record->Width; ++x, p += 4) std::memset(p, CreateGrayScale(p), 3);
      }
      return 0;
    default:
      // Other depths change only palette entries; the pixel indices are untouched.
      if (record->Palette)
        for (unsigned i = 0; i < record->PaletteSize; ++i) {
          uint8_t *e = record->Palette + static_cast<size_t>(i) * record->PaletteEntrySize;
          std::memset(e, CreateGrayScale(e), 3);
        }
      return 0;
  }
}

int ConvertToPseudoGrayScale(RasterImage *record) {
  LastRasterError = 0;
  // Only depths above 16 are handled; anything else, or no pixels, sets the bad-depth code.
  if (!record || record->BitsPerPixel <= 16 || !record->Pixels) return RaiseRasterError(kRasterBadBitsPerPixel);
  const unsigned step = record->BitsPerPixel / 8;
  for (uint32_t y = 0; y < record->Height; ++y) {
    uint8_t *p = RasterRow(*record, y);
    for (uint32_t x = 0; x < record->Width; ++x, p += step) {
      const uint8_t hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
      // Pixels whose channels differ by at most 2 count as grey already and are left, for example
      // (100, 101, 102).
      if (hi - lo > 2) std::memset(p, CreateGrayScale(p), 3);
    }
  }
  return 0;
}

int Convert16to24(RasterImage *record) {
  // Unlike most functions here this leaves the register alone and only returns the code.
  if (!record || record->BitsPerPixel != 16 || !record->Pixels) return kRasterBadBitsPerPixel;
  const uint64_t stride = RasterRowBytes(24, record->Width, record->DibLayout != 0);
  auto *pixels = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(stride * record->Height), 1));
  if (!pixels) return kRasterNoMemory;
  for (uint32_t y = 0; y < record->Height; ++y) {
    const uint8_t *src = RasterRow(*record, y);
    uint8_t *dst = pixels + static_cast<size_t>(y) * stride;
    for (uint32_t x = 0; x < record->Width; ++x, src += 2, dst += 3) {
      // Little-endian 5-5-5: bits 0-4 go to byte 0, 5-9 to byte 1, 10-14 to byte 2, each moved to
      // the top of its byte; bit 15 is dropped, and 0x7FFF gives 248 in all three.
      const unsigned w = src[0] | (src[1] << 8);
      dst[0] = static_cast<uint8_t>((w & 0x1F) << 3);
      dst[1] = static_cast<uint8_t>((w & 0x3E0) >> 2);
      dst[2] = static_cast<uint8_t>((w & 0x7C00) >> 7);
    }
  }
  std::free(record->Pixels);
  record->Pixels = pixels;
  record->RowStride = static_cast<uint32_t>(stride);
  record->BitsPerPixel = 24;
  return 0;
}

uint8_t AlphaComp(uint8_t f, uint8_t a, uint8_t b) {
  if (a == 0) return b;
  if (a == 255) return f;
  // t never exceeds 255 * 255 + 128 = 65153, so it fits 16 bits.
  const uint16_t t = static_cast<uint16_t>(f * a + b * (255 - a) + 128);
  // (t + t / 256) / 256 divides by 255 with rounding: f = 255, b = 0, a = 128 gives t = 32768 and
  // a result of 128.
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

uint8_t InverseAlphaComp(uint8_t f, uint8_t a, uint8_t b) {
  if (a == 0) return b;
  if (a == 255) return f;
  // Solves the blend for the foreground: composite 128 over background 0 at alpha 128 gives 32640
  // / 128 = 255.
  const int16_t q = static_cast<int16_t>((f * 255 - b * (255 - a)) / a);
  return q < 0 ? 0 : static_cast<uint8_t>(q & 0xFF);
}

// ---- Background ----

void InitBackground() {
  static const uint8_t white[4] = {255, 255, 255, 0};
  std::memcpy(g_background_color, white, 4);
  InitRasterImage(&g_background_image);
}

uint8_t *GetBackgroundColor() { return g_background_color; }
RasterImage *GetBackgroundImage() { return &g_background_image; }

void SetRasterBackgroundColor(const uint8_t *color) {
  if (color) std::memcpy(g_background_color, color, 4);
}

int SetRasterBackgroundImage(RasterImage image) {
  FreeRasterImage(&g_background_image);
  // The stored background is a 24- or 32-bit conversion of image; on failure it is left empty.
  return ConvertPaletteToRGB(&g_background_image, image);
}

// ---- Bitmap header ----

BitmapInfo InternalCreateBMI(uint32_t width, uint32_t height, uint16_t bitCount, uint32_t compression) {
  uint16_t bits = 8;
  // The depth is rounded up to the next of these: 12 becomes 16, 0 becomes 1; above 32 it falls
  // back to 8.
  for (uint16_t depth : {1, 4, 8, 16, 24, 32})
    if (bitCount <= depth) {
      bits = depth;
      break;
    }
  BitmapInfo info{};
  BitmapInfoHeader &h = info.bmiHeader;
  h.biSize = 40;
  h.biWidth = static_cast<int32_t>(width);
  h.biHeight = static_cast<int32_t>(height);
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = compression;
  // Rows padded to 4 bytes: 24 bits and width 3 give (72 + 31) / 32 * 4 = 12 bytes a row.
  h.biSizeImage = static_cast<uint32_t>((uint64_t{bits} * width + 31) / 32 * 4 * height);
  // Palette depths declare a full 2 to the power of bits colours; deeper ones none.
  h.biClrUsed = h.biClrImportant = bits <= 8 ? (1u << bits) : 0;
  return info;
}

BitmapInfo CreateBMI(uint32_t width, uint32_t height, uint16_t bitCount, uint32_t compression) {
  return InternalCreateBMI(width, height, bitCount, compression);
}

// ---- Byte order ----

uint16_t SwapUShort(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
int16_t SwapShort(int16_t v) { return static_cast<int16_t>(SwapUShort(static_cast<uint16_t>(v))); }
uint32_t SwapULong(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
int32_t SwapLong(int32_t v) { return static_cast<int32_t>(SwapULong(static_cast<uint32_t>(v))); }

// ---- Whole files for the readers ----

int FailRead(RasterImage *record, int code) {
  // Frees the record and stores the code, returning it so readers can end with return
  // FailRead(...).
  if (record) FreeRasterImage(record);
  return RaiseRasterError(code);
}

int ReadImageFile(const char *fileName, RasterImage *record, RasterFromBytes fromBytes) {
  LastRasterError = 0;
  if (!record) return RaiseRasterError(kRasterNullImage);
  ByteBlock bytes;
  // A null name is passed on as an empty string; a missing file or a folder maps to the open
  // error, an inaccessible one to the read error.
  switch (ReadWholeFile(fileName ? fileName : "", bytes)) {
    case FileReadStatus::Ok: break;
    case FileReadStatus::NotFound:
    case FileReadStatus::Folder: return FailRead(record, kRasterCannotOpen);
    case FileReadStatus::NotAccessible: return FailRead(record, kRasterReadError);
  }
  // The reader gets the whole file as one block and its result is returned as is.
  return fromBytes(bytes.data(), bytes.size(), record);
}

int SaveFileBytes(const char *fileName, uint8_t *bytes, size_t length) {
  // bytes are freed on every path, so the caller gives up the block in every case.
  FILE *file = fileName ? std::fopen(fileName, "wb") : nullptr;
  if (!file) {
    std::free(bytes);
    return RaiseRasterError(kRasterCannotOpen);
  }
  const bool written = std::fwrite(bytes, 1, length, file) == length;
  std::free(bytes);
  if (std::fclose(file) != 0 || !written) return RaiseRasterError(kRasterWriteError);
  return 0;
}

}  // namespace corvane
