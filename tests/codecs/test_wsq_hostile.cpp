// Malformed and truncated WSQ streams: every one fails with a negative code and exactly one ERROR line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "test_wsq_util.h"

using namespace wsqtest;

namespace {

class WsqHostile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    valid = new Bytes(encode(synthetic_image(120, 100), 120, 100, 1.5f));
    // Above 2^21 pixels: the decoder reads every code before it makes the picture's work planes.
    large = new Bytes(encode(synthetic_image(1600, 1400), 1600, 1400, 0.75f));
  }
  static void TearDownTestSuite() {
    delete valid;
    delete large;
    valid = large = nullptr;
  }
  static Bytes *valid, *large;

  // The size read's code; on success the size it read must be the frame's.
  static int size_read(const Bytes &s, int width, int height) {
    int w = 0, h = 0;
    testing::internal::CaptureStderr();
    const int ret = wsq_read_size(s.data(), (int)s.size(), &w, &h);
    testing::internal::GetCapturedStderr();
    if (ret == 0) {
      EXPECT_EQ(w, width);
      EXPECT_EQ(h, height);
    }
    return ret;
  }

  // Decodes and returns the code; expects exactly one line on stderr, beginning with ERROR.
  static int decode_failing(const Bytes &s, const std::string &what) {
    testing::internal::CaptureStderr();
    Decoded d = decode(s);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(d.ret, 0) << what;
    EXPECT_EQ(count_lines(err), 1) << what << ": " << err;
    EXPECT_EQ(count_lines(err, "ERROR"), 1) << what << ": " << err;
    return d.ret;
  }
};
Bytes *WsqHostile::valid = nullptr;
Bytes *WsqHostile::large = nullptr;

size_t offset_of(const Bytes &s, unsigned marker, int nth = 0) {
  for (const auto &seg : split_segments(s))
    if (seg.marker == marker && nth-- == 0) return seg.offset;
  ADD_FAILURE() << "marker not found";
  return 0;
}

// Where the stream's frame is above 2^21 pixels, the size read refuses it as the decoder did (code).
void ExpectSizeReadRefusesLargeFrames(const Bytes &s, int code, const std::string &what) {
  int w = 0, h = 0;
  double r_scale = 0, m_shift = 0;
  ASSERT_EQ(read_wsq_frame_header(s.data(), (int)s.size(), &w, &h, &r_scale, &m_shift), 0) << what;
  if ((long long)w * h <= (1LL << 21)) return;
  testing::internal::CaptureStderr();
  EXPECT_EQ(wsq_read_size(s.data(), (int)s.size(), &w, &h), code) << what;
  testing::internal::GetCapturedStderr();
}

void put16(Bytes &s, size_t at, unsigned v) {
  s[at] = (unsigned char)(v >> 8);
  s[at + 1] = (unsigned char)v;
}

}  // namespace

