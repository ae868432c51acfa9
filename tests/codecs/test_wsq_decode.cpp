// WSQ decoding of real sample images and the stream interface's contract.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "test_wsq_util.h"

using namespace wsqtest;

namespace {

int nistcom_int(const Bytes &stream, const char *name) {
  NISTCOM *nc = nullptr;
  if (getc_nistcom_wsq(&nc, stream.data(), (int)stream.size()) != 0 || nc == nullptr) return -1000;
  char *value = nullptr;
  int v = -1000;
  if (extractfet_ret(&value, name, nc) == 0 && value) v = std::atoi(value);
  std::free(value);
  freefet(nc);
  return v;
}

// Checks one real payload: dimensions from the frame header and the NISTCOM comment, and grey statistics.
void check_sample(const Bytes &file, size_t off, const std::string &what) {
  SCOPED_TRACE(what + " at offset " + std::to_string(off));
  Bytes stream(file.begin() + off, file.end());
  Decoded d = decode(stream);
  ASSERT_EQ(d.ret, 0);
  int fw = 0, fh = 0, fppi = 0;
  char *comment = nullptr;
  ASSERT_EQ(Fast_WSQ_decode_stream(stream.data(), (int)stream.size(), &fw, &fh, &fppi, &comment), 1);
  std::free(comment);
  EXPECT_EQ(d.w, fw);
  EXPECT_EQ(d.h, fh);
  EXPECT_EQ(fppi, -1);
  EXPECT_EQ(d.w, nistcom_int(stream, "PIX_WIDTH"));
  EXPECT_EQ(d.h, nistcom_int(stream, "PIX_HEIGHT"));
  EXPECT_EQ(d.ppi, nistcom_int(stream, "PPI"));
  EXPECT_EQ(d.depth, 8);
  EXPECT_EQ(d.lossy, 1);
  // A fingerprint: dark ridges on a light ground, grey levels spread over most of 0..255.
  std::vector<size_t> hist(256);
  for (unsigned char p : d.pixels) hist[p]++;
  int levels = (int)std::count_if(hist.begin(), hist.end(), [](size_t n) { return n > 0; });
  size_t n = d.pixels.size(), acc = 0;
  int p5 = -1, p95 = -1;
  for (int v = 0; v < 256; v++) {
    acc += hist[v];
    if (p5 < 0 && acc >= n / 20) p5 = v;
    if (p95 < 0 && acc >= n - n / 20) p95 = v;
  }
  EXPECT_GE(levels, 200);
  EXPECT_LE(p5, 100);
  EXPECT_GE(p95, 200);
  // Neighbouring pixels are correlated: a wrong subband layout or filter gives noise.
  double diff = 0;
  for (int y = 0; y < d.h; y++)
    for (int x = 1; x < d.w; x++) diff += std::abs(d.pixels[(size_t)y * d.w + x] - d.pixels[(size_t)y * d.w + x - 1]);
  EXPECT_LT(diff / ((double)(d.w - 1) * d.h), 30.0);
}

}  // namespace

TEST(WsqDecode, SampleWsqFiles) {
  for (const char *name : {"wsq/fp.wsq", "wsq/Fingerprint_LeftPointer.wsq"}) {
    Bytes file;
    ASSERT_TRUE(read_file(testdata(name), file)) << "sample missing: " << name;
    check_sample(file, 0, name);
    Decoded d = decode(file);
    EXPECT_EQ(d.w, 320);
    EXPECT_EQ(d.h, 480);
  }
}

TEST(WsqDecode, SampleTransactions) {
  struct Case {
    const char *file;
    size_t min_images;
  } cases[] = {{"traditional/nist-type-14-tpcard.eft", 14}, {"traditional/nist-type-4-14-flats.eft", 2}};
  for (const auto &c : cases) {
    Bytes file;
    ASSERT_TRUE(read_file(testdata(c.file), file)) << "sample missing: " << c.file;
    auto offs = find_wsq_payloads(file);
    EXPECT_GE(offs.size(), c.min_images) << c.file;
    for (size_t off : offs) check_sample(file, off, c.file);
  }
}

