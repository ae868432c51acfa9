// WSQ encoding: real fingerprint at two bit rates, NISTCOM contents, degenerate images and settings.
#include <gtest/gtest.h>

#include <cfloat>
#include <map>

#include "test_wsq_util.h"
#include "wsq_internal.h"

using namespace wsqtest;

namespace {

std::vector<std::pair<std::string, std::string>> nistcom_items(const Bytes &stream) {
  std::vector<std::pair<std::string, std::string>> items;
  NISTCOM *nc = nullptr;
  if (getc_nistcom_wsq(&nc, stream.data(), (int)stream.size()) != 0 || !nc) return items;
  for (int i = 0; i < nc->count; i++) items.emplace_back(nc->names[i], nc->values[i] ? nc->values[i] : "");
  freefet(nc);
  return items;
}

std::vector<std::string> comment_texts(const Bytes &stream) {
  std::vector<std::string> texts;
  for (const auto &seg : split_segments(stream))
    if (seg.marker == COM_WSQ)
      texts.emplace_back(stream.begin() + (long)seg.offset + 4, stream.begin() + (long)(seg.offset + seg.size));
  return texts;
}

// One encode at 8 bits and 500 ppi with what it printed on standard error; `ret` 0 gives the stream.
struct CapturedEncode {
  int ret = 0;
  Bytes stream;
  std::string err;
};

CapturedEncode encode_capturing(const Bytes &px, int w, int h, float rate) {
  CapturedEncode e;
  unsigned char *out = nullptr;
  int len = 0;
  testing::internal::CaptureStderr();
  e.ret = wsq_encode_mem(&out, &len, rate, px.data(), w, h, 8, 500, nullptr);
  e.err = testing::internal::GetCapturedStderr();
  if (out) {
    if (e.ret == 0) e.stream.assign(out, out + len);
    else ADD_FAILURE() << "a failed encode gave a stream";
    std::free(out);
  }
  return e;
}

// The picture's variance about its mean and the decoded picture's mean squared error against it.
struct Spread {
  double variance = 0, mse = 0;
};
Spread spread_of(const Bytes &src, const Bytes &got) {
  Spread s;
  double mean = 0;
  for (unsigned char v : src) mean += v;
  mean /= (double)src.size();
  for (size_t i = 0; i < src.size(); i++) {
    s.variance += (src[i] - mean) * (src[i] - mean);
    if (!got.empty()) s.mse += (double(src[i]) - got[i]) * (double(src[i]) - got[i]);
  }
  s.variance /= (double)src.size();
  s.mse /= (double)src.size();
  return s;
}

// Whether a failed encode's one line reports what it measured: the rate asked, a mean squared error above half
// the picture's variance, and that variance as the picture has it.
::testing::AssertionResult says_what_it_measured(const std::string &err, const Bytes &px, float rate) {
  double got_rate = 0, mse = 0, variance = 0;
  int end = 0;
  const int n = std::sscanf(err.c_str(),
                            "ERROR : wsq_encode_mem : at bit rate %lf the picture decodes with a mean squared error "
                            "of %lf, more than half its variance of %lf about its mean: WSQ cannot hold it at this "
                            "rate\n%n",
                            &got_rate, &mse, &variance, &end);
  if (n != 3 || (size_t)end != err.size()) return ::testing::AssertionFailure() << "message: " << err;
  const double want = spread_of(px, {}).variance;
  if (std::fabs(got_rate - rate) > 1e-6 || std::fabs(variance - want) > 0.006 || !(mse > variance / 2))
    return ::testing::AssertionFailure() << "variance " << want << ", message: " << err;
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(WsqEncode, RealFingerprintAtTwoRates) {
  Bytes file, px;
  ASSERT_TRUE(read_file(testdata("traditional/type-9-10-14.an2"), file)) << "sample missing";
  const int w = 800, h = 768;
  ASSERT_TRUE(raw_type14(file, (size_t)w * h, px));
  struct Case {
    float rate;
    double min_psnr;
  } cases[] = {{0.75f, 28.0}, {2.25f, 36.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rate);
    Bytes s = encode(px, w, h, c.rate);
    ASSERT_FALSE(s.empty());
    // The standard's rate model estimates the bits from central windows of the subbands; on this
    // print, with its wide blank margins, the stream comes out below the requested size (0.52 and
    // 1.78 bits per pixel), as it does for the standard's own encoder, whose quantiser widths these
    // match on the tenprint samples.
    double target = c.rate * w * h / 8.0;
    EXPECT_LE(s.size(), 1.2 * target);
    EXPECT_GE(s.size(), 0.6 * target);
    Decoded d = decode(s);
    ASSERT_EQ(d.ret, 0);
    EXPECT_EQ(d.w, w);
    EXPECT_EQ(d.h, h);
    EXPECT_EQ(d.software, WSQ_SOFTWARE_IMPLEMENTATION_NUMBER);
    EXPECT_EQ(d.encoder, 2);
    EXPECT_GE(psnr(px, d.pixels), c.min_psnr);
    EXPECT_EQ(encode(px, w, h, c.rate), s) << "encoding is deterministic";
  }
}

TEST(WsqEncode, FreshNistcom) {
  const int w = 120, h = 100;
  Bytes s = encode(synthetic_image(w, h), w, h, 0.75f, 500);
  std::vector<std::pair<std::string, std::string>> expected = {
      {"NIST_COM", "9"}, {"PIX_WIDTH", "120"}, {"PIX_HEIGHT", "100"}, {"PIX_DEPTH", "8"},
      {"PPI", "500"},    {"LOSSY", "1"},       {"COLORSPACE", "GRAY"}, {"COMPRESSION", "WSQ"},
      {"WSQ_BITRATE", "0.750000"}};
  EXPECT_EQ(nistcom_items(s), expected);
  auto texts = comment_texts(s);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].back(), '0') << "no line feed after the last attribute";
  // Segment order: SOI, COM, DTT, DQT, SOF, DHT, SOB, DHT, SOB, SOB, EOI.
  std::vector<unsigned> order;
  for (const auto &seg : split_segments(s)) order.push_back(seg.marker);
  std::vector<unsigned> want = {SOI_WSQ, COM_WSQ, DTT_WSQ, DQT_WSQ, SOF_WSQ, DHT_WSQ,
                                SOB_WSQ, DHT_WSQ, SOB_WSQ, SOB_WSQ, EOI_WSQ};
  EXPECT_EQ(order, want);
  EXPECT_EQ(decode(s).ppi, 500);
}

TEST(WsqEncode, CallerComments) {
  const int w = 120, h = 100;
  Bytes px = synthetic_image(w, h);
  // A caller's NISTCOM keeps its order; the codec's keys overwrite in place or are appended.
  Bytes s = encode(px, w, h, 0.75f, 500, "NIST_COM 3\nPPI 1000\nOWNER lab");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"NIST_COM", "10"}, {"PPI", "500"},  {"OWNER", "lab"},      {"PIX_WIDTH", "120"}, {"PIX_HEIGHT", "100"},
      {"PIX_DEPTH", "8"}, {"LOSSY", "1"}, {"COLORSPACE", "GRAY"}, {"COMPRESSION", "WSQ"},
      {"WSQ_BITRATE", "0.750000"}};
  EXPECT_EQ(nistcom_items(s), expected);
  EXPECT_EQ(comment_texts(s).size(), 1u);

  // LOSSY 0 from the caller is overwritten with 1 without a warning.
  testing::internal::CaptureStderr();
  s = encode(px, w, h, 0.75f, 500, "NIST_COM 2\nLOSSY 0");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(nistcom_items(s)[1], std::make_pair(std::string("LOSSY"), std::string("1")));

  // A plain comment becomes a second segment, before the transform table; an empty one has length 2.
  for (const char *plain : {"taken at desk 4", ""}) {
    s = encode(px, w, h, 0.75f, 500, plain);
    auto texts = comment_texts(s);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], plain);
    auto segs = split_segments(s);
    EXPECT_EQ(segs[2].marker, (unsigned)COM_WSQ);
    EXPECT_EQ(segs[3].marker, (unsigned)DTT_WSQ);
    ASSERT_EQ(decode(s).ret, 0);
  }

  // A comment too long for one segment is refused.
  testing::internal::CaptureStderr();
  unsigned char *out = nullptr;
  int len = 0;
  std::string long_text(MAX_COMMENT_TEXT + 1, 'x');
  Bytes big = synthetic_image(400, 400);
  EXPECT_EQ(wsq_encode_mem(&out, &len, 0.75f, big.data(), 400, 400, 8, 500, long_text.c_str()), -34);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_lines(err, "ERROR"), 1) << err;
  EXPECT_EQ(out, nullptr);
}

