#include "field_table.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace corvane {

namespace {
const ByteBlock *span_source = nullptr;
constexpr std::string_view kValueHeader = "Value";
constexpr size_t kLengthBytes = sizeof(uint32_t);
constexpr size_t kMaxTexts = static_cast<size_t>(INT32_MAX) - kLengthBytes;

bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }

// FNV-1a of the code's bytes (with `upper`, of the bytes upper-cased).
size_t CodeHash(std::string_view code, bool upper) {
  uint32_t h = 2166136261u;
  for (char c : code) h = (h ^ static_cast<uint8_t>(upper ? UpperAsciiChar(c) : c)) * 16777619u;
  return h;
}

// The code equals the name (with `upper`, the name upper-cased).
bool SameCode(std::string_view code, std::string_view name, bool upper) {
  return upper ? SameUpperAscii(name, code) : code == name;
}

}  // namespace

void SetSpanSource(const ByteBlock *block) { span_source = block; }

void FieldDictionary::BuildLines(const std::vector<const char *> &code) {
  const size_t rows = description.size();
  // A row without a code of its own is named by its number in decimal.
  char digits[24];
  const auto number = [&digits](size_t r) {
    char *const end = digits + sizeof digits;
    char *p = end;
    do {
      *--p = static_cast<char>('0' + r % 10);
      r /= 10;
    } while (r != 0);
    return std::string_view(p, static_cast<size_t>(end - p));
  };
  size_t total = 0, named = 0;
  longestCode_ = 0;
  lowerCaseCodes_ = false;
  for (size_t r = 1; r < rows; ++r) {
    if (!code[r]) {
      total += number(r).size() + 2;
      continue;
    }
    const std::string_view c = code[r];
    total += c.size() + 2;
    ++named;
    longestCode_ = std::max(longestCode_, c.size());
    lowerCaseCodes_ = lowerCaseCodes_ || std::any_of(c.begin(), c.end(), IsLowerAscii);
  }
  // The lookup of the rows named by codes of their own keeps each code's first row.
  size_t slots = 4;
  while (slots < 2 * named) slots *= 2;
  codeSlots_.assign(slots, 0);
  emptyLines.clear();
  emptyLines.reserve(total);
  lineStart.assign(rows + 1, 0);
  for (size_t r = 1; r < rows; ++r) {
    lineStart[r] = static_cast<uint32_t>(emptyLines.size());
    if (code[r]) {
      const std::string_view c = code[r];
      size_t i = CodeHash(c, false) & (slots - 1);
      while (codeSlots_[i] != 0 && Code(static_cast<int>(codeSlots_[i])) != c) i = (i + 1) & (slots - 1);
      if (codeSlots_[i] == 0) codeSlots_[i] = static_cast<uint32_t>(r);
      emptyLines.append(c);
    } else {
      emptyLines.append(number(r));
    }
    emptyLines.append(",\n", 2);
  }
  lineStart[rows] = static_cast<uint32_t>(emptyLines.size());
  if (rows > 0) lineStart[0] = 0;
}

int FieldDictionary::FindCode(std::string_view name, int first, bool upper) const {
  const int rows = Rows();
  first = std::max(first, 1);
  int found = -1;
  if (name.size() <= longestCode_ && !codeSlots_.empty()) {
    const size_t mask = codeSlots_.size() - 1;
    for (size_t i = CodeHash(name, upper) & mask; codeSlots_[i] != 0; i = (i + 1) & mask) {
      const int r = static_cast<int>(codeSlots_[i]);
      if (SameCode(Code(r), name, upper)) {
        found = r;
        break;
      }
    }
  }
  // The lookup keeps a code's first row: a later one is looked for in turn.
  if (found >= 0 && found < first) {
    for (int r = first; r < rows; ++r)
      if (SameCode(Code(r), name, upper)) return r;
    return -1;
  }
  // A row without a code of its own is named by its number, written without leading zeros.
  if (!name.empty() && name.size() <= 5 && name[0] != '0' &&
      std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int number = 0;
    for (char c : name) number = number * 10 + (c - '0');
    if (number >= first && number < rows && (found < 0 || number < found) && Code(number) == name) found = number;
  }
  return found;
}