// The size read makes every refusal the decoder makes before its work planes: those of the tables, the frame
// and the blocks' markers always, those found by decoding the codes where the frame is large enough for the
// decoder to read its codes first.
TEST_F(WsqHostile, MalformedFrames) {
  ASSERT_EQ(decode(*valid).ret, 0);
  ASSERT_EQ(decode(*large).ret, 0);
  ASSERT_EQ(size_read(*valid, 120, 100), 0);
  ASSERT_EQ(size_read(*large, 1600, 1400), 0);
  struct Case {
    const char *name;
    std::function<void(Bytes &)> mutate;
    int code;
    bool codes = false;  // found only by decoding the codes
  };
  const Case cases[] = {
      {"no SOI", [](Bytes &s) { s[1] = 0xD8; }, -88},
      {"width 0", [](Bytes &s) { put16(s, offset_of(s, SOF_WSQ) + 8, 0); }, -99},
      {"height 0", [](Bytes &s) { put16(s, offset_of(s, SOF_WSQ) + 6, 0); }, -99},
      {"empty subbands", [](Bytes &s) {
         put16(s, offset_of(s, SOF_WSQ) + 6, 16);
         put16(s, offset_of(s, SOF_WSQ) + 8, 16);
       }, -99},
      {"frame above the pixel cap", [](Bytes &s) {
         put16(s, offset_of(s, SOF_WSQ) + 6, 65535);
         put16(s, offset_of(s, SOF_WSQ) + 8, 65535);
       }, -99},
      {"filter length 0", [](Bytes &s) { s[offset_of(s, DTT_WSQ) + 4] = 0; }, -98},
      {"filter lengths of mixed parity", [](Bytes &s) { s[offset_of(s, DTT_WSQ) + 5] = 8; }, -98},
      {"huffman table id 8", [](Bytes &s) { s[offset_of(s, DHT_WSQ) + 4] = 8; }, -2},
      {"block names table 8", [](Bytes &s) { s[offset_of(s, SOB_WSQ) + 4] = 8; }, -51},
      {"block names an undefined table", [](Bytes &s) { s[offset_of(s, SOB_WSQ) + 4] = 5; }, -51},
      {"codes that never match", [](Bytes &s) {
         size_t at = offset_of(s, DHT_WSQ);
         size_t len = 2 + ((s[at + 2] << 8) | s[at + 3]);
         Bytes empty = {0xFF, 0xA6, 0x00, 0x13, 0x00};
         empty.resize(empty.size() + 16, 0);
         s.erase(s.begin() + (long)at, s.begin() + (long)(at + len));
         s.insert(s.begin() + (long)at, empty.begin(), empty.end());
       }, -53, true},
      {"comment length below 2", [](Bytes &s) { s = insert_after_soi(s, {0xFF, 0xA8, 0x00, 0x01}); }, -2},
      {"invalid category", [](Bytes &s) {
         size_t at = offset_of(s, DHT_WSQ);
         size_t len = 2 + ((s[at + 2] << 8) | s[at + 3]);
         std::fill(s.begin() + (long)(at + 21), s.begin() + (long)(at + len), 0);
       }, -52, true},
      {"too many huffman values", [](Bytes &s) { s[offset_of(s, DHT_WSQ) + 5 + 15] = 255; }, -4},
      {"data past the image buffer", [](Bytes &s) {
         // Subband 0 no longer coded: the capacity shrinks below what the blocks hold.
         size_t q0 = offset_of(s, DQT_WSQ) + 4 + 3;
         std::fill(s.begin() + (long)q0, s.begin() + (long)q0 + 6, 0);
       }, -51, true},
      {"restart interval before the frame", [](Bytes &s) { s = insert_after_soi(s, {0xFF, 0xA7, 0x00, 0x04, 0, 0}); }, -89},
      {"frame header where a table is expected", [](Bytes &s) {
         size_t at = offset_of(s, SOB_WSQ, 1);
         s.insert(s.begin() + (long)at, {0xFF, 0xA2});
       }, -90},
      {"unknown marker between blocks", [](Bytes &s) {
         size_t at = offset_of(s, DHT_WSQ, 1);
         s[at + 1] = 0xB0;
       }, -93},
      {"marker inside escape bits", [](Bytes &s) {
         // The second table becomes a single 1-bit code for a 16-bit zero run; the second block's data
         // ends one bit into the run length.
         size_t dht = offset_of(s, DHT_WSQ, 1);
         size_t len = 2 + ((s[dht + 2] << 8) | s[dht + 3]);
         Bytes one = {0xFF, 0xA6, 0x00, 0x14, 0x01, 0x01};
         one.resize(one.size() + 15, 0);
         one.push_back(106);  // the single code '0' is a 16-bit zero run
         s.erase(s.begin() + (long)dht, s.begin() + (long)(dht + len));
         s.insert(s.begin() + (long)dht, one.begin(), one.end());
         size_t sob = offset_of(s, SOB_WSQ, 1);
         size_t end = offset_of(s, SOB_WSQ, 2);
         Bytes data = {0x00, 0xFF, 0x00};  // code 0, then 7 + 8 escape bits, then the next marker
         s.erase(s.begin() + (long)(sob + 5), s.begin() + (long)end);
         s.insert(s.begin() + (long)(sob + 5), data.begin(), data.end());
       }, -41, true},
  };
  for (const auto &c : cases) {
    Bytes s = *valid;
    c.mutate(s);
    EXPECT_EQ(decode_failing(s, c.name), c.code) << c.name;
    if (!c.codes) {
      EXPECT_EQ(size_read(s, 120, 100), c.code) << c.name;
    }
    Bytes l = *large;
    c.mutate(l);
    const std::string name = std::string("large frame, ") + c.name;
    EXPECT_EQ(decode_failing(l, name), c.code) << name;
    EXPECT_EQ(size_read(l, 1600, 1400), c.code) << name;
  }
}

