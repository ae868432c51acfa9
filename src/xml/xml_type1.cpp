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

// Row 3: the first category, the quantity, and the (type, IDC) pair of every content record summary.
void ReadContentSummary(XmlReadContext &ctx, XmlNode record) {
  Engine &e = NIST;
  T_T1 &h = e.T1Header;
  const XmlNode summary = FindXMLPath(record, "biom:Transaction/biom:TransactionContentSummary");
  if (summary) {
    if (collecting) collecting->summary = true;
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
    e.Last_IDC = -1;
    int64_t n = 0;
    constexpr std::string_view kEntry = "biom:ContentRecordSummary", kCategory = "biom:RecordCategoryCode",
                               kReference = "biom:ImageReferenceIdentification";
    for (XmlNode s = summary.Child(kEntry); s; s = xmlwalk::NextSibling(s)) {
      if (!xmlwalk::IsElement(s) || !xmlwalk::Named(s, kEntry)) continue;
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
      std::string categoryCopy;
      if (category) {
        typeText = ElementText(category, ctx.scratch);
        type = ToInt32Def(typeText, 0);
        if (collecting) {
          if (type == 0) typeText = TrimXmlBlanks(typeText);  // a number read untrimmed has no blanks
          listedType = type != 0 ? type : ToInt32Def(typeText, 0);
          const char *scratch = ctx.scratch.data();
          if (typeText.data() >= scratch && typeText.data() < scratch + ctx.scratch.size())
            typeText = categoryCopy.assign(typeText);  // the IDC's text may take its place
        }
      }
      if (const XmlNode id = reference.Child("nc:IdentificationID")) {
        idcText = TrimXmlBlanks(ElementText(id, ctx.scratch));
        idc = IdcNumber(idcText);  // as the records' IDCs count
        e.Last_IDC = std::max(e.Last_IDC, idc);
      }
      if (collecting) collecting->Add(typeText, listedType, idcText, categoryCopy);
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

// The entry each record of `t` takes among `idcs`, the IDCs of the type's entries as written, in summary order:
// its index, -1 where none is left. Each record takes the first entry left whose IDC equals its own as written,
// then the first whose number does; the records and entries left then pair in order. A summary that lists the
// records in order pairs them at once.
std::vector<int32_t> PairWithRecords(const TypeState &t, const std::vector<std::string_view> &idcs) {
  const size_t records = t.List.size();
  std::vector<int32_t> paired(records, -1);
  size_t same = 0;
  for (; same < records && same < idcs.size() && idcs[same] == t.List[same]->IDC_Text; ++same)
    paired[same] = static_cast<int32_t>(same);
  if (same == records || same == idcs.size()) return paired;
  std::vector<bool> used(idcs.size(), false);
  auto pass = [&](auto key) {
    std::unordered_map<decltype(key(std::string_view())), std::vector<size_t>> left;
    for (size_t i = idcs.size(); i-- > same;)
      if (!used[i]) left[key(idcs[i])].push_back(i);  // the first entry last, taken first
    for (size_t r = same; r < records; ++r) {
      if (paired[r] >= 0) continue;
      const auto at = left.find(key(t.List[r]->IDC_Text));
      if (at == left.end() || at->second.empty()) continue;
      const size_t i = at->second.back();
      at->second.pop_back();
      used[i] = true;
      paired[r] = static_cast<int32_t>(i);
    }
  };
  pass([](std::string_view idc) { return idc; });
  pass([](std::string_view idc) { return IdcNumber(idc); });
  size_t next = same;
  for (size_t r = same; r < records; ++r) {
    if (paired[r] >= 0) continue;
    while (next < idcs.size() && used[next]) ++next;
    if (next == idcs.size()) break;
    used[next] = true;
    paired[r] = static_cast<int32_t>(next);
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
    if (NIST.NIST_Error_Handler != 1) Report();
  }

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
  constexpr std::string_view kEntry = "biom:ContentRecordSummary";
  for (XmlNode s = summary.Child(kEntry); s; s = xmlwalk::NextSibling(s)) {
    if (!xmlwalk::IsElement(s) || !xmlwalk::Named(s, kEntry)) continue;
    const XmlNode category = s.Child("biom:RecordCategoryCode");
    if (!category || ToInt32Def(TrimXmlBlanks(ElementText(category, scratch)), 0) != recordType) continue;
    const XmlNode id = s.Child("biom:ImageReferenceIdentification").Child("nc:IdentificationID");
    entries.push_back({s, id ? std::string(TrimXmlBlanks(ElementText(id, scratch))) : std::string()});
  }
  std::vector<std::string_view> idcs;
  idcs.reserve(entries.size());
  for (const SummaryEntry &entry : entries) idcs.push_back(entry.idc);
  const std::vector<int32_t> pairs = PairWithRecords(t, idcs);
  for (size_t r = 0; r < records; ++r)
    if (pairs[r] >= 0) paired[r] = entries[static_cast<size_t>(pairs[r])];
  return paired;
}

XmlNode SummaryEntryOfRecord(XmlNode root, int recordType, int32_t place) {
  const TypeState &t = NIST.Type(recordType);
  if (place < 0 || t.Record != 1 || static_cast<size_t>(place) >= t.List.size() || !root) return XmlNode();
  std::string scratch;
  const XmlNode summary =
      root.Child("itl:PackageInformationRecord").Child("biom:Transaction").Child("biom:TransactionContentSummary");
  constexpr std::string_view kEntry = "biom:ContentRecordSummary";
  size_t r = 0;
  for (XmlNode s = summary.Child(kEntry); s; s = xmlwalk::NextSibling(s)) {
    if (!xmlwalk::IsElement(s) || !xmlwalk::Named(s, kEntry)) continue;
    const XmlNode category = s.Child("biom:RecordCategoryCode");
    if (!category || ToInt32Def(TrimXmlBlanks(ElementText(category, scratch)), 0) != recordType) continue;
    const XmlNode id = s.Child("biom:ImageReferenceIdentification").Child("nc:IdentificationID");
    if ((id ? TrimXmlBlanks(ElementText(id, scratch)) : std::string_view()) != t.List[r]->IDC_Text) break;
    if (r++ == static_cast<size_t>(place)) return s;  // the records so far paired in order
  }
  const std::vector<SummaryEntry> entries = SummaryEntriesOfRecords(root, recordType);
  return static_cast<size_t>(place) < entries.size() ? entries[static_cast<size_t>(place)].element : XmlNode();
}

SummaryCheck::SummaryCheck() { activeCheck = this; }
SummaryCheck::~SummaryCheck() {
  if (activeCheck == this) activeCheck = nullptr;
  if (collecting == this) collecting = nullptr;
}

void SummaryCheck::Warn() {
  if (!summary) return;
  Warnings warnings;
  if (inOrder && next == entries.size()) return;  // each record and its entry give one IDC
  std::array<std::vector<uint32_t>, kTypeCount> ofType;  // each type's entries, in summary order
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].slot >= 0) ofType[static_cast<size_t>(entries[i].slot)].push_back(static_cast<uint32_t>(i));
  std::vector<std::string_view> listedIdcs;
  for (size_t slot = 0; slot < kTypeCount; ++slot) {
    const int type = kRecordTypes[slot];
    const TypeState &t = NIST.Types[slot];
    const std::vector<uint32_t> &listed = ofType[slot];
    if (type == 1) {
      for (const uint32_t i : listed) entries[i].read = true;  // the record being read
      continue;
    }
    if (t.Record != 1) continue;
    const size_t records = t.List.size();
    listedIdcs.clear();
    for (const uint32_t i : listed) listedIdcs.push_back(Idc(entries[i]));
    const std::vector<int32_t> pairs = PairWithRecords(t, listedIdcs);
    for (size_t r = 0; r < records; ++r) {
      const std::string &own = t.List[r]->IDC_Text;
      if (pairs[r] < 0) {
        warnings.Add(Warnings::Kind::NotListed, own, {}, type);
        continue;
      }
      const std::string_view idc = listedIdcs[static_cast<size_t>(pairs[r])];
      entries[listed[static_cast<size_t>(pairs[r])]].read = true;
      if (idc != own && IdcNumber(idc) != IdcNumber(own)) warnings.Add(Warnings::Kind::Differs, own, idc, type);
    }
  }
  for (const Entry &entry : entries)
    if (!entry.read) warnings.Add(Warnings::Kind::Unread, entry.type, Idc(entry));
}

void ExtractXMLT1(XmlNode element) {
  if (!element) return;
  Engine &e = NIST;
  const DictionaryRef dict = Type1FieldDictionary(e.Type1_Record_Number_Of_Fields, 1);
  if (e.StringGridInternal1.Dictionary() != dict.get()) e.StringGridInternal1 = FieldTable(dict);
  e.StringGridInternal1.SetValue(0, "Value");
  Type1Items items;
  XmlReadContext ctx{e.StringGridInternal1, items, {}};
  collecting = std::exchange(activeCheck, nullptr);  // the first Type-1 record's summary is the one checked
  ReadXmlRowsInOneWalk(kType1Rows, element, ctx);
  collecting = nullptr;
}

}  // namespace corvane
