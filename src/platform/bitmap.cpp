// The in-memory bitmap, and the pool of pixel blocks (its life: docs/life.md).
#include "bitmap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform.h"

namespace corvane {

namespace {

// Pixel blocks of bitmaps that went away, kept for the next bitmaps of a similar size: a transaction's
// record bitmaps are made again at every read, and a fresh block's pages cost more to fault in than the
// pixels written into them. The pool holds at most kMaxBlocks blocks and kMaxBytes bytes.
class BlockPool {
 public:
  static constexpr size_t kMaxBlocks = 32;
  static constexpr size_t kMaxBytes = size_t{128} << 20;

  BlockPool() { blocks_.reserve(kMaxBlocks); }  // so that giving a block back never allocates

  // A pooled block of at least `words` words and at most twice that, or none; `capacity` receives its size.
  std::unique_ptr<uint32_t[]> Take(size_t words, size_t &capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t best = blocks_.size();
    for (size_t i = 0; i < blocks_.size(); ++i) {
      const size_t have = blocks_[i].words;
      if (Fits(have, words) && (best == blocks_.size() || have < blocks_[best].words)) best = i;
    }
    if (best == blocks_.size()) return nullptr;
    std::unique_ptr<uint32_t[]> block = std::move(blocks_[best].pixels);
    capacity = blocks_[best].words;
    bytes_.fetch_sub(capacity * sizeof(uint32_t), std::memory_order_relaxed);
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best));
    return block;
  }

  // Keeps a block, giving up the oldest ones beyond the limits; a block above the byte limit is freed, and so is
  // every block once the pool is closed.
  void Give(std::unique_ptr<uint32_t[]> block, size_t words) {
    const size_t bytes = words * sizeof(uint32_t);
    if (!block || bytes > kMaxBytes) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    while (!blocks_.empty() && (blocks_.size() >= kMaxBlocks || Bytes() + bytes > kMaxBytes)) DropOldest();
    blocks_.push_back({std::move(block), words});
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
  }

  // Frees the oldest blocks beyond the newest `keep`.
  void Trim(size_t keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (blocks_.size() > keep) DropOldest();
  }

  // Keeps only blocks that pictures of `words` words can take, one a picture, each picture (the largest
  // first) given the smallest block that Take would give it.
  void KeepFor(std::span<const size_t> words) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (blocks_.empty()) return;
    std::array<bool, kMaxBlocks> claimed{};
    size_t unclaimed = blocks_.size();
    for (size_t i = 0; i < words.size() && unclaimed > 0; ++i) {
      size_t best = blocks_.size();
      for (size_t b = 0; b < blocks_.size(); ++b) {
        const size_t have = blocks_[b].words;
        if (!claimed[b] && Fits(have, words[i]) && (best == blocks_.size() || have < blocks_[best].words)) best = b;
      }
      if (best == blocks_.size()) continue;
      claimed[best] = true;
      --unclaimed;
    }
    size_t kept = 0;
    for (size_t b = 0; b < blocks_.size(); ++b) {
      if (claimed[b]) {
        if (kept != b) blocks_[kept] = std::move(blocks_[b]);
        ++kept;
      } else {
        bytes_.fetch_sub(blocks_[b].words * sizeof(uint32_t), std::memory_order_relaxed);
        blocks_[b].pixels.reset();
      }
    }
    blocks_.resize(kept);
  }

  // Changed under the lock, read without it: a call that holds no picture takes no lock to learn the pool is empty.
  size_t Bytes() const { return bytes_.load(std::memory_order_relaxed); }

  // Frees every block and the list's storage, and keeps none from then on.
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    std::vector<Block>().swap(blocks_);
    bytes_.store(0, std::memory_order_relaxed);
  }

 private:
  // A block of `have` words serves a picture of `words` words: it holds it, and no more than twice over.
  static bool Fits(size_t have, size_t words) { return have >= words && have / 2 <= words; }

  struct Block {
    std::unique_ptr<uint32_t[]> pixels;
    size_t words;
  };
  std::mutex mutex_;
  std::vector<Block> blocks_;  // oldest first
  std::atomic<size_t> bytes_{0};
  bool closed_ = false;

  // Frees in place: nothing here allocates, so that a bitmap's destructor cannot throw.
  void DropOldest() {
    bytes_.fetch_sub(blocks_.front().words * sizeof(uint32_t), std::memory_order_relaxed);
    blocks_.erase(blocks_.begin());
  }
};

