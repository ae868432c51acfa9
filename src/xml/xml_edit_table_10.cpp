// Type-10 (facial and SMT image) field table: paths below biom:FaceImage, or from the record element (Record).
#include "xml_edit_blocks.h"

namespace corvane {

namespace {

// Short local names for the two XmlTest values keep each row literal on one line. As constexpr
// variables in the unnamed namespace they have internal linkage, so every table file can define
// the same pair without a link clash. In the rows below, And appears only on rows whose names
// carry an underscore prefix such as FIP_ or SPA_, and most of those share their field number with
// sibling rows whose paths start at the same parent element. Or appears on rows that stand alone
// under their number.
constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

// JoinRows concatenates the local Rows blocks with the shared blocks from xml_edit_blocks.h, and
// each shared block sits in a gap of the local numbering: kImageSizeRows between fields 5 and 11,
// kSubjectRows between 45 and 47, the annotation and device blocks between 51 and 992, and the
// remaining shared blocks after 992. Only T2C (992) carries XmlFrom::Record; every other local row
// leaves that sixth value out. Fields 42 and 43 both lead through
// biom:PhysicalFeatureDescriptionDetail, so renaming that parent means changing five paths across
// two field numbers.
constexpr auto kType10Rows = JoinRows(
    Rows({
        {3, Or, "IMT", nullptr, "biom:ImageCategoryCode"},
        {4, Or, "SRC", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
        {5, Or, "PHD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
    }),
    kImageSizeRows,
    Rows({
        {11, Or, "CGA", nullptr, "biom:ImageCompressionAlgorithmText"},
        {12, Or, "CSP", nullptr, "biom:ImageColorSpaceCode"},
        {13, Or, "SAP", nullptr, "biom:FaceImageAcquisitionProfileCode"},
        {14, And, "FIP_LHC", nullptr, "biom:FaceImageBoundingSquare/biom:SegmentLeftHorizontalCoordinateValue"},
        {14, And, "FIP_RHC", nullptr, "biom:FaceImageBoundingSquare/biom:SegmentRightHorizontalCoordinateValue"},
        {14, And, "FIP_TVC", nullptr, "biom:FaceImageBoundingSquare/biom:SegmentTopVerticalCoordinateValue"},
        {14, And, "FIP_BVC", nullptr, "biom:FaceImageBoundingSquare/biom:SegmentBottomVerticalCoordinateValue"},
        {14, And, "FIP_BBC", nullptr, "biom:FaceImageBoundingSquare/biom:FaceImageBoundingCategoryCode"},
        {15, And, "FPFI_BYC", nullptr, "biom:FaceImageBoundary/biom:FaceImageBoundaryShapeCode"},
        {15, And, "FPFI_NOP", nullptr, "biom:FaceImageBoundary/biom:PositionPolygonVertexQuantity"},
        {16, Or, "SHPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureHorizontalPixelDensityValue"},
        {17, Or, "SVPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureVerticalPixelDensityValue"},
        {18, And, "DIST_IDK", nullptr, "biom:ImageDistortion/biom:ImageDistortionCategoryCode"},
        {18, And, "DIST_IDM", nullptr, "biom:ImageDistortion/biom:ImageDistortionMeasurementCode"},
        {18, And, "DIST_DSC", nullptr, "biom:ImageDistortion/biom:ImageDistortionSeverityCode"},
        {19, Or, "LAF", nullptr, "biom:FaceImageLightingArtifactsCode"},
        {20, Or, "POS", nullptr, "biom:FaceImageSubjectPoseCode"},
        {21, Or, "POA", nullptr, "biom:FaceImagePoseOffsetAngleMeasure"},
        {22, Or, "PXS", nullptr, "biom:ImageReferenceIdentification/nc:IdentificationID"},
        {23, And, "PAS_PAC", nullptr, "biom:FaceImageAcquisitionSource/biom:CaptureSourceCode"},
        {23, And, "PAS_VSD", nullptr, "biom:FaceImageAcquisitionSource/biom:CaptureSourceDescriptionText"},
        {24, And, "SQS_QVU", nullptr, "biom:ImageQuality/biom:QualityValue"},
        {24, And, "SQS_QAV", nullptr, "biom:ImageQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"},
        {24, And, "SQS_QAP", nullptr, "biom:ImageQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
        {25, And, "SPA_YAW", nullptr, "biom:FaceImage3DPoseAngle/biom:PoseYawAngleMeasure"},
        {25, And, "SPA_PIT", nullptr, "biom:FaceImage3DPoseAngle/biom:PosePitchAngleMeasure"},
        {25, And, "SPA_ROL", nullptr, "biom:FaceImage3DPoseAngle/biom:PoseRollAngleMeasure"},
        {25, And, "SPA_YAWU", nullptr, "biom:FaceImage3DPoseAngle/biom:PoseYawUncertaintyValue"},
        {25, And, "SPA_PITU", nullptr, "biom:FaceImage3DPoseAngle/biom:PosePitchUncertaintyValue"},
        {25, And, "SPA_ROLU", nullptr, "biom:FaceImage3DPoseAngle/biom:PoseRollUncertaintyValue"},
        {26, Or, "SXS", nullptr, "biom:FaceImageDescriptionCode"},
        {27, Or, "SEC", nullptr, "biom:FaceImageEyeColorAttributeCode"},
        {28, Or, "SHC", nullptr, "biom:FaceImageHairColorAttributeCode"},
        {30, Or, "DMM", nullptr, "biom:CaptureDeviceMonitoringModeCode"},
        {31, Or, "TMC", nullptr, "biom:FaceImageFeaturePointTierCode"},
        {34, Or, "ICDR", nullptr, "biom:ImageCaptureDateEstimateRange"},
        {38, Or, "COM", nullptr, "biom:ImageCommentText"},
        {39, Or, "T10", nullptr, "biom:PhysicalFeatureReferenceIdentification"},
        {40, Or, "SMT", nullptr, "biom:PhysicalFeatureNCICCode"},
        {41, And, "SMS_HGT", nullptr, "biom:PhysicalFeatureSize/biom:PhysicalFeatureHeightMeasure"},
        {41, And, "SMS_WID", nullptr, "biom:PhysicalFeatureSize/biom:PhysicalFeatureWidthMeasure"},
        {42, And, "SMD_SMI", nullptr, "biom:PhysicalFeatureDescriptionDetail/biom:PhysicalFeatureCategoryCode"},
        {42, And, "SMD_TAC", nullptr, "biom:PhysicalFeatureDescriptionDetail/biom:PhysicalFeatureClassCode"},
        {42, And, "SMD_TSC", nullptr, "biom:PhysicalFeatureDescriptionDetail/biom:PhysicalFeatureSubClassCode"},
        {42, And, "SMD_TDS", nullptr, "biom:PhysicalFeatureDescriptionDetail/biom:PhysicalFeatureDescriptionText"},
        {43, And, "COL_TC1", nullptr, "biom:PhysicalFeatureDescriptionDetail/biom:PhysicalFeatureColorDetail/biom:PhysicalFeaturePrimaryColorCode"},
        {44, Or, "ITX", nullptr, "biom:ImageTransformationCode"},
        {45, And, "OCC_OCY", nullptr, "biom:FaceImageOcclusion"},
    }),
    kSubjectRows,
    Rows({
        {47, Or, "CON", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationUnitName"},
        {48, And, "PID_PARC", nullptr, "biom:PatternedInjuryDetail/biom:PatternedInjuryADAReferenceCodeList/biom:PatternedInjuryADAReferenceCodeText"},
        {49, And, "CID_LPW", nullptr, "biom:CheiloscopicImageInformation/biom:LipPrintWidth"},
        {49, And, "CID_LPH", nullptr, "biom:CheiloscopicImageInformation/biom:LipPrintHeight"},
        {49, And, "CID_PHW", nullptr, "biom:CheiloscopicImageInformation/biom:PhiltrumWidth"},
        {49, And, "CID_PHH", nullptr, "biom:CheiloscopicImageInformation/biom:PhiltrumHeight"},
        {49, And, "CID_ULCL", nullptr, "biom:CheiloscopicImageInformation/biom:UpperLipCharacterizationCodeList/biom:LipCharacterizationCode"},
        {50, And, "VID_VIVC", nullptr, "biom:DentalVisualImageDataInformation/biom:DentalVisualImageCode"},
        {50, And, "VID_VIDT", nullptr, "biom:DentalVisualImageDataInformation/biom:DentalVisualImageDescriptiveText"},
        {50, And, "VID_VICD", nullptr, "biom:DentalVisualImageDataInformation/biom:DentalVisualImageComparisonDescriptiveText"},
        {51, And, "RSP_RSU", nullptr, "biom:RulerScalePresenceInformation/biom:RulerScaleUnitCode"},
        {51, And, "RSP_RSM", nullptr, "biom:RulerScalePresenceInformation/biom:RulerScaleMakeText"},
        {51, And, "RSP_RSO", nullptr, "biom:RulerScalePresenceInformation/biom:RulerScaleModelText"},
    }),
    kAnnotationRows,
    kDeviceIdentificationRows,
    kDeviceMakeModelRows,
    Rows({
        {992, Or, "T2C", nullptr, "biom:Type2CrossReferenceIdentification/nc:IdentificationID", XmlFrom::Record},
    }),
    kSourceAgencyNameRows,
    kExternalFileRows,
    kAssociatedContextRows,
    kHashRows,
    kSourceRepresentationRows,
    kCaptureLocationRows);

}  // namespace

// The returned span views the namespace-scope constexpr table, which has static storage duration,
// so a caller may hold it for the whole run. Each call builds only the view and copies no rows.
// OCC_OCY (45) is an And row whose path names biom:FaceImageOcclusion itself with no child step,
// unlike the other And rows here, which each end at a leaf below a group element.
std::span<const XmlFieldRow> XmlFieldRows10() { return kType10Rows; }

}  // namespace corvane
