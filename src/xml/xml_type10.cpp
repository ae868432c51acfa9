// Type-10 reader of the XML encoding: the facial and SMT image record. Everything of the image lives under
// "biom:FaceImage", or under "biom:PhysicalFeatureImage" when the record has no face image. The header and
// image attribute rows, and the bounding square, boundary and distortion joins, are written last, whether
// or not the image element exists.
#include "xml_blocks.h"
#include "xml_image_element.h"

namespace corvane {

namespace {

// Every image path below is built from this prefix by joining adjacent string literals, so
// changing it moves all image-element rows together.
#define IMAGE CORVANE_XML_IMAGE_10
// IMG adds the trailing slash so a child path can follow it directly. Rows whose paths do not
// start with IMG, such as 992 and the RCC and IDC parts of fields 1 and 2, are read relative to
// the record instead.
#define IMG IMAGE "/"
// CAP ends in a slash and is passed to the capture organisation and density row macros. The device
// rows take the same element path without the slash, so each macro expects its own form of the
// path.
#define CAP IMG "biom:ImageCaptureDetail/"
// BOX holds the five parts of field 14, in this order: left, right, top and bottom coordinates,
// then the bounding category code.
#define BOX IMG "biom:FaceImageBoundingSquare/"
// BND prefixes only the first part of each field 15 row. In the vertex row, the coordinate parts
// carry no prefix and are read below each "biom:PositionPolygonVertex" element that the first part
// finds.
#define BND IMG "biom:FaceImageBoundary/"
// PFD prefixes the parts of fields 42 and 43, which are the category, class, subclass and text,
// and the primary and secondary colour codes.
#define PFD IMG "biom:PhysicalFeatureDescriptionDetail/"
#define CID_ELEMENT IMG "biom:CheiloscopicImageInformation"
// CID holds the slash-terminated form of the element path. All eight rows of field 49 take their
// parts from below this element.
#define CID CID_ELEMENT "/"

// Several fields are built from more than one row sharing a number, such as 15, 26, 43 and 49.
// Each ListInto or AppendMore row continues the field started by the rows before it, so these runs
// must stay together and in their present order. Fields 6 and 7 pass "0" as a part's third
// argument where the other rows pass none. The second argument, as in "HLL_Text", is given only
// for the header rows at the end.
constexpr XmlRow kType10Rows[] = {
    // The image element.
    ListRow(19, {Part(IMG "biom:FaceImageLightingArtifactsCode")}),
    SingleRow(20, {Part(IMG "biom:FaceImageSubjectPoseCode")}),
    SingleRow(21, {Part(IMG "biom:FaceImagePoseOffsetAngleMeasure")}),
    SingleRow(22, {Part(IMG "biom:ImageReferenceIdentification/nc:IdentificationID")}),
    Row(23, {Part(IMG "biom:FaceImageAcquisitionSource/biom:CaptureSourceCode"),
             Part(IMG "biom:FaceImageAcquisitionSource/biom:CaptureSourceDescriptionText")}),
    Row(24, {GroupPart(IMG "biom:ImageQuality", kQualityGroup)}),
    Row(25, {Part(IMG "biom:FaceImage3DPoseAngle/biom:PoseYawAngleMeasure"),
             Part(IMG "biom:FaceImage3DPoseAngle/biom:PosePitchAngleMeasure"),
             Part(IMG "biom:FaceImage3DPoseAngle/biom:PoseRollAngleMeasure"),
             Part(IMG "biom:FaceImage3DPoseAngle/biom:PoseYawUncertaintyValue"),
             Part(IMG "biom:FaceImage3DPoseAngle/biom:PosePitchUncertaintyValue"),
             Part(IMG "biom:FaceImage3DPoseAngle/biom:PoseRollUncertaintyValue")}),
    // The description texts, when there are any, take the place of the codes.
    ListRow(26, {Part(IMG "biom:FaceImageDescriptionCode")}),
    ListRow(26, {Part(IMG "biom:FaceImageDescriptionText")}),
    SingleRow(27, {Part(IMG "biom:FaceImageEyeColorAttributeCode")}),
    ListRow(28, {Part(IMG "biom:FaceImageHairColorAttributeCode")}),
    ListRow(29, {Part(IMG "biom:FaceImageFeaturePoint")}),
    SingleRow(30, {Part(IMG "biom:CaptureDeviceMonitoringModeCode")}),
    SingleRow(31, {Part(IMG "biom:FaceImageFeaturePointTierCode")}),
    ListRow(32, {Part(IMG "biom:FaceImage3DFeaturePoint")}),
    ListRow(33, {Part(IMG "biom:FaceImageContour")}),
    SingleRow(34, {Part(IMG "biom:ImageCaptureDateEstimateRange")}),
    SingleRow(38, {Part(IMG "biom:ImageCommentText")}),
    SingleRow(39, {Part(IMG "biom:PhysicalFeatureReferenceIdentification")}),
    ListRow(40, {Part(IMG "biom:PhysicalFeatureNCICCode")}),
    Row(41, {Part(IMG "biom:PhysicalFeatureSize/biom:PhysicalFeatureHeightMeasure"),
             Part(IMG "biom:PhysicalFeatureSize/biom:PhysicalFeatureWidthMeasure")}),
    Row(42, {Part(PFD "biom:PhysicalFeatureCategoryCode"), Part(PFD "biom:PhysicalFeatureClassCode"),
             Part(PFD "biom:PhysicalFeatureSubClassCode"), Part(PFD "biom:PhysicalFeatureDescriptionText")}),
    // The primary colour, then every secondary colour after a separator.
    SingleRow(43, {Part(PFD "biom:PhysicalFeatureColorDetail/biom:PhysicalFeaturePrimaryColorCode")}),
    Row(43, {Part(PFD "biom:PhysicalFeatureColorDetail/biom:PhysicalFeatureSecondaryColorCode")}, XmlRowKind::ListInto),
    // Cheiloscopic data: the four measurements, then every further value found, in this order.
    Row(49, {Part(CID "biom:LipPrintWidth"), Part(CID "biom:LipPrintHeight"), Part(CID "biom:PhiltrumWidth"),
             Part(CID "biom:PhiltrumHeight")}),
    Row(49, {Part(CID "biom:UpperLipCharacterizationCodeList/biom:LipCharacterizationCode")}, XmlRowKind::ListInto),
    Row(49, {Part(CID "biom:LowerLipCharacterizationCodeList/biom:LipCharacterizationCode")}, XmlRowKind::ListInto),
    Row(49, {Part(CID "biom:LipContactLineDescriptorCode"), Part(CID "biom:LipPrintCharacterizationText")},
        XmlRowKind::AppendMore),
    Row(49, {Part(CID "biom:LipPrintPathologiesPeculiaritiesCodeList/biom:LipPrintPathologiesPeculiaritiesCode")},
        XmlRowKind::ListInto),
    Row(49, {Part(CID "biom:LipPrintPathologiesPeculiaritiesText")}, XmlRowKind::AppendMore),
    Row(49, {Part(CID "biom:LipPrintSurfaceCodeList/biom:LipPrintSurfaceCode")}, XmlRowKind::ListInto),
    Row(49, {Part(CID "biom:LipPrintSurfaceText"), Part(CID "biom:LipPrintMediumCode"), Part(CID "biom:LipPrintMediumText"),
             Part(CID "biom:PersonFacialHairText"), Part(CID "biom:LipPrintDescriptiveText"),
             Part(CID "biom:LipPrintComparisonDescriptiveText")},
        XmlRowKind::AppendMore),
    Row(50, {Part(IMG "biom:DentalVisualImageDataInformation/biom:DentalVisualImageCode"),
             Part(IMG "biom:DentalVisualImageDataInformation/biom:DentalVisualImageDescriptiveText"),
             Part(IMG "biom:DentalVisualImageDataInformation/biom:DentalVisualImageComparisonDescriptiveText")}),
    ListRow(44, {Part(IMG "biom:ImageTransformationCode")}),
    ListRow(45, {Part(IMG "biom:FaceImageOcclusion")}),
    Row(46, {GroupPart(IMG "biom:SubjectExistentialDetails", kSubjectGroup)}),
    AppendRow(48, {Part(IMG "biom:PatternedInjuryDetail/biom:PatternedInjuryADAReferenceCodeList/biom:PatternedInjuryADAReferenceCodeText"),
                   Part(IMG "biom:PatternedInjuryDetail/biom:PatternedInjuryDescriptiveText")}),
    Row(51, {Part(IMG "biom:RulerScalePresenceInformation/biom:RulerScaleUnitCode"),
             Part(IMG "biom:RulerScalePresenceInformation/biom:RulerScaleMakeText"),
             Part(IMG "biom:RulerScalePresenceInformation/biom:RulerScaleModelText")}),
    CORVANE_DEVICE_ROWS(IMG "biom:ImageCaptureDetail"),
    CORVANE_CAPTURE_ORG_ROWS(CAP, 47, 5),
    CORVANE_CAPTURE_DENSITY_ROWS(CAP),
    Row(998, {GroupPart(IMG "biom:ImageCaptureDetail", kGeoGroup)}),
    // Record level, after the image element.
    UserDefinedRow(200),
    CORVANE_ANN_ROW,
    SingleRow(992, {Part("biom:Type2CrossReferenceIdentification/nc:IdentificationID")}),
    CORVANE_EFR_ROW,
    CORVANE_ASC_ROW,
    CORVANE_HAS_ROW,
    CORVANE_SOR_ROW,
    // Written last, found or not.
    Row(1, {Part("biom:RecordCategoryCode", "RCC_Text")}),
    Row(2, {Part("biom:ImageReferenceIdentification/nc:IdentificationID", "IDC_Text")}),
    Row(3, {Part(IMG "biom:ImageCategoryCode")}),
    Row(6, {Part(IMG "biom:ImageHorizontalLineLengthPixelQuantity", "HLL_Text", "0")}),
    Row(7, {Part(IMG "biom:ImageVerticalLineLengthPixelQuantity", "VLL_Text", "0")}),
    Row(8, {Part(IMG "biom:ImageScaleUnitsCode", "SLC_Text")}),
    Row(9, {Part(IMG "biom:ImageHorizontalPixelDensityValue", "THPS_Text")}),
    Row(10, {Part(IMG "biom:ImageVerticalPixelDensityValue", "TVPS_Text")}),
    Row(11, {Part(IMG "biom:ImageCompressionAlgorithmText", "Compression_Algorithm_Text")}),
    Row(12, {Part(IMG "biom:ImageColorSpaceCode")}),
    Row(13, {Part(IMG "biom:FaceImageAcquisitionProfileCode")}),
    Row(14, {Part(BOX "biom:SegmentLeftHorizontalCoordinateValue"), Part(BOX "biom:SegmentRightHorizontalCoordinateValue"),
             Part(BOX "biom:SegmentTopVerticalCoordinateValue"), Part(BOX "biom:SegmentBottomVerticalCoordinateValue"),
             Part(BOX "biom:FaceImageBoundingCategoryCode")}),
    // Shape, count and an empty part, then each vertex's coordinates in document order.
    Row(15, {Part(BND "biom:FaceImageBoundaryShapeCode"), Part(BND "biom:PositionPolygonVertexQuantity"), Part(kNoElement)}),
    Row(15, {Part(BND "biom:PositionPolygonVertex"), Part("biom:PositionHorizontalCoordinateValue"),
             Part("biom:PositionVerticalCoordinateValue")},
        XmlRowKind::ListInto),
    Row(18, {Part(IMG "biom:ImageDistortion/biom:ImageDistortionCategoryCode"),
             Part(IMG "biom:ImageDistortion/biom:ImageDistortionMeasurementCode"),
             Part(IMG "biom:ImageDistortion/biom:ImageDistortionSeverityCode")}),
};

#undef IMAGE
#undef IMG
#undef CAP
#undef BOX
#undef BND
#undef PFD
#undef CID_ELEMENT
#undef CID

}  // namespace

// The reader ties record type 10 to kType10Rows. The payload path uses the same "|" choice of face
// or physical feature image element as the IMAGE prefix, with "nc:BinaryBase64Object" below it.
// The Type-11 reader is built the same way from its own table and payload path.
const XmlRecordReader kXmlType10Reader{10, kType10Rows, "biom:FaceImage|biom:PhysicalFeatureImage/nc:BinaryBase64Object", true};

}  // namespace corvane
