// Type-1 reader of the XML encoding: the package information record into T1Header, the Type-1 table and
// Last_IDC.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dictionary.h"
#include "engine.h"
#include "lasting.h"
#include "platform.h"
#include "xml_dom_walk.h"
#include "xml_reader.h"

namespace corvane {

namespace {

// "Transaction" is the first "biom:Transaction" of the record. The INT-I profile writes the two
// organisations and the transaction category under its own prefix: those names are read as well.
#define TRANSACTION "biom:Transaction/"
#define DESTINATION TRANSACTION "biom:TransactionDestinationOrganization|int-i:TransactionDestinationOrganization/"
#define ORIGINATING TRANSACTION "biom:TransactionOriginatingOrganization|int-i:TransactionOriginatingOrganization/"
#define CHARSET TRANSACTION "biom:TransactionCharacterSetDirectory/"
#define PROFILE TRANSACTION "biom:TransactionApplicationProfile/"

constexpr int kMaxSummaries = 1001;  // entries of CNT_Record_Type and CNT_Record_IDC

void ReadContentSummary(XmlReadContext &ctx, XmlNode record);

// The check of the read under way, until the first Type-1 record is read; the check that record's summary
// fills while it is read.
SummaryCheck *activeCheck = nullptr;
SummaryCheck *collecting = nullptr;

constexpr XmlRow kType1Rows[] = {
    Row(1, {Part("biom:RecordCategoryCode", "RCC_Text")}),
    Row(2, {Part(TRANSACTION "biom:TransactionMajorVersionValue", "VER_Major_Text"),
            Part(TRANSACTION "biom:TransactionMinorVersionValue", "VER_Minor_Text")}),
    HookRow(3, ReadContentSummary),
    Row(4, {Part(TRANSACTION "biom:TransactionCategoryCode|int-i:TransactionCategoryCode", "TOT_Text")}),
    Row(5, {Part(TRANSACTION "biom:TransactionDate/nc:Date", "DAT_Text")}),
    Row(6, {Part(TRANSACTION "biom:TransactionPriorityValue", "PRY_Text")}),
    Row(7, {Part(DESTINATION "nc:OrganizationIdentification/nc:IdentificationID", "DAI_Text")}),
    Row(8, {Part(ORIGINATING "nc:OrganizationIdentification/nc:IdentificationID", "ORI_Text")}),
    Row(9, {Part(TRANSACTION "biom:TransactionControlIdentification/nc:IdentificationID", "TCN_Text")}),
    Row(10, {Part(TRANSACTION "biom:TransactionControlReferenceIdentification/nc:IdentificationID", "TCR_Text")}),
    Row(11, {Part(TRANSACTION "biom:TransactionImageResolutionDetails/biom:NativeScanningResolutionValue", "NSR_Text")}),
    Row(12, {Part(TRANSACTION "biom:TransactionImageResolutionDetails/biom:NominalTransmittingResolutionValue",
                  "NTR_Text")}),
    Row(13, {Part(TRANSACTION "biom:TransactionDomain/biom:TransactionDomainName", "DOM_Name_Text"),
             Part(TRANSACTION "biom:TransactionDomain/biom:DomainVersionNumberIdentification/nc:IdentificationID",
                  "DOM_Version_Text")}),
    Row(14, {Part(TRANSACTION "biom:TransactionUTCDate/nc:DateTime", "GMT_Text")}),
    Row(15, {Part(CHARSET "biom:CharacterSetIndexCode", "DCS_Index_Text"),
             Part(CHARSET "biom:CharacterSetCommonNameCode", "DCS_Name_Text"),
             Part(CHARSET "biom:CharacterSetVersionIdentification/nc:IdentificationID", "DCS_Version_Text")}),
    Row(16, {Part(PROFILE "biom:ApplicationProfileOrganizationName", "APS_Organization_Text"),
             Part(PROFILE "biom:ApplicationProfileName", "APS_Name_Text"),
             Part(PROFILE "biom:ApplicationProfileVersionIdentification/nc:IdentificationID", "APS_Version_Text")}),
    Row(17, {Part(DESTINATION "nc:OrganizationName", "ANM_Destination_Text"),
             Part(ORIGINATING "nc:OrganizationName", "ANM_Originating_Text")}),
    Row(18, {Part(TRANSACTION "biom:TransactionGeographicNameSetCode", "GNS_Text")}),
};

#undef TRANSACTION
#undef DESTINATION
#undef ORIGINATING
#undef CHARSET
#undef PROFILE

// The T1Header texts the rows fill, by name.
class Type1Items final : public XmlItems {
 public:
  std::string *Item(std::string_view name) override {
    struct Member {
      std::string_view name;
      std::string T_T1::*text;
    };
    static constexpr Member kMembers[] = {
        {"RCC_Text", &T_T1::RCC_Text},
        {"VER_Major_Text", &T_T1::VER_Major_Text},
        {"VER_Minor_Text", &T_T1::VER_Minor_Text},
        {"TOT_Text", &T_T1::TOT_Text},
        {"DAT_Text", &T_T1::DAT_Text},
        {"PRY_Text", &T_T1::PRY_Text},
        {"DAI_Text", &T_T1::DAI_Text},
        {"ORI_Text", &T_T1::ORI_Text},
        {"TCN_Text", &T_T1::TCN_Text},
        {"TCR_Text", &T_T1::TCR_Text},
        {"NSR_Text", &T_T1::NSR_Text},
        {"NTR_Text", &T_T1::NTR_Text},
        {"DOM_Name_Text", &T_T1::DOM_Name_Text},
        {"DOM_Version_Text", &T_T1::DOM_Version_Text},
        {"GMT_Text", &T_T1::GMT_Text},
        {"DCS_Index_Text", &T_T1::DCS_Index_Text},
        {"DCS_Name_Text", &T_T1::DCS_Name_Text},
        {"DCS_Version_Text", &T_T1::DCS_Version_Text},
        {"APS_Organization_Text", &T_T1::APS_Organization_Text},
        {"APS_Name_Text", &T_T1::APS_Name_Text},
        {"APS_Version_Text", &T_T1::APS_Version_Text},
        {"ANM_Destination_Text", &T_T1::ANM_Destination_Text},
        {"ANM_Originating_Text", &T_T1::ANM_Originating_Text},
        {"GNS_Text", &T_T1::GNS_Text},
    };
    static const Lasting<std::unordered_map<std::string_view, const Member *>> kByName([] {
      std::unordered_map<std::string_view, const Member *> byName;
      for (const Member &m : kMembers) byName.emplace(m.name, &m);
      return byName;
    }());
    // The rows name their items by the same few texts: a text is looked up by where it is first (in a small
    // table by address, each slot remembering the last text seen there), and by name when that finds none.
    static std::array<std::pair<const char *, const Member *>, 64> byAddress{};
    auto &slot = byAddress[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % byAddress.size()];
    if (slot.first == name.data() && slot.second->name == name) return &(NIST.T1Header.*(slot.second->text));
    const auto at = kByName->find(name);
    if (at == kByName->end()) return nullptr;
    slot = {name.data(), at->second};
    return &(NIST.T1Header.*(at->second->text));
  }
};

constexpr std::string_view kSummaryEntry = "biom:ContentRecordSummary", kSummaryCategory = "biom:RecordCategoryCode";

// A summary's entries, its "biom:ContentRecordSummary" element children, in order: the first, and the one after
// an entry (none past the last).
XmlNode NextSummaryEntry(XmlNode entry) {
  XmlNode n = xmlwalk::NextSibling(entry);
  while (n && !(xmlwalk::IsElement(n) && xmlwalk::Named(n, kSummaryEntry))) n = xmlwalk::NextSibling(n);
  return n;
}
XmlNode FirstSummaryEntry(XmlNode summary) { return summary.Child(kSummaryEntry); }

// A summary entry's category as the check reads and reports it, from its text and the number that text reads
// as: XML blanks trimmed where it reads as none (a number read untrimmed has no blanks).
std::string_view ListedCategory(std::string_view text, int32_t number) {
  return number == 0 ? TrimXmlBlanks(text) : text;
}

// Row 3: the first category, the quantity, and the (type, IDC) pair of every content record summary.
void ReadContentSummary(XmlReadContext &ctx, XmlNode record) {
  Engine &e = NIST;
  T_T1 &h = e.T1Header;
  // Neither name has a substitute: the path is two child steps.
  const XmlNode summary = record.Child("biom:Transaction").Child("biom:TransactionContentSummary");
  if (summary) {
    if (collecting) {
      collecting->summary = true;
      collecting->summaryElement = summary;
    }
    if (const XmlNode first = summary.Child("biom:ContentFirstRecordCategoryCode"))
      h.CNT_First_Record_Category_Text.assign(ElementText(first, ctx.scratch));
    if (const XmlNode quantity = summary.Child("biom:ContentRecordQuantity"))
      h.CNT_Record_Quantity = ToInt32Def(ElementText(quantity, ctx.scratch), 0);
    // The pairs read, then pairs of 0 up to the quantity stated, kMaxSummaries at most.
    const auto stated = static_cast<size_t>(std::clamp<int64_t>(h.CNT_Record_Quantity, 0, kMaxSummaries));
    h.CNT_Record_Type.clear();
    h.CNT_Record_IDC.clear();
    h.CNT_Record_Type.reserve(stated);
    h.CNT_Record_IDC.reserve(stated);
    if (collecting) collecting->Reserve(stated);
    int64_t n = 0;
    constexpr std::string_view kCategory = kSummaryCategory, kReference = "biom:ImageReferenceIdentification";
    for (XmlNode s = FirstSummaryEntry(summary); s; s = NextSummaryEntry(s)) {
      // The first category and the first reference among the entry's children, in one pass over them.
      XmlNode category, reference;
      for (XmlNode c = xmlwalk::FirstChild(s); c && !(category && reference); c = xmlwalk::NextSibling(c)) {
        if (!xmlwalk::IsElement(c)) continue;
        if (!category && xmlwalk::Named(c, kCategory)) category = c;
        else if (!reference && xmlwalk::Named(c, kReference)) reference = c;
      }
      int32_t type = 0, idc = 0;
      std::string_view typeText, idcText;
      int32_t listedType = 0;  // as the check pairs it: blanks around the number do not count
      if (category) {
        typeText = ElementText(category, ctx.scratch);
        type = ToInt32Def(typeText, 0);
        if (collecting) listedType = type != 0 ? type : ToInt32Def(ListedCategory(typeText, type), 0);
      }
      if (const XmlNode id = reference.Child("nc:IdentificationID")) {
        idcText = TrimXmlBlanks(ElementText(id, ctx.scratch));
        idc = IdcNumber(idcText);  // as the records' IDCs count
        e.Last_IDC = std::max(e.Last_IDC, idc);
        e.XML_Type1_Read.listedIdc = std::max(e.XML_Type1_Read.listedIdc, idc);
      }
      if (collecting) collecting->Add(listedType, idcText, ctx.scratch);
      if (n < kMaxSummaries) {
        h.CNT_Record_Type.push_back(type);
        h.CNT_Record_IDC.push_back(idc);
      }
      ++n;
    }
    h.CNT_Record_Type.resize(std::max(stated, h.CNT_Record_Type.size()), 0);
    h.CNT_Record_IDC.resize(std::max(stated, h.CNT_Record_IDC.size()), 0);
    if (h.CNT_Record_Quantity != n)
      NISTErrorHandler(
          "Error in Field 1.003: Transaction content (CNT).\nContent record quantity does not match number of "
          "records.\n" +
          IntToStr(h.CNT_Record_Quantity) + " vs. " + IntToStr(n));
  }
  std::string &cell = ctx.cell;
  auto number = [&](int32_t value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    cell += e.SEP;
    cell.append(digits, end);
  };
  cell = h.CNT_First_Record_Category_Text;
  number(h.CNT_Record_Quantity);
  const int64_t pairs = std::min<int64_t>({h.CNT_Record_Quantity, kMaxSummaries,
                                           static_cast<int64_t>(h.CNT_Record_Type.size()),
                                           static_cast<int64_t>(h.CNT_Record_IDC.size())});
  for (int64_t i = 0; i < pairs; ++i) {
    number(h.CNT_Record_Type[static_cast<size_t>(i)]);
    number(h.CNT_Record_IDC[static_cast<size_t>(i)]);
  }
  ctx.table.SetValue(3, cell);
}

}  // namespace

namespace {

// The entry each record takes among `entries` (`used` marks those already taken, and gains those it pairs): its
// index, -1 where none is left. The records, in order, each take the first entry left of their type whose IDC
// equals their own as written, then the first whose number does; the records and entries of a type left then
// pair in order. Records that the entries list in order pair at once.
std::vector<int32_t> PairWithRecords(const IdcListings &records, const IdcListings &entries,
                                     std::vector<uint8_t> &used) {
  std::vector<int32_t> paired(records.size(), -1);
  size_t same = 0;
  for (; same < records.size() && same < entries.size() && !used[same] && entries[same].slot == records[same].slot &&
         entries.Same(same, records, same);
       ++same) {
    paired[same] = static_cast<int32_t>(same);
    used[same] = 1;
  }
  if (same == records.size() || same == entries.size()) return paired;
  std::vector<size_t> left;  // the records no entry gives their IDC as written
  {
    EntriesByIdc::Storage storage;
    EntriesByIdc byText(entries, used, storage, false);
    for (size_t r = same; r < records.size(); ++r) {
      const auto [decimal, text] = records.Written(r);
      if ((paired[r] = byText.Take(records[r].slot, decimal, text)) < 0) left.push_back(r);
    }
  }
  if (left.empty()) return paired;
  {
    EntriesByIdc::Storage storage;
    EntriesByIdc byNumber(entries, used, storage, true);
    std::erase_if(left, [&](size_t r) { return (paired[r] = byNumber.Take(records[r].slot, records.Number(r))) >= 0; });
  }
  // Each type's records left take its entries left, in order.
  std::array<size_t, kTypeCount> next{};
  for (const size_t r : left) {
    const int slot = records[r].slot;
    if (slot < 0) continue;
    size_t &i = next[static_cast<size_t>(slot)];
    while (i < entries.size() && (used[i] || entries[i].slot != slot)) ++i;
    if (i == entries.size()) continue;
    used[i] = 1;
    paired[r] = static_cast<int32_t>(i);
  }
  return paired;
}

// A warning of the check: made at once where the report mode shows it, else only the last one.
class Warnings {
 public:
  enum class Kind { None, NotListed, Differs, Unread };
  void Add(Kind kind, std::string_view a, std::string_view b = {}, int type = 0) {
    last_ = {kind, a, b, type};
    if (NIST.NIST_Error_Handler == 1) Report();
  }
  bool ShowsEach() const { return NIST.NIST_Error_Handler == 1; }
  void Report() const {
    switch (last_.kind) {
      case Kind::None: return;
      case Kind::NotListed: return NISTErrorHandler(IdcDisagreementMessage(IntToStr(last_.type), last_.a, nullptr));
      case Kind::Differs: return NISTErrorHandler(IdcDisagreementMessage(IntToStr(last_.type), last_.a, &last_.b));
      case Kind::Unread: return NISTErrorHandler(UndecodedRecordMessage(last_.a, last_.b));
    }
  }

