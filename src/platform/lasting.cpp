// The list of Lasting objects, and their end (docs/life.md).
#include "lasting.h"

namespace corvane {
namespace {

// Newest first. Constant-initialised, so that objects made at load may list themselves in any order.
std::atomic<LastingBase *> gNewest{nullptr};

}  // namespace

void LastingBase::Listed() noexcept {
  LastingBase *head = gNewest.load(std::memory_order_relaxed);
  do next_ = head;
  while (!gNewest.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
}

void EndLastingObjects() noexcept {
  for (LastingBase *o = gNewest.exchange(nullptr, std::memory_order_acquire); o != nullptr;) {
    LastingBase *next = o->next_;
    o->destroy_(o);
    o = next;
  }
}

}  // namespace corvane
