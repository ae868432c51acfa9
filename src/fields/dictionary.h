// Field dictionaries: the Code and Description columns of every record type's field table.
#pragma once

#include "field_table.h"

namespace corvane {

// Dictionary of record type 2 to 22, 98 or 99. `encodingMode` 0 (traditional) gives row 1 "LEN" /
// "Logical record length", 1 (XML) gives "RCC" / "Record header". Null for any other type.
// Built once per (type, mode) and shared by every table made from it.
DictionaryRef FieldDictionaryFor(int recordType, int encodingMode);

// Type-1 dictionary with `rows` rows (the configured field count + 1 header row).
DictionaryRef Type1FieldDictionary(int rows, int encodingMode);

}  // namespace corvane
