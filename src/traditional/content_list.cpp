#include "content_list.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform.h"

namespace corvane {

namespace {

constexpr char kUS = static_cast<char>(US), kRS = static_cast<char>(RS);

bool HasRecordWithIdc(int type, int32_t idc) { return HeldRecordByIDC(type, idc) != nullptr; }

}  // namespace

std::string_view ContentEntry::IdcText() const {
  const size_t us = text.rfind(kUS);
  return us == std::string_view::npos ? text : text.substr(us + 1);
}

int32_t ContentEntry::Idc() const { return IdcNumber(IdcText()); }

bool ContentEntry::IdcIsDigits() const {
  const std::string_view idc = IdcText();
  return idc.size() == idcDigits.size() && !idc.empty();
}

int64_t ItemNumber(const std::string &digits) {
  int64_t v = 0;
  for (char c : digits) v = std::min<int64_t>(v * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
  return v;
}

bool ListedType(int64_t type) { return (type >= 2 && type <= 22) || type == 98 || type == 99; }

void ForEachContentEntry(std::string_view cnt, const std::function<bool(const ContentEntry &)> &visit) {
  ContentEntry entry;
  std::array<int32_t, kTypeCount> listed{};
  int64_t readType = -1;
  size_t start = 0;
  for (size_t i = 0; i < cnt.size(); ++i) {
    const char c = cnt[i];
    if (c >= '0' && c <= '9') entry.idcDigits += c;
    if (c == US) {
      entry.typeDigits = std::move(entry.idcDigits);
      entry.idcDigits.clear();
      entry.type = entry.typeDigits.empty() ? -1 : ItemNumber(entry.typeDigits);
      readType = entry.type;
    }
    const bool last = i + 1 == cnt.size();
    if (c != RS && !last) continue;
    entry.text = cnt.substr(start, i - start + (c == RS ? 0 : 1));
    entry.readType = readType;
    if (ListedType(readType)) entry.place = listed[static_cast<size_t>(TypeSlot(static_cast<int>(readType)))]++;
    if (!visit(entry)) return;
    entry = ContentEntry{};
    start = i + 1;
  }
}

ContentListPlan PlanNewRecord(int recordType, int32_t idc) {
  ContentListPlan plan;
  // A Type-1 record cut short or broken holds no whole content list, and no record was read after it.
  if (NIST.Type(1).Record == 0 && RefusedAsIncomplete()) {
    plan.refused = true;
    return plan;
  }
  // A record the readers reach by the IDC is edited, whatever IDC its entry gives. An IDC that an entry gives
  // and no record has is looked for all the same, and not found.
  if (idc != -1 && HasRecordWithIdc(recordType, idc)) {
    plan.listed = true;
    return plan;
  }
  const std::string &cnt = NIST.T1Header.CNT_Text;
  int64_t highest = -1;
  ForEachContentEntry(cnt, [&](const ContentEntry &entry) {
    const std::string &typeDigits = entry.typeDigits, &digits = entry.idcDigits;
    const int64_t type = entry.type, entryIdc = ItemNumber(digits);
    if (type == recordType && idc != -1 && entry.Idc() == idc && entry.Whole()) {
      plan.listed = true;
      return false;
    }
    if (type == 1) {
      plan.rebuilt.text += typeDigits + kUS + std::to_string(entryIdc + 1) + kRS;
    } else if (ListedType(type)) {
      // An IDC written with other bytes than digits is the record's own and stays as written.
      plan.rebuilt.text += typeDigits + kUS;
      if (!entry.IdcIsDigits())
        plan.rebuilt.text += entry.IdcText();
      else
        plan.rebuilt.text += TwoDigitIdcs() && entryIdc < 10 ? IdcText(entryIdc) : digits;
      plan.rebuilt.text += kRS;
      // Every IDC counts as the number it stands for ("3.0" is 1, not 30).
      const int32_t number = entry.Idc();
      highest = std::max<int64_t>(highest, number);
      if (type == recordType) {
        plan.typeCount += 1;
        plan.typeLargestIdc = std::max(plan.typeLargestIdc, number);
      }
    } else {
      // Kept as it stands, so that the count and the entries still agree and the reader still meets it.
      NISTErrorHandler("Error: Unknown Record Type (" + typeDigits + ") found in NIST file.");
      plan.rebuilt.text.append(entry.text);
      plan.rebuilt.text += kRS;
    }
    return true;
  });
  if (plan.listed) return plan;
  // Past the list's highest IDC and past every record of the type, whatever IDC the list gives it.
  int64_t newIdc = NewRecordIdc(recordType, highest);
  if (recordType == 9 && idc != -1) {
    // A new minutiae record takes the IDC of the image record it describes (no minutiae record has it).
    bool linked = false;
    for (int type : {4, 13, 14, 15, 19}) linked = linked || HasRecordWithIdc(type, idc);
    if (!linked) {
      NISTErrorHandler(
          "Error: Type-4 or Type-9 or Type-13 or Type-14 or Type-15 or Type-19\nrecord with supplied IDC (Image "
          "Designation Character) = " +
          IntToStr(idc) + " was not found in NIST file.\nUnable to Read Type-9 Record");
      plan.refused = true;
      plan.unlinked = true;
      return plan;
    }
    newIdc = idc;
  }
  // The counter stops at the largest IDC the editors write; a minutiae record takes its image record's.
  if (newIdc > (recordType == 9 && idc != -1 ? std::numeric_limits<int32_t>::max() : HighestWrittenIdc())) {
    NISTErrorHandler("Error: no IDC is left for a new record.");
    plan.refused = true;
    return plan;
  }
  if (RefusedAsIncomplete()) {
    plan.refused = true;
    return plan;
  }
  plan.newIdc = static_cast<int32_t>(newIdc);
  plan.rebuilt.text += std::to_string(recordType) + kUS + IdcText(newIdc);
  return plan;
}

bool RefusedAsIncomplete() {
  // A record cut short by the end of the transaction is named first: a read stops there too.
  if (const std::string pastEnd = RecordPastEndMessage(); !pastEnd.empty()) {
    NISTErrorHandler(pastEnd + "\nRecords cannot be added to or removed from a NIST file cut short.");
    return true;
  }
  const std::string &stopped = NIST.T1Header.Read_Stopped;
  if (stopped.empty()) return false;
  NISTErrorHandler(stopped + "\nRecords cannot be added to or removed from a NIST file not read to its end.");
  return true;
}

bool RefusedAsUnmeasured() {
  const std::string &missing = NIST.T1Header.LEN_Missing;
  if (missing.empty()) return false;
  NISTErrorHandler(missing);
  return true;
}

bool RefusedAsUnread(int recordType, int32_t idc) {
  Engine &e = NIST;
  const T_T1 &h = e.T1Header;
  if (h.Stopped_Type == 0 || recordType != h.Stopped_Type) return false;
  // The stopped record is the last object of its type: any other with the IDC is found before it.
  const auto &list = e.Type(recordType).List;
  bool stopped = idc == h.Stopped_IDC;
  for (size_t i = 0; i < list.size(); ++i) {
    const bool same = IdcNumber(list[i]->IDC_Text) == idc;
    if (static_cast<int64_t>(i) == h.Stopped_Index)
      stopped = stopped || same;
    else if (same)
      return false;
  }
  if (!stopped) return false;
  NISTErrorHandler(h.Read_Stopped);
  return true;
}

namespace {

// The record at `place` in its type's list keeps its length where a place the read found bytes other than the
// content list says, or the place it stopped, may have been put there by it.
bool RefusedAsPlacedByLength(int recordType, int32_t place, int32_t idc) {
  const T_T1 &h = NIST.T1Header;
  const auto kept = std::find_if(h.Disagreed_Unframed.begin(), h.Disagreed_Unframed.end(),
                                 [&](const T_T1::LengthKept &k) { return k.type == recordType && k.place == place; });
  const std::pair key{recordType, place};
  std::string reason;
  if (kept != h.Disagreed_Unframed.end())
    reason = h.Read_Disagreed[kept->reasonBlock].substr(kept->reasonBegin, kept->reasonEnd - kept->reasonBegin);
  else if (!h.Read_Stopped.empty() && std::find(h.Unframed.begin(), h.Unframed.end(), key) != h.Unframed.end())
    reason = h.Read_Stopped;
  else
    return false;
  NISTErrorHandler(reason + "\nThe Type-" + IntToStr(recordType) + " record with IDC = " + IntToStr(idc) +
                   " before it, whose length may be wrong, takes no edit that changes its length.");
  return true;
}

// Whether any record keeps its length (the lookups above are made only then).
bool AnyLengthKept() {
  const T_T1 &h = NIST.T1Header;
  return !h.Disagreed_Unframed.empty() || (!h.Unframed.empty() && !h.Read_Stopped.empty());
}

}  // namespace

bool RefusedAsPlacedByLength(int recordType, int32_t idc) {
  if (!AnyLengthKept()) return false;
  return RefusedAsPlacedByLength(recordType, RecordPlaceByIDC(recordType, idc), idc);
}

bool RefusedAsPlacedByLength(const NistRecord &rec) {
  if (!AnyLengthKept() || TypeSlot(rec.RecordType) < 0) return false;
  const auto &list = NIST.Type(rec.RecordType).List;
  const auto at = std::find_if(list.begin(), list.end(), [&](const auto &held) { return held.get() == &rec; });
  if (at == list.end()) return false;
  return RefusedAsPlacedByLength(rec.RecordType, static_cast<int32_t>(at - list.begin()), IdcNumber(rec.IDC_Text));
}

bool ContentListSpan(FieldSpan &span, uint8_t &separator) {
  const Engine &e = NIST;
  const T_T1 &h = e.T1Header;
  if (h.CNT_Begin_Position >= h.CNT_End_Position || h.CNT_End_Position > e.Buffer_Length) {
    NISTErrorHandler("Error: Type-1 record has no file content (CNT) field.");
    return false;
  }
  if (RefusedAsUnmeasured()) return false;
  span = {h.LEN_Begin_Position, h.LEN_End_Position, Type1Length(), h.CNT_Begin_Position, h.CNT_End_Position};
  separator = e.Buffer[static_cast<size_t>(h.CNT_End_Position) - 1] == FS ? FS : GS;
  return true;
}

int32_t NewRecordPlace() {
  const Engine &e = NIST;
  const int32_t place = e.T1Header.Listed_End_Position;
  return place >= 0 && place <= e.Buffer_Length ? place : e.Buffer_Length;
}

bool AddContentListEntry(BlockBuilder &out, const ContentListPlan &plan) {
  const T_T1 &h = NIST.T1Header;
  FieldSpan span{};
  uint8_t separator = GS;
  if (!ContentListSpan(span, separator)) return false;
  const int32_t place = NewRecordPlace();
  if (h.Short_Last_Begin < 0) return SpliceField(out, span, plan.rebuilt.text, separator, place);
  // The last record's LEN falls short of its FS: a reader that goes by LEN would begin the new record inside
  // it, so it gets its true length.
  const int64_t digits = int64_t{h.Short_Last_LEN_End} - 1 - h.Short_Last_LEN_Begin;
  if (h.Short_Last_Begin >= h.Short_Last_LEN_Begin || digits < 0 || h.Short_Last_LEN_End > place) {
    NISTErrorHandler(kPositionsDoNotFit);
    return false;
  }
  if (!SpliceField(out, span, plan.rebuilt.text, separator, h.Short_Last_LEN_Begin)) return false;
  out.Own(std::to_string(LengthCountingItself(int64_t{place} - h.Short_Last_Begin - digits)));
  out.Old(h.Short_Last_LEN_End - 1, place);
  return true;
}

bool AddRecord(BlockBuilder &out, int recordType, const ContentListPlan &plan) {
  Engine &e = NIST;
  out.Old(NewRecordPlace(), e.Buffer_Length);
  if (!ReplaceTransactionRemaking(out, recordType)) return false;
  e.Last_IDC = plan.newIdc;
  TypeState &now = e.Type(recordType);
  now.Number_Of_Records = plan.typeCount + 1;
  now.Largest_IDC = std::max(plan.typeLargestIdc, plan.newIdc);
  return true;
}

}  // namespace corvane
