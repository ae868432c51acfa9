// Types 5, 6 and 8: bi-level images, uncompressed or Group 4, made with the codec layer's packers, render to
// the pixels they were made from; the size checks and refused codes report their messages.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "bilevel.h"
#include "codecs/test_group4_oracle.h"
#include "render_fixtures.h"
#include "traditional/byte_walk.h"
#include "xml/xml_builder.h"

using namespace rendertest;

namespace {

// A black and white pattern (0 black, 255 white).
std::vector<uint8_t> Pattern(int w, int h) {
  std::vector<uint8_t> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.push_back(((x * 3 + y * 5) % 7 < 3) ? 0 : 255);
  return px;
}

std::vector<uint8_t> Inverted(std::vector<uint8_t> px) {
  for (uint8_t &v : px) v = static_cast<uint8_t>(255 - v);
  return px;
}

std::string Packed(const std::vector<uint8_t> &px, int w, int h, bool group4) {
  unsigned char *out = nullptr;
  int size = 0;
  const int ok = group4 ? CreateNISTType8CompressedBinaryFieldfromImage(px.data(), w, h, &out, &size)
                        : CreateNISTType8UncompressedBinaryFieldfromImage(px.data(), w, h, &out, &size);
  EXPECT_EQ(ok, 1);
  std::string bytes = ok ? std::string(reinterpret_cast<const char *>(out), static_cast<size_t>(size)) : std::string();
  std::free(out);  // the packer's output is the caller's
  return bytes;
}

std::string BilevelRecord(int type, int idc, int w, int h, int code, const std::string &data) {
  return FixedRecord(type, type == 8 ? SignatureItems(idc, w, h, code) : FingerprintItems(idc, w, h, code), data);
}

// Pictures for the Group 4 tests (1 black), with detail down to their last row, and their grey rendering.
struct BilevelPicture {
  const char *name;
  int w, h;
  std::vector<uint8_t> bits;
  std::vector<uint8_t> Grey() const {
    std::vector<uint8_t> grey;
    for (uint8_t b : bits) grey.push_back(b ? 0 : 255);
    return grey;
  }
};

std::vector<BilevelPicture> GroupFourPictures() {
  std::mt19937 rng(46);
  std::vector<BilevelPicture> pictures = {{"strokes 64x48", 64, 48, {}},
                                          {"noise 257x130", 257, 130, {}},
                                          {"checkers 100x61", 100, 61, {}},
                                          {"diagonals 13x200", 13, 200, {}}};
  for (BilevelPicture &p : pictures)
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        const std::string name = p.name;
        const bool black = name.starts_with("strokes")  ? (x / 5 + y / 3) % 4 == 0 || (x * 7 + y * 3) % 29 < 4
                           : name.starts_with("noise")  ? (rng() & 1) != 0
                           : name.starts_with("checker") ? ((x + y) & 1) != 0
                                                        : (x + y) % 5 == 0 || (x * y) % 11 == 1;
        p.bits.push_back(black ? 1 : 0);
      }
  return pictures;
}

// The same Group 4 data in a Type-5, a Type-6 and a Type-8 record, each of IDC 1.
std::string GroupFourRecords(const BilevelPicture &p, const std::vector<uint8_t> &stream) {
  const std::string data = Str(stream);
  return Transaction({{5, "1", BilevelRecord(5, 1, p.w, p.h, 1, data)},
                      {6, "1", BilevelRecord(6, 1, p.w, p.h, 1, data)},
                      {8, "1", BilevelRecord(8, 1, p.w, p.h, 1, data)}});
}

std::string FailedGroupFour(int type) {
  return "Error: failed to decode Type-" + std::to_string(type) + " record ANSI/EIA-538-1988 facsimile compression\n";
}

}  // namespace

