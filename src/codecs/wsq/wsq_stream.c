/* WSQ stream interface: decode, header-only decode and encode entry points, and the WSQ settings (their life:
 * docs/life.md). */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wsq_internal.h"

/* Whether a call has succeeded yet, process-wide. */
static int fc_WSQ_decode_stream = 1;
static int fc_WSQ_encode_stream = 1;
__thread int wsqencoder = 0;
__thread int wsqsoftware = 0;
static double wsq_bitrate = 0.75;
static int wsq_ppi = 500;
static int wsq_depth = 8;
/* The comment setting is process-wide; readers get a copy of their own (see ReadWSQ_comment). */
static pthread_mutex_t comment_lock = PTHREAD_MUTEX_INITIALIZER;
static char *comment_text = NULL;
static unsigned long comment_gen = 1; /* changes with every new text */

static int first_call(int *flag) { return __atomic_load_n(flag, __ATOMIC_RELAXED); }
static void first_call_done(int *flag) { __atomic_store_n(flag, 0, __ATOMIC_RELAXED); }

/* Stream bounds; a null stream reads as an empty one. */
static const unsigned char *stream_end(const unsigned char *data, int length) {
  return data == NULL ? data : data + (length > 0 ? length : 0);
}

/* After a successful decode: the comment variable takes the text of the last COM segment before the
 * first block; a failure inside the scan ends it without changing the result. */
static int comment_rescan(const unsigned char *data, int length, char **comment) {
  const unsigned char *cbufptr = data, *ebufptr = stream_end(data, length);
  unsigned short marker;
  int ret = getc_marker_wsq(&marker, SOI_WSQ, &cbufptr, ebufptr);
  if (ret) return ret;
  ret = getc_marker_wsq(&marker, ANY_WSQ, &cbufptr, ebufptr);
  if (ret) return ret;
  while (marker != SOB_WSQ) {
    if (marker == COM_WSQ) {
      if (*comment != NULL) {
        free(*comment);
        *comment = NULL;
      }
      unsigned char *text;
      if (getc_comment(&text, &cbufptr, ebufptr) != 0) break;
      *comment = (char *)text;
    } else if (getc_skip_marker_segment(marker, &cbufptr, ebufptr) != 0) {
      break;
    }
    if (getc_marker_wsq(&marker, ANY_WSQ, &cbufptr, ebufptr) != 0) break;
  }
  return 0;
}

int WSQ_decode_stream(const unsigned char *data, int length, unsigned char **pixels, int *width,
                      int *height, int *ppi, char **comment) {
  wsqencoder = 0;
  wsqsoftware = 0;
  if (pixels == NULL || width == NULL || height == NULL || ppi == NULL || comment == NULL) {
    fprintf(stderr, "ERROR : WSQ_decode_stream : null output\n");
    return -99;
  }
  if (!first_call(&fc_WSQ_decode_stream) && *pixels != NULL) {
    free(*pixels);
    *pixels = NULL;
  }
  int depth, lossy;
  unsigned char *out = NULL;
  int w = 0, h = 0, p = -1;
  int ret = wsq_decode_mem(&out, &w, &h, &depth, &p, &lossy, &wsqencoder, &wsqsoftware, data, length);
  if (ret < 0) {
    *pixels = NULL;
    *width = 0;
    *height = 0;
    *ppi = -1;
    return ret;
  }
  *pixels = out;
  *width = w;
  *height = h;
  *ppi = p;
  comment_rescan(data, length, comment);
  first_call_done(&fc_WSQ_decode_stream);
  return 1;
}

