/* The WSQ state: tables, trees, synthesis plans and work planes, one set for the process, held by one codec call
 * at a time and freed by the library's end (docs/life.md). */
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

#include "wsq_internal.h"

/* Work planes up to this many bytes (both together) stay allocated between calls. */
#define KEEP_PLANE_BYTES ((size_t)64 << 20)

/* Process-wide, in the library's own storage: no thread key or thread-end handler, which another copy of the
 * library or of the C library could share. Calls through the library's interface come one at a time; the lock
 * keeps codec calls made on several threads at once (the codec layer's own users) from sharing the state. */
static WSQ_CONTEXT the_context;
static pthread_mutex_t context_lock = PTHREAD_MUTEX_INITIALIZER;
static __thread int held_here; /* the holds this thread has open (codec calls nest) */
/* Set before a buffer or plan is allocated, cleared once they are freed, both under the lock: while it is clear
 * the context holds none, and the library's calls that draw no WSQ picture neither walk it nor take the lock. */
static atomic_int context_used;

static void mark_used(void) { atomic_store_explicit(&context_used, 1, memory_order_relaxed); }

static void plan_set_free(PLAN_SET *ps) {
  for (int n = 0; n < W_TREELEN; n++) {
    plan_free(&ps->cols[n]);
    plan_free(&ps->rows[n]);
  }
  plan_free(&ps->cols_low);
  ps->width = ps->height = 0;
}

static void plans_free(PLAN_CACHE *pc) {
  for (int k = 0; k < PLAN_SHAPES; k++) plan_set_free(&pc->set[k]);
}

static int plan_set_build(PLAN_SET *ps, const WSQ_CONTEXT *ctx, int width, int height) {
  const DTT_TABLE *dtt = &ctx->dtt;
  int failed = 0;
  for (int n = 0; n < W_TREELEN && !failed; n++) {
    const W_TREE *t = &ctx->w_tree[n];
    failed = plan_synthesis(&ps->cols[n], t->leny, t->inv_cl, dtt->lofilt, dtt->losize, dtt->hifilt, dtt->hisize) ||
             plan_synthesis(&ps->rows[n], t->lenx, t->inv_rw, dtt->lofilt, dtt->losize, dtt->hifilt, dtt->hisize);
  }
  /* The first node's high-high quarter (uncoded subbands) is zero: its right-hand columns read only the
   * rows of the top half. */
  if (!failed) failed = plan_keep_sources_below(&ps->cols_low, &ps->cols[0], ctx->w_tree[1].leny) != 0;
  if (failed) {
    plan_set_free(ps);
    return -1;
  }
  ps->width = width;
  ps->height = height;
  ps->losize = dtt->losize;
  ps->hisize = dtt->hisize;
  memcpy(ps->lofilt, dtt->lofilt, sizeof ps->lofilt);
  memcpy(ps->hifilt, dtt->hifilt, sizeof ps->hifilt);
  return 0;
}

const PLAN_SET *wsq_plans(WSQ_CONTEXT *ctx, int width, int height) {
  PLAN_CACHE *pc = &ctx->plans;
  const DTT_TABLE *dtt = &ctx->dtt;
  PLAN_SET *victim = &pc->set[0];
  for (int k = 0; k < PLAN_SHAPES; k++) {
    PLAN_SET *ps = &pc->set[k];
    if (ps->width == width && ps->height == height && ps->losize == dtt->losize && ps->hisize == dtt->hisize &&
        memcmp(ps->lofilt, dtt->lofilt, dtt->losize * sizeof(float)) == 0 &&
        memcmp(ps->hifilt, dtt->hifilt, dtt->hisize * sizeof(float)) == 0) {
      ps->used = ++pc->clock;
      return ps;
    }
    /* The first empty set, else the one used longest ago. */
    if (ps->width == 0) {
      if (victim->width != 0) victim = ps;
    } else if (victim->width != 0 && ps->used < victim->used) {
      victim = ps;
    }
  }
  plan_set_free(victim);
  mark_used();
  if (plan_set_build(victim, ctx, width, height) != 0) return NULL;
  victim->used = ++pc->clock;
  return victim;
}

