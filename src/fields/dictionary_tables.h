// Compact source data of the field dictionaries, expanded by dictionary.cpp.
#pragma once

#include <span>

namespace corvane::dict {

// Rows `first` to `last` get `code` (or, when null, the row number in decimal) and `description`.
struct Entry {
  int first;
  int last;
  const char *code;
  const char *description;
};

constexpr Entry F(int field, const char *code, const char *description) {
  return {field, field, code, description};
}
constexpr Entry N(int first, int last, const char *description) {
  return {first, last, nullptr, description};
}

// One record type's table: `rows` rows including the header row. `base` entries are applied first, then
// `entries`, later entries overriding earlier ones. `xml` is applied on top in encoding mode 1; `otherMode`
// in any mode other than 0 and 1 (empty: such modes read as mode 0).
struct TableDef {
  int rows;
  const TableDef *base;
  std::span<const Entry> entries;
  std::span<const Entry> xml;
  std::span<const Entry> otherMode;
};

// Table definition of record type 2 to 22, 98 or 99; null for any other type.
const TableDef *TableFor(int recordType);
// Type-1 rows; the row count comes from the settings.
const TableDef &Type1Table();

}  // namespace corvane::dict
