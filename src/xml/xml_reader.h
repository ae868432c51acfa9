// Reading an XML transaction into the record model: the package walk and the readers of the record
// elements, one named entry point per record type over the shared frame of xml_paths.h.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"
#include "xml_dom.h"
#include "xml_paths.h"

namespace corvane {

// Rebuilds the record model from NIST_XML_Doc: clears it (ClearNIST), reads every record element among the
// document element's children in document order, sets each type's presence flag, and ends with every change
// flag 0. Types whose Binary change flag was 0 keep their objects, refreshed by position (ReadXmlRecord);
// objects beyond those read are dropped. Reports what the readers report and, with `checkSummary`, what the
// content summary check finds (SummaryCheck).
void NISTDecodeXML(bool checkSummary = true);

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

// A summary entry or a record as the summary check pairs them: its type's slot (TypeSlot) and its IDC as written,
// with the number it stands for where it is written as a plain decimal ("0", or up to nine digits without a
// leading zero). Such a number names one text, so that two IDCs compare without reading their texts (which for
// an entry lie in the summary, away from the records read); and records' IDCs mostly run up in document order,
// whatever the summary's order.
struct SummaryListing {
  SummaryListing(int s, std::string_view text) : slot(s), idc(text) {
    if (text.empty() || text.size() > 9 || (text[0] == '0' && text.size() > 1)) return;
    int32_t value = 0;
    for (const char c : text) {
      if (c < '0' || c > '9') return;
      value = value * 10 + (c - '0');
    }
    decimal = value;
  }
  bool SameIdc(const SummaryListing &other) const {
    return decimal >= 0 || other.decimal >= 0 ? decimal == other.decimal : idc == other.idc;
  }
  int slot;
  int32_t decimal = -1;  // -1 where the IDC is no plain decimal
  std::string_view idc;
};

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
  // written, a view into the document or a text kept (Kept). The entries are the summary's
  // "biom:ContentRecordSummary" elements, in order; their categories as written are read from them again for
  // a warning.
  void Add(int32_t number, std::string_view idc) { listed.emplace_back(TypeSlot(number), idc); }
  // Room for the entries a summary states (it may list more or fewer).
  void Reserve(size_t entries) { listed.reserve(entries); }
  // `text`, or where it is a view into `scratch`, a copy kept as long as the check.
  std::string_view Kept(std::string_view text, const std::string &scratch) {
    if (text.empty() || text.data() < scratch.data() || text.data() >= scratch.data() + scratch.size()) return text;
    return texts.emplace_back(text);
  }
  // Once the summary's every entry is added.
  void Collected() { collected = true; }
  bool summary = false;  // the first Type-1 record holds one: summaryElement
  XmlNode summaryElement;

  // A record read, of the type in `slot` (TypeSlot), its IDC as it reads. It takes the next entry where that
  // gives its IDC as written, for a summary that lists the records in document order; from the first record
  // that does not, the next entry of its type, for one that lists each type's records in order; from a type's
  // first record that does not, the first entry left of its type that gives its IDC as written. A record left
  // (or read before the summary) is kept, its IDC copied side by side, for Warn() to pair.
  void Read(int slot, const std::string &idc) {
    // The entries, written as the summary was read, are long out of the cache by the time records come.
    if (next + kAhead < listed.size()) __builtin_prefetch(&listed[next + kAhead]);
    const SummaryListing record(slot, idc);
    if (inOrder && next < listed.size() && listed[next].slot == slot && listed[next].SameIdc(record)) ++next;
    else ReadOutOfOrder(record);
  }
  // Once every record is read.
  void Warn();

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr size_t kAhead = 16;  // entries fetched ahead of the next one
  class TextIndex;
  void ReadOutOfOrder(const SummaryListing &record);
  // From the first record that did not take the next entry: each type's entries left, linked in order.
  void FollowTypes();
  // The entries' slots and IDCs; the texts they view that the document does not hold, and the categories of
  // warnings.
  std::vector<SummaryListing> listed;
  std::deque<std::string> texts;
  bool collected = false;
  // The records read in order took the first `next` entries.
  size_t next = 0;
  bool inOrder = true;
  // Then each type's records took the next entries of their type (`cursor`, linked by `nextOfType`) until one
  // did not (`typeLater`), and then the entries `byText` gives; the entries taken so far.
  std::vector<uint8_t> taken;
  std::vector<uint32_t> nextOfType;
  std::array<uint32_t, kTypeCount> cursor{};
  std::array<bool, kTypeCount> typeLater{};
  // Types the summary lists no entry of: their records are warned from the model.
  std::array<bool, kTypeCount> unlisted{};
  std::unique_ptr<TextIndex> byText;
  // The records left.
  struct Later {
    int slot;
    size_t idcAt, idcSize;  // in `laterIdcs`
  };
  std::vector<Later> later;
  std::string laterIdcs;
};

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
