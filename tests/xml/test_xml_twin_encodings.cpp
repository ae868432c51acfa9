// One transaction built in both encodings gives the same answers from every query, for the fields that the
// XML encoding maps. Composite values differ only in their separators: the traditional encoding shows US and
// RS where XML shows ", ", so traditional answers are compared with those bytes replaced. Not compared: field
// 1 of every record (LEN there, RCC here), 1.002 (one number there, two parts here), 4.004 (joined with "," there
// and ", " here: its parts FGP1 ... FGP6 are compared instead) and 9.004 (a vendor label there, the format
// indicator here).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "xml_builder.h"

using namespace xmltest;
using nisttest::FixedRecord;
using nisttest::TaggedRecord;
using nisttest::TaggedRecordWithData;
using nisttest::Text;

namespace {

// Both separators of traditional composite values are tested in WithCommas, but only US is needed
// to build values, through Items.
constexpr char US = nisttest::US;

// Items of a traditional field, US between them.
std::string Items(std::initializer_list<std::string> items) {
  std::string s;
  for (const std::string &i : items) {
    // Iterating an initializer_list by reference gives references into its backing array, so
    // comparing addresses singles out the first item. Items({"APPF", "0"}) gives "APPF", US, "0",
    // and an empty list gives an empty string.
    if (&i != items.begin()) s += US;
    s += i;
  }
  return s;
}

// Each US or RS becomes the two characters ", ", and all other bytes pass through. Items({"ALG",
// "1.0"}) turns into "ALG, 1.0", which matches the XML answer. Values with neither separator come
// back unchanged.
std::string WithCommas(std::string text) {
  std::string out;
  for (const char c : text) {
    if (c == nisttest::US || c == nisttest::RS) out += ", ";
    else out += c;
  }
  return out;
}

// The 12 bytes are 4 × 3 pixels at one byte each, matching HLL 4, VLL 3 and BPX 8. The same vector
// feeds the Type-4 and Type-14 data in both encodings, directly and as Base64, so the binary
// fields and rendered images can be compared byte for byte.
const std::vector<uint8_t> kPixels = {0, 30, 60, 90, 120, 150, 180, 210, 240, 255, 128, 64};  // 4 x 3 grey

// The Type-14 fields that both encodings carry: IMP, HLL, VLL, SLC, THPS, TVPS, CGA, BPX, FGP.
const std::vector<nisttest::Field> kType14Fields = {{3, "1"}, {6, "4"}, {7, "3"}, {8, "1"}, {9, "500"}, {10, "500"},
                                                    {11, "NONE"}, {12, "8"}, {13, "2"}};

// Builds the traditional twin of Xml(). Every value here has an XML element with the same text
// there, composites apart.
std::string Traditional() {
  // Copies the pixel bytes into a string because the record builders take their data as
  // std::string.
  const std::string pixels(kPixels.begin(), kPixels.end());
  // The brace list selects std::string's initializer_list<char> constructor, so the zero bytes
  // stay inside the header instead of ending it, as they would with a C string literal.
  const std::string type4 =
      FixedRecord(4, std::string{1, 1, 2, 3, '\xFF', '\xFF', '\xFF', '\xFF', 0, 0, 4, 0, 3, 0}, pixels);
  // Composite fields use Items so their parts are US-separated. Each part corresponds, in order,
  // to a child element of the matching XML group in Xml().
  const std::string type9 = TaggedRecord(
      9, {{2, "1"}, {3, "0"}, {4, "U"}, {6, "2"}, {10, "1"}, {11, "0"},
          {126, Items({"27", "515", "001D"})}, {127, Items({"APPF", "0"})}, {128, "4"}, {129, "3"}, {130, "1"},
          {131, "500"}, {132, "500"}, {133, "0"}, {134, "2"}, {135, Items({"99", "27", "0"})}, {136, "1"},
          {137, Items({"1", "2", "1", "90", "1", "60"})}, {139, Items({"2", "1", "45"})}, {176, "OWNER"},
          {177, Items({"ALG", "1.0"})}, {178, Items({"DEV", "2"})}, {179, "contact"},
          {320, Items({"1", "2", "90", "4", "5"})}, {331, Items({"10", "20", "90", "E", "5", "6"})}, {901, "ULW"},
          {902, Items({"20200101", "PROC", "OWN", "DESC"})}, {903, "D-1"}, {904, Items({"MAKE", "MODEL", "SN"})}});
  // Field 2 carries the IDC "2" and is put ahead of the shared fields. kType14Fields alone is
  // reused by the Type14 test as the list of fields to compare.
  const std::string type14 = TaggedRecordWithData(14, [] {
    std::vector<nisttest::Field> f = {{2, "2"}};
    f.insert(f.end(), kType14Fields.begin(), kType14Fields.end());
    return f;
  }(), pixels);
  // The record list and the Type-1 fields mirror the XML ContentSummary entries (2:5, 4:1, 9:1,
  // 14:2) and the Type1 elements. This keeps the record counts and IDCs the same in both
  // encodings.
  return nisttest::Transaction(
      {{2, "5", nisttest::Type2("5", {{38, "DEU"}, {39, "M"}})}, {4, "1", type4}, {9, "1", type9}, {14, "2", type14}},
      {{4, "CAR"}, {5, "20200101"}, {7, "DAI-1"}, {8, "ORI-1"}, {9, "TCN-1"}, {11, "19.69"}, {12, "19.69"}});
}

// Builds the XML twin of Traditional(), using the same values element for element.
std::string Xml() {
  // Category, date, destination, origin, control number and the two resolutions line up with
  // traditional fields 1.004, 1.005, 1.007, 1.008, 1.009, 1.011 and 1.012.
  const std::string type1 = Type1(
      El("biom:TransactionCategoryCode", "CAR") + El("biom:TransactionDate", El("nc:Date", "20200101")) +
      El("biom:TransactionDestinationOrganization", El("nc:OrganizationIdentification", Id("DAI-1"))) +
      El("biom:TransactionOriginatingOrganization", El("nc:OrganizationIdentification", Id("ORI-1"))) +
      El("biom:TransactionControlIdentification", Id("TCN-1")) +
      El("biom:TransactionImageResolutionDetails", {El("biom:NativeScanningResolutionValue", "19.69"),
                                                    El("biom:NominalTransmittingResolutionValue", "19.69")}) +
      ContentSummary({{2, "5"}, {4, "1"}, {9, "1"}, {14, "2"}}));
  const std::string type2 = Type2("5", El("int-i:RecordSubject", {El("nc:PersonCitizenshipISO3166Alpha3Code", "DEU"),
                                                                  El("int-i:PersonSexCode", "M")}));
  // The two FingerPositionCode elements are the counterpart of the traditional finger positions.
  // The image is the same kPixels, Base64-encoded.
  const std::string type4 = Record(
      "itl:PackageHighResolutionGrayscaleImageRecord", 4, "1",
      El("biom:FingerprintImage",
         El("biom:FingerprintImageImpressionCaptureCategoryCode", "1") +
             El("biom:FingerprintImagePosition", El("biom:FingerPositionCode", "2") + El("biom:FingerPositionCode", "3")) +
             El("biom:ImageCaptureDetail", El("biom:CaptureResolutionCode", "0")) +
             El("biom:ImageHorizontalLineLengthPixelQuantity", "4") + El("biom:ImageVerticalLineLengthPixelQuantity", "3") +
             El("biom:ImageCompressionAlgorithmCode", "0") + El("nc:BinaryBase64Object", Base64(kPixels))));
  // Shortens the many identification elements whose value sits inside an Id wrapper.
  const auto id = [](const std::string &name, const std::string &v) { return El(name, Id(v)); };
  // The groups are ordered like the traditional fields 9.126 onward. For example, the
  // INCITSMinutia children 1, 2, 1, 90, 1, 60 match the six US-separated parts of 9.137.
  const std::string type9 = Record(
      "itl:PackageMinutiaeRecord", 9, "1",
      El("biom:MinutiaeImpressionCaptureCategoryCode", "0") + El("biom:MinutiaeFormatNISTStandardIndicator", "false") +
          El("itl:Minutiae", El("biom:MinutiaeFingerPositionCode", "2") +
                                 El("itl:MinutiaeNISTStandard", El("biom:MinutiaeQuantity", "1") +
                                                                    El("biom:MinutiaeRidgeCountIndicator", "0"))) +
          El("biom:INCITSMinutiae",
             id("biom:CBEFFFormatOwnerIdentification", "27") + id("biom:CBEFFFormatCategoryIdentification", "515") +
                 id("biom:CBEFFProductIdentification", "001D") +
                 El("biom:ImageCaptureDetail", El("biom:CaptureDeviceCertificationCode", "APPF") +
                                                   id("biom:CaptureDeviceIdentification", "0")) +
                 El("biom:FingerImpressionImage",
                    El("biom:ImageHorizontalLineLengthPixelQuantity", "4") +
                        El("biom:ImageVerticalLineLengthPixelQuantity", "3") + El("biom:ImageScaleUnitsCode", "1") +
                        El("biom:ImageHorizontalPixelDensityValue", "500") +
                        El("biom:ImageVerticalPixelDensityValue", "500") + El("biom:FingerPositionCode", "2")) +
                 El("biom:FingerViewNumeric", "0") +
                 El("biom:MinutiaeQuality", El("biom:QualityValue", "99") +
                                                id("biom:QualityAlgorithmVendorIdentification", "27") +
                                                id("biom:QualityAlgorithmProductIdentification", "0")) +
                 El("biom:MinutiaeQuantity", "1") +
                 El("biom:INCITSMinutia", id("biom:MinutiaIdentification", "1") +
                                              El("biom:INCITSMinutiaLocation",
                                                 El("biom:PositionHorizontalCoordinateValue", "2") +
                                                     El("biom:PositionVerticalCoordinateValue", "1") +
                                                     El("biom:ImageLocationThetaAngleMeasure", "90")) +
                                              El("biom:INCITSMinutiaCategoryCode", "1") +
                                              El("biom:MinutiaQualityValue", "60")) +
                 El("biom:FingerprintPatternCoreLocation", El("biom:PositionHorizontalCoordinateValue", "2") +
                                                               El("biom:PositionVerticalCoordinateValue", "1") +
                                                               El("biom:ImageLocationThetaAngleMeasure", "45"))) +
          El("biom:OtherMinutiae",
             El("biom:MinutiaeAlgorithmOwnerText", "OWNER") +
                 El("biom:MinutiaeAlgorithm", El("biom:MinutiaeAlgorithmName", "ALG") +
                                                  El("biom:MinutiaeAlgorithmVersionText", "1.0")) +
                 El("biom:MinutiaeCaptureDevice",
                    El("biom:CaptureDeviceName", "DEV") + El("biom:CaptureDeviceVersionText", "2")) +
                 El("biom:MinutiaeFormatContactOrganization",
                    El("nc:OrganizationPrimaryContactInformation", El("nc:ContactInformationDescriptionText", "contact")))) +
          El("biom:ExtendedFeatureSetMinutiae",
             El("biom:MinutiaeCore", El("biom:ImageLocationHorizontalCoordinateMeasure", "1") +
                                         El("biom:ImageLocationVerticalCoordinateMeasure", "2") +
                                         El("biom:MinutiaeCoreDirectionMeasure", "90") +
                                         El("biom:ImageLocationUncertaintyRadiusMeasure", "4") +
                                         El("biom:MinutiaeCoreDirectionUncertaintyValue", "5")) +
                 El("biom:EFSMinutia", El("biom:ImageLocationHorizontalCoordinateMeasure", "10") +
                                           El("biom:ImageLocationVerticalCoordinateMeasure", "20") +
                                           El("biom:ImageLocationThetaAngleMeasure", "90") +
                                           El("biom:EFSMinutiaCategoryCode", "E") +
                                           El("biom:ImageLocationUncertaintyRadiusMeasure", "5") +
                                           El("biom:MinutiaDirectionUncertaintyValue", "6"))) +
          El("biom:MinutiaeUniversalLatentWorkstationAnnotationText", "ULW") +
          El("biom:ProcessAnnotation", El("biom:ProcessUTCDate", El("nc:DateTime", "20200101")) +
                                           El("biom:ProcessName", "PROC") + El("biom:ProcessOwnerText", "OWN") +
                                           El("biom:ProcessDescriptionText", "DESC")) +
          El("biom:BiometricCaptureDetail", id("biom:CaptureDeviceIdentification", "D-1") +
                                                El("biom:CaptureDeviceMakeText", "MAKE") +
                                                El("biom:CaptureDeviceModelText", "MODEL") +
                                                El("biom:CaptureDeviceSerialNumberText", "SN")));
  // The children carry the same values as kType14Fields: impression 1, 4 × 3 pixels, scale 1, 500
  // × 500, "NONE", 8 bits and position 2.
  const std::string type14 = Record(
      "itl:PackageFingerprintImageRecord", 14, "2",
      El("biom:FingerImpressionImage",
         El("biom:FingerprintImageImpressionCaptureCategoryCode", "1") +
             El("biom:ImageHorizontalLineLengthPixelQuantity", "4") + El("biom:ImageVerticalLineLengthPixelQuantity", "3") +
             El("biom:ImageScaleUnitsCode", "1") + El("biom:ImageHorizontalPixelDensityValue", "500") +
             El("biom:ImageVerticalPixelDensityValue", "500") + El("biom:ImageCompressionAlgorithmText", "NONE") +
             El("biom:ImageBitsPerPixelQuantity", "8") + El("biom:FingerPositionCode", "2") +
             El("nc:BinaryBase64Object", Base64(kPixels))));
  // Records are packaged in the order the ContentSummary lists them.
  return Package(type1 + type2 + type4 + type9 + type14);
}

// Names one field by record type, IDC and field number, as the C API calls take them.
struct Query {
  int type, idc, field;
};

// Every answer a host can get about the queried fields: value, mnemonic, description, the value by mnemonic.
std::vector<std::string> FieldAnswers(const std::vector<Query> &queries) {
  std::vector<std::string> out;
  for (const Query &q : queries) {
    // The mnemonic is read once and reused for the by-name lookup, with field number -1. A wrong
    // mnemonic therefore also shows up as a wrong value in that lookup.
    const std::string name = Text(ReadRecordTxtFieldName(q.type, q.idc, q.field));
    // Each query gives one line: type.field, the mnemonic, the value, the value found by mnemonic,
    // the description and the description size. Only the values go through WithCommas;
    // descriptions must match byte for byte.
    out.push_back(std::to_string(q.type) + "." + std::to_string(q.field) + " " + name + "=" +
                  WithCommas(Field(q.type, q.idc, q.field)) + " | " + WithCommas(Field(q.type, q.idc, -1, name.c_str())) +
                  " | " + Text(ReadRecordTxtFieldDescription(q.type, q.idc, q.field, "")) + " | " +
                  std::to_string(ReadSizeOfRecordTxtFieldDescription(q.type, q.idc, q.field, "")));
  }
  return out;
}

// Collects the record-level answers: existence, count, the IDC that ReadIDCofRecord gives for 1,
// the binary field and the rendered image.
std::vector<std::string> RecordAnswers(int type, int idc) {
  std::vector<std::string> out = {std::to_string(CheckIfRecordTypeExists(type)), std::to_string(ReadNumberOfRecords(type)),
                                  std::to_string(ReadIDCofRecord(type, 1))};
  const std::vector<uint8_t> data = Binary(type, idc);
  out.emplace_back(data.begin(), data.end());
  // Width and height start at 0 so the answer stays predictable if a failed render leaves them
  // untouched.
  int32_t w = 0, h = 0;
  uint8_t *rgb = nullptr;
  const int32_t rendered = CreateImageFromRecordBinaryField(type, idc, &w, &h, &rgb);
  out.push_back(std::to_string(rendered) + " " + std::to_string(w) + "x" + std::to_string(h));
  // RGB bytes are appended only after a successful render, at 3 bytes per pixel; a 4 × 3 image
  // gives 36. The int64_t keeps the product from overflowing int.
  if (rendered == 1) out.emplace_back(rgb, rgb + 3 * int64_t{w} * h);
  return out;
}

class TwinEncodings : public testing::Test {
 protected:
  void SetUp() override { SetCorvaneErrorReportMode(0); }

