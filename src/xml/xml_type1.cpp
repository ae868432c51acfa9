// Type-1 reader of the XML encoding: the package information record into T1Header, the Type-1 table and
// Last_IDC.
#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <type_traits>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dictionary.h"
#include "engine.h"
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
    static const std::unordered_map<std::string_view, const Member *> kByName = [] {
      std::unordered_map<std::string_view, const Member *> byName;
      for (const Member &m : kMembers) byName.emplace(m.name, &m);
      return byName;
    }();
    // The rows name their items by the same few texts: a text is looked up by where it is first (in a small
    // table by address, each slot remembering the last text seen there), and by name when that finds none.
    static std::array<std::pair<const char *, const Member *>, 64> byAddress{};
    auto &slot = byAddress[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % byAddress.size()];
    if (slot.first == name.data() && slot.second->name == name) return &(NIST.T1Header.*(slot.second->text));
    const auto at = kByName.find(name);
    if (at == kByName.end()) return nullptr;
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
  const XmlNode summary = FindXMLPath(record, "biom:Transaction/biom:TransactionContentSummary");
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
    e.Last_IDC = -1;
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
      }
      if (collecting) collecting->Add(listedType, collecting->Kept(idcText, ctx.scratch));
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

// An IDC as written, and the number it stands for.
struct IdcAsWritten {
  std::string_view operator()(std::string_view idc) const { return idc; }
};
struct IdcAsNumber {
  int32_t operator()(std::string_view idc) const { return IdcNumber(idc); }
};

// A key's value in 64 bits with its size, where that holds it whole: an IDC of up to eight bytes (read in two
// loads that may overlap, or three bytes of a shorter one: together they hold every byte once its size is
// known) or a number (size 9). A longer IDC gives false.
inline bool Packed(std::string_view text, uint64_t &value, uint32_t &size) {
  const char *p = text.data();
  const size_t n = text.size();
  size = static_cast<uint32_t>(n);
  if (n > 8) return false;
  if (n >= 4) {
    uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    value = uint64_t{first} << 32 | last;
  } else {
    value = n == 0 ? 0
                   : uint64_t{static_cast<uint8_t>(p[0])} << 16 | uint64_t{static_cast<uint8_t>(p[n / 2])} << 8 |
                         static_cast<uint8_t>(p[n - 1]);
  }
  return true;
}
inline bool Packed(int32_t number, uint64_t &value, uint32_t &size) {
  value = static_cast<uint32_t>(number);
  size = 9;
  return true;
}

