// Reading the records of Types 10, 11, 12 and 18 from the XML encoding through the C interface: every
// field by number and by mnemonic, the payloads, the rows written whether or not their elements exist,
// the lists, the alternatives and what missing, repeated and out-of-order elements give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "xml_field_checks.h"

using namespace xmltest;

namespace {

// Every payload check compares against these six bytes. Because they include 0x00 and values above
// 0x7F, equality holds only for a payload returned at full length with each byte unchanged.
const std::vector<uint8_t> kBytes = {0xFF, 0xD8, 0x00, 0x10, 0x7F, 0x80};

// These groups are placed into records of every type here. The first and last user-defined
// elements read as fields 200 and 203 (100 and 103 in Type 11). The annotation's process name
// fills the second of ANN's four parts, giving ", proc, , ", and the context identification 3
// gives ASC "3, ".
std::string RecordGroups() {
  return El("itl:UserDefinedFields", "u0") + El("biom:ProcessAnnotation", {El("biom:ProcessName", "proc")}) +
         El("biom:AssociatedContext", El("biom:ContextIdentification", Id("3"))) + El("itl:UserDefinedFields", "u1");
}

// Capture time and location shared by the Type 10, 12 and 18 records, read as field 998 with the
// value kGeo. The datum name element comes before the datum code here.
std::string GeoLocation() {
  return El("biom:CaptureUTCDateTime", El("nc:DateTime", "2020-01-02T03:04:05Z")) +
         El("biom:CaptureLocation",
            {El("nc:LocationDescriptionText", "Office"),
             El("biom:LocationTwoDimensionalGeographicCoordinate",
                {El("nc:GeographicCoordinateLatitude", El("nc:LatitudeDegreeValue", "52")),
                 El("biom:GeodeticDatumCoordinateSystemName", "name"), El("biom:GeodeticDatumCoordinateSystemCode", "WGS84")})});
}
// Fifteen parts: the time first, the latitude degrees second, the datum code ninth and the
// description thirteenth. The text "name" does not appear. The datum name and code share one slot
// and the later element is the one read: here the code, while in Type 11's SGEO, where the name
// comes second, the name is shown.
const std::string kGeo = "2020-01-02T03:04:05Z, 52, , , , , , , WGS84, , , , Office, , ";
// The same fifteen parts, all empty. Records without any location still read field 998 this way.
const std::string kNoGeo = ", , , , , , , , , , , , , , ";

// An empty coordinate leaves its element out rather than writing it empty. Missing coordinates add
// no empty part to FPFI: the vertices (10, 11), (12, none) and (none, 13) read as "10, 11, 12,
// 13".
std::string Vertex(const std::string &x, const std::string &y) {
  std::string v;
  if (!x.empty()) v += El("biom:PositionHorizontalCoordinateValue", x);
  if (!y.empty()) v += El("biom:PositionVerticalCoordinateValue", y);
  return El("biom:PositionPolygonVertex", v);
}

class XmlReadTypes10To18 : public testing::Test {
 protected:
  // Runs before each test, so each one starts with the error report mode set to 0, whatever an
  // earlier test left.
  void SetUp() override { SetCorvaneErrorReportMode(0); }
};

}  // namespace

