/* WSQ encoder: mean shift and scale, forward transform, subband quantisation and Huffman coding. */
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wsq_internal.h"

_Static_assert(sizeof(float) == sizeof(uint32_t), "the second work plane doubles as the coded items");

/* The standard's analysis filters. */
static const float lofilt[9] = {0.037828455507f, -0.023849465020f, -0.110624404418f, 0.377402855613f,
                                0.852698679009f, 0.377402855613f,  -0.110624404418f, -0.023849465020f,
                                0.037828455507f};
static const float hifilt[7] = {0.064538882629f,  -0.040689417609f, -0.418092273222f, 0.788485616406f,
                                -0.418092273222f, -0.040689417609f, 0.064538882629f};

#define MAX_HUFFCOEFF 74
#define MAX_HUFFZRUN 100
#define NUM_CATEGORIES 257 /* categories 0..255 and the reserved code point */

static int scale16(float value, unsigned char *oscale, unsigned short *ovalue);

/* Returns whether the picture is one grey level; *spread receives the sum of its squared deviations from
 * its mean. */
static int conv_img_2_flt_ret(float *fip, float *m_shift, float *r_scale, double *spread,
                              const unsigned char *data, size_t num) {
  /* The sums of bytes and of their squares are exact in 64 bits. */
  uint64_t sum = 0, sumsq = 0;
  unsigned char lo = 255, hi = 0;
  for (size_t i = 0; i < num; i++) {
    const unsigned char v = data[i];
    sum += v;
    sumsq += (uint32_t)v * v;
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  /* num x sumsq - sum^2 exactly, then over num. */
  const unsigned __int128 dev = (unsigned __int128)num * sumsq - (unsigned __int128)sum * sum;
  *spread = (double)dev / (double)num;
  float mean = (float)((double)sum / (double)num);
  float low = mean - (float)lo, high = (float)hi - mean;
  float scale = (low >= high ? low : high) / 128.0f;
  if (scale == 0.0f) scale = 1.0f;
  for (size_t i = 0; i < num; i++) fip[i] = ((float)data[i] - mean) / scale;
  *m_shift = mean;
  *r_scale = scale;
  return lo == hi;
}

/* The decomposition in place in fdata, through fdata1 (both width x height) and line (width floats). */
static int wsq_decompose(const W_TREE *w_tree, float *fdata, float *fdata1, float *line, int width) {
  for (int node = 0; node < W_TREELEN; node++) {
    const W_TREE *t = &w_tree[node];
    LINE_PLAN rows = {0}, cols = {0};
    if (plan_analysis(&rows, t->lenx, t->inv_rw, lofilt, 9, hifilt, 7) ||
        plan_analysis(&cols, t->leny, t->inv_cl, lofilt, 9, hifilt, 7)) {
      plan_free(&rows);
      plan_free(&cols);
      fprintf(stderr, "ERROR : wsq_decompose : malloc : fdata1\n");
      return -94;
    }
    plan_analyse_rows(&rows, fdata, fdata1, width, t->x, t->y, t->lenx, t->leny, line);
    plan_apply_cols(&cols, fdata1, fdata, width, t->x, t->y, t->lenx, t->leny);
    plan_free(&rows);
    plan_free(&cols);
  }
  return 0;
}

/* Variance over a window of a subband, accumulated in single precision; *msq receives the mean square. */
static float window_variance(const float *fip, int width, int x, int y, int lenx, int leny, float *msq) {
  long long n = (long long)lenx * leny;
  *msq = 0.0f;
  if (n < 2) return 0.0f;
  float sum = 0.0f, ssq = 0.0f;
  for (int row = 0; row < leny; row++) {
    const float *fp = fip + (size_t)(y + row) * (size_t)width + x;
    for (int col = 0; col < lenx; col++) {
      sum += fp[col];
      ssq += fp[col] * fp[col];
    }
  }
  *msq = ssq / (float)n;
  return (ssq - (sum * sum) / (float)n) / (float)(n - 1);
}

/* Variance over the centre window of a subband. *small is set when the window holds fewer than 2
 * samples (small images), where the window says nothing. */
static float central_variance(const float *fip, int width, const Q_TREE *q, int *small, float *msq) {
  const int wx = (3 * q->lenx) / 4, wy = (7 * q->leny) / 16;
  *small = (long long)wx * wy < 2;
  return window_variance(fip, width, q->x + q->lenx / 8, q->y + (9 * q->leny) / 32, wx, wy, msq);
}

static float whole_variance(const float *fip, int width, const Q_TREE *q, float *msq) {
  return window_variance(fip, width, q->x, q->y, q->lenx, q->leny, msq);
}

/* A subband whose centre window is too small takes the variance of the whole subband, which would
 * otherwise be 0 and leave it uncoded; the choice between windows and whole subbands still follows the
 * windows of subbands 0 to 3. */
static void variance(QUANT_VALS *qv, const Q_TREE *qt, const float *fip, int width) {
  float vsum = 0.0f;
  int small;
  for (int k = 0; k < 4; k++) {
    qv->var[k] = central_variance(fip, width, &qt[k], &small, &qv->msq[k]);
    vsum += qv->var[k];
    if (small) qv->var[k] = whole_variance(fip, width, &qt[k], &qv->msq[k]);
  }
  if (vsum < 20000.0f) {
    for (int k = 0; k < NUM_SUBBANDS; k++) qv->var[k] = whole_variance(fip, width, &qt[k], &qv->msq[k]);
  } else {
    for (int k = 4; k < NUM_SUBBANDS; k++) {
      qv->var[k] = central_variance(fip, width, &qt[k], &small, &qv->msq[k]);
      if (small) qv->var[k] = whole_variance(fip, width, &qt[k], &qv->msq[k]);
    }
  }
}

/* The bin centre every stream states. */
#define BIN_CENTER 0.44f

/* Largest magnitude a quantised index may take: what a signed 16-bit coefficient holds. */
#define MAX_INDEX 32767

/* The squared difference between a value and what a decoder makes of its index c: dq c, moved towards zero
 * by off = dq BIN_CENTER - dh. */
static ALWAYS_INLINE float dequantised_error(float x, int32_t c, float dq, float off) {
  const float cf = (float)c;
  const float d = x - dq * cf + (cf > 0.0f ? off : (cf < 0.0f ? -off : 0.0f));
  return d * d;
}

/* One row of a subband quantised: zero inside the zero bin [-h, h], else the bin counted outward from its
 * edge and capped at 32767 in size; written without branches so that it vectorises. The squared differences
 * between the values and what a decoder makes of their indices (bin width dq, half zero bin dh, bin centre
 * BIN_CENTER) are added to err. Returns whether an index reached 32767, where the cap may have cut it. */
static int quantize_row(int32_t *restrict out, const float *restrict fp, int n, float Q, float h, float dq, float dh,
                        double *err) {
  int capped = 0;
  for (int col = 0; col < n; col++) {
    const float x = fp[col];
    float tp = (x - h) / Q, tn = (x + h) / Q;
    capped |= (tp >= 32766.0f) | (tn <= -32766.0f);
    tp = tp > 0.0f ? tp : 0.0f;
    tp = tp < 32766.0f ? tp : 32766.0f;
    tn = tn < 0.0f ? tn : 0.0f;
    tn = tn > -32766.0f ? tn : -32766.0f;
    const int32_t up = (int32_t)tp + 1, down = (int32_t)tn - 1;
    out[col] = x > h ? up : (x < -h ? down : 0);
  }
  /* The row's error, in eight float lanes as row_energy sums. */
  const float off = dq * BIN_CENTER - dh;
  float e[8] = {0};
  int col = 0;
  for (; col + 8 <= n; col += 8)
    for (int j = 0; j < 8; j++) e[j] += dequantised_error(fp[col + j], out[col + j], dq, off);
  double sum = 0.0;
  for (; col < n; col++) sum += dequantised_error(fp[col], out[col], dq, off);
  for (int j = 0; j < 8; j++) sum += e[j];
  *err += sum;
  return capped;
}

static void set_bin_widths(QUANT_VALS *qv, double q, const int *K0, int nK0) {
  for (int k = 0; k < MAX_SUBBANDS; k++) {
    qv->qbss[k] = 0.0f;
    qv->qzbs[k] = 0.0f;
  }
  for (int i = 0; i < nK0; i++) {
    int k = K0[i];
    qv->qbss[k] = (float)(qv->qbss_t[k] / q);
    qv->qzbs[k] = 1.2f * qv->qbss[k];
  }
}

/* Whether every subband the formula codes has a finite, nonzero bin width. */
static int widths_usable(const QUANT_VALS *qv, const int *K0, int nK0) {
  for (int i = 0; i < nK0; i++)
    if (!(qv->qbss[K0[i]] > 0.0f && qv->qbss[K0[i]] < INFINITY)) return 0;
  return 1;
}

static float subband_max_abs(const float *fip, int width, const Q_TREE *q) {
  float m = 0.0f;
  for (int row = 0; row < q->leny; row++) {
    const float *fp = fip + (size_t)(q->y + row) * (size_t)width + q->x;
    for (int col = 0; col < q->lenx; col++) {
      const float a = fabsf(fp[col]);
      m = a > m ? a : m;
    }
  }
  return m;
}

/* Whether a common factor q gives every coded subband a finite, nonzero bin width that quantises its largest
 * magnitude to an index of at most MAX_INDEX, computed as quantize_row computes it. */
static int indices_in_range(double q, const QUANT_VALS *qv, const int *K0, int nK0, const float *maxabs) {
  for (int i = 0; i < nK0; i++) {
    const int k = K0[i];
    const float Q = (float)(qv->qbss_t[k] / q), h = (1.2f * Q) / 2.0f;
    if (!(Q > 0.0f && Q < INFINITY)) return 0;
    if (maxabs[k] > h && !((maxabs[k] - h) / Q < (float)MAX_INDEX)) return 0;
  }
  return 1;
}

/* Sum of squares over a row, in eight float lanes that the compiler keeps in vectors. */
static double row_energy(const float *x, int n) {
  float e[8] = {0};
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; j++) e[j] += x[i + j] * x[i + j];
  double s = 0.0;
  for (; i < n; i++) s += (double)x[i] * (double)x[i];
  for (int j = 0; j < 8; j++) s += e[j];
  return s;
}

