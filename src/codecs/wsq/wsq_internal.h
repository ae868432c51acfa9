/* Internal state and helpers shared by the WSQ decoder, encoder and stream interface. */
#ifndef CORVANE_WSQ_INTERNAL_H
#define CORVANE_WSQ_INTERNAL_H

#include <stdint.h>

#include "wsq.h"

#if defined(__GNUC__)
#define ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ALWAYS_INLINE inline
#endif

/* x86 builds carry AVX2 paths beside the portable ones, chosen at run time. */
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define HAVE_AVX2_PATH 1
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Node of the wavelet decomposition tree. */
typedef struct {
  int x, y;     /* position of the node's region */
  int lenx, leny; /* its width and height */
  int inv_rw;   /* row inversion: the high-pass half comes first along x */
  int inv_cl;   /* column inversion: the high-pass half comes first along y */
} W_TREE;

/* Subband rectangle. */
typedef struct {
  int x, y;
  int lenx, leny;
} Q_TREE;

#define MAX_FILTER_TAPS 255

typedef struct {
  float lofilt[MAX_FILTER_TAPS], hifilt[MAX_FILTER_TAPS]; /* synthesis filters */
  unsigned char losize, hisize;
  unsigned char lofilt_defined, hifilt_defined;
} DTT_TABLE;

typedef struct {
  float bin_center;
  float q_bin[MAX_SUBBANDS];
  float z_bin[MAX_SUBBANDS];
  char dqt_def;
} DQT_TABLE;

typedef struct {
  unsigned char tabdef;
  unsigned char huffbits[MAX_HUFFBITS];
  unsigned char huffvalues[MAX_HUFFCOUNTS_WSQ + 1];
} DHT_TABLE;

typedef struct {
  float r;
  float qbss_t[MAX_SUBBANDS];
  float qbss[MAX_SUBBANDS];
  float qzbs[MAX_SUBBANDS];
  float var[MAX_SUBBANDS];
  float msq[MAX_SUBBANDS]; /* mean square over the window of var */
} QUANT_VALS;

/* Builds both trees for an image; returns 0, or -1 when a node or coded subband would be empty. */
int build_wsq_trees(W_TREE *wt, int w_treelen, Q_TREE *qt, int q_treelen, int width, int height);

#define PLAN_TAPS 9

/* Outputs out[ostride * t + obase] = sum over j of coef[j] * in[istride * t + rel[j]], for t from t_lo
 * to t_hi - 1: the interior of a line, where no reflection reaches. */
typedef struct {
  int t_lo, t_hi;
  int obase;
  int rel[PLAN_TAPS];
  float coef[PLAN_TAPS];
} PLAN_PHASE;

/* A linear map of one line of n samples: out[m] = sum of coef * in[src] over the entries of m. */
typedef struct {
  int n;
  int *start;  /* n + 1 offsets into the entries */
  int *src;
  float *coef;
  /* Interior fast path: synthesis interleaves two output phases from contiguous input (ostride 2,
   * istride 1); analysis writes two contiguous halves from every second input (ostride 1, istride 2). */
  int ostride, istride;
  PLAN_PHASE phase[2];
  int *edge;   /* outputs outside both interiors */
  int nedge;
  /* The edge outputs as one small dense product (synthesis plans with at most EDGE_LANES edges):
   * out[edge[k]] = sum over u of in[esrc[u]] * emat[EDGE_LANES * u + k]; null when not built. */
  int *esrc;
  float *emat;
  int nesrc;
  /* Outputs whose entries go in pairs of equal coefficients: output m as PLAN_PAIRS pairs
   * psrc[PAIR_SRCS * m + 2i], [.. + 2i + 1] scaled by pcoef[(PLAN_PAIRS + 1) * m + i], and a single
   * psrc[PAIR_SRCS * m + 2 * PLAN_PAIRS] scaled by the last pcoef (zero coefficients fill unused pairs);
   * psrc[PAIR_SRCS * m] is -1 where the entries do not fit. Null when not built. */
  int *psrc;
  float *pcoef;
} LINE_PLAN;

#define PLAN_PAIRS 4
#define PAIR_SRCS (2 * PLAN_PAIRS + 1)

#define EDGE_LANES 8

/* Analysis (encoder) and synthesis (decoder) of one line with whole-sample symmetric extension,
 * valid for any n >= 1 and any odd filter lengths; lo/hi are centred filters of lengths nlo/nhi.
 * Synthesis also takes two even lengths: both subbands then hold the even samples of the analysis
 * outputs (low-pass centred half a sample after its sample, v[j] = sum h[k] x[j + k - (L/2 - 1)]) and
 * are extended half-sample symmetrically, the low-pass band symmetric, the high-pass antisymmetric;
 * output m sums g[k] * U[m + k - L/2] over each upsampled band U. */
int plan_analysis(LINE_PLAN *p, int n, int inv, const float *lo, int nlo, const float *hi, int nhi);
int plan_synthesis(LINE_PLAN *p, int n, int inv, const float *lo, int nlo, const float *hi, int nhi);
void plan_free(LINE_PLAN *p);
/* The entries of a plan whose source is below limit, for lines whose sources from limit on are zero;
 * only the per-output entries are kept (no interior form). */
int plan_keep_sources_below(LINE_PLAN *dst, const LINE_PLAN *src, int limit);
/* Applies a plan along the rows (length lenx) or along the columns (length leny) of a rectangle of an
 * image of width w, from one plane into another; plan_apply_rows takes synthesis plans, plan_analyse_rows
 * analysis plans and a line of lenx floats, where it splits each row into its even and odd samples. */
void plan_apply_rows(const LINE_PLAN *p, const float *in, float *out, int w, int x0, int y0, int lenx,
                     int leny);
