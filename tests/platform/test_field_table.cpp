// Field tables: values of their own, spans of the transaction block, and a table that keeps only what differs
// from a base table, each checked against a plain map of row to text after every change.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "field_table.h"

using corvane::ByteBlock;
using corvane::DictionaryRef;
using corvane::FieldDictionary;
using corvane::FieldTable;

namespace {

constexpr int kRows = 40;

DictionaryRef Dictionary() {
  // A dictionary's codes and descriptions are texts that outlive it.
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> c;
    for (int r = 0; r < kRows; ++r) c.push_back("C" + std::to_string(r));
    return c;
  }();
  static const std::vector<std::string> descriptions = [] {
    std::vector<std::string> c;
    for (int r = 0; r < kRows; ++r) c.push_back(r == 0 ? "Description" : "Field " + std::to_string(r));
    return c;
  }();
  static constexpr std::string_view kLabels[] = {"first label", "L2"};
  auto d = std::make_shared<FieldDictionary>();
  d->labels = kLabels;
  std::vector<const char *> code;
  for (int r = 0; r < kRows; ++r) {
    code.push_back(codes[static_cast<size_t>(r)].c_str());
    d->description.push_back(descriptions[static_cast<size_t>(r)]);
  }
  d->BuildLines(code);
  return d;
}

using Model = std::map<int, std::string>;

std::string Lines(const Model &m) {
  std::string out;
  for (int r = 1; r < kRows; ++r) {
    const auto at = m.find(r);
    out += "C" + std::to_string(r) + "," + (at == m.end() ? std::string() : at->second) + "\n";
  }
  return out;
}

void ExpectSame(const FieldTable &t, const Model &m, const std::string &step) {
  for (int r = 1; r < kRows; ++r) {
    const auto at = m.find(r);
    ASSERT_EQ(t.Value(r), at == m.end() ? std::string() : at->second) << step << ", row " << r;
  }
  std::string lines;
  t.ExportLines(lines);
  ASSERT_EQ(lines, Lines(m)) << step;
}

std::string Text(std::mt19937 &random) {
  // Empty, short and long texts, so that a new value is sometimes shorter and sometimes longer.
  static const size_t kLengths[] = {0, 1, 5, 15, 16, 40, 300};
  std::string text(kLengths[random() % std::size(kLengths)], 'a');
  for (char &c : text) c = static_cast<char>('a' + random() % 26);
  return text;
}

}  // namespace

TEST(FieldTable, ValuesReadAsAMapOfRowToTextThroughEveryKindOfChange) {
  const DictionaryRef dict = Dictionary();
  ByteBlock block(4096);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>('A' + i % 26);
  corvane::SetSpanSource(&block);
  std::mt19937 random(7);
  FieldTable t(dict);
  Model m;
  for (int step = 0; step < 20000; ++step) {
    const int row = 1 + static_cast<int>(random() % (kRows - 1));
    const int other = 1 + static_cast<int>(random() % (kRows - 1));
    std::string what;
    switch (random() % 8) {
      case 0:
      case 1:
      case 2: {
        const std::string text = Text(random);
        t.SetValue(row, text);
        m[row] = text;
        what = "set";
        break;
      }
      case 3: {
        // A cell of the table itself, which moves when the texts grow.
        const std::string expected(t.Value(other));
        t.SetValue(row, t.Value(other));
        m[row] = expected;
        what = "set from another row";
        break;
      }
      case 4: {
        const int32_t begin = static_cast<int32_t>(random() % 4000), length = static_cast<int32_t>(random() % 64);
        t.SetSpan(row, begin, length, begin + length + 1);
        m[row] = std::string(reinterpret_cast<const char *>(block.data()) + begin, static_cast<size_t>(length));
        what = "span";
        break;
      }
      case 5:
        t.ClearPositions();
        what = "positions cleared";
        break;
      case 6:
        t.OwnSpans();
        what = "spans owned";
        break;
      case 7:
        if (random() % 50 == 0) {
          t.Shrink();
          what = "shrunk";
        } else if (random() % 20 == 0) {
          t.ClearValues();  // rows then come again, many of them after the last one held
          m.clear();
          what = "cleared";
        } else {
          t.SetValue(row, std::string(5000, 'z'));  // long overwrites leave texts nobody refers to
          m[row] = std::string(5000, 'z');
          what = "long text";
        }
        break;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSame(t, m, "step " + std::to_string(step) + " (" + what + ")"));
  }
  corvane::SetSpanSource(nullptr);
}