TEST_F(WsqHostile, TruncationAtEveryMarker) {
  const auto segs = split_segments(*valid);
  ASSERT_GE(segs.size(), 10u);
  for (const auto &seg : segs) {
    for (size_t extra = 0; extra < 6; extra++) {
      size_t cut = seg.offset + extra;
      if (cut == 0 || cut >= valid->size()) continue;
      // Cutting off only the last byte of EOI still fails (its marker cannot be read).
      Bytes s(valid->begin(), valid->begin() + (long)cut);
      decode_failing(s, "cut at " + std::to_string(cut));
      EXPECT_LT(size_read(s, 120, 100), 0) << "cut at " << cut;
    }
  }
  // Cutting anywhere in the middle of the entropy-coded data.
  const Segment *sob = first_segment(segs, SOB_WSQ);
  for (size_t cut = sob->offset + 5; cut < sob->offset + sob->size; cut += 97) {
    Bytes s(valid->begin(), valid->begin() + (long)cut);
    decode_failing(s, "cut in data at " + std::to_string(cut));
    EXPECT_LT(size_read(s, 120, 100), 0) << "cut in data at " << cut;
  }
}

// Data that ends before every coefficient of the coded subbands is read is a failed decode; where the frame is
// large the data is found short before the picture's work planes are made.
TEST_F(WsqHostile, DataEndingBeforeItsCoefficientsFails) {
  // The stream with the second half of block b's data left out, the segments after it kept.
  auto cut = [](const Bytes &s, int b) {
    const std::vector<Segment> segs = split_segments(s);
    const Segment *sob = nullptr;
    for (const auto &seg : segs)
      if (seg.marker == SOB_WSQ && b-- == 0) sob = &seg;
    Bytes out = s;
    if (!sob) return out;
    size_t from = sob->offset + 5 + (sob->size - 5) / 2;
    while (out[from - 1] == 0xFF) from++;  // not between a 0xFF and its stuffed zero
    out.erase(out.begin() + (long)from, out.begin() + (long)(sob->offset + sob->size));
    return out;
  };
  const size_t third = offset_of(*valid, SOB_WSQ, 2);
  Bytes two_blocks(valid->begin(), valid->begin() + (long)third);
  two_blocks.insert(two_blocks.end(), {0xFF, 0xA1});
  Bytes claim = *valid;
  put16(claim, offset_of(claim, SOF_WSQ) + 6, 16384);
  put16(claim, offset_of(claim, SOF_WSQ) + 8, 16384);
  // A frame of 1600 x 1400 pixels whose data stops halfway through the second block.
  const int w = 1600, h = 1400;
  const Bytes large = encode(synthetic_image(w, h), w, h, 0.75f);
  ASSERT_FALSE(large.empty());
  const Decoded whole = decode(large);
  ASSERT_EQ(whole.ret, 0);
  EXPECT_GT(psnr(synthetic_image(w, h), whole.pixels), 30.0);
  const struct {
    const char *name;
    Bytes stream;
    int code;  // 0: any failure
  } cases[] = {
      {"first block cut", cut(*valid, 0), 0},
      {"second block cut", cut(*valid, 1), 0},
      {"third block cut", cut(*valid, 2), 0},
      {"no third block", two_blocks, -54},
      {"frame patched to 16384 x 16384", claim, -54},
      {"large frame, second block cut", cut(large, 1), 0},
  };
  for (const auto &c : cases) {
    int ret = 0;
    const long long growth = PeakGrowthMiB([&] { ret = decode_failing(c.stream, c.name); });
    if (c.code != 0) {
      EXPECT_EQ(ret, c.code) << c.name;
    }
    if (growth >= 0) {
      EXPECT_LT(growth, 16) << c.name;
    }
    ExpectSizeReadRefusesLargeFrames(c.stream, ret, c.name);
    // The coefficient reader used by cropping refuses the same data.
    int *q = nullptr, qw = 0, qh = 0, hp = 0, hl = 0;
    float ms = 0, rs = 0;
    testing::internal::CaptureStderr();
    EXPECT_LT(wsq_dehuff_mem(&q, &qw, &qh, &ms, &rs, &hp, &hl, c.stream.data(), (int)c.stream.size()), 0) << c.name;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(q, nullptr);
  }
}