/* A value as the stream stores it (scale16) and a decoder reads it back. */
static float as_stored(float value) {
  unsigned char scale;
  unsigned short v;
  if (scale16(value, &scale, &v)) return value;
  float r = (float)v;
  for (int i = 0; i < scale; i++) r /= 10.0f;
  return r;
}

/* Quantises the coded subbands into sip; returns whether an index may have been capped. err[k] receives the
 * squared error a decoder leaves in subband k of those numbered below NUM_SUBBANDS: of its dequantised values,
 * or, for a subband left out, its whole energy. */
static int quantize_bands(int32_t *sip, long long *ocmp_siz, double *err, const QUANT_VALS *qv, const Q_TREE *qt,
                          const float *fip, int width) {
  int32_t *sptr = sip;
  int capped = 0;
  for (int k = 0; k < NUM_SUBBANDS; k++) {
    err[k] = 0.0;
    const float Q = qv->qbss[k];
    if (Q == 0.0f) {
      for (int row = 0; row < qt[k].leny; row++)
        err[k] += row_energy(fip + (size_t)(qt[k].y + row) * (size_t)width + qt[k].x, qt[k].lenx);
      continue;
    }
    const float h = qv->qzbs[k] / 2.0f, dq = as_stored(Q), dh = as_stored(qv->qzbs[k]) / 2.0f;
    for (int row = 0; row < qt[k].leny; row++) {
      capped |= quantize_row(sptr, fip + (size_t)(qt[k].y + row) * (size_t)width + qt[k].x, qt[k].lenx, Q, h, dq,
                             dh, &err[k]);
      sptr += qt[k].lenx;
    }
  }
  *ocmp_siz = sptr - sip;
  return capped;
}

/* The size ratios, provisional widths and deviations the rate formula works from. */
typedef struct {
  float m[NUM_SUBBANDS], sigma[NUM_SUBBANDS];
  int K0[NUM_SUBBANDS], nK0;
} RATE_MODEL;