  // The answers of `ask` from the traditional and then from the XML transaction.
  template <typename Ask>
  static std::pair<std::vector<std::string>, std::vector<std::string>> Both(Ask ask) {
    // An empty pair signals a failed read. Each test catches this through
    // ASSERT_FALSE(traditional.empty()), and a failed XML read empties both answers.
    if (nisttest::Read(Traditional()) != 1) return {};
    // The traditional answers are copied out before ReadXml, because `ask` queries whichever
    // transaction is held and the XML read replaces it.
    auto traditional = ask();
    if (ReadXml(Xml()) != 1) return {};
    return {traditional, ask()};
  }
};

// Expands one record's field numbers into queries that share its type and IDC.
std::vector<Query> Fields(int type, int idc, std::initializer_list<int> fields) {
  std::vector<Query> q;
  for (int f : fields) q.push_back({type, idc, f});
  return q;
}

}  // namespace

TEST_F(TwinEncodings, Type1AndType2) {
  // Field 1.003 is left out here and checked by value alone below.
  std::vector<Query> queries = Fields(1, 0, {4, 5, 7, 8, 9, 11, 12});
  for (const Query &q : Fields(2, 5, {2, 38, 39})) queries.push_back(q);
  const auto [traditional, xml] = Both([&] {
    std::vector<std::string> a = FieldAnswers(queries);
    a.push_back(WithCommas(Field(1, 0, 3)));  // its description names the transaction's content differently
    // The Type-2 record of IDC 5 has no image, so its binary and render answers must agree as
    // well.
    for (const std::string &r : RecordAnswers(2, 5)) a.push_back(r);
    return a;
  });
  ASSERT_FALSE(traditional.empty());
  EXPECT_EQ(xml, traditional);
}