 private:
  struct Warning {
    Kind kind = Kind::None;
    std::string_view a, b;
    int type = 0;
  };
  Warning last_;
};

}  // namespace

std::vector<SummaryEntry> SummaryEntriesOfRecords(XmlNode root, int recordType) {
  const TypeState &t = NIST.Type(recordType);
  const size_t records = t.Record == 1 ? t.List.size() : 0;
  std::vector<SummaryEntry> paired(records);
  if (records == 0 || !root) return paired;
  // The entries of the type, in summary order.
  std::vector<SummaryEntry> entries;
  std::string scratch;
  const XmlNode summary =
      root.Child("itl:PackageInformationRecord").Child("biom:Transaction").Child("biom:TransactionContentSummary");
  for (XmlNode s = FirstSummaryEntry(summary); s; s = NextSummaryEntry(s)) {
    const XmlNode category = s.Child(kSummaryCategory);
    if (!category || ToInt32Def(TrimXmlBlanks(ElementText(category, scratch)), 0) != recordType) continue;
    const XmlNode id = s.Child("biom:ImageReferenceIdentification").Child("nc:IdentificationID");
    entries.push_back({s, id ? std::string(TrimXmlBlanks(ElementText(id, scratch))) : std::string()});
  }
  const int slot = TypeSlot(recordType);
  IdcListings listings, own;
  listings.Reserve(entries.size());
  for (const SummaryEntry &entry : entries) listings.Add(slot, entry.idc);
  own.Reserve(records);
  for (const auto &record : t.List) own.Add(slot, record->IDC_Text);
  std::vector<uint8_t> used(entries.size(), 0);
  const std::vector<int32_t> pairs = PairWithRecords(own, listings, used);
  for (size_t r = 0; r < records; ++r)
    if (pairs[r] >= 0) paired[r] = entries[static_cast<size_t>(pairs[r])];
  return paired;
}

XmlNode SummaryEntryOfRecord(XmlNode root, int recordType, int32_t place) {
  const TypeState &t = NIST.Type(recordType);
  if (place < 0 || t.Record != 1 || static_cast<size_t>(place) >= t.List.size() || !root) return XmlNode();
  // The records take the entries that give their IDC as written first, each the first such entry left: the
  // record's is the entry after as many such entries as records before it give the same IDC.
  const std::string &own = t.List[static_cast<size_t>(place)]->IDC_Text;
  size_t skip = 0;
  for (size_t r = 0; r < static_cast<size_t>(place); ++r) skip += t.List[r]->IDC_Text == own ? 1 : 0;
  std::string scratch;
  const XmlNode summary =
      root.Child("itl:PackageInformationRecord").Child("biom:Transaction").Child("biom:TransactionContentSummary");
  for (XmlNode s = FirstSummaryEntry(summary); s; s = NextSummaryEntry(s)) {
    const XmlNode category = s.Child(kSummaryCategory);
    if (!category || ToInt32Def(TrimXmlBlanks(ElementText(category, scratch)), 0) != recordType) continue;
    const XmlNode id = s.Child("biom:ImageReferenceIdentification").Child("nc:IdentificationID");
    if ((id ? TrimXmlBlanks(ElementText(id, scratch)) : std::string_view()) == own && skip-- == 0) return s;
  }
  const std::vector<SummaryEntry> entries = SummaryEntriesOfRecords(root, recordType);
  return static_cast<size_t>(place) < entries.size() ? entries[static_cast<size_t>(place)].element : XmlNode();
}

namespace {

SummaryCheckStorage &CheckStorage() {
  auto &kept = NIST.Summary_Check_Storage;
  if (!kept) kept.reset(new SummaryCheckStorage);
  return *kept;
}

}  // namespace

void SummaryCheckStorageDelete::operator()(SummaryCheckStorage *storage) const noexcept { delete storage; }

SummaryCheck::SummaryCheck() : storage(CheckStorage()), listed(storage.listed) {
  activeCheck = this;
  listed.Clear();
}

SummaryCheck::~SummaryCheck() {
  if (activeCheck == this) activeCheck = nullptr;
  if (collecting == this) collecting = nullptr;
  // The storage is kept as far as a read like this one fills it.
  const size_t filled = listed.size() * (sizeof(IdcListings::Item) + 1) +
                        (byText ? storage.index.Bytes() : 0);
  if (storage.Bytes() > 4 * filled + (size_t{64} << 10)) NIST.Summary_Check_Storage.reset();
}

void SummaryCheck::Add(int32_t number, std::string_view idc, const std::string &scratch) {
  const int slot = TypeSlot(number);
  const int32_t decimal = IdcListings::PlainDecimal(idc);
  if (slot >= 0) listedTypes |= 1u << slot;
  if (number == 1) ++type1Entries;
  // A plain decimal is kept as its number; any other text the document does not hold, as a copy.
  listed.Add(slot, decimal, decimal < 0 ? Kept(idc, scratch) : idc);
}

std::string_view SummaryCheck::Kept(std::string_view text, const std::string &scratch) {
  if (text.empty() || text.data() < scratch.data() || text.data() >= scratch.data() + scratch.size()) return text;
  return texts.emplace_front(text);
}

std::vector<uint8_t> &SummaryCheck::Taken() {
  std::vector<uint8_t> &taken = storage.taken;
  if (!marking) {
    marking = true;
    taken.assign(listed.size(), 0);
    std::fill_n(taken.begin(), next, 1);
  }
  return taken;
}

std::string_view SummaryCheck::ListedIdc(size_t i) {
  std::array<char, 10> digits;
  const std::string_view idc = listed.Idc(i, digits);
  return listed[i].key < 0 ? idc : texts.emplace_front(idc);
}

void SummaryCheck::ReadOutOfOrder(int slot, int32_t decimal, std::string_view idc) {
  if (!collected) {  // records read before the summary: each record pairs once every record is read
    deferred = true;
    inOrder = false;
  }
  if (!deferred) {
    if (!summary) return;                                // nothing to check
    if (!(listedTypes >> slot & 1)) return;              // warned from the model
    if (!byText) {
      inOrder = false;
      byText.emplace(listed, Taken(), storage.index, false, next);
    }
    if (byText->Take(slot, decimal, idc) >= 0) {
      ++takenCount;
      return;
    }
  }
  later.push_back({slot, laterIdcs.size(), idc.size()});
  laterIdcs.append(idc);
}

void SummaryCheck::Warn() {
  if (!summary) return;
  Warnings warnings;
  // Made before any is reported: a warning reported as the check unwinds (memory running short) would end the
  // process, so the last one is reported here, once all are made.
  [&] {
    const size_t entries = listed.size();
    const int type1 = TypeSlot(1);  // its entries are the record being read
    // Records left to pair; their entries, and those of records whose entry gives another IDC or that have none,
    // by type in document order.
    IdcListings records;
    std::vector<int32_t> pairs;
    std::array<std::vector<uint32_t>, kTypeCount> disagree;
    if (!later.empty()) {
      std::vector<uint8_t> &used = Taken();
      for (size_t i = 0; i < entries; ++i)
        if (listed[i].slot == type1) used[i] = 1;
      records.Reserve(later.size());
      for (const Later &r : later) records.Add(r.slot, std::string_view(laterIdcs).substr(r.idcAt, r.idcSize));
      pairs = PairWithRecords(records, listed, used);
      for (size_t r = 0; r < records.size(); ++r) {
        const int32_t entry = pairs[r];
        if (entry >= 0) {
          ++takenCount;
          if (listed.Number(static_cast<size_t>(entry)) == records.Number(r)) continue;
        }
        disagree[static_cast<size_t>(records[r].slot)].push_back(static_cast<uint32_t>(r));
      }
    }
    for (size_t slot = 0; slot < kTypeCount; ++slot) {
      if (!deferred && !(listedTypes >> slot & 1)) {
        // No entry of the type: each of its records is warned (only the last, where each is not shown).
        const TypeState &t = NIST.Types[slot];
        const size_t count = t.Record == 1 ? t.List.size() : 0;
        for (size_t r = warnings.ShowsEach() ? 0 : count - std::min<size_t>(count, 1); r < count; ++r)
          warnings.Add(Warnings::Kind::NotListed, t.List[r]->IDC_Text, {}, kRecordTypes[slot]);
        continue;
      }
      for (const uint32_t r : disagree[slot]) {
        const std::string_view own = std::string_view(laterIdcs).substr(later[r].idcAt, later[r].idcSize);
        if (pairs[r] < 0) warnings.Add(Warnings::Kind::NotListed, own, {}, kRecordTypes[slot]);
        else warnings.Add(Warnings::Kind::Differs, own, ListedIdc(static_cast<size_t>(pairs[r])), kRecordTypes[slot]);
      }
    }
    // The entries left, by the category each gives as written.
    if (next + takenCount + type1Entries == entries) return;
    const std::vector<uint8_t> &used = Taken();
    size_t i = 0;
    std::string scratch;
    for (XmlNode s = FirstSummaryEntry(summaryElement); s && i < entries; s = NextSummaryEntry(s), ++i) {
      if (used[i] || listed[i].slot == type1) continue;
      std::string_view category;
      if (const XmlNode c = s.Child(kSummaryCategory)) {
        const std::string_view text = ElementText(c, scratch);
        category = Kept(ListedCategory(text, ToInt32Def(text, 0)), scratch);
      }
      warnings.Add(Warnings::Kind::Unread, category, ListedIdc(i));
    }
  }();
  if (!warnings.ShowsEach()) warnings.Report();
}

void ExtractXMLT1(XmlNode element) {
  if (!element) return;
  Engine &e = NIST;
  // The dictionary for a row count stays built for good: the table that has it needs no look-up.
  static std::pair<int, const FieldDictionary *> known{-1, nullptr};
  if (known.first != e.Type1_Record_Number_Of_Fields || e.StringGridInternal1.Dictionary() != known.second) {
    const DictionaryRef dict = Type1FieldDictionary(e.Type1_Record_Number_Of_Fields, 1);
    if (e.StringGridInternal1.Dictionary() != dict.get()) e.StringGridInternal1 = FieldTable(dict);
    known = {e.Type1_Record_Number_Of_Fields, dict.get()};
  }
  e.StringGridInternal1.SetValue(0, "Value");
  Type1Items items;
  std::string scratch, cell;
  XmlReadContext ctx{e.StringGridInternal1, items, scratch, cell};
  collecting = std::exchange(activeCheck, nullptr);  // the first Type-1 record's summary is the one checked
  e.XML_Type1_Read = {nullptr, -1};
  ReadXmlRowsInOneWalk(kType1Rows, element, ctx);
  if (collecting) collecting->Collected();
  collecting = nullptr;
  e.XML_Type1_Read.element = element.Raw();  // read whole
}

}  // namespace corvane
