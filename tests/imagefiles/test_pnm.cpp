// P4, P5 and P6 codecs: header forms, files from netpbm and ImageMagick (maxvals other than 255, rewritten
// headers), encoders read back by netpbm, hostile headers and short data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "oracle.h"
#include "readers.h"

using namespace corvane;

namespace {

using Decoder = int (*)(const unsigned char *, int, unsigned char **, int *, int *);
using Encoder = int (*)(const unsigned char *, int, int, unsigned char **, int *);

struct Decoded {
  int code = 0, width = 0, height = 0;
  std::vector<uint8_t> planes;
};

// The length is passed as int. The planes are copied as 3*width*height bytes, and the decoder's
// buffer is released with std::free.
Decoded Decode(Decoder decode, const std::string &file) {
  Decoded d;
  unsigned char *planes = nullptr;
  d.code = decode(reinterpret_cast<const unsigned char *>(file.data()), static_cast<int>(file.size()), &planes, &d.width,
                  &d.height);
  if (planes) d.planes.assign(planes, planes + 3 * static_cast<size_t>(d.width) * d.height);
  std::free(planes);
  return d;
}

// Planes of an RGB picture (red plane, green plane, blue plane).
std::vector<uint8_t> PlanesOf(const oracle::Rgb &p) {
  // n is the number of pixels, which is also the size of each plane.
  const size_t n = static_cast<size_t>(p.width) * p.height;
  std::vector<uint8_t> planes(3 * n);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) planes[c * n + i] = p.rgb[3 * i + c];
  return planes;
}

}  // namespace

TEST(Pnm, HeaderForms) {
  const std::string six = "\x01\x02\x03\x04\x05\x06";
  // The same picture is given once with newlines and a comment, and once on a single line
  // separated by spaces.
  for (const std::string &header : {std::string("P5\n# a comment\n3 2\n255\n"), std::string("P5 3 2 255 ")}) {
    SCOPED_TRACE(header);
    const Decoded d = Decode(PGM_decode_stream, header + six);
    ASSERT_EQ(d.code, 0);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    // A 3 x 2 picture has planes of 6 bytes, so bytes 6 to 11 are the green plane, which must
    // equal the grey samples.
    EXPECT_EQ(std::vector<uint8_t>(d.planes.begin() + 6, d.planes.begin() + 12), std::vector<uint8_t>(six.begin(), six.end()));
  }
  // 2700 bytes are 3 samples for each of 900 pixels.
  EXPECT_EQ(Decode(PPM_decode_stream, "P6\n900 1\n255\n" + std::string(2700, '\0')).width, 900);
  // The PBM decoder refuses a P5 magic number.
  EXPECT_EQ(Decode(PBM_decode_stream, "P5\n1 1\n255\nx").code, -1);
  EXPECT_EQ(Decode(PBM_decode_stream, "P4").code, -1);
  // Width 10: two bytes a row, the padding bits ignored.
  const Decoded bits = Decode(PBM_decode_stream, std::string("P4\n10 2\n") + std::string("\x80\x7F\x40\x00", 4));
  ASSERT_EQ(bits.code, 0);
  EXPECT_EQ(std::vector<uint8_t>(bits.planes.begin(), bits.planes.begin() + 20),
            (std::vector<uint8_t>{0, 255, 255, 255, 255, 255, 255, 255, 255, 0,  //
                                  255, 0, 255, 255, 255, 255, 255, 255, 255, 255}));
}