int FieldDictionary::FindName(std::string_view name, bool anyCase) const {
  const bool lower = anyCase && std::any_of(name.begin(), name.end(), IsLowerAscii);
  // Where no code holds a lower-case letter, a name that does equals none as given.
  if (!lower || lowerCaseCodes_) {
    const int row = FindCode(name);
    if (row >= 0 || !lower) return row;
  }
  return FindCode(name, 1, true);
}

FieldTable::FieldTable(const DictionaryRef &dict) : dict_(dict.get()), header_(RowCount() > 0) {}

void FieldTable::Texts::Reserve(size_t bytes) {
  if (bytes <= capacity) return;
  if (bytes > kMaxTexts) throw std::length_error("field table texts too large");
  auto grown = std::make_unique_for_overwrite<char[]>(bytes);
  if (size > 0) std::memcpy(grown.get(), data.get(), size);
  data = std::move(grown);
  capacity = static_cast<uint32_t>(bytes);
}

void FieldTable::Texts::Append(const void *bytes, size_t count) {
  // Entries refer to their texts by 32-bit offsets.
  if (count > kMaxTexts - size) throw std::length_error("field table texts too large");
  if (size + count > capacity) Reserve(std::min(std::max<size_t>({size + count, size_t{2} * capacity, 64}), kMaxTexts));
  if (count > 0) std::memcpy(data.get() + size, bytes, count);
  size += static_cast<uint32_t>(count);
}

bool FieldTable::Texts::Holds(const char *p) const {
  return size > 0 && std::less_equal<const char *>()(data.get(), p) && std::less<const char *>()(p, data.get() + size);
}

__attribute__((always_inline)) inline std::string_view FieldTable::OwnText(int32_t value) const {
  const size_t at = static_cast<size_t>(~value);
  uint32_t length = 0;
  std::memcpy(&length, texts_.data.get() + at, kLengthBytes);
  return {texts_.data.get() + at + kLengthBytes, length};
}

inline int32_t FieldTable::AddOwn(std::string_view text) {
  const uint32_t at = texts_.size;
  const size_t bytes = kLengthBytes + text.size();
  if (bytes > kMaxTexts - at) throw std::length_error("field table texts too large");  // at <= kMaxTexts
  if (at + bytes > texts_.capacity)
    texts_.Reserve(std::min(std::max<size_t>({at + bytes, size_t{2} * texts_.capacity, 64}), kMaxTexts));
  const auto length = static_cast<uint32_t>(text.size());
  char *to = texts_.data.get() + at;
  std::memcpy(to, &length, kLengthBytes);
  if (!text.empty()) std::memcpy(to + kLengthBytes, text.data(), text.size());
  texts_.size += static_cast<uint32_t>(bytes);
  return ~static_cast<int32_t>(at);
}

void FieldTable::SetOwn(Entry &e, std::string_view text) {
  if (e.value < 0) {
    const size_t at = static_cast<size_t>(~e.value);
    const size_t old = OwnText(e.value).size();
    if (text.size() <= old) {
      const auto length = static_cast<uint32_t>(text.size());
      std::memcpy(texts_.data.get() + at, &length, kLengthBytes);
      if (!text.empty()) std::memcpy(texts_.data.get() + at + kLengthBytes, text.data(), text.size());
      garbage_ += static_cast<uint32_t>(old - text.size());
      return;
    }
    garbage_ += static_cast<uint32_t>(kLengthBytes + old);
  }
  e.value = AddOwn(text);
  if (garbage_ > 4096 && garbage_ > texts_.size / 2) Compact();
}

