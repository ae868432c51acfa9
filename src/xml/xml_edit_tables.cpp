/*
 * Maps each record type number to its XML writer entry and picks the table row that a field
 * request names. XmlWriterTypeOf finds the entry by a linear scan of kRecordTypes, and the entry's
 * rows function yields the type's table. SelectXmlFieldRow walks that table with the shared
 * ChooseRow rule, while XmlFieldNamed searches only whole-field rows for a mnemonic. Mnemonic
 * tests upper-case the item's ASCII letters, so or-test names match in any letter case.
 */
#include "xml_edit_tables.h"

#include <array>

#include "edit_rules.h"
#include "field_table.h"

namespace corvane {

namespace {

using F = XmlImageForm;

// The 24 entries cover types 1 to 22, 98 and 99. The numbers are not contiguous, so lookup scans
// the array rather than indexing it. Only types 20 and 21 set captureStep, and each marks a
// different one of the two capture details with '+'.
constexpr std::array<XmlWriterType, 24> kRecordTypes = {{
    {1, "itl:PackageInformationRecord", "biom:Transaction", nullptr, F::None, XmlFieldRows1},
    {2, "itl:PackageDescriptiveTextRecord",
     "itl:UserDefinedDescriptiveDetail/itl:DomainDefinedDescriptiveDetail|int-i:DomainDefinedDescriptiveDetail",
     nullptr, F::None, XmlFieldRows2},
    {3, "itl:PackageLowResolutionGrayscaleImageRecord", "", "biom:FingerprintImage", F::Fingerprint,
     XmlFieldRowsGrayscaleFingerprint},
    {4, "itl:PackageHighResolutionGrayscaleImageRecord", "", "biom:FingerprintImage", F::Fingerprint,
     XmlFieldRowsGrayscaleFingerprint},
    {5, "itl:PackageLowResolutionBinaryImageRecord", "", "biom:FingerprintImage", F::Fingerprint,
     XmlFieldRowsBinaryFingerprint},
    {6, "itl:PackageHighResolutionBinaryImageRecord", "", "biom:FingerprintImage", F::Fingerprint,
     XmlFieldRowsBinaryFingerprint},
    {7, "itl:PackageUserDefinedImageRecord", "", "biom:BiometricImage", F::Coded, XmlFieldRows7},
    {8, "itl:PackageSignatureImageRecord", "", "biom:SignatureImage", F::Signature, XmlFieldRows8},
    {9, "itl:PackageMinutiaeRecord", "", nullptr, F::None, XmlFieldRows9},
    {10, "itl:PackageFacialAndSMTImageRecord", "biom:FaceImage", "biom:FaceImage", F::Full, XmlFieldRows10},
    {11, "itl:PackageVoiceDataRecord", "biom:ForensicInvestigatoryVoiceDetail", "biom:SourceRepresentation",
     F::DataOnly, XmlFieldRows11},
    // Type-12 data is read from the record element itself, so it is written there.
    {12, "itl:PackageForensicDentalDataRecord", "biom:ForensicDentalOralDetail", "", F::DataOnly, XmlFieldRows12},
    {13, "itl:PackageLatentImageRecord", "biom:FrictionRidgeImage", "biom:FrictionRidgeImage", F::Full, XmlFieldRows13},
    {14, "itl:PackageFingerprintImageRecord", "biom:FingerImpressionImage", "biom:FingerImpressionImage", F::Full,
     XmlFieldRows14},
    {15, "itl:PackagePalmprintImageRecord", "biom:PalmprintImage", "biom:PalmprintImage", F::Full, XmlFieldRows15},
    {16, "itl:PackageUserDefinedTestingImageRecord", "biom:TestImage", "biom:TestImage", F::Full, XmlFieldRows16},
    {17, "itl:PackageIrisImageRecord", "biom:IrisImage", "biom:IrisImage", F::Full, XmlFieldRows17},
    {18, "itl:PackageDNARecord", "biom:DNASample", "biom:DNASample", F::DataOnly, XmlFieldRows18},
    {19, "itl:PackagePlantarImageRecord", "biom:PlantarImage", "biom:PlantarImage", F::Full, XmlFieldRows19},
    {20, "itl:PackageSourceRepresentationRecord", "biom:SourceImage", "biom:SourceImage", F::Full, XmlFieldRows20,
     "biom:BiometricCaptureDetail|+biom:ImageCaptureDetail"},
    {21, "itl:PackageAssociatedContextRecord", "biom:ContextImage", "biom:ContextImage", F::DataOnly, XmlFieldRows21,
     "+biom:BiometricCaptureDetail|biom:ImageCaptureDetail"},
    {22, "itl:PackageNonPhotographicImageryRecord", "biom:NonPhotographicImageryDetail",
     "biom:NonPhotographicImageryDetail", F::DataOnly, XmlFieldRows22},
    {98, "itl:PackageInformationAssuranceRecord", "", "biom:UNKNOWN", F::DataOnly, XmlFieldRows98},
    {99, "itl:PackageCBEFFBiometricDataRecord", "biom:CBEFFImage", "biom:CBEFFImage", F::DataOnly, XmlFieldRows99},
}};

}  // namespace

namespace {

// The item, its ASCII letters upper-cased, equals the mnemonic; compared in place.
bool UpperEquals(std::string_view item, const char *mnemonic) {
  // Walks the item and the mnemonic together. For example, "fgp" against "FGP" matches F, G and P
  // and then finds the mnemonic at '\0', so it is true; "FGP1" against "FGP" meets '\0' at its
  // fourth character, so it is false.
  for (char c : item) {
    if (*mnemonic == '\0' || UpperAsciiChar(c) != *mnemonic) return false;
    ++mnemonic;
  }
  // An item shorter than the mnemonic leaves characters unmatched and fails; an empty item equals
  // only an empty mnemonic.
  return *mnemonic == '\0';
}

// An or-test row's mnemonics against a name in any case (the editors pass it upper-cased).
bool NamesWholeField(const XmlFieldRow &r, std::string_view item) {
  // The second mnemonic is tested only when present; in the grayscale fingerprint table it lets
  // "gca" choose field 8 as well as "cga".
  return UpperEquals(item, r.item) || (r.item2 && UpperEquals(item, r.item2));
}

}  // namespace

// Returns nullptr for any number missing from the array, such as 0 or 23.
const XmlWriterType *XmlWriterTypeOf(int type) {
  for (const XmlWriterType &t : kRecordTypes)
    if (t.type == type) return &t;
  return nullptr;
}

const XmlFieldRow *SelectXmlFieldRow(std::span<const XmlFieldRow> rows, int32_t field, std::string_view upperItem,
                                     std::string_view item, const XmlFieldRow **needsNumber) {
  // The first whole-field choice is only remembered, because an item choice returns at once; an
  // item row listed after a whole-field row still wins.
  const XmlFieldRow *whole = nullptr;
  // Cleared first, so a caller sees nullptr when no and-test row is named without its number.
  if (needsNumber) *needsNumber = nullptr;
  for (const XmlFieldRow &r : rows) {
    bool named = false;
    RowKind kind = RowKind::Field;
    switch (r.test) {
      // NamesWholeField upper-cases the already upper-cased item again, which leaves it unchanged.
      case XmlTest::Or: named = NamesWholeField(r, upperItem); break;
      case XmlTest::And:
        // The comparison is exact, so an and-test mnemonic matches only when stored in upper case,
        // as every shown And row is.
        named = upperItem == r.item;
        kind = RowKind::NumberedItem;
        break;
      case XmlTest::ItemExact:
        // The item is compared as given, so "fgp1" does not choose the FGP1 row.
        named = item == r.item;
        kind = RowKind::Item;
        break;
    }
    switch (ChooseRow(field, r.field, kind, named)) {
      case RowChoice::Item: return &r;
      case RowChoice::Field:
        if (!whole) whole = &r;
        break;
      case RowChoice::NeedsNumber:
        // Only the first and-test row that needs a number is reported.
        if (needsNumber && !*needsNumber) *needsNumber = &r;
        break;
      case RowChoice::None: break;
    }
  }
  // Returns nullptr when no row was chosen either as an item or as a whole field.
  return whole;
}

// Considers only or-test rows and returns the first match's field. For example, type 3 with "gca"
// gives 8; an unknown type, a type without a table or an unmatched name gives 0.
int XmlFieldNamed(int type, std::string_view item) {
  const XmlWriterType *t = XmlWriterTypeOf(type);
  if (!t || !t->rows) return 0;
  for (const XmlFieldRow &r : t->rows())
    if (r.test == XmlTest::Or && NamesWholeField(r, item)) return r.field;
  return 0;
}

// Works on a copy, so the caller's text is unchanged.
std::string UpperAscii(std::string_view s) {
  std::string u(s);
  for (char &c : u) c = UpperAsciiChar(c);
  return u;
}

}  // namespace corvane
