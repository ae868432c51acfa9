// Even-length (half-sample symmetric) filter banks in the WSQ decoder: perfect reconstruction of single
// lines against an analysis written here, and a whole stream whose transform table carries an even pair.
#include <gtest/gtest.h>

#include <random>

#include "test_wsq_util.h"
#include "wsq_internal.h"

using namespace wsqtest;

namespace {

const double kS = std::sqrt(0.5);

// An even biorthogonal pair as a stream stores it: the analysis low-pass filter h0 and the analysis
// high-pass filter h1, both complete; h1 is made from the synthesis low-pass filter g0.
struct EvenBank {
  const char *name;
  std::vector<double> h0, h1;
};

EvenBank make_bank(const char *name, std::vector<double> h0, const std::vector<double> &g0) {
  // h1[b + i] = (-1)^(i+1) g0[b + i], antisymmetric about the middle.
  const size_t b = g0.size() / 2;
  std::vector<double> h1(g0.size());
  for (size_t i = 0; i < b; i++) {
    h1[b + i] = ((i & 1) ? 1.0 : -1.0) * g0[b + i];
    h1[b - 1 - i] = -h1[b + i];
  }
  return {name, std::move(h0), h1};
}

std::vector<EvenBank> banks() {
  const std::vector<double> haar = {kS, kS};
  // The spline 2/6 pair: low-pass [1 1] and its dual [-1 1 8 8 1 -1] / 8.
  std::vector<double> six = {-1, 1, 8, 8, 1, -1};
  for (double &v : six) v *= kS / 8;
  return {make_bank("haar", haar, haar), make_bank("2/6", haar, six), make_bank("6/2", six, haar)};
}

// The synthesis filters the decoder forms from the right halves of h0 and h1.
void synthesis_filters(const EvenBank &bank, std::vector<float> &lo, std::vector<float> &hi) {
  const size_t a = bank.h0.size() / 2, b = bank.h1.size() / 2;
  hi.assign(bank.h0.size(), 0.0f);
  lo.assign(bank.h1.size(), 0.0f);
  for (size_t i = 0; i < a; i++) {
    hi[a + i] = (float)(((i & 1) ? -1.0 : 1.0) * bank.h0[a + i]);
    hi[a - 1 - i] = -hi[a + i];
  }
  for (size_t i = 0; i < b; i++) {
    lo[b + i] = (float)(((i & 1) ? 1.0 : -1.0) * bank.h1[b + i]);
    lo[b - 1 - i] = lo[b + i];
  }
}

// Analysis of one line of n samples read with stride: half-sample symmetric extension, both outputs taken
// at the even samples, v[j] = sum h[k] x[j + k - (L/2 - 1)]; ceil(n/2) low-pass values then floor(n/2)
// high-pass values, or the high-pass values first when inv is set.
void analyse_line(const EvenBank &bank, const float *x, size_t stride, int n, int inv, float *out,
                  size_t ostride) {
  auto at = [&](long j) {
    long p = j % (2L * n);
    if (p < 0) p += 2L * n;
    if (p >= n) p = 2L * n - 1 - p;
    return (double)x[(size_t)p * stride];
  };
  auto filter = [&](const std::vector<double> &h, long j) {
    double s = 0;
    const long L = (long)h.size();
    for (long k = 0; k < L; k++) s += h[(size_t)k] * at(j + k - (L / 2 - 1));
    return s;
  };
  const int nl = (n + 1) / 2, nh = n / 2;
  std::vector<float> tmp((size_t)n);
  for (int i = 0; i < nl; i++) tmp[(size_t)(inv ? nh + i : i)] = (float)filter(bank.h0, 2L * i);
  for (int i = 0; i < nh; i++) tmp[(size_t)(inv ? i : nl + i)] = (float)filter(bank.h1, 2L * i);
  for (int i = 0; i < n; i++) out[(size_t)i * ostride] = tmp[(size_t)i];
}

// Scaled value of a transform table: sign byte, exponent 9, 32-bit magnitude.
void put_tap(Bytes &s, double v) {
  s.push_back(v < 0 ? 1 : 0);
  s.push_back(9);
  uint32_t m = (uint32_t)std::llround(std::fabs(v) * 1e9);
  for (int sh = 24; sh >= 0; sh -= 8) s.push_back((unsigned char)(m >> sh));
}

Bytes dtt_segment(const EvenBank &bank) {
  const size_t a = bank.h0.size() / 2, b = bank.h1.size() / 2;
  const size_t len = 4 + 6 * (a + b);
  Bytes s = {0xFF, 0xA4, (unsigned char)(len >> 8), (unsigned char)len, (unsigned char)bank.h0.size(),
             (unsigned char)bank.h1.size()};
  for (size_t i = 0; i < a; i++) put_tap(s, bank.h0[a + i]);
  for (size_t i = 0; i < b; i++) put_tap(s, bank.h1[b + i]);
  return s;
}

}  // namespace

