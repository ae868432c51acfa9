// What a few bytes can make the renderer do: data shorter than the picture it states, streams that end before
// their image data, sizes above the pixel cap, one record asked for among many large ones, and hostile WSQ
// data, whose diagnostics follow the report mode.
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "common/image_makers.h"
#include "common/process_memory.h"
#include "render_fixtures.h"
#include "wsq.h"

using namespace rendertest;

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define RENDER_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RENDER_TEST_ASAN 1
#endif
#endif
// Memory a few bytes may make a render take. The address sanitizer adds its shadow of the blocks a decoder
// reserves for the picture a header states, one eighth of them, touched or not.
#if defined(RENDER_TEST_ASAN)
constexpr int64_t kGrowthLimitMiB = 64 + 192;
#else
constexpr int64_t kGrowthLimitMiB = 64;
#endif

std::string WsqOf(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 7) % 251);
  unsigned char *out = nullptr;
  int size = 0;
  if (WSQ_encode_stream(px.data(), w, h, 1.5, 500, nullptr, &out, &size) < 0) return {};
  std::string bytes(reinterpret_cast<const char *>(out), static_cast<size_t>(size));
  std::free(out);
  return bytes;
}

size_t FindWsqMarker(const std::string &s, unsigned char second) {
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) == 0xFF && static_cast<unsigned char>(s[i + 1]) == second) return i;
  return std::string::npos;
}

}  // namespace

TEST(RenderLimits, RawDataShorterThanItsPictureIsAnEmptyPicture) {
  struct Case {
    std::string name, record;
    int type;
  };
  const Case cases[] = {
      {"type-4 grey", FixedRecord(4, FingerprintItems(1, 16383, 16383, 0), "x"), 4},
      {"type-14 grey", TaggedImage(14, 1, 16383, 16383, "NONE", "x"), 14},
      {"type-6 bi-level", FixedRecord(6, FingerprintItems(1, 16383, 16383, 0), "x"), 6},
      {"type-14 one byte short", TaggedImage(14, 1, 64, 64, "NONE", std::string(64 * 64 - 1, 'x')), 14},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Load(Transaction({{c.type, "1", c.record}}));
    Picture p;
    const int64_t growth = PeakGrowthMiB([&] { p = Export(c.type, 1); });
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.planes, Planes{});
    EXPECT_EQ(LastError(), kOk);
    if (growth >= 0) {
      EXPECT_LT(growth, kGrowthLimitMiB);
    }
  }
}

TEST(RenderLimits, OneRecordOfATypeIsBuiltWhenAskedFor) {
  // Sixteen prints of 512 x 512: their pictures together would take 16 MiB, one of them 1 MiB.
  const std::string grey(512 * 512, '\x55');
  std::vector<Record> records;
  for (int idc = 1; idc <= 16; ++idc)
    records.push_back({14, std::to_string(idc), TaggedImage(14, idc, 512, 512, "NONE", grey)});
  Load(Transaction(records));
  void *handle = nullptr;
  const int64_t growth = PeakGrowthMiB([&] { handle = CreateHBITMAPfromRecordBinaryField(14, 5); });
  ASSERT_NE(handle, nullptr);
  if (growth < 0) GTEST_SKIP() << "peak memory cannot be reset here";
  EXPECT_LT(growth, 8);
  EXPECT_EQ(Export(14, 3).planes.width, 512);  // the others when they are asked for
}