// Streams of several encoders: each codes every coefficient of its coded subbands, so each decodes whole, to the
// picture an earlier decoder made, and to the very same pixels when its table is repeated before its last block
// or moved after its first. The earlier pictures are kept as the sums of their pixels and of their squares, which a build's
// rounding of a few pixels the other way moves by a little and a lost subband by far more.
TEST(WsqDecode, EverySampleStreamHoldsAllItsCoefficients) {
  std::map<std::string, std::pair<double, double>> earlier;
  {
    std::ifstream in(std::string(CORVANE_WSQ_STREAMS_DIR) + "/sample_pixels.txt");
    std::string name;
    double sum, squares;
    while (std::getline(in, name, '\t') && in >> sum >> squares && in.ignore()) earlier[name] = {sum, squares};
  }
  ASSERT_FALSE(earlier.empty());
  size_t streams = 0;
  for (const char *rel : {"traditional/all-supported-types.an2", "traditional/nist-type-14-tpcard.eft",
                          "traditional/nist-type-4-14-flats.eft", "wsq/fp.wsq", "wsq/Fingerprint_LeftPointer.wsq"}) {
    Bytes file;
    ASSERT_TRUE(read_file(testdata(rel), file)) << "sample missing: " << rel;
    std::vector<size_t> offs = find_wsq_payloads(file);
    offs.push_back(file.size());
    for (size_t i = 0; i + 1 < offs.size(); i++, streams++) {
      SCOPED_TRACE(std::string(rel) + " stream " + std::to_string(i));
      int width = 0, height = 0;
      double r_scale = 0, m_shift = 0;
      ASSERT_EQ(read_wsq_frame_header(file.data() + offs[i], (int)(offs[i + 1] - offs[i]), &width, &height, &r_scale,
                                      &m_shift), 0);
      const Bytes stream(file.begin() + (long)offs[i], file.begin() + (long)offs[i + 1]);
      const Decoded d = decode(stream);
      EXPECT_EQ(d.ret, 0);
      EXPECT_EQ(d.w, width);
      EXPECT_EQ(d.h, height);
      const std::string name = std::string(rel) + " " + std::to_string(i);
      ASSERT_EQ(earlier.count(name), 1u);
      double sum = 0, squares = 0;
      for (unsigned char p : d.pixels) {
        sum += p;
        squares += double(p) * p;
      }
      const double n = double(d.pixels.size());
      EXPECT_NEAR(sum, earlier[name].first, n / 1000);
      EXPECT_NEAR(squares, earlier[name].second, 511 * n / 1000);
      // The same stream with its table repeated before the last block, or moved after the first, decodes to
      // the same pixels.
      const auto segs = split_segments(stream);
      const Segment *dqt = first_segment(segs, DQT_WSQ);
      ASSERT_NE(dqt, nullptr);
      const Bytes table(stream.begin() + (long)dqt->offset, stream.begin() + (long)(dqt->offset + dqt->size));
      Bytes repeated, moved;
      int blocks = 0;
      for (const auto &seg : segs) {
        const Bytes bytes(stream.begin() + (long)seg.offset, stream.begin() + (long)(seg.offset + seg.size));
        if (seg.marker == SOB_WSQ && ++blocks == 3) repeated.insert(repeated.end(), table.begin(), table.end());
        repeated.insert(repeated.end(), bytes.begin(), bytes.end());
        if (seg.marker != DQT_WSQ) moved.insert(moved.end(), bytes.begin(), bytes.end());
        if (seg.marker == SOB_WSQ && blocks == 1) moved.insert(moved.end(), table.begin(), table.end());
      }
      ASSERT_EQ(blocks, 3);
      for (const Bytes *s : {&repeated, &moved}) {
        const Decoded again = decode(*s);
        ASSERT_EQ(again.ret, 0);
        EXPECT_TRUE(again.pixels == d.pixels) << (s == &moved ? "moved" : "repeated");
      }
    }
  }
  EXPECT_GE(streams, 21u);
  EXPECT_EQ(streams, earlier.size());
}

