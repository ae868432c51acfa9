/* Per-thread WSQ state: tables, trees, synthesis plans and work planes, freed when the thread ends or the library
 * is unloaded. */
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "wsq_internal.h"

/* Work planes up to this many bytes (both together) stay allocated between calls. */
#define KEEP_PLANE_BYTES ((size_t)64 << 20)

static pthread_key_t context_key;
static pthread_once_t context_once = PTHREAD_ONCE_INIT;
static int context_key_ok;
static __thread WSQ_CONTEXT *thread_context;

/* Every thread's context, linked when made and unlinked at its thread's end, so that unloading the library frees
 * those of threads still running and removes the key's destructor before its code goes. */
static pthread_mutex_t contexts_lock = PTHREAD_MUTEX_INITIALIZER;
static WSQ_CONTEXT *contexts;
static int unloaded;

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

static void context_release(WSQ_CONTEXT *ctx) {
  buffers_free(ctx);
  free(ctx->comment_view);
  free(ctx);
}

/* The key's destructor, at the end of a thread that made a context. */
static void context_free(void *p) {
  WSQ_CONTEXT *ctx = (WSQ_CONTEXT *)p;
  if (ctx == NULL) return;
  pthread_mutex_lock(&contexts_lock);
  const int gone = unloaded; /* freed by the unload, which this thread's end met */
  if (!gone) {
    if (ctx->prev != NULL) ctx->prev->next = ctx->next;
    else contexts = ctx->next;
    if (ctx->next != NULL) ctx->next->prev = ctx->prev;
  }
  pthread_mutex_unlock(&contexts_lock);
  if (!gone) context_release(ctx);
  thread_context = NULL;
}

static void make_key(void) { context_key_ok = pthread_key_create(&context_key, context_free) == 0; }

WSQ_CONTEXT *wsq_context(void) {
  if (thread_context != NULL) return thread_context;
  pthread_once(&context_once, make_key);
  WSQ_CONTEXT *ctx = (WSQ_CONTEXT *)calloc(1, sizeof *ctx);
  if (ctx == NULL) return NULL;
  /* Without the key the context lives until the library is unloaded. */
  if (context_key_ok) pthread_setspecific(context_key, ctx);
  pthread_mutex_lock(&contexts_lock);
  ctx->next = contexts;
  if (contexts != NULL) contexts->prev = ctx;
  contexts = ctx;
  pthread_mutex_unlock(&contexts_lock);
  thread_context = ctx;
  return ctx;
}

/* Unloaded (or the process ending): no thread's end may call into this copy's code once it is gone, and the
 * contexts of threads still running, the calling one's included, are freed. */
__attribute__((destructor)) static void wsq_contexts_unload(void) {
  if (context_key_ok) pthread_key_delete(context_key);
  pthread_mutex_lock(&contexts_lock);
  context_key_ok = 0; /* a context made after this (a static destructor's decode at exit) sets no deleted key */
  unloaded = 1;
  WSQ_CONTEXT *ctx = contexts;
  contexts = NULL;
  pthread_mutex_unlock(&contexts_lock);
  while (ctx != NULL) {
    WSQ_CONTEXT *next = ctx->next;
    context_release(ctx);
    ctx = next;
  }
  thread_context = NULL;
}

DQT_TABLE *wsq_last_dqt(void) {
  static DQT_TABLE none; /* all zero: no table defined; never written */
  WSQ_CONTEXT *ctx = wsq_context();
  return ctx != NULL ? &ctx->dqt : &none;
}

int wsq_work_buffers(WSQ_CONTEXT *ctx, size_t n, size_t m) {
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
  if (thread_context != NULL) buffers_free(thread_context);
}

size_t wsq_kept_pixels(void) {
  const WSQ_CONTEXT *ctx = thread_context;
  if (ctx == NULL) return 0;
  return ctx->plane_cap > ctx->coder_cap ? ctx->plane_cap : ctx->coder_cap;
}
