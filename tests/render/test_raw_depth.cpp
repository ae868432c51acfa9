// Uncompressed image data drawn by the depth its record states, in both encodings: 8-bit grey, 16-bit grey
// (big-endian, drawn by its high byte) and interleaved 24-bit RGB by the bits-per-pixel field of Types 13 to 17
// and the colour space of Type-10. Any other depth, or data shorter than the depth needs, is an empty picture.
#include "render_fixtures.h"
#include "xml/xml_builder.h"

using namespace rendertest;

namespace {

constexpr int kW = 4, kH = 2;

// The source pictures: 8 grey levels, 8 16-bit grey levels, 8 colours.
const std::vector<uint8_t> kGrey = {0, 32, 64, 96, 128, 160, 192, 255};
const std::vector<uint16_t> kGrey16 = {0x0000, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0x80FF, 0xFF00, 0xFFFF};
const std::vector<uint8_t> kRed = {255, 0, 0, 255, 10, 20, 30, 40}, kGreen = {0, 255, 0, 255, 50, 60, 70, 80},
                           kBlue = {0, 0, 255, 255, 90, 100, 110, 120};

std::string GreyData() { return Str(kGrey); }
std::string Grey16Data() {
  std::string s;
  for (uint16_t v : kGrey16) s += BigEndian(v, 2);
  return s;
}
std::string RgbData() {
  std::string s;
  for (size_t i = 0; i < kRed.size(); ++i)
    s += {static_cast<char>(kRed[i]), static_cast<char>(kGreen[i]), static_cast<char>(kBlue[i])};
  return s;
}

// The high byte of each 16-bit level.
Planes Grey16Planes() {
  std::vector<uint8_t> high;
  for (uint16_t v : kGrey16) high.push_back(static_cast<uint8_t>(v >> 8));
  return GreyPlanes(kW, kH, high);
}

// A one-record transaction with uncompressed data, field 12 (bits per pixel, or Type-10's colour space) as
// given and left out when empty.
std::string Traditional(int type, const std::string &depth, const std::string &data) {
  std::vector<Field> fields = {{2, "1"}, {6, std::to_string(kW)}, {7, std::to_string(kH)}, {8, "1"},
                               {9, "500"}, {10, "500"}, {11, "NONE"}};
  if (type == 10) fields.push_back({3, "FACE"});
  if (!depth.empty()) fields.push_back({12, depth});
  return Transaction({{type, "1", TaggedRecordWithData(type, fields, data)}});
}

std::string Xml(int type, const std::string &depth, const std::string &data) {
  using xmltest::Base64, xmltest::El;
  const bool face = type == 10;
  std::string image = El("biom:ImageHorizontalLineLengthPixelQuantity", std::to_string(kW)) +
                      El("biom:ImageVerticalLineLengthPixelQuantity", std::to_string(kH)) +
                      El("biom:ImageCompressionAlgorithmText", "NONE");
  if (!depth.empty()) image += El(face ? "biom:ImageColorSpaceCode" : "biom:ImageBitsPerPixelQuantity", depth);
  image += El("nc:BinaryBase64Object", Base64(std::vector<uint8_t>(data.begin(), data.end())));
  const std::string record =
      face ? xmltest::Record("itl:PackageFacialAndSMTImageRecord", 10, "1", El("biom:FaceImage", image))
           : xmltest::Record("itl:PackageFingerprintImageRecord", 14, "1", El("biom:FingerImpressionImage", image));
  return xmltest::Package(xmltest::Type1(xmltest::ContentSummary({{type, "1"}})) + record);
}

struct Case {
  const char *name;
  int type;
  std::string depth, data;
  Planes expected;  // empty: a failed decode
};

std::vector<Case> Cases() {
  const Planes grey = GreyPlanes(kW, kH, kGrey), rgb{kW, kH, kRed, kGreen, kBlue}, none;
  const std::string grey16 = Grey16Data(), colour = RgbData();
  return {
      {"8 bits", 14, "8", GreyData(), grey},
      {"no stated depth", 14, "", GreyData(), grey},
      {"16 bits", 14, "16", grey16, Grey16Planes()},
      {"24 bits", 14, "24", colour, rgb},
      {"surplus data", 14, "16", grey16 + "xyz", Grey16Planes()},
      {"16 bits one byte short", 14, "16", grey16.substr(0, grey16.size() - 1), none},
      {"24 bits one byte short", 14, "24", colour.substr(0, colour.size() - 1), none},
      {"24 bits given grey data", 14, "24", GreyData(), none},
      {"1 bit", 14, "1", GreyData(), none},
      {"12 bits", 14, "12", grey16, none},
      {"48 bits", 14, "48", colour + colour, none},
      {"not a number", 14, "x", GreyData(), none},
      {"face RGB", 10, "RGB", colour, rgb},
      {"face sRGB", 10, "SRGB", colour, rgb},
      {"face grey", 10, "GRAY", GreyData(), grey},
      {"face without a colour space", 10, "", GreyData(), grey},
      {"face RGB short", 10, "RGB", colour.substr(0, colour.size() - 3), none},
      {"face YCbCr", 10, "YCC", colour, none},
      {"face unknown", 10, "UNK", colour, none},
  };
}

void ExpectRendered(const Case &c) {
  const Picture p = Export(c.type, 1);
  ASSERT_TRUE(p.ok) << LastError();
  EXPECT_EQ(p.planes, c.expected);
  EXPECT_EQ(LastError(), kOk);
}

}  // namespace

TEST(RawDepth, TraditionalRecordsAreDrawnByTheirStatedDepth) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    Load(Traditional(c.type, c.depth, c.data));
    ExpectRendered(c);
  }
  // Every tagged type with a bits-per-pixel field reads it.
  for (int type : {13, 15, 16, 17}) {
    SCOPED_TRACE(type);
    Load(Traditional(type, "24", RgbData()));
    EXPECT_EQ(Export(type, 1).planes, (Planes{kW, kH, kRed, kGreen, kBlue}));
    Load(Traditional(type, "16", Grey16Data()));
    EXPECT_EQ(Export(type, 1).planes, Grey16Planes());
  }
}

TEST(RawDepth, XmlRecordsAreDrawnByTheirStatedDepth) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    SetCorvaneErrorReportMode(0);
    ASSERT_EQ(xmltest::ReadXml(Xml(c.type, c.depth, c.data)), 1) << LastError();
    ExpectRendered(c);
  }
}

// The fixed-header types state no depth: their data is 8-bit grey.
TEST(RawDepth, FixedHeaderRecordsAreGrey) {
  Load(Transaction({{4, "1", FixedRecord(4, FingerprintItems(1, kW, kH, 0), GreyData())}}));
  EXPECT_EQ(Export(4, 1).planes, GreyPlanes(kW, kH, kGrey));
}
