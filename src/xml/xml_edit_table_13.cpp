// Type-13 (latent friction ridge image) field table: paths below biom:FrictionRidgeImage, or from the record element (Record).
#include "xml_edit_blocks.h"

namespace corvane {

namespace {

// Short names for the two XmlTest values. In this table the And rows form groups 14, 15, 18, 19
// and 24, while each Or field has exactly one row.
constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

// The position code and the quality element are read as the first of their names that the image holds;
// a record that holds none gets the latent names.
#define POSITION "biom:PalmPositionCode|biom:PlantarPositionCode|biom:FingerPositionCode|+biom:FrictionRidgePositionCode"
// Because QUALITY ends in '/', a row writes QUALITY "biom:QualityValue" and the adjacent literals
// join into one path,
// "biom:FingerprintImageQuality|biom:PalmprintImageQuality|biom:PlantarImageQuality|+biom:FrictionRidgeImageQuality/biom:QualityValue".
// The alternatives therefore pick the parent, and the child step follows it. Both macros are
// undefined right after kType13Rows, so their short names reach no later code in this translation
// unit.
#define QUALITY                                                                                                   \
  "biom:FingerprintImageQuality|biom:PalmprintImageQuality|biom:PlantarImageQuality|+biom:FrictionRidgeImageQuality/"

// FGP (13) takes POSITION, whose list starts with Palm, while LQM_FRMP spells its position list
// inline starting with Finger; both end in the same '+' default. Fields 14 and 15 both sit under
// biom:FingerprintImageMajorCasePrint, with 15 going one step deeper into
// MajorCasePrintSegmentOffset, so the two groups share one parent path. The table ends with
// kCaptureRecordRows rather than the separate annotation, hash and location blocks joined in the
// type-10 table.
constexpr auto kType13Rows = JoinRows(
    Rows({
        {3, Or, "IMP", nullptr, "biom:FingerprintImageImpressionCaptureCategoryCode"},
        {4, Or, "SRC", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
        {5, Or, "LCD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
    }),
    kImageSizeRows,
    Rows({
        {11, Or, "CGA", nullptr, "biom:ImageCompressionAlgorithmText"},
        {12, Or, "BPX", nullptr, "biom:ImageBitsPerPixelQuantity"},
        {13, Or, "FGP", nullptr, POSITION},
        {14, And, "SPD_PDF", nullptr, "biom:FingerprintImageMajorCasePrint/biom:FingerPositionCode"},
        {14, And, "SPD_FIC", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintCode"},
        {15, And, "PPC_FVC", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/biom:SegmentFingerViewCode"},
        {15, And, "PPC_LOS", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/biom:SegmentLocationCode"},
        {15, And, "PPC_LHC", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/biom:SegmentLeftHorizontalCoordinateValue"},
        {15, And, "PPC_RHC", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/biom:SegmentRightHorizontalCoordinateValue"},
        {15, And, "PPC_TVC", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/biom:SegmentTopVerticalCoordinateValue"},
        {15, And, "PPC_BVC", nullptr, "biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/biom:SegmentBottomVerticalCoordinateValue"},
        {16, Or, "SHPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureHorizontalPixelDensityValue"},
        {17, Or, "SVPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureVerticalPixelDensityValue"},
        {18, And, "RSP_RSU", nullptr, nullptr},
        {18, And, "RSP_RSM", nullptr, "biom:StandardFingerprintFormNumberText"},
        {19, And, "REM_MDR", nullptr, "biom:ResolutionMethodInformation/biom:ResolutionMeansCode"},
        {19, And, "REM_KSL", nullptr, "biom:ResolutionMethodInformation/biom:ResolutionScaleLength"},
        {19, And, "REM_KSU", nullptr, "biom:ResolutionMethodInformation/biom:ResolutionScaleUnitCode"},
        {19, And, "REM_SXA", nullptr, "biom:ResolutionMethodInformation/biom:ResolutionScaleXCoordinateA"},
        {19, And, "REM_SYA", nullptr, "biom:ResolutionMethodInformation/biom:ResolutionScaleYCoordinateA"},
        {19, And, "REM_SXB", nullptr, "biom:ResolutionMethodInformation/biom:ResolutionScaleXCoordinateB"},
        {19, And, "REM_SYB", nullptr, "biom:ResolutionMethodInformation/biom:ResolutionScaleYCoordinateB"},
        {19, And, "REM_COM", nullptr, "biom:ResolutionMethodInformation/biom:ResolutionCommentText"},
        {20, Or, "COM", nullptr, "biom:ImageCommentText"},
        {24, And, "LQM_FRMP", nullptr, QUALITY "biom:FingerPositionCode|biom:PalmPositionCode|biom:PlantarPositionCode|+biom:FrictionRidgePositionCode"},
        {24, And, "LQM_QVU", nullptr, QUALITY "biom:QualityValue"},
        {24, And, "LQM_QAV", nullptr, QUALITY "biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"},
        {24, And, "LQM_QAP", nullptr, QUALITY "biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
    }),
    kSubjectRows,
    Rows({
        {47, Or, "CON", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationUnitName"},
        {901, Or, "FCT", nullptr, "biom:FrictionRidgeCaptureTechnology"},
    }),
    kCaptureRecordRows);

#undef POSITION
#undef QUALITY

}  // namespace

// Returns a non-owning span over the static table. It needs no setup before the first call and is
// the same on every call.
std::span<const XmlFieldRow> XmlFieldRows13() { return kType13Rows; }

}  // namespace corvane