TEST(BilevelRender, EveryLayoutRendersToItsPixels) {
  for (const int w : {16, 13}) {  // a width that is a multiple of 8, and one that is not
    const int h = 5;
    const auto px = Pattern(w, h);
    const std::string raw = Packed(px, w, h, false), g4 = Packed(px, w, h, true);
    SCOPED_TRACE(w);
    Load(Transaction({{5, "1", BilevelRecord(5, 1, w, h, 0, raw)},
                      {5, "2", BilevelRecord(5, 2, w, h, 1, g4)},
                      {6, "1", BilevelRecord(6, 1, w, h, 0, raw)},
                      {6, "2", BilevelRecord(6, 2, w, h, 1, g4)},
                      {8, "1", BilevelRecord(8, 1, w, h, 0, raw)},
                      {8, "2", BilevelRecord(8, 2, w, h, 1, g4)}}));
    // The packer writes white as a set bit; uncompressed data of every type reads a set bit as black.
    for (int type : {5, 6, 8}) {
      EXPECT_EQ(Export(type, 1).planes, GreyPlanes(w, h, Inverted(px))) << type;
      EXPECT_EQ(Export(type, 2).planes, GreyPlanes(w, h, px)) << type;
    }
  }
}

TEST(BilevelRender, ASetBitIsBlackInEveryType) {
  const std::string data = {'\x80', '\0'};
  Load(Transaction({{5, "1", BilevelRecord(5, 1, 8, 2, 0, data)},
                    {6, "1", BilevelRecord(6, 1, 8, 2, 0, data)},
                    {8, "1", BilevelRecord(8, 1, 8, 2, 0, data)}}));
  std::vector<uint8_t> expected(16, 255);
  expected[0] = 0;
  for (int type : {5, 6, 8}) EXPECT_EQ(Export(type, 1).planes, GreyPlanes(8, 2, expected)) << type;
}

// The uncompressed signature of the shared sample, its bits unpacked here from the file's own bytes: its strokes
// are black on white.
TEST(BilevelRender, TheSampleSignatureIsDrawnBlackOnWhite) {
  const std::string file = TestData("traditional/all-supported-types.an2");
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty()) << file;
  const Walked walked = Walk(bytes);
  const WalkedRecord *signature = nullptr;
  for (const WalkedRecord &r : walked.records)
    if (r.type == 8) signature = &r;
  ASSERT_NE(signature, nullptr);
  // The header: LEN (4 bytes), IDC, SIG, SRT, ISR, HLL and VLL (2 bytes each), then the data.
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(bytes[signature->begin + at]); };
  const int idc = byte(4), w = byte(8) << 8 | byte(9), h = byte(10) << 8 | byte(11);
  ASSERT_EQ(byte(6), 0);  // uncompressed
  ASSERT_EQ(w * h, 12000);
  std::vector<uint8_t> expected;
  for (int i = 0; i < w * h; ++i)
    expected.push_back((byte(12 + static_cast<size_t>(i / 8)) >> (7 - i % 8)) & 1 ? 0 : 255);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), 0), 817);

  ASSERT_EQ(ReadNISTFromFile(file.c_str()), 1);
  const Picture p = Export(8, idc);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.planes, GreyPlanes(w, h, expected));
}

