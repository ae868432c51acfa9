// Type-99 (CBEFF biometric data) field table: paths below biom:CBEFFImage, or from the record element (Record).
#include "xml_edit_blocks.h"

namespace corvane {

namespace {

// Only field 102's rows in the local list are and-tests; they are chosen by 102 together with
// BDQ_QVU, BDQ_QAV or BDQ_QAP.
constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

// kType99Rows is constexpr, so the joined table of local rows and shared blocks is fixed at
// compile time rather than assembled at run time.
constexpr auto kType99Rows = JoinRows(
    Rows({
        {4, Or, "SRC", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
        {5, Or, "BCD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
        {100, Or, "HDV", nullptr, "biom:CBEFFVersionIdentification/nc:IdentificationID"},
        {101, Or, "BTY", nullptr, "biom:CBEFFCategoryCode"},
        {102, And, "BDQ_QVU", nullptr, "biom:ImageQuality/biom:QualityValue"},
        {102, And, "BDQ_QAV", nullptr, "biom:ImageQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"},
        {102, And, "BDQ_QAP", nullptr, "biom:ImageQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
        {103, Or, "BFO", nullptr, "biom:CBEFFFormatOwnerIdentification/nc:IdentificationID"},
        {104, Or, "BFT", nullptr, "biom:CBEFFFormatCategoryIdentification/nc:IdentificationID"},
    }),
    kAnnotationRows,
    kDeviceIdentificationRows,
    kDeviceMakeModelRows,
    kSourceAgencyNameRows,
    kAssociatedContextRows,
    kHashRows,
    kSourceRepresentationRows,
    kCaptureLocationRows);

}  // namespace

// Returns a view of the compile-time table, valid for the whole run.
std::span<const XmlFieldRow> XmlFieldRows99() { return kType99Rows; }

}  // namespace corvane
