// Image files by extension: three planes in and out for every kind of file, records to four bytes a
// pixel, arrays written as files, and the settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "corvane_codecs.h"
#include "image_files.h"
#include "oracle.h"
#include "readers.h"

using namespace corvane;

namespace {

// Turns interleaved pixels (rgb[3*i+c]) into three planes of n = width*height bytes each: all
// reds, then all greens, then all blues. For example, a 2 x 1 picture with pixels (1,2,3) and
// (4,5,6) becomes {1,4,2,5,3,6}.
std::vector<uint8_t> PlanesOf(const oracle::Rgb &p) {
  const size_t n = static_cast<size_t>(p.width) * p.height;
  std::vector<uint8_t> planes(3 * n);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) planes[c * n + i] = p.rgb[3 * i + c];
  return planes;
}

// Width and height start at -7 and null starts true, so a test can tell whether the reader wrote
// each out-parameter or left it alone.
struct Planes {
  int code = 0, width = -7, height = -7;
  std::vector<uint8_t> bytes;
  bool null = true;
};

Planes Read(const std::string &name) {
  Planes p;
  // The pointer starts out aimed at the struct itself, so three outcomes can be told apart after
  // the call: the reader left it alone, set it to null, or gave it a buffer.
  unsigned char *planes = reinterpret_cast<unsigned char *>(&p);  // must be replaced or left as is
  p.code = ReadImageFromFile(name.c_str(), &p.width, &p.height, &planes);
  // null records only whether the reader cleared the pointer; a pointer still at its starting
  // value counts as not null.
  p.null = planes == nullptr;
  // Bytes are copied only from a buffer the reader handed out, and the copy is 3*width*height
  // bytes, one plane per colour.
  if (planes && planes != reinterpret_cast<unsigned char *>(&p))
    p.bytes.assign(planes, planes + 3 * static_cast<size_t>(p.width) * p.height);
  return p;
}

