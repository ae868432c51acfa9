// Type-20 (source representation) field table: paths below biom:SourceImage, or from the record element (Record).
#include "xml_edit_blocks.h"

namespace corvane {

namespace {

// Aliases for the XmlTest values. And is used on the multi-row fields 14, 15, 16 and 19, and Or on
// every single-row field.
constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

// Seven of the inline rows (CAR, the AQS_ and SFT_ parts, COM and SRN) are read from the record
// element. The others resolve below biom:SourceImage. After field 22 the table is made only of
// shared blocks, appended in this order: annotation, device identification, make/model, source
// agency name, external file, associated context, hash and capture location. In field 16, SEG_HPO
// and SEG_VPO share the biom:PositionPolygonVertex step, while SEG_NOP holds the vertex count.
constexpr auto kType20Rows = JoinRows(
    Rows({
        {3, Or, "CAR", nullptr, "biom:SourceRecordCardinalityCode", XmlFrom::Record},
        {4, Or, "SRC", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
        {5, Or, "SRD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
    }),
    kImageSizeRows,
    Rows({
        {11, Or, "CGA", nullptr, "biom:ImageCompressionAlgorithmText"},
        {12, Or, "BPX", nullptr, "biom:ImageBitsPerPixelQuantity"},
        {13, Or, "CSP", nullptr, "biom:ImageColorSpaceCode"},
        {14, And, "AQS_AQT", nullptr, "biom:SourceAcquisition/biom:AcquisitionSourceCode", XmlFrom::Record},
        {14, And, "AQS_A2D", nullptr, "biom:SourceAcquisition/biom:AcquisitionDigitalConversionDescriptionText", XmlFrom::Record},
        {14, And, "AQS_FDN", nullptr, "biom:SourceAcquisition/biom:AcquisitionFormatDescriptionText", XmlFrom::Record},
        {14, And, "AQS_AQSC", nullptr, "biom:SourceAcquisition/biom:AcquisitionSpecialCharacteristicsText", XmlFrom::Record},
        {15, And, "SFT_FTY", nullptr, "biom:SourceFileFormat/biom:SourceFileCategoryText", XmlFrom::Record},
        {15, And, "SFT_DEI", nullptr, "biom:SourceFileFormat/biom:SourceFileDecodingInstructionsText", XmlFrom::Record},
        {16, And, "SEG_RSP", nullptr, "biom:ImageSegment/biom:ImageSegmentIdentification/nc:IdentificationID"},
        {16, And, "SEG_IPT", nullptr, "biom:ImageSegment/biom:ImageSegmentInternalIdentification/nc:IdentificationID"},
        {16, And, "SEG_NOP", nullptr, "biom:ImageSegment/biom:PositionPolygonVertexQuantity"},
        {16, And, "SEG_HPO", nullptr, "biom:ImageSegment/biom:PositionPolygonVertex/biom:PositionHorizontalCoordinateValue"},
        {16, And, "SEG_VPO", nullptr, "biom:ImageSegment/biom:PositionPolygonVertex/biom:PositionVerticalCoordinateValue"},
        {17, Or, "SHPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureHorizontalPixelDensityValue"},
        {18, Or, "SVPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureVerticalPixelDensityValue"},
        {19, And, "TIX_TIS", nullptr, "biom:TimeSegment/biom:TimeSegmentStartTimeValue"},
        {19, And, "TIX_TIE", nullptr, "biom:TimeSegment/biom:TimeSegmentEndTimeValue"},
        {20, Or, "COM", nullptr, "biom:SourceCommentText", XmlFrom::Record},
        {21, Or, "SRN", nullptr, "biom:SourceIdentification/nc:IdentificationID", XmlFrom::Record},
        {22, Or, "ICDR", nullptr, "biom:ImageCaptureDetail/biom:ImageCaptureDateEstimateRange"},
    }),
    kAnnotationRows,
    kDeviceIdentificationRows,
    kDeviceMakeModelRows,
    kSourceAgencyNameRows,
    kExternalFileRows,
    kAssociatedContextRows,
    kHashRows,
    kCaptureLocationRows);

}  // namespace

// Read-only view of the static kType20Rows table. Nothing is copied, and the span never outlives
// its data.
std::span<const XmlFieldRow> XmlFieldRows20() { return kType20Rows; }

}  // namespace corvane
