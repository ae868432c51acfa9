// Cropping WSQ images in the coefficient domain: the cropped stream against the same box of the full
// decode, boxes that give no crop, repeated crops of one stream, and hostile streams.
#include <gtest/gtest.h>

#include <random>

#include "test_wsq_util.h"

using namespace wsqtest;

namespace {

// One crop session over a stream: the decoded coefficients are kept between crops.
struct Cropper {
  const Bytes &stream;
  int *qdata = nullptr;
  int w = 0, h = 0, hgt_pos = 0, hdr_len = 0;
  explicit Cropper(const Bytes &s) : stream(s) {}
  ~Cropper() { std::free(qdata); }

  struct Result {
    int ret = 0, cw = 0, ch = 0;
    Bytes data;
    std::string err;
  };
  Result crop(int x1, int y1, int x2, int y2) {
    Result r;
    unsigned char *out = nullptr;
    int len = 0;
    testing::internal::CaptureStderr();
    r.ret = wsq_cropcoeff_mem(&out, &len, &r.cw, &r.ch, x1, y1, x2, y2, &w, &h, stream.data(), (int)stream.size(),
                              &qdata, &hgt_pos, &hdr_len);
    r.err = testing::internal::GetCapturedStderr();
    if (out) {
      r.data.assign(out, out + len);
      std::free(out);
    }
    return r;
  }
};

// Largest and mean absolute difference between a cropped decode and its box in the full decode, over
// the pixels at least `margin` from every edge of the crop that is not an edge of the image.
struct Diff {
  int worst = 0;
  double mean = 0;
};
Diff box_diff(const Decoded &full, const Decoded &crop, int left, int top, int margin) {
  Diff d;
  long n = 0;
  double sum = 0;
  const int x0 = left > 0 ? margin : 0, y0 = top > 0 ? margin : 0;
  const int x1 = left + crop.w < full.w ? crop.w - margin : crop.w;
  const int y1 = top + crop.h < full.h ? crop.h - margin : crop.h;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      int a = full.pixels[(size_t)(top + y) * full.w + left + x], b = crop.pixels[(size_t)y * crop.w + x];
      d.worst = std::max(d.worst, std::abs(a - b));
      sum += std::abs(a - b);
      n++;
    }
  EXPECT_GT(n, 0) << "margin " << margin;
  d.mean = n ? sum / n : 0;
  return d;
}

}  // namespace

