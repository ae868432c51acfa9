// Type-14 field table: paths below biom:FingerImpressionImage, or from the record element (Record).
#include "xml_edit_blocks.h"

namespace corvane {

namespace {

// The same aliases as the other tables, declared in the order Or then And; that order has no
// effect on the rows. Groups 14, 18, 21, 22, 23, 24 and 25 each open with a
// biom:FingerPositionCode row under the group's parent element. Group 15 has no such row and
// shares group 14's biom:FingerprintImageMajorCasePrint parent.
constexpr XmlTest Or = XmlTest::Or, And = XmlTest::And;

// FCD (5) is the only row in these tables with a second name, TCD, in the slot every other row
// leaves as nullptr; the row holding both names has one capture-date path. In field 25, the HPO
// and VPO rows step through biom:PositionPolygonVertex, while NOP gives the vertex count at the
// polygon level. The subject rows come from kSubjectRowsAtRecord, as in the type-15 table, where
// types 10 and 13 take kSubjectRows. FGP (13) names only biom:FingerPositionCode, with none of the
// alternatives the type-13 table lists.
constexpr auto kType14Rows = JoinRows(
    Rows({
        {3, Or, "IMP", nullptr, "biom:FingerprintImageImpressionCaptureCategoryCode"},
        {4, Or, "SRC", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
        {5, Or, "FCD", "TCD", "biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
    }),
    kImageSizeRows,
    Rows({
        {11, Or, "CGA", nullptr, "biom:ImageCompressionAlgorithmText"},
        {12, Or, "BPX", nullptr, "biom:ImageBitsPerPixelQuantity"},
        {13, Or, "FGP", nullptr, "biom:FingerPositionCode"},
        {14, And, "PPD_DFP", nullptr, "biom:FingerprintImageMajorCasePrint/biom:FingerPositionCode"},
        {14, And, "PPD_FIC", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintCode"},
        {15, And, "PPC_FVC", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/biom:SegmentFingerViewCode"},
        {15, And, "PPC_LOS", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/biom:SegmentLocationCode"},
        {15, And, "PPC_LHC", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/biom:SegmentLeftHorizontalCoordinateValue"},
        {15, And, "PPC_RHC", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/biom:SegmentRightHorizontalCoordinateValue"},
        {15, And, "PPC_TVC", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/biom:SegmentTopVerticalCoordinateValue"},
        {15, And, "PPC_BVC", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/biom:SegmentBottomVerticalCoordinateValue"},
        {16, Or, "SHPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureHorizontalPixelDensityValue"},
        {17, Or, "SVPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureVerticalPixelDensityValue"},
        {18, And, "AMP_FRAP", nullptr, "biom:FingerprintImageFingerMissing/biom:FingerPositionCode"},
        {18, And, "AMP_ABC", nullptr, "biom:FingerprintImageFingerMissing/biom:FingerMissingCode"},
        {20, Or, "COM", nullptr, "biom:ImageCommentText"},
        {21, And, "SEG_FRSP", nullptr, "biom:FingerprintImageSegmentPositionSquare/biom:FingerPositionCode"},
        {21, And, "SEG_LHC", nullptr, "biom:FingerprintImageSegmentPositionSquare/biom:SegmentLeftHorizontalCoordinateValue"},
        {21, And, "SEG_RHC", nullptr, "biom:FingerprintImageSegmentPositionSquare/biom:SegmentRightHorizontalCoordinateValue"},
        {21, And, "SEG_TVC", nullptr, "biom:FingerprintImageSegmentPositionSquare/biom:SegmentTopVerticalCoordinateValue"},
        {21, And, "SEG_BVC", nullptr, "biom:FingerprintImageSegmentPositionSquare/biom:SegmentBottomVerticalCoordinateValue"},
        {22, And, "NQM_FRNP", nullptr, "biom:FingerprintImageNISTQuality/biom:FingerPositionCode"},
        {22, And, "NQM_IQS", nullptr, "biom:FingerprintImageNISTQuality/biom:NISTQualityMeasure"},
        {23, And, "SQM_FRQP", nullptr, "biom:FingerprintImageSegmentationQuality/biom:FingerPositionCode"},
        {23, And, "SQM_QVU", nullptr, "biom:FingerprintImageSegmentationQuality/biom:QualityValue"},
        {23, And, "SQM_QAV", nullptr, "biom:FingerprintImageSegmentationQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"},
        {23, And, "SQM_QAP", nullptr, "biom:FingerprintImageSegmentationQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
        {24, And, "FQM_FRMP", nullptr, "biom:FingerprintImageQuality/biom:FingerPositionCode"},
        {24, And, "FQM_QVU", nullptr, "biom:FingerprintImageQuality/biom:QualityValue"},
        {24, And, "FQM_QAV", nullptr, "biom:FingerprintImageQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"},
        {24, And, "FQM_QAP", nullptr, "biom:FingerprintImageQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
        {25, And, "ASEG_FRAS", nullptr, "biom:FingerprintImageSegmentPositionPolygon/biom:FingerPositionCode"},
        {25, And, "ASEG_NOP", nullptr, "biom:FingerprintImageSegmentPositionPolygon/biom:PositionPolygonVertexQuantity"},
        {25, And, "ASEG_HPO", nullptr, "biom:FingerprintImageSegmentPositionPolygon/biom:PositionPolygonVertex/biom:PositionHorizontalCoordinateValue"},
        {25, And, "ASEG_VPO", nullptr, "biom:FingerprintImageSegmentPositionPolygon/biom:PositionPolygonVertex/biom:PositionVerticalCoordinateValue"},
        {26, Or, "SCF", nullptr, "biom:ImageCaptureDetail/biom:CaptureIdentification/nc:IdentificationID"},
        {27, Or, "SIF", nullptr, "biom:FingerprintImageStitchedIndicator"},
        {30, Or, "DMM", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceMonitoringModeCode"},
        {31, Or, "FAP", nullptr, "biom:FingerprintImageAcquisitionProfileCode"},
    }),
    kSubjectRowsAtRecord,
    Rows({
        {47, Or, "CON", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationUnitName"},
        {901, Or, "FCT", nullptr, "biom:FrictionRidgeCaptureTechnology"},
    }),
    kCaptureRecordRows);
}  // namespace

// Returns a non-owning span over the static table, so repeated calls copy nothing and the view
// stays valid for the whole run.
std::span<const XmlFieldRow> XmlFieldRows14() { return kType14Rows; }

}  // namespace corvane
