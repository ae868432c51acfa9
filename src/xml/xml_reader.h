// Reading an XML transaction into the record model: the package walk and the readers of the record
// elements, one named entry point per record type over the shared frame of xml_paths.h.
#pragma once

#include <array>
#include <cstdint>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"
#include "xml_dom.h"
#include "xml_paths.h"
#include "xml_summary.h"

namespace corvane {

// Rebuilds the record model from NIST_XML_Doc: clears it (ClearNIST), reads every record element among the
// document element's children in document order, sets each type's presence flag, and ends with every change
// flag 0. Types whose Binary change flag was 0 keep their objects, refreshed by position (ReadXmlRecord);
// objects beyond those read are dropped. Reports what the readers report and, with `checkSummary`, what the
// content summary check finds (SummaryCheck). keepType1 (only where XML_Type1_Read names the element the
// Type-1 record was read from, unchanged since): T1Header and the Type-1 table stay, and the IDC counter starts
// from the summary's IDC kept with them.
void NISTDecodeXML(bool checkSummary = true, bool keepType1 = false);

// Record type of a record element by its qualified name (the 24 names of the package), 0 for any other node.
int XmlRecordTypeOf(XmlNode node);
// Qualified name of a type's record element; nullptr for a number that is no record type.
const char *XmlRecordElementName(int recordType);

// The table reader of a type; types without one of their own are read by the frame alone (RCC, IDC and the
// first payload found). Add a type's reader here when its table is written.
const XmlRecordReader &XmlReaderFor(int recordType);

// Type-1: the package information record into T1Header, StringGridInternal1 and Last_IDC.
void ExtractXMLT1(XmlNode element);
// A content summary entry: its element, and the IDC it gives as written (XML blanks trimmed).
struct SummaryEntry {
  XmlNode element;
  std::string idc;
};
// The content summary's entry of each record of the type in the model, in document order: the entry of the
// type's category that gives the record's IDC as written, else the number it stands for (IdcNumber), else, in
// order, one of the type's entries that give no record's IDC (a summary that misstates it); no element where
// none is left. The summary is the first Type-1 record's; the model must hold the document's records.
std::vector<SummaryEntry> SummaryEntriesOfRecords(XmlNode root, int recordType);
// The entry SummaryEntriesOfRecords gives the record at `place` in the type's list; where that entry gives the
// record's IDC as written, found without reading the entries after it or pairing the other records.
XmlNode SummaryEntryOfRecord(XmlNode root, int recordType, int32_t place);

// The content summary check of a read, one pass over the summary. While one lives, the Type-1 reader keeps the
// entries of the first Type-1 record's summary as it reads them. Warn(), once the records are read, pairs them
// with the records as SummaryEntriesOfRecords does and reports each record whose entry gives another IDC, or
// that has none, as the traditional reader reports a content-list entry that disagrees with its record, then
// each entry left without a record, as it reports a listed record it cannot decode. Nothing without a summary.
// Where the report mode shows no message, only the last one is made: it is all the host sees.
class SummaryCheck {
 public:
  SummaryCheck();
  ~SummaryCheck();
  SummaryCheck(const SummaryCheck &) = delete;
  SummaryCheck &operator=(const SummaryCheck &) = delete;

  // An entry of the summary, for the Type-1 reader: the number its category stands for, and its IDC as
  // written, a view into the document or into `scratch`, which is copied. The entries are the summary's
  // "biom:ContentRecordSummary" elements, in order; their categories as written are read from them again for
  // a warning.
  void Add(int32_t number, std::string_view idc, const std::string &scratch);
  // Room for the entries a summary states (it may list more or fewer).
  void Reserve(size_t entries) { listed.Reserve(entries); }
  // Once the summary's every entry is added.
  void Collected() { collected = true; }
  bool summary = false;  // the first Type-1 record holds one: summaryElement
  XmlNode summaryElement;

  // A record read, of the type in `slot` (TypeSlot), its IDC as it reads. It takes the next entry where that
  // gives its IDC as written, for a summary that lists the records in document order; from the first record
  // that does not, the first entry left of its type that gives its IDC as written. A record left (or each
  // record, where one was read before the summary) is kept, its IDC copied side by side, for Warn() to pair.
  void Read(int slot, const std::string &idc) {
    const int32_t decimal = IdcListings::PlainDecimal(idc);
    if (inOrder && next < listed.size() && listed[next].slot == slot && listed.Same(next, decimal, idc)) ++next;
    else ReadOutOfOrder(slot, decimal, idc);
  }
  // Once every record is read.
  void Warn();

