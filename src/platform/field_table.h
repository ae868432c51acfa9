// In-memory field tables: three text columns ("Code", "Value", "Description"), one row per field number.
// The Code and Description columns come from a shared, immutable dictionary. A table stores only the rows
// that hold something, in row order: a value is either a span of the transaction block (see SetSpanSource)
// or a text of its own, and a row read from a transaction also keeps the field's position in the block.
// A table's own texts share one block of storage.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_block.h"

namespace corvane {

// A byte with its ASCII letter upper-cased: field names are taken so in any case.
constexpr char UpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `name`, its ASCII letters upper-cased, equals `upper`; compared in place.
constexpr bool SameUpperAscii(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (UpperAsciiChar(name[i]) != upper[i]) return false;
  return true;
}

struct FieldDictionary {
  // description[row], texts that outlive the dictionary (the program's constants); row 0 holds the header.
  std::vector<std::string_view> description;
  // "code,\n" for every row from 1, and where each row's line starts (one more entry for the end): the
  // whole-record text of a table with no values, from which a record's text is assembled, and where each
  // row's code is kept.
  std::string emptyLines;
  std::vector<uint32_t> lineStart;
  // Texts a table may show over a row's value (SetLabel), constants of the program: Type 9's vendor labels.
  std::span<const std::string_view> labels;
  int Rows() const { return static_cast<int>(description.size()); }
  // The row's code; row 0 holds the column header "Code", which names no field.
  std::string_view Code(int row) const {
    if (row == 0) return "Code";
    const auto r = static_cast<size_t>(row);
    return std::string_view(emptyLines).substr(lineStart[r], lineStart[r + 1] - lineStart[r] - 2);
  }
  // Makes the lines from each row's code (code[row] for rows 1 on, one per row of `description`), and the code
  // lookup: a null code stands for the row's number in decimal.
  void BuildLines(const std::vector<const char *> &code);

  // First row from `first` (row 1 at the least: the header names no field) whose code equals `name` (with
  // `upper`, `name` with its ASCII letters upper-cased), or -1.
  int FindCode(std::string_view name, int first = 1, bool upper = false) const;
  // The row a field name chooses: the first from row 1 whose code equals it; with `anyCase`, when none does and
  // the name holds a lower-case ASCII letter, the first whose code equals it upper-cased. -1 when none.
  int FindName(std::string_view name, bool anyCase) const;

 private:
  // The first row of each code other than a row's own number, open-addressed by the code's hash (0: an empty
  // slot; a power of two of slots, at least half of them empty). A row named by its number is found by it.
  std::vector<uint32_t> codeSlots_;
  size_t longestCode_ = 0;
  bool lowerCaseCodes_ = false;  // some code from row 1 holds a lower-case ASCII letter
};
using DictionaryRef = std::shared_ptr<const FieldDictionary>;

// The block that span values refer to (the engine's transaction bytes). Spans are checked against its
// current size when read, so a span never reads outside it.
void SetSpanSource(const ByteBlock *block);

class FieldTable {
 public:
  static constexpr int kCodeCol = 0, kValueCol = 1, kDescriptionCol = 2;

  FieldTable() = default;
  FieldTable(FieldTable &&) noexcept = default;
  FieldTable &operator=(FieldTable &&) noexcept = default;
  // The dictionary must outlive the table: dictionaries are built once and kept for the process's life.
  explicit FieldTable(const DictionaryRef &dict);

  int RowCount() const { return dict_ ? dict_->Rows() : 0; }
  int ColCount() const { return 3; }
  bool ValidRow(int row) const { return row >= 0 && row < RowCount(); }

  // Cell text; an out-of-range cell reads as "". Valid until the table or the block changes.
  std::string_view Cell(int col, int row) const;
  std::string_view Code(int row) const { return Cell(kCodeCol, row); }
  std::string_view Value(int row) const { return Cell(kValueCol, row); }
  // The row's value as the table holds it, the label SetLabel shows over it aside.
  std::string_view HeldValue(int row) const;
  std::string_view Description(int row) const { return Cell(kDescriptionCol, row); }

