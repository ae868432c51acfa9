#include "text_record_writer.h"

#include <string>

#include "content_list.h"
#include "platform.h"
#include "splice.h"
#include "writers.h"

namespace corvane {

std::string FieldNameNotFound(int recordType, const std::string &name) {
  const std::string n = IntToStr(recordType);
  return "Error: Type-" + n + " record with name " + name + " was not found in NIST file.\nUnable to Insert Type" +
         n + " Record";
}

std::string FieldNumberInvalid(int recordType, int32_t fieldNumber) {
  const std::string n = IntToStr(recordType);
  return "Error: Type-" + n + " record with supplied record_field_number " + IntToStr(fieldNumber) +
         " number is invalid.\nUnable to Insert Type" + n + " Record";
}

int CheckedField(const TextRecordRules &rules, const FieldDictionary *dict, int first, int32_t fieldNumber,
                 const std::string &name, bool aliases) {
  int field = fieldNumber;
  if (fieldNumber == -1) {
    field = -1;
    for (int r = 0; dict && r < dict->Rows() && field < 0; ++r)
      if (dict->code[static_cast<size_t>(r)] == name) field = r;
    if (field < 0 && aliases) field = name == "HPS" ? 9 : name == "VPS" ? 10 : -1;
    if (field < 0) {
      NISTErrorHandler(FieldNameNotFound(rules.recordType, name));
      return -1;
    }
  }
  if (field < first || field >= rules.rows) {
    NISTErrorHandler(FieldNumberInvalid(rules.recordType, fieldNumber));
    return -1;
  }
  return field;
}

bool SpliceRecordField(const NistRecord &rec, int field, std::string_view value, uint8_t separator) {
  const FieldTable &grid = rec.Field_Grid;
  FieldSpan span{rec.LEN_Begin_Position, rec.LEN_End_Position, rec.LEN_Value, grid.BeginPosition(field),
                 grid.EndPosition(field)};
  std::string text;
  if (span.begin == span.end) {
    // Absent: written after the field before it, whose separator becomes GS.
    span.begin = span.end - 1;
    text = static_cast<char>(GS);
    text += FieldTag(rec.RecordType, field);
  }
  text += value;
  BlockBuilder out;
  return SpliceField(out, span, text, separator) && ReplaceTransaction(out);
}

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
    if (f < 0 || ValueHoldsSeparators(value, type)) return 0;
    // A field written after the record's last one takes over its FS.
    const uint8_t separator = SeparatorEndingAt(grid.EndPosition(f));
    return SpliceRecordField(*rec, f, value, separator) ? idc : 0;
  }

  if (plan.refused) return 0;
  // Every check before the content list changes; then the list and the record in one new block.
  const int f = CheckedField(rules, rules.newRecordDictionary, 3, fieldNumber, fieldName);
  if (f < 0 || ValueHoldsSeparators(value, type)) return 0;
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