// A JPEG or JPEG 2000 stream whose header states 16384 x 16384 but which holds the data of 64 x 64 pixels.
TEST(RenderLimits, StreamsEndingBeforeTheirImageDataAreEmptyPictures) {
  ImageBytes jpeg = MakeJpeg(64, 64);
  ASSERT_TRUE(StateJpegSize(jpeg, 16384, 16384));
  ImageBytes j2k = MakeJpeg2000(64, 64, OPJ_CODEC_J2K);
  ASSERT_GT(j2k.size(), 40u);
  for (size_t at : {8, 12, 24, 28}) PutBigEndian(j2k, at, 16384, 4);  // image and tile sizes in SIZ
  struct Case {
    std::string name, code, data;
  };
  const Case cases[] = {{"jpeg", "JPEGB", Str(jpeg)}, {"jpeg 2000", "JP2", Str(j2k)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Load(Transaction({{14, "1", TaggedImage(14, 1, 16384, 16384, c.code, c.data)}}));
    Picture p;
    const int64_t growth = PeakGrowthMiB([&] { p = Export(14, 1); });
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.planes, Planes{});
    if (growth >= 0) {
      EXPECT_LT(growth, kGrowthLimitMiB);
    }
  }
}

namespace {

// Makes the JPEG 2000 code stream in `bytes` (raw or inside a JP2 file, whose image header box then says the
// same) state a picture of side x side pixels in tiles of tile x tile pixels; false when it holds no SIZ segment.
bool StateJpeg2000Tiles(ImageBytes &bytes, uint32_t side, uint32_t tile) {
  const size_t soc = FindMarker(bytes, 0xFF4F);
  if (soc == std::string::npos || soc + 40 > bytes.size() || FindMarker(bytes, 0xFF51) != soc + 2) return false;
  static const char kIhdr[] = "ihdr";
  const auto ihdr = std::search(bytes.begin(), bytes.begin() + static_cast<long>(soc), kIhdr, kIhdr + 4);
  if (ihdr != bytes.begin() + static_cast<long>(soc))
    for (size_t at : {4, 8}) PutBigEndian(bytes, static_cast<size_t>(ihdr - bytes.begin()) + at, side, 4);
  for (size_t at : {8, 12}) PutBigEndian(bytes, soc + at, side, 4);
  for (size_t at : {24, 28}) PutBigEndian(bytes, soc + at, tile, 4);
  return true;
}

}  // namespace

// A few bytes that would make a decoder size a gigabyte picture, or tens of thousands of tiles, before it reads
// any image data: JPEG 2000 code streams declaring more tiles than their bytes hold (at least 14 bytes a tile),
// and arithmetic-coded JPEG, which records do not use. A tiled stream whose tiles fit still renders.
TEST(RenderLimits, TileCountsAndArithmeticCodingAreRefusedEarly) {
  struct Case {
    std::string name, code;
    ImageBytes data;
  };
  std::vector<Case> cases;
  for (OPJ_CODEC_FORMAT format : {OPJ_CODEC_J2K, OPJ_CODEC_JP2}) {
    ImageBytes j = MakeJpeg2000(64, 64, format);
    ASSERT_TRUE(StateJpeg2000Tiles(j, 3744, 16));  // 234 x 234 tiles
    cases.push_back({format == OPJ_CODEC_J2K ? "code stream of 54756 tiles" : "JP2 file of 54756 tiles", "JP2", j});
  }
  ImageBytes few = MakeJpeg2000(64, 64, OPJ_CODEC_J2K);
  ASSERT_TRUE(StateJpeg2000Tiles(few, 64, 1));  // 4096 tiles in a stream of fewer than 4096 x 14 bytes
  ASSERT_LT(few.size(), 4096u * 14);
  cases.push_back({"code stream of 4096 one-pixel tiles", "JP2L", few});
  for (bool progressive : {false, true}) {
    ImageBytes a = MakeJpeg(64, 64, progressive ? JpegCoding::ArithmeticProgressive : JpegCoding::Arithmetic);
    const uint16_t sof = progressive ? 0xFFCA : 0xFFC9;
    const size_t at = FindMarker(a, sof);
    ASSERT_NE(at, std::string::npos);
    const std::string name = progressive ? "progressive arithmetic JPEG" : "arithmetic JPEG";
    cases.push_back({name, "JPEGB", a});
    PutBigEndian(a, at + 5, 16384, 2);
    PutBigEndian(a, at + 7, 16384, 2);
    cases.push_back({name + " stating 16384 x 16384", "JPEGB", a});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Load(Transaction({{14, "1", TaggedImage(14, 1, 64, 64, c.code, Str(c.data))}}));
    Picture p;
    const int64_t growth = PeakGrowthMiB([&] { p = Export(14, 1); });
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.planes, Planes{});
    if (growth >= 0) {
      EXPECT_LT(growth, 16);
    }
  }

  // 16 tiles of 16 x 16 pixels, lossless.
  const ImageBytes tiled = MakeJpeg2000(64, 64, OPJ_CODEC_J2K, 16);
  ASSERT_FALSE(tiled.empty());
  Load(Transaction({{14, "1", TaggedImage(14, 1, 64, 64, "JP2L", Str(tiled))}}));
  std::vector<uint8_t> grey(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) grey[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)] = Pixel(x, y);
  EXPECT_EQ(Export(14, 1).planes, GreyPlanes(64, 64, grey));
}

