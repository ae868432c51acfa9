// TGA reader and writer: files written by ImageMagick and netpbm, hand-built headers for the variants those
// tools do not write, hostile files, and round trips through the tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "oracle.h"
#include "readers.h"

using namespace corvane;

namespace {

std::vector<uint8_t> TgaHeader(uint8_t mapType, uint8_t type, uint16_t mapLength, uint8_t mapBits, uint16_t w, uint16_t h,
                               uint8_t depth, uint8_t descriptor) {
  return {0,
          mapType,
          type,
          0,
          0,
          static_cast<uint8_t>(mapLength),
          static_cast<uint8_t>(mapLength >> 8),
          mapBits,
          0,
          0,
          0,
          0,
          static_cast<uint8_t>(w),
          static_cast<uint8_t>(w >> 8),
          static_cast<uint8_t>(h),
          static_cast<uint8_t>(h >> 8),
          depth,
          descriptor};
}

int Read(const std::vector<uint8_t> &file, RasterImage *record) {
  return ReadTGAFromBytes(file.data(), file.size(), record);
}

struct ToolCase {
  const char *name;
  const char *tool;  // command with %in and %out
  bool grey;
  int levels;
  int depth;  // record depth expected
};

std::string Expand(std::string command, const std::string &in, const std::string &out) {
  command.replace(command.find("%in"), 3, in);
  command.replace(command.find("%out"), 4, out);
  return command;
}

}  // namespace

TEST(Tga, ReadsFilesWrittenByIndependentTools) {
  const ToolCase cases[] = {
      // ImageMagick 6 stores rows top first whatever origin it records, so its files are asked for with
      // the top-left origin; netpbm writes the bottom-left files.
      {"im-true", "/usr/bin/convert %in -orient TopLeft %out", false, 256, 24},
      {"im-true-rle", "/usr/bin/convert %in -compress RLE -orient TopLeft %out", false, 256, 24},
      {"im-alpha", "/usr/bin/convert %in -alpha on -orient TopLeft %out", false, 256, 32},
      {"im-palette", "/usr/bin/convert %in -type Palette -orient TopLeft %out", false, 4, 8},
      {"im-palette-rle", "/usr/bin/convert %in -type Palette -compress RLE -orient TopLeft %out", false, 4, 8},
      {"im-grey", "/usr/bin/convert %in -type Grayscale -orient TopLeft %out", true, 256, 8},
      {"im-grey-rle", "/usr/bin/convert %in -type Grayscale -compress RLE -orient TopLeft %out", true, 256, 8},
      {"netpbm-rgb", "/usr/bin/ppmtotga -rgb -norle %in > %out", false, 256, 24},
      {"netpbm-rgb-rle", "/usr/bin/ppmtotga -rgb %in > %out", false, 256, 24},
      {"netpbm-cmap-rle", "/usr/bin/ppmtotga -cmap %in > %out", false, 4, 8},
      {"netpbm-mono-rle", "/usr/bin/ppmtotga -mono %in > %out", true, 256, 8},
  };
  if (!oracle::HaveTool(oracle::kConvert) || !oracle::HaveTool("/usr/bin/ppmtotga")) GTEST_SKIP() << "no tools";
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  for (const ToolCase &c : cases) {
    SCOPED_TRACE(c.name);
    const oracle::Rgb picture = oracle::Pattern(37, 23, c.grey, c.levels);
    ASSERT_TRUE(oracle::WritePnm(dir.file("in.ppm"), picture));
    ASSERT_TRUE(oracle::Run(Expand(c.tool, dir.file("in.ppm"), dir.file("out.tga"))));
    RasterImage record;
    ASSERT_EQ(ReadTGA(dir.file("out.tga").c_str(), &record), 0);
    EXPECT_EQ(record.BitsPerPixel, c.depth);
    const oracle::Rgb got = oracle::RgbOf(record);
    EXPECT_EQ(oracle::Differences(got, picture), 0u);
    if (c.depth == 32) {
      EXPECT_EQ(got.alpha, std::vector<uint8_t>(got.alpha.size(), 255));
    }
    FreeRasterImage(&record);
  }
}

