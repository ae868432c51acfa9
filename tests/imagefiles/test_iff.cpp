// IFF ILBM reader: files written by netpbm, hand-built forms for the bit-plane body, the chunks and the
// refused variants, and hostile files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oracle.h"
#include "readers.h"

using namespace corvane;

namespace {

using Bytes = std::vector<uint8_t>;

// Big-endian, high byte first, because IFF stores its numbers that way.
void Put16(Bytes &f, unsigned v) {
  f.push_back(static_cast<uint8_t>(v >> 8));
  f.push_back(static_cast<uint8_t>(v));
}
// The high half goes first.
void Put32(Bytes &f, uint32_t v) {
  Put16(f, v >> 16);
  Put16(f, v & 0xFFFF);
}
Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A chunk with its pad byte when odd.
Bytes Chunk(const char *id, const Bytes &body) {
  // A four-byte id, then the body size without the pad byte; for example, Cmap(3) states 9 and is
  // followed by 10 bytes.
  Bytes f(id, id + 4);
  Put32(f, static_cast<uint32_t>(body.size()));
  f = f + body;
  if (body.size() % 2) f.push_back(0);
  return f;
}

// The FORM size counts the four-byte type plus the chunks.
Bytes Form(const Bytes &chunks, const char *type = "ILBM") {
  Bytes f = {'F', 'O', 'R', 'M'};
  Put32(f, static_cast<uint32_t>(chunks.size() + 4));
  return f + Bytes(type, type + 4) + chunks;
}

// BMHD body: width, height, four zero bytes, planes, masking, compression, a zero byte and the
// transparent colour, zero-filled to 20 bytes. The default compression of 1 is the one the reader
// accepts.
Bytes Bmhd(uint16_t w, uint16_t h, uint8_t planes = 8, uint8_t masking = 0, uint8_t compression = 1,
           uint16_t transparent = 0) {
  Bytes b;
  Put16(b, w);
  Put16(b, h);
  Put32(b, 0);
  b.push_back(planes);
  b.push_back(masking);
  b.push_back(compression);
  b.push_back(0);
  Put16(b, transparent);
  b.resize(20, 0);
  return Chunk("BMHD", b);
}

// Entry i is (i, 2i, 3i) cut to 8 bits, so entry 3 is 3, 6, 9 and Cmap(300) wraps its later
// values.
Bytes Cmap(unsigned entries) {
  Bytes b;
  for (unsigned i = 0; i < entries; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(i * 3)});
  return Chunk("CMAP", b);
}

// Rows of palette indices as 8 interleaved bit-planes (plus an empty mask plane), each plane row one
// literal packet.
Bytes PlanarBody(const std::vector<Bytes> &rows, bool mask = false) {
  // Plane rows are whole 16-bit words: width 5 gives 2 bytes and width 17 gives 4.
  const size_t planeBytes = (rows[0].size() + 15) / 16 * 2;
  Bytes body;
  for (const Bytes &row : rows)
    for (unsigned p = 0; p < 8u + mask; ++p) {
      // The header byte planeBytes - 1 marks a literal of planeBytes bytes that covers the whole
      // plane row.
      body.push_back(static_cast<uint8_t>(planeBytes - 1));
      Bytes plane(planeBytes, 0);
      // Bit p of the index at x goes to bit 7 - x % 8 of byte x / 8, and the mask plane (p == 8)
      // stays zero. For example, index 3 at x = 1 sets 0x40 in planes 0 and 1.
      for (size_t x = 0; x < row.size() && p < 8; ++x)
        if ((row[x] >> p) & 1) plane[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      body = body + plane;
    }
  return body;
}

int Read(const Bytes &file, RasterImage *record) { return ReadIFFFromBytes(file.data(), file.size(), record); }

// Rows are kept bottom-up, so the row fromTop is row Height - 1 - fromTop.
Bytes Row(const RasterImage &r, uint32_t fromTop) {
  const uint8_t *row = RasterRow(r, r.Height - 1 - fromTop);
  return Bytes(row, row + r.Width);
}

}  // namespace

// ppmtoilbm encodes patterned PPMs with 8 planes; each read image must be 8 bits and match the
// picture's colours exactly. The test is skipped when the tool is absent.
TEST(Iff, ReadsFilesWrittenByNetpbm) {
  struct ToolCase {
    const char *name;
    int width, height;
    bool grey;
    int levels;
  } cases[] = {
      {"colour", 37, 23, false, 4},
      {"grey, width of whole words", 32, 5, true, 256},
      {"three colours, padded colour map", 3, 2, false, 2},
  };
  const std::string tool = oracle::Netpbm("ppmtoilbm");
  if (!oracle::HaveTool(tool)) GTEST_SKIP() << "no ppmtoilbm";
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  for (const ToolCase &c : cases) {
    SCOPED_TRACE(c.name);
    const oracle::Rgb picture = oracle::Pattern(c.width, c.height, c.grey, c.levels);
    const std::string in = dir.file("in.ppm"), out = dir.file("out.iff");
    ASSERT_TRUE(oracle::WritePnm(in, picture));
    ASSERT_TRUE(oracle::Run("(" + tool + " -fixplanes 8 " + in + " > " + out + ")"));
    RasterImage record;
    ASSERT_EQ(ReadIFF(out.c_str(), &record), 0);
    EXPECT_EQ(record.BitsPerPixel, 8);
    EXPECT_EQ(oracle::Differences(oracle::RgbOf(record), picture), 0u);
    FreeRasterImage(&record);
  }
}

