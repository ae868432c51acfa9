/* Inverse transform of one tree node in a single pass: each output row is combined from the input
 * rows (column synthesis) into a line, synthesised along the row and stored, or turned into grey bytes
 * for the last node. A portable path and, on x86-64, an AVX2/FMA path chosen at run time. */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif
#include <stddef.h>
#include <string.h>

#include "wsq_internal.h"

#ifdef HAVE_AVX2_PATH
#include <immintrin.h>
#endif

/* out = sum of the plan's input rows of output m, each scaled by its coefficient. */
static ALWAYS_INLINE void combine_rows(const LINE_PLAN *p, int m, const float *in, int w, int x0, int y0, int n,
                                       float *restrict out) {
  const int e0 = p->start[m], cnt = p->start[m + 1] - e0;
  if (cnt <= 0) {
    memset(out, 0, (size_t)n * sizeof(float));
    return;
  }
  if (p->psrc != NULL && p->psrc[(size_t)m * PAIR_SRCS] >= 0) {
    const int *ps = p->psrc + (size_t)m * PAIR_SRCS;
    const float *pc = p->pcoef + (size_t)m * (PLAN_PAIRS + 1);
#define PROW(j) (in + (size_t)(y0 + ps[j]) * (size_t)w + x0)
    const float *restrict r0 = PROW(0), *restrict r1 = PROW(1), *restrict r2 = PROW(2), *restrict r3 = PROW(3),
                          *restrict r4 = PROW(4), *restrict r5 = PROW(5), *restrict r6 = PROW(6),
                          *restrict r7 = PROW(7), *restrict r8 = PROW(8);
#undef PROW
    const float c0 = pc[0], c1 = pc[1], c2 = pc[2], c3 = pc[3], c4 = pc[4];
    for (int x = 0; x < n; x++)
      out[x] = c0 * (r0[x] + r1[x]) + c1 * (r2[x] + r3[x]) + c2 * (r4[x] + r5[x]) + c3 * (r6[x] + r7[x]) +
               c4 * r8[x];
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

/* Outputs near the ends of a line: as one dense product over the sources they read when the plan has
 * it (a few vector operations), else through the plan's entries. */
static ALWAYS_INLINE void synth_edges(const LINE_PLAN *p, const float *restrict in, float *restrict out) {
  if (p->emat != NULL) {
    float a0[EDGE_LANES] = {0}, a1[EDGE_LANES] = {0};
    const float *restrict mat = p->emat;
    const int *restrict src = p->esrc;
    const int ns = p->nesrc;
    int u = 0;
    for (; u + 1 < ns; u += 2) {
      const float v0 = in[src[u]], v1 = in[src[u + 1]];
      for (int k = 0; k < EDGE_LANES; k++) {
        a0[k] += v0 * mat[EDGE_LANES * u + k];
        a1[k] += v1 * mat[EDGE_LANES * (u + 1) + k];
      }
    }
    if (u < ns) {
      const float v0 = in[src[u]];
      for (int k = 0; k < EDGE_LANES; k++) a0[k] += v0 * mat[EDGE_LANES * u + k];
    }
    for (int k = 0; k < p->nedge; k++) out[p->edge[k]] = a0[k] + a1[k];
    return;
  }
  for (int k = 0; k < p->nedge; k++) {
    const int m = p->edge[k];
    float s = 0.0f;
    for (int e = p->start[m]; e < p->start[m + 1]; e++) s += p->coef[e] * in[p->src[e]];
    out[m] = s;
  }
}

/* The interior form of a row plan bound to one input line, set up once for all rows of a call. Where
 * the taps of both phases go in pairs of equal coefficients (symmetric filters), each phase is also held
 * as PAIRS pairs and one single tap: half the multiplies. */
#define PAIRS 4
typedef struct {
  const float *e[PLAN_TAPS], *o[PLAN_TAPS];
  float ec[PLAN_TAPS], oc[PLAN_TAPS];
  int e_lo, e_hi, o_lo, o_hi; /* each phase's interior */
  int lo, hi;                 /* where both are */
  int paired;
  const float *ep[2 * PAIRS + 1], *op[2 * PAIRS + 1]; /* pairs, then the single tap */
  float epc[PAIRS + 1], opc[PAIRS + 1];
} ROW_TAPS;

/* Groups the taps of a phase into pairs of equal coefficients and at most one single; 0 when they do not
 * fit. Unused pairs and the single get a zero coefficient over a tap the phase reads anyway. */
static int pair_taps(const PLAN_PHASE *P, const float *in, const float **ptr, float *pc) {
  int used[PLAN_TAPS] = {0}, np = 0, single = -1;
  for (int j = 0; j < PLAN_TAPS; j++) {
    if (used[j] || P->coef[j] == 0.0f) continue;
    used[j] = 1;
    int mate = -1;
    for (int k = j + 1; k < PLAN_TAPS && mate < 0; k++)
      if (!used[k] && P->coef[k] == P->coef[j]) mate = k;
    if (mate >= 0) {
      if (np == PAIRS) return 0;
      used[mate] = 1;
      ptr[2 * np] = in + P->rel[j];
      ptr[2 * np + 1] = in + P->rel[mate];
      pc[np++] = P->coef[j];
    } else {
      if (single >= 0) return 0;
      single = j;
    }
  }
  for (; np < PAIRS; np++) {
    ptr[2 * np] = ptr[2 * np + 1] = in + P->rel[0];
    pc[np] = 0.0f;
  }
  ptr[2 * PAIRS] = in + P->rel[single >= 0 ? single : 0];
  pc[PAIRS] = single >= 0 ? P->coef[single] : 0.0f;
  return 1;
}

static void row_taps(const LINE_PLAN *p, const float *in, ROW_TAPS *rt) {
  const PLAN_PHASE *P0 = &p->phase[0], *P1 = &p->phase[1];
  for (int j = 0; j < PLAN_TAPS; j++) {
    rt->e[j] = in + P0->rel[j];
    rt->o[j] = in + P1->rel[j];
    rt->ec[j] = P0->coef[j];
    rt->oc[j] = P1->coef[j];
  }
  rt->e_lo = P0->t_lo;
  rt->e_hi = P0->t_hi;
  rt->o_lo = P1->t_lo;
  rt->o_hi = P1->t_hi;
  rt->lo = P0->t_lo > P1->t_lo ? P0->t_lo : P1->t_lo;
  rt->hi = P0->t_hi < P1->t_hi ? P0->t_hi : P1->t_hi;
  if (rt->hi < rt->lo) rt->hi = rt->lo;
  rt->paired = pair_taps(P0, in, rt->ep, rt->epc) && pair_taps(P1, in, rt->op, rt->opc);
}

#define PHASE_TAPS(X)                                                                                    \
  const float X##c0 = rt->X##c[0], X##c1 = rt->X##c[1], X##c2 = rt->X##c[2], X##c3 = rt->X##c[3],         \
              X##c4 = rt->X##c[4], X##c5 = rt->X##c[5], X##c6 = rt->X##c[6], X##c7 = rt->X##c[7],         \
              X##c8 = rt->X##c[8];                                                                       \
  const float *restrict X##a0 = rt->X[0], *restrict X##a1 = rt->X[1], *restrict X##a2 = rt->X[2],        \
                        *restrict X##a3 = rt->X[3], *restrict X##a4 = rt->X[4], *restrict X##a5 = rt->X[5], \
                        *restrict X##a6 = rt->X[6], *restrict X##a7 = rt->X[7], *restrict X##a8 = rt->X[8]
#define PHASE_SUM(X, i)                                                                                  \
  (X##c0 * X##a0[i] + X##c1 * X##a1[i] + X##c2 * X##a2[i] + X##c3 * X##a3[i] + X##c4 * X##a4[i] +        \
   X##c5 * X##a5[i] + X##c6 * X##a6[i] + X##c7 * X##a7[i] + X##c8 * X##a8[i])
#define PAIR_TAPS(X)                                                                                     \
  const float X##q0 = rt->X##pc[0], X##q1 = rt->X##pc[1], X##q2 = rt->X##pc[2], X##q3 = rt->X##pc[3],     \
              X##q4 = rt->X##pc[4];                                                                      \
  const float *restrict X##p0 = rt->X##p[0], *restrict X##p1 = rt->X##p[1], *restrict X##p2 = rt->X##p[2], \
                        *restrict X##p3 = rt->X##p[3], *restrict X##p4 = rt->X##p[4],                    \
                        *restrict X##p5 = rt->X##p[5], *restrict X##p6 = rt->X##p[6],                    \
                        *restrict X##p7 = rt->X##p[7], *restrict X##p8 = rt->X##p[8]
#define PAIR_SUM(X, i)                                                                                   \
  (X##q0 * (X##p0[i] + X##p1[i]) + X##q1 * (X##p2[i] + X##p3[i]) + X##q2 * (X##p4[i] + X##p5[i]) +        \
   X##q3 * (X##p6[i] + X##p7[i]) + X##q4 * X##p8[i])

/* Synthesis of one line: the ends through the plan's entries, the interior as two interleaved phases
 * over contiguous input. */
static ALWAYS_INLINE void synth_line(const LINE_PLAN *p, const ROW_TAPS *rt, const float *restrict in,
                                     float *restrict out) {
  synth_edges(p, in, out);
  {
    PHASE_TAPS(e);
    const int lo = rt->lo, hi = rt->hi;
    for (int t = rt->e_lo; t < rt->e_hi && t < lo; t++) out[2 * t] = PHASE_SUM(e, t);
    for (int t = hi > rt->e_lo ? hi : rt->e_lo; t < rt->e_hi; t++) out[2 * t] = PHASE_SUM(e, t);
  }
  {
    PHASE_TAPS(o);
    const int lo = rt->lo, hi = rt->hi;
    for (int t = rt->o_lo; t < rt->o_hi && t < lo; t++) out[2 * t + 1] = PHASE_SUM(o, t);
    for (int t = hi > rt->o_lo ? hi : rt->o_lo; t < rt->o_hi; t++) out[2 * t + 1] = PHASE_SUM(o, t);
  }
  if (rt->paired) {
    PAIR_TAPS(e);
    PAIR_TAPS(o);
    for (int t = rt->lo; t < rt->hi; t++) {
      const float even = PAIR_SUM(e, t), odd = PAIR_SUM(o, t);
      out[2 * t] = even;
      out[2 * t + 1] = odd;
    }
    return;
  }
  PHASE_TAPS(e);
  PHASE_TAPS(o);
  for (int t = rt->lo; t < rt->hi; t++) {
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

#ifdef HAVE_AVX2_PATH
/* The same conversion, 32 samples per step: clamped as floats (max with 0 first, which also turns NaN
 * into 0), truncated and packed down to bytes. */
__attribute__((target("avx2,fma"))) static inline void to_bytes_avx2(unsigned char *restrict out,
                                                                   const float *restrict in, int n,
                                                                   float r_scale, float m_shift) {
  const __m256 scale = _mm256_set1_ps(r_scale), shift = _mm256_set1_ps(m_shift + 0.5f);
  const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i q[4];
    for (int k = 0; k < 4; k++) {
      __m256 t = _mm256_fmadd_ps(_mm256_loadu_ps(in + i + 8 * k), scale, shift);
      t = _mm256_min_ps(_mm256_max_ps(t, zero), top);
      q[k] = _mm256_cvttps_epi32(t);
    }
    const __m256i w01 = _mm256_packs_epi32(q[0], q[1]), w23 = _mm256_packs_epi32(q[2], q[3]);
    const __m256i b = _mm256_packus_epi16(w01, w23);
    _mm256_storeu_si256((__m256i *)(out + i), _mm256_permutevar8x32_epi32(b, order));
  }
  to_bytes(out + i, in + i, n - i, r_scale, m_shift);
}
#endif

static ALWAYS_INLINE void node_body(const SYNTH_NODE *nd, int m_begin, int m_end, float *line, int avx2) {
  const int lenx = nd->lenx, w = nd->w, x0 = nd->x0, y0 = nd->y0;
  const int split = nd->cols_right != NULL ? nd->split : lenx;
  float *restrict a = line, *restrict b = line + lenx;
  ROW_TAPS rt;
  row_taps(nd->rows, a, &rt);
  for (int m = m_begin; m < m_end; m++) {
    const size_t o = (size_t)(y0 + m) * (size_t)w + (size_t)x0;
    combine_rows(nd->cols, m, nd->in, w, x0, y0, split, a);
    if (split < lenx) combine_rows(nd->cols_right, m, nd->in, w, x0 + split, y0, lenx - split, a + split);
    if (nd->bytes == NULL) {
      synth_line(nd->rows, &rt, a, nd->out + o);
    } else {
      synth_line(nd->rows, &rt, a, b);
#ifdef HAVE_AVX2_PATH
      if (avx2) {
        to_bytes_avx2(nd->bytes + o, b, lenx, nd->r_scale, nd->m_shift);
        continue;
      }
#endif
      to_bytes(nd->bytes + o, b, lenx, nd->r_scale, nd->m_shift);
    }
  }
}

static void node_portable(const SYNTH_NODE *nd, int m_begin, int m_end, float *line) {
  node_body(nd, m_begin, m_end, line, 0);
}

#ifdef HAVE_AVX2_PATH
__attribute__((target("avx2,fma"))) static void node_avx2(const SYNTH_NODE *nd, int m_begin, int m_end,
                                                          float *line) {
  node_body(nd, m_begin, m_end, line, 1);
}
#endif

/* Process-wide: a thread-local of a library loaded through dlopen is allocated at its thread's first use. */
static _Atomic int simd_request = -1;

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
