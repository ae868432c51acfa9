// Bi-level unpacking and packing of Type-6 and Type-8 data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "bilevel.h"
#include "test_group4_oracle.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the first n bytes of an unpack's result, or gives an empty vector when the result is
// null, so a null return fails the equality checks instead of being read through.
Bytes take(const unsigned char *p, size_t n) { return p ? Bytes(p, p + n) : Bytes{}; }

class Bilevel : public ::testing::Test {
 protected:
  // Runs before every test in the fixture, so each unpack below follows a call to the engine's
  // initializer.
  void SetUp() override { NISTType8_Engine_Initialize(); }
};

// Type 6 turns a set bit into black 0, and Type 8 turns it into white 255. For example, 0x0F gives
// pixels 16 to 19 as 255 and pixels 20 to 23 as 0 under Type 6.
TEST_F(Bilevel, UncompressedType6AndType8AreComplementary) {
  const Bytes data = {0xFF, 0x00, 0x0F, 0xF0};
  Bytes expected6(32, 255);
  for (int i = 0; i < 8; ++i) expected6[size_t(i)] = 0;
  for (int i = 20; i < 28; ++i) expected6[size_t(i)] = 0;
  EXPECT_EQ(take(CreateImageFromNISTType6UncompressedBinaryField(data.data(), 4, 16, 2), 32), expected6);
  Bytes expected8(32);
  for (size_t i = 0; i < 32; ++i) expected8[i] = uint8_t(255 - expected6[i]);
  EXPECT_EQ(take(CreateImageFromNISTType8UncompressedBinaryField(data.data(), 4, 16, 2), 32), expected8);
}

TEST_F(Bilevel, UncompressedUsesOnlyTheBitsTheImageHolds) {
  // 3 x 3 = 9 bits: the first byte and the top bit of the second; the rest of the data is ignored.
  const Bytes data = {0xAA, 0x80, 0xFF, 0xFF, 0xFF};
  // 0xAA is 10101010, giving 0 and 255 in turn for the first eight pixels under Type 6. The top
  // bit of 0x80 is set, so the ninth pixel is 0.
  const Bytes expected = {0, 255, 0, 255, 0, 255, 0, 255, 0};
  EXPECT_EQ(take(CreateImageFromNISTType6UncompressedBinaryField(data.data(), 5, 3, 3), 9), expected);
  // Width 12: rows are not padded, row 1 starts at bit 12.
  const Bytes row_data = {0x00, 0x08, 0x00};
  // 0x08 in byte 1 sets overall bit 12. If rows were padded to 16 bits, bit 12 would be padding
  // and no pixel would be 255. Unpadded, it is row 1, column 0, which is pixel 12.
  Bytes got = take(CreateImageFromNISTType8UncompressedBinaryField(row_data.data(), 3, 12, 2), 24);
  for (size_t i = 0; i < 24; ++i) EXPECT_EQ(got[i], i == 12 ? 255 : 0) << i;
}

TEST_F(Bilevel, MissingDataGivesZero) {
  const Bytes data = {0x00};
  // The one zero byte covers pixels 0 to 7, which come out white 255 under Type 6. The 24 pixels
  // past the data come out 0.
  Bytes six = take(CreateImageFromNISTType6UncompressedBinaryField(data.data(), 1, 16, 2), 32);
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(six[i], i < 8 ? 255 : 0) << i;
  Bytes eight = take(CreateImageFromNISTType8UncompressedBinaryField(data.data(), 0, 16, 2), 32);
  EXPECT_EQ(eight, Bytes(32, 0));
  // A null pointer with a claimed length of 10 is handled like no data at all.
  EXPECT_EQ(take(CreateImageFromNISTType8UncompressedBinaryField(nullptr, 10, 5, 5), 25), Bytes(25, 0));
}

