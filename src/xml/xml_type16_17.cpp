// Type-16 and Type-17 readers of the XML encoding: the user-defined testing image ("biom:TestImage") and
// the iris image ("biom:IrisImage") records, with their record-level groups and payloads.
#include "xml_blocks.h"

namespace corvane {

namespace {

// This QUALITY_ROW has no position part and always makes row 24, unlike the three-argument macro
// in the Type-15/19 file. Q must end in "/", as both uses do with IMG "biom:ImageQuality/".
#define QUALITY_ROW(Q)                                                                      \
  AppendRow(24, {Part(Q "biom:QualityValue"),                                              \
                 Part(Q "biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"),  \
                 Part(Q "biom:QualityAlgorithmProductIdentification/nc:IdentificationID")})

#define IMG "biom:TestImage/"
#define CAP IMG "biom:ImageCaptureDetail/"

// Capture rows 4, 993 and 5 are listed one by one instead of through CORVANE_CAPTURE_ORG_ROWS.
// This table has no row 47 or 901, and row 13 holds the colour space code rather than a position.
constexpr XmlRow kType16Rows[] = {
    CORVANE_HEADER_ROWS,
    UserDefinedRow(200),
    CORVANE_RECORD_LEVEL_ROWS,
    SingleRow(3, {Part(IMG "nc:BinaryDescriptionText")}),
    CORVANE_IMAGE_SIZE_ROWS(IMG),
    SingleRow(12, {Part(IMG "biom:ImageBitsPerPixelQuantity")}),
    SingleRow(13, {Part(IMG "biom:ImageColorSpaceCode")}),
    SingleRow(20, {Part(IMG "biom:ImageCommentText")}),
    QUALITY_ROW(IMG "biom:ImageQuality/"),
    SingleRow(4, {Part(CAP "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID")}),
    SingleRow(993, {Part(CAP "biom:CaptureOrganization/nc:OrganizationName")}),
    SingleRow(5, {Part(CAP "biom:CaptureDate/nc:Date")}),
    CORVANE_CAPTURE_DENSITY_ROWS(CAP),
    SingleRow(30, {Part(CAP "biom:CaptureDeviceMonitoringModeCode")}),
    CORVANE_DEVICE_ROWS(IMG "biom:ImageCaptureDetail"),
    Row(998, {GroupPart(IMG "biom:ImageCaptureDetail", kGeoGroup)}),
};

#undef IMG
#undef CAP
// IMG and CAP can take Type-17 values only because of the #undefs just above. SPECTRUM is the
// prefix for rows 25 and 27.
#define IMG "biom:IrisImage/"
#define CAP IMG "biom:ImageCaptureDetail/"
#define SPECTRUM IMG "biom:IrisImageAcquisitionLightingSpectrum/"
// A boundary or occlusion (row ROW, element G below the iris image): its leading parts, then the vertex
// lists, all horizontal coordinates and then all vertical ones, whenever the element exists.
#define VERTEX_LISTS(ROW, G)                                                                     \
  When(IMG G, Row(ROW, {Part(IMG G "/biom:ImageFeatureVertex"), Part("biom:PositionHorizontalCoordinateValue"), \
                        Part("biom:PositionVerticalCoordinateValue")},                          \
                  XmlRowKind::ListLists))
// BOUNDARY_ROWS expands to two comma-separated array entries, an AppendRow and a When entry with
// the same row number. G is given without a slash: BOUNDARY_ROWS(33,
// "biom:IrisImageIrisPupilBoundary") yields parts such as
// "biom:IrisImage/biom:IrisImageIrisPupilBoundary/biom:IrisBoundaryShapeCode" and the When path
// "biom:IrisImage/biom:IrisImageIrisPupilBoundary".
#define BOUNDARY_ROWS(ROW, G)                                                                    \
  AppendRow(ROW, {Part(IMG G "/biom:IrisBoundaryShapeCode"), Part(IMG G "/biom:ImageFeatureVertexQuantity")}), \
      VERTEX_LISTS(ROW, G)

// Row 37 writes its leading AppendRow by hand, because the occlusion has three leading parts
// rather than a shape code and vertex count, and then reuses VERTEX_LISTS. The device and pixel
// density rows 17, 22 and 23 are listed individually instead of through the shared macros. Entries
// do not follow numeric order: 27 comes before 26, and 4, 5 and 993 come near the end.
constexpr XmlRow kType17Rows[] = {
    CORVANE_HEADER_ROWS,
    UserDefinedRow(200),
    CORVANE_RECORD_LEVEL_ROWS,
    SingleRow(3, {Part(IMG "biom:IrisEyePositionCode")}),
    CORVANE_IMAGE_SIZE_ROWS(IMG),
    SingleRow(12, {Part(IMG "biom:ImageBitsPerPixelQuantity")}),
    SingleRow(13, {Part(IMG "biom:ImageColorSpaceCode")}),
    SingleRow(14, {Part(IMG "biom:IrisEyeRotationAngleText")}),
    SingleRow(15, {Part(IMG "biom:IrisEyeRotationUncertaintyValueText")}),
    AppendRow(16, {Part(IMG "biom:IrisImageCapture/biom:IrisImageHorizontalOrientationCode"),
                   Part(IMG "biom:IrisImageCapture/biom:IrisImageVerticalOrientationCode"),
                   Part(IMG "biom:IrisImageCapture/biom:IrisImageScanCategoryCode")}),
    SingleRow(20, {Part(IMG "biom:IrisEyeColorAttributeCode")}),
    SingleRow(21, {Part(IMG "biom:ImageCommentText")}),
    QUALITY_ROW(IMG "biom:ImageQuality/"),
    SingleRow(25, {Part(SPECTRUM "biom:AcquisitionLightingSpectrumCode")}),
    AppendRow(27, {Part(SPECTRUM "biom:AcquisitionLightingSpectrumLowerMeasure"),
                   Part(SPECTRUM "biom:AcquisitionLightingSpectrumUpperMeasure")}),
    SingleRow(26, {Part(IMG "biom:IrisDiameterPixelQuantity")}),
    SingleRow(28, {Part(IMG "biom:IrisImageMissingReasonCode")}),
    SingleRow(31, {Part(IMG "biom:IrisImageAcquisitionProfileCode")}),
    SingleRow(32, {Part(IMG "biom:IrisImageStorageFormatCode")}),
    BOUNDARY_ROWS(33, "biom:IrisImageIrisPupilBoundary"),
    BOUNDARY_ROWS(34, "biom:IrisImageIrisScleraBoundary"),
    BOUNDARY_ROWS(35, "biom:IrisImageIrisUpperEyelidBoundary"),
    BOUNDARY_ROWS(36, "biom:IrisImageIrisLowerEyelidBoundary"),
    AppendRow(37, {Part(IMG "biom:IrisImageOcclusion/biom:IrisImageOcclusionOpacityCode"),
                   Part(IMG "biom:IrisImageOcclusion/biom:IrisImageOcclusionCategoryCode"),
                   Part(IMG "biom:IrisImageOcclusion/biom:ImageFeatureVertexQuantity")}),
    VERTEX_LISTS(37, "biom:IrisImageOcclusion"),
    SingleRow(40, {Part(IMG "biom:IrisImageRangeMeasure")}),
    SingleRow(41, {Part(IMG "biom:IrisImageGazeAngleMeasure")}),
    SingleRow(4, {Part(CAP "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID")}),
    SingleRow(993, {Part(CAP "biom:CaptureOrganization/nc:OrganizationName")}),
    SingleRow(5, {Part(CAP "biom:CaptureDate/nc:Date")}),
    SingleRow(17, {Part(CAP "biom:CaptureDeviceIdentification/nc:IdentificationID")}),
    // Make, model and serial number are appended here, not joined.
    AppendRow(19, {Part(CAP "biom:CaptureDeviceMakeText"), Part(CAP "biom:CaptureDeviceModelText"),
                   Part(CAP "biom:CaptureDeviceSerialNumberText")}),
    SingleRow(22, {Part(CAP "biom:CaptureHorizontalPixelDensityValue")}),
    SingleRow(23, {Part(CAP "biom:CaptureVerticalPixelDensityValue")}),
    SingleRow(30, {Part(CAP "biom:CaptureDeviceMonitoringModeCode")}),
    Row(998, {GroupPart(IMG "biom:ImageCaptureDetail", kGeoGroup)}),
};

#undef IMG
#undef CAP
#undef SPECTRUM
#undef VERTEX_LISTS
#undef BOUNDARY_ROWS
#undef QUALITY_ROW

}  // namespace

// Each payload path repeats its element name literally, since IMG is undefined once the #undef
// block has run.
const XmlRecordReader kXmlType16Reader{16, kType16Rows, "biom:TestImage/nc:BinaryBase64Object", true};
const XmlRecordReader kXmlType17Reader{17, kType17Rows, "biom:IrisImage/nc:BinaryBase64Object", true};

}  // namespace corvane
