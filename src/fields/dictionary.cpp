// Field dictionaries, each built at its first use and kept for the process (docs/life.md).
#include "dictionary.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "dictionary_tables.h"
#include "lasting.h"

namespace corvane {
namespace {

using dict::Entry;
using dict::TableDef;

// Encoding variants of a table: 0 traditional, 1 XML, 2 any other mode (only where the table defines one).
int VariantFor(const TableDef &def, int encodingMode) {
  if (encodingMode == 1) return 1;
  if (encodingMode != 0 && !def.otherMode.empty()) return 2;
  return 0;
}

// Gives the rows of `entries` their codes (null: the row's number) and descriptions.
void Apply(std::span<const Entry> entries, FieldDictionary &d, std::vector<const char *> &code) {
  const int rows = d.Rows();
  for (const Entry &e : entries) {
    const std::string_view description = e.description;
    for (int f = std::max(e.first, 1); f <= e.last && f < rows; ++f) {
      const auto row = static_cast<size_t>(f);
      code[row] = e.code;
      d.description[row] = description;
    }
  }
}

void ApplyTable(const TableDef &def, FieldDictionary &d, std::vector<const char *> &code) {
  if (def.base) ApplyTable(*def.base, d, code);
  Apply(def.entries, d, code);
}

// The Type-9 labels by block, in the order Type9BlockLabel numbers them.
constexpr std::string_view kType9Labels[] = {"U (IAFIS)", "U (Cogent Systems)", "U (Motorola)", "U (Sagem Morpho)",
                                             "U (NEC)",   "U (M1-378)",         "U (Identix)",  "U (Unknown Vendor)"};

DictionaryRef Build(const TableDef &def, int rows, int variant, std::span<const std::string_view> labels = {}) {
  auto d = std::make_shared<FieldDictionary>();
  d->labels = labels;
  // The codes are kept in the dictionary's lines alone, the descriptions as views of the tables' texts: a
  // dictionary of 16,384 rows (Type 2's, made at the first call) takes some 0.4 MiB.
  std::vector<const char *> code(static_cast<size_t>(rows), "");
  d->description.assign(static_cast<size_t>(rows), std::string_view());
  d->description[0] = "Description";
  ApplyTable(def, *d, code);
  if (variant == 1) Apply(def.xml, *d, code);
  if (variant == 2) Apply(def.otherMode, *d, code);
  d->BuildLines(code);
  return d;
}

// Slot of a record type in the cache: 2..22 then 98, 99; -1 for none.
int TypeSlot(int recordType) {
  if (recordType >= 2 && recordType <= 22) return recordType - 2;
  if (recordType == 98) return 21;
  if (recordType == 99) return 22;
  return -1;
}
constexpr int kTypeSlots = 23;
constexpr int kVariants = 3;

}  // namespace

DictionaryRef FieldDictionaryFor(int recordType, int encodingMode) {
  const TableDef *def = dict::TableFor(recordType);
  const int slot = TypeSlot(recordType);
  if (!def || slot < 0) return nullptr;
  const int variant = VariantFor(*def, encodingMode);
  // Process-wide, as the library is called from one thread at a time; a build that fails leaves its slot
  // empty for the next call.
  static Lasting<std::array<DictionaryRef, kTypeSlots * kVariants>> cache;
  DictionaryRef &d = (*cache)[static_cast<size_t>(slot * kVariants + variant)];
  if (!d) d = Build(*def, def->rows, variant, recordType == 9 ? kType9Labels : std::span<const std::string_view>());
  return d;
}

DictionaryRef Type1FieldDictionary(int rows, int encodingMode) {
  rows = std::clamp(rows, kType1MinRows, kType1MaxRows);
  const TableDef &def = dict::Type1Table();
  const int variant = VariantFor(def, encodingMode);
  static Lasting<std::map<std::pair<int, int>, DictionaryRef>> cache;
  DictionaryRef &d = (*cache)[{rows, variant}];
  if (!d) d = Build(def, rows, variant);
  return d;
}

}  // namespace corvane
