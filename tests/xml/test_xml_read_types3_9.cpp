// Reading the image records of Types 3 to 8 and the Type-9 minutiae record from the XML encoding, through
// the C interface: field tables, defaults, the finger position run, payloads, and first-occurrence reads.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "xml_builder.h"

using namespace xmltest;
using nisttest::Text;

namespace {

// Builds records with the XML builders, wraps them in a package after a Type-1 record through
// Read, and checks rows with Field, labels with Name and Description, and payloads with Binary,
// ReadRecordBinaryField and CreateImageFromRecordBinaryField. Field is called with a row number,
// or with -1 and a mnemonic such as FGP1 to name one part. "<nil>" is the text expected one row
// past the end of a type's table. Read returns the ReadXml result as text, and every test asserts
// "1" before looking at rows. kFingerprintElements is indexed by type - 3, so Types 3 to 6 use its
// four entries in order.
const char *const kFingerprintElements[] = {
    "itl:PackageLowResolutionGrayscaleImageRecord", "itl:PackageHighResolutionGrayscaleImageRecord",
    "itl:PackageLowResolutionBinaryImageRecord", "itl:PackageHighResolutionBinaryImageRecord"};
constexpr const char *kUserDefined = "itl:PackageUserDefinedImageRecord";
constexpr const char *kSignature = "itl:PackageSignatureImageRecord";
constexpr const char *kMinutiae = "itl:PackageMinutiaeRecord";

std::string Name(int type, int idc, int field) { return Text(ReadRecordTxtFieldName(type, idc, field)); }
std::string Description(int type, int idc, int field) { return Text(ReadRecordTxtFieldDescription(type, idc, field, "")); }

// Each call reads a new package holding one Type-1 record with empty content followed by the given
// records.
std::string Read(const std::string &records) { return std::to_string(ReadXml(Package(Type1("") + records))); }

// Separators for a joined row of parts pieces: parts - 1 copies of ", ". Sep(1) is empty, Sep(3)
// is ", , ", and zero or negative gives empty too.
std::string Sep(int parts) {
  std::string s;
  for (int i = 1; i < parts; ++i) s += ", ";
  return s;
}

std::string FingerprintImage(const std::string &content) { return El("biom:FingerprintImage", content); }
std::string Fgp(const std::string &code) { return El("biom:FingerPositionCode", code); }

class XmlReadImages : public testing::Test {
 protected:
  void SetUp() override { SetCorvaneErrorReportMode(0); }
};

}  // namespace

// A record of only its category code and IDC: the defaults, the labels, no payload.
TEST_F(XmlReadImages, FingerprintRecordDefaults) {
  // Types 3 to 6 share one eight-row table. Only row 8's label differs: GCA for the grayscale
  // Types 3 and 4, and BCA for the binary Types 5 and 6.
  for (int type = 3; type <= 6; ++type) {
    SCOPED_TRACE(type);
    ASSERT_EQ(Read(Record(kFingerprintElements[type - 3], type, "4")), "1");
    ASSERT_EQ(ReadNumberOfRecords(type), 1);
    // Defaults with no elements: row 4 holds six position parts (0, then 255 five times), rows 6
    // and 7 read 0, and rows 3, 5 and 8 are empty.
    const std::vector<std::string> rows = {std::to_string(type), "4", "", "0, 255, 255, 255, 255, 255", "", "0", "0", ""};
    for (int f = 1; f <= 8; ++f) EXPECT_EQ(Field(type, 4, f), rows[static_cast<size_t>(f - 1)]) << f;
    EXPECT_EQ(Field(type, 4, -1, "FGP1"), "0");
    EXPECT_EQ(Field(type, 4, -1, "FGP6"), "255");
    EXPECT_EQ(ReadRecordBinaryField(type, 4), nullptr);
    EXPECT_EQ(Name(type, 4, 1), "RCC");
    EXPECT_EQ(Description(type, 4, 1), "Record header");
    EXPECT_EQ(Name(type, 4, 4), "FGP");
    const bool grey = type <= 4;
    EXPECT_EQ(Name(type, 4, 8), grey ? "GCA" : "BCA");
    EXPECT_EQ(Description(type, 4, 8), grey ? "Grayscale compression algorithm" : "Binary compression algorithm");
    EXPECT_EQ(Field(type, 4, -1, grey ? "GCA" : "BCA"), "");
    EXPECT_EQ(Field(type, 4, 9), "<nil>");  // nine rows: 0 to 8
  }
}

