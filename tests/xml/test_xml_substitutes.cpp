// The deprecated itl: elements that the exchange schema lets stand in place of biom: elements (substitution
// groups), and the INT-I profile's int-i: names: a document written with them reads, renders and edits as
// its twin written with the standard names, and a document holding both reads the standard one.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/capi_helpers.h"
#include "common/image_makers.h"
#include "xml_edit_helpers.h"
#include "xml_field_checks.h"

using namespace xmltest;
using nisttest::LastError;

namespace {

// The substitution groups of the exchange schema: each itl: element may replace the biom: one.
const std::vector<std::pair<std::string, std::string>> kSubstitutes = {
    {"biom:FingerImpressionImage", "itl:FingerprintImage"},
    {"biom:FaceImage", "itl:FaceImage"},
    {"biom:IrisImage", "itl:IrisImage"},
    {"biom:PalmprintImage", "itl:PalmprintImage"},
    {"biom:TestImage", "itl:TestImage"},
    {"biom:FingerprintImageFingerMissing", "itl:FingerprintImageFingerMissing"},
    {"biom:FingerprintImageQuality", "itl:FingerprintImageQuality"},
    {"biom:FingerprintImageSegmentPositionSquare", "itl:FingerprintImageSegmentPositionSquare"},
    {"biom:FingerprintImageSegmentPositionPolygon", "itl:FingerprintImageSegmentPositionPolygon"},
    {"biom:PalmprintImageQuality", "itl:PalmprintImageQuality"},
    {"biom:FingerMissingCode", "itl:FingerMissingCode"},
    {"biom:PositionPolygonVertex", "itl:PositionPolygonVertex"},
    {"biom:PositionPolygonVertexQuantity", "itl:PositionPolygonVertexQuantity"},
    {"biom:IrisDiameterPixelQuantity", "itl:IrisDiameterPixelQuantity"},
    {"biom:FaceImageAcquisitionSource", "itl:FaceImageAcquisitionSource"},
    {"biom:CaptureSourceDescriptionText", "itl:CaptureSourceDescriptionText"},
};

// Builds the deprecated twin of a whole standard document from the pairs above; the tests check
// that the result no longer holds biom:FingerImpressionImage, so each pair's first name gives way
// to its second, nested groups included.
std::string Substituted(const std::string &xml) { return Rename(xml, kSubstitutes); }

// Every answer of the record: fields 1 to 999 by number, and its binary data.
struct Answers {
  // Indexed from zero, so fields[i] holds field i + 1; fields[5] is field 6, for example.
  std::vector<std::string> fields;
  std::vector<uint8_t> data;
  // The defaulted comparison counts two records as equal only when all 999 field answers and the
  // binary data match.
  bool operator==(const Answers &) const = default;
};
// Asks whichever document the last ReadXml call left held, so a caller must read first and take
// the answers before reading the next document.
Answers AnswersOf(int type, int idc) {
  Answers a;
  for (int f = 1; f <= 999; ++f) a.fields.push_back(Field(type, idc, f));
  a.data = Binary(type, idc);
  return a;
}
// The fields that differ, for the failure message.
std::string Differences(const Answers &a, const Answers &b) {
  // Walks a's fields by index, so both sides need the same count; AnswersOf always gives 999. A
  // mismatch on field 6 appears as " 6: [16] vs [8]".
  std::string out;
  for (size_t i = 0; i < a.fields.size(); ++i)
    if (a.fields[i] != b.fields[i]) out += " " + std::to_string(i + 1) + ": [" + a.fields[i] + "] vs [" + b.fields[i] + "]";
  // Binary data is only flagged as different, never printed, so large payloads stay out of the
  // message.
  if (a.data != b.data) out += " binary data";
  return out;
}

// The function-local static is built once, on first use, and shared by every test; its 16 by 12
// size matches the line lengths written into Type14Record and the tw and th checks.
const nisttest::ImageBytes &Jp2() {
  static const nisttest::ImageBytes bytes = nisttest::MakeJpeg2000(16, 12);
  return bytes;
}

// A Type-14 record whose image is a lossless JPEG 2000 picture, with the image's groups that have substitutes.
std::string Type14Record() {
  // Each nested group here has an itl: substitute in kSubstitutes, so Substituted renames it along
  // with the image element. The missing-finger group, the square segment, the quality and the
  // polygon answer fields 18, 21, 24 and 25.
  return Record("itl:PackageFingerprintImageRecord", 14, "1",
                El("biom:FingerImpressionImage",
                   {PayloadElement(Jp2()), El("biom:FingerprintImageImpressionCaptureCategoryCode", "0"),
                    El("biom:ImageHorizontalLineLengthPixelQuantity", "16"),
                    El("biom:ImageVerticalLineLengthPixelQuantity", "12"), El("biom:ImageScaleUnitsCode", "1"),
                    El("biom:ImageHorizontalPixelDensityValue", "500"), El("biom:ImageVerticalPixelDensityValue", "500"),
                    El("biom:ImageCompressionAlgorithmText", "JP2L"), El("biom:ImageBitsPerPixelQuantity", "8"),
                    El("biom:FingerPositionCode", "2"),
                    El("biom:FingerprintImageFingerMissing",
                       {El("biom:FingerPositionCode", "3"), El("biom:FingerMissingCode", "XX")}),
                    El("biom:FingerprintImageSegmentPositionSquare",
                       {El("biom:FingerPositionCode", "2"), El("biom:SegmentLeftHorizontalCoordinateValue", "1"),
                        El("biom:SegmentRightHorizontalCoordinateValue", "15"),
                        El("biom:SegmentTopVerticalCoordinateValue", "1"),
                        El("biom:SegmentBottomVerticalCoordinateValue", "11")}),
                    El("biom:FingerprintImageQuality",
                       {El("biom:FingerPositionCode", "2"), El("biom:QualityValue", "80"),
                        El("biom:QualityAlgorithmVendorIdentification", Id("V1")),
                        El("biom:QualityAlgorithmProductIdentification", Id("P1"))}),
                    El("biom:FingerprintImageSegmentPositionPolygon",
                       {El("biom:FingerPositionCode", "2"), El("biom:PositionPolygonVertexQuantity", "3"),
                        El("biom:PositionPolygonVertex", {El("biom:PositionHorizontalCoordinateValue", "1"),
                                                          El("biom:PositionVerticalCoordinateValue", "2")}),
                        El("biom:PositionPolygonVertex", {El("biom:PositionHorizontalCoordinateValue", "9"),
                                                          El("biom:PositionVerticalCoordinateValue", "3")}),
                        El("biom:PositionPolygonVertex", {El("biom:PositionHorizontalCoordinateValue", "5"),
                                                          El("biom:PositionVerticalCoordinateValue", "10")})})}));
}

// The picture as three planes; empty when rendering fails.
std::vector<uint8_t> Picture(int type, int idc, int &w, int &h) {
  // Stays null if the call fails, so the check below also catches a success that hands back no
  // buffer.
  uint8_t *rgb = nullptr;
  w = h = 0;
  if (CreateImageFromRecordBinaryField(type, idc, &w, &h, &rgb) != 1 || !rgb) return {};
  // The buffer holds three full planes one after another, so its length is 3 * w * h; the size_t
  // casts keep that product out of int arithmetic.
  return std::vector<uint8_t>(rgb, rgb + 3 * static_cast<size_t>(w) * static_cast<size_t>(h));
}

class Substitutes : public testing::Test {
 protected:
  // Error reports are set to mode 0 before each test.
  void SetUp() override { SetCorvaneErrorReportMode(0); }
  // The version is reset to 2000, 0 after each test, so every later test starts from it.
  void TearDown() override { SetAnsiNistItlVersion(2000, 0); }
};

}  // namespace