// Fills each Type 10 element and checks every resulting field. Repeated elements sit apart from
// each other and unrelated x:Other elements are mixed in. The expectations therefore also show
// that repeated elements join in document order and unknown ones are skipped: LAF reads "H, F"
// although a pose code lies between its two codes, and COL drops the empty x:Other.
TEST_F(XmlReadTypes10To18, Type10EveryField) {
  // Inside the cheiloscopic group the medium code precedes the characterization text, yet CID ends
  // "chr, S1, PAPER": the parts follow the field's order, not the element order. The capture
  // detail feeds several fields. The organization's identification gives SRC, its unit CON and its
  // name SAN. The capture date gives PHD, and the capture densities give SHPS and SVPS.
  const std::string image = El(
      "biom:FaceImage",
      {PayloadElement(kBytes), El("biom:ImageCategoryCode", "FACE"), El("biom:ImageHorizontalLineLengthPixelQuantity", "640"),
       El("biom:ImageVerticalLineLengthPixelQuantity", "480"), El("biom:ImageScaleUnitsCode", "1"),
       El("biom:ImageHorizontalPixelDensityValue", "72"), El("biom:ImageVerticalPixelDensityValue", "73"),
       El("biom:ImageCompressionAlgorithmText", "JPEGB"), El("biom:ImageColorSpaceCode", "SRGB"),
       El("biom:FaceImageAcquisitionProfileCode", "1"),
       El("biom:FaceImageBoundingSquare", {El("biom:SegmentLeftHorizontalCoordinateValue", "1"),
                                           El("biom:SegmentBottomVerticalCoordinateValue", "4"),
                                           El("biom:FaceImageBoundingCategoryCode", "B")}),
       El("biom:FaceImageBoundary", {El("biom:FaceImageBoundaryShapeCode", "P"), El("biom:PositionPolygonVertexQuantity", "3"),
                                     Vertex("10", "11"), El("x:Other", "9"), Vertex("12", ""), Vertex("", "13")}),
       El("biom:ImageDistortion", El("biom:ImageDistortionSeverityCode", "S")),
       El("biom:FaceImageLightingArtifactsCode", "H"), El("biom:FaceImageSubjectPoseCode", "F"),
       El("biom:FaceImageLightingArtifactsCode", "F"), El("biom:FaceImagePoseOffsetAngleMeasure", "30"),
       El("biom:ImageReferenceIdentification", Id("PX1")),
       El("biom:FaceImageAcquisitionSource", El("biom:CaptureSourceCode", "UNKNOWN")),
       El("biom:ImageQuality", {El("biom:QualityValue", "80"), El("biom:QualityAlgorithmProductIdentification", Id("P"))}),
       El("biom:FaceImage3DPoseAngle", El("biom:PosePitchAngleMeasure", "5")),
       El("biom:FaceImageDescriptionCode", "GLASSES"), El("biom:FaceImageDescriptionCode", "HAT"),
       El("biom:FaceImageEyeColorAttributeCode", "BLU"), El("biom:FaceImageHairColorAttributeCode", "BLN"),
       El("biom:FaceImageFeaturePoint", {El("biom:FeaturePointCategoryCode", "1"), El("biom:FeaturePointIdentification", "2.1")}),
       El("biom:CaptureDeviceMonitoringModeCode", "CONTROLLED"), El("biom:FaceImageFeaturePointTierCode", "2"),
       El("biom:FaceImageContour", "c1"), El("biom:ImageCaptureDateEstimateRange", "Y1"), El("biom:ImageCommentText", " com "),
       El("biom:PhysicalFeatureReferenceIdentification", "7"), El("biom:PhysicalFeatureNCICCode", "SC ABDOM"),
       El("biom:PhysicalFeatureNCICCode", "TAT ARM"),
       El("biom:PhysicalFeatureSize", El("biom:PhysicalFeatureWidthMeasure", "3")),
       El("biom:PhysicalFeatureDescriptionDetail",
          {El("biom:PhysicalFeatureCategoryCode", "TATTOO"), El("biom:PhysicalFeatureClassCode", "HUMAN"),
           El("biom:PhysicalFeatureColorDetail", {El("biom:PhysicalFeaturePrimaryColorCode", "RED"),
                                                  El("biom:PhysicalFeatureSecondaryColorCode", "BLUE"), El("x:Other", ""),
                                                  El("biom:PhysicalFeatureSecondaryColorCode", "GREEN")})}),
       El("biom:ImageTransformationCode", "ROTATE"), El("biom:FaceImageOcclusion", "o1"),
       El("biom:SubjectExistentialDetails", El("biom:SubjectBodyStatusCode", "DEAD")),
       El("biom:PatternedInjuryDetail", {El("biom:PatternedInjuryADAReferenceCodeList", El("biom:PatternedInjuryADAReferenceCodeText", "ADA")),
                                         El("biom:PatternedInjuryDescriptiveText", "bite")}),
       El("biom:CheiloscopicImageInformation",
          {El("biom:LipPrintWidth", "40"), El("biom:PhiltrumHeight", "9"),
           El("biom:UpperLipCharacterizationCodeList", {El("biom:LipCharacterizationCode", "U1"), El("biom:LipCharacterizationCode", "U2")}),
           El("biom:LowerLipCharacterizationCodeList", El("biom:LipCharacterizationCode", "L1")),
           El("biom:LipPrintMediumCode", "PAPER"), El("biom:LipPrintCharacterizationText", "chr"),
           El("biom:LipPrintSurfaceCodeList", El("biom:LipPrintSurfaceCode", "S1"))}),
       El("biom:DentalVisualImageDataInformation", El("biom:DentalVisualImageCode", "DV")),
       El("biom:RulerScalePresenceInformation", El("biom:RulerScaleModelText", "M")),
       El("biom:ImageCaptureDetail",
          {El("biom:CaptureDeviceIdentification", Id("DEV")), El("biom:CaptureDeviceModelText", "Model"),
           El("biom:CaptureOrganization", {El("nc:OrganizationIdentification", Id("ORI")), El("nc:OrganizationUnitName", "Unit"),
                                           El("nc:OrganizationName", "Agency")}),
           El("biom:CaptureDate", El("nc:Date", "2020-01-02")), El("biom:CaptureHorizontalPixelDensityValue", "300"),
           El("biom:CaptureVerticalPixelDensityValue", "301"), GeoLocation()})});
  // The feature image comes before the face image and holds its own payload {1, 2} and category
  // SMT. IMT still reads FACE, and the binary check below shows the face image is the one read
  // when both exist.
  const std::string record =
      Record("itl:PackageFacialAndSMTImageRecord", 10, "4",
             RecordGroups() + El("biom:PhysicalFeatureImage", {PayloadElement({1, 2}), El("biom:ImageCategoryCode", "SMT")}) + image +
                 El("biom:Type2CrossReferenceIdentification", Id("2")) + El("biom:SourceExternalFileReferenceText", "ext") +
                 El("biom:ImageHashValue", "ab") + El("biom:SourceRepresentation", El("biom:SourceIdentification", Id("7"))));
  // ReadRecords answers "ok" on success. ASSERT stops the test here, so no field is checked after
  // a failed read.
  ASSERT_EQ(ReadRecords(record), "ok");
  // Each entry gives the field number, the mnemonic and the expected text; the user-defined fields
  // have no mnemonic. Joined fields keep every empty part. FIP "1, , , 4, B" has the left
  // coordinate first, the bottom fourth and the category fifth. SPA ", 5, , , , " puts the pitch
  // second of six. FPFI reads shape P, quantity 3, one empty part, then the four coordinates
  // traced at Vertex.
  ExpectFields(10, 4,
               {{1, "RCC", "10"}, {2, "IDC", "4"}, {3, "IMT", "FACE"}, {4, "SRC", "ORI"}, {5, "PHD", "2020-01-02"},
                {6, "HLL", "640"}, {7, "VLL", "480"}, {8, "SLC", "1"}, {9, "THPS", "72"}, {10, "TVPS", "73"},
                {11, "CGA", "JPEGB"}, {12, "CSP", "SRGB"}, {13, "SAP", "1"}, {14, "FIP", "1, , , 4, B"},
                {15, "FPFI", "P, 3, , 10, 11, 12, 13"}, {16, "SHPS", "300"}, {17, "SVPS", "301"}, {18, "DIST", ", , S"},
                {19, "LAF", "H, F"}, {20, "POS", "F"}, {21, "POA", "30"}, {22, "PXS", "PX1"}, {23, "PAS", "UNKNOWN, "},
                {24, "SQS", "80, , P"}, {25, "SPA", ", 5, , , , "}, {26, "SXS", "GLASSES, HAT"}, {27, "SEC", "BLU"},
                {28, "SHC", "BLN"}, {29, "FFP", "1, 2.1"}, {30, "DMM", "CONTROLLED"}, {31, "TMC", "2"}, {33, "FEC", "c1"},
                {34, "ICDR", "Y1"}, {38, "COM", " com "}, {39, "T10", "7"}, {40, "SMT", "SC ABDOM, TAT ARM"},
                {41, "SMS", ", 3"}, {42, "SMD", "TATTOO, HUMAN, , "}, {43, "COL", "RED, BLUE, GREEN"}, {44, "ITX", "ROTATE"},
                {45, "OCC", "o1"}, {46, "SUB", ", DEAD, "}, {47, "CON", "Unit"}, {48, "PID", "ADA, bite"},
                {49, "CID", "40, , , 9, U1, U2, L1, chr, S1, PAPER"}, {50, "VID", "DV, , "}, {51, "RSP", ", , M"},
                {200, "", "u0"}, {203, "", "u1"}, {902, "ANN", ", proc, , "}, {903, "DUI", "DEV"}, {904, "MMS", ", Model, "},
                {992, "T2C", "2"}, {993, "SAN", "Agency"}, {994, "EFR", "ext"}, {995, "ASC", "3, "}, {996, "HAS", "ab"},
                {997, "SOR", "7, "}, {998, "GEO", kGeo}});
  EXPECT_EQ(Binary(10, 4), kBytes);  // the face image, not the feature image before it
}

