// CEL and FLIC reader: simple CEL files and FLI/FLC animations built here from the formats' layouts, the
// sub-chunk kinds of a first frame, and hostile files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oracle.h"
#include "readers.h"

using namespace corvane;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v as two bytes, low byte first, because every CEL and FLIC field built here is
// little-endian; bits above 16 are dropped by the casts.
void Put16(Bytes &f, unsigned v) {
  f.push_back(static_cast<uint8_t>(v));
  f.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so 0x00010002 becomes the bytes 02 00 01 00.
void Put32(Bytes &f, uint32_t v) {
  Put16(f, v & 0xFFFF);
  Put16(f, v >> 16);
}
Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Header layout: identification word, width, height, two zero words, bits per pixel, compression
// byte and the pixel byte count w * h, zero-filled to 32 bytes. Then comes a 768-byte colour map
// (the given palette zero-filled to 256 triples) and the pixel bytes as given, so short or refused
// files can be built too.
Bytes SimpleCel(uint16_t w, uint16_t h, uint8_t bits, uint8_t compression, const Bytes &palette, const Bytes &pixels) {
  Bytes f;
  Put16(f, 0x9119);
  Put16(f, w);
  Put16(f, h);
  Put16(f, 0);
  Put16(f, 0);
  f.push_back(bits);
  f.push_back(compression);
  Put32(f, static_cast<uint32_t>(w * h));
  f.resize(32, 0);
  Bytes map = palette;
  map.resize(768, 0);
  return f + map + pixels;
}

// A 128-byte FLIC header: a zero size field, the id, a frame count of 1, width, height and depth,
// then zeros to the end.
Bytes FlicHeader(uint16_t id, uint16_t w, uint16_t h, uint16_t depth = 8) {
  Bytes f;
  Put32(f, 0);
  Put16(f, id);
  Put16(f, 1);
  Put16(f, w);
  Put16(f, h);
  Put16(f, depth);
  f.resize(128, 0);
  return f;
}

// A sub-chunk of a frame: size (header included), type, body; sizeDelta shifts the stated size.
Bytes Sub(uint16_t type, const Bytes &body, int sizeDelta = 0) {
  Bytes f;
  // With sizeDelta -4, an empty body states 2, which is below the 6-byte header; with +40 it
  // claims bytes past its frame.
  Put32(f, static_cast<uint32_t>(static_cast<int>(body.size()) + 6 + sizeDelta));
  Put16(f, type);
  return f + body;
}

// A 16-byte chunk header holds the size (body plus header), the type and the sub-chunk count,
// zero-padded; the body follows.
Bytes Chunk(uint16_t type, uint16_t subChunks, const Bytes &body) {
  Bytes f;
  Put32(f, static_cast<uint32_t>(body.size() + 16));
  Put16(f, type);
  Put16(f, subChunks);
  f.resize(16, 0);
  return f + body;
}

// Joins the sub-chunks into one frame chunk of type 0xF1FA whose count is the number of sub-chunks
// given.
Bytes Frame(const std::vector<Bytes> &subs) {
  Bytes body;
  for (const Bytes &s : subs) body = body + s;
  return Chunk(0xF1FA, static_cast<uint16_t>(subs.size()), body);
}

// One palette packet from entry `skip` on.
Bytes PalettePacket(uint8_t skip, const Bytes &triples) {
  Bytes b;
  Put16(b, 1);
  b.push_back(skip);
  b.push_back(static_cast<uint8_t>(triples.size() / 3));
  return b + triples;
}

int Read(const Bytes &file, RasterImage *record) { return ReadCELFromBytes(file.data(), file.size(), record); }

// The record keeps rows bottom-up, so the row fromTop is row Height - 1 - fromTop; Width bytes of
// it are copied.
Bytes Row(const RasterImage &r, uint32_t fromTop) {
  const uint8_t *row = RasterRow(r, r.Height - 1 - fromTop);
  return Bytes(row, row + r.Width);
}

}  // namespace

