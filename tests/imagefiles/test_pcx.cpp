// PCX reader: files written by ImageMagick and netpbm, hand-built headers for the layouts the tools do
// not write, and hostile files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oracle.h"
#include "readers.h"

using namespace corvane;

namespace {

// The defaults describe a 1 x 1, 8-bit, single-plane, run-length file of version 5.
struct PcxSpec {
  uint8_t version = 5, encoding = 1, bits = 8, planes = 1;
  uint16_t width = 1, height = 1, bytesPerLine = 1, paletteInfo = 1;
  uint16_t xMin = 0, yMin = 0;
  std::vector<uint8_t> colourMap;  // up to 48 bytes
};

// Builds a 128-byte header with 16-bit fields in little-endian order, then appends the data. The
// right and bottom edges are stored inclusively as xMin + width - 1, so width 5 at xMin 100 is
// stored as 104. The colour map goes at offset 16, the plane count at 65, bytes a line at 66 and
// palette information at 68.
std::vector<uint8_t> PcxFile(const PcxSpec &s, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> f(128, 0);
  auto put16 = [&f](size_t at, unsigned v) {
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  f[0] = 10, f[1] = s.version, f[2] = s.encoding, f[3] = s.bits;
  put16(4, s.xMin);
  put16(6, s.yMin);
  put16(8, s.xMin + s.width - 1u);
  put16(10, s.yMin + s.height - 1u);
  for (size_t i = 0; i < s.colourMap.size() && i < 48; ++i) f[16 + i] = s.colourMap[i];
  f[65] = s.planes;
  put16(66, s.bytesPerLine);
  put16(68, s.paletteInfo);
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// 769 bytes: the marker, then 768 palette bytes, of which only the first is set.
std::vector<uint8_t> TailPalette(uint8_t marker, uint8_t red0) {
  std::vector<uint8_t> t(769, 0);
  t[0] = marker;
  t[1] = red0;
  return t;
}

int Read(const std::vector<uint8_t> &file, RasterImage *record) {
  return ReadPCXFromBytes(file.data(), file.size(), record);
}

// Entries are reached through r.PaletteEntrySize, not a fixed stride.
const uint8_t *Entry(const RasterImage &r, unsigned i) { return r.Palette + i * r.PaletteEntrySize; }

}  // namespace

TEST(Pcx, ReadsFilesWrittenByIndependentTools) {
  struct ToolCase {
    const char *name;
    const char *command;  // %s: input, then output; a redirection of its own goes in a subshell
    bool grey;
    int levels;
    int depth;
  } cases[] = {
      {"im-8bit", "/usr/bin/convert %s -type Palette %s", false, 4, 8},
      {"netpbm-8bit", "(/usr/bin/ppmtopcx -8bit %s > %s)", false, 4, 8},
      {"netpbm-4bit", "(/usr/bin/ppmtopcx -packed %s > %s)", true, 16, 4},
      {"netpbm-1bit", "(/usr/bin/ppmtopcx -packed %s > %s)", true, 2, 1},
  };
  // The test is skipped, not failed, when either converter is absent.
  if (!oracle::HaveTool(oracle::kConvert) || !oracle::HaveTool("/usr/bin/ppmtopcx")) GTEST_SKIP() << "no tools";
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  for (const ToolCase &c : cases) {
    SCOPED_TRACE(c.name);
    const oracle::Rgb picture = oracle::Pattern(37, 23, c.grey, c.levels);
    const std::string in = dir.file("in.ppm"), out = dir.file(std::string(c.name) + ".pcx");
    ASSERT_TRUE(oracle::WritePnm(in, picture));
    char command[512];
    // The first %s in the command receives the input path, the second the output path.
    std::snprintf(command, sizeof command, c.command, in.c_str(), out.c_str());
    ASSERT_TRUE(oracle::Run(command));
    RasterImage record;
    ASSERT_EQ(ReadPCX(out.c_str(), &record), 0);
    EXPECT_EQ(record.BitsPerPixel, c.depth);
    // Zero differences means the decoded picture matches the source exactly.
    EXPECT_EQ(oracle::Differences(oracle::RgbOf(record), picture), 0u);
    FreeRasterImage(&record);
  }
}

TEST(Pcx, PaletteSources) {
  RasterImage r;
  // 8 bits, version 5: the tail palette; a wrong marker is refused; version 3 has an all-zero palette.
  PcxSpec s;
  // In PCX run-length data, a byte with both top bits set holds a count in its low six bits and
  // repeats the next byte. 0xC1 0x00 is one pixel of 0.
  std::vector<uint8_t> data = {0xC1, 0x00};
  std::vector<uint8_t> file = PcxFile(s, data), tail = TailPalette(12, 200);
  file.insert(file.end(), tail.begin(), tail.end());
  ASSERT_EQ(Read(file, &r), 0);
  // The first tail byte lands at byte 2 of entry 0, so entries are stored with their colour bytes
  // reversed.
  EXPECT_EQ(Entry(r, 0)[2], 200);
  // The tail starts 769 bytes from the end, so this overwrites the marker.
  file[file.size() - 769] = 11;
  EXPECT_EQ(Read(file, &r), kRasterUnsupportedOption);
  // A refused file leaves no pixels and sets the last error to the same code.
  EXPECT_EQ(r.Pixels, nullptr);
  EXPECT_EQ(GetLastRasterError(), kRasterUnsupportedOption);
  // A version 3 file with no tail gets 256 entries whose third byte is 0.
  s.version = 3;
  ASSERT_EQ(Read(PcxFile(s, data), &r), 0);
  for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(Entry(r, i)[2], 0);

  // 1 bit: palette information 0 is black and white whatever the header map; 1 uses the map.
  PcxSpec mono;
  mono.bits = 1, mono.width = 8, mono.paletteInfo = 0;
  mono.colourMap = {10, 20, 30, 40, 50, 60};
  // The run gives a single byte, 0x0F, which holds all 8 one-bit pixels.
  ASSERT_EQ(Read(PcxFile(mono, {0xC1, 0x0F}), &r), 0);
  EXPECT_EQ(std::vector<uint8_t>(Entry(r, 0), Entry(r, 0) + 3), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(Entry(r, 1), Entry(r, 1) + 3), (std::vector<uint8_t>{255, 255, 255}));
  mono.paletteInfo = 1;
  ASSERT_EQ(Read(PcxFile(mono, {0xC1, 0x0F}), &r), 0);
  // With palette information 1, the first two 3-byte map entries are used, reversed: {10,20,30}
  // becomes 30,20,10.
  EXPECT_EQ(std::vector<uint8_t>(Entry(r, 0), Entry(r, 0) + 3), (std::vector<uint8_t>{30, 20, 10}));
  EXPECT_EQ(std::vector<uint8_t>(Entry(r, 1), Entry(r, 1) + 3), (std::vector<uint8_t>{60, 50, 40}));
  // The packed byte is kept as is, one bit a pixel, not expanded to a byte per pixel.
  EXPECT_EQ(r.Pixels[0], 0x0F);
  FreeRasterImage(&r);
}

TEST(Pcx, ScanLines) {
  RasterImage r;
  // A run that passes the end of the line ends there; the row keeps width bytes of the 6-byte line.
  PcxSpec s;
  s.version = 3, s.width = 5, s.bytesPerLine = 6;
  // 0xC3 0x41 gives three 0x41 bytes, then 1, 2, 3 fill the 6-byte line. The row keeps its first 5
  // bytes.
  ASSERT_EQ(Read(PcxFile(s, {0xC3, 0x41, 1, 2, 3}), &r), 0);
  EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + 5), (std::vector<uint8_t>{0x41, 0x41, 0x41, 1, 2}));
  // 0xC9 asks for 9 bytes, but the run stops at the 6-byte line end.
  ASSERT_EQ(Read(PcxFile(s, {0xC9, 0x41}), &r), 0);
  EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + 5), (std::vector<uint8_t>(5, 0x41)));

  // Raw lines, first line on top.
  s.encoding = 0, s.width = 2, s.height = 2, s.bytesPerLine = 2;
  // Row 0 of the record holds the file's last line, and row 1 the first.
  ASSERT_EQ(Read(PcxFile(s, {1, 2, 3, 4}), &r), 0);
  EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + 2), (std::vector<uint8_t>{3, 4}));
  EXPECT_EQ(std::vector<uint8_t>(RasterRow(r, 1), RasterRow(r, 1) + 2), (std::vector<uint8_t>{1, 2}));

  // Offsets of the picture rectangle do not change its size.
  s.xMin = 100, s.yMin = 7;
  // xMin 100 and yMin 7 shift both edges equally, so width and height are still 2.
  ASSERT_EQ(Read(PcxFile(s, {1, 2, 3, 4}), &r), 0);
  EXPECT_EQ(r.Width, 2u);
  EXPECT_EQ(r.Height, 2u);
  FreeRasterImage(&r);
}