// POSIX access with F_OK returns 0 when the path exists, whatever its permissions.
bool Exists(const std::string &path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

TEST(ImageFiles, ExtensionsAndNames) {
  char ext[4];
  // The expectations show the extension is taken after the last full stop, upper-cased and cut to
  // three characters: "jpeg" gives "JPE". A full stop in a directory name does not count. The
  // 4-byte buffer holds three characters and the terminator.
  ASSERT_TRUE(ImageFileExtension("dir.v2/scan.tga", ext));
  EXPECT_STREQ(ext, "TGA");
  ASSERT_TRUE(ImageFileExtension("scan.jpeg", ext));
  EXPECT_STREQ(ext, "JPE");
  ASSERT_TRUE(ImageFileExtension("scan.x", ext));
  EXPECT_STREQ(ext, "X");
  EXPECT_FALSE(ImageFileExtension("scan", ext));

  RasterImage r;
  // A name whose extension is recognised here, but which this call does not load, is refused with
  // kRasterBadExtension and leaves a readable message.
  EXPECT_EQ(GetDataFromFile("scan.jpeg", &r, nullptr), kRasterBadExtension);
  char *message = nullptr;
  GetLastRasterErrorMessage(&message);
  EXPECT_STREQ(message, "Unsupported file extension");
  // With no extension at all the code is kRasterUnsupportedOption, and the last error stays 0.
  EXPECT_EQ(GetDataFromFile("scan", &r, nullptr), kRasterUnsupportedOption);
  EXPECT_EQ(GetLastRasterError(), 0);
  EXPECT_EQ(GetDataFromFile("scan.png", &r, nullptr), kRasterBadExtension);

  // A name with no full stop is refused before any out-parameter is touched: width keeps -7 and
  // the pointer keeps its starting value.
  Planes none = Read("no-full-stop");
  EXPECT_EQ(none.code, kRasterUnsupportedOption);
  EXPECT_EQ(none.width, -7);
  EXPECT_FALSE(none.null);

  // A reader's failure is reported, not handed out as an empty picture.
  Planes missing = Read("/nonexistent/x.tga");
  // The TGA path returns 0 rather than an error code and leaves the cause in GetLastRasterError.
  // It zeroes the width and clears the pointer.
  EXPECT_EQ(missing.code, 0);
  EXPECT_EQ(GetLastRasterError(), kRasterCannotOpen);
  EXPECT_EQ(missing.width, 0);
  EXPECT_TRUE(missing.null);
  // The WSQ path reports a missing file directly as -2 instead of through the last error.
  EXPECT_EQ(Read("/nonexistent/x.wsq").code, -2);
}

TEST(ImageFiles, SaveNamesAndFormats) {
  oracle::TempDir dir;
  const oracle::Rgb picture = oracle::Pattern(3, 2, true);
  const std::vector<uint8_t> planes = PlanesOf(picture);
  const std::string a = dir.file("a");
  // SaveImageToFile returns 1 on success.
  EXPECT_EQ(SaveImageToFile((a + ".pgm").c_str(), kFormatPGM, 3, 2, planes.data()), 1);
  EXPECT_TRUE(Exists(a + ".pgm"));
  // When the name's extension does not match the format, the format's extension is appended, so
  // "a.pgm" saved as PBM becomes "a.pgm.pbm". SavedImageFileName reports that final name.
  EXPECT_EQ(SaveImageToFile((a + ".pgm").c_str(), kFormatPBM, 3, 2, planes.data()), 1);
  EXPECT_TRUE(Exists(a + ".pgm.pbm"));
  EXPECT_EQ(SavedImageFileName(), a + ".pgm.pbm");
  // A name with no extension just gets the format's one added.
  EXPECT_EQ(SaveImageToFile(a.c_str(), kFormatPPM, 3, 2, planes.data()), 1);
  EXPECT_TRUE(Exists(a + ".ppm"));
  // Format codes 13 and 0 are refused with 0.
  EXPECT_EQ(SaveImageToFile(a.c_str(), 13, 3, 2, planes.data()), 0);
  EXPECT_EQ(SaveImageToFile(a.c_str(), 0, 3, 2, planes.data()), 0);
  // Formats without a writer here write nothing and say so.
  for (int code : {kFormatBMP, kFormatTIF, kFormatPNG, kFormatJPG}) {
    // Each of these codes returns 0 and sets kRasterBadExtension. The check after the loop
    // confirms no .bmp file appeared.
    EXPECT_EQ(SaveImageToFile(a.c_str(), code, 3, 2, planes.data()), 0);
    EXPECT_EQ(GetLastRasterError(), kRasterBadExtension);
  }
  EXPECT_FALSE(Exists(a + ".bmp"));
  // A record writer that cannot open its file is a failure too.
  EXPECT_EQ(SaveImageToFile("/nonexistent/dir/a.tga", kFormatTGA, 3, 2, planes.data()), 0);
  // The record-based TGA writer reports an open failure as 0 plus kRasterCannotOpen.
  EXPECT_EQ(GetLastRasterError(), kRasterCannotOpen);
  // The PPM writer instead returns -2 directly.
  EXPECT_EQ(SaveImageToFile("/nonexistent/dir/a.ppm", kFormatPPM, 3, 2, planes.data()), -2);
  // A long name is no problem.
  const std::string longName = dir.file(std::string(200, 'n'));
  // The base name alone is 200 characters, plus the temporary directory and ".pgm".
  EXPECT_EQ(SaveImageToFile(longName.c_str(), kFormatPGM, 3, 2, planes.data()), 1);
  EXPECT_TRUE(Exists(longName + ".pgm"));
}

TEST(ImageFiles, EveryKindRoundTripsAsThreePlanes) {
  oracle::TempDir dir;
  // 131 x 97 gives 12707 pixels a plane.
  const int w = 131, h = 97;  // WSQ needs a picture of some size
  const oracle::Rgb colour = oracle::Pattern(w, h);
  const oracle::Rgb grey = oracle::Pattern(w, h, true);
  const oracle::Rgb mono = oracle::Pattern(w, h, true, 2);
  // Channel c at (x, y) is x + y*(c+1), cut to 8 bits. For example, x=3, y=2, c=1 gives 7, and
  // large sums wrap modulo 256.
  oracle::Rgb smooth = colour;  // lossy codecs get a gradient
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) smooth.rgb[3 * (static_cast<size_t>(y) * w + x) + c] = static_cast<uint8_t>(x + y * (c + 1));
  oracle::Rgb smoothGrey = smooth;
  // Red is copied into green and blue so the WSQ case gets a picture whose three planes are equal.
  for (size_t i = 0; i < smoothGrey.rgb.size(); i += 3) smoothGrey.rgb[i + 1] = smoothGrey.rgb[i + 2] = smoothGrey.rgb[i];
  struct Case {
    int format;
    const char *name;
    const oracle::Rgb *picture;
    double meanError;  // lossy codecs: mean absolute difference allowed
  } cases[] = {
      {kFormatPPM, "x.ppm", &colour, 0}, {kFormatPGM, "x.pgm", &grey, 0}, {kFormatPBM, "x.pbm", &mono, 0},
      {kFormatTGA, "x.tga", &colour, 0}, {kFormatRGB, "x.rgb", &colour, 0}, {kFormatJP2, "x.jp2", &smooth, 1},
      {kFormatJPC, "x.jpc", &smooth, 1}, {kFormatWSQ, "x.wsq", &smoothGrey, 3},
  };
  // Each case is saved and read back, and the planes are compared by mean absolute difference. A
  // limit of 0 demands an exact match, so the lossless formats must round-trip byte for byte.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> planes = PlanesOf(*c.picture);
    ASSERT_EQ(SaveImageToFile(dir.file(c.name).c_str(), c.format, w, h, planes.data()), 1);
    const Planes back = Read(dir.file(c.name));
    ASSERT_EQ(back.code, 1);
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    ASSERT_EQ(back.bytes.size(), planes.size());
    double error = 0;
    // int{} widens each byte before subtracting, so a negative difference does not wrap as
    // unsigned.
    for (size_t i = 0; i < planes.size(); ++i) error += std::abs(int{back.bytes[i]} - int{planes[i]});
    error /= static_cast<double>(planes.size());
    EXPECT_LE(error, c.meanError);
  }
  // Upper-case names read alike.
  ASSERT_EQ(SaveImageToFile(dir.file("Y.TGA").c_str(), kFormatTGA, w, h, PlanesOf(colour).data()), 1);
  // The file is written with an upper-case name and must read back to the same planes.
  EXPECT_EQ(Read(dir.file("Y.TGA")).bytes, PlanesOf(colour));
  // A 2 x 1 TGA: its two red bytes, then green, then blue.
  const std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(oracle::WriteFile(dir.file("two.tga"), tga));
  EXPECT_EQ(Read(dir.file("two.tga")).bytes, (std::vector<uint8_t>{3, 6, 2, 5, 1, 4}));
  // A damaged PNM reports the decoder's code.
  ASSERT_TRUE(oracle::WriteFile(dir.file("bad.ppm"), {'P', '5', '\n'}));
  const Planes bad = Read(dir.file("bad.ppm"));
  // The decoder's -1 is passed through as the return code, and the pointer is cleared.
  EXPECT_EQ(bad.code, -1);
  EXPECT_TRUE(bad.null);
}