/* The standard's common factor q for rate r, whose subbands of too little deviation for the bins it gives are
 * left out of the sum in turn. Where those left hold less than the formula's least size ratio (0.004) it sets q
 * to 1 whatever the rate: for a picture whose subbands with variance hold less from the start, the one stream
 * it codes at every rate; otherwise the set shrank because the rate is too low, and *honoured is 0, since q = 1
 * would give finer bins, and a larger stream, than the higher rates the formula follows. */
static double rate_factor(const QUANT_VALS *qv, const RATE_MODEL *rm, double r, int *honoured) {
  int K[NUM_SUBBANDS], nK = rm->nK0;
  memcpy(K, rm->K0, sizeof K);
  double q, S0 = -1.0;
  for (;;) {
    double S = 0.0, P = 1.0;
    for (int i = 0; i < nK; i++) {
      int k = K[i];
      S += rm->m[k];
      P *= pow((double)rm->sigma[k] / qv->qbss_t[k], (double)rm->m[k]);
    }
    if (S0 < 0.0) S0 = S;
    if (S < 0.004)
      q = 1.0;
    else
      q = (pow(2.0, r / S - 1.0) / 2.5) / pow(P, 1.0 / S);
    int nk2 = 0, removed = 0;
    for (int i = 0; i < nK; i++) {
      int k = K[i];
      if (qv->qbss_t[k] / q >= 5.0 * rm->sigma[k])
        removed = 1;
      else
        K[nk2++] = k;
    }
    nK = nk2;
    if (!removed) {
      *honoured = S >= 0.004 || S0 < 0.004;
      return q;
    }
  }
}

/* The lowest rate above `below` (a rate the formula does not honour) that it honours, found by halving the
 * interval between them down to two neighbouring floats: the float just below it is not honoured (FLT_MAX where no
 * finite rate is). */
