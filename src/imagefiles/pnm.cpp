// Netpbm P4, P5 and P6 codecs between a whole file in memory and three colour planes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "readers.h"

namespace corvane {
namespace {

// Comment line written after the magic of every encoded header; decoders pass over it as a
// comment.
constexpr char kCreator[] = "# Created by Veltrane Tessaro\n";

// The order matters: static_cast<int> of a kind indexes the magic tables in ParseHeader and
// Encode, so Bitmap, Greymap and Pixmap map to P4, P5 and P6.
enum class Pnm { Bitmap, Greymap, Pixmap };

struct PnmHeader {
  uint64_t width = 0;
  uint64_t height = 0;
  // Stays 1 for bitmaps, which carry no maxval in their header.
  unsigned maxval = 1;
  // Can point one past the data when the header ends the file; Decode checks it against the length
  // before reading.
  size_t pixels = 0;  // offset of the pixel data
};

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Skips whitespace and comments (from '#' to the end of its line).
void SkipSeparators(const uint8_t *data, size_t size, size_t *pos) {
  while (*pos < size) {
    // A comment is skipped up to its line end; the line end itself is then consumed as whitespace
    // on the next pass.
    if (data[*pos] == '#') {
      while (*pos < size && data[*pos] != '\n' && data[*pos] != '\r') ++*pos;
    } else if (IsSpace(data[*pos])) {
      ++*pos;
    } else {
      break;
    }
  }
}

// One decimal header number after any separators, saturating above the pixel cap; false without digits.
bool Number(const uint8_t *data, size_t size, size_t *pos, uint64_t *value) {
  SkipSeparators(data, size, pos);
  *value = 0;
  const size_t start = *pos;
  for (; *pos < size && data[*pos] >= '0' && data[*pos] <= '9'; ++*pos)
    *value = std::min<uint64_t>(*value * 10 + (data[*pos] - '0'), kRasterMaxPixels + 1);
  return *pos > start;
}

// The header: magic, width, height and (but for bitmaps) maxval up to 65535, separated by whitespace and
// comments; the pixels start after the one whitespace byte (or the comment) that ends the last number.
bool ParseHeader(const uint8_t *data, int length, Pnm kind, PnmHeader *header) {
  static const char kMagic[] = {'4', '5', '6'};
  // Fewer than 3 bytes, a null pointer or a magic of another kind fail at once.
  if (!data || length < 3 || data[0] != 'P' || data[1] != kMagic[static_cast<int>(kind)]) return false;
  const size_t size = static_cast<size_t>(length);
  size_t pos = 2;
  uint64_t maxval = 1;
  if (!Number(data, size, &pos, &header->width) || !Number(data, size, &pos, &header->height)) return false;
  // A maxval of 0 is refused here, which keeps SampleReader from dividing by zero.
  if (kind != Pnm::Bitmap && (!Number(data, size, &pos, &maxval) || maxval == 0 || maxval > 65535)) return false;
  if (pos < size && data[pos] == '#')
    while (pos < size && data[pos] != '\n' && data[pos] != '\r') ++pos;
  header->maxval = static_cast<unsigned>(maxval);
  // Example: for P5 2 1 255 followed by a newline, pos stops on that newline at offset 10 and the
  // pixels start at 11.
  header->pixels = pos + 1;
  const uint64_t count = header->width * header->height;
  // A zero width or height, or a product above the cap, rejects the file.
  return count > 0 && count <= kRasterMaxPixels;
}

// A sample scaled to 8 bits: as stored for maxval 255, otherwise rounded from 0..maxval (values above
// maxval read as maxval). Samples of maxvals above 255 are two bytes, most significant first.
class SampleReader {
 public:
  explicit SampleReader(unsigned maxval) : maxval_(maxval), bytes_(maxval > 255 ? 2 : 1) {}
  size_t bytes() const { return bytes_; }
  uint8_t operator()(const uint8_t *at) const {
    const unsigned v = bytes_ == 2 ? (at[0] << 8 | at[1]) : at[0];
    if (maxval_ == 255) return static_cast<uint8_t>(v);
    // Example: maxval 15 and sample 7 give (1785 + 7) / 15 = 119; maxval 65535 and sample 65535
    // give 255.
    return static_cast<uint8_t>((std::min(v, maxval_) * 255u + maxval_ / 2) / maxval_);
  }