TEST(ImageFiles, WsqCommentsAndResolution) {
  oracle::TempDir dir;
  // A gradient: the pattern's pixel-scale noise is more than WSQ holds at the default rate.
  oracle::Rgb grey = oracle::Pattern(64, 48, true);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 3; ++c) grey.rgb[3 * (static_cast<size_t>(y) * 64 + x) + c] = static_cast<uint8_t>(2 * x + y);
  const std::vector<uint8_t> planes = PlanesOf(grey);
  // The resolution set here is stored in the next WSQ file written.
  WriteWSQ_ppi(333);
  ASSERT_EQ(SaveImageToFile(dir.file("c.wsq").c_str(), kFormatWSQ, 64, 48, planes.data()), 1);
  std::vector<uint8_t> file = oracle::ReadFile(dir.file("c.wsq"));
  // Two comment segments just before the first block.
  size_t pos = 2;
  while (pos + 4 <= file.size() && !(file[pos] == 0xFF && file[pos + 1] == 0xA3))
    pos += 2 + (size_t{file[pos + 2]} << 8 | file[pos + 3]);
  // This fails if the scan ran off the end without finding that marker.
  ASSERT_LT(pos + 4, file.size());
  // Each inserted length counts its own two bytes plus the text: 2 + 5 for "first" and 2 + 6 for
  // "second".
  const std::vector<uint8_t> comments = {0xFF, 0xA8, 0, 7, 'f', 'i', 'r', 's', 't', 0xFF, 0xA8, 0, 8, 's', 'e', 'c', 'o', 'n', 'd'};
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(pos), comments.begin(), comments.end());
  ASSERT_TRUE(oracle::WriteFile(dir.file("c.wsq"), file));
  // The setting is changed to 777 before reading, so the 333 checked below must come from the
  // file, not from the write setting.
  WriteWSQ_ppi(777);
  ASSERT_EQ(Read(dir.file("c.wsq")).code, 1);
  ASSERT_NE(ReadWSQ_comment(), nullptr);
  // With two comments in the file, the later one is the one reported.
  EXPECT_STREQ(ReadWSQ_comment(), "second");
  EXPECT_EQ(ReadWSQ_ppi(), 333);
  // These calls restore a resolution of 500 and clear the comment so later tests start from known
  // settings.
  WriteWSQ_ppi(500);
  WriteWSQ_comment(nullptr);
}