TEST(Pcx, RefusesHostileFiles) {
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    int code;
  };
  PcxSpec base;
  base.version = 3, base.width = 4, base.bytesPerLine = 4;
  // Each case copies the base spec, applies its change, and builds the file. The default data is
  // one 4-byte line.
  auto with = [&](auto change, std::vector<uint8_t> data = {1, 2, 3, 4}) {
    PcxSpec s = base;
    change(s);
    return PcxFile(s, data);
  };
  std::vector<uint8_t> reversed = with([](PcxSpec &) {});
  // This sets xMax to 0 and xMin to 5.
  reversed[8] = 0, reversed[9] = 0, reversed[4] = 5;  // x max 0 < x min 5
  std::vector<uint8_t> notPcx = with([](PcxSpec &) {});
  // The first header byte is changed from 10.
  notPcx[0] = 11;
  const Case cases[] = {
      {"reversed rectangle", reversed, kRasterCorruptFile},
      {"not pcx", notPcx, kRasterUnsupportedOption},
      {"three planes", with([](PcxSpec &s) { s.planes = 3; }), kRasterUnsupportedOption},
      {"2 bits", with([](PcxSpec &s) { s.bits = 2; }), kRasterBadBitsPerPixel},
      {"above the pixel cap", with([](PcxSpec &s) { s.width = 65535, s.height = 65535; }), kRasterBadSize},
      {"short line data", with([](PcxSpec &s) { s.height = 2; }), kRasterReadError},
      {"run without its byte", with([](PcxSpec &s) { s.encoding = 1; }, {0xC4}), kRasterReadError},
      {"header only", std::vector<uint8_t>(100, 10), kRasterReadError},
      {"tail palette past the start", with([](PcxSpec &s) { s.version = 5; }), kRasterReadError},
  };
  // Every refusal must leave both the pixel and palette pointers null.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage r;
    EXPECT_EQ(Read(c.file, &r), c.code);
    EXPECT_EQ(r.Pixels, nullptr);
    EXPECT_EQ(r.Palette, nullptr);
  }
  RasterImage r;
  // No bytes is a read error. A null record is refused with kRasterNullImage before the bytes are
  // looked at.
  EXPECT_EQ(ReadPCXFromBytes(nullptr, 0, &r), kRasterReadError);
  EXPECT_EQ(ReadPCXFromBytes(reversed.data(), reversed.size(), nullptr), kRasterNullImage);
  EXPECT_EQ(ReadPCX("/nonexistent/a.pcx", &r), kRasterCannotOpen);
}