TEST(Tga, OrientationAndDepthsOfHandBuiltFiles) {
  // Two rows of two 24-bit pixels: A B / C D in file order.
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  struct Case {
    uint8_t descriptor;
    std::vector<uint8_t> row0, row1;  // record rows (row 0 is the bottom)
  } cases[] = {
      {0x00, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}},
      {0x20, {7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6}},
      {0x10, {4, 5, 6, 1, 2, 3}, {10, 11, 12, 7, 8, 9}},
      {0x30, {10, 11, 12, 7, 8, 9}, {4, 5, 6, 1, 2, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int{c.descriptor});
    std::vector<uint8_t> file = TgaHeader(0, 2, 0, 0, 2, 2, 24, c.descriptor);
    file.insert(file.end(), pixels.begin(), pixels.end());
    RasterImage r;
    ASSERT_EQ(Read(file, &r), 0);
    EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + 6), c.row0);
    EXPECT_EQ(std::vector<uint8_t>(RasterRow(r, 1), RasterRow(r, 1) + 6), c.row1);
    FreeRasterImage(&r);
  }

  RasterImage r;
  // 15 bits give a 16-bit record holding the words as stored.
  std::vector<uint8_t> file = TgaHeader(0, 2, 0, 0, 1, 1, 15, 0);
  file.insert(file.end(), {0x1F, 0x7C});
  ASSERT_EQ(Read(file, &r), 0);
  EXPECT_EQ(r.BitsPerPixel, 16);
  EXPECT_EQ(r.Pixels[0], 0x1F);
  EXPECT_EQ(r.Pixels[1], 0x7C);
  // 32 bits without the alpha bits give 24 (also run-length encoded); with them 32 and the alpha kept.
  file = TgaHeader(0, 2, 0, 0, 1, 1, 32, 0);
  file.insert(file.end(), {1, 2, 3, 99});
  ASSERT_EQ(Read(file, &r), 0);
  EXPECT_EQ(r.BitsPerPixel, 24);
  EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + 3), (std::vector<uint8_t>{1, 2, 3}));
  file = TgaHeader(0, 10, 0, 0, 2, 1, 32, 0);
  file.insert(file.end(), {0x81, 1, 2, 3, 99});
  ASSERT_EQ(Read(file, &r), 0);
  EXPECT_EQ(r.BitsPerPixel, 24);
  EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + 6), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
  file = TgaHeader(0, 2, 0, 0, 1, 1, 32, 8);
  file.insert(file.end(), {1, 2, 3, 99});
  ASSERT_EQ(Read(file, &r), 0);
  EXPECT_EQ(r.BitsPerPixel, 32);
  EXPECT_EQ(r.Pixels[3], 99);
  // Run-length packets: 0x83 repeats one pixel four times, 0x02 copies three, and they run across rows.
  file = TgaHeader(0, 11, 0, 0, 7, 1, 8, 0);
  file.insert(file.end(), {0x83, 9, 0x02, 1, 2, 3});
  ASSERT_EQ(Read(file, &r), 0);
  EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + 7), (std::vector<uint8_t>{9, 9, 9, 9, 1, 2, 3}));
  file = TgaHeader(0, 11, 0, 0, 2, 2, 8, 0);
  file.insert(file.end(), {0x83, 5});
  ASSERT_EQ(Read(file, &r), 0);
  EXPECT_EQ(RasterRow(r, 1)[1], 5);
  // A 16-bit colour map: entry words in 5-5-5.
  file = TgaHeader(1, 1, 2, 16, 2, 1, 8, 0);
  file.insert(file.end(), {0x00, 0x7C, 0x1F, 0x00, 1, 0});
  ASSERT_EQ(Read(file, &r), 0);
  const oracle::Rgb rgb = oracle::RgbOf(r);
  EXPECT_EQ(std::vector<uint8_t>(rgb.rgb.begin(), rgb.rgb.end()), (std::vector<uint8_t>{0, 0, 248, 248, 0, 0}));
  FreeRasterImage(&r);
}

