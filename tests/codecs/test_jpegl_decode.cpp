// Lossless JPEG decoding, judged against the source pictures of streams that dcmtk encodes, and of streams of the
// tests' own encoder that dcmtk and jpeg-lossless-decoder-js decode to that source first; then streams cut,
// patched and claiming huge sizes, which fail within the limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/lossless_jpeg.h"
#include "jpegl.h"

namespace {

using namespace ljpegtest;
using Bytes = std::vector<uint8_t>;

struct Decoded {
  int rc = 0;
  int width = 0, height = 0, components = 0, precision = 0;
  std::vector<uint16_t> samples;  // planes, one after another
  bool nullOnFailure = true;
};

Decoded Decode(const Bytes &stream, int sampleBytes = 2) {
  Decoded d;
  unsigned char sentinel = 0;
  unsigned char *planes = &sentinel;  // replaced on every call
  d.rc = jpegl_decode_planes(stream.data(), stream.size(), sampleBytes, &planes, &d.width, &d.height, &d.components,
                             &d.precision);
  if (d.rc != 0) {
    d.nullOnFailure = planes == nullptr && d.width == 0 && d.height == 0;
    return d;
  }
  const size_t n = static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * static_cast<size_t>(d.components);
  for (size_t i = 0; i < n; ++i)
    d.samples.push_back(sampleBytes == 2 ? reinterpret_cast<const uint16_t *>(planes)[i] : planes[i]);
  std::free(planes);
  return d;
}

std::vector<uint16_t> Planar(const Picture &p) {
  std::vector<uint16_t> all;
  for (int c = 0; c < p.components; ++c) {
    const std::vector<uint16_t> plane = p.Plane(c);
    all.insert(all.end(), plane.begin(), plane.end());
  }
  return all;
}

// The picture's samples as the decoder draws them in 8 bits, for a stream of `precision` bits.
std::vector<uint16_t> Top8(const Picture &p, int precision) {
  std::vector<uint16_t> all = Planar(p);
  for (uint16_t &s : all) s = static_cast<uint16_t>(precision > 8 ? s >> (precision - 8) : s);
  return all;
}

// Decodes at both sample sizes and compares with `expected` (point transform already applied).
void ExpectSource(const Bytes &stream, const Picture &expected, int streamPrecision) {
  const Decoded full = Decode(stream, 2);
  ASSERT_EQ(full.rc, 0);
  EXPECT_EQ(full.width, expected.width);
  EXPECT_EQ(full.height, expected.height);
  EXPECT_EQ(full.components, expected.components);
  EXPECT_EQ(full.precision, streamPrecision);
  EXPECT_TRUE(full.samples == Planar(expected));
  const Decoded top = Decode(stream, 1);
  ASSERT_EQ(top.rc, 0);
  EXPECT_TRUE(top.samples == Top8(expected, streamPrecision));
  int w = 0, h = 0, c = 0, prec = 0;
  EXPECT_EQ(jpegl_read_size(stream.data(), stream.size(), &w, &h, &c, &prec), 0);
  EXPECT_EQ(w * 10000 + h, expected.width * 10000 + expected.height);
  EXPECT_EQ(jpegl_is_lossless(stream.data(), stream.size()), 1);
}

TEST(LosslessJpegDecode, DcmtkStreamsGiveTheirSourceBack) {
  struct Case {
    int precision, components, predictor, pointTransform;
  };
  // dcmtk codes 9- to 16-bit pictures as 16-bit streams.
  const Case cases[] = {{8, 1, 1, 0},  {8, 1, 2, 0},  {8, 1, 3, 0},  {8, 1, 4, 0},  {8, 1, 5, 0},  {8, 1, 6, 0},
                        {8, 1, 7, 0},  {8, 1, 4, 2},  {8, 3, 1, 0},  {8, 3, 6, 0},  {8, 3, 7, 1},  {12, 1, 1, 0},
                        {12, 1, 6, 3}, {16, 1, 2, 0}, {16, 1, 4, 0}, {16, 1, 5, 0}, {16, 1, 7, 0}, {16, 1, 3, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.precision << "-bit, " << c.components << " components, predictor "
                                    << c.predictor << ", point transform " << c.pointTransform);
    const Picture source = MakePicture(37, 23, c.components, c.precision, static_cast<uint32_t>(c.predictor));
    const Bytes stream = DcmtkEncode(source, c.predictor, c.pointTransform);
    ASSERT_FALSE(stream.empty()) << "dcmtk (dump2dcm, dcmcjpeg) failed or is missing: run deps.sh";
    ExpectSource(stream, Transformed(source, c.pointTransform), c.precision > 8 ? 16 : 8);
  }
}

TEST(LosslessJpegDecode, RestartIntervalsScansAndPrecisionsAgreeWithIndependentDecoders) {
  struct Case {
    int precision, components, predictor, pointTransform, restartInterval;
    bool interleaved;
  };
  const Case cases[] = {
      {8, 1, 1, 0, 37, true},   // one row an interval
      {8, 1, 6, 0, 74, true},   // two rows
      {8, 1, 2, 0, 37, true},   {12, 1, 5, 0, 0, true}, {12, 1, 4, 2, 37, true}, {2, 1, 4, 0, 0, true},
      {2, 1, 7, 1, 37, true},   {8, 3, 2, 0, 0, false},  // a scan for each component
      {8, 3, 6, 0, 37, false},  {12, 3, 4, 0, 37, true}, {16, 1, 6, 0, 37, true}, {16, 3, 1, 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.precision << "-bit, " << c.components << " components, predictor "
                                    << c.predictor << ", point transform " << c.pointTransform << ", restart "
                                    << c.restartInterval << (c.interleaved ? ", one scan" : ", a scan each"));
    const Picture source = MakePicture(37, 19, c.components, c.precision, static_cast<uint32_t>(c.predictor + 10));
    const Picture expected = Transformed(source, c.pointTransform);
    const Bytes stream = Encode(source, {c.predictor, c.pointTransform, c.restartInterval, c.interleaved});
    const std::optional<std::vector<uint16_t>> dcmtk = DcmtkDecode(stream, source);
    ASSERT_TRUE(dcmtk) << "dcmtk (dump2dcm, dcmdjpeg) failed or is missing: run deps.sh";
    ASSERT_TRUE(*dcmtk == expected.samples) << "the test stream itself is wrong";
    // jpeg-lossless-decoder-js takes one scan of every component, and predicts the first row after a restart
    // marker with the scan's predictor where dcmtk takes the sample to the left: it is asked where they agree.
    if ((c.interleaved || c.components == 1) && (c.restartInterval == 0 || c.predictor == 1)) {
      const std::optional<std::vector<uint16_t>> node = NodeDecode(stream, c.precision);
      ASSERT_TRUE(node) << "jpeg-lossless-decoder-js failed or is missing: run deps.sh";
      EXPECT_TRUE(*node == expected.samples);
    }
    ExpectSource(stream, expected, c.precision);
  }
}

// The offset of a marker's segment (its length field) in a stream of the tests' encoder.
size_t SegmentOf(const Bytes &s, uint8_t marker) {
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == 0xFF && s[i + 1] == marker) return i + 2;
  ADD_FAILURE() << "no marker " << int(marker);
  return 0;
}

