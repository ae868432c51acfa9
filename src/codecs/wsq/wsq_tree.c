/* The WSQ decomposition tree, the subband rectangles and one-line wavelet filtering. */
#if defined(__GNUC__) && !defined(__clang__)
/* The filter loops run over lines of any length: let GCC vectorize them as it does at -O3. */
#pragma GCC optimize("O3")
#endif
#include <stdlib.h>
#include <string.h>

#include "wsq_internal.h"

/* The analysis loops also come as AVX2 code, chosen at run time with the synthesis paths. Without FMA:
 * every product and sum is rounded as in the portable code, so both give the same coefficients. */

typedef struct {
  int x, y, lenx, leny;
} RECT;

/* Splits a region as one level of the transform lays it out: the low-pass half holds ceil(n/2)
 * samples, the high-pass half floor(n/2); an inverted direction puts the high-pass half first.
 * Children in the order top-left, top-right, bottom-left, bottom-right. */
static void split4(RECT r, int inv_rw, int inv_cl, RECT out[4]) {
  int left = inv_rw ? r.lenx / 2 : (r.lenx + 1) / 2;
  int top = inv_cl ? r.leny / 2 : (r.leny + 1) / 2;
  int right = r.lenx - left, bottom = r.leny - top;
  out[0] = (RECT){r.x, r.y, left, top};
  out[1] = (RECT){r.x + left, r.y, right, top};
  out[2] = (RECT){r.x, r.y + top, left, bottom};
  out[3] = (RECT){r.x + left, r.y + top, right, bottom};
}

static void set_node(W_TREE *wt, int node, RECT r) {
  wt[node].x = r.x;
  wt[node].y = r.y;
  wt[node].lenx = r.lenx;
  wt[node].leny = r.leny;
}

static RECT node_rect(const W_TREE *wt, int node) {
  return (RECT){wt[node].x, wt[node].y, wt[node].lenx, wt[node].leny};
}

static void set_bands(Q_TREE *qt, int first, const RECT c[4]) {
  for (int i = 0; i < 4; i++) {
    qt[first + i].x = c[i].x;
    qt[first + i].y = c[i].y;
    qt[first + i].lenx = c[i].lenx;
    qt[first + i].leny = c[i].leny;
  }
}