// A hash of 64 bits folded into another by a 128-bit multiply.
inline uint64_t Fold(uint64_t hash, uint64_t word) {
  const unsigned __int128 product =
      static_cast<unsigned __int128>(hash ^ word ^ 0xA0761D6478BD642Full) * 0xE7037ED1A0B428DBull;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// The entries not `used`, by a key of their type and IDC: Take() gives the first of them, in summary order,
// whose key is the one asked for, and marks it used. Each key met holds a bucket of a flat table: the key (its
// value where Packed holds it, else an entry that has it, compared by text) and the first of its entries
// left, each linked to the next. An entry another pairing marks used later is passed over.
//
// By IDC as written, where the entries' plain decimal IDCs (SummaryListing::decimal) fill their range at least half,
// those entries are kept apart in a table by number, each number's entries grouped by type: records, whose IDCs
// mostly run up in document order, then look their entries up in order whatever the summary's order, where a
// hashed table is read at random.
template <class ValueOf>
class EntriesByIdc {
 public:
  using Value = std::invoke_result_t<ValueOf, std::string_view>;
  static constexpr bool kByText = std::is_same_v<Value, std::string_view>;
  EntriesByIdc(std::span<const SummaryListing> entries, std::vector<uint8_t> &used)
      : entries_(entries), used_(used), next_(entries.size(), kNone) {
    size_t hashed = entries.size();  // at most; those the table by number does not hold
    if constexpr (kByText) hashed = PlanDecimals();
    const size_t buckets = std::bit_ceil(hashed + hashed / 2 + 8);
    shift_ = 64 - std::countr_zero(buckets);
    buckets_.resize(buckets);
    for (size_t i = entries.size(); i-- > 0;) {  // the last entry first, so that each chain runs in order
      if (used[i]) continue;
      uint32_t *first = nullptr;
      if constexpr (kByText) first = DecimalChain(entries[i], true);
      if (!first) first = &Find(entries[i].slot, valueOf_(entries[i].idc), static_cast<uint32_t>(i))->first;
      next_[i] = *first;
      *first = static_cast<uint32_t>(i);
    }
  }
  // The entry taken, -1 where none is left.
  int32_t Take(int slot, const Value &value) {
    if constexpr (kByText) {
      return Take(SummaryListing(slot, value));
    } else {
      Bucket *bucket = Find(slot, value, kNone);
      return bucket ? TakeFrom(bucket->first) : -1;
    }
  }
  int32_t Take(const SummaryListing &record) requires kByText {
    if (InDecimals(record)) {
      uint32_t *first = DecimalChain(record, false);
      return first ? TakeFrom(*first) : -1;
    }
    Bucket *bucket = Find(record.slot, record.idc, kNone);
    return bucket ? TakeFrom(bucket->first) : -1;
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint32_t kLong = 0xFF;  // a size: the key is an entry, compared by text
  // The first entry left of a chain, taken; the chain starts after it.
  int32_t TakeFrom(uint32_t &first) {
    uint32_t i = first;
    while (i != kNone && used_[i]) i = next_[i];
    first = i == kNone ? kNone : next_[i];
    if (i == kNone) return -1;
    used_[i] = 1;
    return static_cast<int32_t>(i);
  }
  // The table by number, where the plain decimal IDCs of the entries left fill at least half its range (and a
  // little more); how many entries left the hashed table then holds.
  size_t PlanDecimals() {
    int64_t low = INT32_MAX, high = -1;
    size_t count = 0, left = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      const SummaryListing &e = entries_[i];
      if (used_[i]) continue;
      ++left;
      if (e.slot < 0 || e.decimal < 0) continue;
      low = std::min<int64_t>(low, e.decimal);
      high = std::max<int64_t>(high, e.decimal);
      ++count;
    }
    if (count == 0 || high - low + 1 > 2 * static_cast<int64_t>(count) + 64) return left;
    low_ = low;
    numbers_.assign(static_cast<size_t>(high - low + 1), Group{});
    return left - count;
  }
  // The listing's IDC is one the table by number holds every entry of (found there or nowhere).
  bool InDecimals(const SummaryListing &l) const { return l.decimal >= 0 && l.slot >= 0 && !numbers_.empty(); }
  // The chain of a listing's type and plain decimal IDC in the table by number, made for an entry when `make`;
  // nullptr where it has none.
  uint32_t *DecimalChain(const SummaryListing &l, bool make) {
    if (!InDecimals(l)) return nullptr;
    const int64_t at = int64_t{l.decimal} - low_;
    if (at < 0 || static_cast<uint64_t>(at) >= numbers_.size()) return nullptr;
    Group *g = &numbers_[static_cast<size_t>(at)];
    if (g->slot < 0) {
      if (!make) return nullptr;
      g->slot = l.slot;
      return &g->first;
    }
    for (;;) {
      if (g->slot == l.slot) return &g->first;
      if (g->more == kNone) break;
      g = &groups_[g->more];
    }
    if (!make) return nullptr;
    g->more = static_cast<uint32_t>(groups_.size());
    groups_.push_back(Group{kNone, kNone, l.slot});
    return &groups_.back().first;
  }
  // The entries of one type with one number: the first left, then (`more`, in groups_) those of another type.
  struct Group {
    uint32_t first = kNone;
    uint32_t more = kNone;
    int32_t slot = -1;
  };
  int64_t low_ = 0;
  std::vector<Group> numbers_;  // by number from low_
  std::vector<Group> groups_;
  struct Bucket {
    uint64_t key = 0;
    uint32_t tag = 0;  // 0 for none; else the slot + 1 and the size
    uint32_t first = kNone;
  };
  // The key's bucket; where it has none, one claimed for it with `entry`, or nullptr without one.
  Bucket *Find(int slot, const Value &value, uint32_t entry) {
    uint64_t key = 0;
    uint32_t size = 0;
    const bool packed = Packed(value, key, size);
    const uint32_t tag = (static_cast<uint32_t>(slot) + 1) << 8 | (packed ? size : kLong);
    uint64_t hash = key;
    if constexpr (std::is_same_v<Value, std::string_view>) {
      for (size_t at = 0; !packed && at < value.size(); at += 8) {  // a longer IDC, in loads that may overlap
        uint64_t word;
        std::memcpy(&word, value.data() + std::min(at, value.size() - 8), 8);
        hash = Fold(hash, word);
      }
    }
    hash = Fold(hash, tag);
    const size_t mask = buckets_.size() - 1;
    for (size_t b = static_cast<size_t>(hash >> shift_);; b = (b + 1) & mask) {
      Bucket &bucket = buckets_[b];
      if (bucket.tag == 0) {
        if (entry == kNone) return nullptr;
        bucket.tag = tag;
        bucket.key = packed ? key : entry;
        return &bucket;
      }
      if (bucket.tag == tag && (packed ? bucket.key == key : SameText(bucket.key, value))) return &bucket;
    }
  }
  bool SameText(uint64_t entry, const Value &value) const {
    if constexpr (std::is_same_v<Value, std::string_view>) return entries_[entry].idc == value;
    return false;
  }
  std::span<const SummaryListing> entries_;
  std::vector<uint8_t> &used_;
  [[no_unique_address]] ValueOf valueOf_;
  std::vector<uint32_t> next_;
  std::vector<Bucket> buckets_;
  int shift_ = 0;
};

// The summary check's entries by their IDC as written.
class SummaryCheck::TextIndex : public EntriesByIdc<IdcAsWritten> {
  using EntriesByIdc::EntriesByIdc;
};

namespace {

// The entry each record takes among `entries` (in summary order; `used` marks those already taken, and gains
// those it pairs): its index, -1 where none is left. The records, in document order, each take the first
// entry left of their type whose IDC equals their own as written, then the first whose number does; the
// records and entries of a type left then pair in order. Records that the entries list in order pair at once.
std::vector<int32_t> PairWithRecords(std::span<const SummaryListing> records, std::span<const SummaryListing> entries,
                                     std::vector<uint8_t> &used) {
  std::vector<int32_t> paired(records.size(), -1);
  size_t same = 0;
  for (; same < records.size() && same < entries.size() && !used[same] && entries[same].slot == records[same].slot &&
         entries[same].SameIdc(records[same]);
       ++same) {
    paired[same] = static_cast<int32_t>(same);
    used[same] = 1;
  }
  if (same == records.size() || same == entries.size()) return paired;
  std::vector<size_t> left;  // the records no entry gives their IDC as written
  {
    EntriesByIdc<IdcAsWritten> byText(entries, used);
    for (size_t r = same; r < records.size(); ++r)
      if ((paired[r] = byText.Take(records[r])) < 0) left.push_back(r);
  }
  if (left.empty()) return paired;
  {
    EntriesByIdc<IdcAsNumber> byNumber(entries, used);
    std::erase_if(left, [&](size_t r) {
      return (paired[r] = byNumber.Take(records[r].slot, IdcNumber(records[r].idc))) >= 0;
    });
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
  ~Warnings() {
    if (!ShowsEach()) Report();
  }
  bool ShowsEach() const { return NIST.NIST_Error_Handler == 1; }

 private:
  struct Warning {
    Kind kind = Kind::None;
    std::string_view a, b;
    int type = 0;
  };
  void Report() const {
    switch (last_.kind) {
      case Kind::None: return;
      case Kind::NotListed: return NISTErrorHandler(IdcDisagreementMessage(IntToStr(last_.type), last_.a, nullptr));
      case Kind::Differs: return NISTErrorHandler(IdcDisagreementMessage(IntToStr(last_.type), last_.a, &last_.b));
      case Kind::Unread: return NISTErrorHandler(UndecodedRecordMessage(last_.a, last_.b));
    }
  }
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
  std::vector<SummaryListing> listings, own;
  listings.reserve(entries.size());
  for (const SummaryEntry &entry : entries) listings.push_back({slot, entry.idc});
  own.reserve(records);
  for (const auto &record : t.List) own.push_back({slot, record->IDC_Text});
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

SummaryCheck::SummaryCheck() { activeCheck = this; }
SummaryCheck::~SummaryCheck() {
  if (activeCheck == this) activeCheck = nullptr;
  if (collecting == this) collecting = nullptr;
}

void SummaryCheck::ReadOutOfOrder(const SummaryListing &record) {
  const int slot = record.slot;
  if (inOrder) {
    if (collected && !summary) return;  // nothing to check
    FollowTypes();
  }
  const auto type = static_cast<size_t>(slot);
  if (unlisted[type]) return;  // warned from the model
  if (!typeLater[type]) {
    uint32_t &c = cursor[type];
    if (c != kNone && listed[c].SameIdc(record)) {
      taken[c] = 1;
      c = nextOfType[c];
      return;
    }
    typeLater[type] = true;
    if (!byText && !listed.empty()) byText = std::make_unique<TextIndex>(listed, taken);
  }
  if (byText && byText->Take(record) >= 0) return;
  later.push_back({slot, laterIdcs.size(), record.idc.size()});
  laterIdcs.append(record.idc);
}

void SummaryCheck::FollowTypes() {
  inOrder = false;
  taken.assign(listed.size(), 0);
  std::fill_n(taken.begin(), next, 1);
  nextOfType.assign(listed.size(), kNone);
  cursor.fill(kNone);
  // Records read before the summary pair only once every record is read.
  typeLater.fill(!collected);
  if (collected) {
    unlisted.fill(true);
    for (const SummaryListing &entry : listed)
      if (entry.slot >= 0) unlisted[static_cast<size_t>(entry.slot)] = false;
  }
  for (size_t i = listed.size(); i-- > next;) {
    if (listed[i].slot < 0) continue;
    uint32_t &first = cursor[static_cast<size_t>(listed[i].slot)];
    nextOfType[i] = first;
    first = static_cast<uint32_t>(i);
  }
}

void SummaryCheck::Warn() {
  if (!summary) return;
  Warnings warnings;
  if (inOrder && next == listed.size()) return;  // each record and its entry give one IDC
  if (inOrder) FollowTypes();
  // The entries left to pair (all of them where the summary was read after records); the Type-1 entries are
  // the record being read.
  std::vector<uint8_t> &used = taken;
  used.resize(listed.size(), 0);
  const int type1 = TypeSlot(1);
  for (size_t i = 0; i < listed.size(); ++i)
    if (listed[i].slot == type1) used[i] = 1;
  // The records left: those no entry gives their IDC as written, or all those read before the summary.
  std::vector<SummaryListing> records;
  records.reserve(later.size());
  for (const Later &r : later) records.push_back({r.slot, std::string_view(laterIdcs).substr(r.idcAt, r.idcSize)});
  const std::vector<int32_t> pairs = PairWithRecords(records, listed, used);
  // Each record whose entry gives another IDC, or that has none, by type, in document order.
  std::array<std::vector<uint32_t>, kTypeCount> disagree;
  for (size_t r = 0; r < records.size(); ++r) {
    const int32_t entry = pairs[r];
    if (entry >= 0) {
      const std::string_view idc = listed[static_cast<size_t>(entry)].idc, own = records[r].idc;
      if (idc == own || IdcNumber(idc) == IdcNumber(own)) continue;
    }
    disagree[static_cast<size_t>(records[r].slot)].push_back(static_cast<uint32_t>(r));
  }
  for (size_t slot = 0; slot < kTypeCount; ++slot) {
    if (unlisted[slot]) {
      // No entry of the type: each of its records is warned (only the last, where each is not shown).
      const TypeState &t = NIST.Types[slot];
      const size_t records = t.Record == 1 ? t.List.size() : 0;
      for (size_t r = warnings.ShowsEach() ? 0 : records - std::min<size_t>(records, 1); r < records; ++r)
        warnings.Add(Warnings::Kind::NotListed, t.List[r]->IDC_Text, {}, kRecordTypes[slot]);
      continue;
    }
    for (const uint32_t r : disagree[slot]) {
      if (pairs[r] < 0) warnings.Add(Warnings::Kind::NotListed, records[r].idc, {}, kRecordTypes[slot]);
      else warnings.Add(Warnings::Kind::Differs, records[r].idc, listed[static_cast<size_t>(pairs[r])].idc,
                        kRecordTypes[slot]);
    }
  }
  // The entries left, by the category each gives as written.
  if (std::find(used.begin(), used.end(), 0) == used.end()) return;
  size_t i = 0;
  std::string scratch;
  for (XmlNode s = FirstSummaryEntry(summaryElement); s && i < listed.size(); s = NextSummaryEntry(s), ++i) {
    if (used[i]) continue;
    std::string_view category;
    if (const XmlNode c = s.Child(kSummaryCategory)) {
      const std::string_view text = ElementText(c, scratch);
      category = Kept(ListedCategory(text, ToInt32Def(text, 0)), scratch);
    }
    warnings.Add(Warnings::Kind::Unread, category, listed[i].idc);
  }
}

void ExtractXMLT1(XmlNode element) {
  if (!element) return;
  Engine &e = NIST;
  const DictionaryRef dict = Type1FieldDictionary(e.Type1_Record_Number_Of_Fields, 1);
  if (e.StringGridInternal1.Dictionary() != dict.get()) e.StringGridInternal1 = FieldTable(dict);
  e.StringGridInternal1.SetValue(0, "Value");
  Type1Items items;
  std::string scratch, cell;
  XmlReadContext ctx{e.StringGridInternal1, items, scratch, cell};
  collecting = std::exchange(activeCheck, nullptr);  // the first Type-1 record's summary is the one checked
  ReadXmlRowsInOneWalk(kType1Rows, element, ctx);
  if (collecting) collecting->Collected();
  collecting = nullptr;
}

}  // namespace corvane