TEST(Cel, SimpleCelFiles) {
  RasterImage r;
  // A 3 x 2 image of 8 bits, not compressed, whose first two map entries are (63, 0, 0) and (1, 2,
  // 3).
  const Bytes file = SimpleCel(3, 2, 8, 0, {63, 0, 0, 1, 2, 3}, {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(Read(file, &r), 0);
  EXPECT_EQ(r.BitsPerPixel, 8);
  EXPECT_EQ(r.PaletteSize, 256);
  // Map entries come back reversed and scaled by 4: (63, 0, 0) gives 0, 0, 252 and (1, 2, 3) gives
  // 12, 8, 4.
  EXPECT_EQ(Bytes(r.Palette, r.Palette + 6), (Bytes{0, 0, 252, 12, 8, 4}));
  EXPECT_EQ(Row(r, 0), (Bytes{0, 1, 2}));
  EXPECT_EQ(Row(r, 1), (Bytes{3, 4, 5}));

  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("a.cel");
  ASSERT_TRUE(oracle::WriteFile(path, file));
  ASSERT_EQ(ReadCEL(path.c_str(), &r), 0);
  EXPECT_EQ(Row(r, 1), (Bytes{3, 4, 5}));

  // A depth of 4 and a compression of 1 are refused; five pixel bytes for a 3 x 2 image fail to
  // read and leave no pixels.
  EXPECT_EQ(Read(SimpleCel(3, 2, 4, 0, {}, Bytes(6)), &r), kRasterUnsupportedOption);
  EXPECT_EQ(Read(SimpleCel(3, 2, 8, 1, {}, Bytes(6)), &r), kRasterUnsupportedOption);
  EXPECT_EQ(Read(SimpleCel(3, 2, 8, 0, {}, Bytes(5)), &r), kRasterReadError);
  EXPECT_EQ(r.Pixels, nullptr);
  EXPECT_EQ(ReadCEL("/nonexistent/a.cel", &r), kRasterCannotOpen);
  EXPECT_EQ(ReadCELFromBytes(file.data(), file.size(), nullptr), kRasterNullImage);
}

TEST(Cel, FirstFrameOfAnimations) {
  // Type 4 sets entries 0 and 1 unscaled, so entry 1 (40, 50, 60) reads as 60, 50, 40.
  const Bytes palette = Sub(4, PalettePacket(0, {10, 20, 30, 40, 50, 60}));
  // Byte-run rows of width 5: leading byte, then packets (3 x 7, then the literal 1, 2).
  const Bytes brun = Sub(15, {0, 3, 7, 0xFE, 1, 2, 0, 0xFB, 1, 2, 3, 4, 5});
  // Sub-chunk order may vary: the FLC case puts the byte run first and a prefix chunk before the
  // frame. A frame with no palette leaves entry 1 zero. Type 11 scales by 4, so (63, 1, 2) at
  // entry 1 reads as 8, 4, 252.
  struct Case {
    const char *name;
    Bytes file;
    Bytes top, bottom;
    Bytes entry1;  // blue, green, red of palette entry 1
  } cases[] = {
      {"fli palette and byte run", FlicHeader(0xAF11, 5, 2) + Frame({palette, brun}), {7, 7, 7, 1, 2}, {1, 2, 3, 4, 5},
       {60, 50, 40}},
      {"flc after a prefix chunk", FlicHeader(0xAF12, 5, 2) + Chunk(0xF100, 0, Bytes(10, 0xEE)) + Frame({brun, palette}),
       {7, 7, 7, 1, 2}, {1, 2, 3, 4, 5}, {60, 50, 40}},
      {"byte run with its pad byte", FlicHeader(0xAF12, 5, 2) + Frame({Sub(15, {0, 3, 7, 0xFE, 1, 2, 0, 0xFB, 1, 2, 3, 4, 5, 0})}),
       {7, 7, 7, 1, 2}, {1, 2, 3, 4, 5}, {0, 0, 0}},
      {"uncompressed", FlicHeader(0xAF11, 2, 2) + Frame({Sub(16, {1, 2, 3, 4})}), {1, 2}, {3, 4}, {0, 0, 0}},
      {"black after skipped sub-chunks", FlicHeader(0xAF11, 2, 2) + Frame({Sub(7, {9, 9}), Sub(18, {}), Sub(13, {})}),
       {0, 0}, {0, 0}, {0, 0, 0}},
      {"64-level palette scaled", FlicHeader(0xAF11, 1, 1) + Frame({Sub(11, PalettePacket(1, {63, 1, 2}))}), {0}, {0},
       {8, 4, 252}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage r;
    ASSERT_EQ(Read(c.file, &r), 0);
    EXPECT_EQ(Row(r, 0), c.top);
    // Row(r, Height - 1) is the bottom row.
    EXPECT_EQ(Row(r, r.Height - 1), c.bottom);
    EXPECT_EQ(Bytes(r.Palette + 3, r.Palette + 6), c.entry1);
    FreeRasterImage(&r);
  }
}

TEST(Cel, RefusesHostileFiles) {
  // A 2 x 1 FLI header shared by most cases, so a byte-run row is full after two pixels.
  const Bytes head = FlicHeader(0xAF11, 2, 1);
  Bytes tinyChunk = head;
  Put32(tinyChunk, 8);  // a chunk smaller than its own header
  // Twelve zero bytes complete the 16-byte chunk header that the stated size 8 undercuts.
  tinyChunk.resize(tinyChunk.size() + 12, 0);
  // Worked examples: {0, 2, 5, 0, 0} fills the row with two 5s and leaves two bytes unread; 0xFD
  // asks for a literal of 3 in a row of 2; a skip of 255 with two entries reaches entry 256.
  struct Case {
    const char *name;
    Bytes file;
    int code;
  } cases[] = {
      {"unknown identification", Bytes(8, 0x12), kRasterUnsupportedOption},
      {"flic of 16 bits", FlicHeader(0xAF12, 2, 1, 16), kRasterUnsupportedOption},
      {"sub-chunk of type 5", head + Frame({Sub(5, {})}), kRasterUnsupportedOption},
      {"chunk below its header size", tinyChunk, kRasterCorruptFile},
      {"sub-chunk below its header size", head + Frame({Sub(13, {}, -4)}), kRasterCorruptFile},
      {"uncompressed of another size", head + Frame({Sub(16, {1, 2, 3})}), kRasterCorruptFile},
      {"byte run two bytes short of its size", head + Frame({Sub(15, {0, 2, 5, 0, 0})}), kRasterCorruptFile},
      {"byte run past the row", head + Frame({Sub(15, {0, 3, 5})}), kRasterCorruptFile},
      {"byte-run literal past the row", head + Frame({Sub(15, {0, 0xFD, 1, 2, 3})}), kRasterCorruptFile},
      {"byte run past its sub-chunk", head + Frame({Sub(15, {0, 0xFE, 1})}), kRasterCorruptFile},
      {"palette past entry 255", head + Frame({Sub(4, PalettePacket(255, {1, 2, 3, 4, 5, 6}))}), kRasterCorruptFile},
      {"palette shorter than its size", head + Frame({Sub(4, PalettePacket(0, {1, 2, 3}), 1)}), kRasterReadError},
      {"palette longer than its packets", head + Frame({Sub(4, PalettePacket(0, {1, 2, 3}) + Bytes{0})}),
       kRasterCorruptFile},
      {"sub-chunk past its frame", head + Frame({Sub(13, {}, 40)}), kRasterReadError},
      {"no frame", head + Chunk(0xF100, 0, {}), kRasterReadError},
      {"above the pixel cap", FlicHeader(0xAF11, 65535, 65535) + Frame({Sub(13, {})}), kRasterBadSize},
  };
  // Each refusal returns its code, which is also kept as the last error, and leaves Pixels null.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage r;
    EXPECT_EQ(Read(c.file, &r), c.code);
    EXPECT_EQ(r.Pixels, nullptr);
    EXPECT_EQ(GetLastRasterError(), c.code);
  }
}

// Every proper prefix of a file that reads, starting from zero bytes, must fail and leave no
// pixels.
TEST(Cel, EveryTruncationFails) {
  const Bytes files[] = {
      FlicHeader(0xAF11, 5, 2) + Frame({Sub(4, PalettePacket(0, {10, 20, 30})), Sub(15, {0, 3, 7, 0xFE, 1, 2, 0, 0xFB, 1, 2, 3, 4, 5})}),
      SimpleCel(2, 2, 8, 0, {}, {1, 2, 3, 4}),
  };
  for (const Bytes &file : files) {
    RasterImage r;
    ASSERT_EQ(Read(file, &r), 0);
    for (size_t n = 0; n < file.size(); ++n) {
      const Bytes cut(file.begin(), file.begin() + static_cast<long>(n));
      ASSERT_NE(Read(cut, &r), 0) << n;
      ASSERT_EQ(r.Pixels, nullptr);
    }
  }
}