// The picture is unquantised with the last table defined: a table placed before a later block that codes more
// subbands than the data holds is a failed decode, found before a large frame's work planes are made; the
// same table repeated there changes nothing.
TEST_F(WsqHostile, LaterTableCodingMoreThanTheDataFails) {
  const int w = 64, h = 48;
  const Bytes flat = encode(Bytes((size_t)w * h, 77), w, h, 0.75f);
  ASSERT_FALSE(flat.empty());
  // A segment of a stream, and the stream with a segment inserted before its nth block.
  auto segment = [](const Bytes &s, unsigned marker) {
    const size_t at = offset_of(s, marker);
    return Bytes(s.begin() + (long)at, s.begin() + (long)(at + 2 + ((s[at + 2] << 8) | s[at + 3])));
  };
  auto before_block = [](Bytes s, int nth, const Bytes &seg) {
    s.insert(s.begin() + (long)offset_of(s, SOB_WSQ, nth), seg.begin(), seg.end());
    return s;
  };
  auto claiming = [](Bytes s, unsigned width, unsigned height) {
    put16(s, offset_of(s, SOF_WSQ) + 6, height);
    put16(s, offset_of(s, SOF_WSQ) + 8, width);
    return s;
  };
  // The valid stream's table with every subband coded: its empty entries take the width of subband 0.
  Bytes every = segment(*valid, DQT_WSQ);
  for (int k = 1; k < NUM_SUBBANDS; k++)
    if (every[7 + 6 * k] == 0 && every[8 + 6 * k] == 0 && every[9 + 6 * k] == 0)
      std::copy(every.begin() + 7, every.begin() + 13, every.begin() + 7 + 6 * k);
  const Bytes flat_then_coded = before_block(flat, 1, segment(*valid, DQT_WSQ));
  const struct {
    const char *name;
    Bytes stream;
  } cases[] = {
      {"no subband coded, then a table coding some before the second block", flat_then_coded},
      {"the same before the third block", before_block(flat, 2, segment(*valid, DQT_WSQ))},
      {"the same claiming 16384 x 16384", claiming(flat_then_coded, 16384, 16384)},
      {"some subbands coded, then every subband before the third block", before_block(*valid, 2, every)},
      {"the same claiming 16384 x 16384", claiming(before_block(*valid, 2, every), 16384, 16384)},
  };
  for (const auto &c : cases) {
    int ret = 0;
    const long long growth = PeakGrowthMiB([&] { ret = decode_failing(c.stream, c.name); });
    EXPECT_EQ(ret, -54) << c.name;
    if (growth >= 0) {
      EXPECT_LT(growth, 16) << c.name;
    }
    ExpectSizeReadRefusesLargeFrames(c.stream, ret, c.name);
    int *q = nullptr, qw = 0, qh = 0, hp = 0, hl = 0;
    float ms = 0, rs = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(wsq_dehuff_mem(&q, &qw, &qh, &ms, &rs, &hp, &hl, c.stream.data(), (int)c.stream.size()), -54) << c.name;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(q, nullptr);
  }
  // A table that repeats the one in force, before a later block, decodes to the same picture.
  const Decoded whole = decode(*valid);
  ASSERT_EQ(whole.ret, 0);
  for (int nth : {1, 2}) {
    const Decoded again = decode(before_block(*valid, nth, segment(*valid, DQT_WSQ)));
    ASSERT_EQ(again.ret, 0) << nth;
    EXPECT_EQ(again.pixels, whole.pixels) << nth;
  }
}

