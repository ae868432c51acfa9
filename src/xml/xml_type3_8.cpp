// Readers of the XML encoding for the image records of Types 3 to 8: the fingerprint images (Types 3 to 6,
// one table), the user-defined image (Type-7) and the signature image (Type-8).
#include "xml_reader.h"

namespace corvane {

namespace {

#define RCC_ROW Row(1, {Part("biom:RecordCategoryCode", "RCC_Text")})
#define IDC_PATH "biom:ImageReferenceIdentification/nc:IdentificationID"

// Types 3 to 6 differ only in the labels of row 8 ("GCA" or "BCA"), which come from the dictionary.
#define FI "biom:FingerprintImage/"
#define FGP FI "biom:FingerprintImagePosition/biom:FingerPositionCode"

constexpr XmlRow kFingerprintRows[] = {
    RCC_ROW,
    Row(2, {Part(IDC_PATH, "IDC_Text")}),
    Row(3, {Part(FI "biom:FingerprintImageImpressionCaptureCategoryCode", "IMP_Text")}),
    // The first six finger positions of the run, unlisted ones 0 and then 255.
    RepeatRow(4, {Part(FGP, "FGP1_Text", "0"), Part(FGP, "FGP2_Text", "255"), Part(FGP, "FGP3_Text", "255"),
                  Part(FGP, "FGP4_Text", "255"), Part(FGP, "FGP5_Text", "255"), Part(FGP, "FGP6_Text", "255")}),
    Row(5, {Part(FI "biom:ImageCaptureDetail/biom:CaptureResolutionCode", "ISR_Text")}),
    Row(6, {Part(FI "biom:ImageHorizontalLineLengthPixelQuantity", "HLL_Text", "0")}),
    Row(7, {Part(FI "biom:ImageVerticalLineLengthPixelQuantity", "VLL_Text", "0")}),
    Row(8, {Part(FI "biom:ImageCompressionAlgorithmCode", "Compression_Algorithm_Text")}),
};
constexpr const char kFingerprintPayload[] = FI "nc:BinaryBase64Object";

// Type-7: fields 4 to 6 (description, pattern classification, capture resolution) are not read.
#define BI "biom:BiometricImage/"
constexpr XmlRow kUserDefinedRows[] = {
    RCC_ROW,
    Row(2, {Part(IDC_PATH, "IDC_Text")}),
    Row(3, {Part(BI "biom:ImageCategoryCode", "IMT_Text")}),
    Row(7, {Part(BI "biom:ImageHorizontalLineLengthPixelQuantity", "HLL_Text", "0")}),
    Row(8, {Part(BI "biom:ImageVerticalLineLengthPixelQuantity", "VLL_Text", "0")}),
    Row(9, {Part(BI "biom:ImageCompressionAlgorithmCode", "Compression_Algorithm_Text")}),
};

// Type-8: every field but the category code has a default; the vector representation is not read.
#define SI "biom:SignatureImage/"
constexpr XmlRow kSignatureRows[] = {
    RCC_ROW,
    Row(2, {Part(IDC_PATH, "IDC_Text", "-1")}),
    Row(3, {Part(SI "biom:SignatureCategoryCode", "SIG_Text", "0")}),
    Row(4, {Part(SI "biom:SignatureRepresentationCode", "Compression_Algorithm_Text", "-1")}),
    Row(5, {Part(SI "biom:ImageCaptureDetail/biom:CaptureResolutionCode", "ISR_Text", "0")}),
    Row(6, {Part(SI "biom:ImageHorizontalLineLengthPixelQuantity", "HLL_Text", "0")}),
    Row(7, {Part(SI "biom:ImageVerticalLineLengthPixelQuantity", "VLL_Text", "0")}),
};

#undef RCC_ROW
#undef IDC_PATH
#undef FI
#undef FGP
#undef BI
#undef SI

}  // namespace

const XmlRecordReader kXmlType3Reader{3, kFingerprintRows, kFingerprintPayload, true};
const XmlRecordReader kXmlType4Reader{4, kFingerprintRows, kFingerprintPayload, true};
const XmlRecordReader kXmlType5Reader{5, kFingerprintRows, kFingerprintPayload, true};
const XmlRecordReader kXmlType6Reader{6, kFingerprintRows, kFingerprintPayload, true};
const XmlRecordReader kXmlType7Reader{7, kUserDefinedRows, "biom:BiometricImage/nc:BinaryBase64Object", true};
const XmlRecordReader kXmlType8Reader{8, kSignatureRows, "biom:SignatureImage/nc:BinaryBase64Object", true};

}  // namespace corvane