TEST(BilevelRender, SizeChecksAndRefusedCodes) {
  const std::string five(5, '\0'), three(3, '\0');
  const std::string larger5 = "Error: Type-5 byte array size larger than expected.\nMost probably image width or height "
                              "should be bigger than currently set.\n";
  const std::string failed5 = "Error: failed to decode Type-5 record ANSI/EIA-538-1988 facsimile compression\n";
  struct Case {
    std::string name;
    int type, w, h, code;
    std::string data, messages;
    int outW, outH;
  };
  const Case cases[] = {
      {"type-5 larger", 5, 16, 2, 0, five, larger5, 16, 2},
      {"type-8 larger", 8, 16, 2, 0, five,
       "Error in record with IDC = 1\nType-8 binary data size larger than expected.\nMost probably image width or "
       "height should be bigger than currently set.\n",
       16, 2},
      {"type-8 smaller", 8, 16, 2, 0, three,
       "Error in record with IDC = 1\nType-8 binary data size smaller than expected.\nMost probably image width or "
       "height should be smaller than currently set.\n",
       0, 0},
      {"type-5 smaller", 5, 16, 2, 0, three, "", 0, 0},
      {"type-6 vectorised", 6, 16, 2, 2, three, "Error: Type-6 record Vectorized image data is not supported\n", 0, 0},
      {"type-8 unknown", 8, 16, 2, 7, three, "Error: Type-8 record Unknown image data compression algorithm\n", 0, 0},
      {"type-5 group 4 of zero bits", 5, 16, 2, 1, five, failed5, 0, 0},
      {"type-8 group 4 zero width", 8, 0, 2, 1, three,
       "Error: failed to decode Type-8 record ANSI/EIA-538-1988 facsimile compression\n", 0, 0},
      {"type-6 above the pixel cap", 6, 65535, 65535, 0, three, "", 0, 0},
      // Group 4 data codes each row in one bit at least: 40 V0 codes are a white 16 x 40 picture, without EOFB.
      {"type-5 group 4 of one bit a row", 5, 16, 40, 1, std::string(5, '\xFF'), "", 16, 40},
      {"type-5 group 4 of more rows than bits", 5, 16, 41, 1, std::string(5, '\xFF'), failed5, 0, 0},
      {"type-8 group 4 of more rows than bits", 8, 11824, 12337, 1, five,
       "Error: failed to decode Type-8 record ANSI/EIA-538-1988 facsimile compression\n", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Load(Transaction({{c.type, "1", BilevelRecord(c.type, 1, c.w, c.h, c.code, c.data)}}));
    // The picture kept answers as the first render: the same call on the same transaction, the same answer.
    for (const char *render : {"first", "again"}) {
      SCOPED_TRACE(render);
      Picture p;
      std::string last;
      EXPECT_EQ(Reported([&] {
                  p = Export(c.type, 1);
                  last = LastError();
                }),
                c.messages);
      EXPECT_EQ(last, c.messages.empty() ? "OK. No error" : c.messages.substr(0, c.messages.size() - 1));
      ASSERT_TRUE(p.ok);
      EXPECT_EQ(p.planes.width, c.outW);
      EXPECT_EQ(p.planes.height, c.outH);
    }
  }
}

// Rows are not padded: a record of width x height bits, rounded up to whole bytes, holds its whole picture, and
// one byte less is a failed decode.
TEST(BilevelRender, OddWidthRecordsHoldTheirBitsExactly) {
  const int w = 13, h = 3;  // 39 bits: 5 bytes, where padded rows would take 6
  const std::string data = {'\xA5', '\x3C', '\xF0', '\x0F', '\x96'};
  std::vector<uint8_t> bits;  // bit i of the stream, most significant bit first
  for (int i = 0; i < w * h; ++i)
    bits.push_back((static_cast<uint8_t>(data[static_cast<size_t>(i / 8)]) >> (7 - i % 8)) & 1);
  std::vector<uint8_t> pixels;  // a set bit black
  for (uint8_t b : bits) pixels.push_back(b ? 0 : 255);
  Load(Transaction({{8, "1", BilevelRecord(8, 1, w, h, 0, data)},
                    {8, "2", BilevelRecord(8, 2, w, h, 0, data.substr(0, 4))},
                    {6, "1", BilevelRecord(6, 1, w, h, 0, data)},
                    {6, "2", BilevelRecord(6, 2, w, h, 0, data.substr(0, 4))}}));
  EXPECT_EQ(Reported([&] {
              EXPECT_EQ(Export(8, 1).planes, GreyPlanes(w, h, pixels));
              EXPECT_EQ(Export(6, 1).planes, GreyPlanes(w, h, pixels));
            }),
            "");
  EXPECT_EQ(Reported([] { EXPECT_EQ(Export(8, 2).planes, Planes{}); }),
            "Error in record with IDC = 2\nType-8 binary data size smaller than expected.\nMost probably image width "
            "or height should be smaller than currently set.\n");
  EXPECT_EQ(Reported([] { EXPECT_EQ(Export(6, 2).planes, Planes{}); }), "");
}

// Data with any byte past its width x height bits is reported, rows padded to whole bytes among it (9 x 5: 45 bits
// fill 6 bytes, padded rows take 10); the picture is drawn from the first 45 bits either way.
TEST(BilevelRender, EveryByteBeyondThePicturesBitsIsReported) {
  const int w = 9, h = 5;
  std::string data;
  for (int i = 0; i < 11; ++i) data.push_back(static_cast<char>(0x5B * (i + 1)));
  std::vector<uint8_t> pixels;
  for (int i = 0; i < w * h; ++i)
    pixels.push_back((static_cast<uint8_t>(data[static_cast<size_t>(i / 8)]) >> (7 - i % 8)) & 1 ? 0 : 255);
  for (size_t size = 6; size <= 11; ++size) {
    SCOPED_TRACE(size);
    Load(Transaction({{5, "1", BilevelRecord(5, 1, w, h, 0, data.substr(0, size))},
                      {6, "1", BilevelRecord(6, 1, w, h, 0, data.substr(0, size))},
                      {8, "1", BilevelRecord(8, 1, w, h, 0, data.substr(0, size))}}));
    for (int type : {5, 6, 8}) {
      SCOPED_TRACE(type);
      const std::string larger =
          size == 6 ? ""
          : type == 8
              ? "Error in record with IDC = 1\nType-8 binary data size larger than expected.\nMost probably image "
                "width or height should be bigger than currently set.\n"
              : "Error: Type-" + std::to_string(type) +
                    " byte array size larger than expected.\nMost probably image width or height should be bigger "
                    "than currently set.\n";
      EXPECT_EQ(Reported([&] { EXPECT_EQ(Export(type, 1).planes, GreyPlanes(w, h, pixels)); }), larger);
    }
  }
}

TEST(BilevelRender, RecordWithoutDataIsPassedOver) {
  Load(Transaction({{8, "1", BilevelRecord(8, 1, 8, 1, 0, "\x0F")},
                    {8, "2", BilevelRecord(8, 2, 8, 1, 0, "")},
                    {8, "3", BilevelRecord(8, 3, 8, 1, 0, "\xF0")}}));
  EXPECT_EQ(Reported([] {
              EXPECT_EQ(Export(8, 1).planes.r, (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 0}));
              EXPECT_EQ(Export(8, 2).planes.width, 0);
              EXPECT_EQ(Export(8, 3).planes.r, (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 255}));
            }),
            "");
}