int build_wsq_trees(W_TREE *wt, int w_treelen, Q_TREE *qt, int q_treelen, int width, int height) {
  static const unsigned char inv_rw[W_TREELEN] = {0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0};
  static const unsigned char inv_cl[W_TREELEN] = {0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0};
  if (w_treelen < W_TREELEN || q_treelen < Q_TREELEN) return -1;
  for (int n = 0; n < W_TREELEN; n++) {
    wt[n].inv_rw = inv_rw[n];
    wt[n].inv_cl = inv_cl[n];
  }
  RECT c[4];
  set_node(wt, 0, (RECT){0, 0, width, height});
  /* Level 1: nodes 1 (low-low), 2, 3; the high-high quarter holds the uncoded subbands 60 to 63. */
  split4(node_rect(wt, 0), 0, 0, c);
  set_node(wt, 1, c[0]);
  set_node(wt, 2, c[1]);
  set_node(wt, 3, c[2]);
  RECT hh0 = c[3];
  split4(node_rect(wt, 1), 0, 0, c);
  set_node(wt, 14, c[0]);
  set_node(wt, 4, c[1]);
  set_node(wt, 5, c[2]);
  RECT hh1 = c[3];
  static const int groups[3][2] = {{4, 6}, {5, 10}, {14, 15}};
  for (int g = 0; g < 3; g++) {
    int p = groups[g][0], first = groups[g][1];
    split4(node_rect(wt, p), wt[p].inv_rw, wt[p].inv_cl, c);
    for (int i = 0; i < 4; i++) set_node(wt, first + i, c[i]);
  }
  split4(node_rect(wt, 15), 0, 0, c);
  set_node(wt, 19, c[0]);

  /* Subbands, numbered as the standard's tree: 0-18 inside node 14, 19-34 inside node 4, 35-50
   * inside node 5, 51 the high-high quarter of node 1, 52-59 the children of nodes 2 and 3. */
  split4(node_rect(wt, 19), 0, 0, c);
  set_bands(qt, 0, c);
  split4(node_rect(wt, 15), 0, 0, c);
  for (int i = 1; i < 4; i++) {
    qt[3 + i].x = c[i].x;
    qt[3 + i].y = c[i].y;
    qt[3 + i].lenx = c[i].lenx;
    qt[3 + i].leny = c[i].leny;
  }
  static const int leaves[12][2] = {{16, 7}, {17, 11}, {18, 15}, {6, 19},  {7, 23},  {8, 27},
                                    {9, 31}, {10, 35}, {11, 39}, {12, 43}, {13, 47}, {2, 52}};
  for (int i = 0; i < 12; i++) {
    int n = leaves[i][0];
    split4(node_rect(wt, n), wt[n].inv_rw, wt[n].inv_cl, c);
    set_bands(qt, leaves[i][1], c);
  }
  split4(node_rect(wt, 3), wt[3].inv_rw, wt[3].inv_cl, c);
  set_bands(qt, 56, c);
  qt[51] = (Q_TREE){hh1.x, hh1.y, hh1.lenx, hh1.leny};
  split4(hh0, 1, 1, c);
  set_bands(qt, 60, c);

  for (int n = 0; n < W_TREELEN; n++)
    if (wt[n].lenx < 1 || wt[n].leny < 1) return -1;
  for (int k = 0; k < NUM_SUBBANDS; k++)
    if (qt[k].lenx < 1 || qt[k].leny < 1) return -1;
  return 0;
}

/* Whole-sample symmetric reflection of an index into 0..n-1, repeated as often as needed. */
static int reflect(long p, int n) {
  if (p >= 0 && p < n) return (int)p;
  if (n <= 1) return 0;
  long period = 2L * (n - 1);
  p %= period;
  if (p < 0) p += period;
  if (p >= n) p = period - p;
  return (int)p;
}

static int plan_alloc(LINE_PLAN *p, int n, int per_out) {
  memset(p, 0, sizeof *p);
  p->n = n;
  p->start = (int *)malloc(((size_t)n + 1) * sizeof(int));
  p->src = (int *)malloc((size_t)n * (size_t)per_out * sizeof(int));
  p->coef = (float *)malloc((size_t)n * (size_t)per_out * sizeof(float));
  p->edge = (int *)malloc((size_t)n * sizeof(int));
  if (!p->start || !p->src || !p->coef || !p->edge) {
    plan_free(p);
    return -1;
  }
  return 0;
}

void plan_free(LINE_PLAN *p) {
  free(p->start);
  free(p->src);
  free(p->coef);
  free(p->edge);
  free(p->esrc);
  free(p->emat);
  free(p->psrc);
  free(p->pcoef);
  p->psrc = NULL;
  p->pcoef = NULL;
  p->esrc = NULL;
  p->emat = NULL;
  p->nesrc = 0;
  p->start = NULL;
  p->src = NULL;
  p->coef = NULL;
  p->edge = NULL;
}

/* Whether output o = ostride * t + obase has the phase's interior form; fills the form when asked. */
static int phase_form(const LINE_PLAN *p, int t, int o, int fill, PLAN_PHASE *ph) {
  int e0 = p->start[o], cnt = p->start[o + 1] - e0;
  if (cnt < 1 || cnt > PLAN_TAPS) return 0;
  for (int j = 0; j < PLAN_TAPS; j++) {
    int rel = p->src[e0 + (j < cnt ? j : 0)] - p->istride * t;
    float c = j < cnt ? p->coef[e0 + j] : 0.0f;
    if (fill) {
      ph->rel[j] = rel;
      ph->coef[j] = c;
    } else if (ph->rel[j] != rel || ph->coef[j] != c) {
      return 0;
    }
  }
  return 1;
}

