// IFF ILBM palette pictures of 8 bit-planes with a ByteRun1 body, read into an 8-bit palette record.
#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "reader_helpers.h"
#include "readers.h"

namespace corvane {
namespace {

constexpr size_t kBitmapHeaderSize = 20;
constexpr unsigned kPlanes = 8;
constexpr uint8_t kMaskPlane = 1;         // masking: a mask plane follows the colour planes of each row
constexpr uint8_t kTransparentColour = 2;  // masking: the header's transparent colour applies
constexpr uint8_t kByteRun1 = 1;
// Display modes whose pixels are not palette indices: hold-and-modify and extra-half-brite.
constexpr uint32_t kCamgHoldAndModify = 0x800;
constexpr uint32_t kCamgExtraHalfBrite = 0x80;

bool Is(const uint8_t *id, const char *name) { return std::memcmp(id, name, 4) == 0; }

struct BitmapHeader {
  uint16_t width = 0, height = 0;
  uint8_t planes = 0, masking = 0, compression = 0;
  uint16_t transparentColour = 0;
  bool seen = false;
};

// One header, before the colour map that allocates the record for its size.
int ReadBitmapHeader(ByteReader &chunk, BitmapHeader *h, RasterImage *record) {
  const uint8_t *b = chunk.take(kBitmapHeaderSize);
  if (!b || record->Pixels) return kRasterCorruptFile;
  const auto be16 = [b](size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); };
  h->width = be16(0);
  h->height = be16(2);
  h->planes = b[8];
  h->masking = b[9];
  h->compression = b[10];
  h->transparentColour = be16(12);
  h->seen = true;
  if (h->planes != kPlanes || h->compression == 0) return kRasterUnsupportedOption;
  record->Width = h->width;
  record->Height = h->height;
  record->BitsPerPixel = 8;
  return 0;
}

// At most 256 entries are kept; the record is allocated here, so the colour map must follow the header.
int ReadColourMap(ByteReader &chunk, const BitmapHeader &h, RasterImage *record) {
  if (!h.seen) return kRasterCorruptFile;
  const size_t entries = std::min<size_t>(chunk.size() / 3, 256);
  record->PaletteSize = static_cast<uint16_t>(entries);
  if (h.masking == kTransparentColour)
    record->TransparentIndex = h.transparentColour <= 255 ? static_cast<int16_t>(h.transparentColour) : -1;
  if (int code = AllocateRasterImage(record)) return code;
  for (unsigned i = 0; i < entries; ++i) {
    const uint8_t *rgb = chunk.take(3);
    SetPaletteEntry(record, i, rgb[0], rgb[1], rgb[2]);
  }
  return 0;
}

// Rows from the top, each (planes + mask) plane rows of whole 16-bit words, ByteRun1 over the whole row;
// plane p holds bit p of each pixel's index. The body's bytes must all be used.
int ReadCompressedIFFData(RasterImage *record, ByteReader &body, const BitmapHeader &h) {
  const size_t planeBytes = (static_cast<size_t>(record->Width) + 15) / 16 * 2;
  const size_t rowPlanes = kPlanes + (h.masking == kMaskPlane ? 1 : 0);
  std::vector<uint8_t> line(planeBytes * rowPlanes);
  for (uint32_t r = 0; r < record->Height; ++r) {
    if (DecodePackBitsRow(body, line.data(), line.size()) != PackBitsResult::Ok) return kRasterCorruptFile;
    uint8_t *row = RowFromTop(*record, r);
    for (uint32_t x = 0; x < record->Width; ++x) {
      const size_t at = x / 8;
      const unsigned shift = 7 - x % 8;
      unsigned index = 0;
      for (unsigned p = 0; p < kPlanes; ++p) index |= ((line[p * planeBytes + at] >> shift) & 1u) << p;
      row[x] = static_cast<uint8_t>(index);
    }
  }
  return OnlyNoOpsRemain(body) ? 0 : kRasterCorruptFile;
}

int ReadUncompressedIFFData() { return kRasterUnsupportedOption; }

int ReadForm(ByteReader &in, RasterImage *record) {
  uint8_t id[4];
  if (!in.read(id, 4)) return kRasterReadError;
  if (!Is(id, "FORM")) return kRasterCorruptFile;
  const uint32_t formLength = in.be32();
  if (!in.read(id, 4)) return kRasterReadError;
  if (!Is(id, "ILBM")) return kRasterCorruptFile;

  const uint64_t formEnd = uint64_t{8} + formLength;
  BitmapHeader h;
  bool bodyRead = false;
  while (in.position() + 8 <= formEnd) {
    in.read(id, 4);
    const uint32_t length = in.be32();
    const uint8_t *data = in.take(length);
    if (!data || !in.ok()) return kRasterReadError;
    // An odd-sized chunk is followed by a pad byte.
    if (length % 2 == 1 && in.remaining() > 0) in.skip(1);
    ByteReader chunk(data, length);
    int code = 0;
    if (Is(id, "BMHD")) {
      code = ReadBitmapHeader(chunk, &h, record);
    } else if (Is(id, "CMAP")) {
      code = ReadColourMap(chunk, h, record);
    } else if (Is(id, "BODY")) {
      if (!record->Pixels) return kRasterCorruptFile;
      code = h.compression == kByteRun1 ? ReadCompressedIFFData(record, chunk, h) : ReadUncompressedIFFData();
      bodyRead = true;
    } else if (Is(id, "CAMG")) {
      if (chunk.has(4) && (chunk.be32() & (kCamgHoldAndModify | kCamgExtraHalfBrite))) code = kRasterUnsupportedOption;
    } else if (!Is(id, "CRNG")) {
      return kRasterCorruptFile;
    }
    if (code) return code;
  }
  return bodyRead ? 0 : kRasterCorruptFile;
}

}  // namespace

int ReadIFFFromBytes(const uint8_t *data, size_t size, RasterImage *record) {
  LastRasterError = 0;
  if (!record) return RaiseRasterError(kRasterNullImage);
  ResetRasterImage(record);
  ByteReader in(data, size);
  if (int code = ReadForm(in, record)) return FailRead(record, code);
  return 0;
}

int ReadIFF(const char *fileName, RasterImage *record) { return ReadImageFile(fileName, record, ReadIFFFromBytes); }

}  // namespace corvane