// The itl:FingerprintImage record gives the payload, the image fields and the picture of its biom twin, and
// takes the same edits into its own elements.
TEST_F(Substitutes, Type14FingerprintImageReadsRendersAndEditsLikeItsTwin) {
  // If the JPEG 2000 maker failed, every comparison below would compare empty data, so the test
  // stops here.
  ASSERT_FALSE(Jp2().empty());
  const std::string standard = Package(Type1("") + Type14Record()), deprecated = Substituted(standard);
  // Shows that the rename reached the image element itself, so the deprecated read cannot fall
  // back on a biom: element.
  ASSERT_EQ(deprecated.find("biom:FingerImpressionImage"), std::string::npos);

  ASSERT_EQ(ReadXml(standard), 1) << LastError();
  // The twin's answers are taken now, because reading the deprecated document below replaces the
  // held document.
  const Answers twin = AnswersOf(14, 1);
  int tw = 0, th = 0;
  const std::vector<uint8_t> twinPicture = Picture(14, 1, tw, th);
  // What the standard document holds, as built above.
  EXPECT_EQ(twin.data, Jp2());
  // fields[5] is field 6, the horizontal line length, and fields[10] is field 11, the compression.
  EXPECT_EQ(twin.fields[5], "16");
  EXPECT_EQ(twin.fields[10], "JP2L");
  EXPECT_EQ(twin.fields[17], "3, XX");
  EXPECT_EQ(twin.fields[20], "2, 1, 15, 1, 11");
  EXPECT_EQ(twin.fields[23], "2, 80, V1, P1");
  // Field 25 gives the position code and the vertex count, then the horizontal coordinates of the
  // vertices (1, 9, 5), then the vertical ones (2, 3, 10).
  EXPECT_EQ(twin.fields[24], "2, 3, 1, 9, 5, 2, 3, 10");
  // The picture is the lossless image.
  ASSERT_EQ(tw, 16);
  ASSERT_EQ(th, 12);
  // The planes are stored one after another: plane 1, row 2, column 3 sits at (1 * 12 + 2) * 16 +
  // 3 = 227. Each plane must equal the lossless source pixel.
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x)
      for (int plane = 0; plane < 3; ++plane)
        ASSERT_EQ(twinPicture[static_cast<size_t>((plane * th + y) * tw + x)], nisttest::Pixel(x, y)) << x << "," << y;

  ASSERT_EQ(ReadXml(deprecated), 1) << LastError();
  const Answers read = AnswersOf(14, 1);
  // Compares all 999 fields and the data in one step, and lists any differing fields when it
  // fails.
  EXPECT_TRUE(read == twin) << Differences(read, twin);
  int w = 0, h = 0;
  EXPECT_EQ(Picture(14, 1, w, h), twinPicture);

  // The same edits on both: the written documents differ only in the substitutes' names.
  const auto edit = [] {
    // EXPECT rather than ASSERT lets the lambda run all five edits even after one fails. The item
    // names pick a subfield, so field 24's quality value becomes 77 and the vendor and product are
    // kept.
    EXPECT_EQ(InsertRecordTxtField(14, 1, 24, "FQM_QVU", "77"), 1) << LastError();
    EXPECT_EQ(InsertRecordTxtField(14, 1, 13, "FGP", "4"), 1) << LastError();
    EXPECT_EQ(InsertRecordTxtField(14, 1, 25, "ASEG_NOP", "4"), 1) << LastError();
    EXPECT_EQ(InsertRecordTxtField(14, 1, 18, "AMP_ABC", "UP"), 1) << LastError();
    EXPECT_EQ(InsertRecordTxtField(14, 1, 20, "COM", "edited"), 1) << LastError();
  };
  // The standard document is read again to throw away the read of the deprecated one, so both edit
  // runs start from unedited bytes.
  ASSERT_EQ(ReadXml(standard), 1);
  edit();
  const Answers twinEdited = AnswersOf(14, 1);
  const std::string twinWritten = HeldBytes();
  // Field 24 changes only in its second part; field 13, the finger position, now answers 4.
  EXPECT_EQ(twinEdited.fields[23], "2, 77, V1, P1");
  EXPECT_EQ(twinEdited.fields[12], "4");

  ASSERT_EQ(ReadXml(deprecated), 1);
  edit();
  const Answers edited = AnswersOf(14, 1);
  // The edited answers of the deprecated document must match those of the edited standard one.
  EXPECT_TRUE(edited == twinEdited) << Differences(edited, twinEdited);
  const std::string written = HeldBytes();
  EXPECT_EQ(written.find("biom:FingerImpressionImage"), std::string::npos) << "no second image element is made";
  // Byte equality with the renamed standard output shows that every edit landed inside the itl:
  // elements and changed nothing else.
  EXPECT_EQ(written, Substituted(twinWritten));
  // Text edits must leave the rendered picture as it was.
  EXPECT_EQ(Picture(14, 1, w, h), twinPicture);
}

