/* Inverse transform of one tree node in a single pass: each output row is combined from the input
 * rows (column synthesis) into a line, synthesised along the row and stored, or turned into grey bytes
 * for the last node. A portable path and, on x86-64, an AVX2/FMA path chosen at run time. */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif
#include <stddef.h>
#include <string.h>

#include "wsq_internal.h"

#if defined(__GNUC__)
#define ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ALWAYS_INLINE inline
#endif

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define HAVE_AVX2_PATH 1
#endif

/* out = sum of the plan's input rows of output m, each scaled by its coefficient. */
static ALWAYS_INLINE void combine_rows(const LINE_PLAN *p, int m, const float *in, int w, int x0, int y0, int n,
                                       float *restrict out) {
  const int e0 = p->start[m], cnt = p->start[m + 1] - e0;
  if (cnt <= 0) {
    memset(out, 0, (size_t)n * sizeof(float));
    return;
  }
#define ROW(j) (in + (size_t)(y0 + p->src[e0 + ((j) < cnt ? (j) : 0)]) * (size_t)w + x0)
#define COEF(j) ((j) < cnt ? p->coef[e0 + (j)] : 0.0f)
  if (cnt <= 5) {
    const float *restrict r0 = ROW(0), *restrict r1 = ROW(1), *restrict r2 = ROW(2), *restrict r3 = ROW(3),
                          *restrict r4 = ROW(4);
    const float c0 = COEF(0), c1 = COEF(1), c2 = COEF(2), c3 = COEF(3), c4 = COEF(4);
    for (int x = 0; x < n; x++) out[x] = c0 * r0[x] + c1 * r1[x] + c2 * r2[x] + c3 * r3[x] + c4 * r4[x];
    return;
  }
  if (cnt <= 7) {
    const float *restrict r0 = ROW(0), *restrict r1 = ROW(1), *restrict r2 = ROW(2), *restrict r3 = ROW(3),
                          *restrict r4 = ROW(4), *restrict r5 = ROW(5), *restrict r6 = ROW(6);
    const float c0 = COEF(0), c1 = COEF(1), c2 = COEF(2), c3 = COEF(3), c4 = COEF(4), c5 = COEF(5), c6 = COEF(6);
    for (int x = 0; x < n; x++)
      out[x] = c0 * r0[x] + c1 * r1[x] + c2 * r2[x] + c3 * r3[x] + c4 * r4[x] + c5 * r5[x] + c6 * r6[x];
    return;
  }
  if (cnt <= 9) {
    const float *restrict r0 = ROW(0), *restrict r1 = ROW(1), *restrict r2 = ROW(2), *restrict r3 = ROW(3),
                          *restrict r4 = ROW(4), *restrict r5 = ROW(5), *restrict r6 = ROW(6),
                          *restrict r7 = ROW(7), *restrict r8 = ROW(8);
    const float c0 = COEF(0), c1 = COEF(1), c2 = COEF(2), c3 = COEF(3), c4 = COEF(4), c5 = COEF(5), c6 = COEF(6),
                c7 = COEF(7), c8 = COEF(8);
    for (int x = 0; x < n; x++)
      out[x] = c0 * r0[x] + c1 * r1[x] + c2 * r2[x] + c3 * r3[x] + c4 * r4[x] + c5 * r5[x] + c6 * r6[x] +
               c7 * r7[x] + c8 * r8[x];
    return;
  }
#undef ROW
#undef COEF
  /* Long filters: one input row at a time. */
  {
    const float *restrict r = in + (size_t)(y0 + p->src[e0]) * (size_t)w + x0;
    const float c = p->coef[e0];
    for (int x = 0; x < n; x++) out[x] = c * r[x];
  }
  for (int e = e0 + 1; e < e0 + cnt; e++) {
    const float *restrict r = in + (size_t)(y0 + p->src[e]) * (size_t)w + x0;
    const float c = p->coef[e];
    for (int x = 0; x < n; x++) out[x] += c * r[x];
  }
}

#define PHASE_TAPS(P, base, X)                                                                           \
  const float X##c0 = (P)->coef[0], X##c1 = (P)->coef[1], X##c2 = (P)->coef[2], X##c3 = (P)->coef[3],     \
              X##c4 = (P)->coef[4], X##c5 = (P)->coef[5], X##c6 = (P)->coef[6], X##c7 = (P)->coef[7],     \
              X##c8 = (P)->coef[8];                                                                      \
  const float *restrict X##a0 = (base) + (P)->rel[0], *restrict X##a1 = (base) + (P)->rel[1],            \
                        *restrict X##a2 = (base) + (P)->rel[2], *restrict X##a3 = (base) + (P)->rel[3],  \
                        *restrict X##a4 = (base) + (P)->rel[4], *restrict X##a5 = (base) + (P)->rel[5],  \
                        *restrict X##a6 = (base) + (P)->rel[6], *restrict X##a7 = (base) + (P)->rel[7],  \
                        *restrict X##a8 = (base) + (P)->rel[8]