TEST_F(XmlReadImages, FingerprintRecordFields) {
  const std::vector<uint8_t> pixels = {0, 10, 20, 30, 40, 50};
  // The position run mixes a comment, a foreign element and bare text x among the finger codes.
  // Only the codes 2, 3, 4 are expected, and the remaining three of six slots fill with 255.
  const std::string image = FingerprintImage(
      El("biom:FingerprintImageImpressionCaptureCategoryCode", "1") +
      El("biom:FingerprintImagePosition", Fgp("2") + "<!-- between -->" + El("biom:Other", "9") + Fgp("3") + "x" + Fgp("4")) +
      El("biom:ImageCaptureDetail", El("biom:CaptureResolutionCode", "1")) +
      El("biom:ImageHorizontalLineLengthPixelQuantity", "3") + El("biom:ImageVerticalLineLengthPixelQuantity", "2") +
      El("biom:ImageCompressionAlgorithmCode", "0") + El("nc:BinaryBase64Object", Base64(pixels)) +
      Fgp("7"));  // not below the position element
  ASSERT_EQ(Read(Record(kFingerprintElements[1], 4, "1", image)), "1");
  // Row 3 takes the impression code 1, row 5 the capture resolution code 1 from inside
  // ImageCaptureDetail, rows 6 and 7 the line lengths 3 and 2, and row 8 the compression code 0.
  const std::vector<std::string> rows = {"4", "1", "1", "2, 3, 4, 255, 255, 255", "1", "3", "2", "0"};
  for (int f = 1; f <= 8; ++f) EXPECT_EQ(Field(4, 1, f), rows[static_cast<size_t>(f - 1)]) << f;
  const std::vector<std::string> parts = {"2", "3", "4", "255", "255", "255"};
  for (int p = 1; p <= 6; ++p) EXPECT_EQ(Field(4, 1, -1, ("FGP" + std::to_string(p)).c_str()), parts[static_cast<size_t>(p - 1)]);
  EXPECT_EQ(Field(4, 1, -1, "GCA"), "0");
  EXPECT_EQ(Binary(4, 1), pixels);
  // The raw grey picture of the payload renders from the texts read.
  int32_t w = 0, h = 0;
  uint8_t *rgb = nullptr;
  // The six payload bytes match a 3 by 2 picture at one byte per pixel, and rendering is expected
  // to report those sizes back.
  ASSERT_EQ(CreateImageFromRecordBinaryField(4, 1, &w, &h, &rgb), 1);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
}

// Finger position runs, present but empty elements, texts kept as they stand, names compared exactly.
TEST_F(XmlReadImages, FingerprintRecordEdgeCases) {
  struct Case {
    const char *what;
    std::string content;
    int field;
    std::string expected;
  };
  // Eight codes, two more than the six slots of row 4.
  const std::string eight = Fgp("1") + Fgp("2") + Fgp("3") + Fgp("4") + Fgp("5") + Fgp("6") + Fgp("7") + Fgp("8");
  // Row 4 keeps six slots. Eight codes are cut to the first six, an empty first code stays an
  // empty part, and a position element outside FingerprintImage or under another prefix leaves the
  // default. A whitespace-only line length reads as empty, like an empty one, while " 0x10 " keeps
  // its spaces. A name in another letter case leaves the default 0. Text split by a child element
  // reads as separate joined parts.
  const std::vector<Case> cases = {
      {"eight positions", FingerprintImage(El("biom:FingerprintImagePosition", eight)), 4, "1, 2, 3, 4, 5, 6"},
      {"empty first position", FingerprintImage(El("biom:FingerprintImagePosition", Fgp("") + Fgp("9"))), 4,
       ", 9, 255, 255, 255, 255"},
      {"position outside the image", El("biom:FingerprintImagePosition", Fgp("3")), 4, "0, 255, 255, 255, 255, 255"},
      {"other prefix", FingerprintImage(El("biom:FingerprintImagePosition", El("b:FingerPositionCode", "3"))), 4,
       "0, 255, 255, 255, 255, 255"},
      {"empty line length", FingerprintImage(El("biom:ImageHorizontalLineLengthPixelQuantity", "")), 6, ""},
      {"blank line length", FingerprintImage(El("biom:ImageHorizontalLineLengthPixelQuantity", " \n ")), 6, ""},
      {"other letter case", FingerprintImage(El("biom:imageHorizontalLineLengthPixelQuantity", "5")), 6, "0"},
      {"text kept", FingerprintImage(El("biom:ImageVerticalLineLengthPixelQuantity", " 0x10 ")), 7, " 0x10 "},
      {"nested text", FingerprintImage(El("biom:ImageCompressionAlgorithmCode", "W<i>S</i>Q")), 8, "W, S, Q"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Read(Record(kFingerprintElements[0], 3, "2", c.content)), "1");
    EXPECT_EQ(Field(3, 2, c.field), c.expected);
  }
  // Field 4's first part as read, not the text before the first comma of the joined field.
  ASSERT_EQ(Read(Record(kFingerprintElements[0], 3, "2", FingerprintImage(El("biom:FingerprintImagePosition", Fgp("") + Fgp("9")))) ),
            "1");
  // The empty first code reads as an empty FGP1 and 9 as FGP2, part by part, matching the ", 9,
  // 255, ..." row.
  EXPECT_EQ(Field(3, 2, -1, "FGP1"), "");
  EXPECT_EQ(Field(3, 2, -1, "FGP2"), "9");
  // An IDC with a leading zero is kept as written and found by its number.
  ASSERT_EQ(Read(Record(kFingerprintElements[0], 3, "07")), "1");
  // The record is found by the number 7 parsed from "07", while row 2 keeps the written text.
  EXPECT_EQ(ReadIDCofRecord(3, 1), 7);
  EXPECT_EQ(Field(3, 7, 2), "07");
}