TEST(Pcx, WorkIsBoundedByTheBytesTheFileHas) {
  // 330-byte files stating 16384 x 16384 pixels: lines of no bytes or of fewer bytes than the row, and
  // lines the file cannot hold. Each is refused without memory taken for the picture.
  PcxSpec s;
  // 16384 x 16384 is 268435456 pixels, so memory taken before the data is checked would be large.
  s.version = 3, s.width = 16384, s.height = 16384;
  // 202 bytes (330 - 128) of 0xFF 0x41 pairs, each a run of 63 bytes.
  const std::vector<uint8_t> runs = [] {
    std::vector<uint8_t> d;
    while (d.size() < 330 - 128) d.insert(d.end(), {0xFF, 0x41});
    return d;
  }();
  struct Case {
    const char *name;
    uint16_t bytesPerLine;
    uint8_t encoding;
    int code;
  } cases[] = {
      {"no bytes a line", 0, 1, kRasterCorruptFile},
      {"lines shorter than the row", 1, 1, kRasterCorruptFile},
      {"encoded lines past the file", 16384, 1, kRasterReadError},
      {"raw lines past the file", 16384, 0, kRasterReadError},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    s.bytesPerLine = c.bytesPerLine, s.encoding = c.encoding;
    const std::vector<uint8_t> file = PcxFile(s, runs);
    ASSERT_EQ(file.size(), 330u);
    RasterImage r;
    int code = 0;
    // A negative growth means memory could not be measured, and the limit is then not checked.
    const long long growth = oracle::PeakMemoryGrowth([&] { code = Read(file, &r); });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(r.Pixels, nullptr);
    if (growth >= 0) {
      // 16 MiB is far below the 256 MiB one byte a pixel would need.
      EXPECT_LT(growth, 16ll << 20);
    }
  }
  // Exactly the least the lines can take: one 63-byte run for each line of 63.
  s.width = 63, s.height = 3, s.bytesPerLine = 63, s.encoding = 1;
  RasterImage r;
  ASSERT_EQ(Read(PcxFile(s, {0xFF, 1, 0xFF, 2, 0xFF, 3}), &r), 0);
  EXPECT_EQ(r.Pixels[62], 3);
  ASSERT_EQ(Read(PcxFile(s, {0xFF, 1, 0xFF, 2, 0xFF}), &r), kRasterReadError);
}

TEST(Pcx, EveryTruncationFails) {
  PcxSpec s;
  // Four bits a pixel and width 6 give 3 bytes a line.
  s.version = 3, s.bits = 4, s.width = 6, s.height = 3, s.bytesPerLine = 3;
  // The data fills the 3 lines: a run of three 0x12, then 1, 2, 3 raw, then a run of two 0x45
  // followed by 6.
  const std::vector<uint8_t> file = PcxFile(s, {0xC3, 0x12, 1, 2, 3, 0xC2, 0x45, 6});
  RasterImage r;
  ASSERT_EQ(Read(file, &r), 0);
  // Every cut from 0 bytes up to one short of the whole file must be refused with no pixels kept.
  for (size_t n = 0; n < file.size(); ++n) {
    const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
    ASSERT_NE(ReadPCXFromBytes(cut.data(), cut.size(), &r), 0) << n;
    ASSERT_EQ(r.Pixels, nullptr);
  }
}
