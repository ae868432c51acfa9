// The header-only size probes: the size a header states, and no size from a header that is unreadable,
// refused by its library, or states more than the decoders accept.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "common/image_makers.h"
#include "common/nist_builder.h"
#include "image_probe.h"

using namespace nisttest;
using corvane::ImageSize;

namespace {

using Probe = std::optional<ImageSize> (*)(const uint8_t *, size_t);

std::string SizeText(const std::optional<ImageSize> &s) {
  return s ? std::to_string(s->width) + "x" + std::to_string(s->height) : "none";
}

std::string Probed(Probe probe, const ImageBytes &bytes) { return SizeText(probe(bytes.data(), bytes.size())); }

// A PNG whose IHDR states `width` x `height`, with a correct CRC.
ImageBytes PngClaiming(uint32_t width, uint32_t height) {
  ImageBytes png = MakePng(4, 4);
  PutBigEndian(png, 16, width, 4);
  PutBigEndian(png, 20, height, 4);
  PutBigEndian(png, 29, crc32(0, png.data() + 12, 17), 4);
  return png;
}

}  // namespace

TEST(ImageProbe, ReadsTheSizeOfEachFormatFromItsHeader) {
  EXPECT_EQ(Probed(corvane::ProbeJpegSize, MakeJpeg(37, 21)), "37x21");
  EXPECT_EQ(Probed(corvane::ProbePngSize, MakePng(37, 21)), "37x21");
  EXPECT_EQ(Probed(corvane::ProbeJpeg2000Size, MakeJpeg2000(37, 21)), "37x21");
  EXPECT_EQ(Probed(corvane::ProbeJpeg2000Size, MakeJpeg2000(37, 21, OPJ_CODEC_J2K)), "37x21");
  if (HaveTestData("wsq/fp.wsq")) {
    const std::vector<uint8_t> wsq = ReadFile(TestData("wsq/fp.wsq"));
    EXPECT_EQ(Probed(corvane::ProbeWsqSize, wsq), "320x480");
  }
}

TEST(ImageProbe, HeadersAloneAreRead) {
  // The image data cut short: the headers before it still tell the size. A PNG cut before its image data is
  // refused, as its decoder refuses it before making the picture.
  ImageBytes png = MakePng(37, 21);
  png.resize(33 + 8 + 4);  // signature, IHDR, the IDAT chunk's header and 4 bytes of its data
  EXPECT_EQ(Probed(corvane::ProbePngSize, png), "37x21");
  png.resize(33);
  EXPECT_EQ(Probed(corvane::ProbePngSize, png), "none");
  ImageBytes jpeg = MakeJpeg(37, 21);
  const size_t sos = FindMarker(jpeg, 0xFFDA);
  ASSERT_NE(sos, std::string::npos);
  jpeg.resize(sos + 20);
  EXPECT_EQ(Probed(corvane::ProbeJpegSize, jpeg), "37x21");
}

TEST(ImageProbe, RefusesUnreadableAndLyingHeaders) {
  const ImageBytes garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', 0, 1, 2, 3, 4, 5, 6, 7,
                              8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20, 21, 22, 23, 24, 25};
  for (Probe p : {corvane::ProbeWsqSize, corvane::ProbeJpegSize, corvane::ProbePngSize, corvane::ProbeJpeg2000Size}) {
    EXPECT_EQ(Probed(p, garbage), "none");
    EXPECT_EQ(Probed(p, ImageBytes{}), "none");
    EXPECT_EQ(SizeText(p(nullptr, 0)), "none");
  }
  // Each format cut inside its header.
  auto cut = [](ImageBytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
  };
  EXPECT_EQ(Probed(corvane::ProbeJpegSize, cut(MakeJpeg(8, 8), 30)), "none");
  EXPECT_EQ(Probed(corvane::ProbePngSize, cut(MakePng(8, 8), 32)), "none");
  EXPECT_EQ(Probed(corvane::ProbeJpeg2000Size, cut(MakeJpeg2000(8, 8), 40)), "none");
  EXPECT_EQ(Probed(corvane::ProbeJpeg2000Size, cut(MakeJpeg2000(8, 8, OPJ_CODEC_J2K), 20)), "none");

  // JPEG: a frame header stating 60000 x 60000 pixels (above the cap), or no lines.
  ImageBytes jpeg = MakeJpeg(16, 16);
  ASSERT_TRUE(StateJpegSize(jpeg, 60000, 60000));
  EXPECT_EQ(Probed(corvane::ProbeJpegSize, jpeg), "none");
  ASSERT_TRUE(StateJpegSize(jpeg, 0, 16));
  EXPECT_EQ(Probed(corvane::ProbeJpegSize, jpeg), "none");

  // PNG: a zero or oversized IHDR with a valid CRC, and a valid IHDR with a wrong CRC.
  EXPECT_EQ(Probed(corvane::ProbePngSize, PngClaiming(0, 10)), "none");
  EXPECT_EQ(Probed(corvane::ProbePngSize, PngClaiming(30000, 30000)), "none");
  EXPECT_EQ(Probed(corvane::ProbePngSize, PngClaiming(300, 200)), "300x200");
  ImageBytes badCrc = MakePng(16, 16);
  badCrc[30] ^= 0xFF;
  EXPECT_EQ(Probed(corvane::ProbePngSize, badCrc), "none");

  // JPEG 2000: a code stream whose SIZ states 65536 x 65536 pixels.
  ImageBytes j2k = MakeJpeg2000(16, 16, OPJ_CODEC_J2K);
  PutBigEndian(j2k, 8, 0x10000, 4);
  PutBigEndian(j2k, 12, 0x10000, 4);
  EXPECT_EQ(Probed(corvane::ProbeJpeg2000Size, j2k), "none");

  // WSQ: a frame header stating no columns.
  if (HaveTestData("wsq/fp.wsq")) {
    ImageBytes wsq = ReadFile(TestData("wsq/fp.wsq"));
    const size_t wsqSof = FindMarker(wsq, 0xFFA2);
    ASSERT_NE(wsqSof, std::string::npos);
    PutBigEndian(wsq, wsqSof + 8, 0, 2);
    EXPECT_EQ(Probed(corvane::ProbeWsqSize, wsq), "none");
  }
}