// The image element and the rows written whether or not it exists.
TEST_F(XmlReadTypes10To18, Type10ImageElements) {
  // Five Type 10 records. Record 1 holds nothing, 2 an empty face image and 3 a feature image
  // alone. Record 5 has a face image with an empty payload element. Record 6 has one whose base64
  // text "A" is a single character, too short to decode to any byte.
  ASSERT_EQ(ReadRecords(Record("itl:PackageFacialAndSMTImageRecord", 10, "1") +
                 Record("itl:PackageFacialAndSMTImageRecord", 10, "2", El("biom:FaceImage", "")) +
                 Record("itl:PackageFacialAndSMTImageRecord", 10, "3",
                        El("biom:PhysicalFeatureImage",
                           {PayloadElement(kBytes), El("biom:ImageHorizontalLineLengthPixelQuantity", "8"),
                            El("biom:FaceImageDescriptionCode", "C1"), El("biom:FaceImageDescriptionText", "T1"),
                            El("biom:FaceImageDescriptionCode", "C2"), El("biom:FaceImageDescriptionText", "T2"),
                            El("biom:PhysicalFeatureDescriptionDetail",
                               El("biom:PhysicalFeatureColorDetail", {El("biom:PhysicalFeatureSecondaryColorCode", "BLK"),
                                                                      El("biom:PhysicalFeatureSecondaryColorCode", "WHI")})),
                            El("biom:PatternedInjuryDetail", El("biom:PatternedInjuryDescriptiveText", "cut")),
                            El("biom:FaceImageBoundary", El("biom:FaceImageBoundaryShapeCode", "E")),
                            El("biom:ImageCaptureDetail", "")})) +
                 Record("itl:PackageFacialAndSMTImageRecord", 10, "5", El("biom:FaceImage", PayloadElement({}))) +
                 Record("itl:PackageFacialAndSMTImageRecord", 10, "6", El("biom:FaceImage", El("nc:BinaryBase64Object", "A")))),
            "ok");
  // No image element: every joined field shows its separators, and HLL and VLL "0".
  const std::vector<Expect> noneHeld = {
      {3, "", ""},          {6, "", "0"},         {7, "", "0"},    {8, "", ""},          {11, "", ""},
      {14, "", ", , , , "}, {15, "", ", , "},     {18, "", ", , "}, {23, "", ", "},        {24, "", ", , "},
      {25, "", ", , , , , "}, {41, "", ", "},     {42, "", ", , , "}, {46, "", ", , "},   {49, "", ", , , "},
      {50, "", ", , "},     {51, "", ", , "},     {904, "", ", , "}, {998, "", kNoGeo},   {902, "", ", , , "},
      {995, "", ", "},      {997, "", ", "},      {992, "", ""},    {994, "", ""}};
  // Composite fields are written with all their separators even when no element feeds them, while
  // HLL and VLL read "0" rather than empty. ANN and ASC also show their separators without the
  // record groups. The single-part fields 992 and 994 stay empty.
  ExpectFields(10, 1, noneHeld);
  // Without any payload element the binary read gives a null pointer, not a buffer of length zero;
  // record 5 shows the difference.
  EXPECT_EQ(ReadRecordBinaryField(10, 1), nullptr);
  // An empty image element reads the same.
  ExpectFields(10, 2, noneHeld);
  // The feature image alone; description texts take the place of the codes; colours and injury without
  // their first part begin with a separator.
  ExpectFields(10, 3, {{6, "HLL", "8"}, {7, "VLL", "0"}, {26, "SXS", "T1, T2"}, {43, "COL", ", BLK, WHI"},
                       {48, "PID", ", cut"}, {15, "FPFI", "E, , "}, {42, "SMD", ", , , "}, {904, "MMS", ", , "},
                       {998, "GEO", kNoGeo}});
  // With no face image, the feature image's payload is the one read, just as its HLL of 8 is. VLL,
  // absent there, falls back to "0". The empty capture detail leaves MMS and GEO as bare
  // separators. The boundary with only a shape code gives FPFI "E, , ".
  EXPECT_EQ(Binary(10, 3), kBytes);
  // An empty payload is a payload of length 0; one that does not decode is none.
  EXPECT_NE(ReadRecordBinaryField(10, 5), nullptr);
  // An empty payload element yields a non-null pointer whose size reads 0.
  EXPECT_EQ(ReadSizeOfRecordBinaryField(10, 5), 0);
  // The undecodable payload reads as no payload at all.
  EXPECT_EQ(ReadRecordBinaryField(10, 6), nullptr);
  // The failed decode does not fail the record. ReadRecords still answered "ok", and HLL falls
  // back to "0" like any record without an image size.
  EXPECT_EQ(Field(10, 6, 6), "0");
}