TEST(WsqEncode, DegenerateImages) {
  // A flat image: no subband is coded, the stream still carries both tables and three blocks.
  const int w = 64, h = 48;
  Bytes flat((size_t)w * h, 77);
  Bytes s = encode(flat, w, h, 0.75f);
  ASSERT_FALSE(s.empty());
  int sobs = 0;
  for (const auto &seg : split_segments(s)) sobs += seg.marker == SOB_WSQ;
  EXPECT_EQ(sobs, 3);
  Decoded d = decode(s);
  ASSERT_EQ(d.ret, 0);
  EXPECT_EQ(d.pixels, flat);

  // All black: the mean shift is written as zero.
  Bytes black((size_t)w * h, 0);
  EXPECT_EQ(decode(encode(black, w, h, 0.75f)).pixels, black);

  testing::internal::CaptureStderr();
  unsigned char *out = nullptr;
  int len = 0;
  // Too small for the decomposition, and too small to hold the fixed segments.
  EXPECT_EQ(wsq_encode_mem(&out, &len, 0.75f, flat.data(), 16, 16, 8, 500, nullptr), -99);
  EXPECT_EQ(wsq_encode_mem(&out, &len, 0.75f, flat.data(), 0, 48, 8, 500, nullptr), -99);
  int ret = wsq_encode_mem(&out, &len, 0.75f, flat.data(), 24, 24, 8, 500, nullptr);
  EXPECT_TRUE(ret == -32 || ret == -33) << ret;
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, nullptr);
}

// Small images: a subband whose centre window holds fewer than 2 samples takes the variance of the whole
// subband, so that the lowest detail subbands stay coded. At 65 x 65 those windows of subbands 1 to 3 are
// a single sample; 64 x 64, where all four windows are empty, uses whole subbands throughout.
TEST(WsqEncode, SmallImagesKeepTheirLowestSubbands) {
  auto image = [](int n) {
    Bytes px((size_t)n * n);
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) {
        double v = 30 + 100.0 * (x + y) / (2 * n) + 60 * std::sin(0.7 * std::hypot(x - n / 2.0, y - n / 2.0));
        px[(size_t)y * n + x] = (unsigned char)std::lround(std::fmin(255.0, std::fmax(0.0, v)));
      }
    return px;
  };
  double quality[2];
  for (int i = 0; i < 2; i++) {
    const int n = 64 + i;
    SCOPED_TRACE(n);
    Bytes px = image(n);
    Decoded d = decode(encode(px, n, n, 3.0f));
    ASSERT_EQ(d.ret, 0);
    for (int k = 0; k < 4; k++) EXPECT_NE(wsq_last_dqt()->q_bin[k], 0.0f) << "subband " << k;
    quality[i] = psnr(px, d.pixels);
  }
  EXPECT_GE(quality[0], 45.0);
  EXPECT_GE(quality[1], quality[0] - 3.0);
}

