// Field tables of Types 7 and 8: paths from the record element.
#include "xml_edit_tables.h"

namespace corvane {

namespace {

// Every row here is an or-test with no second mnemonic, so each is chosen by its field number or
// its single mnemonic.
constexpr XmlTest Or = XmlTest::Or;

// Fields 4 to 6 have a null path, so the encoding has no element for them; each other path begins
// with biom:BiometricImage.
constexpr XmlFieldRow kType7Rows[] = {
    {3, Or, "IMT", nullptr, "biom:BiometricImage/biom:ImageCategoryCode"},
    {4, Or, "IMD", nullptr, nullptr},
    {5, Or, "PCN", nullptr, nullptr},
    {6, Or, "IMR", nullptr, nullptr},
    {7, Or, "HLL", nullptr, "biom:BiometricImage/biom:ImageHorizontalLineLengthPixelQuantity"},
    {8, Or, "VLL", nullptr, "biom:BiometricImage/biom:ImageVerticalLineLengthPixelQuantity"},
    {9, Or, "GCA", nullptr, "biom:BiometricImage/biom:ImageCompressionAlgorithmCode"},
};


// Every path sits under biom:SignatureImage. No row is given for field 8 or above.
constexpr XmlFieldRow kType8Rows[] = {
    {3, Or, "SIG", nullptr, "biom:SignatureImage/biom:SignatureCategoryCode"},
    {4, Or, "SRT", nullptr, "biom:SignatureImage/biom:SignatureRepresentationCode"},
    {5, Or, "ISR", nullptr, "biom:SignatureImage/biom:ImageCaptureDetail/biom:CaptureResolutionCode"},
    {6, Or, "HLL", nullptr, "biom:SignatureImage/biom:ImageHorizontalLineLengthPixelQuantity"},
    {7, Or, "VLL", nullptr, "biom:SignatureImage/biom:ImageVerticalLineLengthPixelQuantity"},
};

}  // namespace

// Both spans view static arrays, so they stay valid for the whole run.
std::span<const XmlFieldRow> XmlFieldRows7() { return kType7Rows; }
std::span<const XmlFieldRow> XmlFieldRows8() { return kType8Rows; }

}  // namespace corvane
