// Adobe Photoshop documents: the merged image of an 8-bit grey, indexed, duotone or RGB file, raw or
// PackBits, read into a record. Layers are skipped.
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "reader_helpers.h"
#include "readers.h"

namespace corvane {
namespace {

constexpr uint8_t kSignature[4] = {'8', 'B', 'P', 'S'};
constexpr unsigned kMaxChannels = 4;
enum ColourMode : uint16_t { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kDuotone = 8 };

// Where each RGB channel's samples land in a pixel (blue, green, red, alpha). The palette modes place
// channel 0 only, one byte a pixel.
constexpr uint16_t kRgbChannelByte[kMaxChannels] = {2, 1, 0, 3};

// Width x height samples of one channel, rows from the top, to byte `at` of every pixel.
int ReadUncompressedChannel(RasterImage *record, uint16_t at, uint16_t step, ByteReader &in) {
  for (uint32_t r = 0; r < record->Height; ++r) {
    const uint8_t *src = in.take(record->Width);
    if (!src) return kRasterReadError;
    uint8_t *dst = RowFromTop(*record, r) + at;
    for (uint32_t x = 0; x < record->Width; ++x) dst[static_cast<size_t>(x) * step] = src[x];
  }
  return 0;
}

// One PackBits row of byteCount bytes; decoding must use exactly those bytes.
int ReadCompressedChannel(RasterImage *record, uint16_t at, uint16_t step, ByteReader &in, uint16_t byteCount,
                          uint32_t row, std::vector<uint8_t> &samples) {
  const uint8_t *packed = in.take(byteCount);
  if (!packed) return kRasterReadError;
  ByteReader rowIn(packed, byteCount);
  if (DecodePackBitsRow(rowIn, samples.data(), record->Width) != PackBitsResult::Ok || !OnlyNoOpsRemain(rowIn))
    return kRasterCorruptFile;
  uint8_t *dst = RowFromTop(*record, row) + at;
  for (uint32_t x = 0; x < record->Width; ++x) dst[static_cast<size_t>(x) * step] = samples[x];
  return 0;
}

// Indexed files carry 256 reds, then 256 greens, then 256 blues; a shorter table reads 0 past its end.
int ReadColourModeData(ByteReader &in, uint16_t mode, RasterImage *record) {
  const uint32_t length = in.be32();
  const uint8_t *table = in.take(length);
  if (!table || !in.ok()) return kRasterReadError;
  if (length > 0 && mode == kIndexed) {
    auto at = [&](size_t i) -> uint8_t { return i < length ? table[i] : 0; };
    for (unsigned i = 0; i < 256; ++i) SetPaletteEntry(record, i, at(i), at(256 + i), at(512 + i));
  } else if (length > 0 && mode != kDuotone) {
    return kRasterUnsupportedOption;
  }
  if (mode == kGrey || mode == kDuotone)
    for (unsigned i = 0; i < 256; ++i) {
      const auto grey = static_cast<uint8_t>(i);
      SetPaletteEntry(record, i, grey, grey, grey);
    }
  return 0;
}

int ReadImageData(ByteReader &in, RasterImage *record, unsigned fileChannels, bool rgb) {
  const unsigned placed = rgb ? fileChannels : 1;
  const auto step = static_cast<uint16_t>(placed);
  const uint16_t compression = in.be16();
  if (!in.ok()) return kRasterReadError;
  if (compression == 0) {
    for (unsigned c = 0; c < placed; ++c)
      if (int code = ReadUncompressedChannel(record, rgb ? kRgbChannelByte[c] : 0, step, in)) return code;
    return 0;
  }
  const uint64_t entries = uint64_t{record->Height} * fileChannels;
  const uint8_t *table = in.take(2 * entries);
  if (!table) return kRasterReadError;
  std::vector<uint8_t> samples(record->Width);
  for (unsigned c = 0; c < placed; ++c)
    for (uint32_t r = 0; r < record->Height; ++r) {
      const size_t e = 2 * (static_cast<size_t>(c) * record->Height + r);
      const auto count = static_cast<uint16_t>(table[e] << 8 | table[e + 1]);
      if (int code = ReadCompressedChannel(record, rgb ? kRgbChannelByte[c] : 0, step, in, count, r, samples))
        return code;
    }
  return 0;
}

}  // namespace

int ReadPSDFromBytes(const uint8_t *data, size_t size, RasterImage *record) {
  LastRasterError = 0;
  if (!record) return RaiseRasterError(kRasterNullImage);
  ResetRasterImage(record);
  ByteReader in(data, size);
  uint8_t signature[4];
  in.read(signature, 4);
  const uint16_t version = in.be16();
  in.skip(6);
  const uint16_t channels = in.be16();
  const uint32_t rows = in.be32();
  const uint32_t columns = in.be32();
  const uint16_t depth = in.be16();
  const uint16_t mode = in.be16();
  if (!in.ok()) return FailRead(record, kRasterReadError);
  if (std::memcmp(signature, kSignature, 4) != 0 || version != 1) return FailRead(record, kRasterCorruptFile);
  const bool rgb = mode == kRgb;
  const bool knownMode = mode == kGrey || mode == kIndexed || rgb || mode == kDuotone;
  // 8 bits a channel only; RGB needs its three channels (and may have alpha), the palette modes read
  // channel 0 and skip the rest.
  if (channels > kMaxChannels || channels == 0 || depth != 8 || !knownMode || (rgb && channels < 3))
    return FailRead(record, kRasterUnsupportedOption);

  record->Width = columns;
  record->Height = rows;
  record->BitsPerPixel = static_cast<uint8_t>(rgb ? channels * depth : depth);
  record->PaletteSize = rgb ? 0 : 256;
  if (int code = AllocateRasterImage(record)) return FailRead(record, code);
  if (int code = ReadColourModeData(in, mode, record)) return FailRead(record, code);
  for (int section = 0; section < 2; ++section) {  // image resources, layer and mask information
    const uint32_t length = in.be32();
    if (!in.skip(length) || !in.ok()) return FailRead(record, kRasterReadError);
  }
  if (int code = ReadImageData(in, record, channels, rgb)) return FailRead(record, code);
  return 0;
}

int ReadPSD(const char *fileName, RasterImage *record) { return ReadImageFile(fileName, record, ReadPSDFromBytes); }

}  // namespace corvane
