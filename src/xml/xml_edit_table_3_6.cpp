// Field tables of the fingerprint image Types 3 to 6: paths from the record element. Field 4 whole sets all
// six finger-position codes; its item rows take the item exactly as given and address the n-th code element;
// field 8 is "CGA" (or the dictionary's "GCA") in the grayscale types and "BCA" in the binary ones.
#include "xml_edit_tables.h"

namespace corvane {

namespace {

constexpr XmlTest Or = XmlTest::Or, Exact = XmlTest::ItemExact;
constexpr XmlFrom Start = XmlFrom::Start;
constexpr const char *kFingerPosition = "biom:FingerprintImage/biom:FingerprintImagePosition/biom:FingerPositionCode";

#define CORVANE_FINGERPRINT_ROWS(FIELD8_ITEM, FIELD8_ITEM2)                                                  \
  {3, Or, "IMP", nullptr, "biom:FingerprintImage/biom:FingerprintImageImpressionCaptureCategoryCode"},      \
      {4, Or, "FGP", nullptr, kFingerPosition, Start, kAllFingerPositions},                                 \
      {4, Exact, "FGP1", nullptr, kFingerPosition, Start, 1},                                               \
      {4, Exact, "FGP2", nullptr, kFingerPosition, Start, 2},                                               \
      {4, Exact, "FGP3", nullptr, kFingerPosition, Start, 3},                                               \
      {4, Exact, "FGP4", nullptr, kFingerPosition, Start, 4},                                               \
      {4, Exact, "FGP5", nullptr, kFingerPosition, Start, 5},                                               \
      {4, Exact, "FGP6", nullptr, kFingerPosition, Start, 6},                                               \
      {5, Or, "ISR", nullptr, "biom:FingerprintImage/biom:ImageCaptureDetail/biom:CaptureResolutionCode"},  \
      {6, Or, "HLL", nullptr, "biom:FingerprintImage/biom:ImageHorizontalLineLengthPixelQuantity"},         \
      {7, Or, "VLL", nullptr, "biom:FingerprintImage/biom:ImageVerticalLineLengthPixelQuantity"},           \
      {8, Or, FIELD8_ITEM, FIELD8_ITEM2, "biom:FingerprintImage/biom:ImageCompressionAlgorithmCode"},

constexpr XmlFieldRow kGrayscaleRows[] = {CORVANE_FINGERPRINT_ROWS("CGA", "GCA")};
constexpr XmlFieldRow kBinaryRows[] = {CORVANE_FINGERPRINT_ROWS("BCA", nullptr)};
#undef CORVANE_FINGERPRINT_ROWS

}  // namespace

std::span<const XmlFieldRow> XmlFieldRowsGrayscaleFingerprint() { return kGrayscaleRows; }
std::span<const XmlFieldRow> XmlFieldRowsBinaryFingerprint() { return kBinaryRows; }

}  // namespace corvane