int Fast_WSQ_decode_stream(const unsigned char *data, int length, int *width, int *height, int *ppi,
                           char **comment) {
  if (width == NULL || height == NULL || ppi == NULL || comment == NULL) {
    fprintf(stderr, "ERROR : Fast_WSQ_decode_stream : null output\n");
    return -99;
  }
  const unsigned char *cbufptr = data, *ebufptr = stream_end(data, length);
  unsigned short marker;
  int ret = getc_marker_wsq(&marker, SOI_WSQ, &cbufptr, ebufptr);
  if (ret) goto fail;
  for (;;) {
    if (ebufptr - cbufptr < 2) {
      fprintf(stderr, "ERROR : getc_bytes : premature End Of Buffer\n");
      ret = -40;
      goto fail;
    }
    marker = (unsigned short)((cbufptr[0] << 8) | cbufptr[1]);
    cbufptr += 2;
    if (marker == SOF_WSQ) break;
    if (marker != DTT_WSQ && marker != DQT_WSQ && marker != DHT_WSQ && marker != COM_WSQ) {
      fprintf(stderr, "ERROR : getc_marker_wsq : No SOF, Table, or comment markers.\n");
      ret = -89;
      goto fail;
    }
    if ((ret = getc_skip_marker_segment(marker, &cbufptr, ebufptr)) != 0) goto fail;
  }
  if ((ret = getc_frame_header_wsq(&frm_header_wsq, &cbufptr, ebufptr)) != 0) goto fail;
  *width = frm_header_wsq.width;
  *height = frm_header_wsq.height;
  *ppi = -1;
  comment_rescan(data, length, comment);
  return 1;
fail:
  *width = 0;
  *height = 0;
  *ppi = -1;
  return ret;
}

int WSQ_encode_stream(const unsigned char *pixels, int width, int height, double bitrate, int ppi,
                      const char *comment, unsigned char **out, int *outlength) {
  if (out == NULL || outlength == NULL) {
    fprintf(stderr, "ERROR : WSQ_encode_stream : null output\n");
    return -99;
  }
  if (!first_call(&fc_WSQ_encode_stream) && *out != NULL) {
    free(*out);
    *out = NULL;
  }
  int ret = wsq_encode_mem(out, outlength, wsq_float_rate(bitrate), pixels, width, height, 8, ppi, comment);
  if (ret < 0) return ret;
  first_call_done(&fc_WSQ_encode_stream);
  return 1;
}

int ReadWSQ_implementation_number(void) { return wsqsoftware; }

void WriteWSQ_bitrate(double bitrate) { wsq_bitrate = bitrate; }
double ReadWSQ_bitrate(void) { return wsq_bitrate; }
void WriteWSQ_ppi(int ppi) { wsq_ppi = ppi; }
int ReadWSQ_ppi(void) { return wsq_ppi; }
void WriteWSQ_depth(int depth) { wsq_depth = depth; }
int ReadWSQ_depth(void) { return wsq_depth; }

/* Replaces the comment setting with text (owned from now on), freeing the old one. */
static void set_comment(char *text) {
  pthread_mutex_lock(&comment_lock);
  char *old = comment_text;
  comment_text = text;
  comment_gen++;
  pthread_mutex_unlock(&comment_lock);
  free(old);
}

void WriteWSQ_comment(const char *text) {
  char *copy = NULL;
  if (text != NULL) {
    size_t n = strlen(text) + 1;
    copy = (char *)malloc(n);
    if (copy == NULL) return; /* keep the old setting when no copy can be made */
    memcpy(copy, text, n);
  }
  set_comment(copy);
}

/* The text returned is a copy of the setting, so that replacing the setting never frees what a reader holds; it
 * stays valid until the next call that reads the comment. */
const char *ReadWSQ_comment(void) {
  WSQ_HOLD(ctx);
  pthread_mutex_lock(&comment_lock);
  if (ctx->comment_gen != comment_gen) {
    char *copy = NULL;
    int ok = 1;
    if (comment_text != NULL) {
      size_t n = strlen(comment_text) + 1;
      copy = (char *)malloc(n);
      if (copy != NULL)
        memcpy(copy, comment_text, n);
      else
        ok = 0;
    }
    /* Without a copy the old one is not the setting any more: none is returned, and the next call tries
     * again. */
    free(ctx->comment_view);
    ctx->comment_view = copy;
    if (ok) ctx->comment_gen = comment_gen;
  }
  pthread_mutex_unlock(&comment_lock);
  return ctx->comment_view;
}

void TakeWSQ_comment(char *text) {
  WSQ_HOLD(ctx);
  /* A text that is already the setting, or the copy of it last read, changes nothing. */
  if (text != NULL && text == ctx->comment_view) return;
  pthread_mutex_lock(&comment_lock);
  int same = text == comment_text;
  pthread_mutex_unlock(&comment_lock);
  if (!same) set_comment(text);
}

void wsq_end(void) {
  wsq_context_end();
  free(comment_text);
  comment_text = NULL;
  comment_gen = 1;
}
