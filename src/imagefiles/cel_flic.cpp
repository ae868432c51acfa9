// Autodesk Animator pictures: simple CEL files and the first frame of FLI and FLC animations, all 8-bit
// palette images, read into a record.
#include <cstring>

#include "byte_reader.h"
#include "reader_helpers.h"
#include "readers.h"

namespace corvane {
namespace {

constexpr uint16_t kCelId = 0x9119;
constexpr uint16_t kFliId = 0xAF11;
constexpr uint16_t kFlcId = 0xAF12;
constexpr size_t kCelHeaderSize = 32;
constexpr size_t kFlicHeaderSize = 128;
constexpr uint32_t kChunkHeaderSize = 16;
constexpr uint32_t kSubChunkHeaderSize = 6;
constexpr uint16_t kFrameChunk = 0xF1FA;

enum SubChunk : uint16_t {
  kColour256 = 4,
  kDeltaFli = 7,
  kColour64 = 11,
  kDeltaFlc = 12,
  kBlack = 13,
  kByteRun = 15,
  kUncompressed = 16,
  kPostageStamp = 18,
};

int AllocatePaletteRecord(RasterImage *record, uint16_t width, uint16_t height) {
  record->Width = width;
  record->Height = height;
  record->BitsPerPixel = 8;
  record->PaletteSize = 256;
  return AllocateRasterImage(record);
}

int ReadSimpleCEL(ByteReader &in, RasterImage *record) {
  const uint8_t *h = in.take(kCelHeaderSize);
  if (!h) return kRasterReadError;
  const auto le16 = [h](size_t at) { return static_cast<uint16_t>(h[at] | h[at + 1] << 8); };
  if (le16(0) != kCelId || h[10] != 8 || h[11] != 0) return kRasterUnsupportedOption;
  if (int code = AllocatePaletteRecord(record, le16(2), le16(4))) return code;
  // Palette levels run 0 to 63.
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t *rgb = in.take(3);
    if (!rgb) return kRasterReadError;
    SetPaletteEntry(record, i, uint8_t(rgb[0] << 2), uint8_t(rgb[1] << 2), uint8_t(rgb[2] << 2));
  }
  for (uint32_t r = 0; r < record->Height; ++r)
    if (!in.read(RowFromTop(*record, r), record->Width)) return kRasterReadError;
  return 0;
}

// Palette packets over exactly the sub-chunk's bytes: skip byte, count byte (0 is 256), triples. An
// entry past 255 is corrupt data. The 64-level palette is scaled to 0..252.
int ReadFLICPalette(RasterImage *record, ByteReader &in, bool sixBit) {
  const unsigned shift = sixBit ? 2 : 0;
  unsigned index = 0;
  for (unsigned packets = in.le16(); packets > 0 && in.ok(); --packets) {
    index += in.u8();
    unsigned count = in.u8();
    if (count == 0) count = 256;
    for (; count > 0; --count, ++index) {
      const uint8_t *rgb = in.take(3);
      if (!rgb) return kRasterCorruptFile;
      if (index > 255) return kRasterCorruptFile;
      SetPaletteEntry(record, index, uint8_t(rgb[0] << shift), uint8_t(rgb[1] << shift), uint8_t(rgb[2] << shift));
    }
  }
  return in.ok() && in.remaining() == 0 ? 0 : kRasterCorruptFile;
}

// Byte-run rows from the top: a leading byte that is not used, then packets until the row is full:
// n > 0 repeats the next byte n times, n <= 0 copies the next -n bytes. A packet past the row end is
// corrupt data. One pad byte may follow the rows.
int ReadFLICBRUN(RasterImage *record, ByteReader &in) {
  const uint32_t width = record->Width;
  for (uint32_t r = 0; r < record->Height; ++r) {
    uint8_t *row = RowFromTop(*record, r);
    in.u8();
    for (uint32_t x = 0; x < width;) {
      const auto n = static_cast<int8_t>(in.u8());
      if (!in.ok()) return kRasterCorruptFile;
      if (n > 0) {
        const uint8_t value = in.u8();
        if (!in.ok() || static_cast<uint32_t>(n) > width - x) return kRasterCorruptFile;
        std::memset(row + x, value, static_cast<size_t>(n));
        x += static_cast<uint32_t>(n);
      } else {
        const auto count = static_cast<uint32_t>(-n);
        if (count > width - x || !in.read(row + x, count)) return kRasterCorruptFile;
        x += count;
      }
    }
  }
  return in.remaining() <= 1 ? 0 : kRasterCorruptFile;
}

int ReadUncompressedFrame(RasterImage *record, ByteReader &in) {
  if (in.size() != uint64_t{record->Width} * record->Height) return kRasterCorruptFile;
  for (uint32_t r = 0; r < record->Height; ++r) in.read(RowFromTop(*record, r), record->Width);
  return 0;
}

// The sub-chunks of one frame, until both a palette and pixels have been read.
int ReadFLICDataChunks(unsigned subChunks, ByteReader &in, RasterImage *record, bool *pixelsRead,
                       bool *paletteRead) {
  for (; subChunks > 0 && !(*pixelsRead && *paletteRead); --subChunks) {
    const uint32_t size = in.le32();
    const uint16_t type = in.le16();
    if (!in.ok()) return kRasterReadError;
    if (size < kSubChunkHeaderSize) return kRasterCorruptFile;
    const uint32_t length = size - kSubChunkHeaderSize;
    const uint8_t *body = in.take(length);
    if (!body) return kRasterReadError;
    ByteReader sub(body, length);
    int code = 0;
    switch (type) {
      case kColour256:
      case kColour64:
        code = ReadFLICPalette(record, sub, type == kColour64);
        *paletteRead = true;
        break;
      case kDeltaFli:
      case kDeltaFlc:
      case kPostageStamp:
        break;
      case kBlack:
        std::memset(record->Pixels, 0, static_cast<size_t>(record->RowStride) * record->Height);
        *pixelsRead = true;
        break;
      case kByteRun:
        code = ReadFLICBRUN(record, sub);
        *pixelsRead = true;
        break;
      case kUncompressed:
        code = ReadUncompressedFrame(record, sub);
        *pixelsRead = true;
        break;
      default:
        code = kRasterUnsupportedOption;
    }
    if (code) return code;
  }
  return 0;
}

int ReadFLIC(ByteReader &in, RasterImage *record) {
  const uint8_t *h = in.take(kFlicHeaderSize);
  if (!h) return kRasterReadError;
  const auto le16 = [h](size_t at) { return static_cast<uint16_t>(h[at] | h[at + 1] << 8); };
  const uint16_t id = le16(4);
  if ((id != kFliId && id != kFlcId) || le16(12) != 8) return kRasterUnsupportedOption;
  if (int code = AllocatePaletteRecord(record, le16(8), le16(10))) return code;

  bool pixelsRead = false, paletteRead = false;
  while (!pixelsRead && !paletteRead) {
    const uint32_t size = in.le32();
    const uint16_t type = in.le16();
    const uint16_t subChunks = in.le16();
    in.skip(8);
    if (!in.ok()) return kRasterReadError;
    if (size < kChunkHeaderSize) return kRasterCorruptFile;
    // A frame's sub-chunks stay within the frame; every chunk moves on by its size.
    const uint8_t *body = in.take(size - kChunkHeaderSize);
    if (!body) return kRasterReadError;
    if (type != kFrameChunk) continue;
    ByteReader frame(body, size - kChunkHeaderSize);
    if (int code = ReadFLICDataChunks(subChunks, frame, record, &pixelsRead, &paletteRead)) return code;
  }
  return 0;
}

}  // namespace

int ReadCELFromBytes(const uint8_t *data, size_t size, RasterImage *record) {
  LastRasterError = 0;
  if (!record) return RaiseRasterError(kRasterNullImage);
  ResetRasterImage(record);
  ByteReader probe(data, size);
  const uint16_t first = probe.le16();
  if (!probe.ok()) return FailRead(record, kRasterReadError);
  ByteReader in(data, size);
  int code;
  if (first == kCelId) {
    code = ReadSimpleCEL(in, record);
  } else {
    probe.le16();
    const uint16_t id = probe.le16();
    if (!probe.ok()) return FailRead(record, kRasterReadError);
    if (id != kFliId && id != kFlcId) return FailRead(record, kRasterUnsupportedOption);
    code = ReadFLIC(in, record);
  }
  return code ? FailRead(record, code) : 0;
}

int ReadCEL(const char *fileName, RasterImage *record) { return ReadImageFile(fileName, record, ReadCELFromBytes); }

}  // namespace corvane
