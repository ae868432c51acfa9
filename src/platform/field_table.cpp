#include "field_table.h"

namespace corvane {

namespace {
const std::string kEmpty;
}

FieldTable::FieldTable(DictionaryRef dict) : dict_(std::move(dict)) {
  if (RowCount() > 0) values_.assign(1, "Value");
}

const std::string &FieldTable::Cell(int col, int row) const {
  if (!ValidRow(row)) return kEmpty;
  switch (col) {
    case kCodeCol: return dict_->code[static_cast<size_t>(row)];
    case kValueCol: return static_cast<size_t>(row) < values_.size() ? values_[static_cast<size_t>(row)] : kEmpty;
    case kDescriptionCol: return dict_->description[static_cast<size_t>(row)];
    default: return kEmpty;
  }
}

void FieldTable::SetValue(int row, std::string text) {
  if (!ValidRow(row)) return;
  if (static_cast<size_t>(row) >= values_.size()) {
    if (text.empty()) return;
    values_.resize(static_cast<size_t>(row) + 1);
  }
  values_[static_cast<size_t>(row)] = std::move(text);
}

void FieldTable::ClearValues(bool header) {
  if (values_.empty()) return;
  values_.resize(1);
  if (header) values_[0].clear();
}

int FieldTable::FindCode(const std::string &code, int first) const {
  for (int r = first < 0 ? 0 : first; r < RowCount(); ++r)
    if (dict_->code[static_cast<size_t>(r)] == code) return r;
  return -1;
}

}  // namespace corvane
