// SGI reader and writer: files written by ImageMagick and netpbm, hand-built scan lines, hostile files,
// and round trips through the tools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oracle.h"
#include "readers.h"

using namespace corvane;

namespace {

// Builds the 512-byte header with big-endian fields. It holds 474 at offset 0, storage and bytes
// per channel at 2 and 3, dimension and the x, y and z sizes from offset 4, and the colour-map
// field at 104; every other byte stays zero.
std::vector<uint8_t> SgiHeader(uint8_t storage, uint8_t bpc, uint16_t dimension, uint16_t x, uint16_t y, uint16_t z,
                               int32_t colourMap = 0) {
  std::vector<uint8_t> h(512, 0);
  auto put16 = [&](size_t at, unsigned v) {
    h[at] = static_cast<uint8_t>(v >> 8);
    h[at + 1] = static_cast<uint8_t>(v);
  };
  put16(0, 474);
  h[2] = storage;
  h[3] = bpc;
  put16(4, dimension);
  put16(6, x);
  put16(8, y);
  put16(10, z);
  // The signed colour-map value is written as two big-endian halves.
  put16(104, static_cast<unsigned>(colourMap) >> 16);
  put16(106, static_cast<unsigned>(colourMap) & 0xFFFF);
  return h;
}

// Writes v most significant byte first, as the header fields are.
void Put32(std::vector<uint8_t> &f, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<uint8_t>(v >> s));
}

// A one-channel run-length file whose rows are the given scan lines.
std::vector<uint8_t> RleFile(uint16_t width, const std::vector<std::vector<uint8_t>> &lines) {
  // Storage 1, dimension 2 and z 1 make a single-channel run-length file whose y size is the
  // number of lines.
  std::vector<uint8_t> f = SgiHeader(1, 1, 2, width, static_cast<uint16_t>(lines.size()), 1);
  // Scan-line data starts after the header and the two tables of four-byte entries; with two lines
  // it begins at 528.
  uint32_t offset = static_cast<uint32_t>(512 + 8 * lines.size());
  // Offsets come first, each advancing by the previous line's length, then the lengths in the same
  // order, then the lines.
  for (const auto &line : lines) Put32(f, offset), offset += static_cast<uint32_t>(line.size());
  for (const auto &line : lines) Put32(f, static_cast<uint32_t>(line.size()));
  for (const auto &line : lines) f.insert(f.end(), line.begin(), line.end());
  return f;
}

int Read(const std::vector<uint8_t> &file, RasterImage *record) {
  return ReadRGBFromBytes(file.data(), file.size(), record);
}

}  // namespace

TEST(Sgi, ReadsFilesWrittenByIndependentTools) {
  struct Case {
    const char *name, *tool;
    bool grey;
    int depth;
  } cases[] = {
      {"im-rle", "/usr/bin/convert %in %out", false, 24},
      {"im-verbatim", "/usr/bin/convert %in -compress None %out", false, 24},
      {"im-grey", "/usr/bin/convert %in -type Grayscale %out", true, 8},
      {"im-alpha", "/usr/bin/convert %in -alpha on %out", false, 32},
      {"netpbm-verbatim", "/usr/bin/pnmtosgi -verbatim %in > %out", false, 24},
      {"netpbm-rle", "/usr/bin/pnmtosgi -rle %in > %out", false, 24},
      {"netpbm-grey-rle", "/usr/bin/pnmtosgi -rle %in > %out", true, 8},
  };
  // Skipped, not failed, unless both converters are installed.
  if (!oracle::HaveTool(oracle::kConvert) || !oracle::HaveTool("/usr/bin/pnmtosgi")) GTEST_SKIP() << "no tools";
  oracle::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const oracle::Rgb picture = oracle::Pattern(41, 17, c.grey, 5);
    ASSERT_TRUE(oracle::WritePnm(dir.file("in.pnm"), picture, c.grey));
    std::string command = c.tool;
    // Each command holds %in and %out once; both are replaced with paths in the temporary
    // directory.
    command.replace(command.find("%in"), 3, dir.file("in.pnm"));
    command.replace(command.find("%out"), 4, dir.file("out.sgi"));
    ASSERT_TRUE(oracle::Run(command));
    RasterImage r;
    ASSERT_EQ(ReadRGB(dir.file("out.sgi").c_str(), &r), 0);
    EXPECT_EQ(r.BitsPerPixel, c.depth);
    // Every mode written must decode to the source picture with no differing pixel.
    EXPECT_EQ(oracle::Differences(oracle::RgbOf(r), picture), 0u);
    FreeRasterImage(&r);
  }
}