// Payloads: empty, undecodable, and two records of a type in document order.
TEST_F(XmlReadImages, FingerprintPayloads) {
  // Wraps a raw payload text, which need not be valid Base64, in a record of the given
  // binary-image type.
  const auto withPayload = [](int type, const std::string &idc, const std::string &payload) {
    return Record(kFingerprintElements[type - 3], type, idc, FingerprintImage(El("nc:BinaryBase64Object", payload)));
  };
  // Four records: an empty payload, the single character Q, and two Type-6 records with valid
  // payloads.
  ASSERT_EQ(Read(withPayload(5, "1", "") + withPayload(5, "2", "Q") + withPayload(6, "3", Base64({1, 2, 3})) +
                 withPayload(6, "4", Base64({4}))),
            "1");
  EXPECT_NE(ReadRecordBinaryField(5, 1), nullptr);  // a payload of length 0, not an absent one
  EXPECT_EQ(ReadSizeOfRecordBinaryField(5, 1), 0);
  // The single Q decodes to nothing, so the record has no binary field.
  EXPECT_EQ(ReadRecordBinaryField(5, 2), nullptr);
  EXPECT_EQ(Field(5, 2, 6), "0");  // the rest of the record is read
  // Records of one type are counted and indexed in document order: index 1 is IDC 3 and index 2 is
  // IDC 4.
  EXPECT_EQ(ReadNumberOfRecords(6), 2);
  EXPECT_EQ(ReadIDCofRecord(6, 1), 3);
  EXPECT_EQ(ReadIDCofRecord(6, 2), 4);
  EXPECT_EQ(Binary(6, 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Binary(6, 4), (std::vector<uint8_t>{4}));
}

TEST_F(XmlReadImages, UserDefinedRecord) {
  const std::string image = El("biom:BiometricImage",
                               El("biom:ImageCategoryCode", "FACE") + El("biom:ImageDescriptionText", "d") +
                                   El("biom:ImageCaptureResolutionText", "r") +
                                   El("biom:ImageHorizontalLineLengthPixelQuantity", "2") +
                                   El("biom:ImageVerticalLineLengthPixelQuantity", "1") +
                                   El("biom:ImageCompressionAlgorithmCode", "NONE") +
                                   El("nc:BinaryBase64Object", Base64({9, 8})));
  ASSERT_EQ(Read(Record(kUserDefined, 7, "1", image)), "1");
  // Rows 0 to 9: FACE at row 3, the line lengths at rows 7 and 8, and the compression code at row
  // 9. Rows 4 to 6 are expected empty even though the description and resolution texts are given.
  const std::vector<std::string> rows = {"7", "1", "FACE", "", "", "", "2", "1", "NONE"};
  for (int f = 1; f <= 9; ++f) EXPECT_EQ(Field(7, 1, f), rows[static_cast<size_t>(f - 1)]) << f;
  EXPECT_EQ(Binary(7, 1), (std::vector<uint8_t>{9, 8}));
  EXPECT_EQ(Name(7, 1, 9), "GCA");
  EXPECT_EQ(Description(7, 1, 9), "Gray-scale compression algorithm");
  EXPECT_EQ(Field(7, 1, 10), "<nil>");  // ten rows
  // Without the image element and without an IDC element (an IDC that is no number is found as 1).
  ASSERT_EQ(Read(El(kUserDefined, Rcc("7"))), "1");
  // With no IDC element the IDC row reads empty and the record is found as IDC 1. Rows 7 and 8
  // default to 0, and the rest stay empty.
  EXPECT_EQ(ReadIDCofRecord(7, 1), 1);
  const std::vector<std::string> bare = {"7", "", "", "", "", "", "0", "0", ""};
  for (int f = 1; f <= 9; ++f) EXPECT_EQ(Field(7, 1, f), bare[static_cast<size_t>(f - 1)]) << f;
  EXPECT_EQ(ReadRecordBinaryField(7, 1), nullptr);
}

TEST_F(XmlReadImages, SignatureRecord) {
  const std::string image = El("biom:SignatureImage", El("biom:SignatureCategoryCode", "1") +
                                                          El("biom:SignatureRepresentationCode", "0") +
                                                          El("biom:ImageCaptureDetail", El("biom:CaptureResolutionCode", "1")) +
                                                          El("biom:ImageHorizontalLineLengthPixelQuantity", "16") +
                                                          El("biom:ImageVerticalLineLengthPixelQuantity", "")+
                                                          El("biom:SignatureImageVectorRepresentation", "1 2 3") +
                                                          El("nc:BinaryBase64Object", Base64({0xF0, 0x0F})));
  // Two Type-8 records in one read: one with IDC 3 and full content, and one with only its
  // category code.
  ASSERT_EQ(Read(Record(kSignature, 8, "3", image) + El(kSignature, Rcc("8"))), "1");
  // Row 7, the vertical line length, is empty because its element is present but empty. The vector
  // representation text "1 2 3" appears in none of the seven rows.
  const std::vector<std::string> rows = {"8", "3", "1", "0", "1", "16", ""};
  for (int f = 1; f <= 7; ++f) EXPECT_EQ(Field(8, 3, f), rows[static_cast<size_t>(f - 1)]) << f;
  EXPECT_EQ(Binary(8, 3), (std::vector<uint8_t>{0xF0, 0x0F}));
  EXPECT_EQ(Name(8, 3, 4), "SRT");
  EXPECT_EQ(Description(8, 3, 4), "Signature representation type");
  EXPECT_EQ(Field(8, 3, 8), "<nil>");  // eight rows
  // Every field but the category code has a default, the IDC included: "-1", which is no IDC number (1).
  EXPECT_EQ(ReadIDCofRecord(8, 2), 1);
  // The bare record: "-1" for the IDC and the representation type, "0" for rows 3, 5, 6 and 7, and
  // 8 for the category code.
  const std::vector<std::string> bare = {"8", "-1", "0", "-1", "0", "0", "0"};
  for (int f = 1; f <= 7; ++f) EXPECT_EQ(Field(8, 1, f), bare[static_cast<size_t>(f - 1)]) << f;
  EXPECT_EQ(ReadRecordBinaryField(8, 1), nullptr);
  // No record is found under IDC -1, even though "-1" is the written IDC text.
  EXPECT_EQ(Field(8, -1, 2), "<nil>");
  // A present but empty IDC element is not the default.
  ASSERT_EQ(Read(El(kSignature, Rcc("8") + El("biom:ImageReferenceIdentification", Id("")))), "1");
  // An IDC element with an empty identification reads as an empty row 2 rather than the default
  // "-1".
  EXPECT_EQ(Field(8, 1, 2), "");
}

// A Type-9 record of its category code and IDC alone: every composite row holds only its separators.
TEST_F(XmlReadImages, MinutiaeRecordWithoutBlocks) {
  // Two bare Type-9 records. The second is found at index 2 with IDC 5, and rows are checked on
  // the first.
  ASSERT_EQ(Read(Record(kMinutiae, 9, "3") + Record(kMinutiae, 9, "5")), "1");
  ASSERT_EQ(ReadNumberOfRecords(9), 2);
  EXPECT_EQ(ReadIDCofRecord(9, 2), 5);
  // Parts of every row the reader writes; every other row stays empty.
  const std::vector<std::pair<int, int>> parts = {
      {3, 1},   {4, 1},   {5, 3},   {6, 1},   {7, 3},   {8, 2},   {9, 2},   {10, 1},  {11, 1},  {12, 8},  {126, 3},
      {127, 2}, {128, 1}, {129, 1}, {130, 1}, {131, 1}, {132, 1}, {133, 1}, {134, 1}, {135, 3}, {136, 1}, {137, 6},
      {138, 4}, {139, 3}, {140, 3}, {141, 2}, {176, 1}, {177, 2}, {178, 2}, {179, 1}, {300, 5}, {301, 2}, {302, 4},
      {303, 1}, {307, 3}, {308, 1}, {309, 2}, {310, 1}, {311, 2}, {312, 1}, {313, 2}, {314, 1}, {315, 1}, {316, 3},
      {317, 2}, {320, 5}, {321, 10}, {322, 4}, {323, 4}, {324, 3}, {325, 1}, {326, 1}, {327, 1}, {331, 6}, {332, 1},
      {333, 5}, {334, 1}, {335, 6}, {340, 3}, {341, 4}, {342, 5}, {343, 3}, {344, 1}, {345, 2}, {346, 1}, {347, 1},
      {348, 1}, {349, 1}, {350, 9}, {351, 1}, {352, 1}, {353, 7}, {354, 2}, {355, 2}, {356, 2}, {357, 3}, {360, 3},
      {361, 7}, {362, 9}, {363, 2}, {372, 1}, {373, 2}, {380, 6}, {381, 4}, {901, 1}, {902, 4}, {903, 1}, {904, 3}};
  // Indexed by row, with entry 0 unused. Rows 1 and 2 hold the category code and IDC, and every
  // row not listed stays empty.
  std::vector<std::string> expected(999);
  expected[1] = "9";
  expected[2] = "3";
  for (const auto &[row, n] : parts) expected[static_cast<size_t>(row)] = Sep(n);
  for (int f = 1; f <= 998; ++f) EXPECT_EQ(Field(9, 3, f), expected[static_cast<size_t>(f)]) << f;
  EXPECT_EQ(Field(9, 3, 999), "<nil>");
}

TEST_F(XmlReadImages, MinutiaeRecordLabels) {
  ASSERT_EQ(Read(Record(kMinutiae, 9, "1")), "1");
  // Reserved rows 13 and 998 carry their own number as the mnemonic.
  const std::vector<std::tuple<int, std::string, std::string>> labels = {
      {1, "RCC", "Record header"},
      {4, "FMT", "Minutiae format"},
      {13, "13", "Reserved for FBI / IAFIS feature set"},
      {126, "CBI", "M1 CBEFF information"},
      {178, "SOD", "Other feature sets - system or device"},
      {179, "DTX", "Other feature sets \xE2\x80\x93 contact information"},
      {331, "MIN", "EFS minutiae"},
      {349, "NREF", "EFS no ridge edge features present"},
      {350, "MFD", "EFS method of feature detection"},
      {904, "MMS", "Make/model/serial number"},
      {998, "998", "Reserved for future definition"}};
  for (const auto &[row, code, description] : labels) {
    EXPECT_EQ(Name(9, 1, row), code) << row;
    EXPECT_EQ(Description(9, 1, row), description) << row;
  }
}

// First occurrences, exact placement, and texts as they stand.
TEST_F(XmlReadImages, MinutiaeRecordFields) {
  // The minutiae differ only in identification and horizontal value (10, 11, 12), so row 12 shows
  // which minutia was read.
  const auto detail = [](const std::string &id, const std::string &x) {
    return El("itl:MinutiaDetail", El("biom:MinutiaIdentification", Id(id)) + El("biom:PositionHorizontalCoordinateValue", x) +
                                       El("biom:PositionVerticalCoordinateValue", "20") +
                                       El("biom:PositionThetaAngleMeasure", "30") + El("biom:MinutiaQualityValue", "40") +
                                       El("biom:MinutiaCategoryCode", "A") +
                                       El("biom:MinutiaRidgeCount", El("biom:RidgeCountReferenceIdentification", Id("2")) +
                                                                        El("biom:RidgeCountValue", "3")));
  };
  // The core's horizontal value 0100 keeps its leading zero in row 8, and the three details give
  // row 12 a choice of first minutia.
  const std::string minutiae = El(
      "itl:Minutiae",
      El("biom:MinutiaeFingerPositionCode", "1") +
          El("biom:MinutiaeFingerCorePosition", El("biom:PositionHorizontalCoordinateValue", "0100")) +
          El("itl:MinutiaeNISTStandard",
             El("biom:MinutiaeReadingSystem", El("biom:ReadingSystemName", "AFIS") +
                                                  El("biom:ReadingSystemCodingMethodCode", "U")) +
                 El("biom:MinutiaeQuantity", "7") + El("biom:MinutiaeRidgeCountIndicator", "1") + detail("1", "10") +
                 detail("2", "11") + detail("3", "12")));
  // The view number " 3 " carries spaces that row 133 must keep; the scale code sits inside
  // FingerImpressionImage.
  const std::string incits = El("biom:INCITSMinutiae", El("biom:FingerViewNumeric", " 3 ") +
                                                           El("biom:FingerImpressionImage", El("biom:ImageScaleUnitsCode", "1")) +
                                                           El("biom:MinutiaeQuantity", "9"));
  const auto efsMinutia = [](const std::string &x) {
    return El("biom:EFSMinutia", El("biom:ImageLocationHorizontalCoordinateMeasure", x) +
                                     El("biom:ImageLocationVerticalCoordinateMeasure", "2") +
                                     El("biom:EFSMinutiaCategoryCode", "E"));
  };
  // The core's elements come in a different order from the row's parts, and row 320 reads "1, 2, ,
  // 4, 5": horizontal 1, vertical 2, an empty part, radius 4 and direction uncertainty 5. So parts
  // go by element name, not by order. Likewise the delta puts horizontal 1 first and right
  // uncertainty 10 tenth.
  const std::string efs = El(
      "biom:ExtendedFeatureSetMinutiae",
      El("biom:MinutiaeCore", El("biom:ImageLocationUncertaintyRadiusMeasure", "4") +
                                  El("biom:ImageLocationVerticalCoordinateMeasure", "2") +
                                  El("biom:ImageLocationHorizontalCoordinateMeasure", "1") +
                                  El("biom:MinutiaeCoreDirectionUncertaintyValue", "5")) +
          El("biom:MinutiaeDelta", El("biom:MinutiaeDeltaDirectionRightUncertaintyValue", "10") +
                                       El("biom:ImageLocationHorizontalCoordinateMeasure", "1")) +
          efsMinutia("1") + efsMinutia("99") +
          El("biom:EFSRidgeCountItem", El("biom:MinutiaReferenceIdentification", Id("7") + El("biom:Note", "x")) +
                                           El("biom:RidgeCountValue", "5")) +
          El("biom:EFSTemporaryLine", El("biom:ImageLocationHorizontalCoordinateMeasure", "10") +
                                          El("biom:ImageLocationVerticalCoordinateMeasure", "20") +
                                          El("biom:ImageLocationHorizontalCoordinateMeasure", "30") +
                                          El("biom:ImageLocationVerticalCoordinateMeasure", "40") +
                                          El("biom:FeatureLineColorValue", "FF0000") +
                                          El("biom:FeatureLineThicknessValue", "2")) +
          El("biom:FrictionRidgeImageTonalReversalCode", "") +
          El("biom:MinutiaeDistinctiveFeature", El("biom:MinutiaeCommentText", "inner")) +
          El("biom:MinutiaeCommentText", "outer") +
          El("biom:MinutiaeFeatureDetection",
             El("biom:MinutiaeExaminer", El("nc:PersonName", El("nc:PersonGivenName", "Ann") + El("nc:PersonSurName", "Lee"))) +
                 El("biom:MinutiaeCommentText", "c")) +
          El("biom:FrictionRidgeSkeletonizedImageBinaryObject", "iVBORw0KGgo=") +
          El("biom:MinutiaeRidgeCountConfidence", El("biom:ImageLocationHorizontalCoordinateMeasure", "6")));
  const std::string annotations =
      El("biom:ProcessAnnotation", El("biom:ProcessName", "P1") + El("biom:ProcessOwnerText", "O")) +
      El("biom:ProcessAnnotation", El("biom:ProcessName", "P2")) +
      El("biom:BiometricCaptureDetail", El("biom:CaptureDeviceModelText", "M") +
                                            El("biom:CaptureDeviceIdentification", Id("D-1")));
  ASSERT_EQ(Read(Record(kMinutiae, 9, "1",
                        El("biom:MinutiaeFormatNISTStandardIndicator", "true") + minutiae + incits + efs + annotations)),
            "1");
  // Row 333 reads the reference 7 without the note nested in its identification element. Row 350
  // puts the surname before the given name. Row 902 keeps only the first annotation, so P2 appears
  // nowhere.
  const std::vector<std::pair<int, std::string>> rows = {
      {4, "true"},                       // as written, not mapped to a format letter
      {5, "U, AFIS, "},
      {6, "1"},
      {8, "0100, "},                     // a core with no vertical coordinate
      {10, "7"},                         // the count as stated
      {12, "1, 10, 20, 30, 40, A, 2, 3"},  // the first minutia alone
      {133, " 3 "},
      {130, "1"},
      {136, "9"},
      {320, "1, 2, , 4, 5"},
      {321, "1, , , , , , , , , 10"},
      {331, "1, 2, , E, , "},            // the first EFS minutia
      {333, ", 7, 5, , "},
      {335, Sep(6)},                     // coordinates directly below the container are not read
      {380, "10, 20, 10, 20, FF0000, 2"},  // both ends from the first coordinate pair
      {314, ""},
      {324, ", , inner"},
      {351, "outer"},
      {350, ", , , , Lee, Ann, , , c"},
      {372, "iVBORw0KGgo="},
      {902, ", P1, O, "},
      {903, "D-1"},
      {904, ", M, "},
  };
  for (const auto &[row, value] : rows) EXPECT_EQ(Field(9, 1, row), value) << row;
}

// Elements outside their place are not read.
TEST_F(XmlReadImages, MinutiaeRecordPlacement) {
  // Each element sits one level away from where it is read: the finger position and core inside
  // MinutiaeNISTStandard, the view number inside FingerImpressionImage with the scale code beside
  // it, the comment outside the feature set, a biom2 prefix, and the quantity at record level.
  const std::string content =
      El("itl:Minutiae", El("itl:MinutiaeNISTStandard", El("biom:MinutiaeFingerPositionCode", "1") +
                                                            El("biom:MinutiaeFingerCorePosition",
                                                               El("biom:PositionHorizontalCoordinateValue", "5")))) +
      El("biom:INCITSMinutiae", El("biom:FingerImpressionImage", El("biom:FingerViewNumeric", "2")) +
                                    El("biom:ImageScaleUnitsCode", "1")) +
      El("biom:MinutiaeCommentText", "not in the feature set") +
      El("biom:ExtendedFeatureSetMinutiae", El("biom2:MinutiaeNoCoresPresentIndicator", "true")) +
      El("biom:MinutiaeQuantity", "4");
  ASSERT_EQ(Read(Record(kMinutiae, 9, "1", content)), "1");
  for (const auto &[row, value] : std::vector<std::pair<int, std::string>>{
           {6, ""}, {8, ", "}, {10, ""}, {130, ""}, {133, ""}, {136, ""}, {325, ""}, {351, ""}})
    EXPECT_EQ(Field(9, 1, row), value) << row;
}

TEST_F(XmlReadImages, MpsSampleMinutiae) {
  // The sample is read from the test data directory as raw bytes, and must open before its one
  // transaction is read.
  std::ifstream in(std::string(CORVANE_TESTDATA_DIR) + "/xml/Sample-MPS-INT-ITransaction.xml", std::ios::binary);
  ASSERT_TRUE(in) << "sample missing";
  ASSERT_EQ(ReadXml(std::string(std::istreambuf_iterator<char>(in), {})), 1);
  // Rows expected from the sample. Row 4 reads false, and rows 12 and 141 hold only their
  // separators.
  const std::vector<std::pair<int, std::string>> rows = {
      {1, "9"},          {2, "0"},           {3, "4"},     {4, "false"},         {12, Sep(8)},
      {126, "27, 515, 001D"}, {127, "APPF, 0"}, {128, "680"}, {129, "416"},   {130, "1"},
      {131, "500"},      {132, "500"},       {133, "0"},   {134, "0"},           {135, "99, 27, 0"},
      {136, "3"},        {137, "0, 1, 1, 1, 1, 50"}, {138, "0, 0, 0, 17"}, {139, "2, 2, 2"}, {140, "2, 2, 2"},
      {141, ", "},       {300, "2, 2, 0, 0, 0, 0"}, {303, "0"}, {307, "WU, AW, O"}, {331, "0, 0, 0, E, , "}};
  for (const auto &[row, value] : rows) EXPECT_EQ(Field(9, 0, row), value) << row;
  // The overlay shows the latent image of the same IDC; a format that is not "S" draws nothing over it.
  int32_t w = 0, h = 0;
  uint8_t *rgb = nullptr;
  ASSERT_EQ(CreateImageFromRecordBinaryField(13, 0, &w, &h, &rgb), 1);
  // Three bytes per pixel, with the product widened to 64 bits before multiplying. The copy is
  // needed because the next call writes into the same w, h and rgb.
  const std::vector<uint8_t> latent(rgb, rgb + 3 * int64_t{w} * h);
  ASSERT_EQ(CreateImageFromRecordBinaryField(9, 0, &w, &h, &rgb), 1);
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3 * int64_t{w} * h), latent);
}