TEST(Iff, RefusesHoldAndModifyAndExtraHalfBrite) {
  // Their pixels are not palette indices: ppmtoilbm's hold-and-modify and extra-half-brite files (both
  // of 8 planes, so that only the display mode tells them apart) are refused with 8.
  const std::string tool = oracle::Netpbm("ppmtoilbm");
  if (!oracle::HaveTool(tool)) GTEST_SKIP() << "no ppmtoilbm";
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string in = dir.file("in.ppm"), out = dir.file("out.iff");
  ASSERT_TRUE(oracle::WritePnm(in, oracle::Pattern(37, 23, false, 4)));
  // The last two option sets differ only by -lace, which must leave the refusal unchanged.
  for (const char *options : {"-ham8", "-fixplanes 8 -camg 80", "-fixplanes 8 -camg 80 -lace"}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(oracle::Run("(" + tool + " " + options + " " + in + " > " + out + ")"));
    RasterImage r;
    EXPECT_EQ(ReadIFF(out.c_str(), &r), kRasterUnsupportedOption);
    EXPECT_EQ(r.Pixels, nullptr);
  }
  // Wherever the display-mode chunk stands; other modes (high resolution, interlace) read as before.
  const std::vector<Bytes> rows = {{1, 2, 3, 4}};
  const Bytes body = Chunk("BODY", PlanarBody(rows));
  RasterImage r;
  // CAMG words 0x800 after the body and 0x80 ahead of the colour map are both refused, while
  // 0x8004 reads its indices unchanged.
  EXPECT_EQ(Read(Form(Bmhd(4, 1) + Cmap(4) + body + Chunk("CAMG", {0, 0, 0x08, 0})), &r), kRasterUnsupportedOption);
  EXPECT_EQ(Read(Form(Bmhd(4, 1) + Chunk("CAMG", {0, 0, 0, 0x80}) + Cmap(4) + body), &r), kRasterUnsupportedOption);
  ASSERT_EQ(Read(Form(Bmhd(4, 1) + Chunk("CAMG", {0, 0, 0x80, 0x04}) + Cmap(4) + body), &r), 0);
  EXPECT_EQ(Row(r, 0), rows[0]);
  FreeRasterImage(&r);
}

TEST(Iff, BitPlaneBodies) {
  RasterImage r;
  const std::vector<Bytes> rows = {{1, 2, 255, 128, 7}, {0, 64, 3, 5, 200}};
  // Eight planes, masking 0, compression 1 and a full colour map give the indices back row by row,
  // with no transparent index.
  ASSERT_EQ(Read(Form(Bmhd(5, 2) + Cmap(256) + Chunk("CAMG", {0, 0, 0, 4}) + Chunk("BODY", PlanarBody(rows))), &r), 0);
  EXPECT_EQ(Row(r, 0), rows[0]);
  EXPECT_EQ(Row(r, 1), rows[1]);
  EXPECT_EQ(r.TransparentIndex, -1);

  // A mask plane after the colour planes; a transparent colour with masking 2; a short colour map.
  ASSERT_EQ(Read(Form(Bmhd(5, 2, 8, 1) + Cmap(256) + Chunk("BODY", PlanarBody(rows, true))), &r), 0);
  EXPECT_EQ(Row(r, 1), rows[1]);
  // CRNG (7 bytes plus pad) is passed over, Cmap(16) gives 16 entries, and entry 3 comes back
  // reversed as 9, 6, 3.
  ASSERT_EQ(Read(Form(Bmhd(5, 2, 8, 2, 1, 5) + Cmap(16) + Chunk("CRNG", Bytes(7, 1)) + Chunk("BODY", PlanarBody(rows))), &r),
            0);
  EXPECT_EQ(r.PaletteSize, 16);
  EXPECT_EQ(r.TransparentIndex, 5);
  EXPECT_EQ(Bytes(r.Palette + 3 * r.PaletteEntrySize, r.Palette + 3 * r.PaletteEntrySize + 3), (Bytes{9, 6, 3}));

  // A run that passes the end of a row is cut; no-op packets are passed over; a colour map of more
  // than 256 entries keeps 256.
  ASSERT_EQ(Read(Form(Bmhd(16, 1) + Cmap(300) + Chunk("BODY", {0x80, 0xF0, 0xFF, 0x80})), &r), 0);
  EXPECT_EQ(r.PaletteSize, 256);
  EXPECT_EQ(Row(r, 0), Bytes(16, 255));
  FreeRasterImage(&r);
}