TEST(WsqEncode, StreamWrapperAndSettings) {
  const int w = 120, h = 100;
  Bytes px = synthetic_image(w, h);
  unsigned char *out = nullptr;
  int len = 0;
  ASSERT_EQ(WSQ_encode_stream(px.data(), w, h, 1.0, 333, nullptr, &out, &len), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(decode(out, len).ppi, 333);
  // The previous stream handed back in is freed by the next call (the leak checker sees it otherwise).
  ASSERT_EQ(WSQ_encode_stream(px.data(), w, h, 1.0, 333, "hello", &out, &len), 1);
  EXPECT_EQ(comment_texts(Bytes(out, out + len)).back(), "hello");
  std::free(out);

  EXPECT_DOUBLE_EQ(ReadWSQ_bitrate(), 0.75);
  EXPECT_EQ(ReadWSQ_ppi(), 500);
  EXPECT_EQ(ReadWSQ_depth(), 8);
  EXPECT_EQ(ReadWSQ_comment(), nullptr);
  WriteWSQ_bitrate(2.25);
  WriteWSQ_ppi(1000);
  WriteWSQ_depth(8);
  WriteWSQ_comment("first");
  WriteWSQ_comment("second");
  EXPECT_DOUBLE_EQ(ReadWSQ_bitrate(), 2.25);
  EXPECT_EQ(ReadWSQ_ppi(), 1000);
  EXPECT_STREQ(ReadWSQ_comment(), "second");
  WriteWSQ_bitrate(0.75);
  WriteWSQ_ppi(500);
  WriteWSQ_comment(nullptr);
}

// A bit rate is a finite number of bits a pixel above 0: any other is refused with one line, nothing given
// back, through the stream interface too, whose double rate is refused where single precision holds it as 0
// (1e-50) or past its range (3.5e38).
TEST(WsqEncode, RefusesARateThatIsNoPositiveNumber) {
  const int w = 120, h = 100;
  const Bytes px = synthetic_image(w, h);
  const double nan = std::nan(""), inf = HUGE_VAL;
  for (double rate : {-1.0, 0.0, -0.0, nan, inf, -inf, 1e300, -1e300, -1e-3, 1e-50, 3.5e38}) {
    SCOPED_TRACE(rate);
    char want[160];
    std::snprintf(want, sizeof want,
                  "ERROR : wsq_encode_mem : invalid bit rate %f: a rate is a finite number of bits a pixel above 0\n",
                  (double)wsq_float_rate(rate));
    const CapturedEncode e = encode_capturing(px, w, h, wsq_float_rate(rate));
    EXPECT_EQ(e.ret, -99);
    EXPECT_EQ(e.err, want);
    unsigned char *out = nullptr;
    int len = -7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(WSQ_encode_stream(px.data(), w, h, rate, 500, nullptr, &out, &len), -99);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(len, -7);
  }
  // Rates at or above the picture's lowest encode, or fail as the picture's own failure (-15).
  for (float rate : {1e-3f, 0.1f}) {
    SCOPED_TRACE(rate);
    const CapturedEncode e = encode_capturing(px, w, h, rate);
    EXPECT_TRUE(e.ret == 0 || e.ret == -15) << e.ret << " " << e.err;
  }
}

TEST(WsqEncode, HuffmanTablesLimitedTo16Bits) {
  // Fibonacci frequencies give a code tree 40 levels deep before folding.
  for (int ncat : {40, 256}) {
    SCOPED_TRACE(ncat);
    std::vector<long long> freq(ncat + 1, 0);
    long long a = 1, b = 1;
    for (int i = 0; i < 40 && i < ncat; i++) {
      freq[i] = a;
      long long c = a + b;
      a = b;
      b = c;
    }
    freq[ncat] = 1;
    std::vector<long long> used(freq.begin(), freq.end());
    std::vector<HUFFCODE> table(ncat);
    unsigned char bits[16], values[256];
    int n = gen_huffman_table(table.data(), bits, values, freq.data(), ncat);
    ASSERT_EQ(n, std::min(40, ncat));
    double kraft = 0;
    int total = 0;
    for (int l = 1; l <= 16; l++) {
      kraft += bits[l - 1] / double(1 << l);
      total += bits[l - 1];
    }
    EXPECT_EQ(total, n);
    EXPECT_LT(kraft, 1.0);
    for (int c = 0; c < ncat; c++) {
      if (used[c] == 0) {
        EXPECT_EQ(table[c].size, 0);
        continue;
      }
      ASSERT_GE(table[c].size, 1);
      ASSERT_LE(table[c].size, 16);
      EXPECT_NE(table[c].code, (1u << table[c].size) - 1u) << "no code is all 1-bits";
      for (int d = 0; d < ncat; d++) {  // prefix-free
        if (d != c && used[d] && table[d].size <= table[c].size) {
          EXPECT_NE(table[c].code >> (table[c].size - table[d].size), table[d].code) << c << " " << d;
        }
      }
    }
  }
}

TEST(WsqEncode, CoefficientCategories) {
  struct Item {
    int cat;
    unsigned bits;
    int len;
    bool operator==(const Item &o) const { return cat == o.cat && bits == o.bits && len == o.len; }
  };
  std::vector<int32_t> coeffs = {74, 75, -73, -74, 300, -300, 255, -255, 256};
  coeffs.insert(coeffs.end(), 70000, 0);
  coeffs.push_back(1);
  coeffs.insert(coeffs.end(), 100, 0);
  coeffs.push_back(-1);
  coeffs.insert(coeffs.end(), 101, 0);
  std::vector<Item> items;
  wsq_block_items(coeffs.data(), (long long)coeffs.size(),
                  [](void *ctx, int cat, unsigned bits, int len) {
                    static_cast<std::vector<Item> *>(ctx)->push_back({cat, bits, len});
                  },
                  &items);
  std::vector<Item> want = {{254, 0, 0},     {101, 75, 8},    {107, 0, 0},   {102, 74, 8},  {103, 300, 16},
                            {104, 300, 16},  {101, 255, 8},   {102, 255, 8}, {103, 256, 16}, {106, 65535, 16},
                            {106, 4465, 16}, {181, 0, 0},     {100, 0, 0},   {179, 0, 0},   {105, 101, 8}};
  EXPECT_EQ(items, want);
}

// The stored streams were written by an earlier encoder from the same textured images; a faster transform
// or quantiser must still decode to within one grey level of them everywhere. The vector and portable
// transforms round alike, so they make the same stream.
TEST(WsqEncode, DecodesWithinOneGreyLevelOfStoredStreams) {
  const struct {
    int w, h;
    uint32_t seed;
    float rate;
    const char *file;
  } cases[] = {{301, 257, 7u, 0.75f, "textured_301x257_075.wsq"},
               {301, 257, 7u, 2.25f, "textured_301x257_225.wsq"},
               {417, 130, 11u, 1.5f, "textured_417x130_150.wsq"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    Bytes stored;
    ASSERT_TRUE(read_file(std::string(CORVANE_WSQ_STREAMS_DIR) + "/" + c.file, stored));
    const Decoded before = decode(stored);
    ASSERT_EQ(before.ret, 0);
    Bytes streams[2];
    for (int level : {-1, 0}) {
      wsq_set_simd(level);
      streams[level + 1] = encode(textured_image(c.w, c.h, c.seed), c.w, c.h, c.rate);
      wsq_set_simd(-1);
      const Decoded now = decode(streams[level + 1]);
      ASSERT_EQ(now.ret, 0);
      ASSERT_EQ(now.pixels.size(), (size_t)c.w * c.h);
      ASSERT_EQ(before.pixels.size(), now.pixels.size());
      int worst = 0;
      for (size_t i = 0; i < now.pixels.size(); i++) worst = std::max(worst, std::abs(now.pixels[i] - before.pixels[i]));
      EXPECT_LE(worst, 1) << "simd " << level;
    }
    EXPECT_EQ(streams[0], streams[1]);
  }
}

// Seven of the tenprint's prints re-encoded, at either rate: the stream sizes and qualities the earlier encoder
// reached, which a changed rate model, quantiser or transform would move by far more than a grey level does.
TEST(WsqEncode, TenprintPrintsKeepTheirSizesAndQualities) {
  Bytes file;
  ASSERT_TRUE(read_file(testdata("traditional/nist-type-14-tpcard.eft"), file)) << "sample missing";
  const struct {
    size_t print;
    int w, h;
    float rate;
    size_t size;
    double psnr;
  } prints[] = {{0, 804, 752, 0.75f, 42213, 44.4026}, {1, 804, 752, 2.25f, 54664, 47.9265},
                {3, 776, 752, 0.75f, 38613, 41.0915}, {4, 796, 752, 2.25f, 55076, 47.6531},
                {9, 796, 748, 0.75f, 34976, 42.5535}, {11, 412, 1000, 2.25f, 36271, 45.6233},
                {12, 392, 1000, 0.75f, 22442, 43.2264}};
  std::vector<size_t> offs = find_wsq_payloads(file);
  ASSERT_EQ(offs.size(), 14u);
  offs.push_back(file.size());
  for (const auto &p : prints) {
    SCOPED_TRACE(p.print);
    const Decoded print = decode(file.data() + offs[p.print], offs[p.print + 1] - offs[p.print]);
    ASSERT_EQ(print.ret, 0);
    ASSERT_EQ(print.w, p.w);
    ASSERT_EQ(print.h, p.h);
    const Bytes s = encode(print.pixels, print.w, print.h, p.rate);
    const Decoded d = decode(s);
    ASSERT_EQ(d.ret, 0);
    EXPECT_NEAR((double)s.size(), (double)p.size, 0.005 * p.size) << p.rate;
    EXPECT_NEAR(psnr(print.pixels, d.pixels), p.psnr, 0.05) << p.rate;
  }
}

namespace {

struct RatePicture {
  std::string name;
  int w, h;
  Bytes px;
};

template <class F>
Bytes picture(int w, int h, F value) {
  Bytes px((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      px[(size_t)y * w + x] = (unsigned char)std::lround(std::fmin(255.0, std::fmax(0.0, value(x, y))));
  return px;
}

// A separable Gaussian blur, the edges extended.
Bytes blurred(const Bytes &px, int w, int h, double sigma) {
  const int r = (int)std::ceil(3 * sigma);
  std::vector<double> k(2 * r + 1);
  double sum = 0;
  for (int i = -r; i <= r; i++) sum += k[i + r] = std::exp(-i * i / (2 * sigma * sigma));
  for (double &v : k) v /= sum;
  std::vector<double> rows((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double a = 0;
      for (int i = -r; i <= r; i++) a += k[i + r] * px[(size_t)y * w + std::clamp(x + i, 0, w - 1)];
      rows[(size_t)y * w + x] = a;
    }
  return picture(w, h, [&](int x, int y) {
    double a = 0;
    for (int i = -r; i <= r; i++) a += k[i + r] * rows[(size_t)std::clamp(y + i, 0, h - 1) * w + x];
    return a;
  });
}

// Smooth pictures, whose detail subbands have next to no variance (sines, Gaussian blobs, blurred prints), a
// ramp, flat areas with edges, a real print squeezed into 16 grey levels, and the uncompressed grey records of
// the sample data (left out when it is absent).
std::vector<RatePicture> rate_pictures() {
  std::vector<RatePicture> pics;
  pics.push_back({"sine", 512, 512, picture(512, 512, [](int x, int y) {
                    return 128 + 100 * std::sin(x / 7.0) * std::cos(y / 9.0);
                  })});
  for (int p : {10, 15, 20, 25, 30})
    pics.push_back({"sine of period " + std::to_string(p), 256, 256, picture(256, 256, [p](int x, int y) {
                      return 128 + 100 * std::sin(x / double(p)) * std::cos(y / (1.3 * p));
                    })});
  for (int p : {10, 20})
    pics.push_back({"diagonal sine of period " + std::to_string(p), 256, 256, picture(256, 256, [p](int x, int y) {
                      return 128 + 100 * std::sin(2 * M_PI * (x + y) / p);
                    })});
  // Gaussian blobs of four sizes on a grey ground: x, y, sigma, amplitude.
  const double blobs[][4] = {{64, 80, 12, 90}, {170, 60, 25, -70}, {120, 180, 40, 60}, {210, 200, 8, -100}};
  pics.push_back({"gaussian blobs", 256, 256, picture(256, 256, [&](int x, int y) {
                    double v = 120;
                    for (const auto &b : blobs)
                      v += b[3] * std::exp(-((x - b[0]) * (x - b[0]) + (y - b[1]) * (y - b[1])) / (2 * b[2] * b[2]));
                    return v;
                  })});
  pics.push_back({"ramp", 192, 160, picture(192, 160, [](int x, int) { return 255.0 * x / 191; })});
  pics.push_back({"flat with edges", 192, 160, picture(192, 160, [](int x, int y) {
                    double v = 90;
                    if (x >= 40 && x < 120 && y >= 30 && y < 100) v = 170;  // a box
                    if (y == 130 || x == 150) v = 20;                         // two lines
                    return v;
                  })});
  Bytes file;
  bool crop_made = false;
  for (const char *rel : {"traditional/type-9-10-14.an2", "traditional/latent_with_minutiae.lffs",
                          "traditional/all-supported-types.an2", "traditional/nist-type-4-14-flats.eft"}) {
    if (!read_file(testdata(rel), file)) {
      ADD_FAILURE() << "sample missing: " << rel;
      continue;
    }
    for (auto &r : raw_grey_records(file, rel)) {
      if (!crop_made) {
        crop_made = true;
        // A crop of the first print, 16 grey levels around mid-grey.
        const int cw = std::min(r.w, 256), ch = std::min(r.h, 256), x0 = (r.w - cw) / 2, y0 = (r.h - ch) / 2;
        Bytes low((size_t)cw * ch);
        for (int y = 0; y < ch; y++)
          for (int x = 0; x < cw; x++)
            low[(size_t)y * cw + x] = (unsigned char)(120 + r.pixels[(size_t)(y0 + y) * r.w + x0 + x] / 16);
        pics.push_back({"low contrast crop of " + r.name, cw, ch, std::move(low)});
      }
      pics.push_back({r.name + " blurred", r.w, r.h, blurred(r.pixels, r.w, r.h, 16.0)});
      pics.push_back({r.name, r.w, r.h, std::move(r.pixels)});
    }
  }
  return pics;
}

// The quantiser's index of x for bin width Q and zero-bin width Z, without a limit (very large values are
// kept large).
int64_t unlimited_index(float x, float Q, float Z) {
  const float h = Z / 2.0f;
  if (!(x > h || x < -h)) return 0;
  const float t = x > h ? (x - h) / Q : (x + h) / Q;
  if (std::fabs(t) > 1e12f) return t > 0 ? INT64_C(1) << 40 : -(INT64_C(1) << 40);
  return x > h ? (int64_t)t + 1 : (int64_t)t - 1;
}

// Streams an earlier encoder wrote for these pictures, where it coded every subband with variance: picture,
// rate, size and FNV-1a hash, one stream a line.
std::map<std::pair<std::string, float>, std::pair<size_t, uint64_t>> earlier_streams() {
  std::map<std::pair<std::string, float>, std::pair<size_t, uint64_t>> m;
  std::ifstream in(std::string(CORVANE_WSQ_STREAMS_DIR) + "/rate_sweep.txt");
  std::string line;
  while (std::getline(in, line)) {
    const size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
    if (c == std::string::npos) continue;
    m[{line.substr(0, a), std::stof(line.substr(a + 1, b - a - 1))}] = {
        std::stoull(line.substr(b + 1, c - b - 1)), std::stoull(line.substr(c + 1), nullptr, 16)};
  }
  return m;
}

}  // namespace

// Every picture at every rate: the quality never falls as the rate rises and no subband drops out of the
// stream (a smooth picture is never reduced to its mean grey), the stream carries every index the quantiser
// makes from the encoder's wavelet coefficients, none cut to fit the coder's 16-bit range, and the streams the
// earlier encoder wrote right are written byte for byte as before.
TEST(WsqEncode, QualityRisesWithTheRateAndNoIndexIsCut) {
  const float rates[] = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 2.25f, 3.0f, 4.0f, 5.5f, 7.0f, 8.0f};
  const std::vector<RatePicture> pics = rate_pictures();
  const auto earlier = earlier_streams();
  ASSERT_FALSE(earlier.empty());
  size_t compared = 0, failed = 0;
  for (const auto &pic : pics) {
    SCOPED_TRACE(pic.name);
    std::vector<float> coeffs((size_t)pic.w * pic.h);
    WSQ_ENCODER_TAP tap{};
    tap.coeffs = coeffs.data();
    tap.capacity = coeffs.size();
    W_TREE wt[W_TREELEN];
    Q_TREE qt[Q_TREELEN];
    ASSERT_EQ(build_wsq_trees(wt, W_TREELEN, qt, Q_TREELEN, pic.w, pic.h), 0);
    double last = 0;
    int last_coded = 0;
    for (float rate : rates) {
      SCOPED_TRACE(rate);
      tap.width = 0;
      wsq_encoder_tap = &tap;
      unsigned char *out = nullptr;
      int len = 0;
      testing::internal::CaptureStderr();
      const int ret = wsq_encode_mem(&out, &len, rate, pic.px.data(), pic.w, pic.h, 8, 500, nullptr);
      const std::string err = testing::internal::GetCapturedStderr();
      wsq_encoder_tap = nullptr;
      if (ret != 0) {
        // Near 8 bits a pixel a stream may not fit into the output of width x height bytes: a failed encode.
        EXPECT_GT(rate, 4.0f) << err;
        EXPECT_EQ(ret, -33) << err;
        failed++;
        continue;
      }
      const Bytes s(out, out + len);
      std::free(out);
      ASSERT_EQ(tap.width, pic.w);
      const Decoded d = decode(s);
      ASSERT_EQ(d.ret, 0);
      const double quality = psnr(pic.px, d.pixels);
      int coded = 0;
      for (int k = 0; k < NUM_SUBBANDS; k++) coded += wsq_last_dqt()->q_bin[k] != 0.0f;
      EXPECT_GT(coded, 0);
      if (rate != rates[0]) {
        EXPECT_GE(quality, last - 0.5);
        EXPECT_GE(coded, last_coded);
      }
      last = quality;
      last_coded = coded;
      if (pic.name == "sine" && rate == 0.75f) {
        EXPECT_GE(quality, 30.0);
      }
      const auto was = earlier.find({pic.name, rate});
      if (was != earlier.end()) {
        EXPECT_EQ(s.size(), was->second.first);
        EXPECT_EQ(fnv1a(s), was->second.second);
        compared++;
      }

      int *read = nullptr, w = 0, h = 0, hgt_pos = 0, hdr_len = 0;
      float m_shift = 0, r_scale = 0;
      ASSERT_EQ(wsq_dehuff_mem(&read, &w, &h, &m_shift, &r_scale, &hgt_pos, &hdr_len, s.data(), (int)s.size()), 0);
      size_t at = 0, mismatches = 0;
      int64_t largest = 0;
      for (int k = 0; k < NUM_SUBBANDS; k++) {
        ASSERT_EQ(wsq_last_dqt()->q_bin[k] != 0.0f, tap.q_bin[k] != 0.0f) << k;
        if (tap.q_bin[k] == 0.0f) continue;
        for (int y = qt[k].y; y < qt[k].y + qt[k].leny; y++)
          for (int x = qt[k].x; x < qt[k].x + qt[k].lenx; x++, at++) {
            const int64_t want = unlimited_index(coeffs[(size_t)y * pic.w + x], tap.q_bin[k], tap.z_bin[k]);
            largest = std::max(largest, want < 0 ? -want : want);
            mismatches += want != read[at];
          }
      }
      std::free(read);
      EXPECT_EQ(mismatches, 0u) << "largest index " << largest;
      EXPECT_LE(largest, 32767);
    }
  }
  // Every earlier stream listed was made again.
  EXPECT_EQ(compared, earlier.size());
  EXPECT_LT(failed, 4u);
}

namespace {

// 10 log10(variance of the picture / mean squared error of the decoded one); 99 for an exact copy.
double snr_over_own_variance(const Bytes &src, const Bytes &got) {
  double mean = 0, var = 0, se = 0;
  for (unsigned char v : src) mean += v;
  mean /= (double)src.size();
  for (size_t i = 0; i < src.size(); i++) {
    var += (src[i] - mean) * (src[i] - mean);
    se += (double(src[i]) - got[i]) * (double(src[i]) - got[i]);
  }
  if (se == 0) return 99.0;
  return 10 * std::log10(var / se);
}

}  // namespace

// Pictures whose detail lies in a single subband of constant values (1-pixel stripes), in subbands the format
// never codes (1-pixel checkerboards), flat pictures and a print, even and odd sizes, at rates from 0.25 to 8
// bits a pixel: an encode that succeeds decodes near its picture, measured against the picture's own
// contrast (a flat grey scores 0 dB however faint the pattern), and one that cannot do so fails with one line.
TEST(WsqEncode, EverySuccessDecodesNearItsPicture) {
  struct Case {
    std::string name;
    int w, h;
    Bytes px;
    bool holdable;
  };
  std::vector<Case> cases;
  for (const auto &wh : {std::pair{256, 256}, std::pair{255, 257}, std::pair{33, 700}}) {
    const int w = wh.first, h = wh.second;
    const std::string size = " " + std::to_string(w) + "x" + std::to_string(h);
    for (const auto &levels_pair : {std::pair{0, 255}, std::pair{126, 130}}) {
      const int lo = levels_pair.first, hi = levels_pair.second;
      const std::string levels = " " + std::to_string(lo) + "/" + std::to_string(hi);
      cases.push_back({"vertical stripes" + levels + size, w, h,
                       picture(w, h, [&](int x, int) { return x & 1 ? hi : lo; }), true});
      cases.push_back({"horizontal stripes" + levels + size, w, h,
                       picture(w, h, [&](int, int y) { return y & 1 ? hi : lo; }), true});
      cases.push_back({"checkerboard" + levels + size, w, h,
                       picture(w, h, [&](int x, int y) { return (x + y) & 1 ? hi : lo; }), false});
    }
    for (int level : {0, 77, 255})
      cases.push_back({"constant " + std::to_string(level) + size, w, h, Bytes((size_t)w * h, (unsigned char)level),
                       true});
  }
  Bytes file, print;
  ASSERT_TRUE(read_file(testdata("traditional/type-9-10-14.an2"), file)) << "sample missing";
  ASSERT_TRUE(raw_type14(file, (size_t)800 * 768, print));
  Bytes crop((size_t)256 * 256);
  for (int y = 0; y < 256; y++)
    std::copy_n(print.begin() + (long)((size_t)(256 + y) * 800 + 272), 256, crop.begin() + (long)y * 256);
  cases.push_back({"print", 256, 256, crop, true});

  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (float rate : {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.25f, 3.0f, 4.0f, 5.5f, 8.0f}) {
      SCOPED_TRACE(rate);
      const CapturedEncode e = encode_capturing(c.px, c.w, c.h, rate);
      if (!c.holdable) {
        EXPECT_EQ(e.ret, -15);
        EXPECT_TRUE(says_what_it_measured(e.err, c.px, rate));
        continue;
      }
      if (e.ret != 0 && c.name == "print" && rate > 4.0f) {
        EXPECT_EQ(e.ret, -33) << e.err;  // a detailed crop near 8 bits a pixel may not fit a byte a pixel
        continue;
      }
      ASSERT_EQ(e.ret, 0) << e.err;
      EXPECT_EQ(e.err, "");
      const Decoded d = decode(e.stream);
      ASSERT_EQ(d.ret, 0);
      EXPECT_GE(snr_over_own_variance(c.px, d.pixels), c.name == "print" ? 6.0 : 30.0);
    }
  }
}

// A stream that would not fit a byte a pixel fails with one line that blames the picture and the rate, for a
// picture too small to hold the fixed segments and for a detailed one at a high rate.
TEST(WsqEncode, OutputSizeFailureSaysThePictureIsTooSmallOrTooDetailed) {
  Bytes noise((size_t)128 * 128);
  uint32_t seed = 1;
  for (auto &v : noise) v = (unsigned char)((seed = seed * 1664525u + 1013904223u) >> 24);
  const struct {
    const char *name;
    int w, h;
    Bytes px;
    float rate;
    const char *rateText;  // the rate as the line names it: the shortest decimal that reads back as it
  } cases[] = {{"flat 24x24", 24, 24, Bytes(24 * 24, 90), 0.75f, "0.75"},
               {"flat 25x25", 25, 25, Bytes(25 * 25, 90), 2.25f, "2.25"},
               {"flat 17x17 at 1e-30", 17, 17, Bytes(17 * 17, 90), 1e-30f, "1e-30"},
               {"textured 24x30", 24, 30, textured_image(24, 30, 3u), 0.75f, "0.75"},
               {"noise 128x128", 128, 128, noise, 8.0f, "8"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    unsigned char *out = nullptr;
    int len = 0;
    testing::internal::CaptureStderr();
    const int ret = wsq_encode_mem(&out, &len, c.rate, c.px.data(), c.w, c.h, 8, 500, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ret == -32 || ret == -33 || ret == -14) << ret;
    char want[200];
    std::snprintf(want, sizeof want,
                  "ERROR : wsq_encode_mem : the picture is too small or too detailed for bit rate %s: its stream "
                  "would pass %d bytes, one a pixel\n",
                  c.rateText, c.w * c.h);
    EXPECT_EQ(err, want);
    EXPECT_EQ(out, nullptr);
  }
}

// Pictures whose detail lies mostly in subbands the format never codes, or at the edges of those it codes, or
// everywhere: checkerboards of 1 and 2 pixels over the whole picture or its left half (the right half flat
// grey), one-pixel diagonal and vertical lines of periods 2 to 8, noise, and the prints of the sample data, at
// rates from 0.25 to 8 bits a pixel. An encode that succeeds decodes with a mean squared error of at most half
// its picture's variance about the mean (3 dB better than one flat grey), measured here on the decoded pixels;
// one that cannot fails with one line that says what was measured. Every print encodes.
TEST(WsqEncode, NoSuccessLosesMoreThanHalfItsPicture) {
  struct Case {
    std::string name;
    int w, h;
    Bytes px;
    bool print;
  };
  std::vector<Case> cases;
  const int w = 160, h = 128;
  for (int cell : {1, 2}) {
    const auto checker = [cell](int x, int y) { return ((x / cell) + (y / cell)) & 1 ? 255 : 0; };
    const std::string size = std::to_string(cell) + "-pixel checkerboard";
    cases.push_back({size, w, h, picture(w, h, checker), false});
    cases.push_back({size + " in the left half", w, h,
                     picture(w, h, [&](int x, int y) { return x < w / 2 ? checker(x, y) : 128; }), false});
  }
  for (int period = 2; period <= 8; period++) {
    cases.push_back({"diagonal lines of period " + std::to_string(period), w, h,
                     picture(w, h, [period](int x, int y) { return (x + y) % period == 0 ? 0 : 200; }), false});
    cases.push_back({"vertical lines of period " + std::to_string(period), w, h,
                     picture(w, h, [period](int x, int) { return x % period == 0 ? 0 : 200; }), false});
  }
  uint32_t seed = 5;
  cases.push_back({"noise", w, h, picture(w, h, [&](int, int) { return (seed = seed * 1664525u + 1013904223u) >> 24; }),
                   false});
  Bytes file;
  for (const char *rel : {"traditional/type-9-10-14.an2", "traditional/latent_with_minutiae.lffs",
                          "traditional/all-supported-types.an2", "traditional/nist-type-4-14-flats.eft"}) {
    ASSERT_TRUE(read_file(testdata(rel), file)) << "sample missing: " << rel;
    for (auto &r : raw_grey_records(file, rel)) cases.push_back({r.name, r.w, r.h, std::move(r.pixels), true});
  }
  // WSQ-coded prints, decoded: the sample files and the first prints of a ten-print card.
  for (const char *rel : {"wsq/fp.wsq", "wsq/Fingerprint_LeftPointer.wsq", "traditional/nist-type-14-tpcard.eft"}) {
    ASSERT_TRUE(read_file(testdata(rel), file)) << "sample missing: " << rel;
    const std::vector<size_t> at = find_wsq_payloads(file);
    for (size_t i = 0; i < at.size() && i < 5; ++i) {
      Decoded d = decode(file.data() + at[i], file.size() - at[i]);
      ASSERT_EQ(d.ret, 0) << rel;
      cases.push_back({std::string(rel) + " print " + std::to_string(i), d.w, d.h, std::move(d.pixels), true});
    }
  }
  ASSERT_GE(std::count_if(cases.begin(), cases.end(), [](const Case &c) { return c.print; }), 9);

  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (float rate : {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f}) {
      SCOPED_TRACE(rate);
      const CapturedEncode e = encode_capturing(c.px, c.w, c.h, rate);
      if (e.ret != 0) {
        EXPECT_FALSE(c.print) << e.err;
        // A small detailed picture near 8 bits a pixel may not fit a byte a pixel: the size failure's own line.
        if ((e.ret == -33 || e.ret == -14) && rate > 4.0f) {
          EXPECT_NE(e.err.find("too small or too detailed"), std::string::npos) << e.err;
          continue;
        }
        EXPECT_EQ(e.ret, -15);
        EXPECT_TRUE(says_what_it_measured(e.err, c.px, rate));
        continue;
      }
      EXPECT_EQ(e.err, "");
      const Decoded d = decode(e.stream);
      ASSERT_EQ(d.ret, 0);
      const Spread sp = spread_of(c.px, d.pixels);
      EXPECT_LE(sp.mse, sp.variance / 2) << "variance " << sp.variance;
    }
  }
}

// Diagonal lines over smooth content (a gradient, a Gaussian blob) at 0.25 to 0.5 bits a pixel: the formula gives
// subbands of next to no variance bin widths beyond what the stream's table can store, though every index in them
// is zero. Each encode succeeds within half its picture's variance, measured on the decoded pixels, or fails with
// the line that says what was measured; never with a table-writing error.
TEST(WsqEncode, LowRatesOverSmoothContentNeverOverflowTheTable) {
  int decoded = 0;
  for (const auto &wh : {std::pair{160, 128}, std::pair{257, 333}, std::pair{1000, 64}}) {
    const int w = wh.first, h = wh.second;
    const auto gradient = [&](int x, int y) { return 40.0 + 150.0 * (x + y) / (w + h); };
    const auto blob = [&](int x, int y) {
      const double dx = x - w / 2.0, dy = y - h / 2.0, s = w / 4.0;
      return 128.0 + 100.0 * std::exp(-(dx * dx + dy * dy) / (2.0 * s * s));
    };
    for (int smooth = 0; smooth < 2; smooth++)
      for (int period : {3, 5, 7, 9, 13})
        for (int slope : {1, -1})
          for (int contrast : {60, 200}) {
            const Bytes px = picture(w, h, [&](int x, int y) {
              const double base = smooth ? blob(x, y) : gradient(x, y);
              const bool line = (x + slope * y + 4 * h) % period == 0;
              return (int)std::lround(std::max(0.0, base - (line ? contrast : 0)));
            });
            for (float rate : {0.25f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f}) {
              SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (smooth ? " blob" : " gradient") +
                           ", period " + std::to_string(period) + ", slope " + std::to_string(slope) +
                           ", contrast " + std::to_string(contrast) + ", rate " + std::to_string(rate));
              const CapturedEncode e = encode_capturing(px, w, h, rate);
              if (e.ret != 0) {
                EXPECT_EQ(e.ret, -15) << e.err;
                EXPECT_TRUE(says_what_it_measured(e.err, px, rate));
                continue;
              }
              EXPECT_EQ(e.err, "");
              const Decoded d = decode(e.stream);
              ASSERT_EQ(d.ret, 0);
              const Spread sp = spread_of(px, d.pixels);
              EXPECT_LE(sp.mse, sp.variance / 2) << "variance " << sp.variance;
              ++decoded;
            }
          }
  }
  EXPECT_GT(decoded, 0);
}

// What the encoder answers by size: -99 for no pixels and a side the decomposition cannot split (under 17) or the
// stream cannot state (over 65535), the size failure (-32 or -33, with its line) for a picture too small for the
// fixed segments, and a stream for a side of 17 that is long enough.
TEST(WsqEncode, FailureCodesBySize) {
  const struct {
    int w, h;
    std::vector<int> codes;  // what the encode may answer
  } cases[] = {{16, 1000, {-99}},   {1000, 16, {-99}},      {16, 16, {-99}},        {1, 1, {-99}},
               {65536, 17, {-99}},  {17, 65536, {-99}},     {17, 17, {-32, -33}},   {25, 25, {-32, -33}},
               {21, 31, {-32, -33}}, {17, 1000, {0}},       {1000, 17, {0}},        {26, 26, {0}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const Bytes flat((size_t)c.w * c.h, 90);
    for (float rate : {0.25f, 2.25f, 8.0f}) {
      SCOPED_TRACE(rate);
      const CapturedEncode e = encode_capturing(flat, c.w, c.h, rate);
      EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), e.ret), c.codes.end()) << e.ret << ": " << e.err;
      if (e.ret == -32 || e.ret == -33) {
        EXPECT_NE(e.err.find("too small or too detailed"), std::string::npos) << e.err;
      }
      if (e.ret == 0) {
        EXPECT_EQ(decode(e.stream).pixels, flat);
      }
    }
  }
  unsigned char *out = nullptr;
  int len = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(wsq_encode_mem(&out, &len, 1.0f, nullptr, 64, 64, 8, 500, nullptr), -99);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, nullptr);
}