TEST(WsqEvenFilters, LineSynthesisInvertsTheAnalysis) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> val(-100.0f, 100.0f);
  const int lengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 31, 64, 97};
  const int kLines = 3;
  for (const EvenBank &bank : banks()) {
    std::vector<float> lo, hi;
    synthesis_filters(bank, lo, hi);
    for (int n : lengths)
      for (int inv = 0; inv < 2; inv++) {
        SCOPED_TRACE(std::string(bank.name) + " n=" + std::to_string(n) + " inv=" + std::to_string(inv));
        // kLines lines as the rows of a plane, and the same lines as its columns (transposed plane).
        std::vector<float> x((size_t)kLines * n), rows(x.size()), cols(x.size());
        for (float &v : x) v = val(rng);
        for (int l = 0; l < kLines; l++) {
          analyse_line(bank, &x[(size_t)l * n], 1, n, inv, &rows[(size_t)l * n], 1);
          analyse_line(bank, &x[(size_t)l * n], 1, n, inv, &cols[(size_t)l], kLines);
        }
        LINE_PLAN plan = {};
        ASSERT_EQ(plan_synthesis(&plan, n, inv, lo.data(), (int)lo.size(), hi.data(), (int)hi.size()), 0);
        std::vector<float> out_rows(x.size()), out_cols(x.size());
        plan_apply_rows(&plan, rows.data(), out_rows.data(), n, 0, 0, n, kLines);
        plan_apply_cols(&plan, cols.data(), out_cols.data(), kLines, 0, 0, kLines, n);
        plan_free(&plan);
        for (int l = 0; l < kLines; l++)
          for (int m = 0; m < n; m++) {
            const float want = x[(size_t)l * n + m];
            ASSERT_NEAR(out_rows[(size_t)l * n + m], want, 2e-4f) << "row " << l << " sample " << m;
            ASSERT_NEAR(out_cols[(size_t)m * kLines + l], want, 2e-4f) << "column " << l << " sample " << m;
          }
      }
  }
}