TEST_F(Bilevel, InvalidSizesGiveNull) {
  const Bytes data(16, 0);
  // Zero, negative and 65535 x 65535 sizes give null from all four unpacks. A 65535-pixel strip in
  // either direction, below, is accepted.
  for (auto wh : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-3, 4}, std::pair{65535, 65535}}) {
    EXPECT_EQ(CreateImageFromNISTType6UncompressedBinaryField(data.data(), 16, wh.first, wh.second), nullptr);
    EXPECT_EQ(CreateImageFromNISTType8UncompressedBinaryField(data.data(), 16, wh.first, wh.second), nullptr);
    EXPECT_EQ(CreateImageFromNISTType8CompressedBinaryField(data.data(), 16, wh.first, wh.second), nullptr);
    EXPECT_EQ(CreateImageFromNISTType6CompressedBinaryField(data.data(), 16, wh.first, wh.second), nullptr);
  }
  ASSERT_NE(CreateImageFromNISTType8UncompressedBinaryField(data.data(), 16, 65535, 1), nullptr);
  ASSERT_NE(CreateImageFromNISTType8CompressedBinaryField(data.data(), 16, 1, 65535), nullptr);
}

TEST_F(Bilevel, Group4AllWhitePage) {
  const Bytes s = {0xC0, 0x04, 0x00, 0x40};
  // The four bytes code two all-white rows of 16. The completion flag reads 1 after each full
  // decode.
  EXPECT_EQ(take(CreateImageFromNISTType8CompressedBinaryField(s.data(), 4, 16, 2), 32), Bytes(32, 255));
  EXPECT_EQ(ReadGroup4DecodeComplete(), 1);
  EXPECT_EQ(take(CreateImageFromNISTType6CompressedBinaryField(s.data(), 4, 16, 2), 32), Bytes(32, 255));
  EXPECT_EQ(ReadGroup4DecodeComplete(), 1);
  // One row more than the data codes: the unpack still delivers, and says the picture is not complete.
  EXPECT_EQ(take(CreateImageFromNISTType6CompressedBinaryField(s.data(), 4, 16, 3), 48), Bytes(48, 255));
  // Asking for 3 rows still fills all 48 pixels white, but the completion flag drops to 0.
  EXPECT_EQ(ReadGroup4DecodeComplete(), 0);
}

TEST_F(Bilevel, Group4DeliversEveryPixelForAnyWidth) {
  std::mt19937 rng(3);
  for (int w : {5, 13, 100}) {
    const int h = 7;
    Bytes px(size_t(w * h));
    // About a third of the pixels are 1, which means black. The fixed seed makes the picture the
    // same on every run.
    for (auto &v : px) v = uint8_t(rng() % 3 == 0);
    Bytes s = tiff_oracle::encode_g4(px, w, h);
    Bytes got = take(CreateImageFromNISTType8CompressedBinaryField(s.data(), int(s.size()), w, h), px.size());
    // A source 1 must come out 0 and a 0 must come out 255. The widths 5, 13 and 100 are not
    // multiples of 8, which tests rows that end mid-byte.
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(got[i], px[i] ? 0 : 255) << "w " << w << " pixel " << i;
  }
}

TEST_F(Bilevel, CorruptGroup4KeepsWhatDecodedAndBackgroundForTheRest) {
  const int w = 40, h = 6;
  Bytes px(size_t(w * h), 0);
  // One black pixel per row at column 5 + y draws a diagonal, so each row's decode state can be
  // checked on its own.
  for (int y = 0; y < h; ++y) px[size_t(y * w + 5 + y)] = 1;
  Bytes s = tiff_oracle::encode_g4(px, w, h);
  s.resize(s.size() / 2);
  s.push_back(0x00);  // six zero bits end the data
  Bytes got = take(CreateImageFromNISTType8CompressedBinaryField(s.data(), int(s.size()), w, h), px.size());
  ASSERT_EQ(got.size(), px.size());
  EXPECT_EQ(ReadGroup4DecodeComplete(), 0);
  // Row 0 survives the truncation, so its black pixel at column 5 stays 0.
  EXPECT_EQ(got[5], 0);                // the first line decoded
  EXPECT_EQ(got[size_t((h - 1) * w + 5 + h - 1)], 255);  // the last line is background
  // Garbage: never null for valid sizes.
  Bytes junk = {0x00, 0x00, 0x00};
  // An all-zero stream decodes to nothing, and every pixel takes the background 255.
  EXPECT_EQ(take(CreateImageFromNISTType8CompressedBinaryField(junk.data(), 3, w, h), px.size()), Bytes(px.size(), 255));
}

