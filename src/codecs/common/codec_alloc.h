/* Allocation failures in the codec layer. Every malloc, calloc and realloc of the layer's C sources goes through
 * these functions (the build forces this header into each, after codec_report.h), and the C++ parts and the bridges
 * to libjpeg, libpng and OpenJPEG note the failures they see, so that a caller can tell a codec that ran short of
 * memory from data that does not decode: it compares the count before and after its call. The count is
 * process-wide: a failure on another thread at the same time is counted too, and then memory is short anyway. */
#ifndef CORVANE_CODEC_ALLOC_H
#define CORVANE_CODEC_ALLOC_H

#include <stddef.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The number of allocation failures noted since the process started. */
unsigned long codec_alloc_failures(void);
/* Notes one failure. */
void codec_note_alloc_failure(void);

/* malloc, calloc and realloc, noting each failure (realloc to 0 bytes frees: no failure). */
void *codec_malloc(size_t size);
void *codec_calloc(size_t count, size_t size);
void *codec_realloc(void *p, size_t size);

#ifdef __cplusplus
}
#endif

#if !defined(__cplusplus) && defined(CORVANE_CODEC_SOURCE)
#define malloc(size) codec_malloc(size)
#define calloc(count, size) codec_calloc(count, size)
#define realloc(p, size) codec_realloc(p, size)
#endif

#endif
