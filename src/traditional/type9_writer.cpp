// The Type-9 (minutiae) record writer: a field of an existing record, or a new record holding one field,
// linked to the image record whose IDC it takes.
#include "content_list.h"
#include "dictionary.h"
#include "platform.h"
#include "splice.h"
#include "writers.h"

namespace corvane {

namespace {

constexpr int kType9Rows = 999;

std::string InvalidNumber(int32_t fieldNumber) {
  return "Error: Type-9 record with supplied record_field_number " + IntToStr(fieldNumber) +
         " number is invalid.\nUnable to Insert Type9 Record";
}

std::string NameNotFound(const std::string &name) {
  return "Error: Type-9 record with name " + name + " was not found in NIST file.\nUnable to Insert Type9 Record";
}

std::string IdcNotFound(int32_t idc) {
  return "Error: Type-9 record with supplied IDC (Image Designation Character) = " + IntToStr(idc) +
         " was not found in NIST file.\nUnable to Read Type-9 Record";
}

// The field a call names: its number, or the first row from the header row on whose code is the name.
// False after reporting an unknown name.
bool ResolveField(const FieldTable &table, int32_t fieldNumber, const std::string &fieldName, int &field) {
  field = fieldNumber == -1 ? table.FindCode(fieldName, 0) : fieldNumber;
  if (fieldNumber == -1 && field < 0) {
    NISTErrorHandler(NameNotFound(fieldName));
    return false;
  }
  return true;
}

int32_t WriteExisting(int32_t idc, int32_t fieldNumber, const std::string &fieldName, std::string_view value) {
  const NistRecord *rec = FindRecordByIDC(9, idc);
  if (!rec) return 0;
  const FieldTable &grid = rec->Field_Grid;
  int f = 0;
  if (!ResolveField(grid, fieldNumber, fieldName, f)) return 0;
  if (f < 2 || f >= kType9Rows) {
    NISTErrorHandler(InvalidNumber(fieldNumber));
    return 0;
  }
  if (ValueHoldsSeparators(value, 9)) return 0;
  FieldSpan span{rec->LEN_Begin_Position, rec->LEN_End_Position, rec->LEN_Value, grid.BeginPosition(f),
                 grid.EndPosition(f)};
  const uint8_t separator = span.end == grid.EndPosition(kType9Rows - 1) ? FS : GS;
  std::string text;
  if (span.begin == span.end) {
    // Absent: written after the field before it, whose separator becomes GS.
    span.begin = span.end - 1;
    text = static_cast<char>(GS);
    text += FieldTag(9, f);
  }
  text += value;
  BlockBuilder out;
  if (!SpliceField(out, span, text, separator) || !ReplaceTransaction(out)) return 0;
  return idc;
}

int32_t WriteNew(int32_t fieldNumber, const std::string &fieldName, std::string_view value,
                 const ContentListPlan &plan) {
  Engine &e = NIST;
  int f = 0;
  if (!ResolveField(FieldTable(FieldDictionaryFor(9, 0)), fieldNumber, fieldName, f)) return 0;
  if (f < 3 || f >= kType9Rows) {
    NISTErrorHandler(InvalidNumber(fieldNumber));
    return 0;
  }
  if (ValueHoldsSeparators(value, 9)) return 0;
  // The content list and the record go into the new bytes together. The counters the list upkeep keeps
  // and the change flag are put back unless the new bytes become the transaction.
  TypeState &t = e.Type(9);
  struct Restore {
    Engine &e;
    TypeState &t;
    int32_t lastIdc = e.Last_IDC, count = t.Number_Of_Records, largest = t.Largest_IDC,
            changed = t.Binary_Has_Changed;
    bool done = false;
    ~Restore() {
      if (done) return;
      e.Last_IDC = lastIdc;
      t.Number_Of_Records = count;
      t.Largest_IDC = largest;
      t.Binary_Has_Changed = changed;
    }
  } restore{e, t};
  BlockBuilder out;
  if (!AddContentListEntry(out, 9, plan)) return 0;
  const std::string body = static_cast<char>(GS) + ("9.002:" + IdcText(plan.newIdc)) + static_cast<char>(GS) +
                           FieldTag(9, f) + std::string(value) + static_cast<char>(FS);
  const int64_t length = LengthCountingItself(static_cast<int64_t>(std::string_view("9.001:").size() + body.size()));
  out.Own("9.001:" + std::to_string(length) + body);
  // The decode makes the Type-9 record objects afresh.
  t.Binary_Has_Changed = 1;
  if (!ReplaceTransaction(out)) return 0;
  restore.done = true;
  return plan.newIdc;
}

}  // namespace

int32_t InsertRecord9TxtField(int32_t idc, int32_t fieldNumber, const char *fieldNameArg, const char *valueArg) {
  if (!TransactionLoaded()) return 0;
  NIST.NIST_Last_Error_Message = "OK. No error";
  const std::string fieldName = fieldNameArg ? fieldNameArg : "";
  const std::string_view value = valueArg ? valueArg : "";
  const ContentListPlan plan = PlanNewRecord(9, idc);
  if (plan.listed) return WriteExisting(idc, fieldNumber, fieldName, value);
  if (plan.refused) {
    // An IDC that no record a minutiae record may describe has.
    if (idc != -1) NISTErrorHandler(IdcNotFound(idc));
    return 0;
  }
  return WriteNew(fieldNumber, fieldName, value, plan);
}

int32_t InsertType9RecordBinaryFieldFromMemory(int32_t idc, const uint8_t *data, int32_t, const char *, int32_t,
                                               int32_t) {
  if (!TransactionLoaded()) return 0;
  NIST.NIST_Last_Error_Message = "OK. No error";
  // A minutiae record holds no image data: only a new empty record can be asked for.
  if (idc == -1 && data == nullptr) return InsertRecord9TxtField(-1, 3, "", "");
  return 1;
}

}  // namespace corvane