// Fills the Type 11 voice detail and source representation and checks each resulting field. A list
// inside a group expands the joined field by one part per entry. The three track IDs in the
// physical media object make PMO nine parts, where Type11MissingElements shows seven for none. The
// x:Other inside the track list is skipped.
TEST_F(XmlReadTypes10To18, Type11EveryField) {
  // VRSO reads "1, , , 276": the category first and the GENC code fourth, with no part holding the
  // ISO code DE.
  const std::string voice = El(
      "biom:ForensicInvestigatoryVoiceDetail",
      {El("biom:AudioObjectDescriptorCode", "2"),
       El("biom:CaptureOrganization", {El("nc:OrganizationIdentification", Id("ORI")), El("nc:OrganizationName", "Agency")}),
       El("biom:RecordingSettingDetail",
          {El("biom:RecordingSourceCategoryCode", "1"), El("biom:RecordingSourceCountryISO3166Alpha2Code", "DE"),
           El("biom:RecordingSourceCountryGENCNumericCode", "276")}),
       El("biom:RecordingContentDescriptor", {El("biom:SpeakerPluralityCode", "2")}),
       El("biom:AudioSourceRecorder", El("biom:CaptureDeviceModelText", "M")),
       El("biom:SourceAcquisition", El("biom:AcquisitionSourceCode", "9")), El("biom:RecordCreationDate", "2021"),
       El("biom:CaptureDate", El("nc:Date", "2020-05-06")),
       El("biom:RecordingDuration", El("biom:RecordingSampleQuantity", "100")),
       El("biom:PhysicalMediaObject",
          {El("biom:MediaCategoryText", "TAPE"),
           El("biom:SpeakerTrackList", {El("biom:TrackID", "1"), El("x:Other", "z"), El("biom:TrackID", "2"), El("biom:TrackID", "3")}),
           El("biom:MediaCommentText", "mc")}),
       El("biom:DigitalMediaContainer", El("biom:AudioCommentText", "cont")),
       El("biom:CodecDetails", {El("biom:CodecCategoryCode", "PCM"), El("biom:CodecCommentText", "cc")}),
       El("biom:RedactionInformation", El("biom:ProcessingIndicatorCode", "1")),
       El("biom:RedactionDiaryInformation", {El("biom:SegmentIdentifier", "S1"),
                                             El("biom:TrackChannelList", {El("biom:TrackID", "4"), El("biom:TrackID", "5")}),
                                             El("biom:DiaryCommentText", "dc")}),
       El("biom:DiscontinuityDiaryInformation", El("biom:TrackChannelList", "")),
       El("biom:VocalContentDiaryInformation", {El("biom:TagStartDateTime", El("nc:DateTime", "T1")), El("biom:TimeCommentText", "tc")}),
       El("biom:OtherContentDiaryInformation", El("biom:TagEndDateTime", El("nc:DateTime", "T2"))),
       El("biom:SegmentGeographicalLocation",
          {El("biom:SegmentIdentifierList", {El("biom:SegmentIdentifier", "G1"), El("biom:SegmentIdentifier", "G2")}),
           El("biom:LocationTwoDimensionalGeographicCoordinate",
              {El("biom:GeodeticDatumCoordinateSystemCode", "WGS84"), El("biom:GeodeticDatumCoordinateSystemName", "name")}),
           El("nc:LocationDescriptionText", "loc")}),
       El("biom:VocalSegmentQualityValue", {El("biom:SegmentIdentifierList", {El("biom:SegmentIdentifier", "Q1"), El("biom:SegmentIdentifier", "Q2")}),
                                            El("biom:QualityValue", "50")}),
       El("biom:VocalCollisionIdentifierList", {El("biom:SegmentIdentifier", "C1"), El("biom:SegmentIdentifier", "C2")}),
       El("biom:SegmentProcessingPriorityInformation", {El("biom:SegmentIdentifierList", {El("biom:SegmentIdentifier", "P1"), El("biom:SegmentIdentifier", "P2")}),
                                                        El("biom:ProcessingPriorityValue", "1")}),
       El("biom:SegmentContentInformation", El("biom:SegmentTranscriptText", "hello")),
       El("biom:SegmentSpeakerCharacteristicsInformation",
          {El("biom:SpeakerList", El("biom:SpeakerIdentifier", "SP")),
           El("biom:Type2CrossReferenceIdentificationList",
              {El("biom:Type2CrossReferenceIdentification", ""), El("biom:Type2CrossReferenceIdentification", Id("5"))}),
           El("biom:SpeechCharacteristicsCommentText", "sc")}),
       El("biom:SegmentChannelInformation", El("biom:ChannelCommentText", "ch")), El("biom:AudioCommentText", "com")});
  // The source representation holds the payload, an audio descriptor 1 and the source
  // identification 9. AOD still reads 2, from the voice detail; Type11MissingElements shows the 1
  // read when the detail has none. HAS reads "ff" from DigitalAudioRecordHashValue, and the
  // ImageHashValue text is not read.
  const std::string record = Record(
      "itl:PackageVoiceDataRecord", 11, "3",
      El("biom:SourceRepresentation", {PayloadElement(kBytes), El("biom:AudioObjectDescriptorCode", "1"),
                                       El("biom:RecordingContentDescriptor", "whole"), El("biom:SourceIdentification", Id("9"))}) +
          voice + RecordGroups() + El("biom:SourceExternalFileReferenceText", "ext") + El("biom:ImageHashValue", "ignored") +
          El("biom:DigitalAudioRecordHashValue", "ff"));
  ASSERT_EQ(ReadRecords(record), "ok");
  // SCC trace: the speaker SP is second, then the two cross-references third and fourth, with the
  // empty one kept as an empty part, and the comment sc last of seventeen. SOR here has one part,
  // "9", where Type 10's reads "7, ". RDD "S1, 4, 5, , , dc" gives one part to each of its two
  // track IDs.
  ExpectFields(11, 3,
               {{1, "RCC", "11"}, {2, "IDC", "3"}, {3, "AOD", "2"}, {4, "SRC", "ORI"}, {5, "VRSO", "1, , , 276"},
                {6, "VRC", ", 2, "}, {7, "AREC", ", , M, "}, {8, "AQS", "9, , , "}, {9, "RCD", "2021"}, {10, "VRD", "2020-05-06"},
                {11, "TRD", ", , 100"}, {12, "PMO", "TAPE, , , , , 1, 2, 3, mc"}, {13, "CONT", ", , cont"},
                {14, "CDC", "PCM, , , , , , , cc"}, {21, "RED", "1, , "}, {22, "RDD", "S1, 4, 5, , , dc"},
                {23, "DIS", ", , "}, {24, "DCD", ", , , , "}, {26, "VCD", ", , , , , , T1, , , , , , tc"},
                {28, "OCD", ", , , , , , , T2, , , , , "},
                {32, "SGEO", "G1, , , , , , , , , name, , , , loc, , "}, {33, "SQV", "Q1, Q2, 50, , , "},
                {34, "VCI", "C1, C2"}, {35, "PPY", "P1, P2, 1"}, {36, "VSCD", ", hello, , , , , , , "},
                {37, "SCC", ", SP, , 5, , , , , , , , , , , , , sc"}, {38, "SCH", ", , , , , , , ch"}, {51, "COM", "com"},
                {100, "", "u0"}, {103, "", "u1"}, {902, "ANN", ", proc, , "}, {993, "SAN", "Agency"}, {994, "EFR", "ext"},
                {995, "ASC", "3, "}, {996, "HAS", "ff"}, {997, "SOR", "9"}});
  // The payload comes from the source representation.
  EXPECT_EQ(Binary(11, 3), kBytes);
}