// Colour maps against tgatoppm: maps that start past entry 0 (entries before them black, entries past 255
// dropped), 15- and 16-bit entries, 32-bit entries, and grey files whose map is not looked up.
TEST(Tga, ColourMapsMatchTgatoppm) {
  const std::string tool = oracle::Netpbm("tgatoppm");
  if (!oracle::HaveTool(tool)) GTEST_SKIP() << "no tgatoppm";
  // Red, green, blue and white as stored: blue, green, red.
  const std::vector<uint8_t> map24 = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
  const auto word = [](unsigned r, unsigned g, unsigned b) {
    const unsigned w = r << 10 | g << 5 | b;
    return std::vector<uint8_t>{static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
  };
  std::vector<uint8_t> map16;
  for (const auto &e : {word(31, 0, 0), word(0, 31, 0), word(0, 0, 31), word(16, 8, 4)})
    map16.insert(map16.end(), e.begin(), e.end());
  struct Case {
    const char *name;
    uint8_t type;
    uint16_t first, length;
    uint8_t bits;
    std::vector<uint8_t> map, pixels;
    bool fiveBits;  // entries of 5 bits a channel: compared at that precision
  } cases[] = {
      {"entries 4 to 7", 1, 4, 4, 24, map24, {4, 5, 6, 7}, false},
      {"entries 4 to 7, run-length", 9, 4, 4, 24, map24, {0x81, 5, 0x01, 7, 4}, false},
      {"index below the first entry", 1, 4, 4, 24, map24, {0, 5, 6, 7}, false},
      {"entries past 255", 1, 254, 4, 24, map24, {254, 255, 255, 254}, false},
      {"32-bit entries from 2", 1, 2, 2, 32, {0, 0, 255, 7, 255, 0, 0, 9}, {0, 1, 2, 3}, false},
      {"15-bit entries", 1, 0, 4, 15, map16, {0, 1, 2, 3}, true},
      {"16-bit entries from 1", 1, 1, 4, 16, map16, {1, 2, 3, 4}, true},
      {"grey with a map", 3, 0, 4, 24, map24, {0, 1, 2, 200}, false},
      {"grey with a map, run-length", 11, 0, 4, 24, map24, {0x03, 0, 1, 2, 200}, false},
  };
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = TgaHeader(1, c.type, c.length, c.bits, 4, 1, 8, 0);
    file[3] = static_cast<uint8_t>(c.first);
    file[4] = static_cast<uint8_t>(c.first >> 8);
    file.insert(file.end(), c.map.begin(), c.map.end());
    file.insert(file.end(), c.pixels.begin(), c.pixels.end());
    ASSERT_TRUE(oracle::WriteFile(dir.file("in.tga"), file));
    ASSERT_TRUE(oracle::Run(tool + " " + dir.file("in.tga") + " > " + dir.file("out.ppm")));
    oracle::Rgb expected;
    ASSERT_TRUE(oracle::ReadPnm(dir.file("out.ppm"), &expected));
    RasterImage r;
    ASSERT_EQ(Read(file, &r), 0);
    oracle::Rgb got = oracle::RgbOf(r);
    if (c.fiveBits)
      for (uint8_t &v : got.rgb) v = static_cast<uint8_t>((v >> 3) * 255 / 31);  // the tool gives maxval 31
    EXPECT_EQ(got.rgb, expected.rgb);
    FreeRasterImage(&r);
  }
}

