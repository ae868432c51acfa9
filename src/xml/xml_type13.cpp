// Type-13 reader of the XML encoding: the latent image record, its record-level groups and the first
// image element found among the finger, palm, plantar and friction ridge images, in that order of names.
#include "xml_blocks.h"
#include "xml_image_element.h"

namespace corvane {

namespace {

// CORVANE_XML_IMAGE_13 must expand to a string literal, since IMG glues "/" onto it and every path
// below is glued onto IMG in turn.
#define IMAGE CORVANE_XML_IMAGE_13
#define IMG IMAGE "/"
#define CAP IMG "biom:ImageCaptureDetail/"
#define MCP IMG "biom:FingerprintImageMajorCasePrint/"
// OFS nests two levels below IMG. Row 15's first part expands to the image path, then
// "biom:FingerprintImageMajorCasePrint/", then "biom:MajorCasePrintSegmentOffset/", then
// "biom:SegmentFingerViewCode".
#define OFS MCP "biom:MajorCasePrintSegmentOffset/"
#define REM IMG "biom:ResolutionMethodInformation/"
// Q expands to IMG, then four quality element names joined by "|" as one path step, and a closing
// "/". Each row 24 part therefore adds a single child step after that set; the first part adds
// four position names, also joined by "|".
#define Q IMG "biom:FingerprintImageQuality|biom:PalmprintImageQuality|biom:PlantarImageQuality|biom:FrictionRidgeImageQuality/"

// Here row 46 reads biom:SubjectExistentialDetails under IMG, while the Type-14, 15 and 19 tables
// read it at record level. Row 13 lists the palm position name first, whereas row 24's child step
// lists the finger position first.
constexpr XmlRow kType13Rows[] = {
    CORVANE_HEADER_ROWS,
    UserDefinedRow(200),
    CORVANE_RECORD_LEVEL_ROWS,
    SingleRow(901, {Part(IMG "biom:FrictionRidgeCaptureTechnology")}),
    CORVANE_CAPTURE_ORG_ROWS(CAP, 47, 5),
    CORVANE_CAPTURE_DENSITY_ROWS(CAP),
    CORVANE_DEVICE_ROWS(IMG "biom:ImageCaptureDetail"),
    Row(998, {GroupPart(IMG "biom:ImageCaptureDetail", kGeoGroup)}),
    SingleRow(3, {Part(IMG "biom:FingerprintImageImpressionCaptureCategoryCode")}),
    CORVANE_IMAGE_SIZE_ROWS(IMG),
    SingleRow(12, {Part(IMG "biom:ImageBitsPerPixelQuantity")}),
    SingleRow(13, {Part(IMG "biom:PalmPositionCode|biom:PlantarPositionCode|biom:FingerPositionCode|biom:FrictionRidgePositionCode")}),
    SingleRow(20, {Part(IMG "biom:ImageCommentText")}),
    AppendRow(14, {Part(MCP "biom:FingerPositionCode"), Part(MCP "biom:MajorCasePrintCode")}),
    AppendRow(15, {Part(OFS "biom:SegmentFingerViewCode"), Part(OFS "biom:SegmentLocationCode"),
                   Part(OFS "biom:SegmentLeftHorizontalCoordinateValue"),
                   Part(OFS "biom:SegmentRightHorizontalCoordinateValue"),
                   Part(OFS "biom:SegmentTopVerticalCoordinateValue"),
                   Part(OFS "biom:SegmentBottomVerticalCoordinateValue")}),
    SingleRow(18, {Part(IMG "biom:StandardFingerprintFormNumberText")}),
    AppendRow(19, {Part(REM "biom:ResolutionMeansCode"), Part(REM "biom:ResolutionScaleLength"),
                   Part(REM "biom:ResolutionScaleUnitCode"), Part(REM "biom:ResolutionScaleXCoordinateA"),
                   Part(REM "biom:ResolutionScaleYCoordinateA"), Part(REM "biom:ResolutionScaleXCoordinateB"),
                   Part(REM "biom:ResolutionScaleYCoordinateB"), Part(REM "biom:ResolutionCommentText")}),
    AppendRow(24, {Part(Q "biom:FingerPositionCode|biom:PalmPositionCode|biom:PlantarPositionCode|biom:FrictionRidgePositionCode"),
                   Part(Q "biom:QualityValue"), Part(Q "biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"),
                   Part(Q "biom:QualityAlgorithmProductIdentification/nc:IdentificationID")}),
    Row(46, {GroupPart(IMG "biom:SubjectExistentialDetails", kSubjectGroup)}),
};

}  // namespace

// IMG is still defined here because its #undef follows this line. Moving the #undef block above
// the reader would leave this payload path unexpandable.
const XmlRecordReader kXmlType13Reader{13, kType13Rows, IMG "nc:BinaryBase64Object", true};

#undef IMAGE
#undef IMG
#undef CAP
#undef MCP
#undef OFS
#undef REM
#undef Q

}  // namespace corvane