// Each image element with a substitute, in the record type that reads it: the same answers with either name.
TEST_F(Substitutes, EveryImageElementReadsAsItsTwin) {
  // Five bytes fit the 5 by 1 size declared below with compression NONE.
  const std::vector<uint8_t> payload = {1, 2, 3, 4, 5};
  const std::string size = El("biom:ImageHorizontalLineLengthPixelQuantity", "5") +
                           El("biom:ImageVerticalLineLengthPixelQuantity", "1") +
                           El("biom:ImageCompressionAlgorithmText", "NONE");
  struct Case {
    int type;
    std::string record;
  };
  // Covers Types 10, 13, 15, 16 and 17, each with its own image element and the nested groups that
  // have substitutes, such as the face acquisition source and the polygon vertex.
  const std::vector<Case> cases = {
      {10, Record("itl:PackageFacialAndSMTImageRecord", 10, "1",
                  El("biom:FaceImage", {PayloadElement(payload), size,
                                        El("biom:FaceImageAcquisitionSource",
                                           {El("biom:CaptureSourceCode", "STATIC"),
                                            El("biom:CaptureSourceDescriptionText", "camera")}),
                                        El("biom:FaceImageBoundary",
                                           {El("biom:FaceImageBoundaryShapeCode", "P"),
                                            El("biom:PositionPolygonVertexQuantity", "1"),
                                            El("biom:PositionPolygonVertex",
                                               {El("biom:PositionHorizontalCoordinateValue", "4"),
                                                El("biom:PositionVerticalCoordinateValue", "6")})})}))},
      {13, Record("itl:PackageLatentImageRecord", 13, "1",
                  El("biom:FingerImpressionImage",
                     {PayloadElement(payload), size, El("biom:FingerPositionCode", "7"),
                      El("biom:FingerprintImageQuality", {El("biom:FingerPositionCode", "7"), El("biom:QualityValue", "50")})}))},
      {15, Record("itl:PackagePalmprintImageRecord", 15, "1",
                  El("biom:PalmprintImage",
                     {PayloadElement(payload), size, El("biom:PalmPositionCode", "21"),
                      El("biom:PalmprintImageQuality", {El("biom:PalmPositionCode", "21"), El("biom:QualityValue", "60")})}))},
      {16, Record("itl:PackageUserDefinedTestingImageRecord", 16, "1",
                  El("biom:TestImage", {PayloadElement(payload), size, El("nc:BinaryDescriptionText", "test")}))},
      {17, Record("itl:PackageIrisImageRecord", 17, "1",
                  El("biom:IrisImage", {PayloadElement(payload), size, El("biom:IrisEyePositionCode", "1"),
                                        El("biom:IrisDiameterPixelQuantity", "210")}))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type));
    const std::string standard = Package(Type1("") + c.record), deprecated = Substituted(standard);
    // If the rename changed nothing, the comparison below would pass trivially, so the test stops.
    ASSERT_NE(deprecated, standard);
    ASSERT_EQ(ReadXml(standard), 1) << LastError();
    const Answers twin = AnswersOf(c.type, 1);
    // The standard read must give back the payload byte for byte before it serves as the twin.
    EXPECT_EQ(twin.data, payload);
    ASSERT_EQ(ReadXml(deprecated), 1) << LastError();
    const Answers read = AnswersOf(c.type, 1);
    EXPECT_TRUE(read == twin) << Differences(read, twin);
  }
}

