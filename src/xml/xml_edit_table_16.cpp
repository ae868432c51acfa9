// Type-16 (user-defined testing image) field table: paths below biom:TestImage, or from the record element (Record).
#include "xml_edit_blocks.h"

namespace corvane {

namespace {

// Short names for the two XmlTest values used in the rows.
constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

// This table has the fewest rows of these tables, with no subject or annotation blocks; it joins
// only kImageSizeRows and kCaptureRecordRows. Field 13 holds the color space here, where types 13
// to 15 put the position code, and field 24 is the one And group, under biom:ImageQuality.
constexpr auto kType16Rows = JoinRows(
    Rows({
        {3, Or, "UDI", nullptr, "nc:BinaryDescriptionText"},
        {4, Or, "SRC", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
        {5, Or, "UTD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
    }),
    kImageSizeRows,
    Rows({
        {11, Or, "CGA", nullptr, "biom:ImageCompressionAlgorithmText"},
        {12, Or, "BPX", nullptr, "biom:ImageBitsPerPixelQuantity"},
        {13, Or, "CSP", nullptr, "biom:ImageColorSpaceCode"},
        {16, Or, "SHPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureHorizontalPixelDensityValue"},
        {17, Or, "SVPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureVerticalPixelDensityValue"},
        {20, Or, "COM", nullptr, "biom:ImageCommentText"},
        {24, And, "UQS_QVU", nullptr, "biom:ImageQuality/biom:QualityValue"},
        {24, And, "UQS_QAV", nullptr, "biom:ImageQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"},
        {24, And, "UQS_QAP", nullptr, "biom:ImageQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
        {30, Or, "DMM", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceMonitoringModeCode"},
    }),
    kCaptureRecordRows);

}  // namespace

// Returns a span viewing the static table; no rows are copied.
std::span<const XmlFieldRow> XmlFieldRows16() { return kType16Rows; }

}  // namespace corvane
