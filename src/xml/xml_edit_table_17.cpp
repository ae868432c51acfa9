// Type-17 (iris image) field table: paths below biom:IrisImage, or from the record element (Record).
#include "xml_edit_blocks.h"

namespace corvane {

namespace {

// Short names for XmlTest. In this table the And groups are 16, 19, 24, 27 and 33 to 37.
constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

// Fields 33 to 36 repeat one shape: a shape code, a vertex count, and horizontal and vertical
// coordinates under biom:ImageFeatureVertex, each below its own boundary element. Field 37 has
// opacity and category codes in place of the shape code. Fields 25 and 27 both write below
// biom:IrisImageAcquisitionLightingSpectrum, and 17 and 19 write below biom:ImageCaptureDetail
// alongside 4, 5, 22, 23 and 30, so renaming either parent touches rows under several numbers. The
// join leaves out the kDeviceIdentificationRows and kDeviceMakeModelRows blocks used in the
// type-10 table, with device rows listed locally at 17 and 19.
constexpr auto kType17Rows = JoinRows(
    Rows({
        {3, Or, "ELR", nullptr, "biom:IrisEyePositionCode"},
        {4, Or, "SRC", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
        {5, Or, "ICD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
    }),
    kImageSizeRows,
    Rows({
        {11, Or, "CGA", nullptr, "biom:ImageCompressionAlgorithmText"},
        {12, Or, "BPX", nullptr, "biom:ImageBitsPerPixelQuantity"},
        {13, Or, "CSP", nullptr, "biom:ImageColorSpaceCode"},
        {14, Or, "RAE", nullptr, "biom:IrisEyeRotationAngleText"},
        {15, Or, "RAU", nullptr, "biom:IrisEyeRotationUncertaintyValueText"},
        {16, And, "IPC_IHO", nullptr, "biom:IrisImageCapture/biom:IrisImageHorizontalOrientationCode"},
        {16, And, "IPC_IVO", nullptr, "biom:IrisImageCapture/biom:IrisImageVerticalOrientationCode"},
        {16, And, "IPC_IST", nullptr, "biom:IrisImageCapture/biom:IrisImageScanCategoryCode"},
        {17, Or, "DUI", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceIdentification/nc:IdentificationID"},
        {18, Or, "GUI", nullptr, nullptr},
        {19, And, "MMS_MAK", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceMakeText"},
        {19, And, "MMS_MOD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceModelText"},
        {19, And, "MMS_SER", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceSerialNumberText"},
        {20, Or, "ECL", nullptr, "biom:IrisEyeColorAttributeCode"},
        {21, Or, "COM", nullptr, "biom:ImageCommentText"},
        {22, Or, "SHPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureHorizontalPixelDensityValue"},
        {23, Or, "SVPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureVerticalPixelDensityValue"},
        {24, And, "IQS_QVU", nullptr, "biom:ImageQuality/biom:QualityValue"},
        {24, And, "IQS_QAV", nullptr, "biom:ImageQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"},
        {24, And, "IQS_QAP", nullptr, "biom:ImageQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
        {25, Or, "EAS", nullptr, "biom:IrisImageAcquisitionLightingSpectrum/biom:AcquisitionLightingSpectrumCode"},
        {26, Or, "IRD", nullptr, "biom:IrisDiameterPixelQuantity"},
        {27, And, "SSV_LOW", nullptr, "biom:IrisImageAcquisitionLightingSpectrum/biom:AcquisitionLightingSpectrumLowerMeasure"},
        {27, And, "SSV_HIG", nullptr, "biom:IrisImageAcquisitionLightingSpectrum/biom:AcquisitionLightingSpectrumUpperMeasure"},
        {28, Or, "DME", nullptr, "biom:IrisImageMissingReasonCode"},
        {30, Or, "DMM", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceMonitoringModeCode"},
        {31, Or, "IAP", nullptr, "biom:IrisImageAcquisitionProfileCode"},
        {32, Or, "ISF", nullptr, "biom:IrisImageStorageFormatCode"},
        {33, And, "IPB_BYC", nullptr, "biom:IrisImageIrisPupilBoundary/biom:IrisBoundaryShapeCode"},
        {33, And, "IPB_NOP", nullptr, "biom:IrisImageIrisPupilBoundary/biom:ImageFeatureVertexQuantity"},
        {33, And, "IPB_HPO", nullptr, "biom:IrisImageIrisPupilBoundary/biom:ImageFeatureVertex/biom:PositionHorizontalCoordinateValue"},
        {33, And, "IPB_VPO", nullptr, "biom:IrisImageIrisPupilBoundary/biom:ImageFeatureVertex/biom:PositionVerticalCoordinateValue"},
        {34, And, "ISB_BYC", nullptr, "biom:IrisImageIrisScleraBoundary/biom:IrisBoundaryShapeCode"},
        {34, And, "ISB_NOP", nullptr, "biom:IrisImageIrisScleraBoundary/biom:ImageFeatureVertexQuantity"},
        {34, And, "ISB_HPO", nullptr, "biom:IrisImageIrisScleraBoundary/biom:ImageFeatureVertex/biom:PositionHorizontalCoordinateValue"},
        {34, And, "ISB_VPO", nullptr, "biom:IrisImageIrisScleraBoundary/biom:ImageFeatureVertex/biom:PositionVerticalCoordinateValue"},
        {35, And, "UEB_BYC", nullptr, "biom:IrisImageIrisUpperEyelidBoundary/biom:IrisBoundaryShapeCode"},
        {35, And, "UEB_NOP", nullptr, "biom:IrisImageIrisUpperEyelidBoundary/biom:ImageFeatureVertexQuantity"},
        {35, And, "UEB_HPO", nullptr, "biom:IrisImageIrisUpperEyelidBoundary/biom:ImageFeatureVertex/biom:PositionHorizontalCoordinateValue"},
        {35, And, "UEB_VPO", nullptr, "biom:IrisImageIrisUpperEyelidBoundary/biom:ImageFeatureVertex/biom:PositionVerticalCoordinateValue"},
        {36, And, "LEB_BYC", nullptr, "biom:IrisImageIrisLowerEyelidBoundary/biom:IrisBoundaryShapeCode"},
        {36, And, "LEB_NOP", nullptr, "biom:IrisImageIrisLowerEyelidBoundary/biom:ImageFeatureVertexQuantity"},
        {36, And, "LEB_HPO", nullptr, "biom:IrisImageIrisLowerEyelidBoundary/biom:ImageFeatureVertex/biom:PositionHorizontalCoordinateValue"},
        {36, And, "LEB_VPO", nullptr, "biom:IrisImageIrisLowerEyelidBoundary/biom:ImageFeatureVertex/biom:PositionVerticalCoordinateValue"},
        {37, And, "NEO_OCY", nullptr, "biom:IrisImageOcclusion/biom:IrisImageOcclusionOpacityCode"},
        {37, And, "NEO_OCT", nullptr, "biom:IrisImageOcclusion/biom:IrisImageOcclusionCategoryCode"},
        {37, And, "NEO_NOP", nullptr, "biom:IrisImageOcclusion/biom:ImageFeatureVertexQuantity"},
        {37, And, "NEO_HPO", nullptr, "biom:IrisImageOcclusion/biom:ImageFeatureVertex/biom:PositionHorizontalCoordinateValue"},
        {37, And, "NEO_VPO", nullptr, "biom:IrisImageOcclusion/biom:ImageFeatureVertex/biom:PositionVerticalCoordinateValue"},
        {40, Or, "RAN", nullptr, "biom:IrisImageRangeMeasure"},
        {41, Or, "GAZ", nullptr, "biom:IrisImageGazeAngleMeasure"},
    }),
    kAnnotationRows,
    kSourceAgencyNameRows,
    kExternalFileRows,
    kAssociatedContextRows,
    kHashRows,
    kSourceRepresentationRows,
    kCaptureLocationRows);

}  // namespace

// Returns a non-owning span over the static table. Pixel densities sit at 22 and 23 and the
// comment at 21 here, where types 13 to 16 use 16, 17 and 20. The same path therefore has
// different field numbers in different record types, so rows cannot be copied between tables
// without renumbering.
std::span<const XmlFieldRow> XmlFieldRows17() { return kType17Rows; }

}  // namespace corvane
