// Replaces the process's operator new and delete with versions that keep a size header.
#include "alloc_hook.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <pugixml.hpp>

namespace allochook {
namespace {

// Bytes currently held through the hook; Allocate adds each request's size and Release subtracts
// the size read back from the block's header.
std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};
// -1 means disarmed: Fails leaves any negative count alone, so no allocation fails.
std::atomic<int64_t> countdown{-1};
std::atomic<bool> fired{false};
std::atomic<int64_t> pugiCountdown{-1};
std::atomic<bool> pugiFired{false};
// The header holds the requested size, and its width keeps the pointer handed out aligned for any
// type.
constexpr size_t kHeader = alignof(std::max_align_t);

// Counts an allocation down on `counter` (none: never fails); true when this one is to fail.
bool Fails(std::atomic<int64_t> *counter, std::atomic<bool> *flag) {
  if (!counter) return false;
  int64_t left = counter->load();
  // Decrements only while the count is not negative. With FailAfter(2), two calls see 2 and 1 and
  // succeed, the third sees 0 and fails, and the count is then -1, so the hook disarms itself.
  while (left >= 0 && !counter->compare_exchange_weak(left, left - 1)) {
  }
  if (left != 0) return false;
  *flag = true;
  return true;
}

void *Allocate(size_t size, bool nothrow, std::atomic<int64_t> *counter = &countdown,
               std::atomic<bool> *flag = &fired) {
  if (Fails(counter, flag)) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  // One block carries both the size header and the caller's bytes, so Release can free it with the
  // start pointer alone.
  auto *p = static_cast<unsigned char *>(std::malloc(size + kHeader));
  if (!p) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  *reinterpret_cast<size_t *>(p) = size;
  const int64_t now = live += static_cast<int64_t>(size);
  int64_t high = peak.load();
  // Raises peak only, retrying if another thread changed it between the load and the exchange.
  while (now > high && !peak.compare_exchange_weak(high, now)) {
  }
  return p + kHeader;
}

void Release(void *q) noexcept {
  if (!q) return;
  // Steps back over the header written by Allocate, so only pointers returned by Allocate may
  // reach here.
  auto *p = static_cast<unsigned char *>(q) - kHeader;
  live -= static_cast<int64_t>(*reinterpret_cast<size_t *>(p));
  std::free(p);
}

// Asks for the nothrow path, so a failure hands pugixml a null pointer instead of throwing.
void *PugiAllocate(size_t size) { return Allocate(size, true, &pugiCountdown, &pugiFired); }

// Installed before any document is made, so that every document's pages come and go through the hook.
const bool kPugiCounted = [] {
  pugi::set_memory_management_functions(PugiAllocate, Release);
  return true;
}();

}  // namespace

int64_t LiveBytes() { return live.load(); }
int64_t PeakBytes() { return peak.load(); }
void ResetPeak() { peak = live.load(); }
void FailAfter(int64_t n) {
  // Cleared before arming, so Fired reports only this arm's failure.
  fired = false;
  countdown = n;
}
void Disarm() { countdown = -1; }
bool Fired() { return fired.load(); }
void FailPugiAfter(int64_t n) {
  pugiFired = false;
  pugiCountdown = n;
}
bool PugiFired() { return pugiFired.load(); }

}  // namespace allochook

void *operator new(size_t size) { return allochook::Allocate(size, false); }
void *operator new[](size_t size) { return allochook::Allocate(size, false); }
void *operator new(size_t size, const std::nothrow_t &) noexcept {
  // These overloads are noexcept, so any exception becomes nullptr here.
  try {
    return allochook::Allocate(size, true);
  } catch (...) {
    return nullptr;
  }
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
  try {
    return allochook::Allocate(size, true);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void *p) noexcept { allochook::Release(p); }
void operator delete[](void *p) noexcept { allochook::Release(p); }
void operator delete(void *p, size_t) noexcept { allochook::Release(p); }
void operator delete[](void *p, size_t) noexcept { allochook::Release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { allochook::Release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { allochook::Release(p); }
