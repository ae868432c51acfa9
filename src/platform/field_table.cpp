#include "field_table.h"

#include <algorithm>

namespace corvane {

namespace {
const ByteBlock *span_source = nullptr;
constexpr std::string_view kValueHeader = "Value";
}  // namespace

void SetSpanSource(const ByteBlock *block) { span_source = block; }

void FieldDictionary::BuildLines() {
  size_t total = 0;
  for (size_t r = 1; r < code.size(); ++r) total += code[r].size() + 2;
  emptyLines.clear();
  emptyLines.reserve(total);
  lineStart.assign(code.size() + 1, 0);
  for (size_t r = 1; r < code.size(); ++r) {
    lineStart[r] = static_cast<uint32_t>(emptyLines.size());
    emptyLines += code[r];
    emptyLines += ",\n";
  }
  lineStart[code.size()] = static_cast<uint32_t>(emptyLines.size());
  if (!code.empty()) lineStart[0] = 0;
}

FieldTable::FieldTable(const DictionaryRef &dict) : dict_(dict.get()), header_(RowCount() > 0) {}

int32_t FieldTable::AddOwned(std::string text) {
  if (!owned_) owned_ = std::make_unique<std::vector<std::string>>();
  owned_->push_back(std::move(text));
  return ~static_cast<int32_t>(owned_->size() - 1);
}

std::vector<FieldTable::Entry>::const_iterator FieldTable::Find(int row) const {
  return std::lower_bound(entries_.begin(), entries_.end(), row,
                          [](const Entry &e, int r) { return e.row < r; });
}

FieldTable::Entry &FieldTable::At(int row) {
  // Fields mostly arrive in row order: appending is the common case.
  if (entries_.empty() || entries_.back().row < row) return entries_.emplace_back(Entry{row});
  auto it = entries_.begin() + (Find(row) - entries_.cbegin());
  if (it != entries_.end() && it->row == row) return *it;
  return *entries_.insert(it, Entry{row});
}

std::string_view FieldTable::ValueOf(const Entry &e) const {
  if (e.value < 0) return (*owned_)[static_cast<size_t>(~e.value)];
  if (!span_source || e.begin < 0) return {};
  const int64_t size = static_cast<int64_t>(span_source->size());
  const int64_t begin = std::min<int64_t>(e.begin, size);
  const int64_t end = std::min<int64_t>(begin + e.value, size);
  return {reinterpret_cast<const char *>(span_source->data()) + begin, static_cast<size_t>(end - begin)};
}

std::string_view FieldTable::Cell(int col, int row) const {
  if (!ValidRow(row)) return {};
  switch (col) {
    case kCodeCol: return dict_->code[static_cast<size_t>(row)];
    case kDescriptionCol: return dict_->description[static_cast<size_t>(row)];
    case kValueCol: {
      if (row == 0) return header_ ? kValueHeader : std::string_view();
      auto it = Find(row);
      if (it != entries_.end() && it->row == row) return ValueOf(*it);
      return base_ ? base_->Value(row) : std::string_view();
    }
    default: return {};
  }
}

void FieldTable::SetValue(int row, std::string text) {
  if (!ValidRow(row)) return;
  if (row == 0) {
    header_ = text == kValueHeader;
    return;
  }
  Entry &e = At(row);
  if (e.value < 0) {
    Owned(e.value) = std::move(text);
  } else {
    e.value = AddOwned(std::move(text));
  }
}

void FieldTable::SetSpan(int row, int32_t begin, int32_t length, int32_t end) {
  if (row <= 0 || row >= RowCount()) return;
  Entry &e = At(row);
  e.begin = begin;
  e.end = end;
  e.value = std::max(length, 0);  // an owned text it replaces stays in `owned_` until the table is cleared
}

void FieldTable::ClearPositions() {
  // A row without a position whose value is a span would lose its text: keep such texts.
  for (Entry &e : entries_) {
    if (e.value >= 0 && e.begin >= 0) e.value = AddOwned(std::string(ValueOf(e)));
    e.begin = e.end = -1;
  }
}

void FieldTable::ClearValues(bool header) {
  entries_.clear();
  owned_.reset();
  base_ = nullptr;
  if (header) header_ = false;
}

void FieldTable::Reuse(const DictionaryRef &dict) {
  dict_ = dict.get();
  entries_.clear();
  if (owned_) owned_->clear();
  base_ = nullptr;
  header_ = RowCount() > 0;
}

void FieldTable::MoveDifferencesTo(FieldTable &into, const FieldTable *base) {
  // What `into` keeps, with the texts it needs, in exact sizes.
  auto same = [&](const Entry &e) { return e.begin < 0 && ValueOf(e) == (base ? base->Value(e.row) : std::string_view()); };
  size_t keptCount = 0, textCount = 0;
  for (const Entry &e : entries_)
    if (!same(e)) {
      ++keptCount;
      if (e.value < 0) ++textCount;
    }
  std::vector<Entry> kept;
  std::vector<std::string> texts;
  kept.reserve(keptCount);
  texts.reserve(textCount);
  for (const Entry &own : entries_) {
    if (same(own)) continue;
    Entry e = own;
    if (e.value < 0) {
      texts.push_back(std::move(Owned(e.value)));
      e.value = ~static_cast<int32_t>(texts.size() - 1);
    }
    kept.push_back(e);
  }
  into.entries_.swap(kept);
  if (texts.empty()) into.owned_.reset();
  else into.owned_ = std::make_unique<std::vector<std::string>>(std::move(texts));
  into.base_ = base;
  entries_.clear();
  if (owned_) owned_->clear();
  base_ = nullptr;
}

void FieldTable::OwnSpans() {
  for (Entry &e : entries_) {
    if (e.value < 0) continue;
    e.value = AddOwned(std::string(ValueOf(e)));
  }
}

void FieldTable::Shrink() {
  if (entries_.capacity() > entries_.size() + 4) entries_.shrink_to_fit();
  if (owned_ && owned_->capacity() > owned_->size()) owned_->shrink_to_fit();
}

int FieldTable::FindCode(std::string_view code, int first) const {
  for (int r = first < 0 ? 0 : first; r < RowCount(); ++r)
    if (dict_->code[static_cast<size_t>(r)] == code) return r;
  return -1;
}

int32_t FieldTable::BeginPosition(int row) const {
  auto it = std::upper_bound(entries_.begin(), entries_.end(), row, [](int r, const Entry &e) { return r < e.row; });
  while (it != entries_.begin()) {
    --it;
    if (it->begin >= 0) return it->row == row ? it->begin : it->end;
  }
  return 0;
}

int32_t FieldTable::EndPosition(int row) const {
  auto it = std::upper_bound(entries_.begin(), entries_.end(), row, [](int r, const Entry &e) { return r < e.row; });
  while (it != entries_.begin()) {
    --it;
    if (it->begin >= 0) return it->end;
  }
  return 0;
}

void FieldTable::ExportLines(std::string &out) const {
  out.clear();
  if (RowCount() <= 1) return;
  const FieldDictionary &d = *dict_;
  const std::string_view lines = d.emptyLines;
  // Visits every row's value in row order: own entries, and the base's for rows without one.
  auto forEachValue = [&](auto &&visit) {
    const std::vector<Entry> none;
    const std::vector<Entry> &other = base_ ? base_->entries_ : none;
    auto own = entries_.begin();
    auto theirs = other.begin();
    while (own != entries_.end() || theirs != other.end()) {
      if (own == entries_.end() || (theirs != other.end() && theirs->row < own->row)) {
        visit(theirs->row, base_->ValueOf(*theirs));
        ++theirs;
        continue;
      }
      if (theirs != other.end() && theirs->row == own->row) ++theirs;
      visit(own->row, ValueOf(*own));
      ++own;
    }
  };
  size_t total = lines.size();
  forEachValue([&](int32_t, std::string_view v) { total += v.size(); });
  out.reserve(total);
  size_t from = d.lineStart[1];
  forEachValue([&](int32_t row, std::string_view v) {
    if (v.empty()) return;
    // The lines up to this row's "code," as they are, then the value before its line feed.
    const size_t at = d.lineStart[static_cast<size_t>(row) + 1] - 1;
    out.append(lines.substr(from, at - from));
    out.append(v);
    from = at;
  });
  out.append(lines.substr(from));
}

}  // namespace corvane
