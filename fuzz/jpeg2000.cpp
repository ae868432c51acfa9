// JPEG 2000 bridge on arbitrary data: the first byte picks the format ("jp2" or "jpc").
#include <cstdint>
#include <cstdlib>

#include "jpeg2000.h"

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
  std::free(pixels);
  return 0;
}