// Pictures of slow smooth detail: with both sides 33 or more they encode at every rate, and a higher rate gives
// them back no better (the same error at 2.25 as at 4 and 8 bits a pixel); some small ones lose most of their
// variance that way, and a Gaussian blob of 33 x 31 or 34 x 32 fails at every rate, saying what it measured.
TEST(WsqEncode, SmoothPicturesDecodeNoBetterAtAHigherRate) {
  const auto blob = [](int w, int h) {
    return picture(w, h, [&](int x, int y) {
      const double dx = x - w / 2.0, dy = y - h / 2.0, s = w / 4.0;
      return 128.0 + 100.0 * std::exp(-(dx * dx + dy * dy) / (2 * s * s));
    });
  };
  const auto sine = [](int w, int h) {
    return picture(w, h, [](int x, int y) { return 128 + 100 * std::sin(x / 7.0) * std::cos(y / 9.0); });
  };
  const auto gradient = [](int w, int h) {
    return picture(w, h, [&](int x, int y) { return 40.0 + 150.0 * (x + y) / (w + h); });
  };
  const float rates[] = {0.25f, 0.5f, 1.0f, 1.5f, 2.25f, 3.0f, 4.0f, 5.5f, 8.0f};
  struct Case {
    std::string name;
    int w, h;
    Bytes px;
  };
  std::vector<Case> cases;
  for (const auto &wh : {std::pair{33, 33}, std::pair{35, 33}, std::pair{40, 38}, std::pair{48, 46},
                         std::pair{96, 96}, std::pair{256, 256}}) {
    const int w = wh.first, h = wh.second;
    const std::string size = " " + std::to_string(w) + "x" + std::to_string(h);
    cases.push_back({"blob" + size, w, h, blob(w, h)});
    cases.push_back({"sine" + size, w, h, sine(w, h)});
    cases.push_back({"gradient" + size, w, h, gradient(w, h)});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::map<float, double> mse;
    for (float rate : rates) {
      SCOPED_TRACE(rate);
      const CapturedEncode e = encode_capturing(c.px, c.w, c.h, rate);
      ASSERT_EQ(e.ret, 0) << e.err;
      const Spread sp = spread_of(c.px, decode(e.stream).pixels);
      EXPECT_LE(sp.mse, sp.variance / 2);
      mse[rate] = sp.mse;
    }
    EXPECT_NEAR(mse[4.0f], mse[2.25f], 0.01 * mse[2.25f] + 1e-9);
    EXPECT_NEAR(mse[8.0f], mse[2.25f], 0.01 * mse[2.25f] + 1e-9);
  }
  // A sine of 32 x 30 keeps more than a third of its variance as its error, at every rate.
  const Bytes small = sine(32, 30);
  for (float rate : rates) {
    SCOPED_TRACE(rate);
    const CapturedEncode e = encode_capturing(small, 32, 30, rate);
    ASSERT_EQ(e.ret, 0) << e.err;
    const Spread sp = spread_of(small, decode(e.stream).pixels);
    EXPECT_GT(sp.mse, sp.variance / 3);
    EXPECT_LE(sp.mse, sp.variance / 2);
  }
  for (const auto &wh : {std::pair{33, 31}, std::pair{34, 32}}) {
    SCOPED_TRACE(std::to_string(wh.first) + "x" + std::to_string(wh.second));
    const Bytes px = blob(wh.first, wh.second);
    for (float rate : rates) {
      SCOPED_TRACE(rate);
      const CapturedEncode e = encode_capturing(px, wh.first, wh.second, rate);
      EXPECT_EQ(e.ret, -15);
      EXPECT_TRUE(says_what_it_measured(e.err, px, rate));
    }
  }
}