// A record holding both names reads the standard element, and is edited there.
TEST_F(Substitutes, StandardNameWinsOverItsSubstitute) {
  const std::string image = El("biom:FingerPositionCode", "2") + El("biom:ImageCommentText", "standard");
  // The substitute element comes first and the standard one second, so the reader's choice cannot
  // come from document order alone.
  const std::string both = Package(Type1("") + Record("itl:PackageFingerprintImageRecord", 14, "1",
                                          Substituted(El("biom:FingerImpressionImage",
                                                         El("biom:FingerPositionCode", "9") +
                                                             El("biom:ImageCommentText", "deprecated"))) +
                                              El("biom:FingerImpressionImage", image)));
  ASSERT_EQ(ReadXml(both), 1) << LastError();
  // Both answers come from the second, standard element: finger position 2, not 9.
  EXPECT_EQ(Field(14, 1, 13), "2");
  EXPECT_EQ(Field(14, 1, 20), "standard");
  // The edit must go into the same standard element that the reader chose; the checks below show
  // the itl: copy still holds "deprecated".
  ASSERT_EQ(InsertRecordTxtField(14, 1, 20, "COM", "new"), 1) << LastError();
  EXPECT_EQ(Field(14, 1, 20), "new");
  EXPECT_EQ(Field(14, 1, 13), "2");
  Parsed p;
  const pugi::xml_node record = p.Record("itl:PackageFingerprintImageRecord", 1);
  EXPECT_EQ(At(record, "biom:FingerImpressionImage/biom:ImageCommentText"), "new");
  EXPECT_EQ(At(record, "itl:FingerprintImage/biom:ImageCommentText"), "deprecated");
}