// A whole stream: the image is decomposed here with an even pair over the decoder's tree, quantised with
// a fine bin width, coded by the coefficient coder and decoded again. The image is a sum of a random row
// profile and a random column profile: every subband but the high-high ones carries detail, and those
// vanish, so that leaving subbands 60 to 63 uncoded loses nothing.
TEST(WsqEvenFilters, StreamWithAnEvenPairDecodes) {
  const int w = 101, h = 77;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> half(0, 127);
  std::vector<int> col_profile(w), row_profile(h);
  for (int &v : col_profile) v = half(rng);
  for (int &v : row_profile) v = half(rng);
  Bytes px((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[(size_t)y * w + x] = (unsigned char)(col_profile[x] + row_profile[y]);
  for (const EvenBank &bank : banks()) {
    SCOPED_TRACE(bank.name);
    W_TREE wt[W_TREELEN];
    Q_TREE qt[Q_TREELEN];
    ASSERT_EQ(build_wsq_trees(wt, W_TREELEN, qt, Q_TREELEN, w, h), 0);
    std::vector<float> f((size_t)w * h), tmp(f.size());
    for (size_t i = 0; i < f.size(); i++) f[i] = (float)px[i] - 128.0f;
    for (int node = 0; node < W_TREELEN; node++) {
      const W_TREE &t = wt[node];
      for (int y = 0; y < t.leny; y++) {
        const size_t o = (size_t)(t.y + y) * w + t.x;
        analyse_line(bank, &f[o], 1, t.lenx, t.inv_rw, &tmp[o], 1);
      }
      for (int x = 0; x < t.lenx; x++) {
        const size_t o = (size_t)t.y * w + t.x + x;
        analyse_line(bank, &tmp[o], (size_t)w, t.leny, t.inv_cl, &f[o], (size_t)w);
      }
    }
    // Bin width 0.1 for subbands 0 to 59, no zero bin, bin centre 0: a coefficient c decodes to 0.1 c.
    std::vector<int> q;
    for (int k = 0; k < NUM_SUBBANDS; k++)
      for (int y = 0; y < qt[k].leny; y++)
        for (int x = 0; x < qt[k].lenx; x++) {
          long c = std::lround(f[(size_t)(qt[k].y + y) * w + qt[k].x + x] / 0.1);
          ASSERT_LE(std::labs(c), 65535);
          q.push_back((int)c);
        }
    q.resize((size_t)w * h);
    Bytes hdr = {0xFF, 0xA0};
    Bytes dtt = dtt_segment(bank);
    hdr.insert(hdr.end(), dtt.begin(), dtt.end());
    Bytes dqt = {0xFF, 0xA5, 0x01, 0x85, 0, 0, 0};
    for (int k = 0; k < MAX_SUBBANDS; k++) {
      const bool coded = k < NUM_SUBBANDS;
      Bytes pair = {(unsigned char)(coded ? 1 : 0), 0, (unsigned char)(coded ? 1 : 0), 0, 0, 0};
      dqt.insert(dqt.end(), pair.begin(), pair.end());
    }
    hdr.insert(hdr.end(), dqt.begin(), dqt.end());
    const int hgt_pos = (int)hdr.size() + 6;
    // SOF: black, white, height, width, mean shift 128 and scale 1, encoder 2, software 0.
    Bytes sof = {0xFF, 0xA2, 0, 17, 0, 255, 0, 0, 0, 0, 0, 0, 128, 0, 0, 1, 2, 0, 0};
    hdr.insert(hdr.end(), sof.begin(), sof.end());
    // The block sizes come from the decoder's quantisation table.
    DQT_TABLE &last = *wsq_last_dqt();
    last.dqt_def = 1;
    for (int k = 0; k < MAX_SUBBANDS; k++) last.q_bin[k] = k < NUM_SUBBANDS ? 0.1f : 0.0f;
    Bytes stream(hdr.size() + (size_t)w * h * 4 + 1024);
    int len = 0;
    ASSERT_EQ(wsq_huffcode_mem(stream.data(), (int)stream.size(), &len, q.data(), w, h, hdr.data(),
                               (int)hdr.size(), hgt_pos),
              0);
    stream.resize((size_t)len);

    // Both synthesis paths: these banks' taps do not all pair up, unlike the usual symmetric ones.
    for (int level : {-1, 0}) {
      SCOPED_TRACE(level);
      wsq_set_simd(level);
      Decoded d = decode(stream);
      wsq_set_simd(-1);
      ASSERT_EQ(d.ret, 0);
      ASSERT_EQ(d.w, w);
      ASSERT_EQ(d.h, h);
      EXPECT_EQ(d.ppi, -1);
      int worst = 0;
      for (size_t i = 0; i < px.size(); i++) worst = std::max(worst, std::abs(int(d.pixels[i]) - int(px[i])));
      EXPECT_LE(worst, 1);
    }
  }
}

// Lengths that describe no filter bank are refused with one ERROR line.
TEST(WsqEvenFilters, LengthsThatFormNoBankAreRefused) {
  const Bytes valid = encode(synthetic_image(64, 64), 64, 64, 1.0f);
  ASSERT_FALSE(valid.empty());
  const size_t dtt = first_segment(split_segments(valid), DTT_WSQ)->offset;
  const int cases[][2] = {{0, 7}, {9, 0}, {0, 0}, {9, 8}, {2, 7}, {8, 9}};
  for (const auto &c : cases) {
    Bytes s = valid;
    s[dtt + 4] = (unsigned char)c[0];
    s[dtt + 5] = (unsigned char)c[1];
    testing::internal::CaptureStderr();
    Decoded d = decode(s);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.ret, -98) << c[0] << "/" << c[1];
    EXPECT_EQ(count_lines(err), 1) << err;
    EXPECT_EQ(count_lines(err, "ERROR"), 1) << err;
  }
}
