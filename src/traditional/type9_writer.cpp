// The Type-9 (minutiae) record writer: a field of an existing record, or a new record holding one field,
// linked to the image record whose IDC it takes.
#include "dictionary.h"
#include "text_record_writer.h"
#include "writers.h"

namespace corvane {

int32_t InsertRecord9TxtField(int32_t idc, int32_t fieldNumber, const char *fieldName, const char *value) {
  // A new record takes the IDC of the image record it describes (the content list's link rule).
  const TextRecordRules rules{9, 999, 2, FieldDictionaryFor(9, 0).get()};
  return WriteTextRecordField(rules, idc, fieldNumber, fieldName, value);
}

int32_t InsertType9RecordBinaryFieldFromMemory(int32_t idc, const uint8_t *data, int32_t size, const char *,
                                               int32_t, int32_t) {
  if (!TransactionLoaded()) return 0;
  NIST.NIST_Last_Error_Message = "OK. No error";
  // A minutiae record holds no image data (the dispatcher refuses it): only a new empty record can be asked
  // for.
  if (idc == -1 && data == nullptr) return InsertRecord9TxtField(-1, 3, "", "");
  // A held record is not emptied by a call without data.
  if (HeldRecordByIDC(9, idc) && RefusedAsNoImageData(9, idc, data, size)) return 0;
  return 1;
}

}  // namespace corvane
