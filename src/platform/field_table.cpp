#include "field_table.h"

namespace corvane {

namespace {
const std::string kEmpty;
}

FieldTable::FieldTable(DictionaryRef dict) : dict_(std::move(dict)) {
  values_.resize(dict_ ? static_cast<size_t>(dict_->Rows()) : 0);
  if (!values_.empty()) values_[0] = "Value";
}

const std::string &FieldTable::Cell(int col, int row) const {
  if (!ValidRow(row)) return kEmpty;
  switch (col) {
    case kCodeCol: return dict_->code[static_cast<size_t>(row)];
    case kValueCol: return values_[static_cast<size_t>(row)];
    case kDescriptionCol: return dict_->description[static_cast<size_t>(row)];
    default: return kEmpty;
  }
}

void FieldTable::SetValue(int row, std::string text) {
  if (!ValidRow(row)) return;
  values_[static_cast<size_t>(row)] = std::move(text);
}

void FieldTable::ClearValues(bool header) {
  for (size_t i = header ? 0 : 1; i < values_.size(); ++i) values_[i].clear();
}

int FieldTable::FindCode(const std::string &code, int first) const {
  for (int r = first < 0 ? 0 : first; r < RowCount(); ++r)
    if (dict_->code[static_cast<size_t>(r)] == code) return r;
  return -1;
}

}  // namespace corvane
