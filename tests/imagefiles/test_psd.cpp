// PSD reader: files written by ImageMagick in every mode it writes, hand-built files for PackBits rows and
// the refused variants, and hostile files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oracle.h"
#include "readers.h"

using namespace corvane;

namespace {

// The defaults describe a raw, one-channel, 8-bit, one-by-one file in mode 1 with no colour data.
// The grey cases use these as they stand, so each test sets only the fields it varies.
struct PsdLayout {
  uint16_t version = 1, channels = 1, depth = 8, mode = 1;
  uint32_t rows = 1, columns = 1;
  std::vector<uint8_t> colourData;
  uint16_t compression = 0;
};

// Writes the low 16 bits of v, high byte first, and drops any higher bits: 0x1234 becomes 0x12
// then 0x34.
void Put16(std::vector<uint8_t> &f, unsigned v) {
  f.push_back(static_cast<uint8_t>(v >> 8));
  f.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t> &f, uint32_t v) {
  Put16(f, v >> 16);
  Put16(f, v & 0xFFFF);
}

// Header, colour mode data, an empty resource and layer section, compression and the image data given.
std::vector<uint8_t> PsdFile(const PsdLayout &s, const std::vector<uint8_t> &image) {
  std::vector<uint8_t> f = {'8', 'B', 'P', 'S'};
  Put16(f, s.version);
  // Six zero bytes follow the version, which puts the channel count at offset 12 and ends the
  // fixed header at offset 26, the offset the hostile-file test counts from.
  f.insert(f.end(), 6, 0);
  Put16(f, s.channels);
  Put32(f, s.rows);
  Put32(f, s.columns);
  Put16(f, s.depth);
  Put16(f, s.mode);
  // The length is taken from colourData itself, so it always matches the bytes inserted next.
  Put32(f, static_cast<uint32_t>(s.colourData.size()));
  f.insert(f.end(), s.colourData.begin(), s.colourData.end());
  // Zero lengths for the empty image-resource and layer sections; with no colour data the first of
  // them occupies bytes 30 to 33.
  Put32(f, 0);
  Put32(f, 0);
  // These tests use 0 for raw planes and 1 for PackBits, where the image bytes must begin with one
  // 16-bit byte count for each row of each channel.
  Put16(f, s.compression);
  f.insert(f.end(), image.begin(), image.end());
  return f;
}

// Reads through the in-memory entry point, so hand-built files need no temporary file.
int Read(const std::vector<uint8_t> &file, RasterImage *record) {
  return ReadPSDFromBytes(file.data(), file.size(), record);
}

}  // namespace

TEST(Psd, ReadsFilesWrittenByImageMagick) {
  struct ToolCase {
    const char *name;
    const char *options;
    bool grey;
    int levels;
    int depth;
  } cases[] = {
      {"grey", "-type Grayscale", true, 256, 8},
      {"indexed", "-type Palette", false, 4, 8},
      {"rgb", "", false, 256, 24},
      {"rgba", "-alpha on", false, 256, 32},
  };
  if (!oracle::HaveTool(oracle::kConvert)) GTEST_SKIP() << "no ImageMagick";
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  for (const ToolCase &c : cases) {
    SCOPED_TRACE(c.name);
    const oracle::Rgb picture = oracle::Pattern(37, 23, c.grey, c.levels);
    const std::string in = dir.file("in.ppm"), raw = dir.file("raw.psd"), packed = dir.file("packbits.psd");
    ASSERT_TRUE(oracle::WritePnm(in, picture, c.grey));
    // One run writes the raw and the PackBits file.
    ASSERT_TRUE(oracle::Run(std::string(oracle::kConvert) + " " + in + " " + c.options + " -compress None -write " +
                            raw + " -compress RLE " + packed));
    // The uncompressed and the PackBits file must both decode to exactly the source picture.
    for (const std::string &path : {raw, packed}) {
      SCOPED_TRACE(path);
      RasterImage record;
      ASSERT_EQ(ReadPSD(path.c_str(), &record), 0);
      EXPECT_EQ(record.BitsPerPixel, c.depth);
      const oracle::Rgb got = oracle::RgbOf(record);
      EXPECT_EQ(oracle::Differences(got, picture), 0u);
      // The picture is opaque, so every alpha byte of a 32-bit record must read 255.
      if (c.depth == 32) {
        for (uint8_t a : got.alpha) ASSERT_EQ(a, 255);
      }
      FreeRasterImage(&record);
    }
  }
}