// A record with its header alone, and groups whose lists are missing.
TEST_F(XmlReadTypes10To18, Type11MissingElements) {
  // Record 1 holds only the header. Record 2 gives the audio descriptor only through the source
  // representation. It also has an empty collision list, and speaker characteristics with an
  // impairment value but no lists.
  ASSERT_EQ(ReadRecords(Record("itl:PackageVoiceDataRecord", 11, "1") +
                 Record("itl:PackageVoiceDataRecord", 11, "2",
                        El("biom:SourceRepresentation", El("biom:AudioObjectDescriptorCode", "1")) +
                            El("biom:ForensicInvestigatoryVoiceDetail",
                               {El("biom:VocalCollisionIdentifierList", ""),
                                El("biom:SegmentSpeakerCharacteristicsInformation", El("biom:ImpairmentValue", "3"))}))),
            "ok");
  // A header-only record still reads every composite field with its separators, each empty list
  // counting as one part. RDD has five parts here against six with two track IDs, PMO seven
  // against nine with three, SQV five against six with two segments, and PPY two against three.
  ExpectFields(11, 1, {{5, "", ", , , "}, {6, "", ", , "}, {12, "", ", , , , , , "}, {14, "", ", , , , , , , "},
                       {22, "", ", , , , "}, {26, "", ", , , , , , , , , , , , "}, {32, "", ", , , , , , , , , , , , , , , "},
                       {33, "", ", , , , "}, {35, "", ", "}, {37, "", ", , , , , , , , , , , , , , , "}, {38, "", ", , , , , , , "},
                       {902, "", ", , , "}, {995, "", ", "}, {997, "", ""}, {3, "", ""}, {34, "", ""}, {51, "", ""},
                       {996, "", ""}});
  // No source representation means no payload, so the read gives a null pointer.
  EXPECT_EQ(ReadRecordBinaryField(11, 1), nullptr);
  // AOD falls back to the source representation's 1, and the empty collision list reads as an
  // empty VCI. With the cross-reference list absent, its single empty part stands third, so the
  // impairment 3 lands fourth of sixteen parts in SCC.
  ExpectFields(11, 2, {{3, "AOD", "1"}, {34, "VCI", ""}, {37, "SCC", ", , , 3, , , , , , , , , , , , "}});
}

