/* The codec layer's count of allocation failures. */
#include "codec_alloc.h"

/* The build forces the header in first: these functions call the C library's own. */
#undef malloc
#undef calloc
#undef realloc

#include <stdatomic.h>

static atomic_ulong failures;

unsigned long codec_alloc_failures(void) { return atomic_load_explicit(&failures, memory_order_relaxed); }

void codec_note_alloc_failure(void) { atomic_fetch_add_explicit(&failures, 1, memory_order_relaxed); }

void *codec_malloc(size_t size) {
  void *p = malloc(size);
  if (!p) codec_note_alloc_failure();
  return p;
}

void *codec_calloc(size_t count, size_t size) {
  void *p = calloc(count, size);
  if (!p) codec_note_alloc_failure();
  return p;
}

void *codec_realloc(void *p, size_t size) {
  void *q = realloc(p, size);
  if (!q && size > 0) codec_note_alloc_failure();
  return q;
}