class WsqStream : public ::testing::Test {
 protected:
  void SetUp() override {
    px = synthetic_image(w, h);
    stream = encode(px, w, h, 1.5f);
    ASSERT_FALSE(stream.empty());
  }
  const int w = 120, h = 100;
  Bytes px, stream;
};

TEST_F(WsqStream, DecodeStreamResultsAndComments) {
  unsigned char *pixels = nullptr;
  char *comment = nullptr;
  int dw = -5, dh = -5, ppi = -5;
  ASSERT_EQ(WSQ_decode_stream(stream.data(), (int)stream.size(), &pixels, &dw, &dh, &ppi, &comment), 1);
  EXPECT_EQ(dw, w);
  EXPECT_EQ(dh, h);
  EXPECT_EQ(ppi, 500);
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(std::string(comment).rfind("NIST_COM 9\n", 0), 0u);
  EXPECT_EQ(ReadWSQ_implementation_number(), WSQ_SOFTWARE_IMPLEMENTATION_NUMBER);
  EXPECT_GT(psnr(px, Bytes(pixels, pixels + w * h)), 30.0);

  // Two comments before the first block: the second wins; the pixel buffer handed back in is freed.
  auto segs = split_segments(stream);
  Bytes with2 = stream;
  size_t dtt = first_segment(segs, DTT_WSQ)->offset;
  Bytes c1 = com_segment("one"), c2 = com_segment("two");
  with2.insert(with2.begin() + (long)dtt, c2.begin(), c2.end());
  with2.insert(with2.begin() + (long)dtt, c1.begin(), c1.end());
  ASSERT_EQ(WSQ_decode_stream(with2.data(), (int)with2.size(), &pixels, &dw, &dh, &ppi, &comment), 1);
  EXPECT_STREQ(comment, "two");

  // No comment before the first block: the variable keeps its text.
  Bytes bare = without_segments(stream, COM_WSQ);
  ASSERT_EQ(WSQ_decode_stream(bare.data(), (int)bare.size(), &pixels, &dw, &dh, &ppi, &comment), 1);
  EXPECT_STREQ(comment, "two");
  EXPECT_EQ(ppi, -1);

  // A failed decode: null pixels, zero sizes, ppi -1, comment untouched, implementation number 0.
  ASSERT_LT(WSQ_decode_stream(stream.data(), 40, &pixels, &dw, &dh, &ppi, &comment), 0);
  EXPECT_EQ(pixels, nullptr);
  EXPECT_EQ(dw, 0);
  EXPECT_EQ(dh, 0);
  EXPECT_EQ(ppi, -1);
  EXPECT_STREQ(comment, "two");
  EXPECT_EQ(ReadWSQ_implementation_number(), 0);
  std::free(comment);
}

TEST_F(WsqStream, HeaderOnlyRead) {
  int fw, fh, ppi;
  char *comment = nullptr;
  ASSERT_EQ(Fast_WSQ_decode_stream(stream.data(), (int)stream.size(), &fw, &fh, &ppi, &comment), 1);
  EXPECT_EQ(fw, w);
  EXPECT_EQ(fh, h);
  EXPECT_EQ(ppi, -1);
  ASSERT_NE(comment, nullptr);
  // Cut inside the tables or inside the frame header.
  size_t sof = first_segment(split_segments(stream), SOF_WSQ)->offset;
  for (size_t cut : {size_t(1), size_t(3), sof - 1, sof + 1, sof + 6, sof + 18}) {
    fw = fh = ppi = 7;
    testing::internal::CaptureStderr();
    int ret = Fast_WSQ_decode_stream(stream.data(), (int)cut, &fw, &fh, &ppi, &comment);
    testing::internal::GetCapturedStderr();
    EXPECT_LT(ret, 0) << cut;
    EXPECT_EQ(fw, 0);
    EXPECT_EQ(fh, 0);
    EXPECT_EQ(ppi, -1);
  }
  // A restart-interval marker before the frame header.
  Bytes drt = insert_after_soi(stream, {0xFF, 0xA7, 0x00, 0x04, 0x00, 0x00});
  EXPECT_EQ(Fast_WSQ_decode_stream(drt.data(), (int)drt.size(), &fw, &fh, &ppi, &comment), -89);
  std::free(comment);
}