// Fills the Type 12 dental detail and the record-level elements around it. The two Type 10
// cross-references, split by a hash element, join as T10C "3, 7". The empty Type 22
// cross-reference keeps its place before 5 in T22C. The detail's own base64 element and the
// record's payload element differ in content, so the binary check tells which one is read.
TEST_F(XmlReadTypes10To18, Type12EveryField) {
  // DSI puts the status first and the death age twelfth and last. The comment, the external image
  // reference and the capture organization inside the detail give COM, EFR, and SRC, CON and SAN.
  // TDD shows tooth 11 third, with its reference code X fifth.
  const std::string detail = El(
      "biom:ForensicDentalOralDetail",
      {El("biom:ForensicDentalSetting", {El("biom:ForensicAnalystCategoryCode", "1"), El("biom:ForensicSourceCountryGENCNumericCode", "840"),
                                         El("biom:ForensicSourceCountryISO3166Alpha2Code", "US")}),
       El("biom:DentalSubjectInformation", {El("biom:SubjectStatusCode", "L"), El("biom:SubjectDeathAgeEstimateText", "40")}),
       El("biom:OriginalDentalEncodingSystemInformation", El("biom:SystemNameCode", "ADA")),
       El("biom:TransmittalDentalEncodingSystemInformation", El("biom:MorphologyPositionalNumberingCode", "U")),
       El("biom:DentalHistoryDataDetail", El("biom:DentalHistoryADAReferenceCode", "H")),
       El("biom:ToothDataDetail", {El("biom:ToothID", "11"), El("biom:ToothDataADAReferenceCodeList", El("biom:ADAReferenceCodeText", "X"))}),
       El("biom:ToothDataDetail", El("biom:ToothID", "12")),
       El("biom:MouthDataDetail", El("biom:MouthDataRecordingDate", El("nc:Date", "2019"))),
       El("biom:DentalStudyToothImprintDetail", El("biom:DentalStudyAdditionalDescriptiveText", "st")),
       El("biom:ForensicDentalCommentText", "com"), El("biom:SourceExternalDigitalImageReferenceText", "ext"),
       El("nc:BinaryBase64Object", Base64({9})),
       El("biom:DentalCaptureDetail", {El("biom:CaptureOrganization", {El("nc:OrganizationIdentification", Id("ORI")),
                                                                       El("nc:OrganizationUnitName", "Unit"), El("nc:OrganizationName", "Agency")}),
                                       GeoLocation()})});
  // The source representation here gives field 997 an empty value, unlike Type 10, where the same
  // element reads "7, ".
  const std::string record =
      Record("itl:PackageForensicDentalDataRecord", 12, "2",
             detail + RecordGroups() + El("biom:Type10CrossReferenceIdentification", Id("3")) + El("biom:ImageHashValue", "ab") +
                 El("biom:Type10CrossReferenceIdentification", Id("7")) + El("biom:Type22CrossReferenceIdentification", "") +
                 El("biom:Type22CrossReferenceIdentification", Id("5")) + El("biom:Type2CrossReferenceIdentification", Id("1")) +
                 PayloadElement(kBytes) + El("biom:SourceRepresentation", El("biom:SourceIdentification", Id("7"))));
  ASSERT_EQ(ReadRecords(record), "ok");
  ExpectFields(12, 2,
               {{1, "RCC", "12"}, {2, "IDC", "2"}, {3, "FDS", "1, , 840"}, {4, "SRC", "ORI"},
                {6, "DSI", "L, , , , , , , , , , , 40"}, {7, "ODES", "ADA, , , , "}, {8, "TDES", ", , , , U"},
                {9, "HDD", "H, "}, {10, "TDD", ", , 11, , X, , , "}, {11, "MDD", "2019, , , "}, {12, "DSTI", ", , , st"},
                {20, "COM", "com"}, {47, "CON", "Unit"}, {200, "", "u0"}, {203, "", "u1"}, {902, "ANN", ", proc, , "},
                {990, "T10C", "3, 7"}, {991, "T22C", ", 5"}, {992, "T2C", "1"}, {993, "SAN", "Agency"}, {994, "EFR", "ext"},
                {995, "ASC", "3, "}, {996, "HAS", "ab"}, {997, "", ""}, {998, "GEO", kGeo}});
  EXPECT_EQ(Binary(12, 2), kBytes);  // the record's own payload, not the one in the detail
}

// Record 1 holds only the header; record 2 holds a dental detail containing nothing but a payload
// element.
TEST_F(XmlReadTypes10To18, Type12MissingElements) {
  ASSERT_EQ(ReadRecords(Record("itl:PackageForensicDentalDataRecord", 12, "1") +
                 Record("itl:PackageForensicDentalDataRecord", 12, "2", El("biom:ForensicDentalOralDetail", PayloadElement(kBytes)))),
            "ok");
  // The header-only record reads the composite fields as separators, while SRC, COM, T10C and T22C
  // stay empty.
  ExpectFields(12, 1, {{3, "", ", , "}, {6, "", ", , , , , , , , , , , "}, {7, "", ", , , , "}, {8, "", ", , , , "},
                       {9, "", ", "}, {10, "", ", , , , , , , "}, {11, "", ", , , "}, {12, "", ", , , "}, {902, "", ", , , "},
                       {995, "", ", "}, {990, "", ""}, {991, "", ""}, {4, "", ""}, {20, "", ""}, {998, "", kNoGeo}});
  // A detail holding only a payload still leaves FDS as separators and GEO as kNoGeo.
  ExpectFields(12, 2, {{998, "", kNoGeo}, {3, "", ", , "}});
  // The payload inside the detail is not the record's payload, so the binary read gives null. Only
  // a record-level payload element counts, as in Type12EveryField.
  EXPECT_EQ(ReadRecordBinaryField(12, 2), nullptr);
}