TEST(Sgi, HandBuiltLayouts) {
  RasterImage r;
  // Verbatim planes: 10 11 | 20 21 | 30 31 give blue-first pixels 30 20 10 and 31 21 11.
  std::vector<uint8_t> f = SgiHeader(0, 1, 3, 2, 1, 3);
  // Verbatim planes follow the header channel by channel, x times y bytes each.
  f.insert(f.end(), {10, 11, 20, 21, 30, 31});
  ASSERT_EQ(Read(f, &r), 0);
  EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + 6), (std::vector<uint8_t>{30, 20, 10, 31, 21, 11}));
  // Dimension 1: one row whatever the y size says.
  f = SgiHeader(0, 1, 1, 3, 40, 1);
  f.insert(f.end(), {1, 2, 3});
  ASSERT_EQ(Read(f, &r), 0);
  EXPECT_EQ(r.Height, 1u);
  // A one-channel picture gets the 256-entry grey palette.
  EXPECT_EQ(r.PaletteSize, 256);
  // Scan line 0x82 1 2 0x03 7 0: values 1 2 7 7 7; rows are file rows from the bottom.
  ASSERT_EQ(Read(RleFile(5, {{0x82, 1, 2, 0x03, 7, 0}, {0x05, 9, 0}}), &r), 0);
  EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + 5), (std::vector<uint8_t>{1, 2, 7, 7, 7}));
  // The second scan line, five 9s, lands in record row 1.
  EXPECT_EQ(std::vector<uint8_t>(RasterRow(r, 1), RasterRow(r, 1) + 5), (std::vector<uint8_t>(5, 9)));
  // Runs longer than the row stop at its end.
  ASSERT_EQ(Read(RleFile(3, {{0x7F, 4, 0x85, 1, 2, 3, 4, 5, 0}}), &r), 0);
  EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + 3), (std::vector<uint8_t>{4, 4, 4}));
  FreeRasterImage(&r);
}

TEST(Sgi, RefusesAndSurvivesHostileFiles) {
  std::vector<uint8_t> badOffset = RleFile(2, {{0x02, 1, 0}});
  // The only line's offset is 520, stored as 00 00 02 08. Byte 515 is its low byte, so the offset
  // becomes 752 in a 523-byte file.
  badOffset[515] = 0xF0;  // scan line offset far past the end
  std::vector<uint8_t> badLength = RleFile(2, {{0x02, 1, 0}});
  // Byte 516 is the top byte of the line's length, which becomes 0x7F000003.
  badLength[516] = 0x7F;  // scan line length far past the end
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    int code;
  } cases[] = {
      {"magic", [] {
         auto f = SgiHeader(0, 1, 2, 1, 1, 1);
         // Clearing byte 1 changes the stored 474, and the file is refused as unsupported.
         f[1] = 0;
         return f;
       }(), kRasterUnsupportedOption},
      {"two bytes a channel", SgiHeader(0, 2, 2, 1, 1, 1), kRasterUnsupportedOption},
      {"colour map", SgiHeader(0, 1, 2, 1, 1, 1, 1), kRasterUnsupportedOption},
      {"two channels", SgiHeader(0, 1, 3, 1, 1, 2), kRasterUnsupportedOption},
      {"zero channels", SgiHeader(0, 1, 3, 1, 1, 0), kRasterUnsupportedOption},
      {"zero width", SgiHeader(0, 1, 2, 0, 1, 1), kRasterBadSize},
      {"planes missing", SgiHeader(0, 1, 3, 300, 300, 4), kRasterReadError},
      {"tables missing", SgiHeader(1, 1, 3, 30, 30, 3), kRasterReadError},
      {"line without end", RleFile(3, {{0x03, 1, 5}}), kRasterUnsupportedOption},
      {"empty line", RleFile(3, {{}}), kRasterUnsupportedOption},
      {"literal past line", RleFile(3, {{0x85, 1, 2}}), kRasterUnsupportedOption},
      {"offset past end", badOffset, kRasterReadError},
      {"length past end", badLength, kRasterReadError},
      {"header cut", std::vector<uint8_t>(100, 0), kRasterReadError},
  };
  // Every refusal, whatever its code, must leave Pixels null.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage r;
    EXPECT_EQ(Read(c.file, &r), c.code);
    EXPECT_EQ(r.Pixels, nullptr);
  }
  // Every truncation of a small run-length colour file fails cleanly.
  const std::vector<uint8_t> whole = RleFile(4, {{0x81, 1, 0x03, 2, 0}, {0x84, 1, 2, 3, 4, 0}});
  RasterImage r;
  ASSERT_EQ(Read(whole, &r), 0);
  // Each prefix, down to zero bytes, must fail.
  for (size_t n = 0; n < whole.size(); ++n)
    EXPECT_NE(ReadRGBFromBytes(whole.data(), n, &r), 0) << n;
  FreeRasterImage(&r);
}

