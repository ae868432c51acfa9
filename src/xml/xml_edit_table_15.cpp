// Type-15 (palm print image) field table: paths below biom:PalmprintImage, or from the record element (Record).
// Field 46 is written at the record level, where the reader takes it.
#include "xml_edit_blocks.h"

namespace corvane {

namespace {

// Short names for XmlTest. The And groups here are 18, 21 and 24, and each one opens with a
// biom:PalmPositionCode row.
constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

// Field 21 is the only group in this table with XmlFrom::Record, and all five of its rows carry
// it, so the whole biom:FrictionRidgeImageSegmentPositionSquare group starts at the record
// element. Field 21 in the type-14 table, by contrast, lies under the image element inside
// biom:FingerprintImageSegmentPositionSquare. FGP (13) names only biom:PalmPositionCode, with no
// alternatives.
constexpr auto kType15Rows = JoinRows(
    Rows({
        {3, Or, "IMP", nullptr, "biom:FingerprintImageImpressionCaptureCategoryCode"},
        {4, Or, "SRC", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
        {5, Or, "PCD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
    }),
    kImageSizeRows,
    Rows({
        {11, Or, "CGA", nullptr, "biom:ImageCompressionAlgorithmText"},
        {12, Or, "BPX", nullptr, "biom:ImageBitsPerPixelQuantity"},
        {13, Or, "FGP", nullptr, "biom:PalmPositionCode"},
        {16, Or, "SHPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureHorizontalPixelDensityValue"},
        {17, Or, "SVPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureVerticalPixelDensityValue"},
        {18, And, "AMP_FRAP", nullptr, "biom:PalmprintImageMissingArea/biom:PalmPositionCode"},
        {18, And, "AMP_ABC", nullptr, "biom:PalmprintImageMissingArea/biom:PalmMissingAreaReasonCode"},
        {20, Or, "COM", nullptr, "biom:ImageCommentText"},
        {21, And, "SEG_FRSP", nullptr, "biom:FrictionRidgeImageSegmentPositionSquare/biom:PalmPositionCode", XmlFrom::Record},
        {21, And, "SEG_LHC", nullptr, "biom:FrictionRidgeImageSegmentPositionSquare/biom:SegmentLeftHorizontalCoordinateValue", XmlFrom::Record},
        {21, And, "SEG_RHC", nullptr, "biom:FrictionRidgeImageSegmentPositionSquare/biom:SegmentRightHorizontalCoordinateValue", XmlFrom::Record},
        {21, And, "SEG_TVC", nullptr, "biom:FrictionRidgeImageSegmentPositionSquare/biom:SegmentTopVerticalCoordinateValue", XmlFrom::Record},
        {21, And, "SEG_BVC", nullptr, "biom:FrictionRidgeImageSegmentPositionSquare/biom:SegmentBottomVerticalCoordinateValue", XmlFrom::Record},
        {24, And, "PQM_FRMP", nullptr, "biom:PalmprintImageQuality/biom:PalmPositionCode"},
        {24, And, "PQM_QVU", nullptr, "biom:PalmprintImageQuality/biom:QualityValue"},
        {24, And, "PQM_QAV", nullptr, "biom:PalmprintImageQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"},
        {24, And, "PQM_QAP", nullptr, "biom:PalmprintImageQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
        {30, Or, "DMM", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceMonitoringModeCode"},
        {31, Or, "PAP", nullptr, "biom:FingerprintImageAcquisitionProfileCode"},
    }),
    kSubjectRowsAtRecord,
    Rows({
        {47, Or, "CON", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationUnitName"},
        {901, Or, "FCT", nullptr, "biom:FrictionRidgeCaptureTechnology"},
    }),
    kCaptureRecordRows);

}  // namespace

// Returns a non-owning span over the static table, which lives for the whole run.
std::span<const XmlFieldRow> XmlFieldRows15() { return kType15Rows; }

}  // namespace corvane
