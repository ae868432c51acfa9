/*
 * Wraps libtiff as an independent Group 4 codec that works only in memory: callbacks let
 * TIFFClientOpen read and write a MemFile vector instead of a disk file. encode_g4 writes a
 * one-strip CCITT Group 4 TIFF, reopens the same MemFile for reading and returns the strip's raw
 * bytes. decode_g4 goes the other way: tiff_of_g4 wraps a raw stream in such a file, and
 * read_g4_strip decodes it. Pixel vectors hold one byte per pixel with 1 = black. libtiff rows are
 * padded to whole bytes, while pack_continuous and unpack_continuous use the unpadded bit stream
 * that the tested codec reads and writes.
 */
#include "test_group4_oracle.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace tiff_oracle {
namespace {

// bytes grows as libtiff writes. pos is the one cursor shared by read, write and seek, so it must
// be reset before the file is reopened for reading.
struct MemFile {
  std::vector<uint8_t> bytes;
  toff_t pos = 0;
};

tmsize_t mem_read(thandle_t h, void *buf, tmsize_t n) {
  auto *m = static_cast<MemFile *>(h);
  // At or past the end, a read returns 0 bytes.
  if (m->pos >= m->bytes.size()) return 0;
  tmsize_t count = std::min<tmsize_t>(n, static_cast<tmsize_t>(m->bytes.size() - m->pos));
  std::memcpy(buf, m->bytes.data() + m->pos, static_cast<size_t>(count));
  m->pos += static_cast<toff_t>(count);
  return count;
}
tmsize_t mem_write(thandle_t h, void *buf, tmsize_t n) {
  auto *m = static_cast<MemFile *>(h);
  // A write past the end grows the vector first; any gap left by an earlier seek is filled with
  // zeros by resize.
  if (m->pos + static_cast<toff_t>(n) > m->bytes.size()) m->bytes.resize(m->pos + static_cast<toff_t>(n));
  std::memcpy(m->bytes.data() + m->pos, buf, static_cast<size_t>(n));
  m->pos += static_cast<toff_t>(n);
  return n;
}
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto *m = static_cast<MemFile *>(h);
  // The new position may lie past the end; reads there return 0, and writes grow the vector.
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->bytes.size();
  m->pos = base + off;
  return m->pos;
}
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemFile *>(h)->bytes.size(); }
// Returning 0 refuses mapping, so libtiff reads through mem_read.
int mem_map(thandle_t, void **, toff_t *) { return 0; }
void mem_unmap(thandle_t, void *, toff_t) {}

TIFF *open(MemFile &f, const char *mode) {
  // Null handlers turn off libtiff's messages for the whole process; failures then show only as
  // return values.
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  return TIFFClientOpen("memory", mode, &f, mem_read, mem_write, mem_seek, mem_close, mem_size, mem_map,
                        mem_unmap);
}

void set_fields(TIFF *t, int width, int height) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  // MINISWHITE makes bit value 1 black, matching the pixel convention, and FILLORDER_MSB2LSB
  // matches the 0x80 >> masks used here. A ROWSPERSTRIP of height puts the whole image in strip 0.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

}  // namespace

std::vector<uint8_t> pack_continuous(const std::vector<uint8_t> &pixels, int width, int height) {
  size_t total = size_t(width) * size_t(height);
  std::vector<uint8_t> bits((total + 7) / 8);
  for (size_t i = 0; i < total; ++i)
    if (pixels[i]) bits[i / 8] |= uint8_t(0x80u >> (i % 8));
  return bits;
}

std::vector<uint8_t> unpack_continuous(const std::vector<uint8_t> &bits, int width, int height) {
  size_t total = size_t(width) * size_t(height);
  std::vector<uint8_t> pixels(total);
  for (size_t i = 0; i < total; ++i) pixels[i] = (bits[i / 8] >> (7 - i % 8)) & 1u;
  return pixels;
}

std::vector<uint8_t> encode_g4(const std::vector<uint8_t> &pixels, int width, int height) {
  MemFile f;
  TIFF *t = open(f, "w");
  if (!t) return {};
  set_fields(t, width, height);
  // libtiff rows are padded to whole bytes; width 12 gives 2 bytes per row.
  size_t row_bytes = (size_t(width) + 7) / 8;
  std::vector<uint8_t> rows(row_bytes * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[size_t(y) * size_t(width) + size_t(x)]) rows[size_t(y) * row_bytes + size_t(x) / 8] |= uint8_t(0x80u >> (x % 8));
  bool ok = TIFFWriteEncodedStrip(t, 0, rows.data(), static_cast<tmsize_t>(rows.size())) >= 0;
  TIFFClose(t);
  if (!ok) return {};
  // Rewinds to the header the write left in f.bytes, so the reopened handle reads the file just
  // written.
  f.pos = 0;
  t = open(f, "r");
  if (!t) return {};
  uint64_t *counts = nullptr;
  // The strip's compressed size. Without it raw stays empty, which callers treat as failure.
  TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
  std::vector<uint8_t> raw(counts ? size_t(counts[0]) : 0);
  if (TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size())) < 0) raw.clear();
  TIFFClose(t);
  return raw;
}

std::vector<uint8_t> tiff_of_g4(const std::vector<uint8_t> &stream, int width, int height) {
  MemFile f;
  TIFF *t = open(f, "w");
  if (!t) return {};
  set_fields(t, width, height);
  // The stream is stored unchanged as strip 0, and set_fields tells libtiff to decode it as Group
  // 4 of this size.
  bool ok = TIFFWriteRawStrip(t, 0, const_cast<uint8_t *>(stream.data()), static_cast<tmsize_t>(stream.size())) >= 0;
  TIFFClose(t);
  return ok ? f.bytes : std::vector<uint8_t>();
}

bool read_g4_strip(const std::vector<uint8_t> &tiff, std::vector<uint8_t> &rows) {
  MemFile f;
  f.bytes = tiff;
  TIFF *t = open(f, "r");
  if (!t) return false;
  // The caller must size rows to (width + 7) / 8 bytes times the height.
  const bool ok = TIFFReadEncodedStrip(t, 0, rows.data(), static_cast<tmsize_t>(rows.size())) >= 0;
  TIFFClose(t);
  return ok;
}

std::vector<uint8_t> decode_g4(const std::vector<uint8_t> &stream, int width, int height) {
  const std::vector<uint8_t> tiff = tiff_of_g4(stream, width, height);
  if (tiff.empty()) return {};
  size_t row_bytes = (size_t(width) + 7) / 8;
  std::vector<uint8_t> rows(row_bytes * size_t(height));
  if (!read_g4_strip(tiff, rows)) return {};
  std::vector<uint8_t> pixels(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[size_t(y) * size_t(width) + size_t(x)] = (rows[size_t(y) * row_bytes + size_t(x) / 8] >> (7 - x % 8)) & 1u;
  return pixels;
}

}  // namespace tiff_oracle