BlockPool *gPool;  // once made

// Never destroyed, and in the library's own storage: bitmaps in static objects may go away after it would have.
BlockPool &Pool() {
  alignas(BlockPool) static unsigned char storage[sizeof(BlockPool)];
  static BlockPool *pool = gPool = new (storage) BlockPool;
  return *pool;
}

// Bytes of the pixel blocks that bitmaps hold.
std::atomic<size_t> gHeldBytes{0};

}  // namespace

// The pool is made by the first picture given back: a call that draws nothing neither makes it nor takes its lock.
size_t PooledBitmapBlockBytes() { return gPool ? gPool->Bytes() : 0; }

size_t BitmapBlockBytes() { return gHeldBytes.load(std::memory_order_relaxed) + PooledBitmapBlockBytes(); }

void CloseBitmapPool() noexcept {
  if (gPool) gPool->Close();
}

void KeepPooledBitmapBlocks(size_t blocks) {
  if (gPool) gPool->Trim(blocks);
}

void KeepPooledBitmapBlocksFor(std::span<const size_t> words) {
  if (gPool) gPool->KeepFor(words);
}

size_t Bitmap::BlockWords(int width, int height) {
  if (!PixelCountAllowed(width, height)) return 0;
  const size_t stride = (static_cast<size_t>(width) * kBytesPerPixel + 15) / 16 * 16;
  return stride / kBytesPerPixel * static_cast<size_t>(height);
}

Bitmap::~Bitmap() { Release(); }

void Bitmap::Release() {
  if (pixels_) {
    gHeldBytes.fetch_sub(capacity_ * sizeof(uint32_t), std::memory_order_relaxed);
    Pool().Give(std::move(pixels_), capacity_);
  }
  pixels_.reset();
  capacity_ = 0;
  grey_ = false;
}

uint8_t *Bitmap::GreyRows() {
  if (Empty()) return nullptr;
  grey_ = true;
  return reinterpret_cast<uint8_t *>(pixels_.get());
}

namespace {

// The stored word of a grey level: bytes 0, then the level as red, green and blue.
constexpr uint32_t GreyWord(uint32_t v) { return v * 0x01010100u; }

void WidenRow(uint32_t *__restrict out, const uint8_t *__restrict in, size_t width) {
  for (size_t x = 0; x < width; ++x) out[x] = GreyWord(in[x]);
}

}  // namespace

// Grey row y lies at byte y x width; its words at byte 4 x y x (stride / 4), which for y >= 1 is past the end of
// grey row y, and before grey rows below it, which are widened first. Row 0's words cover its own bytes: it is
// widened from its last pixel back, each byte read before its word is stored.
void Bitmap::Widen() const {
  grey_ = false;
  uint32_t *words = pixels_.get();
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(words);
  const size_t width = static_cast<size_t>(width_), rowWords = stride_ / kBytesPerPixel;
  for (size_t y = static_cast<size_t>(height_); y-- > 1;) WidenRow(words + y * rowWords, bytes + y * width, width);
  for (size_t x = width; x-- > 0;) {
    const uint8_t v = bytes[x];
    words[x] = GreyWord(v);
  }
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
  const size_t words = BlockWords(width, height);
  width_ = height_ = 0;
  stride_ = 0;
  grey_ = false;
  if (!pixels_ || capacity_ < words || capacity_ / 2 > words) {
    Release();  // before the new block, so that the two are never held at once
    size_t capacity = 0;
    pixels_ = Pool().Take(words, capacity);
    if (!pixels_) {
      pixels_.reset(new uint32_t[words]);
      capacity = words;
      AdviseLargePages(pixels_.get(), words * sizeof(uint32_t));
    }
    capacity_ = capacity;
    gHeldBytes.fetch_add(capacity * sizeof(uint32_t), std::memory_order_relaxed);
  }
  width_ = width;
  height_ = height;
  stride_ = stride;
  return true;
}

void Bitmap::Assign(const Bitmap &other) {
  if (this == &other) return;
  other.Words();  // the raw layout is copied
  grey_ = false;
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
  gHeldBytes.fetch_add(words * sizeof(uint32_t), std::memory_order_relaxed);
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
  std::swap(grey_, other.grey_);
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
