// An allocator for tests that makes chosen allocations fail: every malloc, calloc, realloc, reallocarray,
// posix_memalign, aligned_alloc, memalign, valloc and pvalloc in the process (so operator new, glibc's own
// allocations and those of every library too), counted from the moment it is armed.
//
// It works wherever it is loaded before the C library: linked into an executable, or through LD_PRELOAD. It
// cannot serve beside AddressSanitizer, which has an allocator of its own.
//
// Environment, read at the first allocation (for processes that cannot call the functions below):
//   FAILALLOC_AT=k        the k-th allocation counted fails (1 is the first)
//   FAILALLOC_LASTING=1   and every counted allocation after it
//   FAILALLOC_CALLERS=a,b only allocations called directly from a loaded object whose path contains one of
//                         these texts are counted (and can fail); the others always succeed
//   FAILALLOC_ALIGNED_KEEPS_ERRNO=1
//                         posix_memalign, aligned_alloc, memalign, valloc and pvalloc fail leaving errno as it
//                         was (an allocator need not set it there)
//   FAILALLOC_REPORT=path where a process that ends normally writes "COUNTED FAILED" and LF
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// From now on the k-th counted allocation fails (k >= 1); lasting: every one after it fails too. The count
// starts again at 0.
void failalloc_arm(int64_t k, int lasting);
// keep != 0: the aligned entry points fail leaving errno as it was (FAILALLOC_ALIGNED_KEEPS_ERRNO).
void failalloc_aligned_keeps_errno(int keep);
// No allocation fails any more; the count goes on.
void failalloc_disarm(void);
// The allocations counted since the last arm (or since the start), failed ones included.
int64_t failalloc_count(void);
// How many allocations have failed since the last arm.
int64_t failalloc_failed(void);
// 1 when this allocator serves the process's allocations (it is loaded before the C library).
int failalloc_active(void);

#ifdef __cplusplus
}
#endif