// Fields 2, 3 and 5 to 8 are compared through FieldAnswers, while 4.004 is checked only through
// its parts.
TEST_F(TwinEncodings, Type4) {
  const auto [traditional, xml] = Both([] {
    std::vector<std::string> a = FieldAnswers(Fields(4, 1, {2, 3, 5, 6, 7, 8}));
    // The parts are compared raw, without WithCommas, since each one is a single item.
    for (const char *part : {"FGP1", "FGP2", "FGP3", "FGP4", "FGP5", "FGP6", "GCA", "ISR"})
      a.push_back(std::string(part) + "=" + Field(4, 1, -1, part));
    for (const std::string &r : RecordAnswers(4, 1)) a.push_back(r);
    return a;
  });
  ASSERT_FALSE(traditional.empty());
  EXPECT_EQ(xml, traditional);
}

// Covers every Type-9 field that Traditional() sets except 9.004, including the composites 126,
// 127, 135, 137, 139, 177, 178, 320, 331, 902 and 904.
TEST_F(TwinEncodings, Type9) {
  const auto [traditional, xml] = Both([] {
    std::vector<std::string> a = FieldAnswers(Fields(9, 1, {2, 3, 6, 10, 11, 126, 127, 128, 129, 130, 131, 132, 133, 134,
                                                            135, 136, 137, 139, 176, 177, 178, 179, 320, 331, 901, 902,
                                                            903, 904}));
    // The overlay: the Type-4 image of the same IDC; neither format is the standard one, so nothing is drawn.
    for (const std::string &r : RecordAnswers(9, 1)) a.push_back(r);
    return a;
  });
  ASSERT_FALSE(traditional.empty());
  EXPECT_EQ(xml, traditional);
}

