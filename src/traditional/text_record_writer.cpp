#include "text_record_writer.h"

#include <algorithm>
#include <limits>
#include <string>

#include "content_list.h"
#include "edit_rules.h"
#include "platform.h"
#include "splice.h"
#include "writers.h"

namespace corvane {

std::string FieldNameNotFound(int recordType, const std::string &name) {
  const std::string n = IntToStr(recordType);
  return "Error: Type-" + n + " record with name " + name + " was not found in NIST file.\nUnable to Insert Type" +
         n + " Record";
}

int CheckedField(const TextRecordRules &rules, const FieldDictionary *dict, int first, int32_t fieldNumber,
                 const std::string &name, bool aliases) {
  int field = fieldNumber;
  if (fieldNumber == -1) {
    field = dict ? dict->FindCode(name) : -1;
    if (field < 0 && aliases) field = name == "HPS" ? 9 : name == "VPS" ? 10 : -1;
    if (field < 0) {
      NISTErrorHandler(FieldNameNotFound(rules.recordType, name));
      return -1;
    }
  }
  if (field < first || field >= rules.rows) {
    NISTErrorHandler(fieldNumber == -1 ? FieldNameRefusal(rules.recordType, name)
                                       : FieldNumberRefusal(rules.recordType, fieldNumber));
    return -1;
  }
  return field;
}

bool AddRecordField(BlockBuilder &out, const NistRecord &rec, int field, std::string_view value, uint8_t separator,
                    int64_t headBegin) {
  const FieldTable &grid = rec.Field_Grid;
  // A last record whose LEN falls short of its FS is written with its true length, up to that FS.
  const bool shortLen = rec.Record_Begin_Position == NIST.T1Header.Short_Last_Begin;
  const int32_t length = shortLen ? rec.Record_End_Position - rec.Record_Begin_Position : rec.LEN_Value;
  FieldSpan span{rec.LEN_Begin_Position, rec.LEN_End_Position, length, grid.BeginPosition(field),
                 grid.EndPosition(field)};
  // The record keeps its length when the value keeps its size and the length its digits (no leading zeros).
  const bool sameSize = span.begin < span.end && static_cast<int64_t>(value.size()) == span.end - span.begin - 1 &&
                        span.lenEnd - span.lenBegin - 1 == Digits(length);
  if (!sameSize && RefusedAsPlacedByLength(rec)) return false;
  std::string text;
  if (span.begin == span.end) {
    // Absent: written after the field before it, whose separator becomes GS.
    span.begin = span.end - 1;
    text = static_cast<char>(GS);
    text += FieldTag(rec.RecordType, field);
  }
  text += value;
  return SpliceField(out, span, out.Keep(std::move(text)), separator, -1, headBegin);
}

bool SpliceRecordField(const NistRecord &rec, int field, std::string_view value, uint8_t separator) {
  BlockBuilder out;
  return AddRecordField(out, rec, field, value, separator) && ReplaceTransaction(out);
}

namespace {

// A new IDC for the record the readers reach by idc: written into its field 2 and into its content-list
// entry (the one it was read from, whatever IDC that gives) in one new block, so that both keep naming the
// record. Refused, with nothing changed, when the value is not an IDC the editors write (EditedIdcText) or
// another record or entry of the type has it. The new IDC, or -1 after a refusal.
int64_t ChangeRecordIdc(const NistRecord &rec, int type, int32_t idc, std::string_view value, uint8_t separator) {
  Engine &e = NIST;
  const std::string n = IntToStr(type);
  int64_t newIdc = 0;
  const std::string text = EditedIdcText(value, newIdc);
  if (text.empty()) {
    NISTErrorHandler("Error: Type-" + n + " record IDC (Image Designation Character) = " + std::string(value) +
                     " is not " + EditedIdcRange() + ".\nUnable to Insert Type" + n + " Record");
    return -1;
  }
  // The record's entry, and whether another entry or record of the type has the new IDC.
  const std::string &cnt = e.T1Header.CNT_Text;
  const int32_t place = RecordPlaceByIDC(type, idc);
  std::string_view own;
  bool taken = false;
  ForEachContentEntry(cnt, [&](const ContentEntry &entry) {
    if (entry.readType == type && entry.place == place)
      own = entry.text;
    else if (entry.type == type && entry.Idc() == newIdc)
      taken = true;
    return true;
  });
  for (const auto &other : e.Type(type).List)
    if (other.get() != &rec && IdcNumber(other->IDC_Text) == newIdc) taken = true;
  if (taken && newIdc != idc) {
    NISTErrorHandler("Error: Type-" + n + " record with IDC (Image Designation Character) = " + IntToStr(newIdc) +
                     " is already in NIST file.\nUnable to Insert Type" + n + " Record");
    return -1;
  }
  if (own.find(static_cast<char>(US)) == std::string_view::npos) {  // no entry, or one without its type
    NISTErrorHandler(RecordIdcNotFoundMessage(type, idc));
    return -1;
  }
  // The entry keeps its bytes up to its last US; the IDC after it is the value.
  const size_t at = static_cast<size_t>(own.data() - cnt.data());
  const size_t idcAt = at + own.rfind(static_cast<char>(US)) + 1;
  const std::string list = cnt.substr(0, idcAt) + text + cnt.substr(at + own.size());

  FieldSpan span{};
  uint8_t listSeparator = GS;
  if (!ContentListSpan(span, listSeparator)) return -1;
  const int64_t begin = rec.Record_Begin_Position;
  if (span.end > begin) {
    NISTErrorHandler(kPositionsDoNotFit);
    return -1;
  }
  BlockBuilder out;
  if (!SpliceField(out, span, out.Keep(list), listSeparator, begin) || !AddRecordField(out, rec, 2, text, separator, begin) ||
      !ReplaceTransaction(out))
    return -1;
  return newIdc;
}

}  // namespace

int32_t WriteTextRecordField(const TextRecordRules &rules, int32_t idc, int32_t fieldNumber, const char *fieldNameArg,
                             const char *valueArg) {
  if (!TransactionLoaded()) return 0;
  NIST.NIST_Last_Error_Message = "OK. No error";
  const int type = rules.recordType;
  const std::string fieldName = fieldNameArg ? fieldNameArg : "";
  const std::string_view value = valueArg ? valueArg : "";
  const ContentListPlan plan = PlanNewRecord(type, idc);

  // A minutiae IDC without its image record is looked for like a listed one, and not found.
  if (plan.listed || plan.unlinked) {
    const NistRecord *rec = FindRecordByIDC(type, idc);
    if (!rec) return 0;
    const FieldTable &grid = rec->Field_Grid;
    const int f = CheckedField(rules, grid.Dictionary(), rules.firstExistingField, fieldNumber, fieldName);
    if (f < 0 || !CheckDrawnFieldValue(type, f, value) || ValueHoldsSeparators(value, type)) return 0;
    // A field written after the record's last one takes over its FS.
    const uint8_t separator = SeparatorEndingAt(grid.EndPosition(f));
    if (f == 2) {
      const int64_t newIdc = ChangeRecordIdc(*rec, type, idc, value, separator);
      return newIdc < 0 ? 0 : static_cast<int32_t>(newIdc);
    }
    return SpliceRecordField(*rec, f, value, separator) ? idc : 0;
  }

  if (plan.refused) return 0;
  // Every check before the content list changes; then the list and the record in one new block.
  const int f = CheckedField(rules, rules.newRecordDictionary, 3, fieldNumber, fieldName);
  if (f < 0 || !CheckDrawnFieldValue(type, f, value) || ValueHoldsSeparators(value, type)) return 0;
  BlockBuilder out;
  if (!AddContentListEntry(out, plan)) return 0;
  std::string body(1, static_cast<char>(GS));
  body += FieldTag(type, 2);
  body += IdcText(plan.newIdc);
  body += static_cast<char>(GS);
  body += FieldTag(type, f);
  body += value;
  body += static_cast<char>(FS);
  const std::string head = FieldTag(type, 1);
  out.Own(head + std::to_string(LengthCountingItself(static_cast<int64_t>(head.size() + body.size()))) + body);
  return AddRecord(out, type, plan) ? plan.newIdc : 0;
}

}  // namespace corvane