// Fills the Type 18 sample and checks each field. The accreditation's two scope codes, split by an
// empty x:Other, both join DLS. DLS then runs on through the laboratory name, the two processing
// country codes and the international name. The screenshot's base64 text reads into EPD as the
// text "AAEC", not as the payload.
TEST_F(XmlReadTypes10To18, Type18EveryField) {
  const std::string sample = El(
      "biom:DNASample",
      {PayloadElement(kBytes),
       El("biom:DNALaboratory",
          {El("biom:DNALaboratoryUnitCategoryCode", "1"), El("biom:DNALaboratoryCategoryCode", "G"),
           El("biom:DNALaboratoryAccreditation", {El("biom:DNALaboratoryAccreditationLevelCode", "L"),
                                                  El("biom:DNALaboratoryAccreditationScopeCode", "S1"), El("x:Other", ""),
                                                  El("biom:DNALaboratoryAccreditationScopeCode", "S2")}),
           El("nc:OrganizationName", "Lab"), El("biom:DNALaboratoryProcessingCountryISO3166Alpha3Code", "DEU"),
           El("biom:DNALaboratoryProcessingCountryGENCNumericCode", "276"),
           El("biom:DNALaboratoryInternationalOrganizationName", "Intl")}),
       El("biom:BiometricCaptureDetail", {El("biom:CaptureOrganization", {El("nc:OrganizationIdentification", Id("ORI")),
                                                                          El("nc:OrganizationName", "Agency")}),
                                          El("biom:CaptureDate", El("nc:Date", "2018")), GeoLocation()}),
       El("biom:DNAAnalysisQuantityCode", "1"), El("biom:DNADonor", El("nc:PersonSexCode", "M")),
       El("biom:DNAClaimedRelationshipCode", "F"), El("biom:DNAValidatedRelationshipCode", "M"),
       El("biom:DNAPedigree", {El("biom:DNAPedigreeIdentification", Id("P1")), El("biom:DNAPedigreeCommentText", "pc")}),
       El("biom:DNASampleOrigin", El("biom:DNASampleOriginCode", "B")), El("biom:DNATypingTechnologyCategoryCode", "0"),
       El("biom:DNASampleCollectionMethodText", "swab"), El("biom:DNAProfileStorageDate", El("nc:Date", "2019")),
       El("biom:DNAProfile", {El("biom:DNAProfileCategoryCode", "0"), El("biom:DNAProfileCommentText", "c")}),
       El("biom:DNASTRProfile", {El("biom:DNASTRProfileCategoryCode", "1"), El("biom:DNAAlleleCall1Text", "12"),
                                 El("biom:DNAKit", El("biom:DNAKitName", "kit"))}),
       El("biom:DNAMitochondrialData", El("biom:DNAMitoBaseThymineQuantity", "4")), El("biom:DNAUserDefinedProfile", "udp"),
       El("biom:DNAElectropherogram", {El("biom:DNAElectropherogramIdentification", Id("E1")),
                                       El("biom:DNAElectropherogramScreenshotImage", El("nc:BinaryBase64Object", "AAEC"))}),
       El("biom:DNAGenotypeDistributionCode", "0"),
       El("biom:DNAGenotypeAllelePair", El("biom:DNAGenotypeWeightNumeric", "0.5")), El("biom:DNACommentText", "dc"),
       El("biom:DNAElectropherogramLadder", El("biom:DNAElectropherogramFileStorageText", "f"))});
  // The external file reference and image hash given at record level are not read for Type 18: EFR
  // and HAS stay empty below.
  const std::string record = Record("itl:PackageDNARecord", 18, "8",
                                    RecordGroups() + El("biom:Type2CrossReferenceIdentification", Id("1")) + sample +
                                        El("biom:SourceExternalFileReferenceText", "ignored") + El("biom:ImageHashValue", "ignored"));
  ASSERT_EQ(ReadRecords(record), "ok");
  // The capture date gives SCD and the profile storage date gives PSD. SDI ", M" and STY ", B"
  // have their given element second of two parts.
  ExpectFields(18, 8,
               {{1, "RCC", "18"}, {2, "IDC", "8"}, {3, "DLS", "1, G, L, S1, S2, Lab, DEU, 276, Intl"}, {4, "SRC", "ORI"},
                {5, "NAL", "1"}, {6, "SDI", ", M"}, {7, "COPR", "F"}, {8, "VRS", "M"}, {9, "PED", "P1, pc"}, {10, "STY", ", B"},
                {11, "STI", "0"}, {12, "SCM", "swab"}, {13, "SCD", "2018"}, {14, "PSD", "2019"}, {15, "DPD", "0, c"},
                {16, "STR", "1, 12, kit"}, {17, "DMD", ", 4"}, {18, "UDP", "udp"}, {19, "EPD", "E1, AAEC"}, {20, "DGD", "0"},
                {21, "GAP", ", 0.5"}, {22, "COM", "dc"}, {23, "EPL", ", f"}, {200, "", "u0"}, {203, "", "u1"},
                {902, "ANN", ", proc, , "}, {992, "T2C", "1"}, {993, "SAN", "Agency"}, {994, "", ""}, {995, "ASC", "3, "},
                {996, "", ""}, {998, "GEO", kGeo}});
  EXPECT_EQ(Binary(18, 8), kBytes);
}

