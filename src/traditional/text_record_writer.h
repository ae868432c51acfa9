// The one writer of a text field of a tagged record (Types 2, 9 and 10 to 99): spliced into the record that
// the content list names, or a new record holding its length, its IDC and this one field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine.h"
#include "splice.h"

namespace corvane {

struct TextRecordRules {
  int recordType;
  int rows;                     // rows of the type's field table; field 999 is never a text field
  int firstExistingField;       // the lowest field an existing record may have written (2 or 3)
  const FieldDictionary *newRecordDictionary;  // mnemonics of a new record's fields
};

// The record's IDC (the new one for a new record); 0 after a refusal, with nothing changed.
int32_t WriteTextRecordField(const TextRecordRules &rules, int32_t idc, int32_t fieldNumber, const char *fieldName,
                             const char *value);

// The field a call names (its number, or the first field whose mnemonic is the name; with `aliases`, "HPS" and
// "VPS" name fields 9 and 10 where no row has them), checked against [first, rules.rows); -1 after reporting,
// the refusal naming what the call gave.
int CheckedField(const TextRecordRules &rules, const FieldDictionary *dict, int first, int32_t fieldNumber,
                 const std::string &name, bool aliases = false);
// Adds to `out` the held transaction from `headBegin` on, with field `field` of an existing record replaced
// (or inserted after the field before it).
bool AddRecordField(BlockBuilder &out, const NistRecord &rec, int field, std::string_view value, uint8_t separator,
                    int64_t headBegin = 0);
// The same, the result made the transaction.
bool SpliceRecordField(const NistRecord &rec, int field, std::string_view value, uint8_t separator);

// The refusal of a name that no field of the type has.
std::string FieldNameNotFound(int recordType, const std::string &name);

}  // namespace corvane