void plan_analyse_rows(const LINE_PLAN *p, const float *in, float *out, int w, int x0, int y0, int lenx,
                       int leny, float *line);
void plan_apply_cols(const LINE_PLAN *p, const float *in, float *out, int w, int x0, int y0, int lenx,
                     int leny);

/* Synthesis plans of one frame shape and filter bank, one pair per tree node. */
typedef struct {
  int width, height; /* 0: no plans held */
  unsigned char losize, hisize;
  float lofilt[MAX_FILTER_TAPS], hifilt[MAX_FILTER_TAPS];
  LINE_PLAN cols[W_TREELEN], rows[W_TREELEN];
  LINE_PLAN cols_low; /* the first node's columns without its zero high-high quarter */
  unsigned long used; /* when last asked for */
} PLAN_SET;

/* The plans of the last few frame shapes: a transaction's images come in a handful of sizes. */
#define PLAN_SHAPES 12
typedef struct {
  PLAN_SET set[PLAN_SHAPES];
  unsigned long clock;
} PLAN_CACHE;

/* Everything a decode or encode changes, one for the process: the tables of the stream being read (the
 * quantisation table stays for the crop operations that follow a decode), the trees,
 * the frame header, the synthesis plans and the work planes and buffers reused from call to call. */
typedef struct WSQ_CONTEXT {
  DTT_TABLE dtt;
  DQT_TABLE dqt;
  DHT_TABLE dht[MAX_DHT_TABLES];
  W_TREE w_tree[W_TREELEN];
  Q_TREE q_tree[Q_TREELEN];
  PLAN_CACHE plans;
  float *plane[2];
  size_t plane_cap; /* floats in each plane */
  float *line;
  size_t line_cap; /* floats in line */
  int32_t *coeffs; /* the encoder's quantised coefficients */
  unsigned char *coded; /* the encoder's coded block */
  size_t coder_cap; /* values in coeffs and bytes in coded */
  char *comment_view; /* the copy of the comment setting ReadWSQ_comment gave */
  unsigned long comment_gen;
} WSQ_CONTEXT;

/* The one context, held by the calling thread until wsq_context_give: a codec call on another thread waits for
 * it; holds on one thread nest. WSQ_HOLD(ctx) declares ctx holding it for the rest of the enclosing block. */
WSQ_CONTEXT *wsq_context_take(void);
void wsq_context_give(WSQ_CONTEXT **ctx);
/* Frees what the context holds, leaving it as at load. */
void wsq_context_end(void);
#define WSQ_HOLD(ctx) WSQ_CONTEXT *ctx __attribute__((cleanup(wsq_context_give))) = wsq_context_take()
/* Two work planes of n floats each and a line of m floats; 0, or -1 when they cannot be allocated. */
int wsq_work_buffers(WSQ_CONTEXT *ctx, size_t n, size_t m);
/* The encoder's coefficients and coded block, n of each; 0, or -1 when they cannot be allocated. */
int wsq_coder_buffers(WSQ_CONTEXT *ctx, size_t n);
/* The synthesis plans of the frame whose trees and filters the context holds, built when not cached;
 * null when they cannot be allocated. */
const PLAN_SET *wsq_plans(WSQ_CONTEXT *ctx, int width, int height);
/* Gives large work planes and buffers back after a call instead of keeping them for the next one. */
void wsq_trim_buffers(WSQ_CONTEXT *ctx);
/* The quantisation table of the last stream read (also what the crop operations use, under the same hold);
 * none after a read that failed. */
DQT_TABLE *wsq_last_dqt(void);

/* Vector paths for the synthesis: -1 picks the best the processor has (the default), 0 forces the
 * portable path, 1 asks for AVX2 with FMA (the portable path where the processor lacks them). Per thread;
 * used by tests that compare the paths. */
void wsq_set_simd(int level);
int wsq_simd_in_use(void);

/* Reference decoder: the coefficients unquantised into one plane and the transform run node by node
 * through both planes, as plainly as the transform is defined. Same contract as wsq_decode_mem. */
int wsq_decode_mem_reference(unsigned char **odata, int *ow, int *oh, const unsigned char *idata, int ilen);

/* Synthesis of one node read from plane in and written to plane out (same rectangle), or, when bytes is
 * not null, converted to grey bytes (width w, top left at the rectangle's corner). When cols_right is not
 * null it replaces cols for the columns from split on: a plan without the rows known to be zero there. */
typedef struct {
  const LINE_PLAN *cols, *cols_right, *rows;
  int split;
  const float *in;
  float *out;
  unsigned char *bytes;
  int w, x0, y0, lenx, leny;
  float r_scale, m_shift;
} SYNTH_NODE;

/* Output rows m_begin to m_end - 1 of a node; line holds 2 * lenx floats. */
void wsq_synthesize_rows(const SYNTH_NODE *node, int m_begin, int m_end, float *line);

/* What an encode quantised, for tests that compare it with what a decoder reads back: while wsq_encoder_tap
 * points to a tap, each encode on this thread copies its wavelet coefficients (the width x height plane after
 * the decomposition, when it fits in capacity floats) and its bin widths into it. */
typedef struct {
  float *coeffs;
  size_t capacity;
  int width, height; /* 0 until an encode fills the tap */
  float q_bin[MAX_SUBBANDS], z_bin[MAX_SUBBANDS];
} WSQ_ENCODER_TAP;
extern __thread WSQ_ENCODER_TAP *wsq_encoder_tap;

/* The coded items of a block of quantised coefficients, in order: each zero run or value as its
 * category and the raw bits that follow the category's code. */
void wsq_block_items(const int32_t *sip, long long n, void (*emit)(void *ctx, int cat, unsigned bits, int len),
                     void *ctx);

#ifdef __cplusplus
}
#endif

#endif