/* Finds the interior of each phase (counts[ph] outputs at ostride * t + obase[ph]) and lists the rest. */
static void plan_find_interior(LINE_PLAN *p, int ostride, int istride, const int obase[2],
                               const int counts[2]) {
  p->ostride = ostride;
  p->istride = istride;
  for (int ph = 0; ph < 2; ph++) {
    PLAN_PHASE *P = &p->phase[ph];
    P->obase = obase[ph];
    P->t_lo = P->t_hi = 0;
    if (counts[ph] < 1) continue;
    int mid = counts[ph] / 2;
    if (!phase_form(p, mid, ostride * mid + obase[ph], 1, P)) continue;
    int lo = mid, hi = mid + 1;
    while (lo > 0 && phase_form(p, lo - 1, ostride * (lo - 1) + obase[ph], 0, P)) lo--;
    while (hi < counts[ph] && phase_form(p, hi, ostride * hi + obase[ph], 0, P)) hi++;
    P->t_lo = lo;
    P->t_hi = hi;
  }
  p->nedge = 0;
  for (int o = 0; o < p->n; o++) {
    int inside = 0;
    for (int ph = 0; ph < 2 && !inside; ph++) {
      const PLAN_PHASE *P = &p->phase[ph];
      int d = o - P->obase;
      if (d >= 0 && d % ostride == 0 && d / ostride >= P->t_lo && d / ostride < P->t_hi) inside = 1;
    }
    if (!inside) p->edge[p->nedge++] = o;
  }
}

int plan_analysis(LINE_PLAN *p, int n, int inv, const float *lo, int nlo, const float *hi, int nhi) {
  int per = nlo > nhi ? nlo : nhi;
  if (plan_alloc(p, n, per)) return -1;
  int nl = (n + 1) / 2, nh = n / 2, e = 0;
  for (int o = 0; o < n; o++) {
    p->start[o] = e;
    int low, i;
    if (!inv) {
      low = o < nl;
      i = low ? o : o - nl;
    } else {
      low = o >= nh;
      i = low ? o - nh : o;
    }
    const float *f = low ? lo : hi;
    int nf = low ? nlo : nhi, c = nf / 2;
    long centre = 2L * i + (low ? 0 : 1);
    for (int k = -c; k <= c; k++) {
      p->src[e] = reflect(centre + k, n);
      p->coef[e] = f[k + c];
      e++;
    }
  }
  p->start[n] = e;
  const int obase[2] = {inv ? nh : 0, inv ? 0 : nl}, counts[2] = {nl, nh};
  plan_find_interior(p, 1, 2, obase, counts);
  return 0;
}

int plan_keep_sources_below(LINE_PLAN *dst, const LINE_PLAN *src, int limit) {
  const int n = src->n;
  const size_t total = (size_t)src->start[n] + 1;
  memset(dst, 0, sizeof *dst);
  dst->n = n;
  dst->start = (int *)malloc(((size_t)n + 1) * sizeof(int));
  dst->src = (int *)malloc(total * sizeof(int));
  dst->coef = (float *)malloc(total * sizeof(float));
  if (dst->start == NULL || dst->src == NULL || dst->coef == NULL) {
    plan_free(dst);
    return -1;
  }
  int e = 0;
  for (int m = 0; m < n; m++) {
    dst->start[m] = e;
    for (int k = src->start[m]; k < src->start[m + 1]; k++)
      if (src->src[k] < limit) {
        dst->src[e] = src->src[k];
        dst->coef[e] = src->coef[k];
        e++;
      }
  }
  dst->start[n] = e;
  return 0;
}

/* Half-sample symmetric extension in the upsampled domain of an even-length filter bank: a subband
 * sample i sits at index 2i, and the upsampled line is symmetric (low-pass) or antisymmetric (high-pass)
 * about -1 and n - 1, period 2n. Folds j into -1..n-1; *flip is set when an odd number of reflections
 * was needed (the antisymmetric band changes sign there). */