// Faster smooth detail and noise at the rates where they change: a product of sines of period 23 at 36 x 36
// fails at every rate (-15 up to 4 bits a pixel, the size failure above); a product of a sine and a cosine of
// period 10 at 73 x 73 decodes better at 4 and at 8 than at 2.25; random noise fails at 1 bit a pixel and
// encodes at 1.25.
TEST(WsqEncode, FasterSmoothDetailAndNoiseAtTheRatesWhereTheyChange) {
  const Bytes product = picture(36, 36, [](int x, int y) {
    return 128 + 100 * std::sin(2 * M_PI * x / 23) * std::sin(2 * M_PI * y / 23);
  });
  for (float rate : {0.25f, 1.0f, 2.25f, 4.0f, 4.25f, 6.0f, 8.0f}) {
    SCOPED_TRACE(rate);
    const CapturedEncode e = encode_capturing(product, 36, 36, rate);
    if (rate <= 4.0f) {
      EXPECT_EQ(e.ret, -15);
      EXPECT_TRUE(says_what_it_measured(e.err, product, rate));
    } else {
      EXPECT_EQ(e.ret, -33) << e.err;
    }
  }
  const Bytes faster = picture(73, 73, [](int x, int y) {
    return 128 + 100 * std::sin(2 * M_PI * x / 10) * std::cos(2 * M_PI * y / 10);
  });
  std::map<float, double> mse;
  for (float rate : {2.25f, 4.0f, 8.0f}) {
    const CapturedEncode e = encode_capturing(faster, 73, 73, rate);
    ASSERT_EQ(e.ret, 0) << e.err;
    mse[rate] = spread_of(faster, decode(e.stream).pixels).mse;
  }
  EXPECT_GT(mse[2.25f], 1.0);
  EXPECT_LT(mse[4.0f], mse[2.25f] / 4);
  EXPECT_LT(mse[8.0f], mse[4.0f] / 4);
  uint32_t seed = 5;
  const Bytes noise = picture(160, 128, [&](int, int) { return (seed = seed * 1664525u + 1013904223u) >> 24; });
  const CapturedEncode coarse = encode_capturing(noise, 160, 128, 1.0f);
  EXPECT_EQ(coarse.ret, -15);
  EXPECT_TRUE(says_what_it_measured(coarse.err, noise, 1.0f));
  EXPECT_EQ(encode_capturing(noise, 160, 128, 1.25f).ret, 0);
}