TEST(ImageFiles, RawBilevelFiles) {
  oracle::TempDir dir;
  // 16 x 2 pixels as a continuous bit stream; a short file is not read past.
  const std::vector<uint8_t> bits = {0xF0, 0x0F, 0xAA, 0x55};
  ASSERT_TRUE(oracle::WriteFile(dir.file("u.bin"), bits));
  ASSERT_TRUE(oracle::WriteFile(dir.file("short.bin"), {0xF0}));
  // These settings give the width, height and compression used when a .bin file is read: 0 here, 1
  // below for the Group 4 data, and 2 is refused.
  WriteType8CompressionWidthHeight(16, 2, 0);
  // The direct conversion gives the reference pixels: 16 x 2 = 32 bytes.
  const unsigned char *direct = CreateImageFromNISTType8UncompressedBinaryField(bits.data(), 4, 16, 2);
  ASSERT_NE(direct, nullptr);
  const std::vector<uint8_t> expected(direct, direct + 32);
  Planes p = Read(dir.file("u.bin"));
  ASSERT_EQ(p.code, 1);
  EXPECT_EQ(p.width, 16);
  // The first plane starts at 0 and the third at 64 (2 x 32), and both must match the reference.
  EXPECT_EQ(std::vector<uint8_t>(p.bytes.begin(), p.bytes.begin() + 32), expected);
  EXPECT_EQ(std::vector<uint8_t>(p.bytes.begin() + 64, p.bytes.end()), expected);
  // The result is ignored; the call only has to return after meeting a file one byte long.
  Read(dir.file("short.bin"));
  // Group 4 data of the same picture.
  unsigned char *g4 = nullptr;
  int g4Length = 0;
  // The encoder allocates the output, which is released with std::free below.
  ASSERT_EQ(CreateNISTType8CompressedBinaryFieldfromImage(expected.data(), 16, 2, &g4, &g4Length), 1);
  ASSERT_TRUE(oracle::WriteFile(dir.file("c.bin"), std::vector<uint8_t>(g4, g4 + g4Length)));
  std::free(g4);
  WriteType8CompressionWidthHeight(16, 2, 1);
  p = Read(dir.file("c.bin"));
  ASSERT_EQ(p.code, 1);
  // This time the middle plane, bytes 32 to 63, is checked.
  EXPECT_EQ(std::vector<uint8_t>(p.bytes.begin() + 32, p.bytes.begin() + 64), expected);
  WriteType8CompressionWidthHeight(16, 2, 2);
  EXPECT_LT(Read(dir.file("c.bin")).code, 0);
  // The settings are reset to zero for later tests.
  WriteType8CompressionWidthHeight(0, 0, 0);
}

