// The failing allocator: each entry point counts the allocation, fails it when armed for it, and otherwise
// forwards to the C library's own allocator.
#define _GNU_SOURCE
#include "failalloc.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void *__libc_malloc(size_t);
extern void *__libc_calloc(size_t, size_t);
extern void *__libc_realloc(void *, size_t);
extern void *__libc_memalign(size_t, size_t);
extern void __libc_free(void *);

static _Atomic int64_t counted;
static _Atomic int64_t failAt = -1;  // the count at which failures start; -1: none
static _Atomic int lastingFailures;
static _Atomic int64_t failures;
static _Atomic int configured;
static _Atomic int served;
static _Atomic int alignedKeepsErrno;  // the aligned entry points fail without touching errno
static const char *callers;  // FAILALLOC_CALLERS, or null

static int64_t ParseCount(const char *text) {
  int64_t n = 0;
  for (; text && *text >= '0' && *text <= '9'; ++text) n = n * 10 + (*text - '0');
  return n;
}

// Reads the environment once. getenv does not allocate.
static void Configure(void) {
  if (atomic_load(&configured)) return;
  atomic_store(&configured, 1);
  const char *at = getenv("FAILALLOC_AT");
  const char *lasting = getenv("FAILALLOC_LASTING");
  const char *keep = getenv("FAILALLOC_ALIGNED_KEEPS_ERRNO");
  if (keep && *keep == '1') atomic_store(&alignedKeepsErrno, 1);
  callers = getenv("FAILALLOC_CALLERS");
  if (callers && !*callers) callers = NULL;
  if (at && *at) {
    atomic_store(&lastingFailures, lasting && *lasting == '1');
    atomic_store(&failAt, ParseCount(at));
  }
}

// True when the object holding `address` has a path containing one of the comma-separated texts.
static int CalledFromListed(const void *address) {
  Dl_info info;
  if (!dladdr(address, &info) || !info.dli_fname) return 0;
  for (const char *p = callers; *p;) {
    const char *end = strchr(p, ',');
    const size_t length = end ? (size_t)(end - p) : strlen(p);
    if (length && memmem(info.dli_fname, strlen(info.dli_fname), p, length)) return 1;
    if (!end) break;
    p = end + 1;
  }
  return 0;
}

// Counts one allocation; true when it is to fail.
static int Fails(const void *caller) {
  atomic_store(&served, 1);
  Configure();
  if (callers && !CalledFromListed(caller)) return 0;
  const int64_t n = atomic_fetch_add(&counted, 1) + 1;
  const int64_t at = atomic_load(&failAt);
  if (at < 1 || n < at || (n > at && !atomic_load(&lastingFailures))) return 0;
  atomic_fetch_add(&failures, 1);
  return 1;
}

#define CALLER __builtin_return_address(0)

void *malloc(size_t size) {
  if (Fails(CALLER)) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
  if (Fails(CALLER)) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_calloc(count, size);
}

void *realloc(void *p, size_t size) {
  // realloc(p, 0) frees; it is not an allocation that can fail.
  if ((size || !p) && Fails(CALLER)) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_realloc(p, size);
}

void *reallocarray(void *p, size_t count, size_t size) {
  size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return NULL;
  }
  if ((bytes || !p) && Fails(CALLER)) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_realloc(p, bytes);
}

void free(void *p) { __libc_free(p); }

// The aligned entry points need not set errno when they fail (posix_memalign answers by its result): with
// FAILALLOC_ALIGNED_KEEPS_ERRNO they leave it as it was, as some allocators a host puts in place do.
static void *Aligned(const void *caller, size_t alignment, size_t size) {
  if (Fails(caller)) {
    if (!atomic_load(&alignedKeepsErrno)) errno = ENOMEM;
    return NULL;
  }
  return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size) {
  if (alignment < sizeof(void *) || (alignment & (alignment - 1))) return EINVAL;
  void *p = Aligned(CALLER, alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

void *aligned_alloc(size_t alignment, size_t size) { return Aligned(CALLER, alignment, size); }
void *memalign(size_t alignment, size_t size) { return Aligned(CALLER, alignment, size); }
void *valloc(size_t size) { return Aligned(CALLER, 4096, size); }
void *pvalloc(size_t size) { return Aligned(CALLER, 4096, (size + 4095) & ~(size_t)4095); }

void failalloc_arm(int64_t k, int lasting) {
  Configure();
  atomic_store(&failAt, -1);
  atomic_store(&counted, 0);
  atomic_store(&failures, 0);
  atomic_store(&lastingFailures, lasting != 0);
  atomic_store(&failAt, k);
}

void failalloc_aligned_keeps_errno(int keep) {
  Configure();
  atomic_store(&alignedKeepsErrno, keep != 0);
}

void failalloc_disarm(void) { atomic_store(&failAt, -1); }
int64_t failalloc_count(void) { return atomic_load(&counted); }
int64_t failalloc_failed(void) { return atomic_load(&failures); }

int failalloc_active(void) {
  atomic_store(&served, 0);
  void *volatile p = malloc(1);
  free(p);
  return atomic_load(&served);
}

// FAILALLOC_REPORT=path: as the process ends normally, the allocations counted and failed are written there as
// "counted failed" and LF, for processes that cannot ask; nothing is allocated to write them.
__attribute__((destructor)) static void Report(void) {
  const char *path = getenv("FAILALLOC_REPORT");
  if (!path || !*path) return;
  char line[64];
  const int length = snprintf(line, sizeof line, "%lld %lld\n", (long long)atomic_load(&counted),
                              (long long)atomic_load(&failures));
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  if (write(fd, line, (size_t)length) != length) {
    // A report cut short reads as no report.
  }
  close(fd);
}