namespace {

// The lowest rate named by the line refusing `rate` as too low for the picture, read as the rate setting reads a
// number (a double, then single precision); 0 for any other line, or where either rate is not named exactly.
float lowest_named(const std::string &err, float rate) {
  double asked = 0, named = 0;
  int end = 0;
  if (std::sscanf(err.c_str(),
                  "ERROR : wsq_encode_mem : bit rate %lf is below %lf, the lowest rate taken for this picture (a rate "
                  "taken may still fail as any rate may)\n%n",
                  &asked, &named, &end) != 2 ||
      (size_t)end != err.size() || (float)asked != rate)
    return 0;
  return (float)named;
}

}  // namespace

// Rates across the whole range, from the smallest a float holds to the largest, on pictures of several kinds. A rate
// the encoder takes gives a stream that decodes to the picture's size, whose bin widths (as the decoder reads them)
// are nowhere finer than at any higher rate, and which is never more than 5% larger than a higher rate's (its
// Huffman tables may list a few more categories). A rate below the lowest the picture can be coded at is refused
// (-99, nothing given back) with one line naming that lowest rate, which is taken while a rate 2% below it is
// refused. A picture whose subbands carry too little for the rate formula (a wide blob) codes the same bins at every
// rate, the smallest included.
TEST(WsqEncode, ALowerRateNeverCodesFinerAndARateTooLowIsRefused) {
  const float rates[] = {FLT_MAX, 1e30f, 64.0f, 8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.1f, 0.03f,
                         0.01f,   3e-3f, 1e-3f, 1e-4f, 1e-6f, 1e-30f, FLT_TRUE_MIN};
  uint32_t seed = 5;
  const struct {
    std::string name;
    int w, h;
    Bytes px;
    bool refuses;  // whether the lowest rates are refused
  } cases[] = {
      {"sine", 256, 256,
       picture(256, 256, [](int x, int y) { return 128 + 100 * std::sin(x / 7.0) * std::cos(y / 9.0); }), true},
      {"sine 40x40", 40, 40,
       picture(40, 40, [](int x, int y) { return 128 + 100 * std::sin(x / 2.0) * std::cos(y / 3.0); }), true},
      {"noise", 160, 128, picture(160, 128, [&](int, int) { return (seed = seed * 1664525u + 1013904223u) >> 24; }),
       true},
      {"gradient", 160, 128, picture(160, 128, [](int x, int y) { return 40 + 150.0 * (x + y) / 288; }), true},
      {"blob and diagonal lines", 160, 128, picture(160, 128, [](int x, int y) {
         const double dx = x - 80, dy = y - 64, b = 128 + 100 * std::exp(-(dx * dx + dy * dy) / 3200.0);
         return (x + y) % 7 == 0 ? b - 60 : b;
       }),
       true},
      {"lines of period 4", 200, 200, picture(200, 200, [](int x, int y) {
         const double dx = x - 100, dy = y - 100, b = 128 + 100 * std::exp(-(dx * dx + dy * dy) / 5000.0);
         return (x + 2 * y) % 4 == 0 ? b - 60 : b;
       }),
       true},
      {"textured", 300, 200, textured_image(300, 200, 9u), true},
      {"blob 256x256", 256, 256, picture(256, 256, [](int x, int y) {
         const double dx = x - 128, dy = y - 128;
         return 128 + 100 * std::exp(-(dx * dx + dy * dy) / 8192.0);
       }),
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> finest(NUM_SUBBANDS, 0.0f);  // the finest width coded at a higher rate; 0 for none yet
    size_t smallest = SIZE_MAX, taken = 0, refused = 0;
    for (float rate : rates) {
      SCOPED_TRACE(rate);
      const CapturedEncode e = encode_capturing(c.px, c.w, c.h, rate);
      if (e.ret == -99) {
        const float named = lowest_named(e.err, rate);
        ASSERT_GT(named, rate) << e.err;
        EXPECT_TRUE(e.stream.empty());
        EXPECT_NE(encode_capturing(c.px, c.w, c.h, named).ret, -99);
        const CapturedEncode below = encode_capturing(c.px, c.w, c.h, named / 1.02f);
        EXPECT_EQ(below.ret, -99);
        EXPECT_EQ(lowest_named(below.err, named / 1.02f), named) << below.err;
        refused++;
        continue;
      }
      EXPECT_EQ(refused, 0u) << "a rate taken below a refused one";
      if (e.ret != 0) continue;  // the picture's own failure (-15, or the size failure near 8 bits a pixel)
      taken++;
      const Decoded d = decode(e.stream);
      ASSERT_EQ(d.ret, 0);
      EXPECT_EQ(d.w, c.w);
      EXPECT_EQ(d.h, c.h);
      EXPECT_EQ(d.pixels.size(), (size_t)c.w * c.h);
      for (int k = 0; k < NUM_SUBBANDS; k++) {
        const float q = wsq_last_dqt()->q_bin[k];
        if (q == 0.0f) continue;
        EXPECT_TRUE(taken == 1 || q >= finest[k]) << "subband " << k << ": " << q << " < " << finest[k];
        if (!c.refuses && taken > 1) {
          EXPECT_EQ(q, finest[k]) << "subband " << k;
        }
        finest[k] = q;
      }
      EXPECT_LE((double)e.stream.size(), 1.05 * (double)smallest);
      smallest = std::min(smallest, e.stream.size());
    }
    EXPECT_GE(taken, 2u);
    EXPECT_EQ(refused > 0, c.refuses);
  }
}

// The lowest rate the line names is the one taken, exactly: for pictures of our own and the sample data's prints
// (its WSQ-coded prints decoded and its uncompressed grey ones), a rate far too low is refused (-99) naming a rate
// that is taken (the encode goes on, to a stream or to the picture's own failure, -15 or the size failure), while
// the float just below it is refused, naming the same rate.
TEST(WsqEncode, TheNamedLowestRateIsTakenAndTheOneJustBelowIsNot) {
  std::vector<RatePicture> pics;
  uint32_t seed = 11;
  pics.push_back(
      {"noise", 160, 128, picture(160, 128, [&](int, int) { return (seed = seed * 1664525u + 1013904223u) >> 24; })});
  pics.push_back({"sine 40x40", 40, 40,
                  picture(40, 40, [](int x, int y) { return 128 + 100 * std::sin(x / 2.0) * std::cos(y / 3.0); })});
  pics.push_back({"gradient", 160, 128, picture(160, 128, [](int x, int y) { return 40 + 150.0 * (x + y) / 288; })});
  pics.push_back({"textured", 300, 200, textured_image(300, 200, 9u)});
  pics.push_back({"blob and diagonal lines", 160, 128, picture(160, 128, [](int x, int y) {
                    const double dx = x - 80, dy = y - 64, b = 128 + 100 * std::exp(-(dx * dx + dy * dy) / 3200.0);
                    return (x + y) % 7 == 0 ? b - 60 : b;
                  })});
  Bytes file;
  for (const char *rel : {"wsq/fp.wsq", "wsq/Fingerprint_LeftPointer.wsq", "traditional/nist-type-14-tpcard.eft",
                          "traditional/nist-type-4-14-flats.eft", "traditional/all-supported-types.an2",
                          "traditional/type-9-10-14.an2", "traditional/latent_with_minutiae.lffs"}) {
    ASSERT_TRUE(read_file(testdata(rel), file)) << "sample missing: " << rel;
    for (const size_t at : find_wsq_payloads(file)) {
      Decoded d = decode(file.data() + at, file.size() - at);
      ASSERT_EQ(d.ret, 0) << rel;
      pics.push_back({std::string(rel) + " print at " + std::to_string(at), d.w, d.h, std::move(d.pixels)});
    }
    for (auto &r : raw_grey_records(file, rel)) pics.push_back({r.name, r.w, r.h, std::move(r.pixels)});
  }
  ASSERT_GE(pics.size(), 5u + 24u);
  for (const auto &p : pics) {
    SCOPED_TRACE(p.name);
    const CapturedEncode low = encode_capturing(p.px, p.w, p.h, 1e-9f);
    ASSERT_EQ(low.ret, -99) << low.err;
    const float named = lowest_named(low.err, 1e-9f);
    ASSERT_GT(named, 1e-9f) << low.err;
    const CapturedEncode at = encode_capturing(p.px, p.w, p.h, named);
    EXPECT_TRUE(at.ret == 0 || at.ret == -15 || at.ret == -32 || at.ret == -33 || at.ret == -14)
        << at.ret << " " << at.err;
    const float below = std::nextafter(named, 0.0f);
    const CapturedEncode under = encode_capturing(p.px, p.w, p.h, below);
    EXPECT_EQ(under.ret, -99) << named << ": " << under.err;
    EXPECT_EQ(lowest_named(under.err, below), named) << under.err;
  }
}

// Diagonal lines one pixel wide at 64 x 64, a line where x + slope * y + 256 is a multiple of the spacing: two,
// three, four, six or eight pixels apart fail at the rates tried; five or seven apart, black on white, encode at the
// middle rates in both orientations (-15 at 0.25, the size failure at 8), and black on grey 200 fails at every rate
// tried. A diagonal sine of period 7 fails at 8 bits a pixel at 200 x 200.
TEST(WsqEncode, DiagonalLinesAndFineSinesFailWhereTheyDo) {
  const int w = 64, h = 64;
  for (int period = 2; period <= 8; period++)
    for (int slope : {1, -1})
      for (int light : {255, 200}) {
        SCOPED_TRACE("period " + std::to_string(period) + ", slope " + std::to_string(slope) + ", light " +
                     std::to_string(light));
        const Bytes px = picture(w, h, [&](int x, int y) { return (x + slope * y + 4 * h) % period == 0 ? 0 : light; });
        const bool holds = (period == 5 || period == 7) && light == 255;
        for (float rate : {0.25f, 2.0f, 4.0f, 8.0f}) {
          SCOPED_TRACE(rate);
          const CapturedEncode e = encode_capturing(px, w, h, rate);
          if (holds && (rate == 2.0f || rate == 4.0f)) {
            EXPECT_EQ(e.ret, 0) << e.err;
            if (e.ret == 0) {
              const Spread sp = spread_of(px, decode(e.stream).pixels);
              EXPECT_LE(sp.mse, sp.variance / 2);
            }
          } else if (holds) {
            EXPECT_EQ(e.ret, rate < 1.0f ? -15 : -33) << e.err;
          } else {
            EXPECT_TRUE(e.ret == -15 || e.ret == -33 || e.ret == -32 || e.ret == -14) << e.ret << " " << e.err;
          }
        }
      }
  const Bytes sine = picture(200, 200, [](int x, int y) { return 128 + 100 * std::sin(2 * M_PI * (x + y) / 7); });
  EXPECT_EQ(encode_capturing(sine, 200, 200, 4.0f).ret, 0);
  const CapturedEncode full = encode_capturing(sine, 200, 200, 8.0f);
  EXPECT_EQ(full.ret, -33);
  EXPECT_NE(full.err.find("too small or too detailed"), std::string::npos) << full.err;
}

namespace {

bool size_failure(int ret) { return ret == -32 || ret == -33 || ret == -14; }

// Lines one pixel wide of grey 0 on `light`, `spacing` pixels apart along x + slope * y, one of them through the
// corner pixel (0, 0) or moved one pixel off it.
Bytes diagonal_lines(int n, int spacing, int slope, bool off_corner, int light) {
  return picture(n, n, [=](int x, int y) {
    return ((x + slope * y - (off_corner ? 1 : 0)) % spacing + spacing) % spacing == 0 ? 0 : light;
  });
}

// The words of docs/wsq-encoder.md: lines that lose, in the subbands the format never codes, all their variance
// (two or three apart), the shares at a quarter of a cycle with them (four or eight apart through the corner), or
// half or more with no clipping to give any back (five to seven apart, 0 on 200), and lines six apart through the
// corner.
bool fail_at_every_rate(int spacing, bool off_corner, int light) {
  if (spacing <= 3) return true;
  if (spacing == 4 || spacing == 8) return !off_corner;
  return light == 200 || (spacing == 6 && !off_corner);
}

}  // namespace

// Diagonal lines one pixel wide at every size from 33 x 33 to 200 x 200 and every spacing from two to eight, against
// docs/wsq-encoder.md: those it says fail at every rate fail (-15 or the size failure) at a rate that turns with the
// size; the others encode at some rate (at 1.25 when four or eight apart), fail at 0.25 when five to seven apart, give
// -15 only below a rate that encodes or one or two rates under one that does, and the size failure only above a rate
// that encodes. Each size and spacing takes two of the eight pictures (orientation, corner, grey) at one rate, turning
// with the size, so that every picture is met at many rates across the sizes; the sanitizer build takes one of one
// spacing, turning with the size, and leaves out the largest example. The page's example is checked at all 32 rates:
// lines six apart, 0 on 255, one pixel off the corner, encode at 5 or 6 rates at 33 x 33 (by orientation), 18 at
// 64 x 64 and 22 at 183 x 183.
TEST(WsqEncode, DiagonalLinesFailOrEncodeAsTheirSpacingSaysAtEverySize) {
#if defined(__SANITIZE_ADDRESS__)
  const bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  const bool sanitized = true;
#else
  const bool sanitized = false;
#endif
#else
  const bool sanitized = false;
#endif
  const int per_size = sanitized ? 1 : 2;
  auto quarter = [](int i) { return (float)i * 0.25f; };  // rate i of the 32, from 1
  for (int n = 33; n <= 200; n++)
    for (int spacing = 2; spacing <= 8; spacing++)
      for (int k = 0; k < per_size && (!sanitized || spacing == 2 + n % 7); k++) {
        const int c = (n + spacing + 2 * k) % 8;
        const int slope = (c & 1) ? -1 : 1, light = (c & 4) ? 200 : 255;
        const bool off_corner = (c & 2) != 0;
        const int at = 1 + (n * 7 + spacing * 3 + c * 5) % 32;
        const float rate = quarter(at);
        SCOPED_TRACE(std::to_string(n) + " x " + std::to_string(n) + ", " + std::to_string(spacing) + " apart, slope " +
                     std::to_string(slope) + (off_corner ? ", off the corner" : ", through the corner") + ", 0 on " +
                     std::to_string(light) + ", rate " + std::to_string(rate));
        const Bytes px = diagonal_lines(n, spacing, slope, off_corner, light);
        const CapturedEncode e = encode_capturing(px, n, n, rate);
        if (fail_at_every_rate(spacing, off_corner, light)) {
          EXPECT_TRUE(e.ret == -15 || size_failure(e.ret)) << e.ret << " " << e.err;
          continue;
        }
        auto holds = [&](const CapturedEncode &got) {
          if (got.ret != 0) return false;
          const Spread sp = spread_of(px, decode(got.stream).pixels);
          EXPECT_LE(sp.mse, sp.variance / 2);
          return true;
        };
        // A rate (in quarters) at which the picture encodes: 1.25 for lines four or eight apart off the corner, which
        // encode from 0.25 to 1.25 up; for the others the middle rates first.
        const std::vector<int> tries = spacing == 4 || spacing == 8
                                           ? std::vector<int>{5}
                                           : std::vector<int>{9, 8, 11, 6, 12, 4, 2, 1, 16, 20, 24, 28, 32};
        int encodes = 0;
        for (int q : tries) {
          if (q == at ? holds(e) : holds(encode_capturing(px, n, n, quarter(q)))) {
            encodes = q;
            break;
          }
        }
        ASSERT_GT(encodes, 0) << "encodes at no rate";
        if (spacing >= 5 && spacing <= 7 && at == 1) {
          EXPECT_EQ(e.ret, -15) << e.err;
        }
        if (e.ret == -15 && at > encodes) {
          bool below_one_that_encodes = false;
          for (int q = at + 1; q <= std::min(at + 2, 32) && !below_one_that_encodes; q++)
            below_one_that_encodes = encode_capturing(px, n, n, quarter(q)).ret == 0;
          EXPECT_TRUE(below_one_that_encodes) << "-15 above the rates that encode";
        } else if (size_failure(e.ret)) {
          EXPECT_GT(at, encodes) << "the size failure below a rate that encodes";
        } else {
          EXPECT_TRUE(e.ret == 0 || e.ret == -15) << e.ret << " " << e.err;
        }
      }
  const struct {
    int n, slope, rates;
  } examples[] = {{33, 1, 5}, {33, -1, 6}, {64, 1, 18}, {64, -1, 18}, {183, 1, 22}, {183, -1, 22}};
  for (const auto &x : examples) {
    if (sanitized && x.n > 100) continue;
    const Bytes px = diagonal_lines(x.n, 6, x.slope, true, 255);
    int taken = 0;
    for (int q = 1; q <= 32; q++) taken += encode_capturing(px, x.n, x.n, quarter(q)).ret == 0;
    EXPECT_EQ(taken, x.rates) << x.n << " x " << x.n << ", slope " << x.slope;
  }
}

// The -15 line names the rate asked in the shortest decimal that reads back as it, as the rate setting reads it (a
// double, then single precision), as the line refusing a rate below the picture's lowest names both: never six
// decimals, which turn a rate such as 1/3 or the picture's own lowest into another number. A Gaussian blob of
// 33 x 31 fails at every rate.
TEST(WsqEncode, TheQualityFailureNamesTheRateAsItReadsBack) {
  const int w = 33, h = 31;
  const Bytes blob = picture(w, h, [](int x, int y) {
    const double dx = x - w / 2.0, dy = y - h / 2.0;
    return 128 + 100 * std::exp(-(dx * dx + dy * dy) / 128.0);
  });
  const CapturedEncode low = encode_capturing(blob, w, h, 1e-30f);
  ASSERT_EQ(low.ret, -99) << low.err;
  const std::string lead = "ERROR : wsq_encode_mem : bit rate 1e-30 is below ";
  ASSERT_EQ(low.err.compare(0, lead.size(), lead), 0) << low.err;
  const std::string lowest = low.err.substr(lead.size(), low.err.find(',') - lead.size());
  const float lowest_rate = std::strtof(lowest.c_str(), nullptr);
  const struct {
    float rate;
    std::string text;
  } cases[] = {{1.0f / 3, "0.33333334"}, {0.1f, "0.1"}, {0.7f, "0.7"}, {2.0f / 3, "0.6666667"},
               {0.012345678f, "0.012345678"}, {1.5f, "1.5"}, {lowest_rate, lowest}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const CapturedEncode e = encode_capturing(blob, w, h, c.rate);
    ASSERT_EQ(e.ret, -15) << e.err;
    EXPECT_TRUE(says_what_it_measured(e.err, blob, c.rate));
    const std::string at = "ERROR : wsq_encode_mem : at bit rate ";
    ASSERT_EQ(e.err.compare(0, at.size(), at), 0) << e.err;
    const std::string named = e.err.substr(at.size(), e.err.find(' ', at.size()) - at.size());
    EXPECT_EQ(named, c.text);
    EXPECT_EQ(std::strtof(named.c_str(), nullptr), c.rate);
    EXPECT_EQ((float)std::strtod(named.c_str(), nullptr), c.rate);
  }
}

// Every rate a line names, the rate asked and the lowest rate taken, is text that reads back as that very rate
// through the rate setting (a double, then single precision), as it does through strtof: at the edges of the
// float range, subnormals included.
TEST(WsqEncode, TheRatesALineNamesReadBackThroughTheRateSetting) {
  uint32_t seed = 3;
  const Bytes noise = picture(64, 64, [&](int, int) { return (seed = seed * 1664525u + 1013904223u) >> 24; });
  const float rates[] = {FLT_MAX,      std::nextafter(FLT_MAX, 0.0f), 1e38f,   1e30f,
                         FLT_MIN,      std::nextafter(FLT_MIN, 0.0f), 1e-40f,  2 * FLT_TRUE_MIN,
                         FLT_TRUE_MIN};
  const double setting = ReadWSQ_bitrate();
  for (const float rate : rates) {
    SCOPED_TRACE(rate);
    const CapturedEncode e = encode_capturing(noise, 64, 64, rate);
    ASSERT_NE(e.ret, 0) << "the rate is refused with a line naming it";
    // Each number after "bit rate " and "below " in the line.
    std::vector<std::string> texts;
    for (const std::string lead : {"bit rate ", "below "})
      if (const size_t at = e.err.find(lead); at != std::string::npos) {
        const size_t from = at + lead.size();
        texts.push_back(e.err.substr(from, e.err.find_first_of(" :", from) - from));
      }
    ASSERT_FALSE(texts.empty()) << e.err;
    EXPECT_EQ(std::strtof(texts[0].c_str(), nullptr), rate) << e.err;
    for (const std::string &text : texts) {
      const float read = std::strtof(text.c_str(), nullptr);
      EXPECT_GT(read, 0.0f) << text;
      EXPECT_LT(read, INFINITY) << text;
      WriteWSQ_bitrate(std::strtod(text.c_str(), nullptr));
      EXPECT_EQ(wsq_float_rate(ReadWSQ_bitrate()), read) << text << " in " << e.err;
    }
  }
  WriteWSQ_bitrate(setting);
}