TEST(FieldTable, DifferencesFromABaseKeepOnlyWhatDiffersAndReadTheSame) {
  const DictionaryRef dict = Dictionary();
  std::mt19937 random(11);
  // The base: what an empty record reads as.
  FieldTable base(dict);
  Model baseModel;
  for (int r = 1; r < kRows; r += 2) {
    baseModel[r] = r % 4 == 1 ? ", , " : "";
    base.SetValue(r, baseModel[r]);
  }
  base.Shrink();
  FieldTable scratch(dict);
  for (int record = 0; record < 200; ++record) {
    scratch.Reuse(dict);
    Model m = baseModel;
    for (int r = 1; r < kRows; ++r) {
      if (random() % 3 == 0) continue;  // rows the record does not read
      // Some values are the base's own.
      const std::string text = random() % 2 && baseModel.count(r) ? baseModel[r] : Text(random);
      scratch.SetValue(r, text);
      m[r] = text;
    }
    FieldTable kept(dict);
    scratch.MoveDifferencesTo(kept, &base);
    ASSERT_NO_FATAL_FAILURE(ExpectSame(kept, m, "record " + std::to_string(record)));
    for (const FieldTable::Entry &e : kept.Entries()) {
      const auto at = baseModel.find(e.row);
      EXPECT_FALSE(at != baseModel.end() && at->second == kept.Value(e.row)) << "row " << e.row << " kept";
    }
    EXPECT_TRUE(scratch.Entries().empty());
    // A record's later edits are its own.
    kept.SetValue(1, "edited");
    m[1] = "edited";
    ASSERT_NO_FATAL_FAILURE(ExpectSame(kept, m, "record " + std::to_string(record) + " edited"));
  }
}

TEST(FieldTable, ALabelReadsOverItsRowWhereverItFallsAmongOwnAndBaseRows) {
  const DictionaryRef dict = Dictionary();
  std::mt19937 random(5);
  FieldTable base(dict);
  Model baseModel;
  for (int r = 1; r < kRows; r += 3) {
    baseModel[r] = "base " + std::to_string(r);
    base.SetValue(r, baseModel[r]);
  }
  FieldTable scratch(dict);
  for (int record = 0; record < 300; ++record) {
    const std::string step = "record " + std::to_string(record);
    scratch.Reuse(dict);
    Model held;
    for (int r = 1; r < kRows; ++r) {
      if (random() % 2 == 0) continue;
      held[r] = Text(random);
      scratch.SetValue(r, held[r]);
    }
    // Any row, held or not (the label then makes it present, empty over the base's), first or last among the
    // entries.
    const int labelRow = 1 + static_cast<int>(random() % (kRows - 1));
    const int label = 1 + static_cast<int>(random() % 2);
    scratch.SetLabel(labelRow, label);
    held.emplace(labelRow, "");
    const bool withBase = record % 2 == 1;
    Model m = held;
    if (withBase)
      for (const auto &[r, v] : baseModel) m.emplace(r, v);
    const Model heldModel = m;
    m[labelRow] = std::string(dict->labels[static_cast<size_t>(label - 1)]);
    FieldTable kept(dict);
    if (withBase) scratch.MoveDifferencesTo(kept, &base);
    else kept.Swap(scratch);
    ASSERT_NO_FATAL_FAILURE(ExpectSame(kept, m, step));
    const auto at = heldModel.find(labelRow);
    EXPECT_EQ(kept.HeldValue(labelRow), at == heldModel.end() ? std::string() : at->second) << step;
    // A value given to the row ends the label.
    kept.SetValue(labelRow, "own");
    m[labelRow] = "own";
    ASSERT_NO_FATAL_FAILURE(ExpectSame(kept, m, step + ", row set"));
  }
}
