// In-memory field tables: three text columns ("Code", "Value", "Description"), one row per field number.
// The Code and Description columns come from a shared, immutable dictionary; only Value cells are stored per table.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace corvane {

struct FieldDictionary {
  std::vector<std::string> code;         // code[row]; row 0 holds the header "Code"
  std::vector<std::string> description;  // description[row]; row 0 holds the header "Description"
  int Rows() const { return static_cast<int>(code.size()); }
};
using DictionaryRef = std::shared_ptr<const FieldDictionary>;

class FieldTable {
 public:
  static constexpr int kCodeCol = 0, kValueCol = 1, kDescriptionCol = 2;

  FieldTable() = default;
  explicit FieldTable(DictionaryRef dict);

  int RowCount() const { return dict_ ? dict_->Rows() : 0; }
  int ColCount() const { return 3; }
  bool ValidRow(int row) const { return row >= 0 && row < RowCount(); }

  // Cell text; an out-of-range cell reads as "".
  const std::string &Cell(int col, int row) const;
  const std::string &Code(int row) const { return Cell(kCodeCol, row); }
  const std::string &Value(int row) const { return Cell(kValueCol, row); }
  const std::string &Description(int row) const { return Cell(kDescriptionCol, row); }

  // Sets a Value cell (row 0 holds the column header "Value"); rows outside the table are ignored.
  void SetValue(int row, std::string text);
  // Empties every Value cell below the header, and the header cell too when asked.
  void ClearValues(bool header = false);
  // First row from `first` whose Code equals `code`, or -1.
  int FindCode(const std::string &code, int first = 1) const;

  const DictionaryRef &Dictionary() const { return dict_; }

 private:
  DictionaryRef dict_;
  std::vector<std::string> values_;  // grows to the highest row set; rows past its end are empty
};

}  // namespace corvane