// The accreditation and country forms, the processing country's second name, and a record without sample.
TEST_F(XmlReadTypes10To18, Type18LaboratoryForms) {
  // Builds a sample whose laboratory holds only the given content.
  const auto lab = [](const std::string &content) {
    return El("biom:DNASample", El("biom:DNALaboratory", content));
  };
  // Record 1 has no sample, and record 2 a sample with only a payload. Record 3 has an
  // accreditation with scopes but no level, and record 4 an empty accreditation followed by a
  // laboratory name. Record 5 gives the GENC country under the element name without the Code
  // suffix.
  ASSERT_EQ(ReadRecords(Record("itl:PackageDNARecord", 18, "1") + Record("itl:PackageDNARecord", 18, "2", El("biom:DNASample", PayloadElement(kBytes))) +
                 Record("itl:PackageDNARecord", 18, "3",
                        lab(El("biom:DNALaboratoryAccreditation", {El("biom:DNALaboratoryAccreditationScopeCode", "S1"),
                                                                   El("biom:DNALaboratoryAccreditationScopeCode", "S2")}))) +
                 Record("itl:PackageDNARecord", 18, "4", lab(El("biom:DNALaboratoryAccreditation", "") + El("nc:OrganizationName", "N"))) +
                 Record("itl:PackageDNARecord", 18, "5", lab(El("biom:DNALaboratoryProcessingCountryGENCNumeric", "276")))),
            "ok");
  // Without a sample, DLS, SDI and EPL are empty text rather than separators, while GEO, ANN and
  // ASC keep theirs.
  ExpectFields(18, 1, {{3, "", ""}, {6, "", ""}, {23, "", ""}, {993, "", ""}, {998, "", kNoGeo}, {902, "", ", , , "}, {995, "", ", "}});
  EXPECT_EQ(ReadRecordBinaryField(18, 1), nullptr);
  // A sample without a laboratory still reads DLS as empty.
  ExpectFields(18, 2, {{998, "", kNoGeo}, {3, "", ""}});
  EXPECT_EQ(Binary(18, 2), kBytes);
  // Unlike the full record, DLS has no part for the missing level and none after the scopes. It
  // holds two empty parts where the full record has the unit and category, then S1 and S2.
  ExpectFields(18, 3, {{3, "DLS", ", , S1, S2"}, {998, "", kNoGeo}});
  // An empty accreditation adds no part, so the name follows the two empty parts.
  ExpectFields(18, 4, {{3, "DLS", ", , N"}});
  // The shorter element name is read as the processing country, and DLS here has just two parts.
  ExpectFields(18, 5, {{3, "DLS", ", 276"}});
}

// A text edit re-reads the kept records of these types: the values read again as a new read gives them,
// and the payloads stay.
TEST_F(XmlReadTypes10To18, RereadAfterTextEdit) {
  // One record of each type, with values whose layout depends on order or on empty parts. They are
  // a boundary with a vertex, a colour without a primary, an empty Type 22 cross-reference, and an
  // accreditation scope without a level.
  const std::string records =
      Record("itl:PackageFacialAndSMTImageRecord", 10, "1",
             El("biom:FaceImage", {PayloadElement(kBytes), El("biom:FaceImageBoundary", {El("biom:FaceImageBoundaryShapeCode", "P"), Vertex("1", "2")}),
                                   El("biom:PhysicalFeatureDescriptionDetail",
                                      El("biom:PhysicalFeatureColorDetail", El("biom:PhysicalFeatureSecondaryColorCode", "B")))})) +
      Record("itl:PackageVoiceDataRecord", 11, "1", El("biom:SourceRepresentation", PayloadElement(kBytes))) +
      Record("itl:PackageForensicDentalDataRecord", 12, "1",
             PayloadElement(kBytes) + El("biom:Type22CrossReferenceIdentification", "") + El("biom:Type22CrossReferenceIdentification", Id("5"))) +
      Record("itl:PackageDNARecord", 18, "1",
             El("biom:DNASample", {PayloadElement(kBytes), El("biom:DNALaboratory", El("biom:DNALaboratoryAccreditation",
                                                                                El("biom:DNALaboratoryAccreditationScopeCode", "S")))}));
  // The records follow an empty Type 1 record, which the edit below targets.
  ASSERT_EQ(ReadRecords(Type1("") + records), "ok");
  // Two passes: the second edit re-reads records already re-read once, so values and payloads must
  // survive repeated re-reads.
  for (int pass = 0; pass < 2; ++pass) {
    // A Type-1 edit answers the record's IDC, 0; the field shows that it was made.
    ASSERT_EQ(InsertRecordTxtField(1, 0, 8, "", "DEST"), 1);
    // nisttest::Text is used to compare the returned field as a string.
    ASSERT_EQ(nisttest::Text(ReadRecordTxtField(1, 0, 8, nullptr)), "DEST");
    // FPFI without a vertex quantity reads "P, , , 1, 2", and COL keeps its leading separator, as
    // a first read gives them.
    ExpectFields(10, 1, {{15, "", "P, , , 1, 2"}, {43, "", ", B"}});
    // The empty cross-reference keeps its empty part after the re-read.
    ExpectFields(12, 1, {{991, "", ", 5"}});
    // The lone scope reads after the two empty parts, as in Type18LaboratoryForms.
    ExpectFields(18, 1, {{3, "", ", , S"}});
    // Each type's payload survives the edit; streaming the type names the record type when a check
    // fails.
    for (int type : {10, 11, 12, 18}) EXPECT_EQ(Binary(type, 1), kBytes) << type;
  }
}