static float lowest_rate(const QUANT_VALS *qv, const RATE_MODEL *rm, float below) {
  int honoured = 0;
  float lo = below, hi = below;
  while (!honoured) {
    if (!(hi < FLT_MAX / 2.0f)) return FLT_MAX;
    lo = hi;
    hi *= 2.0f;
    rate_factor(qv, rm, hi, &honoured);
  }
  for (;;) {
    const float mid = lo + (hi - lo) / 2.0f;
    if (!(mid > lo && mid < hi)) break;
    rate_factor(qv, rm, mid, &honoured);
    if (honoured)
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

float wsq_float_rate(double bitrate) {
  /* Rounded to the nearest float: past FLT_MAX by less than half its last place is FLT_MAX (its shortest
   * decimal text, 3.4028235e38, among them), from there on an infinity. */
  const double overflow = 0x1.ffffffp127;
  if (bitrate >= overflow) return INFINITY;
  if (bitrate <= -overflow) return -INFINITY;
  if (bitrate > FLT_MAX) return FLT_MAX;
  if (bitrate < -FLT_MAX) return -FLT_MAX;
  return (float)bitrate;
}

/* The shortest decimal text of a rate that reads back as that very float, whether read as a float or as a double
 * then narrowed, as the rate setting is. */
static void rate_text(char *text, size_t size, float rate) {
  for (int digits = 1; digits <= 9; digits++) {
    snprintf(text, size, "%.*g", digits, (double)rate);
    if (strtof(text, NULL) == rate && wsq_float_rate(strtod(text, NULL)) == rate) return;
  }
}

/* Chooses the bin widths and quantises the coded subbands into sip (room for width x height values). Returns 0,
 * or, for a rate below the lowest the formula honours for the picture, that lowest rate, quantising nothing. */
static float quantize_with_widths(int32_t *sip, long long *ocmp_siz, double *err, QUANT_VALS *qv,
                                  const Q_TREE *qt, const float *fip, int width) {
  static const float A52[8] = {1.32f, 1.08f, 1.42f, 1.08f, 1.32f, 1.42f, 1.08f, 1.08f};
  float A[NUM_SUBBANDS];
  RATE_MODEL rm;
  rm.nK0 = 0;
  for (int k = 0; k < NUM_SUBBANDS; k++) {
    A[k] = k < 52 ? 1.0f : A52[k - 52];
    rm.m[k] = k < 4 ? 1.0f / 1024.0f : (k < 51 ? 1.0f / 256.0f : 1.0f / 16.0f);
    /* A subband of near-constant values away from zero (1-pixel stripes put all of a picture into one)
     * carries the picture though its variance is 0: its spread about zero, which the quantiser sees, stands
     * in for the variance. */
    const float var = qv->var[k] < 1.01f && qv->msq[k] >= 1.01f ? qv->msq[k] : qv->var[k];
    if (var < 1.01f) {
      qv->qbss_t[k] = 0.0f;
    } else {
      qv->qbss_t[k] = k < 4 ? 1.0f : 10.0f / (A[k] * logf(var));
      rm.K0[rm.nK0++] = k;
    }
    rm.sigma[k] = sqrtf(var > 0.0f ? var : 0.0f);
  }
  const int *K0 = rm.K0, nK0 = rm.nK0;
  int honoured;
  double q = rate_factor(qv, &rm, qv->r, &honoured);
  if (!honoured) return lowest_rate(qv, &rm, qv->r);
  set_bin_widths(qv, q, K0, nK0);
  const int capped = quantize_bands(sip, ocmp_siz, err, qv, qt, fip, width);
  /* Where few subbands have variance the formula's q grows without bound: the bins shrink until indices
   * leave the coder's range, or until a width rounds to zero and its subband drops out of the stream. q is
   * then lowered to the largest value that keeps every coded subband's width nonzero and its indices in
   * range. */
  if (!capped && widths_usable(qv, K0, nK0)) return 0.0f;
  float maxabs[NUM_SUBBANDS] = {0};
  for (int i = 0; i < nK0; i++) maxabs[K0[i]] = subband_max_abs(fip, width, &qt[K0[i]]);
  if (indices_in_range(q, qv, K0, nK0, maxabs)) return 0.0f;
  double bound = 0.0;
  for (int i = 0; i < nK0; i++) {
    const int k = K0[i];
    if (maxabs[k] <= 0.0f) continue;
    /* The index of x is trunc(x / Q - 0.6) + 1: in range while x / Q < MAX_INDEX + 0.6. */
    const double qk = (MAX_INDEX + 0.6) * qv->qbss_t[k] / maxabs[k];
    if (bound == 0.0 || qk < bound) bound = qk;
  }
  q = bound;
  for (int i = 0; i < 64 && !indices_in_range(q, qv, K0, nK0, maxabs); i++) q *= 1.0 - 1.0 / (1 << 20);
  for (int i = 0; i < 2200 && !indices_in_range(q, qv, K0, nK0, maxabs); i++) q *= 0.5;
  set_bin_widths(qv, q, K0, nK0);
  quantize_bands(sip, ocmp_siz, err, qv, qt, fip, width);
  return 0.0f;
}

/* Quantises as quantize_with_widths does; then a subband whose bin widths the table cannot store (a width of
 * 65535 or more, which the formula gives a subband of little variance at a low rate) is left out of the stream
 * when every index of it is zero, as a decoder draws such a subband alike either way. Returns the first
 * subband that cannot be left out so, or -1; *lowest receives quantize_with_widths' answer, and a rate it
 * refuses quantises nothing. */
static int quantize_wsq(int32_t *sip, long long *ocmp_siz, double *err, QUANT_VALS *qv, const Q_TREE *qt,
                        const float *fip, int width, float *lowest) {
  if ((*lowest = quantize_with_widths(sip, ocmp_siz, err, qv, qt, fip, width)) > 0.0f) return -1;
  int left_out = 0;
  for (int k = 0; k < NUM_SUBBANDS; k++) {
    unsigned char scale;
    unsigned short value;
    if (qv->qbss[k] == 0.0f ||
        (scale16(qv->qbss[k], &scale, &value) == 0 && scale16(qv->qzbs[k], &scale, &value) == 0))
      continue;
    if (!(subband_max_abs(fip, width, &qt[k]) <= qv->qzbs[k] / 2.0f)) return k;
    qv->qbss[k] = 0.0f;
    qv->qzbs[k] = 0.0f;
    left_out = 1;
  }
  if (left_out) quantize_bands(sip, ocmp_siz, err, qv, qt, fip, width);
  return -1;
}

/* The square of the largest factor by which the synthesis of one line (both halves) can enlarge the root of
 * its values' squared sum: measured over every line length from 2 to 4096 and both orders (6 samples give
 * the largest; from 12 on it is 1.6873). A node's synthesis, along rows and columns, enlarges it by at most
 * this squared. */
#define LINE_GAIN 1.697

/* Whether rectangle a lies inside rectangle b. */
static int inside(int ax, int ay, int alx, int aly, int bx, int by, int blx, int bly) {
  return ax >= bx && ay >= by && ax + alx <= bx + blx && ay + aly <= by + bly;
}

/* An upper bound on the root of the decoded picture's squared error summed over its pixels. A node's
 * synthesis takes its four quarters (subbands, or the outputs of the nodes below it, whose errors are bounded
 * first) and enlarges the root of their summed squared errors by at most LINE_GAIN^2 (err[k] for the subbands
 * that may be coded, the whole energy of those never coded). Then up to half a grey level a pixel for the
 * decoder's rounding, and 0.1 more for the stored mean, scale and bin widths and for float arithmetic. */
static double error_bound(const double *err, const W_TREE *wt, const Q_TREE *qt, const float *fip, int width,
                          float r_scale, size_t num_pix) {
  /* The node just above each subband and each node: the smallest node holding it (nodes are nested). */
  double acc[W_TREELEN] = {0};
  int parent[W_TREELEN], order[W_TREELEN];
  for (int n = 0; n < W_TREELEN; n++) {
    parent[n] = -1;
    for (int m = 0; m < W_TREELEN; m++)
      if (m != n && inside(wt[n].x, wt[n].y, wt[n].lenx, wt[n].leny, wt[m].x, wt[m].y, wt[m].lenx, wt[m].leny) &&
          (long long)wt[m].lenx * wt[m].leny > (long long)wt[n].lenx * wt[n].leny &&
          (parent[n] < 0 || (long long)wt[m].lenx * wt[m].leny < (long long)wt[parent[n]].lenx * wt[parent[n]].leny))
        parent[n] = m;
    order[n] = n;
  }
  for (int k = 0; k < Q_TREELEN; k++) {
    double e = 0.0;
    if (k < NUM_SUBBANDS)
      e = err[k];
    else
      for (int row = 0; row < qt[k].leny; row++)
        e += row_energy(fip + (size_t)(qt[k].y + row) * (size_t)width + qt[k].x, qt[k].lenx);
    int above = -1;
    for (int m = 0; m < W_TREELEN; m++)
      if (inside(qt[k].x, qt[k].y, qt[k].lenx, qt[k].leny, wt[m].x, wt[m].y, wt[m].lenx, wt[m].leny) &&
          (above < 0 || (long long)wt[m].lenx * wt[m].leny < (long long)wt[above].lenx * wt[above].leny))
        above = m;
    if (above >= 0) acc[above] += e;
  }
  /* The nodes from the smallest up, so that each is done before the node above it. */
  for (int i = 1; i < W_TREELEN; i++)
    for (int j = i; j > 0 && (long long)wt[order[j]].lenx * wt[order[j]].leny <
                                 (long long)wt[order[j - 1]].lenx * wt[order[j - 1]].leny;
         j--) {
      const int t = order[j];
      order[j] = order[j - 1];
      order[j - 1] = t;
    }
  double root = 0.0;
  for (int i = 0; i < W_TREELEN; i++) {
    const int n = order[i];
    const double out = LINE_GAIN * LINE_GAIN * acc[n];
    if (parent[n] >= 0) acc[parent[n]] += out;
    else root += out;
  }
  return (double)r_scale * sqrt(root) + 0.6 * sqrt((double)num_pix);
}

/* The decoded stream's squared error against the picture, summed over its pixels; -1 when it does not decode
 * to the picture's size. */
static double decoded_error(const unsigned char *stream, int len, const unsigned char *px, size_t n) {
  unsigned char *out = NULL;
  int w = 0, h = 0, d, ppi, lossy, encoder, software;
  if (wsq_decode_mem(&out, &w, &h, &d, &ppi, &lossy, &encoder, &software, stream, len) != 0) return -1.0;
  if ((size_t)w * (size_t)h != n) {
    free(out);
    return -1.0;
  }
  uint64_t sse = 0;
  for (size_t i = 0; i < n; i++) {
    const int e = (int)px[i] - (int)out[i];
    sse += (uint64_t)(e * e);
  }
  free(out);
  return (double)sse;
}

static void quant_block_sizes(long long *s1, long long *s2, long long *s3, const QUANT_VALS *qv,
                              const Q_TREE *qt) {
  long long b[3] = {0, 0, 0};
  for (int k = 0; k < NUM_SUBBANDS; k++) {
    if (qv->qbss[k] == 0.0f) continue;
    int blk = k < 19 ? 0 : (k < 52 ? 1 : 2);
    b[blk] += (long long)qt[k].lenx * qt[k].leny;
  }
  *s1 = b[0];
  *s2 = b[1];
  *s3 = b[2];
}

/* ---- Segment writers ---- */

/* Exponent byte and 16-bit value of a non-negative number; fails when the value does not fit. */
static int scale16(float value, unsigned char *oscale, unsigned short *ovalue) {
  if (!(value > 0.0f)) {
    *oscale = 0;
    *ovalue = 0;
    return 0;
  }
  if (!(value < 65535.0f)) return -1;
  int count = 0;
  while (value < 65535.0f && count < 255) {
    value *= 10.0f;
    count++;
  }
  *oscale = (unsigned char)(count - 1);
  *ovalue = (unsigned short)((double)value / 10.0 + 0.5);
  return 0;
}

static int putc_scaled16(float value, unsigned char *odata, int oalloc, int *olen) {
  unsigned char scale = 0;
  unsigned short v = 0;
  scale16(value, &scale, &v); /* frame values (mean, scale) always fit */
  int ret = putc_byte(scale, odata, oalloc, olen);
  if (ret) return ret;
  return putc_ushort(v, odata, oalloc, olen);
}

static int putc_transform_table(unsigned char *odata, int oalloc, int *olen) {
  int ret;
  if ((ret = putc_ushort(DTT_WSQ, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_ushort(58, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_byte(9, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_byte(7, odata, oalloc, olen)) != 0) return ret;
  for (int series = 0; series < 2; series++) {
    const float *f = series == 0 ? lofilt : hifilt;
    int first = series == 0 ? 4 : 3, last = series == 0 ? 8 : 6;
    for (int i = first; i <= last; i++) {
      unsigned char sign = f[i] < 0.0f;
      float mag = fabsf(f[i]);
      unsigned char scale = 0;
      unsigned int value = 0;
      if (mag != 0.0f) {
        if ((double)mag >= 4294967295.0) {
          fprintf(stderr, series == 0 ? "ERROR: putc_transform_table : lofilt[%d] too high at %f\n"
                                      : "ERROR: putc_transform_table : hifilt[%d] too high at %f\n",
                  i, (double)f[i]);
          return series == 0 ? -82 : -83;
        }
        int count = 0;
        while ((double)mag < 4294967295.0 && count < 255) {
          mag = (float)((double)mag * 10.0);
          count++;
        }
        scale = (unsigned char)(count - 1);
        value = (unsigned int)(uint64_t)((double)mag / 10.0 + 0.5);
      }
      if ((ret = putc_byte(sign, odata, oalloc, olen)) != 0) return ret;
      if ((ret = putc_byte(scale, odata, oalloc, olen)) != 0) return ret;
      if ((ret = putc_uint(value, odata, oalloc, olen)) != 0) return ret;
    }
  }
  return 0;
}

static int putc_quantization_table(const QUANT_VALS *qv, unsigned char *odata, int oalloc, int *olen) {
  int ret;
  if ((ret = putc_ushort(DQT_WSQ, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_ushort(389, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_byte(2, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_ushort(44, odata, oalloc, olen)) != 0) return ret;
  for (int k = 0; k < MAX_SUBBANDS; k++) {
    unsigned char qs = 0, zs = 0;
    unsigned short qv16 = 0, zv16 = 0;
    if (k < NUM_SUBBANDS && qv->qbss[k] != 0.0f) {
      if (scale16(qv->qbss[k], &qs, &qv16)) {
        fprintf(stderr, "ERROR : putc_quantization_table : Q[%d] too high at %f\n", k, (double)qv->qbss[k]);
        return -86;
      }
      if (scale16(qv->qzbs[k], &zs, &zv16)) {
        fprintf(stderr, "ERROR : putc_quantization_table : Z[%d] too high at %f\n", k, (double)qv->qzbs[k]);
        return -87;
      }
    }
    if ((ret = putc_byte(qs, odata, oalloc, olen)) != 0) return ret;
    if ((ret = putc_ushort(qv16, odata, oalloc, olen)) != 0) return ret;
    if ((ret = putc_byte(zs, odata, oalloc, olen)) != 0) return ret;
    if ((ret = putc_ushort(zv16, odata, oalloc, olen)) != 0) return ret;
  }
  return 0;
}

static int putc_frame_header_wsq(int width, int height, float m_shift, float r_scale, unsigned char *odata,
                                 int oalloc, int *olen) {
  int ret;
  if ((ret = putc_ushort(SOF_WSQ, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_ushort(17, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_byte(0, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_byte(255, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_ushort((unsigned short)height, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_ushort((unsigned short)width, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_scaled16(m_shift, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_scaled16(r_scale, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_byte(2, odata, oalloc, olen)) != 0) return ret;
  return putc_ushort(WSQ_SOFTWARE_IMPLEMENTATION_NUMBER, odata, oalloc, olen);
}

static int putc_block_header(unsigned char table, unsigned char *odata, int oalloc, int *olen) {
  int ret;
  if ((ret = putc_ushort(SOB_WSQ, odata, oalloc, olen)) != 0) return ret;
  if ((ret = putc_ushort(3, odata, oalloc, olen)) != 0) return ret;
  return putc_byte(table, odata, oalloc, olen);
}

/* ---- Huffman tables ---- */

/* Whether eight coefficients are all zero: long zero runs are skipped eight at a time. */
static inline int zeros8(const int32_t *s) {
  return (s[0] | s[1] | s[2] | s[3] | s[4] | s[5] | s[6] | s[7]) == 0;
}

/* Calls emit(category, raw bits, raw length) for every coded item of a block of coefficients. */
#define WALK_BLOCK(sip, n, EMIT)                                                                         \
  do {                                                                                                   \
    long long _i = 0, _n = (n);                                                                          \
    while (_i < _n) {                                                                                    \
      int32_t _v = (sip)[_i];                                                                            \
      if (_v != 0) {                                                                                     \
        if (_v >= -73 && _v <= MAX_HUFFCOEFF) {                                                          \
          EMIT(_v + 180, 0u, 0);                                                                         \
        } else if (_v > 0) {                                                                             \
          if (_v <= 255) EMIT(101, (unsigned)_v, 8);                                                     \
          else EMIT(103, (unsigned)_v, 16);                                                              \
        } else {                                                                                         \
          if (_v >= -255) EMIT(102, (unsigned)-_v, 8);                                                   \
          else EMIT(104, (unsigned)-_v, 16);                                                             \
        }                                                                                                \
        _i++;                                                                                            \
        continue;                                                                                        \
      }                                                                                                  \
      unsigned _run = 0;                                                                                 \
      while (_i + 8 <= _n && _run <= 65535u - 8u && zeros8((sip) + _i)) {                                \
        _run += 8;                                                                                       \
        _i += 8;                                                                                         \
      }                                                                                                  \
      while (_i < _n && (sip)[_i] == 0 && _run < 65535u) {                                               \
        _run++;                                                                                          \
        _i++;                                                                                            \
      }                                                                                                  \
      if (_run <= MAX_HUFFZRUN) EMIT((int)_run, 0u, 0);                                                  \
      else if (_run <= 255) EMIT(105, _run, 8);                                                          \
      else EMIT(106, _run, 16);                                                                          \
    }                                                                                                    \
  } while (0)

void wsq_block_items(const int32_t *sip, long long n, void (*emit)(void *ctx, int cat, unsigned bits, int len),
                     void *ctx) {
#define CALLBACK_EMIT(cat, bits, len) emit(ctx, (cat), (bits), (len))
  WALK_BLOCK(sip, n, CALLBACK_EMIT);
#undef CALLBACK_EMIT
}

/* The coded items of a block, each as its category (bits 0-8), raw length (bits 9-13) and raw bits (from
 * bit 16), counted by category; the number of items, at most n. */
static long long block_items(uint32_t *items, long long *counts, const int32_t *sip, long long n) {
  long long k = 0;
#define ITEM_EMIT(cat, bits, len)                                                                        \
  do {                                                                                                   \
    counts[(cat)]++;                                                                                     \
    items[k++] = (uint32_t)(cat) | ((uint32_t)(len) << 9) | ((uint32_t)(bits) << 16);                    \
  } while (0)
  WALK_BLOCK(sip, n, ITEM_EMIT);
#undef ITEM_EMIT
  counts[NUM_CATEGORIES - 1]++; /* the reserved code point, once a block */
  return k;
}

typedef struct {
  unsigned char *out;
  long long alloc, len;
  uint32_t acc;
  int nbits;
  int overflow;
} BIT_WRITER;

static inline void put_out_byte(BIT_WRITER *bw, unsigned char b) {
  if (bw->len + 2 > bw->alloc) {
    bw->overflow = 1;
    return;
  }
  bw->out[bw->len++] = b;
  if (b == 0xFF) bw->out[bw->len++] = 0x00;
}

static inline void write_bits(BIT_WRITER *bw, unsigned int code, int size) {
  bw->acc = (bw->acc << size) | (code & ((1u << size) - 1u));
  bw->nbits += size;
  while (bw->nbits >= 8) {
    bw->nbits -= 8;
    put_out_byte(bw, (unsigned char)(bw->acc >> bw->nbits));
  }
}

static void flush_bits(BIT_WRITER *bw) {
  if (bw->nbits > 0) {
    int fill = 8 - bw->nbits;
    write_bits(bw, (1u << fill) - 1u, fill);
  }
}

static int compress_block(unsigned char *outbuf, long long alloc, long long *obytes, const uint32_t *items,
                          long long n, const HUFFCODE *t) {
  BIT_WRITER bw = {outbuf, alloc, 0, 0, 0, 0};
  for (long long i = 0; i < n; i++) {
    const uint32_t item = items[i];
    const unsigned cat = item & 0x1FFu, len = (item >> 9) & 0x1Fu;
    write_bits(&bw, t[cat].code, t[cat].size);
    if (len > 0) write_bits(&bw, item >> 16, (int)len);
  }
  flush_bits(&bw);
  if (bw.overflow) return -14; /* the caller reports it */
  *obytes = bw.len;
  return 0;
}

/* Table 0 and block 1, table 1 and blocks 2 and 3, each block coded in huff_buf and appended. The blocks are
 * walked once, into items (room for one per coefficient), from which the tables are counted and the blocks
 * coded. */
static int put_blocks(const int32_t *qdata, const long long bs[3], uint32_t *items, unsigned char *huff_buf,
                      long long huff_alloc, unsigned char *odata, int oalloc, int *olen) {
  HUFFCODE table[NUM_CATEGORIES - 1];
  unsigned char huffbits[MAX_HUFFBITS], huffvalues[MAX_HUFFCOUNTS_WSQ + 1];
  long long freq[NUM_CATEGORIES], nitems[3];
  uint32_t *first[3];
  const int32_t *blk = qdata;
  uint32_t *next = items;
  int ret;
  for (int b = 0; b < 3; b++) {
    if (b < 2) {
      /* Table 0 counts block 1; table 1 blocks 2 and 3. */
      memset(freq, 0, sizeof freq);
      for (int c = b; c < (b == 0 ? 1 : 3); c++) {
        first[c] = next;
        nitems[c] = block_items(next, freq, blk, bs[c]);
        next += nitems[c];
        blk += bs[c];
      }
      gen_huffman_table(table, huffbits, huffvalues, freq, NUM_CATEGORIES - 1);
      if ((ret = putc_huffman_table(DHT_WSQ, (unsigned char)b, huffbits, huffvalues, odata, oalloc, olen)) != 0)
        return ret;
    }
    long long nbytes;
    if ((ret = compress_block(huff_buf, huff_alloc, &nbytes, first[b], nitems[b], table)) != 0) return ret;
    if ((ret = putc_block_header(b == 0 ? 0 : 1, odata, oalloc, olen)) != 0) return ret;
    if ((ret = putc_bytes(huff_buf, (int)nbytes, odata, oalloc, olen)) != 0) return ret;
  }
  return 0;
}

__thread WSQ_ENCODER_TAP *wsq_encoder_tap = NULL;

static void tap_encode(WSQ_ENCODER_TAP *tap, const float *fdata, size_t num_pix, int w, int h,
                       const QUANT_VALS *qv) {
  if (tap->coeffs == NULL || tap->capacity < num_pix) return;
  memcpy(tap->coeffs, fdata, num_pix * sizeof(float));
  memcpy(tap->q_bin, qv->qbss, sizeof tap->q_bin);
  memcpy(tap->z_bin, qv->qzbs, sizeof tap->z_bin);
  tap->width = w;
  tap->height = h;
}

/* Every segment from SOI to EOI into wsq_data. */
static int put_stream(const QUANT_VALS *qv, const int32_t *qdata, const long long bs[3], WSQ_CONTEXT *ctx,
                      const char *comment_text, int w, int h, int ppi, float r_bitrate, float m_shift, float r_scale,
                      unsigned char *wsq_data, int alloc, int *wsq_len) {
  int ret;
  if ((ret = putc_ushort(SOI_WSQ, wsq_data, alloc, wsq_len)) != 0) return ret;
  if ((ret = putc_nistcom_wsq(comment_text, w, h, 8, ppi, 1, r_bitrate, wsq_data, alloc, wsq_len)) != 0) return ret;
  if ((ret = putc_transform_table(wsq_data, alloc, wsq_len)) != 0) return ret;
  if ((ret = putc_quantization_table(qv, wsq_data, alloc, wsq_len)) != 0) return ret;
  if ((ret = putc_frame_header_wsq(w, h, m_shift, r_scale, wsq_data, alloc, wsq_len)) != 0) return ret;
  /* The items take the second plane's room, free once the transform is done (both 4 bytes a value). */
  if ((ret = put_blocks(qdata, bs, (uint32_t *)ctx->plane[1], ctx->coded, (long long)w * h, wsq_data, alloc,
                        wsq_len)) != 0)
    return ret;
  return putc_ushort(EOI_WSQ, wsq_data, alloc, wsq_len);
}

int wsq_encode_mem(unsigned char **odata, int *olen, float r_bitrate, const unsigned char *idata, int w,
                   int h, int d, int ppi, const char *comment_text) {
  (void)d;
  debugwsq = 0;
  if (!(r_bitrate > 0.0f) || isinf(r_bitrate)) {
    fprintf(stderr, "ERROR : wsq_encode_mem : invalid bit rate %f: a rate is a finite number of bits a pixel above 0\n",
            (double)r_bitrate);
    return -99;
  }
  if (idata == NULL) {
    fprintf(stderr, "ERROR : wsq_encode_mem : no pixels\n");
    return -99;
  }
  W_TREE w_tree[W_TREELEN];
  Q_TREE q_tree[Q_TREELEN];
  QUANT_VALS quant_vals;
  if (w < 1 || h < 1 || (long long)w * h > WSQ_MAX_PIXELS || w > 65535 || h > 65535 ||
      build_wsq_trees(w_tree, W_TREELEN, q_tree, Q_TREELEN, w, h) != 0) {
    fprintf(stderr, "ERROR : wsq_encode_mem : invalid image size {%d x %d}\n", w, h);
    return -99;
  }
  const size_t num_pix = (size_t)w * (size_t)h;
  /* The planes, coefficients and coded block are the context's, kept for the next call. */
  WSQ_HOLD(ctx);
  if (wsq_work_buffers(ctx, num_pix, (size_t)w) != 0 || wsq_coder_buffers(ctx, num_pix) != 0) {
    wsq_trim_buffers(ctx);
    fprintf(stderr, "ERROR : wsq_encode_1 : malloc : fdata\n");
    return -10;
  }
  float *fdata = ctx->plane[0];
  int32_t *qdata = ctx->coeffs;
  unsigned char *wsq_data = NULL;
  int ret, wsq_len = 0;
  float m_shift, r_scale;
  double spread;
  const int flat = conv_img_2_flt_ret(fdata, &m_shift, &r_scale, &spread, idata, num_pix);
  if ((ret = wsq_decompose(w_tree, fdata, ctx->plane[1], ctx->line, w)) != 0) goto fail;
  quant_vals.r = r_bitrate;
  variance(&quant_vals, q_tree, fdata, w);
  long long qsize;
  double err[NUM_SUBBANDS];
  float lowest;
  const int unstorable = quantize_wsq(qdata, &qsize, err, &quant_vals, q_tree, fdata, w, &lowest);
  if (lowest > 0.0f) {
    char asked[32], taken[32];
    rate_text(asked, sizeof asked, r_bitrate);
    rate_text(taken, sizeof taken, lowest);
    fprintf(stderr,
            "ERROR : wsq_encode_mem : bit rate %s is below %s, the lowest rate taken for this picture (a rate taken "
            "may still fail as any rate may)\n",
            asked, taken);
    ret = -99;
    goto fail;
  }
  char rate[32];
  if (unstorable >= 0) {
    rate_text(rate, sizeof rate, r_bitrate);
    fprintf(stderr,
            "ERROR : wsq_encode_mem : at bit rate %s subband %d needs a bin width of %.2f, more than the stream's "
            "table holds: WSQ cannot hold the picture at this rate\n",
            rate, unstorable, (double)quant_vals.qbss[unstorable]);
    ret = -15;
    goto fail;
  }
  if (wsq_encoder_tap != NULL) tap_encode(wsq_encoder_tap, fdata, num_pix, w, h, &quant_vals);
  /* A stream succeeds only where its decoded picture's squared error is at most half the picture's spread
   * about its mean. Where the bound does not show it, the stream is decoded and the error measured. */
  const double bound = flat ? 0.0 : error_bound(err, w_tree, q_tree, fdata, w, r_scale, num_pix);
  const int doubtful = !flat && bound * bound > 0.5 * spread;
  long long bs[3];
  quant_block_sizes(&bs[0], &bs[1], &bs[2], &quant_vals, q_tree);
  if (bs[0] + bs[1] + bs[2] != qsize) {
    fprintf(stderr, "ERROR : wsq_encode_1 : problem w/quantization block sizes\n");
    ret = -11;
    goto fail;
  }
  const int alloc = (int)num_pix;
  wsq_data = (unsigned char *)malloc(num_pix);
  if (wsq_data == NULL) {
    fprintf(stderr, "ERROR : wsq_encode_1 : malloc : wsq_data\n");
    ret = -12;
    goto fail;
  }
  /* The stream never grows past a byte a pixel: running out of room is the picture's failure, reported
   * as such rather than by the append that found it. */
  putc_overflow_quiet = 1;
  ret = put_stream(&quant_vals, qdata, bs, ctx, comment_text, w, h, ppi, r_bitrate, m_shift, r_scale, wsq_data,
                   alloc, &wsq_len);
  putc_overflow_quiet = 0;
  if (ret == -32 || ret == -33 || ret == -14) {
    rate_text(rate, sizeof rate, r_bitrate);
    fprintf(stderr,
            "ERROR : wsq_encode_mem : the picture is too small or too detailed for bit rate %s: its stream "
            "would pass %d bytes, one a pixel\n",
            rate, alloc);
    goto fail;
  }
  if (ret != 0) goto fail;
  wsq_trim_buffers(ctx);
  /* The work planes are free: a doubtful stream is decoded to measure what it keeps of the picture. */
  if (doubtful) {
    const double sse = decoded_error(wsq_data, wsq_len, idata, num_pix);
    if (sse < 0.0 || sse > 0.5 * spread) {
      rate_text(rate, sizeof rate, r_bitrate);
      if (sse < 0.0)
        fprintf(stderr, "ERROR : wsq_encode_mem : the stream made at bit rate %s does not decode\n", rate);
      else
        fprintf(stderr,
                "ERROR : wsq_encode_mem : at bit rate %s the picture decodes with a mean squared error of %.2f, "
                "more than half its variance of %.2f about its mean: WSQ cannot hold it at this rate\n",
                rate, sse / (double)num_pix, spread / (double)num_pix);
      free(wsq_data);
      return -15;
    }
  }
  *odata = wsq_data;
  *olen = wsq_len;
  return 0;
fail:
  wsq_trim_buffers(ctx);
  free(wsq_data);
  return ret;
}

int image_size(int blocklen, const unsigned char *huffbits1, const unsigned char *huffbits2) {
  /* DTT 58, DQT 389, SOF 17, three SOB 3 each, two DHT headers 3 + 16 each, 20 more for the markers. */
  int tot_size = blocklen + 58 + 389 + 17 + 3 * 3 + 2 * (3 + 16) + 20;
  for (int i = 1; i < MAX_HUFFBITS; i++) tot_size += huffbits1[i] + huffbits2[i];
  return tot_size;
}

/* ---- Re-coding of decoded coefficients ---- */

int quant_block_sizes2(int *oqsize1, int *oqsize2, int *oqsize3, int width, int height) {
  WSQ_HOLD(ctx);
  const DQT_TABLE *dqt = &ctx->dqt;
  if (!dqt->dqt_def) {
    fprintf(stderr, "ERROR: unquantize : quantization table parameters not defined!\n");
    return -92;
  }
  W_TREE wt[W_TREELEN];
  Q_TREE qt[Q_TREELEN];
  if (width < 1 || height < 1 || (long long)width * height > WSQ_MAX_PIXELS ||
      build_wsq_trees(wt, W_TREELEN, qt, Q_TREELEN, width, height) != 0) {
    fprintf(stderr, "ERROR : quant_block_sizes2 : invalid image size {%d x %d}\n", width, height);
    return -99;
  }
  long long b[3] = {0, 0, 0};
  for (int k = 0; k < NUM_SUBBANDS; k++) {
    if (dqt->q_bin[k] == 0.0f) continue;
    b[k < 19 ? 0 : (k < 52 ? 1 : 2)] += (long long)qt[k].lenx * qt[k].leny;
  }
  *oqsize1 = (int)b[0];
  *oqsize2 = (int)b[1];
  *oqsize3 = (int)b[2];
  return 0;
}

int wsq_huffcode_mem(unsigned char *odata, int oalloc, int *olen, const int *qdata, int width, int height,
                     const unsigned char *hdr, int hdr_len, int hgt_pos) {
  if (hdr == NULL || hgt_pos < 0 || hdr_len < 0 || (long long)hgt_pos + 4 > hdr_len) {
    fprintf(stderr, "ERROR : wsq_huffcode_mem : frame size field {%d} outside the header bytes {%d}\n", hgt_pos,
            hdr_len);
    return -100;
  }
  if (width > 65535 || height > 65535) {
    fprintf(stderr, "ERROR : wsq_huffcode_mem : invalid image size {%d x %d}\n", width, height);
    return -99;
  }
  int sizes[3], ret;
  if ((ret = quant_block_sizes2(&sizes[0], &sizes[1], &sizes[2], width, height)) != 0) return ret;
  const long long bs[3] = {sizes[0], sizes[1], sizes[2]};
  int len = 0;
  if ((ret = putc_bytes(hdr, hgt_pos, odata, oalloc, &len)) != 0) return ret;
  if ((ret = putc_ushort((unsigned short)height, odata, oalloc, &len)) != 0) return ret;
  if ((ret = putc_ushort((unsigned short)width, odata, oalloc, &len)) != 0) return ret;
  if ((ret = putc_bytes(hdr + hgt_pos + 4, hdr_len - hgt_pos - 4, odata, oalloc, &len)) != 0) return ret;
  const size_t num_pix = (size_t)width * (size_t)height;
  unsigned char *huff_buf = (unsigned char *)malloc(num_pix);
  uint32_t *items = (uint32_t *)malloc(num_pix * sizeof(uint32_t));
  if (huff_buf == NULL || items == NULL) {
    free(huff_buf);
    free(items);
    fprintf(stderr, "ERROR : wsq_huffcode_1 : malloc : huff_buf\n");
    return -13;
  }
  ret = put_blocks((const int32_t *)qdata, bs, items, huff_buf, (long long)num_pix, odata, oalloc, &len);
  free(items);
  free(huff_buf);
  if (ret == -14) fprintf(stderr, "ERROR : compress_block : coded block overruns huff_buf\n");
  if (ret) return ret;
  if ((ret = putc_ushort(EOI_WSQ, odata, oalloc, &len)) != 0) return ret;
  *olen = len;
  return 0;
}