TEST_F(TwinEncodings, Type14) {
  // Reads the XML transaction alone first. If the Type-14 mapping is absent, the test then stops
  // with a plain message instead of a long mismatch from Both.
  ASSERT_EQ(ReadXml(Xml()), 1);
  ASSERT_FALSE(Field(14, 2, 3).empty()) << "the Type-14 fields do not read back from the XML encoding";
  std::vector<int> fields;
  // The field numbers come from kType14Fields, so a field added there is compared here too.
  for (const nisttest::Field &f : kType14Fields) fields.push_back(f.number);
  const auto [traditional, xml] = Both([&] {
    std::vector<std::string> a;
    // Raw values are listed first, without separator replacement. None of these Type-14 fields is
    // a composite, so they must match exactly.
    for (int f : fields) a.push_back(std::to_string(f) + "=" + Field(14, 2, f));
    for (const std::string &s : FieldAnswers(Fields(14, 2, {2, 3, 6, 7, 8, 9, 10, 11, 12, 13}))) a.push_back(s);
    // The rendered answer compares the 4 × 3 grey image decoded from each encoding.
    for (const std::string &r : RecordAnswers(14, 2)) a.push_back(r);
    return a;
  });
  ASSERT_FALSE(traditional.empty());
  EXPECT_EQ(xml, traditional);
}