TEST(WsqCrop, SampleBoxesMatchTheFullDecode) {
  Bytes stream;
  ASSERT_TRUE(read_file(testdata("wsq/fp.wsq"), stream)) << "sample missing: wsq/fp.wsq";
  const Decoded full = decode(stream);
  ASSERT_EQ(full.ret, 0);
  Cropper c(stream);
  struct Box {
    int x1, y1, x2, y2;  // as asked
    int left, top, cw, ch;  // as cropped
  };
  const Box boxes[] = {
      {0, 0, 320, 480, 0, 0, 320, 480},         // the whole image
      {32, 64, 320, 448, 32, 64, 288, 384},     // corner on the grid, right edge on the image's
      {0, 0, 224, 288, 0, 0, 224, 288},         // top-left corner of the image
      {100, 70, 1000, 900, 96, 64, 224, 416},   // corner rounded down, box limited to the image
      {-20, 300, 120, 480, 0, 288, 120, 192},   // negative left taken as 0; bottom edge of the image
  };
  ASSERT_EQ(full.w, 320);
  ASSERT_EQ(full.h, 480);
  for (const Box &b : boxes) {
    SCOPED_TRACE("box " + std::to_string(b.x1) + "," + std::to_string(b.y1));
    Cropper::Result r = c.crop(b.x1, b.y1, b.x2, b.y2);
    ASSERT_EQ(r.ret, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(c.w, full.w);
    EXPECT_EQ(c.h, full.h);
    EXPECT_EQ(r.cw, b.cw);
    EXPECT_EQ(r.ch, b.ch);
    const Decoded d = decode(r.data);
    ASSERT_EQ(d.ret, 0);
    ASSERT_EQ(d.w, b.cw);
    ASSERT_EQ(d.h, b.ch);
    EXPECT_EQ(d.ppi, full.ppi);
    // The coefficients are those of the full image; only the symmetric extension at the crop's new edges
    // stands in for the coefficients beyond them, and through the coarsest subbands (9 taps, five levels
    // down) that reaches about 80 pixels in. Observed on this sample: next to a new edge pixels differ by
    // up to 255 (a ridge against the ground), 32 pixels in by at most 10 (mean below 0.8), 64 pixels in
    // by at most 1 (mean below 0.07), and from 96 pixels in not at all; along the image's own edges
    // nothing changes.
    if (b.cw == full.w && b.ch == full.h) {
      EXPECT_EQ(d.pixels, full.pixels);
      continue;
    }
    const Diff near = box_diff(full, d, b.left, b.top, 32), inner = box_diff(full, d, b.left, b.top, 64);
    EXPECT_LE(near.worst, 16);
    EXPECT_LT(near.mean, 1.0);
    EXPECT_LE(inner.worst, 1);
    EXPECT_LT(inner.mean, 0.1);
  }
}

TEST(WsqCrop, BoxesThatGiveNoCrop) {
  const Bytes stream = encode(synthetic_image(200, 150), 200, 150, 1.0f);
  ASSERT_FALSE(stream.empty());
  Cropper c(stream);
  struct Case {
    int x1, y1, x2, y2;
    const char *warning;
  };
  const Case cases[] = {
      {50, 40, 50, 100, "WARNING : wsq_cropcoeff_mem : invalid box UL(50,40), LR(50,100)\n"},
      {50, 40, 100, 10, "WARNING : wsq_cropcoeff_mem : invalid box UL(50,40), LR(100,10)\n"},
      {224, 0, 300, 100,
       "WARNING : wsq_cropcoeff_mem : box outside image\n"
       "        UL(224,0), LR(300,100)  Image width 200 height 150\n"},
      {0, 160, 100, 200,
       "WARNING : wsq_cropcoeff_mem : box outside image\n"
       "        UL(0,160), LR(100,200)  Image width 200 height 150\n"},
      {-100, -100, -10, 50,
       "WARNING : wsq_cropcoeff_mem : box outside image\n"
       "        UL(-100,-100), LR(-10,50)  Image width 200 height 150\n"},
  };
  for (const Case &k : cases) {
    Cropper::Result r = c.crop(k.x1, k.y1, k.x2, k.y2);
    EXPECT_EQ(r.ret, 0);
    EXPECT_EQ(r.cw, -1);
    EXPECT_EQ(r.ch, -1);
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(r.err, k.warning);
  }
  // The coefficients decoded by the first call serve a later valid crop.
  ASSERT_NE(c.qdata, nullptr);
  Cropper::Result r = c.crop(32, 32, 200, 150);
  ASSERT_EQ(r.ret, 0) << r.err;
  const Decoded d = decode(r.data);
  ASSERT_EQ(d.ret, 0);
  EXPECT_EQ(d.w, 168);
  EXPECT_EQ(d.h, 118);

  // A box too small for the subband tree is a failure.
  r = c.crop(0, 0, 8, 8);
  EXPECT_LT(r.ret, 0);
  EXPECT_EQ(count_lines(r.err, "ERROR"), 1) << r.err;
}

TEST(WsqCrop, CoefficientOperations) {
  const int w = 160, h = 128;
  const Bytes stream = encode(synthetic_image(w, h), w, h, 2.0f);
  int *q = nullptr, dw = 0, dh = 0, hgt_pos = 0, hdr_len = 0;
  float m_shift = 0, r_scale = 0;
  ASSERT_EQ(wsq_dehuff_mem(&q, &dw, &dh, &m_shift, &r_scale, &hgt_pos, &hdr_len, stream.data(), (int)stream.size()),
            0);
  EXPECT_EQ(dw, w);
  EXPECT_EQ(dh, h);
  EXPECT_GT(r_scale, 0.0f);
  EXPECT_EQ((stream[hgt_pos] << 8) | stream[hgt_pos + 1], h);
  EXPECT_EQ((stream[hgt_pos + 2] << 8) | stream[hgt_pos + 3], w);
  const auto segs = split_segments(stream);
  EXPECT_EQ((size_t)hdr_len, first_segment(segs, DHT_WSQ)->offset);

  // Re-coding all coefficients behind the header gives a stream that decodes as the original does.
  int s1, s2, s3;
  ASSERT_EQ(quant_block_sizes2(&s1, &s2, &s3, w, h), 0);
  EXPECT_GT(s1, 0);
  EXPECT_LE((long)s1 + s2 + s3, (long)w * h);
  Bytes out(stream.size() + 4096);
  int len = 0;
  ASSERT_EQ(wsq_huffcode_mem(out.data(), (int)out.size(), &len, q, w, h, stream.data(), hdr_len, hgt_pos), 0);
  out.resize((size_t)len);
  EXPECT_EQ(decode(out).pixels, decode(stream).pixels);

  // A corner off the grid is warned about and cropped all the same.
  std::vector<int> q2((size_t)96 * 64);
  testing::internal::CaptureStderr();
  EXPECT_EQ(wsq_crop_qdata(q2.data(), 96, 64, q, w, h, 40, 16), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SERIOUS WARNING : wsq_crop_qdata will produce awful results. \n\tUL (40,16) is not a multiple of 32\n");
  // A box reaching past the image is refused before anything is copied.
  testing::internal::CaptureStderr();
  EXPECT_LT(wsq_crop_qdata(q2.data(), 96, 64, q, w, h, 96, 64), 0);
  EXPECT_EQ(count_lines(testing::internal::GetCapturedStderr(), "ERROR"), 1);
  std::free(q);

  // A stream whose header lacks the quantisation table.
  const Bytes no_dqt = without_segments(stream, DQT_WSQ);
  q = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_LT(wsq_dehuff_mem(&q, &dw, &dh, &m_shift, &r_scale, &hgt_pos, &hdr_len, no_dqt.data(), (int)no_dqt.size()),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Didn't find DTT and DQT before DHT\n");
  EXPECT_EQ(q, nullptr);
}

// Truncated and corrupted streams fail with a negative code and one ERROR line, or crop; never more.
TEST(WsqCrop, HostileStreams) {
  const Bytes valid = encode(synthetic_image(96, 80), 96, 80, 1.5f);
  ASSERT_FALSE(valid.empty());
  auto try_crop = [](const Bytes &s, const std::string &what) {
    int *q = nullptr, w = 0, h = 0, hgt = 0, hdr = 0, cw = 0, ch = 0, len = 0;
    unsigned char *out = nullptr;
    testing::internal::CaptureStderr();
    int ret = wsq_cropcoeff_mem(&out, &len, &cw, &ch, 32, 32, 96, 80, &w, &h, s.data(), (int)s.size(), &q, &hgt,
                                &hdr);
    std::string err = testing::internal::GetCapturedStderr();
    if (ret < 0) {
      EXPECT_EQ(count_lines(err, "ERROR"), 1) << what << ": " << err;
      EXPECT_EQ(q, nullptr) << what;
      EXPECT_EQ(out, nullptr) << what;
    } else if (out) {
      // A crop of a corrupted stream must decode or fail cleanly.
      testing::internal::CaptureStderr();
      decode(out, (size_t)len);
      testing::internal::GetCapturedStderr();
    }
    std::free(out);
    std::free(q);
  };
  for (size_t cut = 1; cut < valid.size(); cut += (cut < 1200 ? 7 : 61))
    try_crop(Bytes(valid.begin(), valid.begin() + (long)cut), "cut at " + std::to_string(cut));
  std::mt19937 rng(3);
  for (int i = 0; i < 300; i++) {
    Bytes s = valid;
    for (int k = 0; k < 3; k++) s[rng() % s.size()] = (unsigned char)rng();
    try_crop(s, "corruption " + std::to_string(i));
  }
  // Crop state handed back in that does not fit the stream.
  int *q = (int *)std::calloc(16, sizeof(int));
  int w = 96, h = 80, hgt = 10, hdr = (int)valid.size() + 10, cw = 0, ch = 0, len = 0;
  unsigned char *out = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_LT(wsq_cropcoeff_mem(&out, &len, &cw, &ch, 0, 0, 64, 64, &w, &h, valid.data(), (int)valid.size(), &q, &hgt,
                              &hdr),
            0);
  EXPECT_EQ(count_lines(testing::internal::GetCapturedStderr(), "ERROR"), 1);
  std::free(q);
}
