// Field dictionaries: the Code and Description columns of every record type's field table.
#pragma once

#include "field_table.h"

namespace corvane {

// Dictionary of record type 2 to 22, 98 or 99. `encodingMode` 0 (traditional) gives row 1 "LEN" /
// "Logical record length", 1 (XML) gives "RCC" / "Record header". Any other mode reads as 0, except in
// the Type-2 template, where row 1 then keeps its generic "1" / "User-defined field". Null for any other type.
// Built once per (type, mode) and shared by every table made from it.
DictionaryRef FieldDictionaryFor(int recordType, int encodingMode);

// The label of the block of Type-9 fields that field `field` belongs to, among the Type-9 dictionary's labels
// (1 for its first): a vendor's feature set from 13 to 175, "U (Unknown Vendor)" from 176 on; 0 below 13.
inline int Type9BlockLabel(int field) {
  if (field < 13) return 0;
  if (field <= 30) return 1;
  if (field <= 55) return 2;
  if (field <= 70) return 3;
  if (field <= 99) return 4;
  if (field <= 125) return 5;
  if (field <= 150) return 6;
  return field <= 175 ? 7 : 8;
}

// Bounds of the Type-1 row count (the configured field count + 1 header row).
inline constexpr int kType1MinRows = 19;
inline constexpr int kType1MaxRows = 1025;

// Type-1 dictionary with `rows` rows, clamped to [kType1MinRows, kType1MaxRows]. Rows 1 to 18 are labelled;
// rows beyond carry no labels. In mode 1 row 1 reads "RCC" / "Record header", and the descriptions of 1.003
// and 1.015 read "Transaction content" and "Character encoding". Built once per (rows, mode).
DictionaryRef Type1FieldDictionary(int rows, int encodingMode);

}  // namespace corvane