TEST(Psd, ChannelsAndPalettes) {
  RasterImage r;
  // Indexed: reds, then greens at 256, then blues at 512.
  PsdLayout indexed;
  indexed.mode = 2;
  // The colour data is planar: entry 0 gets red 255 and entry 1 gets green 128.
  indexed.colourData.assign(768, 0);
  indexed.colourData[0] = 255, indexed.colourData[256 + 1] = 128;
  ASSERT_EQ(Read(PsdFile(indexed, {1}), &r), 0);
  // The record's palette is interleaved in blue, green, red order, so entry 0 reads 0 0 255 and
  // entry 1 reads 0 128 0.
  EXPECT_EQ(std::vector<uint8_t>(r.Palette, r.Palette + 6), (std::vector<uint8_t>{0, 0, 255, 0, 128, 0}));
  EXPECT_EQ(r.Pixels[0], 1);

  // RGB with alpha, raw and planar: channel 0 is red, 3 is alpha; the first row lands on top.
  PsdLayout rgba;
  // One column and two rows make each raw plane two bytes, one per row: red 10 11, green 20 21,
  // blue 30 31, alpha 40 41.
  rgba.mode = 3, rgba.channels = 4, rgba.rows = 2;
  ASSERT_EQ(Read(PsdFile(rgba, {10, 11, 20, 21, 30, 31, 40, 41}), &r), 0);
  EXPECT_EQ(r.BitsPerPixel, 32);
  // Record row 1, the top, holds the file's first row as blue, green, red, alpha: 30 20 10 40.
  EXPECT_EQ(std::vector<uint8_t>(RasterRow(r, 1), RasterRow(r, 1) + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
  EXPECT_EQ(std::vector<uint8_t>(RasterRow(r, 0), RasterRow(r, 0) + 4), (std::vector<uint8_t>{31, 21, 11, 41}));

  // Grey with two PackBits channels: channel 0 only, one byte a pixel.
  PsdLayout grey;
  grey.channels = 2, grey.columns = 4, grey.compression = 1;
  // Each channel's single row has a count of 2. 0xFD is a PackBits run header for four copies, so
  // channel 0 gives 7 7 7 7 and channel 1 gives 9 9 9 9.
  ASSERT_EQ(Read(PsdFile(grey, {0, 2, 0, 2, 0xFD, 7, 0xFD, 9}), &r), 0);
  EXPECT_EQ(r.BitsPerPixel, 8);
  EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + 4), (std::vector<uint8_t>(4, 7)));
  // A grey record's palette maps entry i to grey i, three bytes an entry.
  EXPECT_EQ(r.Palette[3 * 200], 200);
  FreeRasterImage(&r);
}

TEST(Psd, PackBitsRowsUseExactlyTheirByteCount) {
  struct Case {
    const char *name;
    std::vector<uint8_t> image;  // byte-count table and row
    int code;
  } cases[] = {
      {"literal", {0, 5, 3, 1, 2, 3, 4}, 0},
      {"run", {0, 2, 0xFD, 9}, 0},
      {"literal, count one larger", {0, 6, 3, 1, 2, 3, 4, 0}, kRasterCorruptFile},
      {"run, count one larger", {0, 3, 0xFD, 9, 0}, kRasterCorruptFile},
      {"run past the row is cut", {0, 2, 0xF0, 9}, 0},
      {"no-op packets around the row", {0, 7, 0x80, 3, 1, 2, 3, 4, 0x80}, 0},
      {"other bytes after the row", {0, 7, 0x80, 3, 1, 2, 3, 4, 0x81}, kRasterCorruptFile},
      {"literal past the row", {0, 6, 4, 1, 2, 3, 4, 5}, kRasterCorruptFile},
      {"count short of the row", {0, 2, 0x03, 1}, kRasterCorruptFile},
      {"count past the file", {0, 9, 3, 1, 2, 3, 4}, kRasterReadError},
      {"no byte-count table", {0}, kRasterReadError},
  };
  PsdLayout s;
  // With one row of four pixels, a row is accepted only if its stated count covers exactly the
  // bytes that decode it. A literal header 3 plus four values makes 5, and a run header plus its
  // value makes 2.
  s.columns = 4, s.compression = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage r;
    EXPECT_EQ(Read(PsdFile(s, c.image), &r), c.code);
    // Good rows come from either the literal 1 2 3 4 or a run of 9, so the first and last pixels
    // are checked against both.
    if (c.code == 0) {
      EXPECT_TRUE(r.Pixels[0] == 1 || r.Pixels[0] == 9);
      EXPECT_TRUE(r.Pixels[3] == 4 || r.Pixels[3] == 9);
    }
    FreeRasterImage(&r);
  }
}