TEST_F(WsqStream, PpiFromNistcom) {
  // A comment holds no image data: without a PPI, or with a PPI that is no number, the picture decodes with
  // resolution -1, as without the comment.
  struct Case {
    const char *text;
    int ppi;
  } cases[] = {
      {"NIST_COM 2\nPPI 1000", 1000}, {"NIST_COM 2\nPPI", -1},   {"NIST_COM 2\nPPI  +72dpi", 72},
      {"NIST_COM 2\nPPI 99999999999", 2147483647}, {"NIST_COM 2\nPPI -1", -1}, {"NIST_COM 2\nPPI 0", 0},
      {"NOT_NIST PPI 3", -1},         {"NIST_COM 1", -1},         {"NIST_COM 2\nPPI abc", -1},
      {"NIST_COM 2\nPPI +", -1},      {"NIST_COMMENT scanned 500 PPI", -1}, {"NIST_COM 2\nPIX_WIDTH 9", -1},
  };
  Bytes bare = without_segments(stream, COM_WSQ);
  const Decoded plain = decode(bare);
  ASSERT_EQ(plain.ret, 0);
  for (const auto &c : cases) {
    Bytes s = insert_after_soi(bare, com_segment(c.text));
    testing::internal::CaptureStderr();
    Decoded d = decode(s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.text;
    EXPECT_EQ(d.ret, 0) << c.text;
    EXPECT_EQ(d.ppi, c.ppi) << c.text;
    EXPECT_EQ(d.pixels, plain.pixels) << c.text;
  }
  // A NISTCOM comment after the first block is not seen.
  Bytes late = bare;
  size_t sob = first_segment(split_segments(late), SOB_WSQ)->offset;
  size_t next = 0;
  for (const auto &seg : split_segments(late))
    if (seg.offset > sob && seg.marker != SOB_WSQ) {
      next = seg.offset;
      break;
    }
  Bytes c = com_segment("NIST_COM 2\nPPI 1000");
  late.insert(late.begin() + (long)next, c.begin(), c.end());
  EXPECT_EQ(decode(late).ppi, -1);
}

TEST_F(WsqStream, AcceptedSegmentOrders) {
  auto segs = split_segments(stream);
  // EOI right after the first block: the later subbands are missing, and the picture with them.
  Bytes early;
  for (const auto &seg : segs) {
    early.insert(early.end(), stream.begin() + seg.offset, stream.begin() + seg.offset + seg.size);
    if (seg.marker == SOB_WSQ) break;
  }
  early.push_back(0xFF);
  early.push_back(0xA1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(decode(early).ret, -54);
  EXPECT_EQ(count_lines(testing::internal::GetCapturedStderr(), "ERROR"), 1);

  // Comments between the third block and EOI are accepted.
  Bytes tail(stream.begin(), stream.end() - 2);
  Bytes c1 = com_segment("after"), c2 = com_segment("blocks");
  tail.insert(tail.end(), c1.begin(), c1.end());
  tail.insert(tail.end(), c2.begin(), c2.end());
  tail.push_back(0xFF);
  tail.push_back(0xA1);
  EXPECT_EQ(decode(tail).pixels, decode(stream).pixels);

  // A comment after the first block must be followed by a block, not by EOI.
  Bytes bad;
  for (const auto &seg : segs) {
    bad.insert(bad.end(), stream.begin() + seg.offset, stream.begin() + seg.offset + seg.size);
    if (seg.marker == SOB_WSQ) break;
  }
  bad.insert(bad.end(), c1.begin(), c1.end());
  bad.push_back(0xFF);
  bad.push_back(0xA1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(decode(bad).ret, -90);
  testing::internal::GetCapturedStderr();

  // A DHT segment with two tables: table 1 moved into the segment of table 0.
  std::vector<const Segment *> dhts;
  for (const auto &seg : segs)
    if (seg.marker == DHT_WSQ) dhts.push_back(&seg);
  ASSERT_EQ(dhts.size(), 2u);
  Bytes merged;
  for (const auto &seg : segs) {
    if (&seg == dhts[1]) continue;
    if (&seg == dhts[0]) {
      size_t len = dhts[0]->size - 2 + dhts[1]->size - 4;
      merged.insert(merged.end(), {0xFF, 0xA6, (unsigned char)(len >> 8), (unsigned char)len});
      merged.insert(merged.end(), stream.begin() + seg.offset + 4, stream.begin() + seg.offset + seg.size);
      merged.insert(merged.end(), stream.begin() + dhts[1]->offset + 4,
                    stream.begin() + dhts[1]->offset + dhts[1]->size);
      continue;
    }
    merged.insert(merged.end(), stream.begin() + seg.offset, stream.begin() + seg.offset + seg.size);
  }
  EXPECT_EQ(decode(merged).pixels, decode(stream).pixels);
}

TEST_F(WsqStream, MissingTablesAreNotReused) {
  ASSERT_EQ(decode(stream).ret, 0);
  Bytes no_dqt = without_segments(stream, DQT_WSQ);
  testing::internal::CaptureStderr();
  EXPECT_EQ(decode(no_dqt).ret, -92);
  EXPECT_EQ(decode(without_segments(stream, DTT_WSQ)).ret, -95);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_lines(err, "ERROR"), 2);
}

// A table segment may hold several tables, any of them naming a slot defined before (by an earlier segment or
// by the same one); each replaces what its slot held. The streams below carry the encoder's two tables in other
// segment layouts and decode to the pixels of the one-table-per-segment stream.
TEST_F(WsqStream, TableSegmentsMayRedefineTables) {
  const Decoded want = decode(stream);
  ASSERT_EQ(want.ret, 0);
  const auto segs = split_segments(stream);
  std::vector<Bytes> tables;  // identifier, counts and values of each DHT segment
  std::vector<size_t> sobs;
  for (const auto &seg : segs) {
    if (seg.marker == DHT_WSQ)
      tables.emplace_back(stream.begin() + (long)seg.offset + 4, stream.begin() + (long)(seg.offset + seg.size));
    if (seg.marker == SOB_WSQ) sobs.push_back(seg.offset);
  }
  ASSERT_EQ(tables.size(), 2u);
  ASSERT_EQ(sobs.size(), 3u);
  auto dht = [](std::initializer_list<const Bytes *> parts) {
    Bytes body;
    for (const Bytes *t : parts) body.insert(body.end(), t->begin(), t->end());
    Bytes seg = {0xFF, 0xA6, (unsigned char)((body.size() + 2) >> 8), (unsigned char)(body.size() + 2)};
    seg.insert(seg.end(), body.begin(), body.end());
    return seg;
  };
  // The stream with every DHT segment dropped and the given segments put in before blocks 1, 2 and 3.
  auto relaid = [&](const Bytes &before1, const Bytes &before2, const Bytes &before3) {
    Bytes out;
    int block = 0;
    for (const auto &seg : segs) {
      if (seg.marker == DHT_WSQ) continue;
      if (seg.marker == SOB_WSQ) {
        const Bytes &ins = block == 0 ? before1 : block == 1 ? before2 : before3;
        out.insert(out.end(), ins.begin(), ins.end());
        block++;
      }
      out.insert(out.end(), stream.begin() + (long)seg.offset, stream.begin() + (long)(seg.offset + seg.size));
    }
    return out;
  };
  const Bytes *t0 = &tables[0], *t1 = &tables[1];
  Bytes stand_in = tables[0];
  stand_in[0] = 1;  // table 0's codes under table 1's identifier
  const Bytes none;
  const struct {
    const char *name;
    Bytes s;
  } cases[] = {
      {"both tables again in one segment before a later block", relaid(dht({t0}), dht({t1}), dht({t0, t1}))},
      {"both tables up front, then both again before each later block",
       relaid(dht({t0, t1}), dht({t1, t0}), dht({t0, t1}))},
      {"one slot defined twice in one segment", relaid(dht({t0}), dht({t1, t1}), none)},
      {"a stand-in table replaced within the segment", relaid(dht({t0}), dht({&stand_in, t1}), none)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    const Decoded d = decode(c.s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(d.ret, 0);
    EXPECT_EQ(d.pixels, want.pixels);
  }
}
