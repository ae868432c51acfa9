// Objects of static storage that the C++ runtime never destroys: the library's end destroys them (docs/life.md).
// At the process's exit the runtime would destroy a plain static under a call still running on another thread;
// a Lasting<T> is made as a static would be and goes only when EndLastingObjects runs.
#pragma once

#include <atomic>
#include <memory>
#include <new>
#include <utility>

namespace corvane {

class LastingBase {
 public:
  LastingBase(const LastingBase &) = delete;
  LastingBase &operator=(const LastingBase &) = delete;

 protected:
  explicit LastingBase(void (*destroy)(LastingBase *)) noexcept : destroy_(destroy) {}
  ~LastingBase() = default;
  // Listed once made: an object whose making threw is not destroyed.
  void Listed() noexcept;

 private:
  friend void EndLastingObjects() noexcept;
  void (*destroy_)(LastingBase *);
  LastingBase *next_ = nullptr;  // made before this one
};

// Destroys every Lasting object made, the newest first, as the runtime destroys statics; nothing may use them
// afterwards.
void EndLastingObjects() noexcept;

template <class T>
class Lasting final : public LastingBase {
 public:
  template <class... Args>
  explicit Lasting(Args &&...args) : LastingBase(&Destroy) {
    new (storage_) T(std::forward<Args>(args)...);
    Listed();
  }
  ~Lasting() = default;  // trivial: no exit-time destructor

  T &operator*() noexcept { return *Get(); }
  const T &operator*() const noexcept { return *Get(); }
  T *operator->() noexcept { return Get(); }
  const T *operator->() const noexcept { return Get(); }

 private:
  T *Get() noexcept { return std::launder(reinterpret_cast<T *>(storage_)); }
  const T *Get() const noexcept { return std::launder(reinterpret_cast<const T *>(storage_)); }
  static void Destroy(LastingBase *self) noexcept { std::destroy_at(static_cast<Lasting *>(self)->Get()); }

  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace corvane
