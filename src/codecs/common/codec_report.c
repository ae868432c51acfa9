/* Codec diagnostics gathered into lines and handed to the report hook. */
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

#include "codec_report.h"

#undef fprintf
#undef malloc /* a line that cannot be had whole is reported cut: no failure */

static _Atomic(codec_report_hook) report_hook;

/* The line being written on this thread; a longer line is cut at the buffer's end. */
static _Thread_local char pending[512];
static _Thread_local size_t pending_used;

void codec_make_thread_state(void) { (void)*(volatile size_t *)&pending_used; }

codec_report_hook codec_set_report_hook(codec_report_hook hook) { return atomic_exchange(&report_hook, hook); }

static void report(const char *line) {
  codec_report_hook hook = atomic_load(&report_hook);
  if (hook)
    hook(line);
  else
    fprintf(stderr, "%s\n", line);
}

int codec_fprintf(FILE *stream, const char *format, ...) {
  char buffer[512];
  char *text = buffer;
  va_list args, again;
  va_start(args, format);
  int n;
  if (stream != stderr) {
    n = vfprintf(stream, format, args);
    va_end(args);
    return n;
  }
  va_copy(again, args);
  n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  /* A longer text is written whole, so that the line feeds past the buffer's end still end their lines. */
  if (n >= (int)sizeof buffer) {
    char *whole = (char *)malloc((size_t)n + 1);
    if (whole != NULL && vsnprintf(whole, (size_t)n + 1, format, again) >= 0) text = whole;
    else free(whole);
  }
  va_end(again);
  if (n < 0) return n;
  for (const char *p = text; *p; ++p) {
    if (*p == '\n') {
      pending[pending_used] = '\0';
      report(pending);
      pending_used = 0;
    } else if (pending_used + 1 < sizeof pending) {
      pending[pending_used++] = *p;
    }
  }
  if (text != buffer) free(text);
  return n;
}