TEST(Psd, RefusesHostileFiles) {
  // Applies the case's change to a default layout and appends one image byte unless given others.
  auto with = [](auto change, std::vector<uint8_t> image = {1}) {
    PsdLayout s;
    change(s);
    return PsdFile(s, image);
  };
  std::vector<uint8_t> badSignature = with([](PsdLayout &) {});
  badSignature[0] = '7';
  std::vector<uint8_t> hugeSection = with([](PsdLayout &) {});
  // Bytes 30 and 33 are the most and least significant bytes of the image-resource length, which
  // becomes 0xFF0000FF.
  hugeSection[26 + 4 + 3] = 0xFF, hugeSection[26 + 4] = 0xFF;  // image resources of 4 GiB
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    int code;
  } cases[] = {
      {"signature", badSignature, kRasterCorruptFile},
      {"version 2", with([](PsdLayout &s) { s.version = 2; }), kRasterCorruptFile},
      {"16 bits", with([](PsdLayout &s) { s.depth = 16; }), kRasterUnsupportedOption},
      {"1 bit", with([](PsdLayout &s) { s.depth = 1; }), kRasterUnsupportedOption},
      {"bitmap mode", with([](PsdLayout &s) { s.mode = 0; }), kRasterUnsupportedOption},
      {"cmyk", with([](PsdLayout &s) { s.mode = 4, s.channels = 4; }), kRasterUnsupportedOption},
      {"lab", with([](PsdLayout &s) { s.mode = 9; }), kRasterUnsupportedOption},
      {"five channels", with([](PsdLayout &s) { s.channels = 5; }), kRasterUnsupportedOption},
      {"no channels", with([](PsdLayout &s) { s.channels = 0; }), kRasterUnsupportedOption},
      {"rgb of two channels", with([](PsdLayout &s) { s.mode = 3, s.channels = 2; }), kRasterUnsupportedOption},
      {"grey with colour data", with([](PsdLayout &s) { s.colourData = {1, 2, 3}; }), kRasterUnsupportedOption},
      {"above the pixel cap", with([](PsdLayout &s) { s.rows = 0x40000, s.columns = 0x40000; }), kRasterBadSize},
      {"rows past the data", with([](PsdLayout &s) { s.rows = 3; }), kRasterReadError},
      {"section past the end", hugeSection, kRasterReadError},
  };
  // Each refusal must return its code, leave Pixels null and leave that same code in the error
  // register. The pixel-cap case states 2^36 pixels, and the rows case states three rows for one
  // image byte.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage r;
    EXPECT_EQ(Read(c.file, &r), c.code);
    EXPECT_EQ(r.Pixels, nullptr);
    EXPECT_EQ(GetLastRasterError(), c.code);
  }
}

TEST(Psd, EveryTruncationFails) {
  PsdLayout s;
  s.mode = 3, s.channels = 3, s.columns = 2, s.compression = 1;
  // The counts are 2, 3 and 2. Red is 0xFF 1, two 1s; green is the literal 1 2 3, giving 2 3; blue
  // is 0xFF 4, two 4s.
  const std::vector<uint8_t> file = PsdFile(s, {0, 2, 0, 3, 0, 2, 0xFF, 1, 1, 2, 3, 0xFF, 4});
  RasterImage r;
  ASSERT_EQ(Read(file, &r), 0);
  // Pixels are stored blue, green, red: 4 2 1, then 4 3 1.
  EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + 6), (std::vector<uint8_t>{4, 2, 1, 4, 3, 1}));
  // Every prefix shorter than the file, from zero bytes up, must fail and leave no pixels.
  for (size_t n = 0; n < file.size(); ++n) {
    const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
    ASSERT_NE(ReadPSDFromBytes(cut.data(), cut.size(), &r), 0) << n;
    ASSERT_EQ(r.Pixels, nullptr);
  }
}