 private:
  void ReadOutOfOrder(int slot, int32_t decimal, std::string_view idc);
  // The entries taken: the first `next`, and those marked.
  std::vector<uint8_t> &Taken();
  // Entry i's IDC as written, kept as long as the check.
  std::string_view ListedIdc(size_t i);
  // `text`, or where it is a view into `scratch`, a copy kept as long as the check.
  std::string_view Kept(std::string_view text, const std::string &scratch);
  // Kept from read to read: the entries' listing, the marks of those taken and the index's storage.
  SummaryCheckStorage &storage;
  IdcListings &listed;
  std::forward_list<std::string> texts;  // the texts viewed that the document does not hold
  bool collected = false;
  // The records read in order took the first `next` entries.
  size_t next = 0;
  bool inOrder = true;
  // A record was read before the summary: every record pairs in Warn().
  bool deferred = false;
  // Then each record took the first entry left of its type that `byText` gives; the entries taken so far
  // (marked in the storage's `taken`, as many as `takenCount`).
  std::optional<EntriesByIdc> byText;
  bool marking = false;  // the storage's `taken` holds this read's marks
  size_t takenCount = 0;
  // The types the summary lists entries of (bits by slot), and how many Type-1 entries it lists: those are the
  // record being read.
  uint32_t listedTypes = 0;
  size_t type1Entries = 0;
  // The records left.
  struct Later {
    int slot;
    size_t idcAt, idcSize;  // in `laterIdcs`
  };
  std::vector<Later> later;
  std::string laterIdcs;
};
static_assert(kTypeCount <= 32, "SummaryCheck::listedTypes holds a bit a type");

// Any other type through its reader.
void ExtractXMLRecord(int recordType, XmlNode element);

// The readers by name.
inline void ExtractXMLT2(XmlNode e) { ExtractXMLRecord(2, e); }
inline void ExtractXMLT3(XmlNode e) { ExtractXMLRecord(3, e); }
inline void ExtractXMLT4(XmlNode e) { ExtractXMLRecord(4, e); }
inline void ExtractXMLT5(XmlNode e) { ExtractXMLRecord(5, e); }
inline void ExtractXMLT6(XmlNode e) { ExtractXMLRecord(6, e); }
inline void ExtractXMLT7(XmlNode e) { ExtractXMLRecord(7, e); }
inline void ExtractXMLT8(XmlNode e) { ExtractXMLRecord(8, e); }
inline void ExtractXMLT9(XmlNode e) { ExtractXMLRecord(9, e); }
inline void ExtractXMLT10(XmlNode e) { ExtractXMLRecord(10, e); }
inline void ExtractXMLT11(XmlNode e) { ExtractXMLRecord(11, e); }
inline void ExtractXMLT12(XmlNode e) { ExtractXMLRecord(12, e); }
inline void ExtractXMLT13(XmlNode e) { ExtractXMLRecord(13, e); }
inline void ExtractXMLT14(XmlNode e) { ExtractXMLRecord(14, e); }
inline void ExtractXMLT15(XmlNode e) { ExtractXMLRecord(15, e); }
inline void ExtractXMLT16(XmlNode e) { ExtractXMLRecord(16, e); }
inline void ExtractXMLT17(XmlNode e) { ExtractXMLRecord(17, e); }
inline void ExtractXMLT18(XmlNode e) { ExtractXMLRecord(18, e); }
inline void ExtractXMLT19(XmlNode e) { ExtractXMLRecord(19, e); }
inline void ExtractXMLT20(XmlNode e) { ExtractXMLRecord(20, e); }
inline void ExtractXMLT21(XmlNode e) { ExtractXMLRecord(21, e); }
inline void ExtractXMLT22(XmlNode e) { ExtractXMLRecord(22, e); }
inline void ExtractXMLT98(XmlNode e) { ExtractXMLRecord(98, e); }
inline void ExtractXMLT99(XmlNode e) { ExtractXMLRecord(99, e); }

// Readers written as tables (xml_type<n>.cpp).
extern const XmlRecordReader kXmlType2Reader;
extern const XmlRecordReader kXmlType3Reader, kXmlType4Reader, kXmlType5Reader, kXmlType6Reader,
    kXmlType7Reader, kXmlType8Reader, kXmlType9Reader;

}  // namespace corvane
