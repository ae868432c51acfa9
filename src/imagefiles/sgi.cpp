// Silicon Graphics image files (one byte a channel, verbatim or run-length encoded) read into a record;
// records written as verbatim files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "readers.h"

namespace corvane {
namespace {

constexpr int16_t kSgiMagic = 474;
constexpr size_t kSgiHeaderBytes = 512;

// Byte of a record pixel that channel c of a z-channel file fills: red, green, blue go to bytes 2, 1, 0
// (the record's blue-first order) and alpha to byte 3; a grey file has its one channel in byte 0.
unsigned DestinationByte(unsigned c, unsigned z) {
  if (z >= 3) return c < 3 ? 2 - c : 3;
  return z - 1 - c;
}

// One run-length scan line into the destination byte of every pixel of a row. Runs and literals stop at
// the row's end; the line must end with a 0 byte inside its length.
int DecodeScanLine(const uint8_t *line, size_t length, uint8_t *row, size_t width, size_t step) {
  if (length == 0) return kRasterUnsupportedOption;
  size_t p = 0, x = 0;
  while (p < length - 1) {
    const uint8_t c = line[p++];
    const size_t count = c & 0x7F;
    if (c & 0x80) {
      for (size_t i = 0; i < count && p < length; ++i, ++p)
        if (x < width) row[step * x++] = line[p];
    } else {
      if (p >= length) break;
      const uint8_t value = line[p++];
      for (size_t i = 0; i < count && x < width; ++i) row[step * x++] = value;
    }
  }
  if (p >= length || line[p] != 0) return kRasterUnsupportedOption;
  return 0;
}

}  // namespace

int ReadRGBFromBytes(const uint8_t *data, size_t size, RasterImage *record) {
  LastRasterError = 0;
  if (!record) return RaiseRasterError(kRasterNullImage);
  ResetRasterImage(record);
  ByteReader in(data, size);
  const int16_t magic = in.sbe16();
  const uint8_t storage = in.u8();
  const uint8_t bytesPerChannel = in.u8();
  const uint16_t dimension = in.be16();
  const uint16_t xsize = in.be16(), ysize = in.be16(), zsize = in.be16();
  in.seek(104);
  const int32_t colourMap = in.sbe32();
  if (!in.ok() || !in.seek(kSgiHeaderBytes)) return FailRead(record, kRasterReadError);
  // One byte a channel, grey (1), colour (3) or colour and alpha (4): a two-channel file has no record
  // depth that keeps it.
  if (magic != kSgiMagic || colourMap > 0 || bytesPerChannel != 1 || (zsize != 1 && zsize != 3 && zsize != 4))
    return FailRead(record, kRasterUnsupportedOption);

  record->Width = xsize;
  record->Height = dimension == 1 ? 1 : ysize;
  record->BitsPerPixel = static_cast<uint8_t>(8 * zsize);
  if (int code = AllocateRasterImage(record)) return FailRead(record, code);
  const size_t width = record->Width, height = record->Height, z = zsize;

  if (storage == 0) {
    const uint8_t *planes = in.take(uint64_t{width} * height * z);
    if (!planes) return FailRead(record, kRasterReadError);
    for (size_t c = 0; c < z; ++c) {
      const unsigned at = DestinationByte(static_cast<unsigned>(c), zsize);
      for (size_t y = 0; y < height; ++y) {
        const uint8_t *src = planes + (c * height + y) * width;
        uint8_t *dst = RasterRow(*record, static_cast<uint32_t>(y)) + at;
        for (size_t x = 0; x < width; ++x) dst[z * x] = src[x];
      }
    }
  } else {
    // The tables are indexed by the file's rows: a one-row file still lists ysize rows a channel.
    const size_t rows = std::max<size_t>(ysize, height);
    const uint64_t tableBytes = uint64_t{4} * rows * z;
    const uint8_t *offsets = in.take(tableBytes);
    const uint8_t *lengths = in.take(tableBytes);
    if (!offsets || !lengths) return FailRead(record, kRasterReadError);
    auto be32 = [](const uint8_t *p) {
      return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    };
    for (size_t y = 0; y < height; ++y)
      for (size_t c = 0; c < z; ++c) {
        const size_t entry = 4 * (y + c * rows);
        ByteReader line(data, size);
        const uint32_t length = be32(lengths + entry);
        const uint8_t *bytes = line.seek(be32(offsets + entry)) ? line.take(length) : nullptr;
        if (!bytes) return FailRead(record, kRasterReadError);
        uint8_t *dst = RasterRow(*record, static_cast<uint32_t>(y)) + DestinationByte(static_cast<unsigned>(c), zsize);
        if (int code = DecodeScanLine(bytes, length, dst, width, z)) return FailRead(record, code);
      }
  }
  if (record->BitsPerPixel == 8)
    for (unsigned i = 0; i < 256; ++i) std::memset(record->Palette + i * record->PaletteEntrySize, static_cast<int>(i), 3);
  return 0;
}

int ReadRGB(const char *fileName, RasterImage *record) { return ReadImageFile(fileName, record, ReadRGBFromBytes); }

int WriteRGBToBytes(RasterImage record, const char *imageName, uint8_t **bytes, size_t *length) {
  LastRasterError = 0;
  if (!bytes || !length) return RaiseRasterError(kRasterNullImage);
  *bytes = nullptr;
  *length = 0;
  const unsigned bits = record.BitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return RaiseRasterError(kRasterBadBitsPerPixel);
  const bool palette = bits <= 8;
  if (!record.Pixels || record.Width == 0 || record.Height == 0 || record.Width > 0xFFFF ||
      record.Height > 0xFFFF || (palette && (!record.Palette || !record.PaletteSize)))
    return RaiseRasterError(kRasterNullImage);

  bool grey = palette;
  for (unsigned i = 0; grey && i < record.PaletteSize; ++i) {
    const uint8_t *e = record.Palette + static_cast<size_t>(i) * record.PaletteEntrySize;
    grey = e[0] == e[1] && e[1] == e[2];
  }
  const unsigned z = grey ? 1 : bits == 32 ? 4 : 3;
  const size_t width = record.Width, height = record.Height, count = width * height;
  std::vector<uint8_t> out(kSgiHeaderBytes + z * count, 0);
  auto put16 = [&](size_t at, unsigned v) {
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
  };
  put16(0, static_cast<uint16_t>(kSgiMagic));
  out[3] = 1;
  put16(4, z == 1 ? 2 : 3);
  put16(6, record.Width);
  put16(8, record.Height);
  put16(10, z);
  out[19] = 255;  // maximum pixel value
  if (imageName) std::strncpy(reinterpret_cast<char *>(&out[24]), imageName, 79);

  // Planes: channel c of every pixel, rows bottom to top like the record's.
  uint8_t *planes = out.data() + kSgiHeaderBytes;
  if (palette) {
    std::vector<uint8_t> indices(count);
    if (bits == 1) {
      Convert1to8(indices.data(), record);
    } else if (bits == 4) {
      Convert4to8(indices.data(), record);
    } else {
      for (size_t y = 0; y < height; ++y)
        std::memcpy(&indices[y * width], RasterRow(record, static_cast<uint32_t>(y)), width);
    }
    for (size_t i = 0; i < count; ++i) {
      const uint8_t *e = PaletteEntry(record, indices[i]);
      for (unsigned c = 0; c < z; ++c) planes[c * count + i] = e[2 - c];
    }
  } else {
    for (size_t y = 0; y < height; ++y) {
      const uint8_t *p = RasterRow(record, static_cast<uint32_t>(y));
      for (size_t x = 0; x < width; ++x) {
        const size_t i = y * width + x;
        uint8_t bgra[4];
        if (bits == 16) {
          const unsigned w = p[2 * x] | (p[2 * x + 1] << 8);
          bgra[0] = static_cast<uint8_t>((w & 0x1F) << 3);
          bgra[1] = static_cast<uint8_t>((w & 0x3E0) >> 2);
          bgra[2] = static_cast<uint8_t>((w & 0x7C00) >> 7);
        } else {
          std::memcpy(bgra, p + x * (bits / 8), 3);
          if (bits == 32) bgra[3] = p[4 * x + 3];
        }
        for (unsigned c = 0; c < z; ++c) planes[c * count + i] = bgra[DestinationByte(c, z)];
      }
    }
  }
  *bytes = static_cast<uint8_t *>(std::malloc(out.size()));
  if (!*bytes) return RaiseRasterError(kRasterNoMemory);
  std::memcpy(*bytes, out.data(), out.size());
  *length = out.size();
  return 0;
}

int WriteRGB(const char *fileName, RasterImage record) {
  uint8_t *bytes = nullptr;
  size_t length = 0;
  if (int code = WriteRGBToBytes(record, fileName, &bytes, &length)) return code;
  return SaveFileBytes(fileName, bytes, length);
}

}  // namespace corvane