static int fold_half(long j, int n, int *flip) {
  long period = 2L * n, p = (j + 1) % period;
  if (p < 0) p += period;
  *flip = p > n;
  if (p > n) p = period - p;
  return (int)(p - 1);
}

/* Even-length filters: both subbands are taken at the even samples; output m gathers g[k] * U[m + k - L/2]
 * over the taps k of each synthesis filter g of length L. */
static void synthesis_entries_even(LINE_PLAN *p, int n, int inv, const float *lo, int nlo, const float *hi,
                                   int nhi) {
  int nl = (n + 1) / 2, nh = n / 2, e = 0;
  for (int m = 0; m < n; m++) {
    p->start[m] = e;
    for (int band = 0; band < 2; band++) {
      const float *g = band == 0 ? lo : hi;
      int ng = band == 0 ? nlo : nhi, count = band == 0 ? nl : nh;
      int base = band == 0 ? (inv ? nh : 0) : (inv ? 0 : nl);
      for (int k = 0; k < ng; k++) {
        int flip;
        int q = fold_half((long)m + k - ng / 2, n, &flip);
        if (q < 0 || (q & 1) || q / 2 >= count) continue; /* a zero of the upsampled line */
        float v = g[k];
        if (v == 0.0f) continue;
        p->src[e] = base + q / 2;
        p->coef[e] = (band == 1 && flip) ? -v : v;
        e++;
      }
    }
  }
  p->start[n] = e;
}

/* Gives back the room of the entries a plan did not use (synthesis plans stay cached). */
static void plan_shrink(LINE_PLAN *p) {
  const size_t used = (size_t)p->start[p->n] + 1, edges = (size_t)p->nedge + 1;
  int *src = (int *)realloc(p->src, used * sizeof(int));
  if (src != NULL) p->src = src;
  float *coef = (float *)realloc(p->coef, used * sizeof(float));
  if (coef != NULL) p->coef = coef;
  int *edge = (int *)realloc(p->edge, edges * sizeof(int));
  if (edge != NULL) p->edge = edge;
}

/* Builds the dense form of the edge outputs when they fit in EDGE_LANES lanes; otherwise leaves it
 * unbuilt (the entries are used instead). -1 when it cannot be allocated: the dense form sums in another
 * order, so a plan without it where it fits would draw other pixels. */
static int plan_edge_matrix(LINE_PLAN *p) {
  if (p->nedge < 1 || p->nedge > EDGE_LANES) return 0;
  size_t total = 0;
  for (int k = 0; k < p->nedge; k++) total += (size_t)(p->start[p->edge[k] + 1] - p->start[p->edge[k]]);
  int *esrc = (int *)malloc(total * sizeof(int));
  float *emat = (float *)calloc(total * EDGE_LANES, sizeof(float));
  if (esrc == NULL || emat == NULL) {
    free(esrc);
    free(emat);
    return -1;
  }
  int nesrc = 0;
  for (int k = 0; k < p->nedge; k++) {
    const int m = p->edge[k];
    for (int e = p->start[m]; e < p->start[m + 1]; e++) {
      int u = 0;
      while (u < nesrc && esrc[u] != p->src[e]) u++;
      if (u == nesrc) esrc[nesrc++] = p->src[e];
      emat[(size_t)u * EDGE_LANES + (size_t)k] += p->coef[e];
    }
  }
  p->esrc = esrc;
  p->emat = emat;
  p->nesrc = nesrc;
  return 0;
}

/* Groups the entries of output m into pairs of equal coefficients and at most one single; returns 0
 * when they do not fit. Unused pairs and an absent single read the first source with coefficient 0. */
