// The in-memory bitmap.
#include "bitmap.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvane {

bool Bitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return true;
  if (width == 0 || height == 0) {
    Clear();
    return true;
  }
  if (!PixelCountAllowed(width, height)) {
    Clear();
    return false;
  }
  const size_t stride = (static_cast<size_t>(width) * kBytesPerPixel + 15) / 16 * 16;
  pixels_.reset();  // before the new block, so that the two are never held at once
  width_ = height_ = 0;
  stride_ = 0;
  pixels_.reset(new uint32_t[stride / kBytesPerPixel * static_cast<size_t>(height)]);
  width_ = width;
  height_ = height;
  stride_ = stride;
  return true;
}

void Bitmap::Assign(const Bitmap &other) {
  if (this == &other) return;
  const size_t words = other.stride_ / kBytesPerPixel * static_cast<size_t>(other.height_);
  if (words && pixels_ && stride_ == other.stride_ && height_ == other.height_) {
    std::memcpy(pixels_.get(), other.pixels_.get(), words * sizeof(uint32_t));
    width_ = other.width_;
    return;
  }
  std::unique_ptr<uint32_t[]> pixels(words ? new uint32_t[words] : nullptr);
  if (words) std::memcpy(pixels.get(), other.pixels_.get(), words * sizeof(uint32_t));
  pixels_ = std::move(pixels);
  width_ = other.width_;
  height_ = other.height_;
  stride_ = other.stride_;
}

void Bitmap::Clear() {
  pixels_.reset();
  width_ = height_ = 0;
  stride_ = 0;
}

void Bitmap::Swap(Bitmap &other) noexcept {
  pixels_.swap(other.pixels_);
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(stride_, other.stride_);
}

uint32_t Bitmap::Pixel(int x, int y) const {
  const uint8_t *p = Row(y) + static_cast<size_t>(x) * kBytesPerPixel;
  return RGBToColor(p[1], p[2], p[3]);
}

void Bitmap::SetPixel(int x, int y, uint32_t color) {
  uint8_t *p = Row(y) + static_cast<size_t>(x) * kBytesPerPixel;
  p[0] = 0;
  p[1] = Red(color);
  p[2] = Green(color);
  p[3] = Blue(color);
}

}  // namespace corvane
