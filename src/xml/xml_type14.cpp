// Type-14 reader of the XML encoding: the fingerprint image record, its record-level groups, the
// "biom:FingerImpressionImage" element with the payload, and the subject condition at record level.
#include "xml_blocks.h"

namespace corvane {

namespace {

// IMG names one fixed element, unlike Type-13's set of alternatives. The payload path at the end
// spells the name out because the #undef block removes IMG before that line.
#define IMG "biom:FingerImpressionImage/"
#define CAP IMG "biom:ImageCaptureDetail/"
#define MCP IMG "biom:FingerprintImageMajorCasePrint/"
// OFS hangs below MCP, which hangs below IMG. Row 15's parts therefore read
// "biom:FingerImpressionImage/biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/"
// followed by each coordinate name.
#define OFS MCP "biom:MajorCasePrintSegmentOffset/"
// POLY has no trailing slash. The When entry needs the bare element path, and the row 25 parts add
// their own "/" before each child name.
#define POLY IMG "biom:FingerprintImageSegmentPositionPolygon"

// Row 25 comes from two entries: the AppendRow with position and vertex count, then the When entry
// for the vertex coordinates. In that entry, the second and third parts carry no prefix and are
// paired with the biom:PositionPolygonVertex path. Rows 26 and 30 read from CAP on top of the
// shared capture macros. Row 46 reads biom:SubjectExistentialDetails without IMG, at record level.
constexpr XmlRow kType14Rows[] = {
    CORVANE_HEADER_ROWS,
    UserDefinedRow(200),
    CORVANE_RECORD_LEVEL_ROWS,
    SingleRow(901, {Part(IMG "biom:FrictionRidgeCaptureTechnology")}),
    CORVANE_CAPTURE_ORG_ROWS(CAP, 47, 5),
    CORVANE_CAPTURE_DENSITY_ROWS(CAP),
    SingleRow(26, {Part(CAP "biom:CaptureIdentification/nc:IdentificationID")}),
    SingleRow(30, {Part(CAP "biom:CaptureDeviceMonitoringModeCode")}),
    CORVANE_DEVICE_ROWS(IMG "biom:ImageCaptureDetail"),
    Row(998, {GroupPart(IMG "biom:ImageCaptureDetail", kGeoGroup)}),
    SingleRow(3, {Part(IMG "biom:FingerprintImageImpressionCaptureCategoryCode")}),
    CORVANE_IMAGE_SIZE_ROWS(IMG),
    SingleRow(12, {Part(IMG "biom:ImageBitsPerPixelQuantity")}),
    SingleRow(13, {Part(IMG "biom:FingerPositionCode")}),
    SingleRow(20, {Part(IMG "biom:ImageCommentText")}),
    AppendRow(14, {Part(MCP "biom:FingerPositionCode"), Part(MCP "biom:MajorCasePrintCode")}),
    AppendRow(15, {Part(OFS "biom:SegmentFingerViewCode"), Part(OFS "biom:SegmentLocationCode"),
                   Part(OFS "biom:SegmentLeftHorizontalCoordinateValue"),
                   Part(OFS "biom:SegmentRightHorizontalCoordinateValue"),
                   Part(OFS "biom:SegmentTopVerticalCoordinateValue"),
                   Part(OFS "biom:SegmentBottomVerticalCoordinateValue")}),
    AppendRow(18, {Part(IMG "biom:FingerprintImageFingerMissing/biom:FingerPositionCode"),
                   Part(IMG "biom:FingerprintImageFingerMissing/biom:FingerMissingCode")}),
    AppendRow(21, {Part(IMG "biom:FingerprintImageSegmentPositionSquare/biom:FingerPositionCode"),
                   Part(IMG "biom:FingerprintImageSegmentPositionSquare/biom:SegmentLeftHorizontalCoordinateValue"),
                   Part(IMG "biom:FingerprintImageSegmentPositionSquare/biom:SegmentRightHorizontalCoordinateValue"),
                   Part(IMG "biom:FingerprintImageSegmentPositionSquare/biom:SegmentTopVerticalCoordinateValue"),
                   Part(IMG "biom:FingerprintImageSegmentPositionSquare/biom:SegmentBottomVerticalCoordinateValue")}),
    AppendRow(22, {Part(IMG "biom:FingerprintImageNISTQuality/biom:FingerPositionCode"),
                   Part(IMG "biom:FingerprintImageNISTQuality/biom:NISTQualityMeasure")}),
    AppendRow(23, {Part(IMG "biom:FingerprintImageSegmentationQuality/biom:FingerPositionCode"),
                   Part(IMG "biom:FingerprintImageSegmentationQuality/biom:QualityValue"),
                   Part(IMG "biom:FingerprintImageSegmentationQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"),
                   Part(IMG "biom:FingerprintImageSegmentationQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID")}),
    AppendRow(24, {Part(IMG "biom:FingerprintImageQuality/biom:FingerPositionCode"),
                   Part(IMG "biom:FingerprintImageQuality/biom:QualityValue"),
                   Part(IMG "biom:FingerprintImageQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"),
                   Part(IMG "biom:FingerprintImageQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID")}),
    AppendRow(25, {Part(POLY "/biom:FingerPositionCode"), Part(POLY "/biom:PositionPolygonVertexQuantity")}),
    // The vertices: all horizontal coordinates, then all vertical ones.
    When(POLY, Row(25, {Part(POLY "/biom:PositionPolygonVertex"), Part("biom:PositionHorizontalCoordinateValue"),
                        Part("biom:PositionVerticalCoordinateValue")},
                   XmlRowKind::ListLists)),
    SingleRow(27, {Part(IMG "biom:FingerprintImageStitchedIndicator")}),
    SingleRow(31, {Part(IMG "biom:FingerprintImageAcquisitionProfileCode")}),
    Row(46, {GroupPart("biom:SubjectExistentialDetails", kSubjectGroup)}),
};

#undef IMG
#undef CAP
#undef MCP
#undef OFS
#undef POLY

}  // namespace

// The payload path repeats "biom:FingerImpressionImage/" literally because IMG is no longer
// defined at this point.
const XmlRecordReader kXmlType14Reader{14, kType14Rows, "biom:FingerImpressionImage/nc:BinaryBase64Object", true};

}  // namespace corvane