// Group 4 data, coded by libtiff, renders exactly when whole; cut at any eighth of its length (where libtiff gets
// less than the picture back) it is a failed decode in every type: the empty picture and the type's message.
TEST(BilevelRender, GroupFourDataCutShortIsAFailedDecode) {
  for (const BilevelPicture &pic : GroupFourPictures()) {
    SCOPED_TRACE(pic.name);
    const std::vector<uint8_t> stream = tiff_oracle::encode_g4(pic.bits, pic.w, pic.h);
    ASSERT_EQ(tiff_oracle::decode_g4(stream, pic.w, pic.h), pic.bits);
    Load(GroupFourRecords(pic, stream));
    EXPECT_EQ(Reported([&] {
                for (int type : {5, 6, 8}) EXPECT_EQ(Export(type, 1).planes, GreyPlanes(pic.w, pic.h, pic.Grey())) << type;
              }),
              "");
    for (int eighth = 1; eighth < 8; ++eighth) {
      const std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<long>(stream.size() * eighth / 8));
      SCOPED_TRACE(std::to_string(cut.size()) + " of " + std::to_string(stream.size()) + " bytes");
      ASSERT_NE(tiff_oracle::decode_g4(cut, pic.w, pic.h), pic.bits);
      Load(GroupFourRecords(pic, cut));
      for (int type : {5, 6, 8}) {
        Picture p;
        EXPECT_EQ(Reported([&] { p = Export(type, 1); }), FailedGroupFour(type)) << type;
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.planes, Planes{}) << type;
      }
    }
  }
}