TEST(LosslessJpegDecode, StreamsCutShortFail) {
  const Bytes whole = Encode(MakePicture(23, 17, 3, 12), {4, 0, 23, true});
  const size_t data = SegmentOf(whole, 0xDA) + 2 + 2 * 3 + 4;  // the first byte of coded data
  ASSERT_EQ(Decode(whole).rc, 0);
  // Every cut before the last byte of coded data fails, whichever segment it falls in.
  for (size_t size = 0; size + 2 < whole.size(); ++size) {
    const Decoded d = Decode(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
    EXPECT_NE(d.rc, 0) << "cut to " << size;
    EXPECT_TRUE(d.nullOnFailure) << "cut to " << size;
    if (size >= data) {
      EXPECT_TRUE(d.rc == JPEGL_ERR_DATA || d.rc == JPEGL_ERR_SIZE) << "cut to " << size;
    }
  }
  // Without its end marker the picture is whole.
  EXPECT_EQ(Decode(Bytes(whole.begin(), whole.end() - 2)).rc, 0);
}

TEST(LosslessJpegDecode, PatchedHeadersAreRefused) {
  const Bytes base = Encode(MakePicture(16, 8, 1, 8), {1, 0, 16, true});
  const size_t sof = SegmentOf(base, 0xC3), sos = SegmentOf(base, 0xDA), dht = SegmentOf(base, 0xC4),
               dri = SegmentOf(base, 0xDD);
  struct Patch {
    const char *what;
    size_t at;
    uint8_t value;
    int rc;
  };
  const Patch patches[] = {
      {"precision 1", sof + 2, 1, JPEGL_ERR_UNSUPPORTED},
      {"precision 17", sof + 2, 17, JPEGL_ERR_UNSUPPORTED},
      {"height 0 (set by a DNL segment)", sof + 4, 0, JPEGL_ERR_SIZE},
      {"width 0", sof + 6, 0, JPEGL_ERR_SIZE},
      {"sampling factor 0", sof + 9, 0x01, JPEGL_ERR_HEADER},
      {"frame length", sof + 1, 12, JPEGL_ERR_HEADER},
      {"scan of a component the frame lacks", sos + 3, 9, JPEGL_ERR_HEADER},
      {"undefined table", sos + 4, 0x10, JPEGL_ERR_HEADER},
      {"table 5", sos + 4, 0x50, JPEGL_ERR_HEADER},
      {"predictor 0", sos + 5, 0, JPEGL_ERR_UNSUPPORTED},
      {"predictor 8", sos + 5, 8, JPEGL_ERR_UNSUPPORTED},
      {"point transform of the whole precision", sos + 7, 8, JPEGL_ERR_HEADER},
      {"table of class 2", dht + 2, 0x20, JPEGL_ERR_HEADER},
      {"more values than the segment holds", dht + 4, 5, JPEGL_ERR_HEADER},
      {"restart interval 3 (markers where none belong)", dri + 3, 3, JPEGL_ERR_DATA},
      {"no restart interval (markers in the data)", dri + 3, 0, JPEGL_ERR_DATA},
  };
  for (const Patch &p : patches) {
    Bytes s = base;
    s[p.at] = p.value;
    const Decoded d = Decode(s);
    EXPECT_EQ(d.rc, p.rc) << p.what;
    EXPECT_TRUE(d.nullOnFailure) << p.what;
  }
  // Three codes of one bit, the count of values unchanged.
  Bytes overfull = base;
  overfull[dht + 3] = 3;
  overfull[dht + 12] = 2;
  EXPECT_EQ(Decode(overfull).rc, JPEGL_ERR_HEADER);
  // A restart marker out of turn.
  Bytes misnumbered = base;
  for (size_t i = sos; i + 1 < misnumbered.size(); ++i)
    if (misnumbered[i] == 0xFF && misnumbered[i + 1] == 0xD1) misnumbered[i + 1] = 0xD2;
  EXPECT_EQ(Decode(misnumbered).rc, JPEGL_ERR_DATA);
  // Four components, and subsampled components, are not decoded; arithmetic coding is not lossless Huffman.
  Bytes arithmetic = base;
  arithmetic[sof - 1] = 0xCB;
  EXPECT_EQ(jpegl_is_lossless(arithmetic.data(), arithmetic.size()), 0);
  EXPECT_EQ(Decode(arithmetic).rc, JPEGL_ERR_NOT_LOSSLESS);
  const Bytes rgb = Encode(MakePicture(4, 4, 3, 8), {1, 0, 0, true});
  Bytes subsampled = rgb;
  subsampled[SegmentOf(rgb, 0xC3) + 9] = 0x22;
  EXPECT_EQ(Decode(subsampled).rc, JPEGL_ERR_UNSUPPORTED);
}

TEST(LosslessJpegDecode, HugeClaimsFailBeforeThePictureIsMade) {
  const Bytes base = Encode(MakePicture(16, 8, 1, 16), {1, 0, 0, true});
  const size_t sof = SegmentOf(base, 0xC3);
  struct Claim {
    int width, height;
  };
  // Above the pixel cap, then at the cap (16384 x 16384) with far too few bytes for its samples.
  for (const Claim &c : {Claim{65535, 65535}, Claim{16385, 16384}, Claim{16384, 16384}, Claim{4096, 1}}) {
    Bytes s = base;
    s[sof + 3] = static_cast<uint8_t>(c.height >> 8);
    s[sof + 4] = static_cast<uint8_t>(c.height);
    s[sof + 5] = static_cast<uint8_t>(c.width >> 8);
    s[sof + 6] = static_cast<uint8_t>(c.width);
    const Decoded d = Decode(s);
    EXPECT_EQ(d.rc, JPEGL_ERR_SIZE) << c.width << " x " << c.height;
    EXPECT_TRUE(d.nullOnFailure);
    // Nor is the size of a stream the decoder refuses read.
    int w = 0, h = 0;
    EXPECT_EQ(jpegl_read_size(s.data(), s.size(), &w, &h, nullptr, nullptr), JPEGL_ERR_SIZE) << c.width << " x " << c.height;
  }
}

TEST(LosslessJpegDecode, CorruptCodedDataNeverReadsOutsideTheStream) {
  const Bytes base = Encode(MakePicture(29, 13, 3, 16), {7, 0, 29, false});
  const size_t data = SegmentOf(base, 0xDA) + 8;
  for (size_t i = data; i < base.size(); ++i)
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(base[i] ^ 0x5A)}) {
      Bytes s = base;
      s[i] = value;
      const Decoded d = Decode(s);
      EXPECT_TRUE(d.rc == 0 || d.nullOnFailure) << "byte " << i;
    }
}

}  // namespace