TEST(Pnm, HostileHeadersAndShortData) {
  // The cases are an overflowing width, a 65536 x 65536 size, a zero width, a header with no
  // digits, and a single number.
  for (const std::string &file : {std::string("P6\n99999999999999999999 2\n255\n"), std::string("P6\n65536 65536\n255\n"),
                                  std::string("P6\n0 5\n255\n"), std::string("P6 # no digits"), std::string("P6\n7\n")}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(Decode(PPM_decode_stream, file).code, -1);
  }
  // Data that ends before the last pixel is refused at every truncation, as netpbm refuses it.
  struct Whole {
    Decoder decode;
    std::string file;
  } wholes[] = {
      {PBM_decode_stream, "P4\n# c\n10 2\n" + std::string(4, '\x7F')},
      {PGM_decode_stream, "P5\n# c\n3 2\n255\n" + std::string(6, '\x7F')},
      {PGM_decode_stream, "P5\n# c\n3 2\n65535\n" + std::string(12, '\x7F')},
      {PPM_decode_stream, "P6\n# c\n3 2\n255\n" + std::string(18, '\x7F')},
  };
  for (const Whole &w : wholes) {
    SCOPED_TRACE(w.file.substr(0, 2));
    ASSERT_EQ(Decode(w.decode, w.file).code, 0);
    // Every prefix of a valid file, down to empty, must be refused.
    for (size_t n = 0; n < w.file.size(); ++n) ASSERT_EQ(Decode(w.decode, w.file.substr(0, n)).code, -1) << n;
  }
  // A few bytes stating a large picture are refused before it is sized (no 123 MB of planes).
  EXPECT_EQ(Decode(PBM_decode_stream, "P4\n1 41111111\n\x80\x80\x7F\x40").code, -1);
  // Without pnmtopnm the netpbm comparison below is skipped, and the test passes on the checks
  // above.
  if (!oracle::HaveTool("/usr/bin/pnmtopnm")) return;
  oracle::TempDir dir;
  ASSERT_TRUE(oracle::WriteFile(dir.file("cut.ppm"), std::vector<uint8_t>(wholes[3].file.begin(), wholes[3].file.end() - 1)));
  // Netpbm also fails on the same file missing its last byte.
  EXPECT_FALSE(oracle::Run("/usr/bin/pnmtopnm " + dir.file("cut.ppm")));
}

TEST(Pnm, EncodersWriteTheHeaderAndPixels) {
  unsigned char *bytes = nullptr;
  int length = 0;
  const uint8_t two[] = {10, 20, 40, 50, 70, 80};  // planes of a 2 x 1 image
  // For grey output the encoder writes the green plane: 40 and 50 out of the red, green and blue
  // planes {10,20}, {40,50}, {70,80}.
  ASSERT_EQ(PGM_encode_stream(two, 2, 1, &bytes, &length), 0);
  const std::string header = "P5\n# Created by Veltrane Tessaro\n2 1\n255\n";
  // The length is the header, which includes a comment line, plus one byte a pixel.
  ASSERT_EQ(length, static_cast<int>(header.size() + 2));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), header.size()), header);
  EXPECT_EQ(bytes[header.size()], 40);
  EXPECT_EQ(bytes[header.size() + 1], 50);
  std::free(bytes);
  // Grey 133 is white (clear bit), grey 127 black.
  const uint8_t grey[] = {100, 127, 100, 127, 200, 127};
  ASSERT_EQ(PBM_encode_stream(grey, 2, 1, &bytes, &length), 0);
  // The last byte is 0x40: the first bit clear for the white pixel, the second set for the black
  // one.
  EXPECT_EQ(bytes[length - 1], 0x40);
  std::free(bytes);
  // A width of 0 is refused with -1.
  EXPECT_EQ(PPM_encode_stream(two, 0, 1, &bytes, &length), -1);
}

