// ZSoft PCX: one colour plane of 1, 4 or 8 bits a pixel, run-length encoded or raw, read into a record.
#include <algorithm>
#include <vector>

#include "byte_reader.h"
#include "reader_helpers.h"
#include "readers.h"

namespace corvane {
namespace {

constexpr size_t kHeaderSize = 128;
constexpr uint8_t kManufacturer = 10;
constexpr uint8_t kVersionWithPalette = 5;
constexpr size_t kTailPaletteSize = 769;  // marker 12 and 256 triples at the end of the file
constexpr uint8_t kTailPaletteMarker = 12;
constexpr unsigned kMaxRun = 63;  // a run byte counts 0 to 63

struct PcxHeader {
  uint8_t manufacturer, version, encoding, bitsPerPixel;
  int32_t xMin, yMin, xMax, yMax;
  const uint8_t *colourMap;  // 16 triples
  uint8_t planes;
  uint16_t bytesPerLine, paletteInfo;
};

PcxHeader ParseHeader(const uint8_t *h) {
  auto le16 = [h](size_t at) { return static_cast<uint16_t>(h[at] | h[at + 1] << 8); };
  PcxHeader p;
  p.manufacturer = h[0];
  p.version = h[1];
  p.encoding = h[2];
  p.bitsPerPixel = h[3];
  p.xMin = le16(4);
  p.yMin = le16(6);
  p.xMax = le16(8);
  p.yMax = le16(10);
  p.colourMap = h + 16;
  p.planes = h[65];
  p.bytesPerLine = le16(66);
  p.paletteInfo = le16(68);
  return p;
}

int ReadTailPalette(const uint8_t *data, size_t size, RasterImage *record) {
  ByteReader tail(data, size);
  if (size < kTailPaletteSize || !tail.seek(size - kTailPaletteSize)) return kRasterReadError;
  if (tail.u8() != kTailPaletteMarker) return kRasterUnsupportedOption;
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t *rgb = tail.take(3);
    if (!rgb) return kRasterReadError;
    SetPaletteEntry(record, i, rgb[0], rgb[1], rgb[2]);
  }
  return 0;
}

// One scan line of bytesPerLine bytes into line; a run that passes the end of the line ends there.
bool DecodeLine(ByteReader &in, bool encoded, uint8_t *line, size_t bytesPerLine) {
  if (!encoded) return in.read(line, bytesPerLine);
  size_t done = 0;
  while (done < bytesPerLine) {
    uint8_t b = in.u8();
    size_t count = 1;
    if ((b & 0xC0) == 0xC0) {
      count = b & kMaxRun;
      b = in.u8();
    }
    if (!in.ok()) return false;
    count = std::min(count, bytesPerLine - done);
    std::fill_n(line + done, count, b);
    done += count;
  }
  return true;
}

}  // namespace

int ReadPCXFromBytes(const uint8_t *data, size_t size, RasterImage *record) {
  LastRasterError = 0;
  if (!record) return RaiseRasterError(kRasterNullImage);
  ResetRasterImage(record);
  ByteReader in(data, size);
  const uint8_t *raw = in.take(kHeaderSize);
  if (!raw) return FailRead(record, kRasterReadError);
  const PcxHeader h = ParseHeader(raw);
  if (h.manufacturer != kManufacturer) return FailRead(record, kRasterUnsupportedOption);
  // Several planes (24-bit or 16-colour planar files) are not read; a reversed rectangle is corrupt.
  if (h.planes != 1 || h.bitsPerPixel > 8) return FailRead(record, kRasterUnsupportedOption);
  if (h.xMax < h.xMin || h.yMax < h.yMin) return FailRead(record, kRasterCorruptFile);

  record->Width = static_cast<uint32_t>(h.xMax - h.xMin + 1);
  record->Height = static_cast<uint32_t>(h.yMax - h.yMin + 1);
  record->BitsPerPixel = h.bitsPerPixel;
  if (h.bitsPerPixel != 1 && h.bitsPerPixel != 4 && h.bitsPerPixel != 8) return FailRead(record, kRasterBadBitsPerPixel);
  if (uint64_t{record->Width} * record->Height > kRasterMaxPixels) return FailRead(record, kRasterBadSize);
  // Every line must hold its row, and the file the least those lines can take, before the record is
  // sized: bytesPerLine bytes raw, or one byte for each 63 when encoded (a run gives at most 63).
  const uint64_t rowBytes = RasterRowBytes(h.bitsPerPixel, record->Width, false);
  if (h.bytesPerLine < rowBytes) return FailRead(record, kRasterCorruptFile);
  const uint64_t leastLineBytes = h.encoding == 1 ? (h.bytesPerLine + kMaxRun - 1u) / kMaxRun : h.bytesPerLine;
  if (!in.has(leastLineBytes * record->Height)) return FailRead(record, kRasterReadError);
  if (int code = AllocateRasterImage(record)) return FailRead(record, code);

  if (h.bitsPerPixel == 8) {
    if (h.version == kVersionWithPalette)
      if (int code = ReadTailPalette(data, size, record)) return FailRead(record, code);
  } else if (h.bitsPerPixel == 1 && h.paletteInfo == 0) {
    SetPaletteEntry(record, 0, 0, 0, 0);
    SetPaletteEntry(record, 1, 255, 255, 255);
  } else {
    for (unsigned i = 0; i < 16; ++i) {
      const uint8_t *rgb = h.colourMap + 3 * i;
      SetPaletteEntry(record, i, rgb[0], rgb[1], rgb[2]);
    }
  }

  // The line is decoded at its own length and the record row keeps the first rowBytes of it.
  std::vector<uint8_t> line(h.bytesPerLine, 0);
  for (uint32_t j = 0; j < record->Height; ++j) {
    if (!DecodeLine(in, h.encoding == 1, line.data(), h.bytesPerLine)) return FailRead(record, kRasterReadError);
    std::copy_n(line.data(), rowBytes, RowFromTop(*record, j));
  }
  return 0;
}

int ReadPCX(const char *fileName, RasterImage *record) { return ReadImageFile(fileName, record, ReadPCXFromBytes); }

}  // namespace corvane
