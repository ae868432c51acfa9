// Pixel transfers into bitmaps: one composed 32-bit store a pixel, row by row, never reading past the source.
#include <algorithm>
#include <cstring>

#include "render.h"

namespace corvane {

namespace {

// The stored word of a colour: bytes 0, red, green, blue.
constexpr uint32_t GreyWord(uint32_t v) { return v * 0x01010100u; }

// Sizes the bitmap for a transfer; false when nothing is to be written.
bool SizeFor(Bitmap &bmp, int32_t width, int32_t height) {
  return bmp.SetSize(width, height) && !bmp.Empty();
}

}  // namespace

void CopyGrayPixelsToBitmap(Bitmap &bmp, const uint8_t *grey, int64_t available, int32_t width, int32_t height,
                            int32_t stride) {
  if (!SizeFor(bmp, width, height)) return;
  if (!grey) available = 0;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t *out = bmp.RowWords(y);
    const int64_t begin = int64_t{y} * stride;
    const int64_t count = std::clamp<int64_t>(available - begin, 0, width);
    const uint8_t *in = grey + (count > 0 ? begin : 0);
    for (int64_t x = 0; x < count; ++x) out[x] = GreyWord(in[x]);
    if (count < width) std::fill(out + count, out + width, 0u);
  }
}

void CopyPlanarRGBToBitmap(Bitmap &bmp, const uint8_t *planes, int64_t available, int32_t width, int32_t height) {
  if (!SizeFor(bmp, width, height)) return;
  const int64_t n = int64_t{width} * height;
  if (!planes) available = 0;
  const bool whole = available >= 3 * n;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t *out = bmp.RowWords(y);
    const int64_t row = int64_t{y} * width;
    if (whole) {
      const uint8_t *r = planes + row, *g = planes + n + row, *b = planes + 2 * n + row;
      for (int32_t x = 0; x < width; ++x)
        out[x] = (uint32_t{r[x]} << 8) | (uint32_t{g[x]} << 16) | (uint32_t{b[x]} << 24);
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      const int64_t i = row + x;
      const auto at = [&](int64_t k) { return k < available ? uint32_t{planes[k]} : 0u; };
      out[x] = (at(i) << 8) | (at(n + i) << 16) | (at(2 * n + i) << 24);
    }
  }
}

}  // namespace corvane
