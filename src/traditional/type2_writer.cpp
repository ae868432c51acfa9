// The Type-2 record writer: a field of an existing record, or a new record holding one field.
#include "text_record_writer.h"
#include "writers.h"

namespace corvane {

int32_t InsertRecord2TxtField(int32_t idc, int32_t fieldNumber, const char *fieldName, const char *value) {
  // The template's mnemonics (16384 rows) name the fields of a new record.
  const TextRecordRules rules{2, 16384, 2, NIST.StringGridInternal2_Template.get()};
  return WriteTextRecordField(rules, idc, fieldNumber, fieldName, value);
}

}  // namespace corvane