namespace {

// A transaction in the INT-I profile's style: its Type-1 category and organisations and its Type-2 detail
// under the int-i: names, its dates as "nc:Date".
std::string IntiTransaction() {
  // Category and organisations use int-i: names. ContentSummary lists one Type-2 record with IDC
  // 0, the IDC the Type-2 record below carries.
  const std::string type1 = Type1(
      El("int-i:TransactionCategoryCode", "CRM") + El("biom:TransactionDate", El("nc:Date", "2020-01-01")) +
      El("int-i:TransactionDestinationOrganization",
         {El("nc:OrganizationIdentification", Id("DAI1")), El("nc:OrganizationName", "Dest")}) +
      El("int-i:TransactionOriginatingOrganization",
         {El("nc:OrganizationIdentification", Id("ORI1")), El("nc:OrganizationName", "Orig")}) +
      El("biom:TransactionControlIdentification", Id("TCN1")) + ContentSummary({{2, "0"}}));
  // Maps onto Type-2 fields: the metadata creation date gives field 4, the case identifier field
  // 8, the activity date field 19, the offence field 54 and the subject fields 30, 35, 38 and 39.
  const std::string detail =
      El("int-i:RecordMetadata", {El("int-i:RecordCreationDate", El("nc:Date", "2020-01-02")),
                                  El("int-i:LatentCaseEvidenceIdentifier", "SQN1")}) +
      El("int-i:RecordActivity", El("biom:RecordCreationDate", El("nc:Date", "2020-01-03"))) +
      El("int-i:RecordOffence", El("int-i:OffenceDescriptionText", "theft")) +
      El("int-i:RecordSubject", {El("int-i:PersonName", {El("nc:PersonGivenName", "Ann"), El("nc:PersonSurName", "Lee")}),
                                 El("nc:PersonBirthDate", El("nc:Date", "1980-02-03")),
                                 El("nc:PersonCitizenshipISO3166Alpha3Code", "FRA"), El("int-i:PersonSexCode", "F")});
  // The detail sits in int-i:DomainDefinedDescriptiveDetail and not in the itl: element; the end
  // of the edit test checks that the itl: element is never made.
  return Package(type1 + El("itl:PackageDescriptiveTextRecord",
                            {Rcc("2"), Idc("0"),
                             El("itl:UserDefinedDescriptiveDetail", El("int-i:DomainDefinedDescriptiveDetail", detail))}));
}

// Every answer of the Type-1 and Type-2 records, keyed "type.field".
std::vector<std::pair<std::string, std::string>> Type1And2Answers() {
  // The order is fixed (Type-1 fields 1 to 18, then Type-2 fields 1 to 99, all with IDC 0), so two
  // results can be compared index by index.
  std::vector<std::pair<std::string, std::string>> out;
  for (int f = 1; f <= 18; ++f) out.emplace_back("1." + std::to_string(f), Field(1, 0, f));
  for (int f = 1; f <= 99; ++f) out.emplace_back("2." + std::to_string(f), Field(2, 0, f));
  return out;
}

}  // namespace