// The probe of inserted WSQ data keeps to the pixel cap: a header above it counts as one that cannot be read.
TEST(RenderLimits, WsqHeaderAboveThePixelCapIsNotProbed) {
  std::string wsq = WsqOf(64, 48);
  ASSERT_FALSE(wsq.empty());
  const size_t sof = FindWsqMarker(wsq, 0xA2);
  ASSERT_NE(sof, std::string::npos);
  wsq[sof + 6] = wsq[sof + 7] = wsq[sof + 8] = wsq[sof + 9] = '\xFF';  // height and width 65535
  Load(Transaction({{2, "0", Type2("0")}}));
  SetCorvaneTryToDecodeBinaryField(1);
  const auto *data = reinterpret_cast<const uint8_t *>(wsq.data());
  const int32_t idc = InsertRecordBinaryFieldFromMemory(14, -1, data, static_cast<int32_t>(wsq.size()), "WSQ20", -1,
                                                        500, 400);
  ASSERT_GT(idc, 0) << LastError();
  EXPECT_EQ(Text(ReadRecordTxtField(14, idc, 6, "")), "0");
  EXPECT_EQ(Text(ReadRecordTxtField(14, idc, 7, "")), "0");
  EXPECT_EQ(Export(14, idc).planes, Planes{});
}

// Malformed WSQ streams give empty pictures; the decoder's diagnostic line is shown in report mode 1 only and is
// never kept as the last error.
TEST(RenderLimits, WsqDiagnosticsFollowTheReportMode) {
  const std::string valid = WsqOf(96, 80);
  ASSERT_FALSE(valid.empty());
  std::vector<std::string> hostile;
  std::string noSoi = valid;
  noSoi[1] = '\xD8';
  hostile.push_back(noSoi);
  for (size_t cut = 2; cut < valid.size(); cut += valid.size() / 12) hostile.push_back(valid.substr(0, cut));
  std::string zeroWidth = valid;
  const size_t sof = FindWsqMarker(valid, 0xA2);
  ASSERT_NE(sof, std::string::npos);
  zeroWidth[sof + 8] = zeroWidth[sof + 9] = '\0';
  hostile.push_back(zeroWidth);
  std::vector<Record> records;
  for (size_t i = 0; i < hostile.size(); ++i)
    records.push_back(
        {14, std::to_string(i + 1), TaggedImage(14, static_cast<int>(i + 1), 96, 80, "WSQ20", hostile[i])});
  const std::string transaction = Transaction(records);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Load(transaction);
    SetCorvaneErrorReportMode(mode);
    testing::internal::CaptureStderr();
    for (size_t i = 0; i < hostile.size(); ++i) {
      EXPECT_EQ(Export(14, static_cast<int>(i + 1)).planes, Planes{}) << i;
      EXPECT_EQ(LastError(), kOk) << i;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    SetCorvaneErrorReportMode(0);
    if (mode == 0) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find("ERROR : getc_marker_wsq : No SOI marker"), std::string::npos) << err;
    }
  }
}