TEST(Pnm, AgreesWithNetpbm) {
  if (!oracle::HaveTool("/usr/bin/pnmtopnm") || !oracle::HaveTool("/usr/bin/pnmflip")) GTEST_SKIP() << "no netpbm";
  oracle::TempDir dir;
  const oracle::Rgb colour = oracle::Pattern(13, 7);
  const oracle::Rgb grey = oracle::Pattern(13, 7, true);
  struct Case {
    const char *name;
    Decoder decode;
    Encoder encode;
    const oracle::Rgb *picture;
    const char *toTool;  // netpbm command writing the format from the P6 file %in
  } cases[] = {
      {"ppm", PPM_decode_stream, PPM_encode_stream, &colour, "/usr/bin/pnmflip -null %in"},
      {"pgm", PGM_decode_stream, PGM_encode_stream, &grey, "/usr/bin/ppmtopgm %in"},
      {"pbm", PBM_decode_stream, PBM_encode_stream, &grey, "/usr/bin/ppmtopgm %in | /usr/bin/pgmtopbm -threshold"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The tool's file decodes to what the tool reads back from it.
    ASSERT_TRUE(oracle::WritePnm(dir.file("in.ppm"), *c.picture));
    std::string command = c.toTool;
    // Only the first %in is replaced with the input path.
    command.replace(command.find("%in"), 3, dir.file("in.ppm"));
    ASSERT_TRUE(oracle::Run(command + " > " + dir.file("tool.pnm")));
    oracle::Rgb expected;
    // The expected picture is what the oracle reads from the tool's file, not the source picture,
    // so the tool's own conversion is accepted.
    ASSERT_TRUE(oracle::ReadPnm(dir.file("tool.pnm"), &expected));
    const std::vector<uint8_t> file = oracle::ReadFile(dir.file("tool.pnm"));
    const Decoded d = Decode(c.decode, std::string(file.begin(), file.end()));
    ASSERT_EQ(d.code, 0);
    EXPECT_EQ(d.planes, PlanesOf(expected));
    // Our file reads in netpbm as the planes we gave.
    unsigned char *bytes = nullptr;
    int length = 0;
    const std::vector<uint8_t> planes = PlanesOf(expected);
    // The encoder is fed the expected picture, and netpbm's reading of the result must give it
    // back unchanged.
    ASSERT_EQ(c.encode(planes.data(), expected.width, expected.height, &bytes, &length), 0);
    ASSERT_TRUE(oracle::WriteFile(dir.file("ours.pnm"), std::vector<uint8_t>(bytes, bytes + length)));
    std::free(bytes);
    ASSERT_TRUE(oracle::Run("/usr/bin/pnmtopnm " + dir.file("ours.pnm") + " > " + dir.file("back.pnm")));
    oracle::Rgb back;
    ASSERT_TRUE(oracle::ReadPnm(dir.file("back.pnm"), &back));
    EXPECT_EQ(back, expected);
  }
}

TEST(Pnm, MaxvalsAndHeaderSeparatorsAgreeWithTheTools) {
  if (!oracle::HaveTool(oracle::kConvert) || !oracle::HaveTool("/usr/bin/pamdepth")) GTEST_SKIP() << "no tools";
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  // Pictures whose values survive the tools' maxvals exactly.
  const oracle::Rgb colour = oracle::Pattern(13, 7), grey = oracle::Pattern(13, 7, true);
  // Pictures of 16 levels survive scaling to maxval 15 and back without loss.
  const oracle::Rgb colour16 = oracle::Pattern(13, 7, false, 16), grey16 = oracle::Pattern(13, 7, true, 16);
  ASSERT_TRUE(oracle::WritePnm(dir.file("colour.ppm"), colour));
  ASSERT_TRUE(oracle::WritePnm(dir.file("grey.pgm"), grey, true));
  ASSERT_TRUE(oracle::WritePnm(dir.file("colour16.ppm"), colour16));
  ASSERT_TRUE(oracle::WritePnm(dir.file("grey16.pgm"), grey16, true));
  struct Case {
    const char *name;
    Decoder decode;
    const oracle::Rgb *picture;
    std::string command;  // writes the file to stdout
  } cases[] = {
      {"16-bit ppm from ImageMagick", PPM_decode_stream, &colour,
       std::string(oracle::kConvert) + " " + dir.file("colour.ppm") + " -depth 16 ppm:-"},
      {"16-bit pgm from ImageMagick", PGM_decode_stream, &grey,
       std::string(oracle::kConvert) + " " + dir.file("grey.pgm") + " -depth 16 pgm:-"},
      {"maxval 15 ppm from netpbm", PPM_decode_stream, &colour16, "/usr/bin/pamdepth 15 " + dir.file("colour16.ppm")},
      {"maxval 15 pgm from netpbm", PGM_decode_stream, &grey16, "/usr/bin/pamdepth 15 " + dir.file("grey16.pgm")},
      {"maxval 1000 ppm from netpbm", PPM_decode_stream, &colour, "/usr/bin/pamdepth 1000 " + dir.file("colour.ppm")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each command writes to stdout, which is redirected to tool.pnm.
    ASSERT_TRUE(oracle::Run(c.command + " > " + dir.file("tool.pnm")));
    const std::vector<uint8_t> file = oracle::ReadFile(dir.file("tool.pnm"));
    const Decoded d = Decode(c.decode, std::string(file.begin(), file.end()));
    ASSERT_EQ(d.code, 0);
    EXPECT_EQ(d.width, 13);
    // Values with maxvals other than 255 must come back scaled to the 8-bit source picture.
    EXPECT_EQ(d.planes, PlanesOf(*c.picture));
  }

  // Tool files with their headers rewritten: tabs and other whitespace, comments after any token (also
  // straight after the maxval, ending the header). Netpbm reads each to the picture it was given.
  ASSERT_TRUE(oracle::Run("/usr/bin/pamdepth 15 " + dir.file("colour16.ppm") + " > " + dir.file("p6.ppm")));
  ASSERT_TRUE(oracle::Run(std::string(oracle::kConvert) + " " + dir.file("grey.pgm") + " -depth 16 pgm:- > " +
                          dir.file("p5.pgm")));
  ASSERT_TRUE(oracle::Run("/usr/bin/pgmtopbm -threshold " + dir.file("grey.pgm") + " > " + dir.file("p4.pbm")));
  struct Rewrite {
    const char *file;
    Decoder decode;
    // The raster is taken from the end of the tool's file: 3 bytes a pixel for the P6, 2 for the
    // 16-bit P5, and 2 bytes a row of 13 bits over 7 rows for the P4.
    size_t rasterBytes;
    std::string header;
  } rewrites[] = {
      {"p6.ppm", PPM_decode_stream, 3 * 13 * 7, "P6\t# made by netpbm\n13\t7 # size\n15#maxval\n"},
      {"p6.ppm", PPM_decode_stream, 3 * 13 * 7, "P6\r\n#\r\n13\v7\f15\t"},
      {"p5.pgm", PGM_decode_stream, 2 * 13 * 7, "P5\n#a\n#b\n\t13 7\t65535\n"},
      {"p4.pbm", PBM_decode_stream, 2 * 7, "P4 #bits\n13\t#w\n7\n"},
  };
  for (const Rewrite &w : rewrites) {
    SCOPED_TRACE(w.header);
    const std::vector<uint8_t> tool = oracle::ReadFile(dir.file(w.file));
    ASSERT_GE(tool.size(), w.rasterBytes);
    std::vector<uint8_t> file(w.header.begin(), w.header.end());
    file.insert(file.end(), tool.end() - static_cast<std::ptrdiff_t>(w.rasterBytes), tool.end());
    ASSERT_TRUE(oracle::WriteFile(dir.file("rewritten.pnm"), file));
    // pamdepth 255 has netpbm read the rewritten header and write 8-bit samples, which give the
    // expected picture.
    ASSERT_TRUE(oracle::Run("/usr/bin/pamdepth 255 " + dir.file("rewritten.pnm") + " > " + dir.file("netpbm.pnm")));
    oracle::Rgb expected;
    ASSERT_TRUE(oracle::ReadPnm(dir.file("netpbm.pnm"), &expected));
    const Decoded d = Decode(w.decode, std::string(file.begin(), file.end()));
    ASSERT_EQ(d.code, 0);
    EXPECT_EQ(d.planes, PlanesOf(expected));
  }
}
