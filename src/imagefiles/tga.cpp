// Truevision TGA: colour-mapped, true-colour and grey, uncompressed or run-length encoded, read into a
// record; records written as uncompressed files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "readers.h"

namespace corvane {
namespace {

constexpr uint8_t kDescriptorAlpha = 0x08;
constexpr uint8_t kDescriptorRightToLeft = 0x10;
constexpr uint8_t kDescriptorTopDown = 0x20;

struct TgaHeader {
  uint8_t idLength, mapType, imageType;
  uint16_t mapFirst, mapLength;
  uint8_t mapEntryBits;
  uint16_t width, height;
  uint8_t depth, descriptor;
};

bool Mapped(uint8_t type) { return type == 1 || type == 9; }
bool Grey(uint8_t type) { return type == 3 || type == 11; }
bool RunLength(uint8_t type) { return type >= 9; }

bool MapEntryBitsRead(uint8_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// Colour-map entries, stored like pixels (blue first): 15- and 16-bit 5-5-5 words (the top bit unused),
// 24-bit blue, green, red, 32-bit blue, green, red, alpha. The first entry stored is palette entry
// mapFirst; entries past the palette, which no 8-bit index reaches, are read and dropped.
bool ReadColourMap(ByteReader &in, const TgaHeader &h, RasterImage *record) {
  uint8_t dropped[4];
  for (unsigned i = 0; i < h.mapLength; ++i) {
    const unsigned index = h.mapFirst + i;
    uint8_t *e = index < record->PaletteSize ? record->Palette + static_cast<size_t>(index) * record->PaletteEntrySize
                                             : dropped;
    if (h.mapEntryBits <= 16) {
      const unsigned w = in.le16();
      e[0] = static_cast<uint8_t>((w & 0x1F) << 3);
      e[1] = static_cast<uint8_t>((w & 0x3E0) >> 2);
      e[2] = static_cast<uint8_t>((w & 0x7C00) >> 7);
    } else {
      in.read(e, 3);
      if (h.mapEntryBits == 32) {
        const uint8_t alpha = in.u8();
        if (record->PaletteEntrySize == 4) e[3] = alpha;  // dropped entries have room for it too
      }
    }
  }
  return in.ok();
}

// All pixels of the file, each bytesPerPixel wide, in file order; run-length packets run on from row to
// row and a packet that passes the end of the image is cut there.
bool ReadPixels(ByteReader &in, bool runLength, size_t bytesPerPixel, size_t count, std::vector<uint8_t> *out) {
  out->resize(bytesPerPixel * count);
  if (!runLength) return in.read(out->data(), out->size());
  size_t done = 0;
  while (done < count) {
    const uint8_t packet = in.u8();
    const size_t n = std::min<size_t>((packet & 0x7F) + 1u, count - done);
    uint8_t *dst = out->data() + done * bytesPerPixel;
    if (packet & 0x80) {
      const uint8_t *pixel = in.take(bytesPerPixel);
      if (!pixel) return false;
      for (size_t i = 0; i < n; ++i) std::memcpy(dst + i * bytesPerPixel, pixel, bytesPerPixel);
    } else if (!in.read(dst, n * bytesPerPixel)) {
      return false;
    } else if (n < (packet & 0x7Fu) + 1u && !in.skip(((packet & 0x7Fu) + 1u - n) * bytesPerPixel)) {
      return false;
    }
    done += n;
  }
  return in.ok();
}

}  // namespace

int ReadTGAFromBytes(const uint8_t *data, size_t size, RasterImage *record) {
  LastRasterError = 0;
  if (!record) return RaiseRasterError(kRasterNullImage);
  ResetRasterImage(record);
  ByteReader in(data, size);
  TgaHeader h;
  h.idLength = in.u8();
  h.mapType = in.u8();
  h.imageType = in.u8();
  h.mapFirst = in.le16();
  h.mapLength = in.le16();
  h.mapEntryBits = in.u8();
  in.skip(4);  // origin
  h.width = in.le16();
  h.height = in.le16();
  h.depth = in.u8();
  h.descriptor = in.u8();
  if (!in.ok()) return FailRead(record, kRasterReadError);

  const uint8_t t = h.imageType;
  const bool knownType = t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11;
  const bool knownDepth = h.depth == 8 || h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
  if (!knownType || !knownDepth || h.mapLength > 256) return FailRead(record, kRasterUnsupportedOption);
  // Colour-mapped and grey pixels are palette indices: only 8 bits of them fill a palette record.
  if ((Mapped(t) || Grey(t)) && h.depth != 8) return FailRead(record, kRasterUnsupportedOption);
  if (!in.skip(h.idLength)) return FailRead(record, kRasterReadError);

  // The file must hold the colour map and the least the pixels can take before anything is sized for
  // them: every pixel raw, or one full packet of 128 pixels for each 128 when run-length encoded.
  const uint64_t count = uint64_t{h.width} * h.height;
  if (count == 0 || count > kRasterMaxPixels) return FailRead(record, kRasterBadSize);
  const uint64_t fileBytes = (h.depth + 7u) / 8u;
  const uint64_t mapBytes = h.mapType == 1 ? (uint64_t{h.mapEntryBits} + 7) / 8 * h.mapLength : 0;
  const uint64_t leastPixelBytes = RunLength(t) ? (count + 127) / 128 * (1 + fileBytes) : count * fileBytes;
  if (!in.has(mapBytes + leastPixelBytes)) return FailRead(record, kRasterReadError);

  const bool alpha = h.depth == 32 && (h.descriptor & kDescriptorAlpha);
  record->Width = h.width;
  record->Height = h.height;
  record->BitsPerPixel = h.depth == 15 ? 16 : (h.depth == 32 && !alpha) ? 24 : h.depth;
  // Only colour-mapped pixels are looked up: a grey file's map is stepped over like a true-colour file's.
  const bool mapRead = h.mapType == 1 && Mapped(t) && MapEntryBitsRead(h.mapEntryBits);
  if (mapRead && h.mapLength)
    record->PaletteSize = static_cast<uint16_t>(std::min(256u, unsigned{h.mapFirst} + h.mapLength));
  if (mapRead && h.mapEntryBits == 32) record->PaletteEntrySize = 4;
  if (int code = AllocateRasterImage(record)) return FailRead(record, code);

  if (mapRead) {
    if (!ReadColourMap(in, h, record)) return FailRead(record, kRasterReadError);
  } else {
    // Maps this reader does not use (odd entry sizes, maps in grey and true-colour files) are stepped
    // over so that the pixels are read from where they are.
    if (!in.skip(mapBytes)) return FailRead(record, kRasterReadError);
    if (record->Palette) {
      const unsigned step = 256 / record->PaletteSize;
      for (unsigned i = 0; i < record->PaletteSize; ++i)
        std::memset(record->Palette + static_cast<size_t>(i) * record->PaletteEntrySize, static_cast<int>(i * step), 3);
    }
  }

  std::vector<uint8_t> pixels;
  if (!ReadPixels(in, RunLength(t), fileBytes, count, &pixels)) return FailRead(record, kRasterReadError);

  const size_t recordBytes = record->BitsPerPixel / 8u;
  const bool topDown = h.descriptor & kDescriptorTopDown;
  const bool mirrored = h.descriptor & kDescriptorRightToLeft;
  for (uint32_t i = 0; i < h.height; ++i) {
    const uint8_t *src = pixels.data() + static_cast<size_t>(i) * h.width * fileBytes;
    uint8_t *dst = RasterRow(*record, topDown ? h.height - 1 - i : i);
    for (uint32_t x = 0; x < h.width; ++x) {
      const uint32_t column = mirrored ? h.width - 1 - x : x;
      std::memcpy(dst + column * recordBytes, src + x * fileBytes, recordBytes);
    }
  }
  return 0;
}

int ReadTGA(const char *fileName, RasterImage *record) { return ReadImageFile(fileName, record, ReadTGAFromBytes); }

int WriteTGAToBytes(RasterImage record, uint8_t **bytes, size_t *length) {
  LastRasterError = 0;
  if (!bytes || !length) return RaiseRasterError(kRasterNullImage);
  *bytes = nullptr;
  *length = 0;
  const unsigned bits = record.BitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return RaiseRasterError(kRasterBadBitsPerPixel);
  const bool palette = bits <= 8;
  if (!record.Pixels || record.Width == 0 || record.Height == 0 || record.Width > 0xFFFF ||
      record.Height > 0xFFFF || (palette && (!record.Palette || !record.PaletteSize || record.PaletteSize > 256)))
    return RaiseRasterError(kRasterNullImage);

  bool grey = false;
  if (palette) {
    grey = record.PaletteSize > 16;
    for (unsigned i = 0; grey && i < record.PaletteSize; ++i) {
      const uint8_t *e = record.Palette + static_cast<size_t>(i) * record.PaletteEntrySize;
      grey = e[0] == e[1] && e[1] == e[2];
    }
  }
  const uint8_t imageType = !palette ? 2 : grey ? 3 : 1;
  // Map entries are written 24-bit: the fourth byte of a record's entry is reserved, not alpha.
  const uint8_t entryBytes = 3;
  std::vector<uint8_t> out(18, 0);
  out[1] = imageType == 1;
  out[2] = imageType;
  if (imageType == 1) {
    out[5] = static_cast<uint8_t>(record.PaletteSize & 0xFF);
    out[6] = static_cast<uint8_t>(record.PaletteSize >> 8);
    out[7] = static_cast<uint8_t>(8 * entryBytes);
  }
  out[12] = static_cast<uint8_t>(record.Width & 0xFF);
  out[13] = static_cast<uint8_t>(record.Width >> 8);
  out[14] = static_cast<uint8_t>(record.Height & 0xFF);
  out[15] = static_cast<uint8_t>(record.Height >> 8);
  out[16] = static_cast<uint8_t>(palette ? 8 : bits);
  out[17] = bits == 32 ? 0x28 : 0x20;

  if (imageType == 1)
    for (unsigned i = 0; i < record.PaletteSize; ++i) {
      const uint8_t *e = record.Palette + static_cast<size_t>(i) * record.PaletteEntrySize;
      out.insert(out.end(), e, e + entryBytes);
    }

  const size_t width = record.Width;
  if (palette) {
    std::vector<uint8_t> indices(width * record.Height);
    if (bits == 1) {
      Convert1to8(indices.data(), record);
    } else if (bits == 4) {
      Convert4to8(indices.data(), record);
    } else {
      for (uint32_t y = 0; y < record.Height; ++y) std::memcpy(&indices[y * width], RasterRow(record, y), width);
    }
    // Indices outside the palette show entry 0; a grey file holds the grey value itself.
    for (uint8_t &index : indices) {
      if (index >= record.PaletteSize) index = 0;
      if (grey) index = PaletteEntry(record, index)[0];
    }
    for (uint32_t y = record.Height; y-- > 0;) out.insert(out.end(), &indices[y * width], &indices[y * width] + width);
  } else {
    const size_t rowBytes = width * bits / 8;
    for (uint32_t y = record.Height; y-- > 0;) out.insert(out.end(), RasterRow(record, y), RasterRow(record, y) + rowBytes);
  }
  *bytes = static_cast<uint8_t *>(std::malloc(out.size()));
  if (!*bytes) return RaiseRasterError(kRasterNoMemory);
  std::memcpy(*bytes, out.data(), out.size());
  *length = out.size();
  return 0;
}

int WriteTGA(const char *fileName, RasterImage record) {
  uint8_t *bytes = nullptr;
  size_t length = 0;
  if (int code = WriteTGAToBytes(record, &bytes, &length)) return code;
  return SaveFileBytes(fileName, bytes, length);
}

}  // namespace corvane
