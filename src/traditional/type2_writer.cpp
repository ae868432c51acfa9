// The Type-2 record writer: a field of an existing record, or a new record holding one field.
#include "content_list.h"
#include "platform.h"
#include "splice.h"
#include "writers.h"

namespace corvane {

namespace {

constexpr int kType2Rows = 16384;

std::string InvalidNumber(int32_t fieldNumber) {
  return "Error: Type-2 record with supplied record_field_number " + IntToStr(fieldNumber) +
         " number is invalid.\nUnable to Insert Type2 Record";
}

std::string NameNotFound(const std::string &name) {
  return "Error: Type-2 record with name " + name + " was not found in NIST file.\nUnable to Insert Type2 Record";
}

int32_t WriteExisting(int32_t idc, int32_t fieldNumber, const std::string &fieldName, std::string_view value) {
  const NistRecord *rec = FindRecordByIDC(2, idc);
  if (!rec) return 0;
  const FieldTable &grid = rec->Field_Grid;
  int r = fieldNumber;
  if (fieldNumber == -1) {
    r = grid.FindCode(fieldName, 0);
    if (r < 0) {
      NISTErrorHandler(NameNotFound(fieldName));
      return 0;
    }
  }
  if (r < 2 || r >= grid.RowCount()) {
    NISTErrorHandler(InvalidNumber(fieldNumber));
    return 0;
  }
  if (ValueHoldsSeparators(value, 2)) return 0;
  FieldSpan span{rec->LEN_Begin_Position, rec->LEN_End_Position, rec->LEN_Value, grid.BeginPosition(r),
                 grid.EndPosition(r)};
  const uint8_t separator = span.end == grid.EndPosition(kType2Rows - 1) ? FS : GS;
  std::string text;
  if (span.begin == span.end) {
    span.begin = span.end - 1;
    text = static_cast<char>(GS);
    text += FieldTag(2, r);
  }
  text += value;
  BlockBuilder out;
  if (!SpliceField(out, span, text, separator) || !ReplaceTransaction(out)) return 0;
  return idc;
}

int32_t WriteNew(int32_t fieldNumber, const std::string &fieldName, std::string_view value,
                 const ContentListPlan &plan) {
  Engine &e = NIST;
  int r = fieldNumber;
  if (fieldNumber == -1) {
    r = FieldTable(e.StringGridInternal2_Template).FindCode(fieldName, 0);
    if (r < 0) {
      NISTErrorHandler(NameNotFound(fieldName));
      return 0;
    }
  }
  if (r < 3 || r >= kType2Rows) {
    NISTErrorHandler(InvalidNumber(fieldNumber));
    return 0;
  }
  if (ValueHoldsSeparators(value, 2)) return 0;
  // The content list and the record go into the new bytes together.
  BlockBuilder out;
  if (!AddContentListEntry(out, 2, plan)) return 0;
  const std::string body = static_cast<char>(GS) + ("2.002:" + IdcText(plan.newIdc)) + static_cast<char>(GS) +
                           FieldTag(2, r) + std::string(value) + static_cast<char>(FS);
  const int64_t length = LengthCountingItself(static_cast<int64_t>(std::string_view("2.001:").size() + body.size()));
  out.Own("2.001:" + std::to_string(length) + body);
  e.Type(2).Binary_Has_Changed = 1;
  if (!ReplaceTransaction(out)) {
    e.Type(2).Binary_Has_Changed = 0;
    return 0;
  }
  return plan.newIdc;
}

}  // namespace

int32_t InsertRecord2TxtField(int32_t idc, int32_t fieldNumber, const char *fieldNameArg, const char *valueArg) {
  if (!TransactionLoaded()) return 0;
  NIST.NIST_Last_Error_Message = "OK. No error";
  const std::string fieldName = fieldNameArg ? fieldNameArg : "";
  const std::string_view value = valueArg ? valueArg : "";
  const ContentListPlan plan = PlanNewRecord(2, idc);
  if (plan.listed) return WriteExisting(idc, fieldNumber, fieldName, value);
  if (plan.refused) return 0;
  return WriteNew(fieldNumber, fieldName, value, plan);
}

}  // namespace corvane