/* Every work buffer of `ctx`, left empty and ready to grow again. */
static void buffers_free(WSQ_CONTEXT *ctx) {
  plans_free(&ctx->plans);
  free(ctx->plane[0]);
  free(ctx->plane[1]);
  free(ctx->line);
  free(ctx->coeffs);
  free(ctx->coded);
  ctx->plane[0] = ctx->plane[1] = ctx->line = NULL;
  ctx->coeffs = NULL;
  ctx->coded = NULL;
  ctx->plane_cap = ctx->line_cap = ctx->coder_cap = 0;
}

WSQ_CONTEXT *wsq_context_take(void) {
  if (held_here++ == 0) pthread_mutex_lock(&context_lock);
  return &the_context;
}

void wsq_context_give(WSQ_CONTEXT **ctx) {
  (void)ctx;
  if (--held_here == 0) pthread_mutex_unlock(&context_lock);
}

void wsq_context_end(void) {
  buffers_free(&the_context);
  free(the_context.comment_view);
  memset(&the_context, 0, sizeof the_context);
  atomic_store_explicit(&context_used, 0, memory_order_relaxed);
}

DQT_TABLE *wsq_last_dqt(void) { return &the_context.dqt; }

int wsq_work_buffers(WSQ_CONTEXT *ctx, size_t n, size_t m) {
  mark_used();
  if (n > ctx->plane_cap || ctx->plane[0] == NULL || ctx->plane[1] == NULL) {
    free(ctx->plane[0]);
    free(ctx->plane[1]);
    ctx->plane[0] = (float *)malloc(n * sizeof(float));
    ctx->plane[1] = (float *)malloc(n * sizeof(float));
    ctx->plane_cap = n;
    if (ctx->plane[0] == NULL || ctx->plane[1] == NULL) {
      free(ctx->plane[0]);
      free(ctx->plane[1]);
      ctx->plane[0] = ctx->plane[1] = NULL;
      ctx->plane_cap = 0;
      return -1;
    }
  }
  if (m > ctx->line_cap || ctx->line == NULL) {
    free(ctx->line);
    ctx->line = (float *)malloc(m * sizeof(float));
    ctx->line_cap = ctx->line != NULL ? m : 0;
    if (ctx->line == NULL) return -1;
  }
  return 0;
}

int wsq_coder_buffers(WSQ_CONTEXT *ctx, size_t n) {
  if (n <= ctx->coder_cap && ctx->coeffs != NULL && ctx->coded != NULL) return 0;
  mark_used();
  free(ctx->coeffs);
  free(ctx->coded);
  ctx->coeffs = (int32_t *)malloc(n * sizeof(int32_t));
  ctx->coded = (unsigned char *)malloc(n);
  ctx->coder_cap = n;
  if (ctx->coeffs != NULL && ctx->coded != NULL) return 0;
  free(ctx->coeffs);
  free(ctx->coded);
  ctx->coeffs = NULL;
  ctx->coded = NULL;
  ctx->coder_cap = 0;
  return -1;
}

void wsq_trim_buffers(WSQ_CONTEXT *ctx) {
  if (ctx->coder_cap * (sizeof(int32_t) + 1) > KEEP_PLANE_BYTES) {
    free(ctx->coeffs);
    free(ctx->coded);
    ctx->coeffs = NULL;
    ctx->coded = NULL;
    ctx->coder_cap = 0;
  }
  if (ctx->plane_cap * 2 * sizeof(float) <= KEEP_PLANE_BYTES) return;
  free(ctx->plane[0]);
  free(ctx->plane[1]);
  ctx->plane[0] = ctx->plane[1] = NULL;
  ctx->plane_cap = 0;
  plans_free(&ctx->plans);
}

void wsq_release_buffers(void) {
  if (!atomic_load_explicit(&context_used, memory_order_relaxed)) return;
  WSQ_HOLD(ctx);
  buffers_free(ctx);
  if (held_here == 1) atomic_store_explicit(&context_used, 0, memory_order_relaxed); /* no outer hold fills it */
}

size_t wsq_kept_pixels(void) {
  if (!atomic_load_explicit(&context_used, memory_order_relaxed)) return 0;
  WSQ_HOLD(ctx);
  return ctx->plane_cap > ctx->coder_cap ? ctx->plane_cap : ctx->coder_cap;
}