TEST(Iff, RefusesHostileFiles) {
  const std::vector<Bytes> rows = {{1, 2, 3, 4}};
  const Bytes body = Chunk("BODY", PlanarBody(rows));
  Bytes literalPastRow = {0x04, 1, 2, 3, 4, 5};  // 5 bytes into a plane row of 2 at the end of a 16-byte row
  // Fourteen bytes give the leading packet's header plus its 13 literal bytes, so the row has 3
  // bytes left when the 5-byte literal starts.
  literalPastRow = Bytes(14, 0) + literalPastRow;
  literalPastRow[0] = 12;  // one literal of 13 bytes, then 5 more into the last 3
  Bytes formTooLong = Form(Bmhd(4, 1) + Cmap(4) + body);
  // Byte 7 is the low byte of the FORM size; adding 8 makes the form claim 8 bytes more than the
  // file holds.
  formTooLong[7] += 8;
  // The header must precede the colour map, which must precede the body. The body's packets must
  // fill its rows exactly: two extra bytes or a missing second row are both refused.
  struct Case {
    const char *name;
    Bytes file;
    int code;
  } cases[] = {
      {"not a form", Bytes{'F', 'O', 'R', 'N', 0, 0, 0, 4, 'I', 'L', 'B', 'M'}, kRasterCorruptFile},
      {"form of another type", Form(Bmhd(4, 1) + Cmap(4) + body, "8SVX"), kRasterCorruptFile},
      {"unknown chunk", Form(Bmhd(4, 1) + Cmap(4) + Chunk("ANNO", {'x'}) + body), kRasterCorruptFile},
      {"4 planes", Form(Bmhd(4, 1, 4) + Cmap(4) + body), kRasterUnsupportedOption},
      {"not compressed", Form(Bmhd(4, 1, 8, 0, 0) + Cmap(4) + body), kRasterUnsupportedOption},
      {"another compression", Form(Bmhd(4, 1, 8, 0, 2) + Cmap(4) + body), kRasterUnsupportedOption},
      {"body before colour map", Form(Bmhd(4, 1) + body + Cmap(4)), kRasterCorruptFile},
      {"colour map before header", Form(Cmap(4) + Bmhd(4, 1) + body), kRasterCorruptFile},
      {"larger header after the colour map", Form(Bmhd(4, 1) + Cmap(4) + Bmhd(64, 64) + body), kRasterCorruptFile},
      {"no body", Form(Bmhd(4, 1) + Cmap(4)), kRasterCorruptFile},
      {"short header chunk", Form(Chunk("BMHD", Bytes(10, 0)) + Cmap(4) + body), kRasterCorruptFile},
      {"body longer than its rows", Form(Bmhd(4, 1) + Cmap(4) + Chunk("BODY", PlanarBody(rows) + Bytes{0, 0})),
       kRasterCorruptFile},
      {"body shorter than its rows", Form(Bmhd(4, 2) + Cmap(4) + body), kRasterCorruptFile},
      {"literal past the row", Form(Bmhd(4, 1) + Cmap(4) + Chunk("BODY", literalPastRow)), kRasterCorruptFile},
      {"form past the file", formTooLong, kRasterReadError},
      {"chunk past the file", Form(Bmhd(4, 1) + Cmap(4)) + Bytes{'B', 'O', 'D', 'Y', 0, 0, 1, 0}, kRasterCorruptFile},
      {"above the pixel cap", Form(Bmhd(65535, 65535) + Cmap(4) + body), kRasterBadSize},
  };
  // Each refusal's code is also the last error, and no pixels are left.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage r;
    EXPECT_EQ(Read(c.file, &r), c.code);
    EXPECT_EQ(r.Pixels, nullptr);
    EXPECT_EQ(GetLastRasterError(), c.code);
  }
  RasterImage r;
  EXPECT_EQ(ReadIFF("/nonexistent/a.iff", &r), kRasterCannotOpen);
  EXPECT_EQ(ReadIFFFromBytes(body.data(), body.size(), nullptr), kRasterNullImage);
}

TEST(Iff, EveryTruncationFails) {
  // Cmap(3) has an odd 9-byte body, so its pad byte is among the truncation points as well.
  const Bytes file = Form(Bmhd(4, 2) + Cmap(3) + Chunk("BODY", PlanarBody({{1, 2, 3, 4}, {5, 6, 7, 8}})));
  RasterImage r;
  ASSERT_EQ(Read(file, &r), 0);
  // Every prefix, from the empty one up, must fail without leaving pixels.
  for (size_t n = 0; n < file.size(); ++n) {
    const Bytes cut(file.begin(), file.begin() + static_cast<long>(n));
    ASSERT_NE(Read(cut, &r), 0) << n;
    ASSERT_EQ(r.Pixels, nullptr);
  }
}