void FieldTable::Compact() {
  Texts packed;
  packed.Reserve(texts_.size - garbage_);
  for (Entry &e : entries_) {
    if (e.value >= 0) continue;
    const std::string_view text = OwnText(e.value);
    const auto length = static_cast<uint32_t>(text.size());
    e.value = ~static_cast<int32_t>(packed.size);
    packed.Append(&length, kLengthBytes);
    packed.Append(text.data(), text.size());
  }
  texts_ = std::move(packed);
  garbage_ = 0;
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

__attribute__((always_inline)) inline std::string_view FieldTable::ValueOf(const Entry &e) const {
  if (e.value < 0) return OwnText(e.value);
  if (!span_source || e.begin < 0) return {};
  const int64_t size = static_cast<int64_t>(span_source->size());
  const int64_t begin = std::min<int64_t>(e.begin, size);
  const int64_t end = std::min<int64_t>(begin + e.value, size);
  return {reinterpret_cast<const char *>(span_source->data()) + begin, static_cast<size_t>(end - begin)};
}

std::string_view FieldTable::Cell(int col, int row) const {
  if (!ValidRow(row)) return {};
  switch (col) {
    case kCodeCol: return dict_->Code(row);
    case kDescriptionCol: return dict_->description[static_cast<size_t>(row)];
    case kValueCol: {
      if (row == 0) return header_ ? kValueHeader : std::string_view();
      if (row == labelRow_) return dict_->labels[label_ - 1u];
      auto it = Find(row);
      if (it != entries_.end() && it->row == row) return ValueOf(*it);
      if (!base_) return {};
      // A base mostly answers from its own entries alone: looked up there directly.
      if (base_->base_ || base_->labelRow_ == row) return base_->Value(row);
      auto held = base_->Find(row);
      return held != base_->entries_.end() && held->row == row ? base_->ValueOf(*held) : std::string_view();
    }
    default: return {};
  }
}

std::string_view FieldTable::HeldValue(int row) const {
  if (row <= 0 || row != labelRow_) return Value(row);
  auto it = Find(row);
  if (it != entries_.end() && it->row == row) return ValueOf(*it);
  return base_ ? base_->Value(row) : std::string_view();
}

void FieldTable::SetLabel(int row, int label) {
  if (label == 0 && row == labelRow_) labelRow_ = 0;
  if (row <= 0 || row >= RowCount() || row > UINT16_MAX || label < 1 ||
      static_cast<size_t>(label) > dict_->labels.size())
    return;
  At(row);
  label_ = static_cast<uint8_t>(label);
  labelRow_ = static_cast<uint16_t>(row);
}

void FieldTable::SetValue(int row, std::string_view text) {
  if (!ValidRow(row)) return;
  if (row == 0) {
    header_ = text == kValueHeader;
    return;
  }
  if (row == labelRow_) labelRow_ = 0;
  // A new last row, the common case of a table being filled in row order.
  if ((entries_.empty() || entries_.back().row < row) && !texts_.Holds(text.data())) {
    const int32_t value = AddOwn(text);
    entries_.push_back(Entry{row, -1, -1, value});
    return;
  }
  // A cell of this table moves when the texts grow: such a text is copied first.
  if (texts_.Holds(text.data())) {
    const std::string copy(text);
    SetOwn(At(row), copy);
    return;
  }
  SetOwn(At(row), text);
}

void FieldTable::SetSpan(int row, int32_t begin, int32_t length, int32_t end) {
  if (row <= 0 || row >= RowCount()) return;
  Entry &e = At(row);
  if (e.value < 0) garbage_ += static_cast<uint32_t>(kLengthBytes + OwnText(e.value).size());
  e.begin = begin;
  e.end = end;
  e.value = std::max(length, 0);
}

void FieldTable::ClearPositions() {
  // A row without a position whose value is a span would lose its text: keep such texts.
  for (Entry &e : entries_) {
    if (e.value >= 0 && e.begin >= 0) e.value = AddOwn(ValueOf(e));  // a span is never inside texts_
    e.begin = e.end = -1;
  }
}

void FieldTable::ClearValues(bool header) {
  entries_.clear();
  texts_ = Texts();
  garbage_ = 0;
  base_ = nullptr;
  labelRow_ = 0;
  if (header) header_ = false;
}

void FieldTable::Reuse(const DictionaryRef &dict) {
  dict_ = dict.get();
  entries_.clear();
  texts_.size = 0;
  garbage_ = 0;
  base_ = nullptr;
  labelRow_ = 0;
  header_ = RowCount() > 0;
}

void FieldTable::MoveDifferencesTo(FieldTable &into, const FieldTable *base) {
  // Both tables list their rows in order: one pass beside the base's entries marks the entries `into` does
  // not keep (this table is left empty in the end, so they are marked in place, row -1).
  const std::vector<Entry> none;
  const std::vector<Entry> &theirs = base ? base->entries_ : none;
  auto b = theirs.begin();
  size_t keptCount = 0, textBytes = 0;
  for (Entry &e : entries_) {
    while (b != theirs.end() && b->row < e.row) ++b;
    if (e.begin < 0 && e.row != labelRow_) {
      std::string_view baseValue;
      if (b != theirs.end() && b->row == e.row) baseValue = base->ValueOf(*b);
      else if (base && base->base_) baseValue = base->base_->Value(e.row);
      if (ValueOf(e) == baseValue) {
        e.row = -1;
        continue;
      }
    }
    ++keptCount;
    if (e.value < 0) textBytes += kLengthBytes + OwnText(e.value).size();
  }
  // What `into` keeps, in exact sizes.
  std::vector<Entry> kept;
  Texts texts;
  kept.reserve(keptCount);
  texts.Reserve(textBytes);
  char *to = texts.data.get();
  for (const Entry &own : entries_) {
    if (own.row < 0) continue;
    Entry &e = kept.emplace_back(own);
    if (e.value >= 0) continue;
    // The length and the bytes together, as they are here.
    const size_t at = static_cast<size_t>(~own.value), bytes = kLengthBytes + OwnText(own.value).size();
    e.value = ~static_cast<int32_t>(to - texts.data.get());
    std::memcpy(to, texts_.data.get() + at, bytes);
    to += bytes;
  }
  texts.size = static_cast<uint32_t>(textBytes);
  into.entries_.swap(kept);
  into.texts_ = std::move(texts);
  into.garbage_ = 0;
  into.base_ = base;
  into.label_ = label_;
  into.labelRow_ = std::exchange(labelRow_, uint16_t{0});
  entries_.clear();
  texts_.size = 0;
  garbage_ = 0;
  base_ = nullptr;
}

void FieldTable::OwnSpans() {
  for (Entry &e : entries_) {
    if (e.value < 0) continue;
    e.value = AddOwn(ValueOf(e));
  }
}

void FieldTable::Shrink() {
  if (entries_.capacity() > entries_.size() + 4) entries_.shrink_to_fit();
  if (garbage_ > 0 || texts_.capacity > texts_.size) Compact();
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
  const std::vector<Entry> none;
  const std::vector<Entry> &other = base_ ? base_->entries_ : none;
  // With a label, the rows on each side of its row are visited apart, so that no row pays to be told from it:
  // where the rows from the label's on start among the own entries and the base's (rows are distinct and from 1,
  // so fewer than labelRow_ entries come before it).
  auto ownSplit = entries_.end();
  auto theirsSplit = other.end();
  if (labelRow_ != 0) {
    ownSplit = entries_.begin();
    while (ownSplit != entries_.end() && ownSplit->row < labelRow_) ++ownSplit;
    theirsSplit = other.begin();
    while (theirsSplit != other.end() && theirsSplit->row < labelRow_) ++theirsSplit;
  }
  // Visits every row's value in row order: own entries, the base's for rows without one, and the label over its
  // row's.
  auto forEachValue = [&](auto &&visit) {
    auto own = entries_.begin(), ownEnd = ownSplit;
    auto theirs = other.begin(), theirsEnd = theirsSplit;
    bool labelNext = labelRow_ != 0;
    for (;;) {
      while (own != ownEnd || theirs != theirsEnd) {
        if (own == ownEnd || (theirs != theirsEnd && theirs->row < own->row)) {
          visit(theirs->row, base_->ValueOf(*theirs));
          ++theirs;
          continue;
        }
        if (theirs != theirsEnd && theirs->row == own->row) ++theirs;
        visit(own->row, ValueOf(*own));
        ++own;
      }
      if (!labelNext) return;
      labelNext = false;
      visit(labelRow_, d.labels[label_ - 1u]);
      ownEnd = entries_.end();
      theirsEnd = other.end();
      if (own != ownEnd && own->row == labelRow_) ++own;
      if (theirs != theirsEnd && theirs->row == labelRow_) ++theirs;
    }
  };
  // (The visitors are inlined at each of their three calls.)
  size_t total = lines.size();
  forEachValue([&](int32_t, std::string_view v) __attribute__((always_inline)) { total += v.size(); });
  out.reserve(total);
  size_t from = d.lineStart[1];
  forEachValue([&](int32_t row, std::string_view v) __attribute__((always_inline)) {
    if (v.empty()) return;
    // The lines up to this row's "code," as they are, then the value before its line feed.
    const size_t at = d.lineStart[static_cast<size_t>(row) + 1] - 1;
    out.append(lines.data() + from, at - from);
    out.append(v);
    from = at;
  });
  out.append(lines.data() + from, lines.size() - from);
}

}  // namespace corvane