static int pair_output(const LINE_PLAN *p, int m, int *ps, float *pc) {
  const int e0 = p->start[m], cnt = p->start[m + 1] - e0;
  if (cnt < 1 || cnt > 2 * PLAN_PAIRS + 1) return 0;
  int used[2 * PLAN_PAIRS + 1] = {0}, np = 0, single = -1;
  for (int j = 0; j < cnt; j++) {
    if (used[j]) continue;
    used[j] = 1;
    int mate = -1;
    for (int k = j + 1; k < cnt && mate < 0; k++)
      if (!used[k] && p->coef[e0 + k] == p->coef[e0 + j]) mate = k;
    if (mate >= 0) {
      if (np == PLAN_PAIRS) return 0;
      used[mate] = 1;
      ps[2 * np] = p->src[e0 + j];
      ps[2 * np + 1] = p->src[e0 + mate];
      pc[np++] = p->coef[e0 + j];
    } else {
      if (single >= 0) return 0;
      single = j;
    }
  }
  for (; np < PLAN_PAIRS; np++) {
    ps[2 * np] = ps[2 * np + 1] = p->src[e0];
    pc[np] = 0.0f;
  }
  ps[2 * PLAN_PAIRS] = p->src[e0 + (single >= 0 ? single : 0)];
  pc[PLAN_PAIRS] = single >= 0 ? p->coef[e0 + single] : 0.0f;
  return 1;
}

/* Builds the paired form of the outputs; -1 when it cannot be allocated (the paired sums round otherwise
 * than the plain ones, so a plan is complete only with it). */
static int plan_pairs(LINE_PLAN *p) {
  int *ps = (int *)malloc((size_t)p->n * PAIR_SRCS * sizeof(int));
  float *pc = (float *)malloc((size_t)p->n * (PLAN_PAIRS + 1) * sizeof(float));
  if (ps == NULL || pc == NULL) {
    free(ps);
    free(pc);
    return -1;
  }
  for (int m = 0; m < p->n; m++)
    if (!pair_output(p, m, ps + (size_t)m * PAIR_SRCS, pc + (size_t)m * (PLAN_PAIRS + 1)))
      ps[(size_t)m * PAIR_SRCS] = -1;
  p->psrc = ps;
  p->pcoef = pc;
  return 0;
}

/* The shrinking, dense edges and pairs of a synthesis plan whose entries are made; the plan is freed and
 * -1 returned when a part cannot be allocated. */
static int plan_finish_synthesis(LINE_PLAN *p) {
  plan_shrink(p);
  if (plan_edge_matrix(p) == 0 && plan_pairs(p) == 0) return 0;
  plan_free(p);
  return -1;
}

int plan_synthesis(LINE_PLAN *p, int n, int inv, const float *lo, int nlo, const float *hi, int nhi) {
  if (plan_alloc(p, n, nlo + nhi)) return -1;
  if (!(nlo & 1) && !(nhi & 1)) {
    synthesis_entries_even(p, n, inv, lo, nlo, hi, nhi);
    const int obase[2] = {0, 1}, counts[2] = {(n + 1) / 2, n / 2};
    plan_find_interior(p, 2, 1, obase, counts);
    return plan_finish_synthesis(p);
  }
  int nl = (n + 1) / 2, nh = n / 2, e = 0;
  for (int m = 0; m < n; m++) {
    p->start[m] = e;
    int c = nlo / 2;
    for (int k = -c; k <= c; k++) {
      int q = reflect((long)m - k, n);
      if (q & 1) continue;
      float v = lo[k + c];
      if (v == 0.0f) continue;
      p->src[e] = (inv ? nh : 0) + q / 2;
      p->coef[e] = v;
      e++;
    }
    c = nhi / 2;
    for (int k = -c; k <= c; k++) {
      int q = reflect((long)m - k, n);
      if (!(q & 1)) continue;
      float v = hi[k + c];
      if (v == 0.0f) continue;
      p->src[e] = (inv ? 0 : nl) + (q - 1) / 2;
      p->coef[e] = v;
      e++;
    }
  }
  p->start[n] = e;
  const int obase[2] = {0, 1}, counts[2] = {(n + 1) / 2, n / 2};
  plan_find_interior(p, 2, 1, obase, counts);
  return plan_finish_synthesis(p);
}

