/* Diagnostics of the codec layer. A codec never writes to the process's standard error itself: each line it
 * reports goes to the report hook of the library that links it, which decides whether and where to show it;
 * with no hook set, lines go to standard error. The layer's C sources get this header first (the build
 * forces it in), so that their fprintf(stderr, ...) lines report through codec_fprintf. */
#ifndef CORVANE_CODEC_REPORT_H
#define CORVANE_CODEC_REPORT_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one line, without its line feed. */
typedef void (*codec_report_hook)(const char *line);

/* Sets the hook for every thread (null: standard error); returns the one it replaces. */
codec_report_hook codec_set_report_hook(codec_report_hook hook);

/* Makes the calling thread's thread-local state of the codec layer exist now, while memory serves (loaded
 * through dlopen, a library's thread-locals are otherwise allocated at their thread's first use of them). */
void codec_make_thread_state(void);

/* fprintf for diagnostics: what is written to stderr is gathered into lines, per thread, and each line is
 * reported when its line feed is written; other streams are written as fprintf writes them. */
int codec_fprintf(FILE *stream, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

#ifdef __cplusplus
}
#endif

#if !defined(__cplusplus) && defined(CORVANE_CODEC_SOURCE)
#undef fprintf
#define fprintf codec_fprintf
#endif

#endif