// A stream that codes no subband is a flat picture, whatever frame it states: a few bytes claiming a large
// frame cost its pixels and no transform.
TEST_F(WsqHostile, FrameCodingNoSubbandIsFlatAndCostsOnlyItsPixels) {
  const int w = 64, h = 48;
  const Bytes flat = encode(Bytes((size_t)w * h, 77), w, h, 0.75f);
  ASSERT_FALSE(flat.empty());
  ASSERT_EQ(decode(flat).pixels, Bytes((size_t)w * h, 77));
  const struct {
    int width, height;
  } frames[] = {{2048, 1025}, {8192, 8192}, {49, 64295}};
  for (const auto &f : frames) {
    Bytes claim = flat;
    put16(claim, offset_of(claim, SOF_WSQ) + 6, (unsigned)f.height);
    put16(claim, offset_of(claim, SOF_WSQ) + 8, (unsigned)f.width);
    unsigned char *pixels = nullptr;
    int ret = -1, dw = 0, dh = 0, depth, ppi, lossy, encoder, software;
    const long long growth = PeakGrowthMiB([&] {
      ret = wsq_decode_mem(&pixels, &dw, &dh, &depth, &ppi, &lossy, &encoder, &software, claim.data(),
                           (int)claim.size());
    });
    const size_t npix = (size_t)f.width * (size_t)f.height;
    ASSERT_EQ(ret, 0) << f.width << "x" << f.height;
    EXPECT_EQ(dw, f.width);
    EXPECT_EQ(dh, f.height);
    EXPECT_EQ(std::count(pixels, pixels + npix, 77), (std::ptrdiff_t)npix) << f.width << "x" << f.height;
    std::free(pixels);
    if (growth >= 0) {
      EXPECT_LT(growth, (long long)(npix >> 20) + 16) << f.width << "x" << f.height;
    }
  }
}

