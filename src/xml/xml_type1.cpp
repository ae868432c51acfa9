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
      if (category) type = ToInt32Def(ElementText(category, ctx.scratch), 0);
      if (const XmlNode id = reference.Child("nc:IdentificationID")) {
        idc = IdcNumber(TrimXmlBlanks(ElementText(id, ctx.scratch)));  // as the records' IDCs count
        e.Last_IDC = std::max(e.Last_IDC, idc);
      }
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
  std::vector<bool> used(entries.size(), false);
  // Each record takes the first entry left whose key equals its own: keyed by the IDC as written, then by
  // the number it stands for; the records and entries left then pair in order. A summary that lists the
  // records in order pairs them at once.
  size_t same = 0;
  for (; same < records && same < entries.size() && entries[same].idc == t.List[same]->IDC_Text; ++same) {
    used[same] = true;
    paired[same] = std::move(entries[same]);
  }
  if (same == records) return paired;
  auto pass = [&](auto key) {
    std::unordered_map<decltype(key(std::string_view())), std::vector<size_t>> left;
    for (size_t i = entries.size(); i-- > 0;)
      if (!used[i]) left[key(entries[i].idc)].push_back(i);  // the first entry last, taken first
    for (size_t r = 0; r < records; ++r) {
      if (paired[r].element) continue;
      const auto at = left.find(key(t.List[r]->IDC_Text));
      if (at == left.end() || at->second.empty()) continue;
      const size_t i = at->second.back();
      at->second.pop_back();
      used[i] = true;
      paired[r] = std::move(entries[i]);
    }
  };
  pass([](std::string_view idc) { return std::string(idc); });
  pass([](std::string_view idc) { return IdcNumber(idc); });
  size_t next = 0;
  for (size_t r = 0; r < records; ++r) {
    if (paired[r].element) continue;
    while (next < entries.size() && used[next]) ++next;
    if (next == entries.size()) break;
    used[next] = true;
    paired[r] = std::move(entries[next]);
  }
  return paired;
}

void WarnSummaryDisagreements(XmlNode root) {
  if (!root.Child("itl:PackageInformationRecord").Child("biom:Transaction").Child("biom:TransactionContentSummary"))
    return;
  for (int type : kRecordTypes) {
    if (type == 1 || NIST.Type(type).Record != 1) continue;
    const std::vector<SummaryEntry> entries = SummaryEntriesOfRecords(root, type);
    const auto &list = NIST.Type(type).List;
    for (size_t r = 0; r < entries.size(); ++r) {
      const std::string &own = list[r]->IDC_Text;
      const std::string_view listed = entries[r].idc;
      if (!entries[r].element)
        NISTErrorHandler(IdcDisagreementMessage(IntToStr(type), own, nullptr));
      else if (IdcNumber(listed) != IdcNumber(own))
        NISTErrorHandler(IdcDisagreementMessage(IntToStr(type), own, &listed));
    }
  }
}

void ExtractXMLT1(XmlNode element) {
  if (!element) return;
  Engine &e = NIST;
  const DictionaryRef dict = Type1FieldDictionary(e.Type1_Record_Number_Of_Fields, 1);
  if (e.StringGridInternal1.Dictionary() != dict.get()) e.StringGridInternal1 = FieldTable(dict);
  e.StringGridInternal1.SetValue(0, "Value");
  Type1Items items;
  XmlReadContext ctx{e.StringGridInternal1, items, {}};
  ReadXmlRowsInOneWalk(kType1Rows, element, ctx);
}

}  // namespace corvane