  // Sets a Value cell to a text of its own (row 0 holds the column header "Value"); rows outside the table
  // are ignored. A position already recorded for the row is kept. `text` may be a cell of this table.
  void SetValue(int row, std::string_view text);
  // Shows the dictionary's label `label` (1 for its first) as row `row`'s value, over what the row holds, which
  // HeldValue still gives; the row is made present, without a position, when absent. Costs no text of the
  // table's own. Label 0 ends it, and so do a value SetValue gives the row, ClearValues and Reuse (SetSpan does
  // not: a reader that gives the row a span ends the label itself). A label outside the dictionary's is not shown.
  void SetLabel(int row, int label);
  // Sets a Value cell to the block bytes [begin, begin + length) and records the field's position
  // [begin, end) (end is just past its separator).
  void SetSpan(int row, int32_t begin, int32_t length, int32_t end);
  // Forgets every recorded position; values stay.
  void ClearPositions();
  // Empties every Value cell below the header, and the header cell too when asked; the table has no base.
  void ClearValues(bool header = false);
  // Empties every Value cell below the header and unbinds the base, keeping the storage for the next values;
  // the table takes `dict` as its dictionary.
  void Reuse(const DictionaryRef &dict);
  // Gives `into` (a table of the same dictionary) this table's values that differ from base's for their row,
  // positions along, and makes `base` answer for the Value cells of the rows `into` then holds nothing for
  // (below the header): a record keeps what it holds, while the values every record of its kind reads as
  // (base) are kept once. This table is left empty (as after Reuse). `base` must outlive `into`, and changes
  // to `into` afterwards go to its own values.
  void MoveDifferencesTo(FieldTable &into, const FieldTable *base);
  // Replaces every span value by a copy of its text (before the block it refers to goes away).
  void OwnSpans();
  void Reserve(size_t rows) { entries_.reserve(rows); }
  void Swap(FieldTable &other) noexcept {
    std::swap(dict_, other.dict_);
    entries_.swap(other.entries_);
    std::swap(texts_.data, other.texts_.data);
    std::swap(texts_.size, other.texts_.size);
    std::swap(texts_.capacity, other.texts_.capacity);
    std::swap(base_, other.base_);
    std::swap(garbage_, other.garbage_);
    std::swap(header_, other.header_);
    std::swap(label_, other.label_);
    std::swap(labelRow_, other.labelRow_);
  }
  // Releases spare capacity once a record is read.
  void Shrink();
  // Lets the own texts' block go when it is larger than `bytes`; for an empty table (after Reuse or
  // MoveDifferencesTo) that is reused from record to record.
  void ReleaseTextsOver(size_t bytes) {
    if (texts_.capacity > bytes) texts_ = Texts();
  }
  // First row from `first` (from row 1 at the least) whose Code equals `code`, or -1.
  int FindCode(std::string_view code, int first = 1) const { return dict_ ? dict_->FindCode(code, first) : -1; }

  // Position of a field: its own when recorded, else an empty span at the end of the nearest field before
  // it with a recorded position (0 when there is none).
  int32_t BeginPosition(int row) const;
  int32_t EndPosition(int row) const;

  const FieldDictionary *Dictionary() const { return dict_; }

  // The whole-record text into `out`, in one allocation: "code,value\n" for every row from 1 (the base's
  // value for rows without one of their own).
  void ExportLines(std::string &out) const;

  // Present rows in row order.
  struct Entry {
    int32_t row;
    int32_t begin = -1, end = -1;  // recorded position, -1 when none
    int32_t value = 0;             // >= 0: span length from `begin`; < 0: own text at ~value in `texts_`
  };
  const std::vector<Entry> &Entries() const { return entries_; }

 private:
  // The row's entry, or where it would go.
  std::vector<Entry>::const_iterator Find(int row) const;
  Entry &At(int row);  // the row's entry, made when absent
  std::string_view ValueOf(const Entry &e) const;
  std::string_view OwnText(int32_t value) const;
  // Gives `e` the own text `text` (not a view into texts_), in place when it fits the text it replaces.
  void SetOwn(Entry &e, std::string_view text);
  int32_t AddOwn(std::string_view text);  // appended; the entry value that refers to it
  void Compact();                         // drops the texts no entry refers to

  const FieldDictionary *dict_ = nullptr;
  std::vector<Entry> entries_;
  // Own texts, each a 4-byte length followed by its bytes; `garbage_` bytes of them are no longer referred to.
  // Kept small: a table is part of every record.
  struct Texts {
    std::unique_ptr<char[]> data;
    uint32_t size = 0, capacity = 0;
    Texts() = default;
    Texts(Texts &&other) noexcept { *this = std::move(other); }
    Texts &operator=(Texts &&other) noexcept {
      data = std::move(other.data);
      size = std::exchange(other.size, 0);
      capacity = std::exchange(other.capacity, 0);
      return *this;
    }
    void Reserve(size_t bytes);  // exactly this capacity, at least
    void Append(const void *bytes, size_t count);
    bool Holds(const char *p) const;  // p points into the texts
  };
  Texts texts_;
  const FieldTable *base_ = nullptr;  // answers for rows without an entry, when set
  uint32_t garbage_ = 0;
  bool header_ = false;
  // The label shown over row labelRow_'s value (SetLabel); row 0, the header's, for none. They fill what the
  // members above leave of the table's last word.
  uint8_t label_ = 0;
  uint16_t labelRow_ = 0;
};

}  // namespace corvane
