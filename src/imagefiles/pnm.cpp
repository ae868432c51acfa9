// Netpbm P4, P5 and P6 codecs between a whole file in memory and three colour planes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "readers.h"

namespace corvane {
namespace {

constexpr char kCreator[] = "# Created by Veltrane Tessaro\n";

enum class Pnm { Bitmap, Greymap, Pixmap };

struct PnmHeader {
  uint64_t width = 0;
  uint64_t height = 0;
  size_t pixels = 0;  // offset of the pixel data
};

// One header token: the bytes from `pos` up to a space or line feed, the end, or 127 characters; the
// value of its leading digits (saturating above the pixel cap). The byte after the token is skipped.
uint64_t Token(const uint8_t *data, size_t size, size_t *pos) {
  uint64_t value = 0;
  bool digits = true;
  size_t taken = 0;
  while (*pos < size && taken < 127 && data[*pos] != ' ' && data[*pos] != '\n') {
    const uint8_t c = data[*pos];
    if (digits && c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > kRasterMaxPixels) value = kRasterMaxPixels + 1;
    } else {
      digits = false;
    }
    ++*pos, ++taken;
  }
  ++*pos;
  return value;
}

bool ParseHeader(const uint8_t *data, int length, Pnm kind, PnmHeader *header) {
  static const char kMagic[] = {'4', '5', '6'};
  if (!data || length < 3 || data[0] != 'P' || data[1] != kMagic[static_cast<int>(kind)]) return false;
  const size_t size = static_cast<size_t>(length);
  size_t pos = 2;
  while (pos < size && !(data[pos] >= '0' && data[pos] <= '9')) {
    if (data[pos] == '#')
      while (pos < size && data[pos] != '\n') ++pos;
    ++pos;
  }
  if (pos >= size) return false;  // no dimensions: nothing to decode
  header->width = Token(data, size, &pos);
  header->height = Token(data, size, &pos);
  if (kind != Pnm::Bitmap) Token(data, size, &pos);
  header->pixels = pos;
  const uint64_t count = header->width * header->height;
  return count > 0 && count <= kRasterMaxPixels;
}

int Decode(const uint8_t *data, int length, Pnm kind, unsigned char **planes, int *width, int *height) {
  PnmHeader h;
  if (!planes || !width || !height || !ParseHeader(data, length, kind, &h)) return -1;
  const size_t count = static_cast<size_t>(h.width * h.height);
  auto *out = static_cast<unsigned char *>(std::calloc(3 * count, 1));
  if (!out) return -1;
  const size_t size = static_cast<size_t>(length);
  const uint8_t *src = data + std::min(h.pixels, size);
  const size_t avail = size - std::min(h.pixels, size);
  unsigned char *red = out, *green = out + count, *blue = out + 2 * count;
  switch (kind) {
    case Pnm::Bitmap: {
      const size_t rowBytes = static_cast<size_t>((h.width + 7) / 8);
      for (size_t y = 0; y < h.height; ++y)
        for (size_t x = 0; x < h.width; ++x) {
          const size_t at = y * rowBytes + x / 8;
          const bool black = at < avail && (src[at] >> (7 - x % 8)) & 1;
          red[y * h.width + x] = black ? 0 : 255;
        }
      std::memcpy(green, red, count);
      std::memcpy(blue, red, count);
      break;
    }
    case Pnm::Greymap: {
      const size_t n = std::min(count, avail);
      std::memcpy(red, src, n);
      std::memcpy(green, src, n);
      std::memcpy(blue, src, n);
      break;
    }
    case Pnm::Pixmap:
      for (size_t i = 0; i < count && 3 * i + 2 < avail; ++i) {
        red[i] = src[3 * i];
        green[i] = src[3 * i + 1];
        blue[i] = src[3 * i + 2];
      }
      break;
  }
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
  auto *out = static_cast<unsigned char *>(std::calloc(total, 1));
  if (!out) return -1;
  std::memcpy(out, header.data(), header.size());
  unsigned char *px = out + header.size();
  const unsigned char *red = planes, *green = planes + count, *blue = planes + 2 * count;
  for (size_t y = 0; y < static_cast<size_t>(height); ++y)
    for (size_t x = 0; x < w; ++x) {
      const size_t i = y * w + x;
      const unsigned grey = (red[i] + green[i] + blue[i]) / 3;
      switch (kind) {
        case Pnm::Bitmap:
          if (grey < 128) px[y * rowBytes + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
          break;
        case Pnm::Greymap:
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
  return 0;
}

}  // namespace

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