#define PHASE_SUM(X, i)                                                                                  \
  (X##c0 * X##a0[i] + X##c1 * X##a1[i] + X##c2 * X##a2[i] + X##c3 * X##a3[i] + X##c4 * X##a4[i] +        \
   X##c5 * X##a5[i] + X##c6 * X##a6[i] + X##c7 * X##a7[i] + X##c8 * X##a8[i])

/* Synthesis of one line by a plan: the outputs near the ends through the plan's entries, the interior
 * as two interleaved phases over contiguous input. */
static ALWAYS_INLINE void synth_line(const LINE_PLAN *p, const float *restrict in, float *restrict out) {
  for (int k = 0; k < p->nedge; k++) {
    const int m = p->edge[k];
    float s = 0.0f;
    for (int e = p->start[m]; e < p->start[m + 1]; e++) s += p->coef[e] * in[p->src[e]];
    out[m] = s;
  }
  const PLAN_PHASE *P0 = &p->phase[0], *P1 = &p->phase[1];
  PHASE_TAPS(P0, in, e);
  PHASE_TAPS(P1, in, o);
  int lo = P0->t_lo > P1->t_lo ? P0->t_lo : P1->t_lo;
  int hi = P0->t_hi < P1->t_hi ? P0->t_hi : P1->t_hi;
  if (hi < lo) hi = lo;
  for (int t = P0->t_lo; t < P0->t_hi && t < lo; t++) out[2 * t] = PHASE_SUM(e, t);
  for (int t = hi > P0->t_lo ? hi : P0->t_lo; t < P0->t_hi; t++) out[2 * t] = PHASE_SUM(e, t);
  for (int t = P1->t_lo; t < P1->t_hi && t < lo; t++) out[2 * t + 1] = PHASE_SUM(o, t);
  for (int t = hi > P1->t_lo ? hi : P1->t_lo; t < P1->t_hi; t++) out[2 * t + 1] = PHASE_SUM(o, t);
  for (int t = lo; t < hi; t++) {
    const float even = PHASE_SUM(e, t), odd = PHASE_SUM(o, t);
    out[2 * t] = even;
    out[2 * t + 1] = odd;
  }
}

static ALWAYS_INLINE void to_bytes(unsigned char *restrict out, const float *restrict in, int n, float r_scale,
                                   float m_shift) {
  for (int i = 0; i < n; i++) {
    float t = in[i] * r_scale + m_shift + 0.5f;
    t = t > 0.0f ? t : 0.0f; /* also NaN */
    t = t < 255.0f ? t : 255.0f;
    out[i] = (unsigned char)(int)t;
  }
}

static ALWAYS_INLINE void node_body(const SYNTH_NODE *nd, int m_begin, int m_end, float *line) {
  const int lenx = nd->lenx, w = nd->w, x0 = nd->x0, y0 = nd->y0;
  const int split = nd->cols_right != NULL ? nd->split : lenx;
  float *restrict a = line, *restrict b = line + lenx;
  for (int m = m_begin; m < m_end; m++) {
    const size_t o = (size_t)(y0 + m) * (size_t)w + (size_t)x0;
    combine_rows(nd->cols, m, nd->in, w, x0, y0, split, a);
    if (split < lenx) combine_rows(nd->cols_right, m, nd->in, w, x0 + split, y0, lenx - split, a + split);
    if (nd->bytes == NULL) {
      synth_line(nd->rows, a, nd->out + o);
    } else {
      synth_line(nd->rows, a, b);
      to_bytes(nd->bytes + o, b, lenx, nd->r_scale, nd->m_shift);
    }
  }
}

static void node_portable(const SYNTH_NODE *nd, int m_begin, int m_end, float *line) {
  node_body(nd, m_begin, m_end, line);
}

#ifdef HAVE_AVX2_PATH
__attribute__((target("avx2,fma"))) static void node_avx2(const SYNTH_NODE *nd, int m_begin, int m_end,
                                                          float *line) {
  node_body(nd, m_begin, m_end, line);
}
#endif

static __thread int simd_request = -1;

void wsq_set_simd(int level) { simd_request = level; }

int wsq_simd_in_use(void) {
#ifdef HAVE_AVX2_PATH
  if (simd_request != 0) {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return 1;
  }
#endif
  return 0;
}

void wsq_synthesize_rows(const SYNTH_NODE *nd, int m_begin, int m_end, float *line) {
  if (m_begin >= m_end) return;
#ifdef HAVE_AVX2_PATH
  if (wsq_simd_in_use()) {
    node_avx2(nd, m_begin, m_end, line);
    return;
  }
#endif
  node_portable(nd, m_begin, m_end, line);
}