// Each edit changes its own field's answer and no other: the editor writes into the int-i: elements the
// reader reads instead of making standard ones beside them.
TEST_F(Substitutes, IntiTransactionEditedFieldByFieldKeepsEveryOtherAnswer) {
  ASSERT_EQ(ReadXml(IntiTransaction()), 1) << LastError();
  auto expected = Type1And2Answers();
  // Returns a reference into expected, so each edit updates its entry in place and later checks
  // carry all earlier edits. An unknown key records a failure and returns the first entry, so the
  // reference stays valid.
  const auto answer = [&](const std::string &key) -> std::string & {
    for (auto &[k, v] : expected)
      if (k == key) return v;
    ADD_FAILURE() << key;
    return expected.front().second;
  };
  // What the document holds, as built.
  EXPECT_EQ(answer("1.4"), "CRM");
  EXPECT_EQ(answer("1.7"), "DAI1");
  // Field 17 joins the destination and originating organisation names.
  EXPECT_EQ(answer("1.17"), "Dest, Orig");
  EXPECT_EQ(answer("2.4"), "2020-01-02");
  // The name appears as seven parts: the given name second, the surname fourth, the rest empty.
  EXPECT_EQ(answer("2.30"), ", Ann, , Lee, , , ");

  struct Edit {
    int type, field;
    const char *item, *value;
    const char *key, *answer;
  };
  // Each row gives the edit, the key whose answer changes and that answer. The two ANM rows change
  // one half of field 17 each: "Dest2, Orig" first, then "Dest2, Orig2".
  const Edit edits[] = {
      {1, 4, "TOT", "CAR", "1.4", "CAR"},
      {1, 7, "DAI", "DAI2", "1.7", "DAI2"},
      {1, 8, "ORI", "ORI2", "1.8", "ORI2"},
      {1, 17, "ANM_DAN", "Dest2", "1.17", "Dest2, Orig"},
      {1, 17, "ANM_OAN", "Orig2", "1.17", "Dest2, Orig2"},
      {2, 4, "DAR", "2021-01-02", "2.4", "2021-01-02"},
      {2, 8, "SQN", "SQN2", "2.8", "SQN2"},
      {2, 19, "DPR", "2021-01-03", "2.19", "2021-01-03"},
      {2, 30, "NAM_NM2", "Bob", "2.30", ", Bob, , Lee, , , "},
      {2, 35, "DOB", "1981-01-01", "2.35", "1981-01-01"},
      {2, 38, "NAT", "DEU", "2.38", "DEU"},
      {2, 39, "SEX", "M", "2.39", "M"},
      {2, 54, "OTY", "fraud", "2.54", "fraud"},
      {2, 55, "DOO", "2020-05-05", "2.55", "2020-05-05"},
  };
  for (const Edit &e : edits) {
    SCOPED_TRACE(std::string(e.item) + " := " + e.value);
    // Type-1 edits are expected to answer 1 and Type-2 edits 0.
    ASSERT_EQ(InsertRecordTxtField(e.type, 0, e.field, e.item, e.value), e.type == 1 ? 1 : 0) << LastError();
    answer(e.key) = e.answer;
    const auto now = Type1And2Answers();
    // All 117 answers are checked after every edit, so an edit that disturbs any other field fails
    // here.
    for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].second, expected[i].second) << now[i].first;
  }
  const std::string written = HeldBytes();
  // Finding any of these standard names would mean the editor built a new element instead of
  // writing into the int-i: one.
  for (const char *standard : {"itl:DomainDefinedDescriptiveDetail", "biom:TransactionCategoryCode",
                               "biom:TransactionDestinationOrganization", "biom:TransactionOriginatingOrganization"})
    EXPECT_EQ(written.find(standard), std::string::npos) << standard << " made beside the int-i: element";
  // The written document reads back with the same answers.
  ASSERT_EQ(ReadXml(written), 1) << LastError();
  // Reading the written bytes back must give the expected answers, edits included.
  EXPECT_EQ(Type1And2Answers(), expected);
}

