// JPEG 2000 bridge on arbitrary data: the first byte picks the format ("jp2" or "jpc").
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "jpeg2000.h"

namespace {

// Rows of exactly the picture's size, one byte a pixel for grey and four for colour.
struct Rows {
  std::vector<unsigned char> bytes;
  int width = 0, height = 0, grey = 0;
  static unsigned char *room(void *owner, int w, int h, int grey, size_t *stride) {
    Rows &r = *static_cast<Rows *>(owner);
    r.width = w;
    r.height = h;
    r.grey = grey;
    *stride = size_t(w) * (grey ? 1 : 4);
    r.bytes.assign(*stride * size_t(h), 0);
    return r.bytes.data();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const char *format = (data[0] & 1) ? "jpc" : "jp2";
  unsigned char *pixels = nullptr;
  int width = 0, height = 0;
  int rc = JPEG2000_decode_stream(data + 1, int(size - 1), &pixels, &width, &height, format);
  // The size read from the header alone: the decoded picture's, for every stream that decodes.
  int readWidth = 0, readHeight = 0;
  const int read = JPEG2000_read_size(data + 1, int(size - 1), &readWidth, &readHeight, format);
  if (rc == 0) {
    // Touch every byte of the planes.
    volatile unsigned sum = 0;
    for (size_t i = 0; i < 3 * size_t(width) * size_t(height); ++i) sum = sum + pixels[i];
    if (read != 0 || readWidth != width || readHeight != height) std::abort();
  } else if (rc != -1 || pixels || (read != 0 && read != -1)) {
    std::abort();
  }
  // Drawn into rows: the same verdict and the same pixels as the planes.
  Rows rows;
  const int drawn = JPEG2000_decode_into(data + 1, int(size - 1), format, &Rows::room, &rows);
  if (drawn != rc) std::abort();
  if (rc == 0) {
    if (rows.width != width || rows.height != height) std::abort();
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i)
      for (size_t p = 0; p < 3; ++p)
        if (pixels[p * n + i] != (rows.grey ? rows.bytes[i] : rows.bytes[4 * i + 1 + p])) std::abort();
  }
  std::free(pixels);
  return 0;
}
