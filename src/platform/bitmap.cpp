// The in-memory bitmap.
#include "bitmap.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// Pixel blocks of bitmaps that went away, kept for the next bitmaps of a similar size: a transaction's
// record bitmaps are made again at every read, and a fresh block's pages cost more to fault in than the
// pixels written into them. The pool holds at most kMaxBlocks blocks and kMaxBytes bytes.
class BlockPool {
 public:
  static constexpr size_t kMaxBlocks = 32;
  static constexpr size_t kMaxBytes = size_t{128} << 20;

  // A pooled block of at least `words` words and at most twice that, or none; `capacity` receives its size.
  std::unique_ptr<uint32_t[]> Take(size_t words, size_t &capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t best = blocks_.size();
    for (size_t i = 0; i < blocks_.size(); ++i) {
      const size_t have = blocks_[i].words;
      if (have >= words && have / 2 <= words && (best == blocks_.size() || have < blocks_[best].words)) best = i;
    }
    if (best == blocks_.size()) return nullptr;
    std::unique_ptr<uint32_t[]> block = std::move(blocks_[best].pixels);
    capacity = blocks_[best].words;
    bytes_ -= capacity * sizeof(uint32_t);
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best));
    return block;
  }

  // Keeps a block, giving up the oldest ones beyond the limits; a block above the byte limit is freed.
  void Give(std::unique_ptr<uint32_t[]> block, size_t words) {
    const size_t bytes = words * sizeof(uint32_t);
    if (!block || bytes > kMaxBytes) return;
    std::vector<std::unique_ptr<uint32_t[]>> dropped;  // freed outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    while (!blocks_.empty() && (blocks_.size() >= kMaxBlocks || bytes_ + bytes > kMaxBytes)) {
      bytes_ -= blocks_.front().words * sizeof(uint32_t);
      dropped.push_back(std::move(blocks_.front().pixels));
      blocks_.erase(blocks_.begin());
    }
    blocks_.push_back({std::move(block), words});
    bytes_ += bytes;
  }

 private:
  struct Block {
    std::unique_ptr<uint32_t[]> pixels;
    size_t words;
  };
  std::mutex mutex_;
  std::vector<Block> blocks_;  // oldest first
  size_t bytes_ = 0;
};

// Never destroyed: bitmaps in static objects may go away after it would have.
BlockPool &Pool() {
  static BlockPool *pool = new BlockPool;
  return *pool;
}

}  // namespace

Bitmap::~Bitmap() { Release(); }

void Bitmap::Release() {
  if (pixels_) Pool().Give(std::move(pixels_), capacity_);
  pixels_.reset();
  capacity_ = 0;
}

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
  const size_t words = stride / kBytesPerPixel * static_cast<size_t>(height);
  width_ = height_ = 0;
  stride_ = 0;
  if (!pixels_ || capacity_ < words || capacity_ / 2 > words) {
    Release();  // before the new block, so that the two are never held at once
    size_t capacity = 0;
    pixels_ = Pool().Take(words, capacity);
    if (!pixels_) {
      pixels_.reset(new uint32_t[words]);
      capacity = words;
    }
    capacity_ = capacity;
  }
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
  Release();
  pixels_ = std::move(pixels);
  capacity_ = words;
  width_ = other.width_;
  height_ = other.height_;
  stride_ = other.stride_;
}

void Bitmap::Clear() {
  Release();
  width_ = height_ = 0;
  stride_ = 0;
}

void Bitmap::Swap(Bitmap &other) noexcept {
  pixels_.swap(other.pixels_);
  std::swap(capacity_, other.capacity_);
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