// The XML encoding draws its bi-level records through the same builders.
TEST(BilevelRender, GroupFourDataCutShortFailsInXmlRecords) {
  using xmltest::El;
  const BilevelPicture pic = GroupFourPictures()[1];
  const std::vector<uint8_t> stream = tiff_oracle::encode_g4(pic.bits, pic.w, pic.h);
  const auto xml = [&](const std::vector<uint8_t> &data) {
    const std::string size = El("biom:ImageHorizontalLineLengthPixelQuantity", std::to_string(pic.w)) +
                             El("biom:ImageVerticalLineLengthPixelQuantity", std::to_string(pic.h));
    const std::string payload = El("nc:BinaryBase64Object", xmltest::Base64(data));
    return xmltest::Package(
        xmltest::Type1(xmltest::ContentSummary({{5, "1"}, {8, "1"}})) +
        xmltest::Record("itl:PackageLowResolutionBinaryImageRecord", 5, "1",
                        El("biom:FingerprintImage", size + El("biom:ImageCompressionAlgorithmCode", "1") + payload)) +
        xmltest::Record("itl:PackageSignatureImageRecord", 8, "1",
                        El("biom:SignatureImage", El("biom:SignatureRepresentationCode", "1") + size + payload)));
  };
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(xmltest::ReadXml(xml(stream)), 1) << LastError();
  for (int type : {5, 8}) EXPECT_EQ(Export(type, 1).planes, GreyPlanes(pic.w, pic.h, pic.Grey())) << type;
  ASSERT_EQ(xmltest::ReadXml(xml({stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2)})), 1);
  for (int type : {5, 8}) {
    Picture p;
    EXPECT_EQ(Reported([&] { p = Export(type, 1); }), FailedGroupFour(type)) << type;
    EXPECT_EQ(p.planes, Planes{}) << type;
  }
}

// Busy pictures code to more bytes than their raw bits: a whole decode is drawn exactly with no size message, and
// leaves the last error at "OK. No error".
TEST(BilevelRender, GroupFourLongerThanRawBitsRendersWithoutMessage) {
  for (const BilevelPicture &pic : GroupFourPictures()) {
    if (pic.name[0] != 'n' && pic.name[0] != 'c') continue;  // noise and checkers
    SCOPED_TRACE(pic.name);
    const std::vector<uint8_t> stream = tiff_oracle::encode_g4(pic.bits, pic.w, pic.h);
    ASSERT_GT(stream.size(), static_cast<size_t>((pic.w + 7) / 8 * pic.h));
    Load(GroupFourRecords(pic, stream));
    for (int type : {5, 6, 8}) {
      Picture p;
      EXPECT_EQ(Reported([&] { p = Export(type, 1); }), "") << type;
      EXPECT_EQ(LastError(), "OK. No error") << type;
      EXPECT_EQ(p.planes, GreyPlanes(pic.w, pic.h, pic.Grey())) << type;
    }
  }
}

// A signature inserted through the editor with its code is drawn as it was made: Group 4 (1) or raw (0),
// whether it is new or replaces the data of one the transaction holds.
TEST(BilevelRender, AnInsertedSignatureIsDrawnByTheCodeGiven) {
  const int w = 16, h = 5;
  const auto px = Pattern(w, h);
  for (const bool group4 : {true, false}) {
    SCOPED_TRACE(group4 ? "Group 4" : "raw");
    const std::string data = Packed(px, w, h, group4);
    const std::vector<uint8_t> expected = group4 ? px : Inverted(px);
    Load(Transaction({{8, "1", BilevelRecord(8, 1, w, h, 0, std::string(10, '\0'))}}));
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.data());
    const int32_t code = group4 ? 1 : 0;
    ASSERT_EQ(InsertRecordBinaryFieldFromMemory(8, -1, bytes, static_cast<int32_t>(data.size()), nullptr, code, w, h), 2);
    ASSERT_EQ(InsertRecordBinaryFieldFromMemory(8, 1, bytes, static_cast<int32_t>(data.size()), nullptr, code, w, h), 1);
    EXPECT_EQ(Export(8, 2).planes, GreyPlanes(w, h, expected));
    EXPECT_EQ(Export(8, 1).planes, GreyPlanes(w, h, expected));
  }
}
