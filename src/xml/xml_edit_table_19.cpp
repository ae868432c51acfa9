// Type-19 (plantar image) field table: paths below biom:PlantarImage, or from the record element (Record).
// Field 46 is written at the record level, where the reader takes it.
#include "xml_edit_blocks.h"

namespace corvane {

namespace {

// Aliases for the XmlTest values. Here too, And marks exactly the fields with several rows (18
// AMP_, 19 FSP_, 21 SEG_, 24 FQM_), and Or marks each single-row field.
constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

// Joins the inline rows with kImageSizeRows, kSubjectRowsAtRecord and kCaptureRecordRows in the
// order written. Of the inline rows, only the five SEG_ rows of field 21 are read from the record
// element. AMP_FRAP, FSP_FRSP, SEG_FRSP and FQM_FRMP all end in biom:PlantarPositionCode, so only
// their parent step tells them apart. FSP_HPO and FSP_VPO both pass through
// biom:PositionPolygonVertex, next to the vertex count in FSP_NOP.
constexpr auto kType19Rows = JoinRows(
    Rows({
        {3, Or, "IMP", nullptr, "biom:FrictionRidgeImageImpressionCaptureCategoryCode"},
        {4, Or, "SRC", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
        {5, Or, "PCD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
    }),
    kImageSizeRows,
    Rows({
        {11, Or, "CGA", nullptr, "biom:ImageCompressionAlgorithmText"},
        {12, Or, "BPX", nullptr, "biom:ImageBitsPerPixelQuantity"},
        {13, Or, "FGP", nullptr, "biom:PlantarPositionCode"},
        {16, Or, "SHPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureHorizontalPixelDensityValue"},
        {17, Or, "SVPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureVerticalPixelDensityValue"},
        {18, And, "AMP_FRAP", nullptr, "biom:PlantarImageMissingArea/biom:PlantarPositionCode"},
        {18, And, "AMP_ABC", nullptr, "biom:PlantarImageMissingArea/biom:PlantarMissingAreaReasonCode"},
        {19, And, "FSP_FRSP", nullptr, "biom:PlantarImageSegmentPositionPolygon/biom:PlantarPositionCode"},
        {19, And, "FSP_NOP", nullptr, "biom:PlantarImageSegmentPositionPolygon/biom:PositionPolygonVertexQuantity"},
        {19, And, "FSP_HPO", nullptr, "biom:PlantarImageSegmentPositionPolygon/biom:PositionPolygonVertex/biom:PositionHorizontalCoordinateValue"},
        {19, And, "FSP_VPO", nullptr, "biom:PlantarImageSegmentPositionPolygon/biom:PositionPolygonVertex/biom:PositionVerticalCoordinateValue"},
        {20, Or, "COM", nullptr, "biom:ImageCommentText"},
        {21, And, "SEG_FRSP", nullptr, "biom:FrictionRidgeImageSegmentPositionSquare/biom:PlantarPositionCode", XmlFrom::Record},
        {21, And, "SEG_LHC", nullptr, "biom:FrictionRidgeImageSegmentPositionSquare/biom:SegmentLeftHorizontalCoordinateValue", XmlFrom::Record},
        {21, And, "SEG_RHC", nullptr, "biom:FrictionRidgeImageSegmentPositionSquare/biom:SegmentRightHorizontalCoordinateValue", XmlFrom::Record},
        {21, And, "SEG_TVC", nullptr, "biom:FrictionRidgeImageSegmentPositionSquare/biom:SegmentTopVerticalCoordinateValue", XmlFrom::Record},
        {21, And, "SEG_BVC", nullptr, "biom:FrictionRidgeImageSegmentPositionSquare/biom:SegmentBottomVerticalCoordinateValue", XmlFrom::Record},
        {24, And, "FQM_FRMP", nullptr, "biom:PlantarImageQuality/biom:PlantarPositionCode"},
        {24, And, "FQM_QVU", nullptr, "biom:PlantarImageQuality/biom:QualityValue"},
        {24, And, "FQM_QAV", nullptr, "biom:PlantarImageQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"},
        {24, And, "FQM_QAP", nullptr, "biom:PlantarImageQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
        {30, Or, "DMM", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceMonitoringModeCode"},
        {31, Or, "TAP", nullptr, "biom:FingerprintImageAcquisitionProfileCode"},
    }),
    kSubjectRowsAtRecord,
    Rows({
        {47, Or, "CON", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationUnitName"},
        {901, Or, "FCT", nullptr, "biom:FrictionRidgeCaptureTechnology"},
    }),
    kCaptureRecordRows);

}  // namespace

// Read-only view of kType19Rows, with no copy. The table has static storage, so the span stays
// valid for the program's lifetime.
std::span<const XmlFieldRow> XmlFieldRows19() { return kType19Rows; }

}  // namespace corvane