TEST(ImageFiles, RgbaArrays) {
  RasterImage r;
  r.Width = 2, r.Height = 1, r.BitsPerPixel = 24;
  ASSERT_EQ(AllocateRasterImage(&r), 0);
  const uint8_t px[] = {10, 20, 30, 1, 2, 3};
  std::memcpy(r.Pixels, px, 6);
  int w = 0, h = 0;
  unsigned char *bytes = nullptr;
  // With order 0 each pixel's three stored bytes come out reversed, then alpha 255: (10,20,30)
  // becomes 30,20,10,255.
  ASSERT_EQ(CreateRGBAArray(&w, &h, &bytes, 0, r), 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{30, 20, 10, 255, 3, 2, 1, 255}));
  FreeRasterMemory(bytes);
  // Order 1 keeps the stored byte order; only the first pixel is checked.
  ASSERT_EQ(CreateRGBAArray(&w, &h, &bytes, 1, r), 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{10, 20, 30, 255}));
  FreeRasterMemory(bytes);
  FreeRasterImage(&r);

  // A palette record: the transparent index has alpha 0, an index past the palette reads entry 0.
  r.Width = 3, r.Height = 1, r.BitsPerPixel = 8, r.PaletteSize = 2;
  ASSERT_EQ(AllocateRasterImage(&r), 0);
  // Entry 0 gets first byte 5. Entry 1 gets first byte 50 and third byte 70.
  r.Palette[0] = 5, r.Palette[3] = 50, r.Palette[5] = 70;
  r.Pixels[0] = 1, r.Pixels[1] = 0, r.Pixels[2] = 9;
  r.TransparentIndex = 1;
  ASSERT_EQ(CreateRGBAArray(&w, &h, &bytes, 0, r), 0);
  // With order 0, palette bytes are reversed too. Pixel 1 is entry 1, (50,0,70), giving 70,0,50
  // with alpha 0 because it is the transparent index. Pixel 0 gives 0,0,5,255. Pixel 9 is past the
  // palette and also gives entry 0.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 12), (std::vector<uint8_t>{70, 0, 50, 0, 0, 0, 5, 255, 0, 0, 5, 255}));
  FreeRasterMemory(bytes);
  FreeRasterImage(&r);
  RasterImage empty;
  // A record with no pixels is refused, and the output pointer stays null.
  EXPECT_EQ(CreateRGBAArray(&w, &h, &bytes, 0, empty), kRasterNullImage);
  EXPECT_EQ(bytes, nullptr);

  // Arrays written as TGA and SGI files read back through GetUnpackedArray.
  oracle::TempDir dir;
  std::vector<uint8_t> rgba(4 * 5 * 3);
  // Values are i*9 cut to 8 bits, so they wrap past 255.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 9);
  for (const char *name : {"s.tga", "s.rgb"})
    for (int order : {0, 1}) {
      SCOPED_TRACE(std::string(name) + std::to_string(order));
      // The first size argument acts as bytes per pixel: 4 is accepted here, and 1 is refused
      // below with kRasterBadBitsPerPixel.
      ASSERT_EQ(SaveUnpackedArray(dir.file(name).c_str(), 4, 5, 3, rgba.data(), order), 0);
      ASSERT_EQ(GetUnpackedArray(dir.file(name).c_str(), &w, &h, &bytes, order), 0);
      EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + rgba.size()), rgba);
      FreeRasterMemory(bytes);
    }
  // The extension is checked even when the pixel size would also be accepted.
  EXPECT_EQ(SaveUnpackedArray(dir.file("s.png").c_str(), 3, 5, 3, rgba.data(), 0), kRasterBadExtension);
  EXPECT_EQ(SaveUnpackedArray(dir.file("s").c_str(), 3, 5, 3, rgba.data(), 0), kRasterBadExtension);
  EXPECT_EQ(SaveUnpackedArray(dir.file("s.tga").c_str(), 1, 5, 3, rgba.data(), 0), kRasterBadBitsPerPixel);
  EXPECT_EQ(GetUnpackedArray(dir.file("missing.tga").c_str(), &w, &h, &bytes, 0), kRasterCannotOpen);
}

TEST(ImageFiles, Settings) {
  WriteTIFFcompression(1);
  EXPECT_EQ(ReadTIFFcompression(), 1);
  // Compression setting 1 is kept as 1 but maps to internal value 13, and it sets the predictor to
  // 2.
  EXPECT_EQ(ReadTIFFcompression_internal(), 13);
  EXPECT_EQ(ReadTIFFpredictor(), 2);
  WriteTIFFcompression(2);
  EXPECT_EQ(ReadTIFFcompression(), 2);
  WriteTIFFcompression(7);
  // Setting 7 has no internal mapping and gives 0.
  EXPECT_EQ(ReadTIFFcompression_internal(), 0);
  WriteTIFFpredictor(0x10003);
  // Only 3 of 0x10003 is kept as the predictor.
  EXPECT_EQ(ReadTIFFpredictor_internal(), 3);
  WriteTIFFpredictor(2);
}