 private:
  unsigned maxval_;
  size_t bytes_;
};

int Decode(const uint8_t *data, int length, Pnm kind, unsigned char **planes, int *width, int *height) {
  PnmHeader h;
  if (!planes || !width || !height || !ParseHeader(data, length, kind, &h)) return -1;
  const size_t count = static_cast<size_t>(h.width * h.height);
  const SampleReader sample(h.maxval);
  const size_t step = sample.bytes();
  // P4 rows are padded to whole bytes, 8 pixels a byte, so a width of 10 takes 2 bytes; samples of
  // maxvals above 255 take two bytes each.
  const size_t rowBytes = kind == Pnm::Bitmap ? static_cast<size_t>((h.width + 7) / 8)
                          : kind == Pnm::Greymap ? static_cast<size_t>(h.width) * step
                                                 : static_cast<size_t>(h.width) * 3 * step;
  // Data that ends before the last pixel is too short: nothing is sized for pixels it does not hold.
  const size_t size = static_cast<size_t>(length);
  // The first test comes first so the subtraction cannot wrap.
  if (h.pixels > size || size - h.pixels < rowBytes * h.height) return -1;
  // The three planes lie back to back, count bytes each: red, then green, then blue.
  auto *out = static_cast<unsigned char *>(std::malloc(3 * count));
  if (!out) return -1;
  const uint8_t *src = data + h.pixels;
  unsigned char *red = out, *green = out + count, *blue = out + 2 * count;
  switch (kind) {
    case Pnm::Bitmap: {
      for (size_t y = 0; y < h.height; ++y)
        for (size_t x = 0; x < h.width; ++x) {
          // A set bit is black; the leftmost pixel is the most significant bit, so x = 9 reads bit
          // 6 of byte 1.
          const bool black = (src[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
          red[y * h.width + x] = black ? 0 : 255;
        }
      std::memcpy(green, red, count);
      std::memcpy(blue, red, count);
      break;
    }
    case Pnm::Greymap: {
      for (size_t i = 0; i < count; ++i) red[i] = sample(src + i * step);
      std::memcpy(green, red, count);
      std::memcpy(blue, red, count);
      break;
    }
    case Pnm::Pixmap: {
      for (size_t i = 0; i < count; ++i) {
        const uint8_t *px = src + 3 * i * step;
        red[i] = sample(px);
        green[i] = sample(px + step);
        blue[i] = sample(px + 2 * step);
      }
      break;
    }
  }
  // The old block is freed only on success, so *planes must be null or come from malloc; every
  // failure above leaves the outputs as they were.
  std::free(*planes);
  *planes = out;
  *width = static_cast<int>(h.width);
  *height = static_cast<int>(h.height);
  return 0;
}

int Encode(const unsigned char *planes, int width, int height, Pnm kind, unsigned char **bytes, int *length) {
  if (!planes || !bytes || !length || width <= 0 || height <= 0) return -1;
  const uint64_t count = uint64_t(width) * uint64_t(height);
  if (count > kRasterMaxPixels) return -1;
  static const char *const kMagic[] = {"P4\n", "P5\n", "P6\n"};
  std::string header = std::string(kMagic[static_cast<int>(kind)]) + kCreator + std::to_string(width) + " " +
                       std::to_string(height) + "\n";
  if (kind != Pnm::Bitmap) header += "255\n";
  const size_t w = static_cast<size_t>(width);
  const size_t rowBytes = kind == Pnm::Bitmap ? (w + 7) / 8 : kind == Pnm::Greymap ? w : 3 * w;
  const size_t total = header.size() + rowBytes * static_cast<size_t>(height);
  // Zeroed so bitmap bytes need only their dark pixels set, and padding bits stay 0.
  auto *out = static_cast<unsigned char *>(std::calloc(total, 1));
  if (!out) return -1;
  std::memcpy(out, header.data(), header.size());
  unsigned char *px = out + header.size();
  const unsigned char *red = planes, *green = planes + count, *blue = planes + 2 * count;
  for (size_t y = 0; y < static_cast<size_t>(height); ++y)
    for (size_t x = 0; x < w; ++x) {
      const size_t i = y * w + x;
      // A plain mean, not weighted: (200 + 100 + 30) / 3 = 110.
      const unsigned grey = (red[i] + green[i] + blue[i]) / 3;
      switch (kind) {
        case Pnm::Bitmap:
          // Below 128 becomes black, the set bit, most significant first.
          if (grey < 128) px[y * rowBytes + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
          break;
        case Pnm::Greymap:
          // For greymaps rowBytes equals the width, so i is also the byte offset.
          px[i] = static_cast<unsigned char>(grey);
          break;
        case Pnm::Pixmap:
          px[3 * i] = red[i];
          px[3 * i + 1] = green[i];
          px[3 * i + 2] = blue[i];
          break;
      }
    }
  *bytes = out;
  *length = static_cast<int>(total);
  // On success the caller owns *bytes, a malloc block of *length bytes; a previous *bytes is
  // overwritten, not freed.
  return 0;
}

}  // namespace

// Each wrapper returns 0 on success and -1 on any failure, with no code placed in the raster
// register.
int PBM_decode_stream(const unsigned char *data, int length, unsigned char **planes, int *width, int *height) {
  return Decode(data, length, Pnm::Bitmap, planes, width, height);
}
int PGM_decode_stream(const unsigned char *data, int length, unsigned char **planes, int *width, int *height) {
  return Decode(data, length, Pnm::Greymap, planes, width, height);
}
int PPM_decode_stream(const unsigned char *data, int length, unsigned char **planes, int *width, int *height) {
  return Decode(data, length, Pnm::Pixmap, planes, width, height);
}
int PBM_encode_stream(const unsigned char *planes, int width, int height, unsigned char **bytes, int *length) {
  return Encode(planes, width, height, Pnm::Bitmap, bytes, length);
}
int PGM_encode_stream(const unsigned char *planes, int width, int height, unsigned char **bytes, int *length) {
  return Encode(planes, width, height, Pnm::Greymap, bytes, length);
}
int PPM_encode_stream(const unsigned char *planes, int width, int height, unsigned char **bytes, int *length) {
  return Encode(planes, width, height, Pnm::Pixmap, bytes, length);
}

}  // namespace corvane
