/*
 * Reads an XML document's record elements into the engine's record lists. NISTDecodeXML walks the
 * direct children of the document element, names each record type with XmlRecordTypeOf and hands
 * it to ExtractXMLRecord. That function sends Type-1 to its own extractor and every other known
 * type to the reader from XmlReaderFor, which falls back to a frame-only reader. After the walk,
 * types kept from before lose the objects the document did not reach, and the optional summary
 * check reports what it collected.
 */
#include "xml_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "engine.h"
#include "platform.h"
#include "xml_blocks.h"

namespace corvane {

namespace {

// Pairs a record type with the exact element name that carries it in the document.
struct RecordElement {
  int type;
  const char *name;
};

// A name matches byte for byte, prefix included.
constexpr std::array<RecordElement, kTypeCount> kRecordElements = {{
    {1, "itl:PackageInformationRecord"},
    {2, "itl:PackageDescriptiveTextRecord"},
    {3, "itl:PackageLowResolutionGrayscaleImageRecord"},
    {4, "itl:PackageHighResolutionGrayscaleImageRecord"},
    {5, "itl:PackageLowResolutionBinaryImageRecord"},
    {6, "itl:PackageHighResolutionBinaryImageRecord"},
    {7, "itl:PackageUserDefinedImageRecord"},
    {8, "itl:PackageSignatureImageRecord"},
    {9, "itl:PackageMinutiaeRecord"},
    {10, "itl:PackageFacialAndSMTImageRecord"},
    {11, "itl:PackageVoiceDataRecord"},
    {12, "itl:PackageForensicDentalDataRecord"},
    {13, "itl:PackageLatentImageRecord"},
    {14, "itl:PackageFingerprintImageRecord"},
    {15, "itl:PackagePalmprintImageRecord"},
    {16, "itl:PackageUserDefinedTestingImageRecord"},
    {17, "itl:PackageIrisImageRecord"},
    {18, "itl:PackageDNARecord"},
    {19, "itl:PackagePlantarImageRecord"},
    {20, "itl:PackageSourceRepresentationRecord"},
    {21, "itl:PackageAssociatedContextRecord"},
    {22, "itl:PackageNonPhotographicImageryRecord"},
    {98, "itl:PackageInformationAssuranceRecord"},
    {99, "itl:PackageCBEFFBiometricDataRecord"},
}};

// XmlRecordTypeOf strips this prefix before comparing, so a name without it could never be
// matched.
static_assert(std::all_of(kRecordElements.begin(), kRecordElements.end(),
                          [](const RecordElement &r) { return std::string_view(r.name).starts_with("itl:Package"); }));

// The frame alone: the record header, the IDC and the first payload found.
constexpr XmlRow kFrameRows[] = {
    Row(1, {Part("biom:RecordCategoryCode", "RCC_Text")}),
    Row(2, {Part("biom:ImageReferenceIdentification/nc:IdentificationID", "IDC_Text")}),
};

// One reader per slot, in kRecordTypes order, each reading only RCC and IDC and the first payload
// found, with a bitmap.
constexpr std::array<XmlRecordReader, kTypeCount> MakeFrameReaders() {
  std::array<XmlRecordReader, kTypeCount> readers{};
  for (size_t i = 0; i < readers.size(); ++i) readers[i] = XmlRecordReader{kRecordTypes[i], kFrameRows, kFindPayload, true};
  return readers;
}
constexpr std::array<XmlRecordReader, kTypeCount> kFrameReaders = MakeFrameReaders();

// Types that were kept (Binary change flag 0) lose the objects this walk did not reach.
void DropUnreadObjects() {
  for (TypeState &t : NIST.Types) {
    // Only types whose Binary change flag is 0 reuse objects, so only they can hold objects past
    // the count this walk reached.
    if (t.Binary_Has_Changed == 1 || t.List.size() <= static_cast<size_t>(t.FileCount)) continue;
    // Example: a kept list of 3 objects with FileCount 2 is cut to 2, and Headers moves to the
    // second object.
    t.List.resize(static_cast<size_t>(t.FileCount));
    if (t.FileCount == 0) t.Headers = nullptr;
    else t.Headers = t.List.back().get();
    // Objects were removed, so the IDC index no longer matches the list.
    t.IDC_Index_Valid = false;
  }
}

}  // namespace

int XmlRecordTypeOf(XmlNode node) {
  // A null node or a non-element node is never a record and gives type 0.
  if (!node || !node.IsElement()) return 0;
  // Every record name starts with the same prefix; past it, the length and the first letter leave few
  // candidates.
  constexpr std::string_view kPrefix = "itl:Package";
  const std::string_view name = node.Name();
  if (!name.starts_with(kPrefix)) return 0;
  const std::string_view rest = name.substr(kPrefix.size());
  for (const RecordElement &r : kRecordElements) {
    const std::string_view suffix = std::string_view(r.name).substr(kPrefix.size());
    // The sizes are compared first, so rest[0] is read only when rest is as long as a non-empty
    // suffix.
    if (suffix.size() == rest.size() && suffix[0] == rest[0] && suffix == rest) return r.type;
  }
  return 0;
}

const char *XmlRecordElementName(int recordType) {
  const int slot = TypeSlot(recordType);
  // Gives nullptr for a type that has no slot.
  return slot < 0 ? nullptr : kRecordElements[static_cast<size_t>(slot)].name;
}

const XmlRecordReader &XmlReaderFor(int recordType) {
  switch (recordType) {
    case 2: return kXmlType2Reader;
    case 3: return kXmlType3Reader;
    case 4: return kXmlType4Reader;
    case 5: return kXmlType5Reader;
    case 6: return kXmlType6Reader;
    case 7: return kXmlType7Reader;
    case 8: return kXmlType8Reader;
    case 9: return kXmlType9Reader;
    case 10: return kXmlType10Reader;
    case 11: return kXmlType11Reader;
    case 12: return kXmlType12Reader;
    case 13: return kXmlType13Reader;
    case 14: return kXmlType14Reader;
    case 15: return kXmlType15Reader;
    case 16: return kXmlType16Reader;
    case 17: return kXmlType17Reader;
    case 18: return kXmlType18Reader;
    case 19: return kXmlType19Reader;
    case 20: return kXmlType20Reader;
    case 21: return kXmlType21Reader;
    case 22: return kXmlType22Reader;
    case 98: return kXmlType98Reader;
    case 99: return kXmlType99Reader;
    default: return kFrameReaders[static_cast<size_t>(TypeSlot(recordType))];
  }
}

void ExtractXMLRecord(int recordType, XmlNode element) {
  if (recordType == 1) {
    ExtractXMLT1(element);
    return;
  }
  // Types without a slot are passed over silently.
  if (TypeSlot(recordType) < 0) return;
  ReadXmlRecord(XmlReaderFor(recordType), element);
}

void NISTDecodeXML(bool checkSummary, bool keepType1) {
  Engine &e = NIST;
  e.Buffer_Length_XML = 0;  // the document is serialised again when next handed out
  StartEngine();
  ClearNIST(keepType1);
  // The counter starts from the document alone: its summary entries, then its records.
  e.Last_IDC = keepType1 ? std::max(-1, e.XML_Type1_Read.listedIdc) : -1;
  const XmlNode root = DocumentElement(e.NIST_XML_Doc.get());
  const ChildIndexScope index;  // the document does not change during the walk
  std::optional<SummaryCheck> check;
  if (checkSummary) check.emplace();
  int64_t type1Records = 0;  // the schema allows one: the first is read, the others are kept unread
  for (XmlNode n = root ? root.FirstChild() : XmlNode(); n; n = n.NextSibling()) {
    const int type = XmlRecordTypeOf(n);
    // Type-1 elements after the first are counted but skipped. Example: three of them give
    // type1Records 3, and only the first is read.
    if (type == 0 || (type == 1 && type1Records++ > 0)) continue;
    // A kept Type-1 is not read again, but it is still marked as present below.
    if (type != 1 || !keepType1) ExtractXMLRecord(type, n);
    e.Type(type).Record = 1;
    if (check && type != 1) {
      const TypeState &t = e.Type(type);
      // The type's position in Types and the IDC of its current Headers object feed the summary
      // check.
      check->Read(static_cast<int>(&t - e.Types.data()), t.Headers->IDC_Text);
    }
  }
  // This runs after the whole walk, when FileCount holds the number of records read for each type.
  DropUnreadObjects();
  if (check) check->Warn();
  // More than one Type-1 element is reported once, after the rest of the document has been read.
  if (type1Records > 1)
    NISTErrorHandler("Error: the XML document holds " + IntToStr(type1Records) + " Type-1 records (" +
                     XmlRecordElementName(1) + "), where one is allowed.\nOnly the first is read.");
  AllNISTHasChanged(0);
}

}  // namespace corvane
