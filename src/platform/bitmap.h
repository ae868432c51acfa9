// A 24-bit colour image held in memory; the handle given to hosts is the object's address.
// Raw layout: 32 bits a pixel, the bytes of a pixel being 0 (no colour), red, green, blue; rows top to bottom,
// each BytesPerLine() bytes from the start of the one before (the smallest multiple of 16 that holds 4 x width).
#pragma once

#include <cstddef>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>

namespace corvane {

static_assert(std::endian::native == std::endian::little, "pixel words assume a little-endian machine");

// One pixel cap for every decoder and image buffer: 2^28 pixels.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

// A colour value: red in bits 0-7, green in bits 8-15, blue in bits 16-23.
constexpr uint32_t RGBToColor(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16;
}
constexpr uint8_t Red(uint32_t color) { return static_cast<uint8_t>(color); }
constexpr uint8_t Green(uint32_t color) { return static_cast<uint8_t>(color >> 8); }
constexpr uint8_t Blue(uint32_t color) { return static_cast<uint8_t>(color >> 16); }

// True when width x height lies within 1 .. kMaxPixels pixels.
constexpr bool PixelCountAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxPixels && height <= kMaxPixels / width;
}

// Bytes of the pixel blocks held by bitmaps and kept for the next ones (freed bitmaps' blocks are pooled
// for bitmaps of a similar size).
size_t BitmapBlockBytes();
// Frees the pooled blocks, and every block given back from then on: the library's end (docs/life.md).
void CloseBitmapPool() noexcept;
// Bytes of the pooled blocks alone.
size_t PooledBitmapBlockBytes();
// Frees the pooled blocks beyond the `blocks` most recently pooled.
void KeepPooledBitmapBlocks(size_t blocks);
// Frees the pooled blocks that no picture of the given sizes (Bitmap::BlockWords, largest first) can take, one
// block a picture.
void KeepPooledBitmapBlocksFor(std::span<const size_t> words);

class Bitmap {
 public:
  static constexpr int kBitsPerPixel = 32;
  static constexpr int kBytesPerPixel = 4;

  // The words of the block a picture of width x height pixels takes; 0 outside the pixel cap.
  static size_t BlockWords(int width, int height);

  Bitmap() = default;
  Bitmap(const Bitmap &) = delete;
  Bitmap &operator=(const Bitmap &) = delete;
  ~Bitmap();

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  size_t BytesPerLine() const { return stride_; }

  // Gives the bitmap width x height pixels (a negative side counts as 0, and either side 0 empties it). After a
  // change of size the pixels are unspecified until written (every user writes all of them); an unchanged size
  // keeps them. False, and an empty bitmap, above the pixel cap.
  bool SetSize(int width, int height);
  // Becomes a copy of `other` (size and pixels); the two are independent afterwards.
  void Assign(const Bitmap &other);
  // Becomes empty, releasing its pixels.
  void Clear();
  // Exchanges size and pixels with `other` (objects, and so handles, stay where they are).
  void Swap(Bitmap &other) noexcept;

  // Raw access: the top row's first byte, nullptr when empty.
  uint8_t *Bits() { return reinterpret_cast<uint8_t *>(Words()); }
  const uint8_t *Bits() const { return reinterpret_cast<const uint8_t *>(Words()); }
  uint8_t *Row(int y) { return reinterpret_cast<uint8_t *>(RowWords(y)); }
  const uint8_t *Row(int y) const { return reinterpret_cast<const uint8_t *>(RowWords(y)); }
  // A row as 32-bit words, one a pixel; on this little-endian layout a pixel's word is its colour << 8.
  uint32_t *RowWords(int y) { return Words() + static_cast<size_t>(y) * (stride_ / kBytesPerPixel); }
  const uint32_t *RowWords(int y) const { return Words() + static_cast<size_t>(y) * (stride_ / kBytesPerPixel); }

  // A grey picture may be held as one byte a pixel: rows of Width() bytes, one after the other, at the start of
  // the block. It becomes the raw layout when the pixels are first reached through Bits, Row, RowWords or
  // Pixel, so that a grey picture only exported as colour planes is never widened. GreyRows, on a bitmap that
  // is not empty, hands out those bytes for the caller to write every one of them; Grey gives them while the
  // picture is held so, and nullptr otherwise.
  uint8_t *GreyRows();
  const uint8_t *Grey() const { return grey_ ? reinterpret_cast<const uint8_t *>(pixels_.get()) : nullptr; }

  // One pixel inside the bitmap, as a colour value.
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t color);

 private:
  int width_ = 0;
  int height_ = 0;
  size_t stride_ = 0;
  // Rows of stride_ bytes, allocated without being cleared: a transfer's single pass is the only write.
  // The block holds capacity_ words, at least stride_ / 4 x height_.
  std::unique_ptr<uint32_t[]> pixels_;
  size_t capacity_ = 0;
  mutable bool grey_ = false;  // the block holds grey bytes (see GreyRows)

  void Release();  // gives the block back to the pool of blocks
  uint32_t *Words() const {
    if (grey_) Widen();
    return pixels_.get();
  }
  void Widen() const;  // grey bytes to the raw layout, in place

};

}  // namespace corvane