TEST(Tga, RefusesAndSurvivesHostileFiles) {
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    int code;
  } cases[] = {
      {"type 0", TgaHeader(0, 0, 0, 0, 1, 1, 8, 0), kRasterUnsupportedOption},
      {"type 4", TgaHeader(0, 4, 0, 0, 1, 1, 8, 0), kRasterUnsupportedOption},
      {"depth 12", TgaHeader(0, 2, 0, 0, 1, 1, 12, 0), kRasterUnsupportedOption},
      {"map of 257", TgaHeader(1, 1, 257, 24, 1, 1, 8, 0), kRasterUnsupportedOption},
      {"mapped 16 bits", TgaHeader(1, 1, 2, 24, 1, 1, 16, 0), kRasterUnsupportedOption},
      {"grey 24 bits", TgaHeader(0, 3, 0, 0, 1, 1, 24, 0), kRasterUnsupportedOption},
      {"zero width", TgaHeader(0, 2, 0, 0, 0, 5, 24, 0), kRasterBadSize},
      {"pixels missing", TgaHeader(0, 2, 0, 0, 100, 100, 24, 0), kRasterReadError},
      {"header cut", {0, 0, 2, 0, 0}, kRasterReadError},
      {"too many pixels", TgaHeader(0, 2, 0, 0, 65535, 65535, 32, 0), kRasterBadSize},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage r;
    EXPECT_EQ(Read(c.file, &r), c.code);
    EXPECT_EQ(GetLastRasterError(), c.code);
    EXPECT_EQ(r.Pixels, nullptr);
    EXPECT_EQ(r.Palette, nullptr);
  }
  EXPECT_EQ(ReadTGAFromBytes(nullptr, 0, nullptr), kRasterNullImage);
  RasterImage r;
  EXPECT_EQ(ReadTGA("/nonexistent/x.tga", &r), kRasterCannotOpen);

  // Indices beyond a short map read entry 0; a run past the image end is cut there.
  std::vector<uint8_t> file = TgaHeader(1, 9, 2, 24, 3, 1, 8, 0);
  file.insert(file.end(), {10, 20, 30, 40, 50, 60, 0x01, 1, 200, 0xFF, 7});
  ASSERT_EQ(Read(file, &r), 0);
  const oracle::Rgb rgb = oracle::RgbOf(r);
  EXPECT_EQ(rgb.rgb, (std::vector<uint8_t>{60, 50, 40, 30, 20, 10, 30, 20, 10}));
  FreeRasterImage(&r);

  // Every truncation of small mapped and run-length files fails cleanly.
  for (const std::vector<uint8_t> &whole : {file, [] {
         std::vector<uint8_t> f = TgaHeader(0, 10, 0, 0, 3, 2, 24, 0x20);
         f.insert(f.end(), {0x82, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12});
         return f;
       }()}) {
    ASSERT_EQ(Read(whole, &r), 0);
    FreeRasterImage(&r);
    for (size_t n = 0; n < whole.size(); ++n) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_EQ(ReadTGAFromBytes(cut.data(), cut.size(), &r), kRasterReadError) << n;
    }
  }
}

TEST(Tga, ShortFilesAreRefusedBeforeThePixelsAreSized) {
  // 16384 x 16384 pixels of 32 bits (1 GiB) stated by the 18-byte header alone, and by a run-length file
  // of 142 bytes whose packets cover 3072 of them: the code comes without memory taken for the picture.
  std::vector<uint8_t> rle = TgaHeader(0, 10, 0, 0, 16384, 16384, 32, 0);
  while (rle.size() + 5 <= 142) rle.insert(rle.end(), {0xFF, 1, 2, 3, 4});
  rle.resize(142, 0);
  for (const std::vector<uint8_t> &file : {TgaHeader(0, 2, 0, 0, 16384, 16384, 32, 0), rle}) {
    SCOPED_TRACE(file.size());
    RasterImage r;
    int code = 0;
    const long long growth = oracle::PeakMemoryGrowth([&] { code = Read(file, &r); });
    EXPECT_EQ(code, kRasterReadError);
    EXPECT_EQ(r.Pixels, nullptr);
    if (growth < 0) GTEST_SKIP() << "peak memory cannot be reset here";
    EXPECT_LT(growth, 16ll << 20);
  }
  // Just enough bytes for the least a run-length picture can take: 2 x 128 pixels in two run packets.
  std::vector<uint8_t> two = TgaHeader(0, 11, 0, 0, 16, 16, 8, 0);
  two.insert(two.end(), {0xFF, 7, 0xFF, 9});
  RasterImage r;
  ASSERT_EQ(Read(two, &r), 0);
  EXPECT_EQ(r.Pixels[0], 7);  // the first rows of the file are the bottom ones
  EXPECT_EQ(RasterRow(r, 15)[15], 9);
  FreeRasterImage(&r);
}

