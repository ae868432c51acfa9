// Reading the records of Types 13 to 22, 98 and 99 from the XML encoding through the C interface: every
// field a type reads, by number and by mnemonic, the payloads, the joined, appended and listed forms, and
// what missing, repeated and out-of-order elements give.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/capi_helpers.h"
#include "xml_field_checks.h"

using namespace xmltest;

namespace {

// Builds XML records from the El, Record and Id helpers and the shared group builders, reads them
// with ReadRecords, and checks rows, labels and payloads. Every read must return "ok" before any
// row is compared. CaptureDetail, ImageSize and RecordGroups go into many records, so their
// expected texts (kGeo, kImageSize and the user-defined rows) are written once and reused across
// tests. Rows are checked by number and mnemonic through ExpectFields and Field, and payloads
// through Binary or ReadRecordBinaryField. Sample reads a file from the test data directory as raw
// bytes, and returns an empty string when the file cannot be opened.
std::string Sample(const std::string &name) {
  std::ifstream in(std::string(CORVANE_TESTDATA_DIR) + "/xml/" + name, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// Shared groups, as elements.
std::string CaptureDetail() {
  // The horizontal and vertical densities differ (500 and 501), so a swap of SHPS and SVPS would
  // show. The coordinate system name "name" appears in no expected row; only the code WGS84 does.
  return El("biom:ImageCaptureDetail",
            {El("biom:CaptureDate", El("nc:Date", "2020-01-02")),
             El("biom:CaptureHorizontalPixelDensityValue", "500"), El("biom:CaptureVerticalPixelDensityValue", "501"),
             El("biom:CaptureOrganization", {El("nc:OrganizationIdentification", Id("ORI1")),
                                             El("nc:OrganizationUnitName", "Unit"), El("nc:OrganizationName", "Agency")}),
             El("biom:CaptureDeviceIdentification", Id("DEV9")), El("biom:CaptureDeviceMakeText", "Make"),
             El("biom:CaptureDeviceSerialNumberText", "SN1"), El("biom:CaptureDeviceMonitoringModeCode", "ASSISTED"),
             El("biom:CaptureUTCDateTime", El("nc:DateTime", "2020-01-02T03:04:05Z")),
             El("biom:CaptureLocation",
                {El("nc:LocationDescriptionText", "Office"),
                 El("biom:LocationTwoDimensionalGeographicCoordinate",
                    {El("nc:GeographicCoordinateLatitude", {El("nc:LatitudeDegreeValue", "52"), El("nc:LatitudeMinuteValue", "31")}),
                     El("nc:GeographicCoordinateLongitude", El("nc:LongitudeDegreeValue", "13")),
                     El("biom:GeodeticDatumCoordinateSystemName", "name"),
                     El("biom:GeodeticDatumCoordinateSystemCode", "WGS84")})})});
}
// Fifteen parts joined by ", ": the capture date-time first, latitude degree 52 and minute 31
// second and third, longitude degree 13 fifth, the datum code WGS84 ninth and the location text
// Office thirteenth. Every other part is empty, so a record with none of these elements still
// reads its 14 separators, as MissingElements expects.
const std::string kGeo = "2020-01-02T03:04:05Z, 52, 31, , 13, , , , WGS84, , , , Office, , ";

std::string ImageSize() {
  // Each element carries its own distinct text, so rows 6 to 11 can be matched one to one with
  // kImageSize in any record that includes this group.
  return El("biom:ImageHorizontalLineLengthPixelQuantity", "640") + El("biom:ImageVerticalLineLengthPixelQuantity", "480") +
         El("biom:ImageScaleUnitsCode", "1") + El("biom:ImageHorizontalPixelDensityValue", "19") +
         El("biom:ImageVerticalPixelDensityValue", "20") + El("biom:ImageCompressionAlgorithmText", "WSQ20");
}
// Rows 6 to 11 for ImageSize(). The loop test skips this check for Types 21, 22, 98 and 99, whose
// content carries no ImageSize.
const std::vector<Expect> kImageSize = {{6, "HLL", "640"}, {7, "VLL", "480"}, {8, "SLC", "1"},
                                        {9, "THPS", "19"}, {10, "TVPS", "20"}, {11, "CGA", "WSQ20"}};

// The record-level groups every type with them reads the same way.
std::string RecordGroups() {
  // The two UserDefinedFields elements stand six siblings apart: the first at distance 0 and the
  // second at distance 6. With base row 200 they land on 200 and 206, and rows 201 to 205 read
  // empty. Type 20 and Type 21 read from base 100, so the same group gives 100 and 106 there.
  return El("itl:UserDefinedFields", "u0") + El("biom:ProcessAnnotation", {El("biom:ProcessName", "proc")}) +
         El("biom:SourceExternalFileReferenceText", "ext.ref") +
         El("biom:AssociatedContext", El("biom:ContextIdentification", Id("3"))) + El("biom:ImageHashValue", "abcd") +
         El("biom:SourceRepresentation", {El("biom:SourceIdentification", Id("7")), El("biom:ImageSegmentIdentification", Id("2"))}) +
         El("itl:UserDefinedFields", "u1");
}

// Five payload bytes, including a zero and values above 0x7F; Binary must return them byte for
// byte.
const std::vector<uint8_t> kBytes = {0xFF, 0xA0, 0x00, 0x01, 0x7F};

class XmlReadTypes : public testing::Test {
 protected:
  void SetUp() override { SetCorvaneErrorReportMode(0); }
};

}  // namespace

// One Type-14 record with every element the reader takes, plus distractors. These are a second
// quality block, a comment and a foreign element between polygon vertices, and a
// SubjectExistentialDetails inside the image whose status code must appear in no row.
TEST_F(XmlReadTypes, Type14EveryField) {
  const std::string image = El(
      "biom:FingerImpressionImage",
      {El("biom:FrictionRidgeCaptureTechnology", "2"), PayloadElement(kBytes), CaptureDetail(),
       El("biom:FingerprintImageImpressionCaptureCategoryCode", "0"), ImageSize(), El("biom:ImageBitsPerPixelQuantity", "8"),
       El("biom:FingerPositionCode", "2"), El("biom:ImageCommentText", " spaced "),
       El("biom:FingerprintImageMajorCasePrint", {El("biom:MajorCasePrintCode", "FV1"),
                                                  El("biom:MajorCasePrintSegmentOffset", {El("biom:SegmentLocationCode", "PROX"),
                                                                                          El("biom:SegmentTopVerticalCoordinateValue", "5")})}),
       El("biom:FingerprintImageFingerMissing", {El("biom:FingerPositionCode", "3"), El("biom:FingerMissingCode", "XX")}),
       El("biom:FingerprintImageSegmentPositionSquare", {El("biom:FingerPositionCode", "2"),
                                                         El("biom:SegmentLeftHorizontalCoordinateValue", "10")}),
       El("biom:FingerprintImageNISTQuality", {El("biom:FingerPositionCode", "2"), El("biom:NISTQualityMeasure", "1")}),
       El("biom:FingerprintImageSegmentationQuality", {El("biom:FingerPositionCode", "2"), El("biom:QualityValue", "80")}),
       El("biom:FingerprintImageQuality", {El("biom:FingerPositionCode", "2"), El("biom:QualityValue", "90"),
                                           El("biom:QualityAlgorithmVendorIdentification", Id("0F"))}),
       El("biom:FingerprintImageQuality", {El("biom:FingerPositionCode", "3"), El("biom:QualityValue", "10")}),
       El("biom:FingerprintImageSegmentPositionPolygon",
          {El("biom:FingerPositionCode", "2"), El("biom:PositionPolygonVertexQuantity", "3"),
           El("biom:PositionPolygonVertex", {El("biom:PositionHorizontalCoordinateValue", "1"), El("biom:PositionVerticalCoordinateValue", "4")}),
           "<!-- between -->", El("x:Other", "9"),
           El("biom:PositionPolygonVertex", {El("biom:PositionHorizontalCoordinateValue", "2"), El("biom:PositionVerticalCoordinateValue", "5")}),
           El("biom:PositionPolygonVertex", {El("biom:PositionHorizontalCoordinateValue", "3")})}),
       El("biom:FingerprintImageStitchedIndicator", "true"), El("biom:FingerprintImageAcquisitionProfileCode", "FAP50"),
       El("biom:SubjectExistentialDetails", El("biom:SubjectBodyStatusCode", "ignored"))});
  // The SubjectExistentialDetails placed after the image, at record level, is the one whose body
  // class code 1 is expected in row 46 as ", , 1".
  const std::string record = Record("itl:PackageFingerprintImageRecord", 14, "5",
                                    RecordGroups() + image + El("biom:SubjectExistentialDetails", El("biom:SubjectBodyClassCode", "1")));
  ASSERT_EQ(ReadRecords(record), "ok");
  // PPD and PPC keep an empty first part. FQM holds only the first quality block (2, 90, 0F), not
  // the one for finger 3. ASEG gives the finger code 2, the stated quantity 3, then the horizontal
  // values 1, 2, 3, then the vertical values 4, 5; the third vertex has no vertical value and adds
  // nothing to the second run. COM keeps its leading and trailing spaces.
  ExpectFields(14, 5,
               {{1, "RCC", "14"}, {2, "IDC", "5"}, {3, "IMP", "0"}, {4, "SRC", "ORI1"}, {5, "", "2020-01-02"},
                {12, "BPX", "8"}, {13, "FGP", "2"}, {14, "PPD", ", FV1"}, {15, "PPC", ", PROX, 5"}, {16, "SHPS", "500"},
                {17, "SVPS", "501"}, {18, "AMP", "3, XX"}, {20, "COM", " spaced "}, {21, "SEG", "2, 10"},
                {22, "NQM", "2, 1"}, {23, "SQM", "2, 80"}, {24, "FQM", "2, 90, 0F"}, {25, "ASEG", "2, 3, 1, 2, 3, 4, 5"},
                {27, "SIF", "true"}, {30, "DMM", "ASSISTED"}, {31, "FAP", "FAP50"}, {46, "SUB", ", , 1"},
                {47, "CON", "Unit"}, {200, "", "u0"}, {201, "", ""}, {206, "", "u1"}, {901, "FCT", "2"}, {902, "ANN", ", proc, , "},
                {903, "DUI", "DEV9"}, {904, "MMS", "Make, , SN1"}, {993, "SAN", "Agency"}, {994, "EFR", "ext.ref"},
                {995, "ASC", "3, "}, {996, "HAS", "abcd"}, {997, "SOR", "7, 2"}, {998, "GEO", kGeo}});
  ExpectFields(14, 5, kImageSize);
  // The payload element sits inside the image, and its decoded bytes are expected unchanged.
  EXPECT_EQ(Binary(14, 5), kBytes);
}

// What missing groups and image elements give: every joined field holds its separators, whatever element is
// missing; a field that appends what it finds (25, the polygon) reads "" where nothing is.
TEST_F(XmlReadTypes, MissingElements) {
  // Four records of three types in one read: a bare Type 14, a Type 14 whose polygon holds only a
  // finger code, a Type 15 with an empty PalmprintImage, and a bare Type 98.
  ASSERT_EQ(ReadRecords(Record("itl:PackageFingerprintImageRecord", 14, "1") +
                 Record("itl:PackageFingerprintImageRecord", 14, "2",
                        El("biom:FingerImpressionImage", El("biom:FingerprintImageSegmentPositionPolygon",
                                                            El("biom:FingerPositionCode", "1")))) +
                 Record("itl:PackagePalmprintImageRecord", 15, "3", El("biom:PalmprintImage", "")) +
                 Record("itl:PackageInformationAssuranceRecord", 98, "4")),
            "ok");
  // With no elements, row 902 still has four parts, 995 and 997 two, 46 three, 904 three and 998
  // fifteen. The ImageSize row 6 and the appended polygon row 25 read plain "".
  ExpectFields(14, 1, {{902, "", ", , , "}, {995, "", ", "}, {997, "", ", "}, {46, "", ", , "},
                       {998, "", ", , , , , , , , , , , , , , "}, {904, "", ", , "}, {6, "", ""}, {25, "", ""}});
  // A record without a payload element has no binary field at all, not an empty one.
  EXPECT_EQ(ReadRecordBinaryField(14, 1), nullptr);
  // A polygon holding only its finger code reads "1, , ": the code followed by two empty parts,
  // because no vertex is appended.
  ExpectFields(14, 2, {{998, "", ", , , , , , , , , , , , , , "}, {904, "", ", , "}, {25, "", "1, , "}});
  // An empty PalmprintImage gives the same separator-only rows as a record with no image element.
  ExpectFields(15, 3, {{998, "", ", , , , , , , , , , , , , , "}, {904, "", ", , "}, {46, "", ", , "}});
  // Type 98 gives plain empty rows 900 and 993, with no separators.
  ExpectFields(98, 4, {{1, "", "98"}, {900, "", ""}, {993, "", ""}});
  EXPECT_EQ(ReadRecordBinaryField(98, 4), nullptr);
}

// One record of each type with the elements of its table.
TEST_F(XmlReadTypes, EveryTypeReadsItsTable) {
  // payload says whether Binary must return kBytes or an empty vector; Type 98 carries none.
  struct Case {
    int type;
    const char *element;
    std::string content;
    std::vector<Expect> fields;
    bool payload;
  };
  // Shared by Types 19 and 20. The foreign element between the two vertices must be skipped,
  // giving the run 1, 3 then 2, 4.
  const std::string vertices =
      El("biom:PositionPolygonVertex", {El("biom:PositionHorizontalCoordinateValue", "1"), El("biom:PositionVerticalCoordinateValue", "2")}) +
      El("x:Skip", "") +
      El("biom:PositionPolygonVertex", {El("biom:PositionHorizontalCoordinateValue", "3"), El("biom:PositionVerticalCoordinateValue", "4")});
  // Each content carries distractors whose texts must not appear in any row. For Type 13 these are
  // the FrictionRidgeImage and FrictionRidgeImageQuality. For Type 20 they are the bits per pixel
  // under SourceVideo and the capture detail under SourceAudio. For Type 98 it is the second log
  // entry. With both finger code 1 and plantar code 60 present, Type 13's FGP is expected as 60.
  const std::vector<Case> cases = {
      {13, "itl:PackageLatentImageRecord",
       El("biom:FrictionRidgeImage", El("biom:FingerPositionCode", "ignored")) +
           El("biom:PalmprintImage",
              {PayloadElement(kBytes), ImageSize(), CaptureDetail(), El("biom:FingerPositionCode", "1"), El("biom:PlantarPositionCode", "60"),
               El("biom:StandardFingerprintFormNumberText", "F1"),
               El("biom:ResolutionMethodInformation", {El("biom:ResolutionMeansCode", "1"), El("biom:ResolutionCommentText", "c")}),
               El("biom:FrictionRidgeImageQuality", El("biom:QualityValue", "5")),
               El("biom:PalmprintImageQuality", {El("biom:FingerPositionCode", "2"), El("biom:PalmPositionCode", "22"),
                                                 El("biom:QualityValue", "70")}),
               El("biom:SubjectExistentialDetails", El("biom:SubjectExistentialStatusCode", "A"))}),
       {{13, "FGP", "60"}, {18, "RSP", "F1"}, {19, "REM", "1, c"}, {24, "LQM", "2, 70"}, {46, "SUB", "A, , "},
        {47, "CON", "Unit"}, {904, "MMS", "Make, , SN1"}, {998, "GEO", kGeo}, {4, "SRC", "ORI1"}},
       true},
      {15, "itl:PackagePalmprintImageRecord",
       El("biom:PalmprintImage",
          {PayloadElement(kBytes), ImageSize(), CaptureDetail(), El("biom:PalmPositionCode", "22"),
           El("biom:PalmprintImageMissingArea", El("biom:PalmMissingAreaReasonCode", "UP")),
           El("biom:PalmprintImageQuality", {El("biom:PalmPositionCode", "22"), El("biom:QualityValue", "50")}),
           El("biom:FingerprintImageAcquisitionProfileCode", "PAP")}) +
           El("biom:FrictionRidgeImageSegmentPositionSquare", {El("biom:PalmPositionCode", "25"), El("biom:SegmentBottomVerticalCoordinateValue", "9")}),
       {{13, "PLP", "22"}, {18, "AMP", ", UP"}, {24, "PQM", "22, 50"}, {21, "SEG", "25, 9"}, {31, "PAP", "PAP"},
        {46, "SUB", ", , "}, {998, "GEO", kGeo}},
       true},
      {16, "itl:PackageUserDefinedTestingImageRecord",
       El("biom:TestImage", {PayloadElement(kBytes), El("nc:BinaryDescriptionText", "test"), ImageSize(), CaptureDetail(),
                             El("biom:ImageQuality", {El("biom:QualityAlgorithmVendorIdentification", Id("V")),
                                                      El("biom:QualityAlgorithmProductIdentification", Id("P"))})}),
       {{3, "UDI", "test"}, {24, "UQS", ", V, P"}, {5, "UTD", "2020-01-02"}, {903, "DUI", "DEV9"}, {998, "GEO", kGeo}},
       true},
      {17, "itl:PackageIrisImageRecord",
       El("biom:IrisImage",
          {PayloadElement(kBytes), ImageSize(), CaptureDetail(), El("biom:IrisEyePositionCode", "1"),
           El("biom:IrisImageCapture", {El("biom:IrisImageVerticalOrientationCode", "0"), El("biom:IrisImageScanCategoryCode", "P")}),
           El("biom:IrisImageIrisPupilBoundary", {El("biom:IrisBoundaryShapeCode", "C"), El("biom:ImageFeatureVertexQuantity", "2"),
                                                  El("biom:ImageFeatureVertex", {El("biom:PositionHorizontalCoordinateValue", "1"), El("biom:PositionVerticalCoordinateValue", "2")}),
                                                  El("biom:ImageFeatureVertex", {El("biom:PositionHorizontalCoordinateValue", "3"), El("biom:PositionVerticalCoordinateValue", "4")})}),
           El("biom:IrisImageOcclusion", El("biom:IrisImageOcclusionCategoryCode", "L"))}),
       {{3, "ELR", "1"}, {16, "IPC", ", 0, P"}, {17, "DUI", "DEV9"}, {19, "MMS", "Make, SN1"}, {22, "SHPS", "500"},
        {33, "IPB", "C, 2, 1, 3, 2, 4"}, {34, "ISB", ""}, {37, "NEO", ", L, , "}, {998, "GEO", kGeo}},
       true},
      {19, "itl:PackagePlantarImageRecord",
       El("biom:FrictionRidgeImageSegmentPositionSquare", El("biom:PlantarPositionCode", "60")) +
           El("biom:PlantarImage", {PayloadElement(kBytes), ImageSize(), CaptureDetail(),
                                    El("biom:FrictionRidgeImageImpressionCaptureCategoryCode", "28"),
                                    El("biom:PlantarImageSegmentPositionPolygon",
                                       {El("biom:PositionPolygonVertexQuantity", "2"), vertices})}),
       {{3, "IMP", "28"}, {19, "FSP", ", 2, 1, 2, 3, 4"}, {21, "SEG", "60"}, {47, "CON", "Unit"}, {998, "GEO", kGeo}},
       true},
      {20, "itl:PackageSourceRepresentationRecord",
       El("biom:SourceRecordCardinalityCode", "D") +
           El("biom:SourceAcquisition", El("biom:AcquisitionSourceCode", "6")) +
           El("biom:SourceFileFormat", {El("biom:SourceFileCategoryText", "PNG"), El("biom:SourceFileDecodingInstructionsText", "")}) +
           El("biom:SourceIdentification", Id("1")) + El("biom:SourceVideo", El("biom:ImageBitsPerPixelQuantity", "99")) +
           El("biom:SourceAudio", {PayloadElement(kBytes), ImageSize(),
                                   El("biom:ImageSegment", {El("biom:ImageSegmentIdentification", Id("S1")), vertices}),
                                   El("biom:TimeSegment", El("biom:TimeSegmentEndTimeValue", "00:01")),
                                   El("biom:BiometricCaptureDetail", El("biom:CaptureDate", El("nc:Date", "1999-12-31"))),
                                   CaptureDetail()}),
       {{3, "CAR", "D"}, {14, "AQS", "6"}, {15, "SFT", "PNG, "}, {21, "SRN", "1"}, {12, "BPX", ""},
        {16, "SEG", "S1, 1, 2, 3, 4"}, {19, "TIX", ", 00:01"}, {5, "SRD", "1999-12-31"}, {17, "SHPS", ""},
        {998, "GEO", ", , , , , , , , , , , , , , "}, {904, "MMS", ", , "}, {100, "", "u0"}, {106, "", "u1"}},
       true},
      {21, "itl:PackageAssociatedContextRecord",
       El("biom:MedicalDeviceInformation", {El("biom:DeviceTypeText", "T"), El("nc:CommentText", "C")}) +
           El("biom:ContextIdentification", Id("44")) + El("biom:ContextExternalFileReferenceText", "ctx.ref") +
           El("biom:ContextImage", {PayloadElement(kBytes), CaptureDetail()}),
       {{6, "MDI", "T, C"}, {21, "ACN", "44"}, {994, "EFR", "ctx.ref"}, {995, "", ""}, {997, "", ""},
        {47, "CON", "Unit"}, {22, "", ""}, {998, "GEO", kGeo}, {46, "SUB", ", , "}, {100, "", "u0"}},
       true},
      {22, "itl:PackageNonPhotographicImageryRecord",
       El("biom:Type2CrossReferenceIdentification", Id("2")) +
           El("biom:SourceExternalDigitalImageReferenceText", "digital") +
           El("biom:NonPhotographicImageryDetail",
              {PayloadElement(kBytes), El("biom:ImageCategoryCode", "X"), El("biom:NonPhotographicImageTypeCode", "T1"),
               El("biom:DentalRadiographImageInformation", {El("biom:RadiographImageSeries", "S"), El("biom:RadiographImageInformationText", "I")}),
               El("biom:BiometricCaptureDetail", El("biom:CaptureDeviceModelText", "Mod"))}),
       {{6, "BIC", "X"}, {101, "ITYP", "T1"}, {103, "DRID", ", S, I"}, {992, "T2C", "2"}, {994, "EFR", "digital"},
        {46, "SUB", ", , "}, {904, "MMS", ", Mod, "}, {998, "GEO", ", , , , , , , , , , , , , , "}},
       true},
      {98, "itl:PackageInformationAssuranceRecord",
       El("biom:AssuranceFormatOwnerIdentification", Id("0F")) +
           El("biom:AssuranceOrganization", El("nc:OrganizationName", "IA org")) +
           El("biom:AssuranceDateTime", El("nc:DateTime", "2020-01-01T00:00:00Z")) +
           El("biom:AssuranceLogEntry", {El("biom:AssuranceLogEventCode", "MOD"), El("biom:AssuranceLogAgentText", "me")}) +
           El("biom:AssuranceLogEntry", El("biom:AssuranceLogEventCode", "DEL")) +
           El("biom:AssuranceAuditRevisionIdentification", Id("r2")),
       {{3, "DFO", "0F"}, {4, "SRC", ""}, {993, "SAN", "IA org"}, {6, "DCD", "2020-01-01T00:00:00Z"},
        {900, "ALF", "MOD, me"}, {901, "ARN", "r2"}, {200, "", "u0"}, {902, "", ""}},
       false},
      {99, "itl:PackageCBEFFBiometricDataRecord",
       El("biom:CBEFFImage", {PayloadElement(kBytes), El("biom:CBEFFVersionIdentification", Id("0101")),
                              El("biom:CBEFFCategoryCode", "8"),
                              El("biom:ImageQuality", El("biom:QualityAlgorithmProductIdentification", Id("P"))),
                              El("biom:CBEFFFormatOwnerIdentification", Id("1B")),
                              El("biom:CBEFFFormatCategoryIdentification", Id("0501")), CaptureDetail()}),
       {{100, "HDV", "0101"}, {101, "BTY", "8"}, {102, "BDQ", ", P"}, {103, "BFO", "1B"}, {104, "BFT", "0501"},
        {5, "BCD", "2020-01-02"}, {994, "", ""}, {904, "MMS", "Make, , SN1"}, {998, "GEO", kGeo}, {200, "", "u0"}},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "Type " << c.type);
    // Every case gets RecordGroups ahead of its own content and IDC 6, so rows the groups fill are
    // compared type by type. For example, 994 and 995 are expected empty for Types 21, 98 and 99
    // while Type 14 reads them.
    ASSERT_EQ(ReadRecords(Record(c.element, c.type, "6", RecordGroups() + c.content)), "ok");
    EXPECT_EQ(Field(c.type, 6, 1, "RCC"), std::to_string(c.type));
    EXPECT_EQ(Field(c.type, 6, 2, "IDC"), "6");
    // The process annotation group gives ", proc, , " in row 902 for every type but Type 98, where
    // 902 is expected empty.
    EXPECT_EQ(Field(c.type, 6, 902), c.type == 98 ? "" : ", proc, , ");
    ExpectFields(c.type, 6, c.fields);
    // Cases with payload false expect an empty vector rather than kBytes.
    EXPECT_EQ(Binary(c.type, 6), c.payload ? kBytes : std::vector<uint8_t>());
    // Type 20 keeps the ImageSize check because its SourceAudio carries ImageSize().
    const bool imageSize = c.type != 21 && c.type != 22 && c.type != 98 && c.type != 99;
    if (imageSize) ExpectFields(c.type, 6, kImageSize);
  }
}

// The latent and source representation records of the sample transaction.
TEST_F(XmlReadTypes, MpsSample) {
  // Sample returns an empty string when the file cannot be opened, so the next assertion tells a
  // file that failed to open apart from a failed read.
  const std::string xml = Sample("Sample-MPS-INT-ITransaction.xml");
  ASSERT_FALSE(xml.empty()) << "sample missing";
  // The whole sample is one transaction, for which ReadXml is expected to return 1.
  ASSERT_EQ(ReadXml(xml), 1);
  ExpectFields(13, 0, {{1, "RCC", "13"}, {5, "LCD", "2013-07-09"}, {4, "SRC", "BKA_Testsystem"}, {993, "SAN", "Bundeskriminalamt"},
                       {11, "CGA", "WSQ20"}, {6, "HLL", "680"}, {12, "BPX", "8"}, {20, "COM", "A very insightful comment"}});
  // Only the first two payload bytes are compared, so the check does not depend on the image size.
  const std::vector<uint8_t> latent = Binary(13, 0);
  ASSERT_GE(latent.size(), 2u);
  EXPECT_EQ(latent[0], 0xFF);  // a WSQ stream begins with its SOI marker
  EXPECT_EQ(latent[1], 0xA0);
  ExpectFields(20, 0, {{1, "RCC", "20"}, {3, "CAR", "D"}, {14, "AQS", "6"}, {15, "SFT", "PNG, "}, {21, "SRN", "1"},
                       {12, "BPX", "8"}, {5, "SRD", "2013-07-09"}, {4, "SRC", "BKA"}});
  // A PNG file signature has the letters PNG in its bytes 1 to 3, after one leading byte; at least
  // 8 bytes are required before they are compared.
  const std::vector<uint8_t> source = Binary(20, 0);
  ASSERT_GE(source.size(), 8u);
  EXPECT_EQ(std::string(source.begin() + 1, source.begin() + 4), "PNG");
}

// User-defined rows follow the distance from the first user-defined element, inside the table only.
TEST_F(XmlReadTypes, UserDefinedRows) {
  std::string many;
  // Element i is expected on row 200 + i, so i = 798 fills row 998, and elements 799 and later
  // have no row.
  for (int i = 0; i < 1000; ++i) many += El("itl:UserDefinedFields", std::to_string(i));
  ASSERT_EQ(ReadRecords(Record("itl:PackageSourceRepresentationRecord", 20, "1",
                        El("itl:UserDefinedFields", "a") + "<!-- c -->" + El("itl:UserDefinedFields", "b")) +
                 Record("itl:PackageFingerprintImageRecord", 14, "1", many)),
            "ok");
  // b is expected on row 102, so the comment between the two elements counts as one step of
  // distance.
  ExpectFields(20, 1, {{100, "", "a"}, {101, "", ""}, {102, "", "b"}});
  ExpectFields(14, 1, {{200, "", "0"}, {998, "", "798"}});
}
