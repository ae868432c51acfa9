// Lossless JPEG records draw the pictures that dcmtk (and the tests' own encoder, whose streams the codec tests
// check with dcmtk) coded: 8-bit samples as they are, deeper ones by their top 8 bits, one component grey and three
// as red, green and blue. Streams cut short or claiming huge pictures draw the empty picture, within the memory a
// few bytes may take.
#include "common/lossless_jpeg.h"
#include "common/process_memory.h"
#include "render_fixtures.h"

using namespace rendertest;

namespace {

using Source = ljpegtest::Picture;

// The planes of a picture drawn from a stream of `precision` bits.
Planes Drawn(const Source &p, int precision) {
  Planes out;
  out.width = p.width;
  out.height = p.height;
  const auto top = [&](uint16_t s) { return static_cast<uint8_t>(precision > 8 ? s >> (precision - 8) : s); };
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const bool rgb = p.components == 3;
      out.r.push_back(top(p.at(x, y, 0)));
      out.g.push_back(top(p.at(x, y, rgb ? 1 : 0)));
      out.b.push_back(top(p.at(x, y, rgb ? 2 : 0)));
    }
  return out;
}

// The record of `type` with IDC 1 holding `stream` as lossless JPEG, by the code its type takes.
std::string LosslessRecord(int type, const Source &p, const std::vector<uint8_t> &stream) {
  if (type == 4) return FixedRecord(4, FingerprintItems(1, p.width, p.height, 3), Str(stream));
  return TaggedImage(type, 1, p.width, p.height, "JPEGL", Str(stream));
}

}  // namespace

TEST(LosslessRender, RecordsDrawTheirSourcePicture) {
  struct Case {
    const char *what;
    int type;
    Source source;
    std::vector<uint8_t> stream;
    int precision;  // of the stream
  };
  const Source grey8 = ljpegtest::MakePicture(41, 27, 1, 8, 3), grey16 = ljpegtest::MakePicture(33, 21, 1, 16, 4),
                grey12 = ljpegtest::MakePicture(37, 25, 1, 12, 5), rgb = ljpegtest::MakePicture(29, 23, 3, 8, 6);
  const Case cases[] = {
      {"8-bit grey, predictor 6, Type-14", 14, grey8, ljpegtest::DcmtkEncode(grey8, 6, 0), 8},
      {"8-bit grey, predictor 1, Type-4", 4, grey8, ljpegtest::DcmtkEncode(grey8, 1, 0), 8},
      {"16-bit grey, predictor 5, Type-14", 14, grey16, ljpegtest::DcmtkEncode(grey16, 5, 0), 16},
      {"12-bit grey, predictor 7, restart intervals, Type-13", 13, grey12,
       ljpegtest::Encode(grey12, {7, 0, 2 * 37, true}), 12},
      {"8-bit RGB, predictor 4, Type-10", 10, rgb, ljpegtest::DcmtkEncode(rgb, 4, 0), 8},
      {"8-bit RGB, a scan each, Type-17", 17, rgb, ljpegtest::Encode(rgb, {2, 0, 29, false}), 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.stream.empty()) << "dcmtk (dump2dcm, dcmcjpeg) failed or is missing: run deps.sh";
    Load(Transaction({{c.type, "1", LosslessRecord(c.type, c.source, c.stream)}}));
    const Picture p = Export(c.type, 1);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.planes, Drawn(c.source, c.precision));
    EXPECT_EQ(LastError(), kOk);
    EXPECT_NE(CreateHBITMAPfromRecordBinaryField(c.type, 1), nullptr);
  }
}

TEST(LosslessRender, HostileStreamsDrawTheEmptyPicture) {
  const Source source = ljpegtest::MakePicture(64, 32, 1, 8);
  const std::vector<uint8_t> whole = ljpegtest::Encode(source, {1, 0, 0, true});
  size_t sof = 0;
  while (sof + 1 < whole.size() && !(whole[sof] == 0xFF && whole[sof + 1] == 0xC3)) ++sof;
  std::vector<uint8_t> huge = whole;  // 16384 x 16384, at the pixel cap, from a few hundred bytes
  for (size_t at : {sof + 5, sof + 7}) {
    huge[at] = 0x40;
    huge[at + 1] = 0x00;
  }
  struct Case {
    const char *what;
    std::vector<uint8_t> stream;
  };
  const Case cases[] = {
      {"cut in its coded data", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2))},
      {"cut in its headers", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(sof + 6))},
      {"claiming 16384 x 16384", huge},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Load(Transaction({{14, "1", LosslessRecord(14, source, c.stream)}}));
    Picture p;
    const int64_t growth = PeakGrowthMiB([&] { p = Export(14, 1); });
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.planes, Planes{});
    if (growth >= 0) {
      EXPECT_LT(growth, 64 + 192);
    }
  }
}
