// Pixel transfers into bitmaps, row by row, never reading past the source: grey bytes as they are, colours as one
// composed 32-bit store a pixel.
#include <algorithm>
#include <cstring>

#include "render.h"

namespace corvane {

namespace {

// Sizes the bitmap for a transfer; false when nothing is to be written.
bool SizeFor(Bitmap &bmp, int32_t width, int32_t height) {
  return bmp.SetSize(width, height) && !bmp.Empty();
}

}  // namespace

// The bitmap holds the grey bytes as they are; it is widened to its raw layout only when that is reached.
void CopyGrayPixelsToBitmap(Bitmap &bmp, const uint8_t *grey, int64_t available, int32_t width, int32_t height,
                            int32_t stride) {
  if (!SizeFor(bmp, width, height)) return;
  if (!grey) available = 0;
  uint8_t *rows = bmp.GreyRows();
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *out = rows + int64_t{y} * width;
    const int64_t begin = int64_t{y} * stride;
    const int64_t count = std::clamp<int64_t>(available - begin, 0, width);
    if (count > 0) std::memcpy(out, grey + begin, static_cast<size_t>(count));
    if (count < width) std::memset(out + count, 0, static_cast<size_t>(width - count));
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

void CopyInterleavedPixelsToBitmap(Bitmap &bmp, const uint8_t *data, int64_t available, int32_t width,
                                   int32_t height, int step) {
  if (!SizeFor(bmp, width, height)) return;
  const int64_t n = int64_t{width} * height;
  if (!data || step < 1 || step > 3 || available / step < n) return bmp.Clear();
  if (step < 3) {
    uint8_t *out = bmp.GreyRows();
    if (step == 1) std::memcpy(out, data, static_cast<size_t>(n));
    else
      for (int64_t i = 0; i < n; ++i) out[i] = data[2 * i];
    return;
  }
  for (int32_t y = 0; y < height; ++y) {
    uint32_t *out = bmp.RowWords(y);
    const uint8_t *in = data + 3 * int64_t{y} * width;
    for (int32_t x = 0; x < width; ++x, in += 3)
      out[x] = (uint32_t{in[0]} << 8) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 24);
  }
}

}  // namespace corvane
