// Lossless JPEG decoder on arbitrary data: the first byte picks the sample size (8 or 16 bits).
#include <cstdint>
#include <cstdlib>

#include "jpegl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int sampleBytes = (data[0] & 1) ? 2 : 1;
  unsigned char *planes = nullptr;
  int width = 0, height = 0, components = 0, precision = 0;
  const int rc = jpegl_decode_planes(data + 1, size - 1, sampleBytes, &planes, &width, &height, &components,
                                     &precision);
  if (rc == 0) {
    // Touch every byte of the planes.
    volatile unsigned sum = 0;
    const size_t n = size_t(width) * size_t(height) * size_t(components) * size_t(sampleBytes);
    for (size_t i = 0; i < n; ++i) sum = sum + planes[i];
    int w = 0, h = 0;
    if (jpegl_read_size(data + 1, size - 1, &w, &h, nullptr, nullptr) != 0 || w != width || h != height) std::abort();
  } else if (rc > 0 || planes || width || height) {
    std::abort();
  }
  std::free(planes);
  return 0;
}
