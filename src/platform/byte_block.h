// Byte blocks whose growth leaves new bytes uninitialised: a block that is about to be filled by a copy or
// a file read is not zero-filled first.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace corvane {

template <class T>
struct NoInitAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = NoInitAllocator<U>;
  };
  NoInitAllocator() noexcept = default;
  template <class U>
  NoInitAllocator(const NoInitAllocator<U> &) noexcept {}
  // Value-initialisation (resize) leaves the bytes as they are; other constructions proceed as usual.
  template <class U>
  void construct(U *p) noexcept {
    ::new (static_cast<void *>(p)) U;
  }
  template <class U, class... Args>
  void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};

using ByteBlock = std::vector<uint8_t, NoInitAllocator<uint8_t>>;

}  // namespace corvane
