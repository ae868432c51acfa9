// Type-15 and Type-19 readers of the XML encoding: the palmprint and plantar image records, their image
// elements with the payload, and the segment square and subject condition at record level.
#include "xml_blocks.h"

namespace corvane {

namespace {

// SQUARE has no image prefix, so in both tables row 21 is read from an element directly below the
// record. It ends in "/" so the macro can glue child names onto it.
#define SQUARE "biom:FrictionRidgeImageSegmentPositionSquare/"
// POSITION becomes the first part. SEGMENT_SQUARE_ROW("biom:PalmPositionCode") yields
// "biom:FrictionRidgeImageSegmentPositionSquare/biom:PalmPositionCode", followed by the four fixed
// coordinate parts, always as row 21.
#define SEGMENT_SQUARE_ROW(POSITION)                                                                         \
  AppendRow(21, {Part(SQUARE POSITION), Part(SQUARE "biom:SegmentLeftHorizontalCoordinateValue"),             \
                 Part(SQUARE "biom:SegmentRightHorizontalCoordinateValue"),                                   \
                 Part(SQUARE "biom:SegmentTopVerticalCoordinateValue"),                                       \
                 Part(SQUARE "biom:SegmentBottomVerticalCoordinateValue")})
// Q must end in "/" and already include the image prefix. QUALITY_ROW(24, IMG
// "biom:PalmprintImageQuality/", "biom:PalmPositionCode") makes the first part
// "biom:PalmprintImage/biom:PalmprintImageQuality/biom:PalmPositionCode"; the other three parts
// follow it.
#define QUALITY_ROW(ROW, Q, POSITION)                                                                        \
  AppendRow(ROW, {Part(Q POSITION), Part(Q "biom:QualityValue"),                                             \
                  Part(Q "biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"),                   \
                  Part(Q "biom:QualityAlgorithmProductIdentification/nc:IdentificationID")})

// IMG and CAP are defined for Type-15, undefined after kType15Rows and defined again for Type-19.
// Redefining a macro with a different replacement list without that #undef would be ill-formed.
#define IMG "biom:PalmprintImage/"
#define CAP IMG "biom:ImageCaptureDetail/"

// Row 18 pairs each missing-area position with its reason code. Row 21 comes from
// SEGMENT_SQUARE_ROW with the palm position as its first part, and row 46 reads the subject
// details at record level.
constexpr XmlRow kType15Rows[] = {
    CORVANE_HEADER_ROWS,
    UserDefinedRow(200),
    CORVANE_RECORD_LEVEL_ROWS,
    SingleRow(901, {Part(IMG "biom:FrictionRidgeCaptureTechnology")}),
    CORVANE_CAPTURE_ORG_ROWS(CAP, 47, 5),
    CORVANE_CAPTURE_DENSITY_ROWS(CAP),
    SingleRow(30, {Part(CAP "biom:CaptureDeviceMonitoringModeCode")}),
    CORVANE_DEVICE_ROWS(IMG "biom:ImageCaptureDetail"),
    Row(998, {GroupPart(IMG "biom:ImageCaptureDetail", kGeoGroup)}),
    SingleRow(3, {Part(IMG "biom:FingerprintImageImpressionCaptureCategoryCode")}),
    CORVANE_IMAGE_SIZE_ROWS(IMG),
    SingleRow(12, {Part(IMG "biom:ImageBitsPerPixelQuantity")}),
    SingleRow(13, {Part(IMG "biom:PalmPositionCode")}),
    SingleRow(20, {Part(IMG "biom:ImageCommentText")}),
    AppendRow(18, {Part(IMG "biom:PalmprintImageMissingArea/biom:PalmPositionCode"),
                   Part(IMG "biom:PalmprintImageMissingArea/biom:PalmMissingAreaReasonCode")}),
    QUALITY_ROW(24, IMG "biom:PalmprintImageQuality/", "biom:PalmPositionCode"),
    SingleRow(31, {Part(IMG "biom:FingerprintImageAcquisitionProfileCode")}),
    SEGMENT_SQUARE_ROW("biom:PalmPositionCode"),
    Row(46, {GroupPart("biom:SubjectExistentialDetails", kSubjectGroup)}),
};

#undef IMG
#undef CAP
#define IMG "biom:PlantarImage/"
#define CAP IMG "biom:ImageCaptureDetail/"
// This POLY ends in "/", unlike Type-14's, because it only serves as a prefix for row 19's parts
// and no When entry needs the bare element.
#define POLY IMG "biom:PlantarImageSegmentPositionPolygon/"

// The order differs from Type-15: the record-level rows 21 and 46 come first and the capture rows
// come last. Row 19 takes two entries, the AppendRow and a ListInto vertex entry that, unlike
// Type-14's, is not wrapped in When.
constexpr XmlRow kType19Rows[] = {
    CORVANE_HEADER_ROWS,
    UserDefinedRow(200),
    CORVANE_RECORD_LEVEL_ROWS,
    SEGMENT_SQUARE_ROW("biom:PlantarPositionCode"),
    Row(46, {GroupPart("biom:SubjectExistentialDetails", kSubjectGroup)}),
    SingleRow(901, {Part(IMG "biom:FrictionRidgeCaptureTechnology")}),
    SingleRow(3, {Part(IMG "biom:FrictionRidgeImageImpressionCaptureCategoryCode")}),
    CORVANE_IMAGE_SIZE_ROWS(IMG),
    SingleRow(12, {Part(IMG "biom:ImageBitsPerPixelQuantity")}),
    SingleRow(13, {Part(IMG "biom:PlantarPositionCode")}),
    AppendRow(18, {Part(IMG "biom:PlantarImageMissingArea/biom:PlantarPositionCode"),
                   Part(IMG "biom:PlantarImageMissingArea/biom:PlantarMissingAreaReasonCode")}),
    AppendRow(19, {Part(POLY "biom:PlantarPositionCode"), Part(POLY "biom:PositionPolygonVertexQuantity")}),
    // The vertices in document order, horizontal before vertical.
    Row(19, {Part(POLY "biom:PositionPolygonVertex"), Part("biom:PositionHorizontalCoordinateValue"),
             Part("biom:PositionVerticalCoordinateValue")},
        XmlRowKind::ListInto),
    SingleRow(20, {Part(IMG "biom:ImageCommentText")}),
    QUALITY_ROW(24, IMG "biom:PlantarImageQuality/", "biom:PlantarPositionCode"),
    CORVANE_CAPTURE_ORG_ROWS(CAP, 47, 5),
    CORVANE_CAPTURE_DENSITY_ROWS(CAP),
    SingleRow(30, {Part(CAP "biom:CaptureDeviceMonitoringModeCode")}),
    CORVANE_DEVICE_ROWS(IMG "biom:ImageCaptureDetail"),
    Row(998, {GroupPart(IMG "biom:ImageCaptureDetail", kGeoGroup)}),
    SingleRow(31, {Part(IMG "biom:FingerprintImageAcquisitionProfileCode")}),
};

#undef IMG
#undef CAP
#undef POLY
#undef SQUARE
#undef SEGMENT_SQUARE_ROW
#undef QUALITY_ROW

}  // namespace

// Both payload paths spell their element names out because IMG has been undefined by this point.
const XmlRecordReader kXmlType15Reader{15, kType15Rows, "biom:PalmprintImage/nc:BinaryBase64Object", true};
const XmlRecordReader kXmlType19Reader{19, kType19Rows, "biom:PlantarImage/nc:BinaryBase64Object", true};

}  // namespace corvane
