// The one bounded reader over a file's bytes that every image-file reader uses. A read past the end
// returns zeros, copies nothing and sets a sticky flag; nothing is ever read outside the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace corvane {

class ByteReader {
 public:
  ByteReader(const uint8_t *data, size_t size) : data_(data), size_(data ? size : 0) {}

  // False once any read, skip or seek has run past the end.
  bool ok() const { return !failed_; }
  bool failed() const { return failed_; }
  size_t size() const { return size_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  bool has(uint64_t count) const { return count <= remaining(); }
  const uint8_t *data() const { return data_; }

  // Moves to an absolute offset; one beyond the end fails and leaves the position.
  bool seek(uint64_t offset) {
    if (offset > size_) return fail();
    pos_ = static_cast<size_t>(offset);
    return true;
  }
  bool skip(uint64_t count) {
    if (!has(count)) return fail();
    pos_ += static_cast<size_t>(count);
    return true;
  }
  // Copies count bytes, or nothing (and fails) when fewer remain.
  bool read(void *out, uint64_t count) {
    if (!has(count)) return fail();
    if (count) std::memcpy(out, data_ + pos_, static_cast<size_t>(count));
    pos_ += static_cast<size_t>(count);
    return true;
  }
  // The next count bytes in place, or null (and fails) when fewer remain.
  const uint8_t *take(uint64_t count) {
    if (!has(count)) {
      fail();
      return nullptr;
    }
    const uint8_t *at = data_ + pos_;
    pos_ += static_cast<size_t>(count);
    return at;
  }

  uint8_t u8() {
    if (!has(1)) return fail(), 0;
    return data_[pos_++];
  }
  uint16_t le16() { return static_cast<uint16_t>(uint_le(2)); }
  uint32_t le32() { return static_cast<uint32_t>(uint_le(4)); }
  uint16_t be16() { return static_cast<uint16_t>(uint_be(2)); }
  uint32_t be32() { return static_cast<uint32_t>(uint_be(4)); }
  int16_t sbe16() { return static_cast<int16_t>(be16()); }
  int32_t sbe32() { return static_cast<int32_t>(be32()); }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }
  uint64_t uint_le(unsigned bytes) {
    if (!has(bytes)) return fail(), 0;
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= uint64_t{data_[pos_ + i]} << (8 * i);
    pos_ += bytes;
    return v;
  }
  uint64_t uint_be(unsigned bytes) {
    if (!has(bytes)) return fail(), 0;
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | data_[pos_ + i];
    pos_ += bytes;
    return v;
  }

  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace corvane
