// The whole-record text of a record read from the XML encoding reads as that of the same record in the
// traditional encoding: the same field codes on the same lines, and the same values for the fields that
// both encodings carry as one element.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/nist_builder.h"
#include "xml_builder.h"

namespace {

// One value a test record carries: its field number in the traditional encoding, and the element
// path in the XML encoding that holds the same text.
struct Value {
  int field;
  const char *path;  // below the record element, levels separated by '/'
  std::string text;
};

// One record type to compare: the record element that wraps it in the package, and the values
// written into both encodings.
struct Case {
  int type;
  const char *element;
  std::vector<Value> values;
};

// The element for `path` holding `text`.
std::string Nest(const std::string &path, const std::string &text) {
  // Recurses once per slash, so "a/b" with "x" gives <a><b>x</b></a>; a path without a slash gives
  // a single element holding the text.
  const size_t slash = path.find('/');
  if (slash == std::string::npos) return xmltest::El(path, text);
  return xmltest::El(path.substr(0, slash), Nest(path.substr(slash + 1), text));
}

std::vector<std::string> Lines(const char *text) {
  std::vector<std::string> lines;
  // A null export reads as no lines, so the size assertions below fail instead of the stream
  // reading from null.
  std::istringstream in(text ? text : "");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The field code is the text before the first comma; a line without a comma is its own code.
std::string Code(const std::string &line) { return line.substr(0, line.find(',')); }

// The export of (type, 1) after reading `bytes`.
std::vector<std::string> ExportAfterRead(const std::string &bytes, int type) {
  // The reader takes a non-const pointer, so it gets a copy of exactly the bytes' size; a failed
  // read is recorded, but the export is still taken and compared.
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  EXPECT_EQ(ReadNISTFromMemory(copy.data(), static_cast<int32_t>(copy.size())), 1);
  return Lines(ReadRecordExportedTxtFields(type, 1));
}

}  // namespace

TEST(XmlWholeRecordText, ReadsAsTheTraditionalRecord) {
  SetCorvaneErrorReportMode(0);
  const char *hash = "biom:ImageHashValue";
  const std::vector<Case> cases = {
      {10, "itl:PackageFacialAndSMTImageRecord",
       {{6, "biom:FaceImage/biom:ImageHorizontalLineLengthPixelQuantity", "640"},
        {20, "biom:FaceImage/biom:FaceImageSubjectPoseCode", "F"},
        {200, "itl:UserDefinedFields", "u"}, {996, hash, "ab"}}},
      {11, "itl:PackageVoiceDataRecord",
       {{9, "biom:ForensicInvestigatoryVoiceDetail/biom:RecordCreationDate", "20200101"},
        {100, "itl:UserDefinedFields", "u"}, {996, "biom:DigitalAudioRecordHashValue", "ab"}}},
      {12, "itl:PackageForensicDentalDataRecord",
       {{20, "biom:ForensicDentalOralDetail/biom:ForensicDentalCommentText", "c"}, {200, "itl:UserDefinedFields", "u"},
        {996, hash, "ab"}}},
      {13, "itl:PackageLatentImageRecord", {{20, "biom:FrictionRidgeImage/biom:ImageCommentText", "c"}, {996, hash, "ab"}}},
      {14, "itl:PackageFingerprintImageRecord",
       {{6, "biom:FingerImpressionImage/biom:ImageHorizontalLineLengthPixelQuantity", "500"},
        {20, "biom:FingerImpressionImage/biom:ImageCommentText", "c"}, {200, "itl:UserDefinedFields", "u"}, {996, hash, "ab"}}},
      {15, "itl:PackagePalmprintImageRecord", {{200, "itl:UserDefinedFields", "u"}, {996, hash, "ab"}}},
      {16, "itl:PackageUserDefinedTestingImageRecord", {{3, "biom:TestImage/nc:BinaryDescriptionText", "t"}, {996, hash, "ab"}}},
      {17, "itl:PackageIrisImageRecord", {{3, "biom:IrisImage/biom:IrisEyePositionCode", "1"}, {996, hash, "ab"}}},
      {18, "itl:PackageDNARecord",
       {{5, "biom:DNASample/biom:DNAAnalysisQuantityCode", "1"}, {22, "biom:DNASample/biom:DNACommentText", "c"},
        {200, "itl:UserDefinedFields", "u"}, {992, "biom:Type2CrossReferenceIdentification/nc:IdentificationID", "1"}}},
      {19, "itl:PackagePlantarImageRecord", {{996, hash, "ab"}, {200, "itl:UserDefinedFields", "u"}}},
      {20, "itl:PackageSourceRepresentationRecord", {{3, "biom:SourceRecordCardinalityCode", "D"}, {100, "itl:UserDefinedFields", "u"}}},
      {21, "itl:PackageAssociatedContextRecord", {{20, "biom:ContextCommentText", "c"}, {996, hash, "ab"}}},
      {22, "itl:PackageNonPhotographicImageryRecord",
       {{6, "biom:NonPhotographicImageryDetail/biom:ImageCategoryCode", "X"}, {996, hash, "ab"}}},
      {98, "itl:PackageInformationAssuranceRecord",
       {{3, "biom:AssuranceFormatOwnerIdentification/nc:IdentificationID", "0F"}, {200, "itl:UserDefinedFields", "u"}}},
      {99, "itl:PackageCBEFFBiometricDataRecord", {{101, "biom:CBEFFImage/biom:CBEFFCategoryCode", "8"}, {996, hash, "ab"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "Type " << c.type);
    // Field 2 carries "1", the same IDC that Record writes into the XML record, so the traditional
    // and XML exports describe matching records.
    std::vector<nisttest::Field> fields = {{2, "1"}};
    // One element per first level, holding the values below it in order.
    std::vector<std::pair<std::string, std::string>> tops;
    for (const Value &v : c.values) {
      fields.push_back({v.field, v.text});
      const std::string path = v.path;
      const size_t slash = path.find('/');
      const std::string top = path.substr(0, slash);
      // With no slash, the text goes straight into the top element; otherwise the rest of the path
      // is nested inside it.
      const std::string inner = slash == std::string::npos ? v.text : Nest(path.substr(slash + 1), v.text);
      // A value joins only the previous entry, and only when its top element matches, so values
      // under one image or detail element must be listed next to each other. Type 14's fields 6
      // and 20 thus share one biom:FingerImpressionImage instead of producing two.
      if (slash != std::string::npos && !tops.empty() && tops.back().first == top) tops.back().second += inner;
      else tops.emplace_back(top, inner);
    }
    std::string content;
    for (const auto &[top, inner] : tops) content += xmltest::El(top, inner);
    const std::vector<std::string> traditional =
        ExportAfterRead(nisttest::Transaction({{c.type, "1", nisttest::TaggedRecord(c.type, fields)}}), c.type);
    const std::vector<std::string> xml = ExportAfterRead(
        xmltest::Package(xmltest::Type1("") + xmltest::Record(c.element, c.type, "1", content)), c.type);
    ASSERT_EQ(xml.size(), traditional.size());
    // More than two lines means at least the header, the IDC line and one further field.
    ASSERT_GT(xml.size(), 2u);
    // Line 0 is the record header: "LEN" in the one encoding, "RCC" in the other.
    for (size_t i = 1; i < xml.size(); ++i) EXPECT_EQ(Code(xml[i]), Code(traditional[i])) << "line " << i;
    EXPECT_EQ(xml[1], traditional[1]);
    for (const Value &v : c.values) {
      // Relies on the export putting field n on line n-1, so field 996 is read from index 995.
      const size_t line = static_cast<size_t>(v.field) - 1;
      EXPECT_EQ(xml[line], traditional[line]) << "field " << v.field;
      // Beyond matching the traditional line, the value must come through unchanged: field 6 of
      // Type 10 must read as its code, a comma and "640".
      EXPECT_EQ(xml[line], Code(xml[line]) + "," + v.text);
    }
  }
}