#define TAP_POINTERS(P, base, X)                                                                           \
  const float X##c0 = (P)->coef[0], X##c1 = (P)->coef[1], X##c2 = (P)->coef[2], X##c3 = (P)->coef[3],       \
              X##c4 = (P)->coef[4], X##c5 = (P)->coef[5], X##c6 = (P)->coef[6], X##c7 = (P)->coef[7],       \
              X##c8 = (P)->coef[8];                                                                        \
  const float *restrict X##a0 = (base) + (P)->rel[0], *restrict X##a1 = (base) + (P)->rel[1],              \
                        *restrict X##a2 = (base) + (P)->rel[2], *restrict X##a3 = (base) + (P)->rel[3],    \
                        *restrict X##a4 = (base) + (P)->rel[4], *restrict X##a5 = (base) + (P)->rel[5],    \
                        *restrict X##a6 = (base) + (P)->rel[6], *restrict X##a7 = (base) + (P)->rel[7],    \
                        *restrict X##a8 = (base) + (P)->rel[8]
#define TAP_SUM(X, i)                                                                                      \
  (X##c0 * X##a0[i] + X##c1 * X##a1[i] + X##c2 * X##a2[i] + X##c3 * X##a3[i] + X##c4 * X##a4[i] +          \
   X##c5 * X##a5[i] + X##c6 * X##a6[i] + X##c7 * X##a7[i] + X##c8 * X##a8[i])

/* Interior of a synthesis row: even outputs from phase 0, odd outputs from phase 1, both from contiguous
 * input; where both phases are regular they are written together as interleaved pairs. */
static void synth_interior(const LINE_PLAN *p, const float *ir, float *restrict orow) {
  const PLAN_PHASE *P0 = &p->phase[0], *P1 = &p->phase[1];
  TAP_POINTERS(P0, ir, e);
  TAP_POINTERS(P1, ir, o);
  int lo = P0->t_lo > P1->t_lo ? P0->t_lo : P1->t_lo;
  int hi = P0->t_hi < P1->t_hi ? P0->t_hi : P1->t_hi;
  if (hi < lo) hi = lo;
  for (int t = P0->t_lo; t < P0->t_hi && t < lo; t++) orow[2 * t] = TAP_SUM(e, t);
  for (int t = hi > P0->t_lo ? hi : P0->t_lo; t < P0->t_hi; t++) orow[2 * t] = TAP_SUM(e, t);
  for (int t = P1->t_lo; t < P1->t_hi && t < lo; t++) orow[2 * t + 1] = TAP_SUM(o, t);
  for (int t = hi > P1->t_lo ? hi : P1->t_lo; t < P1->t_hi; t++) orow[2 * t + 1] = TAP_SUM(o, t);
  for (int t = lo; t < hi; t++) {
    const float even = TAP_SUM(e, t), odd = TAP_SUM(o, t);
    orow[2 * t] = even;
    orow[2 * t + 1] = odd;
  }
}

/* Interior of an analysis row whose even samples are even[] and odd samples odd[]: input 2t + rel is
 * even[t + rel / 2] for an even rel and odd[t + (rel - 1) / 2] for an odd one, so that every tap reads
 * contiguous samples. The taps are summed in the plan's order, as over the row itself. */
static ALWAYS_INLINE void analysis_interior_split(const LINE_PLAN *p, const float *even, const float *odd,
                                                  float *restrict orow) {
  for (int ph = 0; ph < 2; ph++) {
    const PLAN_PHASE *P = &p->phase[ph];
    const int lo = P->t_lo, n = P->t_hi - P->t_lo;
    if (n <= 0) continue;
    const float *a[PLAN_TAPS];
    for (int j = 0; j < PLAN_TAPS; j++) {
      const int rel = P->rel[j];
      a[j] = (rel & 1) ? odd + lo + (rel - 1) / 2 : even + lo + rel / 2;
    }
    const float xc0 = P->coef[0], xc1 = P->coef[1], xc2 = P->coef[2], xc3 = P->coef[3], xc4 = P->coef[4],
                xc5 = P->coef[5], xc6 = P->coef[6], xc7 = P->coef[7], xc8 = P->coef[8];
    const float *restrict xa0 = a[0], *restrict xa1 = a[1], *restrict xa2 = a[2], *restrict xa3 = a[3],
                          *restrict xa4 = a[4], *restrict xa5 = a[5], *restrict xa6 = a[6], *restrict xa7 = a[7],
                          *restrict xa8 = a[8];
    float *restrict out = orow + P->obase + lo;
    for (int i = 0; i < n; i++) out[i] = TAP_SUM(x, i);
  }
}

/* The outputs near a line's ends, whose taps reach past it, from the plan's full tap lists. */
static ALWAYS_INLINE void plan_edges(const LINE_PLAN *p, const float *ir, float *orow) {
  for (int k = 0; k < p->nedge; k++) {
    const int m = p->edge[k];
    float s = 0.0f;
    for (int e = p->start[m]; e < p->start[m + 1]; e++) s += p->coef[e] * ir[p->src[e]];
    orow[m] = s;
  }
}

void plan_apply_rows(const LINE_PLAN *p, const float *in, float *out, int w, int x0, int y0, int lenx,
                     int leny) {
  (void)lenx;
  for (int y = 0; y < leny; y++) {
    const float *ir = in + (size_t)(y0 + y) * (size_t)w + x0;
    float *orow = out + (size_t)(y0 + y) * (size_t)w + x0;
    plan_edges(p, ir, orow);
    synth_interior(p, ir, orow);
  }
}

static ALWAYS_INLINE void analyse_rows_body(const LINE_PLAN *p, const float *in, float *out, int w, int x0, int y0,
                                             int lenx, int leny, float *line) {
  const int neven = (lenx + 1) / 2;
  float *restrict even = line, *restrict odd = line + neven;
  for (int y = 0; y < leny; y++) {
    const float *restrict ir = in + (size_t)(y0 + y) * (size_t)w + x0;
    float *orow = out + (size_t)(y0 + y) * (size_t)w + x0;
    plan_edges(p, ir, orow);
    for (int i = 0; i < lenx / 2; i++) {
      even[i] = ir[2 * i];
      odd[i] = ir[2 * i + 1];
    }
    if (lenx & 1) even[neven - 1] = ir[lenx - 1];
    analysis_interior_split(p, even, odd, orow);
  }
}

static void analyse_rows_portable(const LINE_PLAN *p, const float *in, float *out, int w, int x0, int y0, int lenx,
                                  int leny, float *line) {
  analyse_rows_body(p, in, out, w, x0, y0, lenx, leny, line);
}

#ifdef HAVE_AVX2_PATH
__attribute__((target("avx2"))) static void analyse_rows_avx2(const LINE_PLAN *p, const float *in, float *out, int w,
                                                              int x0, int y0, int lenx, int leny, float *line) {
  analyse_rows_body(p, in, out, w, x0, y0, lenx, leny, line);
}
#endif

void plan_analyse_rows(const LINE_PLAN *p, const float *in, float *out, int w, int x0, int y0, int lenx,
                       int leny, float *line) {
#ifdef HAVE_AVX2_PATH
  if (wsq_simd_in_use()) {
    analyse_rows_avx2(p, in, out, w, x0, y0, lenx, leny, line);
    return;
  }
#endif
  analyse_rows_portable(p, in, out, w, x0, y0, lenx, leny, line);
}

/* An output row of seven or nine entries in one pass, summed as the general path below sums them: pairs
 * of products added in order, then the single last product. */
static ALWAYS_INLINE void cols_seven_or_nine(const LINE_PLAN *p, int e, int count, const float *in,
                                              float *restrict orow, int w, int x0, int y0, int lenx) {
  const float *r[9];
  float c[9];
  for (int j = 0; j < count; j++) {
    r[j] = in + (size_t)(y0 + p->src[e + j]) * (size_t)w + x0;
    c[j] = p->coef[e + j];
  }
  const float *restrict a0 = r[0], *restrict a1 = r[1], *restrict a2 = r[2], *restrict a3 = r[3],
                        *restrict a4 = r[4], *restrict a5 = r[5], *restrict a6 = r[6];
  const float c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4], c5 = c[5], c6 = c[6];
  if (count == 7) {
    for (int x = 0; x < lenx; x++)
      orow[x] = (((c0 * a0[x] + c1 * a1[x]) + (c2 * a2[x] + c3 * a3[x])) + (c4 * a4[x] + c5 * a5[x])) + c6 * a6[x];
    return;
  }
  const float *restrict a7 = r[7], *restrict a8 = r[8];
  const float c7 = c[7], c8 = c[8];
  for (int x = 0; x < lenx; x++)
    orow[x] = ((((c0 * a0[x] + c1 * a1[x]) + (c2 * a2[x] + c3 * a3[x])) + (c4 * a4[x] + c5 * a5[x])) +
               (c6 * a6[x] + c7 * a7[x])) +
              c8 * a8[x];
}