// A document holding both the int-i: and the standard name reads the standard one, and is edited there; the
// edited value is then held once (the int-i: element of the same value goes), while a group of elements that the
// reader passes over stays as it was.
TEST_F(Substitutes, StandardNameWinsOverTheIntiName) {
  // The Type-1 record holds the category under both names; the reader answers from the biom: one,
  // "STD".
  const std::string type1 = Type1(El("int-i:TransactionCategoryCode", "INTI") + El("biom:TransactionCategoryCode", "STD") +
                                  ContentSummary({{2, "0"}}));
  // The int-i: group comes first with X; the reader takes the itl: group, which answers F.
  const std::string type2 = El(
      "itl:PackageDescriptiveTextRecord",
      {Rcc("2"), Idc("0"),
       El("itl:UserDefinedDescriptiveDetail",
          {El("int-i:DomainDefinedDescriptiveDetail", El("int-i:RecordSubject", El("int-i:PersonSexCode", "X"))),
           El("itl:DomainDefinedDescriptiveDetail", El("int-i:RecordSubject", El("int-i:PersonSexCode", "F")))})});
  ASSERT_EQ(ReadXml(Package(type1 + type2)), 1) << LastError();
  EXPECT_EQ(Field(1, 0, 4), "STD");
  EXPECT_EQ(Field(2, 0, 39), "F");
  ASSERT_EQ(InsertRecordTxtField(1, 0, 4, "TOT", "NEW"), 1) << LastError();
  // As in the field-by-field test, the Type-1 edit answers 1 and the Type-2 edit 0.
  ASSERT_EQ(InsertRecordTxtField(2, 0, 39, "SEX", "M"), 0) << LastError();
  EXPECT_EQ(Field(1, 0, 4), "NEW");
  EXPECT_EQ(Field(2, 0, 39), "M");
  Parsed p;
  const pugi::xml_node transaction = p.root.child("itl:PackageInformationRecord").child("biom:Transaction");
  // After the edit the int-i: category element no longer exists, so the value is held only once,
  // under the standard name.
  EXPECT_EQ(At(transaction, "int-i:TransactionCategoryCode"), "<none>");
  EXPECT_EQ(At(transaction, "biom:TransactionCategoryCode"), "NEW");
  const pugi::xml_node detail = p.Record("itl:PackageDescriptiveTextRecord", 0).child("itl:UserDefinedDescriptiveDetail");
  // The group the reader skipped still holds X; only the itl: group took the edit.
  EXPECT_EQ(At(detail, "int-i:DomainDefinedDescriptiveDetail/int-i:RecordSubject/int-i:PersonSexCode"), "X");
  EXPECT_EQ(At(detail, "itl:DomainDefinedDescriptiveDetail/int-i:RecordSubject/int-i:PersonSexCode"), "M");
}