// Hostile values: line lengths, payloads and runs that do not match, read and rendered.
TEST_F(XmlReadImages, HostileRecords) {
  // 20000 finger codes, of which row 4 keeps the first six.
  std::string run;
  for (int i = 0; i < 20000; ++i) run += Fgp(std::to_string(i));
  // The text x wrapped in 2000 nested elements, placed as the feature set comment.
  std::string deep = "x";
  for (int i = 0; i < 2000; ++i) deep = El("biom:Nest", deep);
  // Stated sizes that do not match the payloads: line lengths at the 32-bit maximum over three
  // bytes, a negative width with 99999 height over two bytes, 65535 square over one byte, and 4096
  // square over one byte. The Type-9 record uses format S over the deeply nested comment.
  const std::string records =
      Record(kFingerprintElements[1], 4, "1",
             FingerprintImage(El("biom:FingerprintImagePosition", run) +
                              El("biom:ImageHorizontalLineLengthPixelQuantity", "2147483647") +
                              El("biom:ImageVerticalLineLengthPixelQuantity", "2147483647") +
                              El("biom:ImageCompressionAlgorithmCode", "0") + El("nc:BinaryBase64Object", Base64({1, 2, 3})))) +
      Record(kFingerprintElements[2], 5, "2",
             FingerprintImage(El("biom:ImageHorizontalLineLengthPixelQuantity", "-8") +
                              El("biom:ImageVerticalLineLengthPixelQuantity", "99999") +
                              El("biom:ImageCompressionAlgorithmCode", "1") + El("nc:BinaryBase64Object", Base64({0, 0})))) +
      Record(kUserDefined, 7, "3",
             El("biom:BiometricImage", El("biom:ImageHorizontalLineLengthPixelQuantity", "65535") +
                                           El("biom:ImageVerticalLineLengthPixelQuantity", "65535") +
                                           El("biom:ImageCompressionAlgorithmCode", "0") +
                                           El("nc:BinaryBase64Object", Base64({7})))) +
      Record(kSignature, 8, "4",
             El("biom:SignatureImage", El("biom:SignatureRepresentationCode", "0") +
                                           El("biom:ImageHorizontalLineLengthPixelQuantity", "4096") +
                                           El("biom:ImageVerticalLineLengthPixelQuantity", "4096") +
                                           El("nc:BinaryBase64Object", Base64({0xFF})))) +
      Record(kMinutiae, 9, "1", El("biom:MinutiaeFormatNISTStandardIndicator", "S") +
                                    El("biom:ExtendedFeatureSetMinutiae", El("biom:MinutiaeCommentText", deep)));
  ASSERT_EQ(Read(records), "1");
  EXPECT_EQ(Field(4, 1, 4), "0, 1, 2, 3, 4, 5");
  // The text at the bottom of the nesting is read as row 351.
  EXPECT_EQ(Field(9, 1, 351), "x");
  for (const auto &[type, idc] : std::vector<std::pair<int, int>>{{4, 1}, {5, 2}, {7, 3}, {8, 4}, {9, 1}}) {
    int32_t w = 0, h = 0;
    uint8_t *rgb = nullptr;
    // Rendering may report failure for any of these records. Only when it reports 1 is the picture
    // checked, and it must stay within 2^28 pixels.
    if (CreateImageFromRecordBinaryField(type, idc, &w, &h, &rgb) == 1) {
      EXPECT_LE(int64_t{w} * h, int64_t{1} << 28) << type;
    }
  }
}