TEST(Tga, WriterChoosesTypeAndRoundTrips) {
  // An 8-bit record with a 256-entry grey palette: type 3, no map.
  RasterImage grey;
  grey.Width = 5, grey.Height = 3, grey.BitsPerPixel = 8;
  ASSERT_EQ(AllocateRasterImage(&grey), 0);
  for (unsigned i = 0; i < 256; ++i) std::memset(grey.Palette + 3 * i, static_cast<int>(255 - i), 3);
  for (unsigned i = 0; i < 15; ++i) grey.Pixels[i] = static_cast<uint8_t>(i * 17);
  uint8_t *bytes = nullptr;
  size_t length = 0;
  ASSERT_EQ(WriteTGAToBytes(grey, &bytes, &length), 0);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 3);
  RasterImage back;
  ASSERT_EQ(ReadTGAFromBytes(bytes, length, &back), 0);
  EXPECT_EQ(oracle::RgbOf(back), oracle::RgbOf(grey));  // grey values, not indices, are written
  FreeRasterMemory(bytes);
  FreeRasterImage(&back);

  // A 1-bit record with black and white: type 1, a 2-entry map, depth 8.
  RasterImage mono;
  mono.Width = 9, mono.Height = 2, mono.BitsPerPixel = 1;
  ASSERT_EQ(AllocateRasterImage(&mono), 0);
  std::memset(mono.Palette + 3, 255, 3);
  mono.Pixels[0] = 0xA5, mono.Pixels[1] = 0x80, mono.Pixels[2] = 0x3C;
  ASSERT_EQ(WriteTGAToBytes(mono, &bytes, &length), 0);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[5], 2);
  EXPECT_EQ(bytes[16], 8);
  ASSERT_EQ(ReadTGAFromBytes(bytes, length, &back), 0);
  EXPECT_EQ(back.BitsPerPixel, 8);
  EXPECT_EQ(back.PaletteSize, 2);
  EXPECT_EQ(oracle::RgbOf(back), oracle::RgbOf(mono));
  FreeRasterMemory(bytes);
  FreeRasterImage(&back);

  // True colour and colour maps through ImageMagick.
  if (!oracle::HaveTool(oracle::kConvert)) GTEST_SKIP() << "no ImageMagick";
  oracle::TempDir dir;
  RasterImage colour;
  colour.Width = 6, colour.Height = 4, colour.BitsPerPixel = 4, colour.DibLayout = 1;
  ASSERT_EQ(AllocateRasterImage(&colour), 0);
  for (unsigned i = 0; i < 16; ++i) colour.Palette[4 * i] = static_cast<uint8_t>(i * 16), colour.Palette[4 * i + 2] = 200;
  for (unsigned i = 0; i < colour.RowStride * colour.Height; ++i) colour.Pixels[i] = static_cast<uint8_t>(i * 7);
  RasterImage wide;
  wide.Width = 7, wide.Height = 5, wide.BitsPerPixel = 24, wide.DibLayout = 1;
  ASSERT_EQ(AllocateRasterImage(&wide), 0);
  for (unsigned i = 0; i < wide.RowStride * wide.Height; ++i) wide.Pixels[i] = static_cast<uint8_t>(i * 11);
  for (RasterImage *r : {&mono, &colour, &wide}) {
    ASSERT_EQ(WriteTGA(dir.file("w.tga").c_str(), *r), 0);
    ASSERT_TRUE(oracle::Run(std::string(oracle::kConvert) + " " + dir.file("w.tga") + " " + dir.file("w.ppm")));
    oracle::Rgb viaTool;
    ASSERT_TRUE(oracle::ReadPnm(dir.file("w.ppm"), &viaTool));
    EXPECT_EQ(viaTool, oracle::RgbOf(*r));
    ASSERT_EQ(ReadTGA(dir.file("w.tga").c_str(), &back), 0);
    EXPECT_EQ(oracle::RgbOf(back), oracle::RgbOf(*r));
    FreeRasterImage(&back);
  }
  EXPECT_EQ(WriteTGA("/nonexistent/dir/w.tga", wide), kRasterCannotOpen);
  for (RasterImage *r : {&grey, &mono, &colour, &wide}) FreeRasterImage(r);
}