static void cols_seven_or_nine_portable(const LINE_PLAN *p, int e, int count, const float *in, float *orow, int w,
                                        int x0, int y0, int lenx) {
  cols_seven_or_nine(p, e, count, in, orow, w, x0, y0, lenx);
}

#ifdef HAVE_AVX2_PATH
__attribute__((target("avx2"))) static void cols_seven_or_nine_avx2(const LINE_PLAN *p, int e, int count,
                                                                    const float *in, float *orow, int w, int x0,
                                                                    int y0, int lenx) {
  cols_seven_or_nine(p, e, count, in, orow, w, x0, y0, lenx);
}
#endif

void plan_apply_cols(const LINE_PLAN *p, const float *in, float *out, int w, int x0, int y0, int lenx,
                     int leny) {
#ifdef HAVE_AVX2_PATH
  const int avx2 = wsq_simd_in_use();
#endif
  for (int m = 0; m < leny; m++) {
    float *restrict orow = out + (size_t)(y0 + m) * (size_t)w + x0;
    int e = p->start[m], end = p->start[m + 1];
    if (e == end) {
      memset(orow, 0, (size_t)lenx * sizeof(float));
      continue;
    }
    if (end - e == 7 || end - e == 9) {
#ifdef HAVE_AVX2_PATH
      if (avx2) {
        cols_seven_or_nine_avx2(p, e, end - e, in, orow, w, x0, y0, lenx);
        continue;
      }
#endif
      cols_seven_or_nine_portable(p, e, end - e, in, orow, w, x0, y0, lenx);
      continue;
    }
    {
      const float *restrict a = in + (size_t)(y0 + p->src[e]) * (size_t)w + x0;
      const float ca = p->coef[e];
      if (e + 1 < end) {
        const float *restrict b = in + (size_t)(y0 + p->src[e + 1]) * (size_t)w + x0;
        const float cb = p->coef[e + 1];
        for (int x = 0; x < lenx; x++) orow[x] = ca * a[x] + cb * b[x];
        e += 2;
      } else {
        for (int x = 0; x < lenx; x++) orow[x] = ca * a[x];
        e += 1;
      }
    }
    for (; e + 1 < end; e += 2) {
      const float *restrict a = in + (size_t)(y0 + p->src[e]) * (size_t)w + x0;
      const float *restrict b = in + (size_t)(y0 + p->src[e + 1]) * (size_t)w + x0;
      const float ca = p->coef[e], cb = p->coef[e + 1];
      for (int x = 0; x < lenx; x++) orow[x] += ca * a[x] + cb * b[x];
    }
    if (e < end) {
      const float *restrict a = in + (size_t)(y0 + p->src[e]) * (size_t)w + x0;
      const float ca = p->coef[e];
      for (int x = 0; x < lenx; x++) orow[x] += ca * a[x];
    }
  }
}
