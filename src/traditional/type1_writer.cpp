// The Type-1 field writer.
#include "content_list.h"
#include "edit_rules.h"
#include "platform.h"
#include "text_record_writer.h"
#include "splice.h"
#include "writers.h"

namespace corvane {

// Answers false when the value holds neither separator; otherwise it reports once, naming the
// record type, and answers true so callers stop.
bool ValueHoldsSeparators(std::string_view value, int recordType) {
  if (value.find_first_of("\x1C\x1D") == std::string_view::npos) return false;
  const std::string n = IntToStr(recordType);
  NISTErrorHandler("Error: Type-" + n + " record field value must not contain GS or FS separators.\nUnable to Insert Type" +
                   n + " Record");
  return true;
}

int32_t InsertRecord1TxtField(int32_t fieldNumber, const char *fieldNameArg, const char *valueArg) {
  if (!TransactionLoaded()) return 0;
  Engine &e = NIST;
  e.NIST_Last_Error_Message = "OK. No error";
  const std::string fieldName = fieldNameArg ? fieldNameArg : "";
  const std::string_view value = valueArg ? valueArg : "";
  const FieldTable &grid = e.StringGridInternal1;
  const int rows = grid.RowCount();
  // Field -1 means lookup by mnemonic; any other negative, 0, 1, 3, or a number at or past the
  // table's row count is refused (with 20 rows, 19 passes and 20 fails).
  if (fieldNumber != -1 && (fieldNumber < -1 || fieldNumber == 0 || fieldNumber == 1 || fieldNumber == 3 ||
                            fieldNumber >= rows)) {
    NISTErrorHandler(FieldNumberRefusal(1, fieldNumber));
    return 0;
  }
  int f = fieldNumber;
  if (fieldNumber == -1) {
    f = grid.FindCode(fieldName);
    if (f < 0) {
      NISTErrorHandler(FieldNameNotFound(1, fieldName));
      return 0;
    }
    // A mnemonic can still resolve to field 1 or 3, so the same fields are refused after the
    // lookup.
    if (f == 1 || f == 3) {
      NISTErrorHandler(FieldNameRefusal(1, fieldName));
      return 0;
    }
  }
  if (ValueHoldsSeparators(value, 1) || RefusedAsUnmeasured()) return 0;

  const T_T1 &h = e.T1Header;
  // The LEN field's span and the record's length travel with the field's span.
  FieldSpan span{h.LEN_Begin_Position, h.LEN_End_Position, Type1Length(), grid.BeginPosition(f), grid.EndPosition(f)};
  // The separator now ending the field is written back after the new value.
  const uint8_t separator = SeparatorEndingAt(span.end);
  std::string text;
  if (span.begin == span.end) {
    // Absent: written after the field before it, whose separator becomes GS.
    span.begin = span.end - 1;
    text = static_cast<char>(GS);
    text += FieldTag(1, f, TwoDigitType1Tags());
  }
  text += value;
  BlockBuilder out;
  // The transaction is replaced only after the splice has succeeded.
  if (!SpliceField(out, span, text, separator) || !ReplaceTransaction(out)) return 0;
  return 1;
}

}  // namespace corvane