TEST(Sgi, WriterRoundTrips) {
  // Five 24-bit pixels fill 15 bytes of each 16-byte row, so the round trip shows whether the row
  // padding is kept out of the pixels.
  RasterImage wide;  // rows wider than width x 3
  wide.Width = 5, wide.Height = 3, wide.BitsPerPixel = 24, wide.DibLayout = 1;
  ASSERT_EQ(AllocateRasterImage(&wide), 0);
  for (unsigned i = 0; i < wide.RowStride * wide.Height; ++i) wide.Pixels[i] = static_cast<uint8_t>(i * 13 + 1);
  RasterImage alpha;
  alpha.Width = 4, alpha.Height = 2, alpha.BitsPerPixel = 32;
  ASSERT_EQ(AllocateRasterImage(&alpha), 0);
  for (unsigned i = 0; i < 32; ++i) alpha.Pixels[i] = static_cast<uint8_t>(i * 8);
  RasterImage grey;
  grey.Width = 3, grey.Height = 3, grey.BitsPerPixel = 8;
  ASSERT_EQ(AllocateRasterImage(&grey), 0);
  // Entry i is grey i; the header checks below show such a record is written as one channel.
  for (unsigned i = 0; i < 256; ++i) std::memset(grey.Palette + 3 * i, static_cast<int>(i), 3);
  for (unsigned i = 0; i < 9; ++i) grey.Pixels[i] = static_cast<uint8_t>(i * 30);
  RasterImage mapped;
  mapped.Width = 7, mapped.Height = 2, mapped.BitsPerPixel = 4;
  ASSERT_EQ(AllocateRasterImage(&mapped), 0);
  // The palette has sixteen three-byte entries. Seven 4-bit pixels take 4 bytes a row, 8 bytes for
  // both rows.
  for (unsigned i = 0; i < 48; ++i) mapped.Palette[i] = static_cast<uint8_t>(i * 5);
  for (unsigned i = 0; i < 8; ++i) mapped.Pixels[i] = static_cast<uint8_t>(i * 37);

  uint8_t *bytes = nullptr;
  size_t length = 0;
  ASSERT_EQ(WriteRGBToBytes(grey, "grey", &bytes, &length), 0);
  // The file is 512 header bytes plus one byte for each of nine pixels, so the grey picture is
  // written verbatim.
  EXPECT_EQ(length, 512u + 9u);
  // Fields are big-endian, so byte 5 is the low byte of the dimension at offset 4 and byte 11 the
  // low byte of z at offset 10.
  EXPECT_EQ(bytes[5], 2);   // dimension
  EXPECT_EQ(bytes[11], 1);  // channels
  FreeRasterMemory(bytes);

  // The external decoder is optional; the round trip through the reader always runs.
  const bool tool = oracle::HaveTool("/usr/bin/sgitopnm");
  oracle::TempDir dir;
  for (RasterImage *r : {&wide, &alpha, &grey, &mapped}) {
    SCOPED_TRACE(int{r->BitsPerPixel});
    ASSERT_EQ(WriteRGB(dir.file("w.rgb").c_str(), *r), 0);
    RasterImage back;
    ASSERT_EQ(ReadRGB(dir.file("w.rgb").c_str(), &back), 0);
    EXPECT_EQ(oracle::RgbOf(back), oracle::RgbOf(*r));
    if (r->BitsPerPixel == 32) {
      // For the 32-bit record the alpha bytes must come back as well as the colours.
      EXPECT_EQ(oracle::RgbOf(back).alpha, oracle::RgbOf(*r).alpha);
    }
    FreeRasterImage(&back);
    if (!tool) continue;
    ASSERT_TRUE(oracle::Run("/usr/bin/sgitopnm " + dir.file("w.rgb") + " > " + dir.file("w.pnm")));
    oracle::Rgb viaTool;
    ASSERT_TRUE(oracle::ReadPnm(dir.file("w.pnm"), &viaTool));
    EXPECT_EQ(viaTool, oracle::RgbOf(*r));
  }
  // A long name is cut to the 79 characters the header holds.
  ASSERT_EQ(WriteRGBToBytes(grey, std::string(200, 'n').c_str(), &bytes, &length), 0);
  // The name field starts at offset 24. The header keeps 79 characters and a zero after them,
  // which ends the string read here.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes + 24)), std::string(79, 'n'));
  FreeRasterMemory(bytes);
  for (RasterImage *r : {&wide, &alpha, &grey, &mapped}) FreeRasterImage(r);
}
