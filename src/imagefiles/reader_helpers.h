// Small pieces shared by the palette-image readers: palette entries from file colour triples, the record
// row of a file row counted from the top, and the PackBits (ByteRun1) row decoder of PSD and IFF.
#pragma once

#include <cstdint>
#include <cstring>

#include "byte_reader.h"
#include "raster_image.h"

namespace corvane {

// Stores a file's red, green, blue as entry `index` (blue, green, red); indices beyond the palette are
// dropped. The fourth byte of a 4-byte entry is left as allocated (0).
inline void SetPaletteEntry(RasterImage *record, unsigned index, uint8_t red, uint8_t green, uint8_t blue) {
  if (index >= record->PaletteSize) return;
  uint8_t *e = record->Palette + static_cast<size_t>(index) * record->PaletteEntrySize;
  e[0] = blue;
  e[1] = green;
  e[2] = red;
}

// Record rows run bottom to top; files here store their first row at the top.
inline uint8_t *RowFromTop(const RasterImage &record, uint32_t fileRow) {
  return RasterRow(record, record.Height - 1 - fileRow);
}

enum class PackBitsResult { Ok, ShortRead, PastRow };

constexpr uint8_t kPackBitsNoOp = 0x80;

// Fills out[0, length) from PackBits packets: n in 0..127 copies the next n + 1 bytes, n in -1..-127
// repeats the next byte 1 - n times, -128 is a no-op (writers pad rows with it). A repeat that passes
// the end of the row is cut there; a literal that would pass it is corrupt data. Reading stops at the
// end of `in`.
inline PackBitsResult DecodePackBitsRow(ByteReader &in, uint8_t *out, size_t length) {
  size_t done = 0;
  while (done < length) {
    const auto n = static_cast<int8_t>(in.u8());
    if (!in.ok()) return PackBitsResult::ShortRead;
    if (n == -128) continue;
    if (n >= 0) {
      const size_t count = static_cast<size_t>(n) + 1;
      if (count > length - done) return in.ok() ? PackBitsResult::PastRow : PackBitsResult::ShortRead;
      if (!in.read(out + done, count)) return PackBitsResult::ShortRead;
      done += count;
    } else {
      const size_t count = static_cast<size_t>(1 - n);
      const uint8_t value = in.u8();
      if (!in.ok()) return PackBitsResult::ShortRead;
      const size_t kept = count < length - done ? count : length - done;
      std::memset(out + done, value, kept);
      done += kept;
    }
  }
  return PackBitsResult::Ok;
}

// True when what is left of `in` is no-op packets only.
inline bool OnlyNoOpsRemain(const ByteReader &in) {
  for (size_t i = in.position(); i < in.size(); ++i)
    if (in.data()[i] != kPackBitsNoOp) return false;
  return true;
}

}  // namespace corvane
