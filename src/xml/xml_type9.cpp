// Reader of the XML encoding for the Type-9 minutiae record: the header, the standard, INCITS and
// other-feature-set minutiae blocks, the extended feature set and the annotations. Of every element only
// the first occurrence is read; the record has no payload and no minutiae table.
#include "engine.h"
#include "xml_reader.h"

namespace corvane {

namespace {

// Field 9.141 has two parts that no element fills.
void AdditionalDeltaAngles(XmlReadContext &ctx, XmlNode) { ctx.table.SetValue(141, NIST.SEP); }

// ID starts with "/" and has none at its end, so it goes straight after an element name:
// "biom:ImageReferenceIdentification" ID gives
// "biom:ImageReferenceIdentification/nc:IdentificationID". Rows 2, 5, 12, 126, 127, 135, 137, 138,
// 303, 316, 322, 333, 360, 361, 363 and 903 use it. So do kFeatureDetection, for the vendor and
// algorithm identifiers, and kComparisonDetermination, for the image reference.
#define ID "/nc:IdentificationID"
// Standard-block container below the record element. Rows 6 to 9 read directly below it, while NS,
// RSYS and MD extend it for rows 5 and 10 to 12. Row 7 reads one itl: name and two biom: names,
// all below itl:MinutiaeFingerPatternDetail.
#define M "itl:Minutiae/"
// NIST standard element inside itl:Minutiae. Row 10 reads
// "itl:Minutiae/itl:MinutiaeNISTStandard/biom:MinutiaeQuantity" with label MIN_Text, apart from
// the INCITS count in row 136, which is labelled NOM_Text. The reading-system and minutia-detail
// containers build on this prefix.
#define NS M "itl:MinutiaeNISTStandard/"
// Reading system below the NIST standard element. Its three parts (coding method, name, subsystem
// identifier through ID) fill row 5 and nothing else.
#define RSYS NS "biom:MinutiaeReadingSystem/"
// Minutia detail container shared by all eight parts of row 12. The ridge-count reference and
// value sit one level deeper, below biom:MinutiaRidgeCount.
#define MD NS "itl:MinutiaDetail/"
// INCITS block container, a direct child of the record element rather than of itl:Minutiae. Rows
// 126 to 140 read below it, either directly or through IMG. Row 136 reads
// "biom:INCITSMinutiae/biom:MinutiaeQuantity", a count separate from row 10's.
#define IN "biom:INCITSMinutiae/"
// Impression image below the INCITS block, read by rows 128 to 132 and 134. So the INCITS finger
// position in row 134 (label M1_FGP_Text) comes from a different element than the standard block's
// row 6 (FGP_Text).
#define IMG IN "biom:FingerImpressionImage/"
// Other-feature-set container below the record element. Rows 176 to 179 use it, and row 179
// reaches three levels down to a contact description text.
#define OM "biom:OtherMinutiae/"
// Extended-feature-set container, a child of the record element like IN and OM. Every row from 300
// to 381 starts here, either directly (indicators such as rows 325 to 327 and 344 to 349) or
// through a named feature element. Groups 321, 350 and 362 take their container from it, for
// example "biom:ExtendedFeatureSetMinutiae/biom:MinutiaeDelta" for row 321.
#define EFS "biom:ExtendedFeatureSetMinutiae/"
// Examiner of 9.350, 9.353 and 9.362, below its container.
#define SUR "biom:MinutiaeExaminer/nc:PersonName/nc:PersonSurName"
// Given name, beside SUR under the same examiner person name. Rows 350, 353 and 362 each read a
// surname, a given name and an affiliation in that order, with labels MFD_, EAA_ and ECD_
// respectively.
#define GIVEN "biom:MinutiaeExaminer/nc:PersonName/nc:PersonGivenName"
// The affiliation is a sibling of biom:MinutiaeExaminer, not below it, so its organisation-name
// path starts from the same container as the examiner's.
#define AFFIL "biom:MinutiaeExaminerAffiliation/nc:OrganizationName"
// Extended-feature-set coordinates use the ImageLocation Measure names. The standard and INCITS
// blocks (rows 8, 9, 12, 137, 139, 140) read biom:PositionHorizontalCoordinateValue and its
// vertical twin instead. H and V appear only in EFS rows and in kDeltas.
#define H "biom:ImageLocationHorizontalCoordinateMeasure"
// Vertical counterpart of H. In every row and group that reads them, V comes straight after H,
// including the doubled pair of row 380.
#define V "biom:ImageLocationVerticalCoordinateMeasure"
// One comment element name reused in many places. Row 351 reads it directly below EFS. It is also
// read below the growth, distinctive-feature, fraud-evidence, latent-matrix, local-quality,
// area-of-correspondence, feature-correspondence and value-assessment elements, and inside both
// examiner groups.
#define COMMENT "biom:MinutiaeCommentText"
// Polygon element read as a single labelled part wherever a region is outlined: rows 300, 302,
// 324, 357 and 360.
#define POLY "biom:ImageSegmentPolygon"

// Rows of more than eight parts, as groups below their container.
constexpr XmlGroup kDeltas = Group({
    Part(H, "DEL_Horizontal_Text"),
    Part(V, "DEL_Vertical_Text"),
    Part("biom:MinutiaeDeltaDirectionUpMeasure", "DEL_DirectionUp_Text"),
    Part("biom:MinutiaeDeltaDirectionLeftMeasure", "DEL_DirectionLeft_Text"),
    Part("biom:MinutiaeDeltaDirectionRightMeasure", "DEL_DirectionRight_Text"),
    Part("biom:MinutiaeDeltaCategoryCode", "DEL_Category_Text"),
    Part("biom:ImageLocationUncertaintyRadiusMeasure", "DEL_UncertaintyRadius_Text"),
    Part("biom:MinutiaeDeltaDirectionUpUncertaintyValue", "DEL_DirectionUpUncertainty_Text"),
    Part("biom:MinutiaeDeltaDirectionLeftUncertaintyValue", "DEL_DirectionLeftUncertainty_Text"),
    Part("biom:MinutiaeDeltaDirectionRightUncertaintyValue", "DEL_DirectionRightUncertainty_Text"),
});
// Nine parts for row 350, all below biom:MinutiaeFeatureDetection. They are the detection field
// list and method, the vendor and algorithm identifiers through ID, the examiner's surname, given
// name and affiliation, then the detection time and a comment. The time path names nc:DateTime
// alone, with no nc:Date alternative.
constexpr XmlGroup kFeatureDetection = Group({
    Part("biom:MinutiaeFeatureDetectionFieldListText", "MFD_FieldList_Text"),
    Part("biom:MinutiaeFeatureDetectionMethodCode", "MFD_Method_Text"),
    Part("biom:MinutiaeAlgorithmVendorIdentification" ID, "MFD_Vendor_Text"),
    Part("biom:MinutiaeAlgorithmIdentification" ID, "MFD_Algorithm_Text"),
    Part(SUR, "MFD_SurName_Text"),
    Part(GIVEN, "MFD_GivenName_Text"),
    Part(AFFIL, "MFD_Affiliation_Text"),
    Part("biom:MinutiaeFeatureDetectionDateTime/nc:DateTime", "MFD_DateTime_Text"),
    Part(COMMENT, "MFD_Comment_Text"),
});
// Nine parts for row 362, below biom:MinutiaeExaminerComparisonDetermination. The image reference
// comes first and the complexity code last. The examiner parts sit between the progress code and
// the date-time, whereas in kFeatureDetection they follow the algorithm identifiers.
constexpr XmlGroup kComparisonDetermination = Group({
    Part("biom:ImageReferenceIdentification" ID, "ECD_Image_Text"),
    Part("biom:MinutiaeExaminerComparisonDeterminationResultCode", "ECD_Result_Text"),
    Part("biom:MinutiaeExaminerProgressCode", "ECD_Progress_Text"),
    Part(SUR, "ECD_SurName_Text"),
    Part(GIVEN, "ECD_GivenName_Text"),
    Part(AFFIL, "ECD_Affiliation_Text"),
    Part("biom:MinutiaeExaminerComparisonDeterminationDateTime/nc:DateTime", "ECD_DateTime_Text"),
    Part(COMMENT, "ECD_Comment_Text"),
    Part("biom:MinutiaeComparisonComplexityCode", "ECD_Complexity_Text"),
});

// Every part in this table carries a label and none gives a default, unlike the Type-8 table. Row
// numbers rise through the array in five runs: 1 to 12, 126 to 141, 176 to 179, 300 to 381 and 901
// to 904. Row 141 is the only hook row. AdditionalDeltaAngles fills it rather than a path, and
// that function ignores the node it is given.
constexpr XmlRow kMinutiaeRows[] = {
    // Header.
    Row(1, {Part("biom:RecordCategoryCode", "RCC_Text")}),
    Row(2, {Part("biom:ImageReferenceIdentification" ID, "IDC_Text")}),
    Row(3, {Part("biom:MinutiaeImpressionCaptureCategoryCode", "IMP_Text")}),
    Row(4, {Part("biom:MinutiaeFormatNISTStandardIndicator", "FMT_Text")}),
    // Standard minutiae block: position, pattern, core and delta below "itl:Minutiae", the rest below the
    // NIST standard element.
    Row(5, {Part(RSYS "biom:ReadingSystemCodingMethodCode", "OFR_Method_Text"),
            Part(RSYS "biom:ReadingSystemName", "OFR_Name_Text"),
            Part(RSYS "biom:ReadingSystemSubsystemIdentification" ID, "OFR_Subsystem_Text")}),
    Row(6, {Part(M "biom:MinutiaeFingerPositionCode", "FGP_Text")}),
    Row(7, {Part(M "itl:MinutiaeFingerPatternDetail/itl:FingerPatternCodeSourceCode", "FPC_Source_Text"),
            Part(M "itl:MinutiaeFingerPatternDetail/biom:FingerPatternCode", "FPC_Code_Text"),
            Part(M "itl:MinutiaeFingerPatternDetail/biom:FingerPatternText", "FPC_PatternText_Text")}),
    Row(8, {Part(M "biom:MinutiaeFingerCorePosition/biom:PositionHorizontalCoordinateValue", "CRP_Horizontal_Text"),
            Part(M "biom:MinutiaeFingerCorePosition/biom:PositionVerticalCoordinateValue", "CRP_Vertical_Text")}),
    Row(9, {Part(M "biom:MinutiaeFingerDeltaPosition/biom:PositionHorizontalCoordinateValue", "DLT_Horizontal_Text"),
            Part(M "biom:MinutiaeFingerDeltaPosition/biom:PositionVerticalCoordinateValue", "DLT_Vertical_Text")}),
    Row(10, {Part(NS "biom:MinutiaeQuantity", "MIN_Text")}),
    Row(11, {Part(NS "biom:MinutiaeRidgeCountIndicator", "RDG_Text")}),
    Row(12, {Part(MD "biom:MinutiaIdentification" ID, "MRC_Identification_Text"),
             Part(MD "biom:PositionHorizontalCoordinateValue", "MRC_Horizontal_Text"),
             Part(MD "biom:PositionVerticalCoordinateValue", "MRC_Vertical_Text"),
             Part(MD "biom:PositionThetaAngleMeasure", "MRC_Theta_Text"),
             Part(MD "biom:MinutiaQualityValue", "MRC_Quality_Text"),
             Part(MD "biom:MinutiaCategoryCode", "MRC_Category_Text"),
             Part(MD "biom:MinutiaRidgeCount/biom:RidgeCountReferenceIdentification" ID, "MRC_Reference_Text"),
             Part(MD "biom:MinutiaRidgeCount/biom:RidgeCountValue", "MRC_RidgeCount_Text")}),
    // INCITS minutiae block: the finger view directly below the block, the other image fields below the
    // impression image.
    Row(126, {Part(IN "biom:CBEFFFormatOwnerIdentification" ID, "CBI_Owner_Text"),
              Part(IN "biom:CBEFFFormatCategoryIdentification" ID, "CBI_Category_Text"),
              Part(IN "biom:CBEFFProductIdentification" ID, "CBI_Product_Text")}),
    Row(127, {Part(IN "biom:ImageCaptureDetail/biom:CaptureDeviceCertificationCode", "CEI_Certification_Text"),
              Part(IN "biom:ImageCaptureDetail/biom:CaptureDeviceIdentification" ID, "CEI_Device_Text")}),
    Row(128, {Part(IMG "biom:ImageHorizontalLineLengthPixelQuantity", "HLL_Text")}),
    Row(129, {Part(IMG "biom:ImageVerticalLineLengthPixelQuantity", "VLL_Text")}),
    Row(130, {Part(IMG "biom:ImageScaleUnitsCode", "SLC_Text")}),
    Row(131, {Part(IMG "biom:ImageHorizontalPixelDensityValue", "THPS_Text")}),
    Row(132, {Part(IMG "biom:ImageVerticalPixelDensityValue", "TVPS_Text")}),
    Row(133, {Part(IN "biom:FingerViewNumeric", "FVW_Text")}),
    Row(134, {Part(IMG "biom:FingerPositionCode", "M1_FGP_Text")}),
    Row(135, {Part(IN "biom:MinutiaeQuality/biom:QualityValue", "FQD_Quality_Text"),
              Part(IN "biom:MinutiaeQuality/biom:QualityAlgorithmVendorIdentification" ID, "FQD_Vendor_Text"),
              Part(IN "biom:MinutiaeQuality/biom:QualityAlgorithmProductIdentification" ID, "FQD_Product_Text")}),
    Row(136, {Part(IN "biom:MinutiaeQuantity", "NOM_Text")}),
    Row(137, {Part(IN "biom:INCITSMinutia/biom:MinutiaIdentification" ID, "FMD_Identification_Text"),
              Part(IN "biom:INCITSMinutia/biom:INCITSMinutiaLocation/biom:PositionHorizontalCoordinateValue",
                   "FMD_Horizontal_Text"),
              Part(IN "biom:INCITSMinutia/biom:INCITSMinutiaLocation/biom:PositionVerticalCoordinateValue",
                   "FMD_Vertical_Text"),
              Part(IN "biom:INCITSMinutia/biom:INCITSMinutiaLocation/biom:ImageLocationThetaAngleMeasure",
                   "FMD_Theta_Text"),
              Part(IN "biom:INCITSMinutia/biom:INCITSMinutiaCategoryCode", "FMD_Category_Text"),
              Part(IN "biom:INCITSMinutia/biom:MinutiaQualityValue", "FMD_Quality_Text")}),
    Row(138, {Part(IN "biom:MinutiaeRidgeCountDetail/biom:INCITSRidgeCountAlgorithmCode", "RCI_Algorithm_Text"),
              Part(IN "biom:MinutiaeRidgeCountDetail/biom:MinutiaeRidgeCountItem/biom:MinutiaIdentification" ID,
                   "RCI_Minutia_Text"),
              Part(IN "biom:MinutiaeRidgeCountDetail/biom:MinutiaeRidgeCountItem/biom:MinutiaReferenceIdentification" ID,
                   "RCI_Reference_Text"),
              Part(IN "biom:MinutiaeRidgeCountDetail/biom:MinutiaeRidgeCountItem/biom:RidgeCountValue", "RCI_Count_Text")}),
    Row(139, {Part(IN "biom:FingerprintPatternCoreLocation/biom:PositionHorizontalCoordinateValue", "CIN_Horizontal_Text"),
              Part(IN "biom:FingerprintPatternCoreLocation/biom:PositionVerticalCoordinateValue", "CIN_Vertical_Text"),
              Part(IN "biom:FingerprintPatternCoreLocation/biom:ImageLocationThetaAngleMeasure", "CIN_Theta_Text")}),
    Row(140, {Part(IN "biom:FingerprintPatternDeltaLocation/biom:PositionHorizontalCoordinateValue", "DIN_Horizontal_Text"),
              Part(IN "biom:FingerprintPatternDeltaLocation/biom:PositionVerticalCoordinateValue", "DIN_Vertical_Text"),
              Part(IN "biom:FingerprintPatternDeltaLocation/biom:ImageLocationThetaAngleMeasure", "DIN_Theta_Text")}),
    HookRow(141, AdditionalDeltaAngles),
    // Other feature sets.
    Row(176, {Part(OM "biom:MinutiaeAlgorithmOwnerText", "OOD_Text")}),
    Row(177, {Part(OM "biom:MinutiaeAlgorithm/biom:MinutiaeAlgorithmName", "PAG_Name_Text"),
              Part(OM "biom:MinutiaeAlgorithm/biom:MinutiaeAlgorithmVersionText", "PAG_Version_Text")}),
    Row(178, {Part(OM "biom:MinutiaeCaptureDevice/biom:CaptureDeviceName", "SOD_Name_Text"),
              Part(OM "biom:MinutiaeCaptureDevice/biom:CaptureDeviceVersionText", "SOD_Version_Text")}),
    Row(179, {Part(OM "biom:MinutiaeFormatContactOrganization/nc:OrganizationPrimaryContactInformation/"
                      "nc:ContactInformationDescriptionText",
                   "DTX_Text")}),
    // Extended feature set.
    Row(300, {Part(EFS "biom:FrictionRidgeImageRegionOfInterest/biom:ImageSegmentWidthMeasure", "ROI_Width_Text"),
              Part(EFS "biom:FrictionRidgeImageRegionOfInterest/biom:ImageSegmentHeightMeasure", "ROI_Height_Text"),
              Part(EFS "biom:FrictionRidgeImageRegionOfInterest/biom:ImageSegmentHorizontalOffsetMeasure",
                   "ROI_HorizontalOffset_Text"),
              Part(EFS "biom:FrictionRidgeImageRegionOfInterest/biom:ImageSegmentVerticalOffsetMeasure",
                   "ROI_VerticalOffset_Text"),
              Part(EFS "biom:FrictionRidgeImageRegionOfInterest/" POLY, "ROI_Polygon_Text")}),
    Row(301, {Part(EFS "biom:FingerprintImageFingerprintOrientation/biom:OrientationAngleValue", "ORT_Angle_Text"),
              Part(EFS "biom:FingerprintImageFingerprintOrientation/biom:OrientationAngleUncertaintyValue",
                   "ORT_AngleUncertainty_Text")}),
    Row(302, {Part(EFS "biom:MinutiaeFrictionRidgeLocation/biom:FrictionRidgePositionCode", "FPP_Position_Text"),
              Part(EFS "biom:MinutiaeFrictionRidgeLocation/biom:SegmentLocationCode", "FPP_SegmentLocation_Text"),
              Part(EFS "biom:MinutiaeFrictionRidgeLocation/biom:FingerprintOffCenterCode", "FPP_OffCenter_Text"),
              Part(EFS "biom:MinutiaeFrictionRidgeLocation/" POLY, "FPP_Polygon_Text")}),
    Row(303, {Part(EFS "biom:ExtendedFeatureSetProfileIdentification" ID, "FSP_Text")}),
    Row(307, {Part(EFS "biom:FingerprintPatternClassification/biom:FingerprintPatternGeneralClassCode",
                   "PAT_GeneralClass_Text"),
              Part(EFS "biom:FingerprintPatternClassification/biom:FingerprintPatternSubClassCode", "PAT_SubClass_Text"),
              Part(EFS "biom:FingerprintPatternClassification/biom:FingerprintPatternWhorlDeltaRelationshipCode",
                   "PAT_WhorlDeltaRelationship_Text")}),
    Row(308, {Part(EFS "biom:MinutiaeRidgeQualityMap/biom:MinutiaeRidgeQualityMapRowText", "RQM_Text")}),
    Row(309, {Part(EFS "biom:MinutiaeRidgeQualityMap/biom:MinutiaeRidgeQualityMapCellSizeValue", "RQF_CellSize_Text"),
              Part(EFS "biom:MinutiaeRidgeQualityMap/biom:MinutiaeRidgeQualityMapFormatCode", "RQF_Format_Text")}),
    Row(310, {Part(EFS "biom:MinutiaeRidgeFlowMap/biom:MinutiaeRidgeFlowMapRowText", "RFM_Text")}),
    Row(311, {Part(EFS "biom:MinutiaeRidgeFlowMap/biom:MinutiaeRidgeFlowMapSamplingFrequencyValue",
                   "RFF_SamplingFrequency_Text"),
              Part(EFS "biom:MinutiaeRidgeFlowMap/biom:MinutiaeRidgeFlowMapFormatCode", "RFF_Format_Text")}),
    Row(312, {Part(EFS "biom:MinutiaeRidgeWavelengthMap/biom:MinutiaeRidgeWavelengthMapRowText", "RWM_Text")}),
    Row(313, {Part(EFS "biom:MinutiaeRidgeWavelengthMap/biom:MinutiaeRidgeWavelengthMapSamplingFrequencyValue",
                   "RWF_SamplingFrequency_Text"),
              Part(EFS "biom:MinutiaeRidgeWavelengthMap/biom:MinutiaeRidgeWavelengthMapFormatCode", "RWF_Format_Text")}),
    Row(314, {Part(EFS "biom:FrictionRidgeImageTonalReversalCode", "TRV_Text")}),
    Row(315, {Part(EFS "biom:FrictionRidgeImageLateralReversalCode", "PLR_Text")}),
    Row(316, {Part(EFS "biom:ImageQuality/biom:QualityValue", "FQM_Quality_Text"),
              Part(EFS "biom:ImageQuality/biom:QualityAlgorithmVendorIdentification" ID, "FQM_Vendor_Text"),
              Part(EFS "biom:ImageQuality/biom:QualityAlgorithmProductIdentification" ID, "FQM_Product_Text")}),
    Row(317, {Part(EFS "biom:MinutiaeGrowthOrShrinkage/biom:MinutiaeGrowthOrShrinkageCode", "PGS_GrowthOrShrinkage_Text"),
              Part(EFS "biom:MinutiaeGrowthOrShrinkage/" COMMENT, "PGS_Comment_Text")}),
    Row(320, {Part(EFS "biom:MinutiaeCore/" H, "COR_Horizontal_Text"),
              Part(EFS "biom:MinutiaeCore/" V, "COR_Vertical_Text"),
              Part(EFS "biom:MinutiaeCore/biom:MinutiaeCoreDirectionMeasure", "COR_Direction_Text"),
              Part(EFS "biom:MinutiaeCore/biom:ImageLocationUncertaintyRadiusMeasure", "COR_UncertaintyRadius_Text"),
              Part(EFS "biom:MinutiaeCore/biom:MinutiaeCoreDirectionUncertaintyValue", "COR_DirectionUncertainty_Text")}),
    Row(321, {GroupPart(EFS "biom:MinutiaeDelta", kDeltas)}),
    Row(322, {Part(EFS "biom:MinutiaeRidgeCountCoreToDelta/biom:MinutiaeCoreIdentification" ID, "CDR_Core_Text"),
              Part(EFS "biom:MinutiaeRidgeCountCoreToDelta/biom:MinutiaeDeltaIdentification" ID, "CDR_Delta_Text"),
              Part(EFS "biom:MinutiaeRidgeCountCoreToDelta/biom:RidgeCountMinimumValue", "CDR_Minimum_Text"),
              Part(EFS "biom:MinutiaeRidgeCountCoreToDelta/biom:RidgeCountMaximumValue", "CDR_Maximum_Text")}),
    Row(323, {Part(EFS "biom:FrictionRidgeImageCenter/biom:FrictionRidgeImageCenterLocationMethodCode",
                   "CPR_LocationMethod_Text"),
              Part(EFS "biom:FrictionRidgeImageCenter/" H, "CPR_Horizontal_Text"),
              Part(EFS "biom:FrictionRidgeImageCenter/" V, "CPR_Vertical_Text"),
              Part(EFS "biom:FrictionRidgeImageCenter/biom:ImageLocationUncertaintyRadiusMeasure",
                   "CPR_UncertaintyRadius_Text")}),
    Row(324, {Part(EFS "biom:MinutiaeDistinctiveFeature/biom:MinutiaeDistinctiveFeatureCategoryCode", "DIS_Category_Text"),
              Part(EFS "biom:MinutiaeDistinctiveFeature/" POLY, "DIS_Polygon_Text"),
              Part(EFS "biom:MinutiaeDistinctiveFeature/" COMMENT, "DIS_Comment_Text")}),
    Row(325, {Part(EFS "biom:MinutiaeNoCoresPresentIndicator", "NCOR_Text")}),
    Row(326, {Part(EFS "biom:MinutiaeNoDeltasPresentIndicator", "NDEL_Text")}),
    Row(327, {Part(EFS "biom:MinutiaeNoDistinctiveFeaturesPresentIndicator", "NDIS_Text")}),
    Row(331, {Part(EFS "biom:EFSMinutia/" H, "MIN_Horizontal_Text"),
              Part(EFS "biom:EFSMinutia/" V, "MIN_Vertical_Text"),
              Part(EFS "biom:EFSMinutia/biom:ImageLocationThetaAngleMeasure", "MIN_Theta_Text"),
              Part(EFS "biom:EFSMinutia/biom:EFSMinutiaCategoryCode", "MIN_Category_Text"),
              Part(EFS "biom:EFSMinutia/biom:ImageLocationUncertaintyRadiusMeasure", "MIN_UncertaintyRadius_Text"),
              Part(EFS "biom:EFSMinutia/biom:MinutiaDirectionUncertaintyValue", "MIN_DirectionUncertainty_Text")}),
    Row(332, {Part(EFS "biom:EFSRidgeCountAlgorithmCode", "MRA_Text")}),
    Row(333, {Part(EFS "biom:EFSRidgeCountItem/biom:MinutiaIdentification" ID, "MRC_EFSMinutia_Text"),
              Part(EFS "biom:EFSRidgeCountItem/biom:MinutiaReferenceIdentification" ID, "MRC_EFSReference_Text"),
              Part(EFS "biom:EFSRidgeCountItem/biom:RidgeCountValue", "MRC_EFSRidgeCount_Text"),
              Part(EFS "biom:EFSRidgeCountItem/biom:MinutiaeRidgeCountOctantNumeric", "MRC_Octant_Text"),
              Part(EFS "biom:EFSRidgeCountItem/biom:MinutiaeRidgeCountResidualCode", "MRC_Residual_Text")}),
    Row(334, {Part(EFS "biom:MinutiaeNoMinutiaePresentIndicator", "NMIN_Text")}),
    Row(335, {Part(EFS "biom:MinutiaeRidgeCountConfidence/biom:MinutiaLocationPoint/" H, "RCC_PointHorizontal_Text"),
              Part(EFS "biom:MinutiaeRidgeCountConfidence/biom:MinutiaLocationPoint/" V, "RCC_PointVertical_Text"),
              Part(EFS "biom:MinutiaeRidgeCountConfidence/biom:MinutiaLocationReferencePoint/" H,
                   "RCC_ReferencePointHorizontal_Text"),
              Part(EFS "biom:MinutiaeRidgeCountConfidence/biom:MinutiaLocationReferencePoint/" V,
                   "RCC_ReferencePointVertical_Text"),
              Part(EFS "biom:MinutiaeRidgeCountConfidence/biom:MinutiaeRidgeCountMethodCode", "RCC_Method_Text"),
              Part(EFS "biom:MinutiaeRidgeCountConfidence/biom:MinutiaeRidgeCountConfidenceValue", "RCC_Confidence_Text")}),
    Row(340, {Part(EFS "biom:MinutiaeDot/" H, "DOT_Horizontal_Text"),
              Part(EFS "biom:MinutiaeDot/" V, "DOT_Vertical_Text"),
              Part(EFS "biom:MinutiaeDot/biom:MinutiaeDotLengthMeasure", "DOT_Length_Text")}),
    Row(341, {Part(EFS "biom:MinutiaeIncipientRidge/biom:MinutiaLocationPoint/" H, "INR_PointHorizontal_Text"),
              Part(EFS "biom:MinutiaeIncipientRidge/biom:MinutiaLocationPoint/" V, "INR_PointVertical_Text"),
              Part(EFS "biom:MinutiaeIncipientRidge/biom:MinutiaLocationReferencePoint/" H,
                   "INR_ReferencePointHorizontal_Text"),
              Part(EFS "biom:MinutiaeIncipientRidge/biom:MinutiaLocationReferencePoint/" V,
                   "INR_ReferencePointVertical_Text")}),
    Row(342, {Part(EFS "biom:MinutiaeFlexionCrease/biom:MinutiaLocationPoint/" H, "CLD_PointHorizontal_Text"),
              Part(EFS "biom:MinutiaeFlexionCrease/biom:MinutiaLocationPoint/" V, "CLD_PointVertical_Text"),
              Part(EFS "biom:MinutiaeFlexionCrease/biom:MinutiaLocationReferencePoint/" H,
                   "CLD_ReferencePointHorizontal_Text"),
              Part(EFS "biom:MinutiaeFlexionCrease/biom:MinutiaLocationReferencePoint/" V,
                   "CLD_ReferencePointVertical_Text"),
              Part(EFS "biom:MinutiaeFlexionCrease/biom:MinutiaeFlexionCreaseCategoryCode", "CLD_Category_Text")}),
    Row(343, {Part(EFS "biom:MinutiaeRidgeEdgeOrDiscontinuity/" H, "REF_Horizontal_Text"),
              Part(EFS "biom:MinutiaeRidgeEdgeOrDiscontinuity/" V, "REF_Vertical_Text"),
              Part(EFS "biom:MinutiaeRidgeEdgeOrDiscontinuity/biom:MinutiaeRidgeEdgeOrDiscontinuityCategoryCode",
                   "REF_Category_Text")}),
    Row(344, {Part(EFS "biom:MinutiaeNoPoresPresentIndicator", "NPOR_Text")}),
    Row(345, {Part(EFS "biom:MinutiaePore/" H, "POR_Horizontal_Text"),
              Part(EFS "biom:MinutiaePore/" V, "POR_Vertical_Text")}),
    Row(346, {Part(EFS "biom:MinutiaeNoDotsPresentIndicator", "NDOT_Text")}),
    Row(347, {Part(EFS "biom:MinutiaeNoIncipientRidgesPresentIndicator", "NINR_Text")}),
    Row(348, {Part(EFS "biom:MinutiaeNoCreasesPresentIndicator", "NCLD_Text")}),
    Row(349, {Part(EFS "biom:MinutiaeNoRidgeEdgeFeaturesPresentIndicator", "NREF_Text")}),
    Row(350, {GroupPart(EFS "biom:MinutiaeFeatureDetection", kFeatureDetection)}),
    Row(351, {Part(EFS COMMENT, "COM_Text")}),
    Row(352, {Part(EFS "biom:LatentProcessingCategoryCode", "LPM_Text")}),
    Row(353, {Part(EFS "biom:MinutiaeValueAssessment/biom:MinutiaeValueAssessmentResultCode", "EAA_Result_Text"),
              Part(EFS "biom:MinutiaeValueAssessment/" SUR, "EAA_SurName_Text"),
              Part(EFS "biom:MinutiaeValueAssessment/" GIVEN, "EAA_GivenName_Text"),
              Part(EFS "biom:MinutiaeValueAssessment/" AFFIL, "EAA_Affiliation_Text"),
              Part(EFS "biom:MinutiaeValueAssessment/biom:MinutiaeValueAssessmentDateTime/nc:DateTime",
                   "EAA_DateTime_Text"),
              Part(EFS "biom:MinutiaeValueAssessment/" COMMENT, "EAA_Comment_Text"),
              Part(EFS "biom:MinutiaeValueAssessment/biom:MinutiaeAnalysisComplexityCode", "EAA_Complexity_Text")}),
    Row(354, {Part(EFS "biom:MinutiaeFraudEvidence/biom:MinutiaeFraudEvidenceCategoryCode", "EOF_Category_Text"),
              Part(EFS "biom:MinutiaeFraudEvidence/" COMMENT, "EOF_Comment_Text")}),
    Row(355, {Part(EFS "biom:MinutiaeLatentSubstrate/biom:MinutiaeLatentSubstrateCategoryCode", "LSB_Category_Text"),
              Part(EFS "biom:MinutiaeLatentSubstrate/biom:MinutiaeLatentSubstrateDescriptionText",
                   "LSB_Description_Text")}),
    Row(356, {Part(EFS "biom:MinutiaeLatentMatrix/biom:MinutiaeLatentMatrixCategoryCode", "LMT_Category_Text"),
              Part(EFS "biom:MinutiaeLatentMatrix/" COMMENT, "LMT_Comment_Text")}),
    Row(357, {Part(EFS "biom:MinutiaeLocalQualityIssues/biom:MinutiaeLocalQualityIssuesCategoryCode",
                   "LQI_Category_Text"),
              Part(EFS "biom:MinutiaeLocalQualityIssues/" POLY, "LQI_Polygon_Text"),
              Part(EFS "biom:MinutiaeLocalQualityIssues/" COMMENT, "LQI_Comment_Text")}),
    Row(360, {Part(EFS "biom:FrictionRidgeImageAreaOfCorrespondence/biom:ImageReferenceIdentification" ID,
                   "AOC_Image_Text"),
              Part(EFS "biom:FrictionRidgeImageAreaOfCorrespondence/" POLY, "AOC_Polygon_Text"),
              Part(EFS "biom:FrictionRidgeImageAreaOfCorrespondence/" COMMENT, "AOC_Comment_Text")}),
    Row(361, {Part(EFS "biom:MinutiaeFeatureCorrespondence/biom:MinutiaeFeatureIdentification" ID, "CPF_Feature_Text"),
              Part(EFS "biom:MinutiaeFeatureCorrespondence/biom:MinutiaeFeatureCorrespondenceCategoryCode",
                   "CPF_Correspondence_Text"),
              Part(EFS "biom:MinutiaeFeatureCorrespondence/biom:MinutiaeFeatureCategoryCode", "CPF_Category_Text"),
              Part(EFS "biom:MinutiaeFeatureCorrespondence/biom:MinutiaeFeatureReferenceIdentification" ID,
                   "CPF_Reference_Text"),
              Part(EFS "biom:MinutiaeFeatureCorrespondence/" H, "CPF_Horizontal_Text"),
              Part(EFS "biom:MinutiaeFeatureCorrespondence/" V, "CPF_Vertical_Text"),
              Part(EFS "biom:MinutiaeFeatureCorrespondence/" COMMENT, "CPF_Comment_Text")}),
    Row(362, {GroupPart(EFS "biom:MinutiaeExaminerComparisonDetermination", kComparisonDetermination)}),
    Row(363, {Part(EFS "biom:FrictionRidgeImageRelativeRotation/biom:ImageReferenceIdentification" ID, "RRC_Image_Text"),
              Part(EFS "biom:FrictionRidgeImageRelativeRotation/biom:ImageRelativeOverallRotationValue",
                   "RRC_Rotation_Text")}),
    // The skeletonised image stays the encoded text it is in the document.
    Row(372, {Part(EFS "biom:FrictionRidgeSkeletonizedImageBinaryObject", "SIM_Text")}),
    Row(373, {Part(EFS "biom:MinutiaeImageRidgePathRepresentation/biom:MinutiaeRidgePathSegment/"
                       "biom:ImageSegmentVertex/" H,
                   "RPS_Horizontal_Text"),
              Part(EFS "biom:MinutiaeImageRidgePathRepresentation/biom:MinutiaeRidgePathSegment/"
                       "biom:ImageSegmentVertex/" V,
                   "RPS_Vertical_Text")}),
    // Both ends of a temporary line are read from the first coordinate pair.
    Row(380, {Part(EFS "biom:EFSTemporaryLine/" H, "TPL_HorizontalA_Text"),
              Part(EFS "biom:EFSTemporaryLine/" V, "TPL_VerticalA_Text"),
              Part(EFS "biom:EFSTemporaryLine/" H, "TPL_HorizontalB_Text"),
              Part(EFS "biom:EFSTemporaryLine/" V, "TPL_VerticalB_Text"),
              Part(EFS "biom:EFSTemporaryLine/biom:FeatureLineColorValue", "TPL_Color_Text"),
              Part(EFS "biom:EFSTemporaryLine/biom:FeatureLineThicknessValue", "TPL_Thickness_Text")}),
    Row(381, {Part(EFS "biom:EFSFeatureColor/biom:FeatureColorFieldReferencedCode", "FCC_Field_Text"),
              Part(EFS "biom:EFSFeatureColor/biom:FeatureColorFieldOccurenceReferenced", "FCC_Occurence_Text"),
              Part(EFS "biom:EFSFeatureColor/biom:FeatureColorHexidecimalValue", "FCC_Color_Text"),
              Part(EFS "biom:EFSFeatureColor/biom:FeatureColorCommentText", "FCC_Comment_Text")}),
    // Annotations, below the record element.
    Row(901, {Part("biom:MinutiaeUniversalLatentWorkstationAnnotationText", "ULA_Text")}),
    Row(902, {Part("biom:ProcessAnnotation/biom:ProcessUTCDate/nc:DateTime", "ANN_DateTime_Text"),
              Part("biom:ProcessAnnotation/biom:ProcessName", "ANN_Name_Text"),
              Part("biom:ProcessAnnotation/biom:ProcessOwnerText", "ANN_Owner_Text"),
              Part("biom:ProcessAnnotation/biom:ProcessDescriptionText", "ANN_Description_Text")}),
    Row(903, {Part("biom:BiometricCaptureDetail/biom:CaptureDeviceIdentification" ID, "DUI_Text")}),
    Row(904, {Part("biom:BiometricCaptureDetail/biom:CaptureDeviceMakeText", "MMS_Make_Text"),
              Part("biom:BiometricCaptureDetail/biom:CaptureDeviceModelText", "MMS_Model_Text"),
              Part("biom:BiometricCaptureDetail/biom:CaptureDeviceSerialNumberText", "MMS_SerialNumber_Text")}),
};

#undef ID
#undef M
#undef NS
#undef RSYS
#undef MD
#undef IN
#undef IMG
#undef OM
#undef EFS
#undef SUR
#undef GIVEN
#undef AFFIL
#undef H
#undef V
#undef COMMENT
#undef POLY

}  // namespace

// Like kXmlType2Reader it passes no payload path, but its last argument is true. All of its rows,
// including hook row 141, come from kMinutiaeRows.
const XmlRecordReader kXmlType9Reader{9, kMinutiaeRows, nullptr, true};

}  // namespace corvane