TEST_F(WsqHostile, ReaderPrimitives) {
  const unsigned char buf[6] = {0xFF, 0xA8, 0x00, 0x02, 0xAB, 0xCD};
  const unsigned char *p = buf + 2, *end = buf + 6;
  unsigned int u;
  unsigned char b;
  ASSERT_EQ(getc_uint(&u, &p, end), 0);
  EXPECT_EQ(u, 0x0002ABCDu);
  EXPECT_EQ(p, end);
  testing::internal::CaptureStderr();
  EXPECT_EQ(getc_byte(&b, &p, end), -39);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR : getc_byte : premature End Of Buffer\n");

  // A COM segment of length 2 yields an empty text.
  p = buf + 2;
  unsigned char *text = nullptr;
  ASSERT_EQ(getc_comment(&text, &p, end), 0);
  EXPECT_STREQ((char *)text, "");
  std::free(text);

  // Skipping a segment that ends exactly at the end of the input fails; one byte earlier succeeds.
  const unsigned char seg[5] = {0x00, 0x04, 1, 2, 3};
  p = seg;
  testing::internal::CaptureStderr();
  EXPECT_EQ(getc_skip_marker_segment(COM_WSQ, &p, seg + 4), -2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(p, seg);
  EXPECT_EQ(getc_skip_marker_segment(COM_WSQ, &p, seg + 5), 0);
  EXPECT_EQ(p, seg + 4);

  // Marker classes.
  const unsigned char sob[2] = {0xFF, 0xA3}, sof[2] = {0xFF, 0xA2};
  unsigned short m;
  testing::internal::CaptureStderr();
  p = sob;
  EXPECT_EQ(getc_marker_wsq(&m, TBLS_N_SOF, &p, sob + 2), -89);
  p = sof;
  EXPECT_EQ(getc_marker_wsq(&m, TBLS_N_SOB, &p, sof + 2), -90);
  p = sof;
  EXPECT_EQ(getc_marker_wsq(&m, 7, &p, sof + 2), -93);
  testing::internal::GetCapturedStderr();

  // Appends never grow the buffer.
  unsigned char out[100];
  int len = 95;
  testing::internal::CaptureStderr();
  EXPECT_EQ(putc_bytes(buf, 10, out, 100, &len), -33);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR : putc_bytes : buffer overflow : alloc = 100, request = 105\n");
  EXPECT_EQ(len, 95);
  len = 100;
  testing::internal::CaptureStderr();
  EXPECT_EQ(putc_byte(0, out, 100, &len), -32);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR : putc_byte : buffer overflow : alloc = 100, request = 100\n");

  // A table whose counts add up to more than 257 values.
  Bytes table = {0x01, 0x2F, 0};
  table.insert(table.end(), MAX_HUFFBITS, 0);
  table[3] = 200;
  table[4] = 100;
  table.resize(table.size() + 300, 7);
  p = table.data();
  unsigned char id, *bits = nullptr, *values = nullptr;
  int left = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(getc_huffman_table(&id, &bits, &values, MAX_HUFFCOUNTS_WSQ, &p, table.data() + table.size(), 1, &left), -4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR : getc_huffman_table : num_hufvals (300) is larger than MAX_HUFFCOUNTS (257)\n");
}

// Null data or pixels with a size above 0 fail with a negative code instead of being read.
TEST(WsqNullInput, EntryPointsRefuse) {
  testing::internal::CaptureStderr();
  int w = 7, h = 7, ppi = 7;
  char *comment = nullptr;
  EXPECT_LT(Fast_WSQ_decode_stream(nullptr, 1000, &w, &h, &ppi, &comment), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(comment, nullptr);
  unsigned char *px = nullptr;
  EXPECT_LT(WSQ_decode_stream(nullptr, 1000, &px, &w, &h, &ppi, &comment), 0);
  EXPECT_EQ(px, nullptr);
  unsigned char *out = nullptr;
  int len = 0;
  EXPECT_LT(WSQ_encode_stream(nullptr, 64, 64, 0.75, 500, nullptr, &out, &len), 0);
  EXPECT_LT(wsq_encode_mem(&out, &len, 0.75f, nullptr, 64, 64, 8, 500, nullptr), 0);
  EXPECT_EQ(out, nullptr);
  testing::internal::GetCapturedStderr();
}

// Random damage to a valid stream (bytes replaced, bits flipped, markers planted, the end cut off): each decode
// that fails and each header-only read that fails writes exactly one line, an ERROR; a decode that succeeds
// writes none.
TEST_F(WsqHostile, EveryFailureWritesOneLine) {
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  size_t failures = 0;
  for (int round = 0; round < 6000; round++) {
    Bytes s = *valid;
    for (int n = 1 + (int)(next() % 4); n > 0; n--) {
      const size_t at = next() % s.size();
      switch (next() % 3) {
      case 0: s[at] = (unsigned char)next(); break;
      case 1: s[at] ^= (unsigned char)(1u << (next() % 8)); break;
      default: s[at] = next() & 1 ? 0xFF : (unsigned char)(0xA0 + next() % 9);
      }
    }
    if (next() % 4 == 0) s.resize(next() % s.size());
    const std::string what = "round " + std::to_string(round);
    testing::internal::CaptureStderr();
    const Decoded d = decode(s);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_lines(err), d.ret < 0 ? 1 : 0) << what << ": " << err;
    EXPECT_EQ(count_lines(err, "ERROR"), d.ret < 0 ? 1 : 0) << what << ": " << err;
    failures += d.ret < 0;
    int w, h, ppi;
    char *comment = nullptr;
    testing::internal::CaptureStderr();
    const int ret = Fast_WSQ_decode_stream(s.data(), (int)s.size(), &w, &h, &ppi, &comment);
    err = testing::internal::GetCapturedStderr();
    std::free(comment);
    if (ret < 0) {
      EXPECT_EQ(count_lines(err), 1) << what << " (header only): " << err;
      EXPECT_EQ(count_lines(err, "ERROR"), 1) << what << " (header only): " << err;
    }
  }
  EXPECT_GT(failures, 3000u);
}