TEST_F(Bilevel, InversionFlags) {
  const Bytes data = {0xF0};
  // With only the first flag set, both the uncompressed and the Group 4 Type-8 unpacks come out
  // opposite to the earlier tests. 0xF0 now gives four 0s, then four 255s.
  SetNISTType8ImageColorInversion(1, 0, 0, 0);
  EXPECT_EQ(take(CreateImageFromNISTType8UncompressedBinaryField(data.data(), 1, 8, 1), 8),
            (Bytes{0, 0, 0, 0, 255, 255, 255, 255}));
  const Bytes s = {0xC0, 0x04, 0x00, 0x40};
  EXPECT_EQ(take(CreateImageFromNISTType8CompressedBinaryField(s.data(), 4, 16, 2), 32), Bytes(32, 0));
}

TEST_F(Bilevel, PackersRoundTripThroughTheUnpacks) {
  std::mt19937 rng(11);
  for (auto wh : {std::pair{16, 4}, std::pair{13, 9}, std::pair{1, 1}, std::pair{64, 64}}) {
    const int w = wh.first, h = wh.second;
    Bytes grey(size_t(w * h));
    // The 64 x 64 case is a checkerboard; the others are random bytes.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(h == 64 ? ((i + i / size_t(w)) % 2) * 255 : rng());
    Bytes expected(grey.size());
    // The packers threshold at 128: 129 and above becomes 255, and 128 and below becomes 0.
    for (size_t i = 0; i < grey.size(); ++i) expected[i] = grey[i] > 128 ? 255 : 0;

    unsigned char *out = nullptr;
    int size = 0;
    ASSERT_EQ(CreateNISTType8UncompressedBinaryFieldfromImage(grey.data(), w, h, &out, &size), 1);
    // Rows are padded to whole bytes. For example, 13 x 9 packs to (13 + 7) / 8 * 9 = 18 bytes.
    EXPECT_EQ(size, (w + 7) / 8 * h);
    EXPECT_EQ(ReadSizeOfNISTType8BinaryField(), size);
    EXPECT_EQ(ReadType8DataWidth(), w);
    EXPECT_EQ(ReadType8DataHeight(), h);
    EXPECT_EQ(take(CreateImageFromNISTType8UncompressedBinaryField(out, size, w, h), grey.size()), expected);

    // The checkerboard needs more than twice its packed size once compressed.
    ASSERT_EQ(CreateNISTType8CompressedBinaryFieldfromImage(grey.data(), w, h, &out, &size), 1);
    EXPECT_EQ(ReadSizeOfNISTType8BinaryField(), size);
    EXPECT_EQ(take(CreateImageFromNISTType8CompressedBinaryField(out, size, w, h), grey.size()), expected);
    std::free(out);
  }
  EXPECT_EQ(ReadType8DataCompressionType(), 0);
  unsigned char *out = nullptr;
  int size = 0;
  EXPECT_EQ(CreateNISTType8CompressedBinaryFieldfromImage(nullptr, 4, 4, &out, &size), 0);
  // A zero width is refused with 0, and `out` stays at the null it was reset to.
  EXPECT_EQ(CreateNISTType8UncompressedBinaryFieldfromImage(Bytes(4).data(), 0, 4, &out, &size), 0);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
