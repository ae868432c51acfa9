// Whole transactions through the editor: one built field by field, written and read back; and every sample
// transaction written back unchanged, or changed in the one field edited.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "traditional/edit_helpers.h"

using namespace nisttest;

namespace {

// `result` is 1 for Type-1 edits and the record's IDC for Type-2 edits. `field` is where a
// mnemonic edit lands; for example, DAI lands in 7, DOM in 13 and TOT in 4.
struct Edit {
  int type, idc, number;
  const char *mnemonic;
  std::string value;
  int result;
  int field;  // the field the number or mnemonic names
};

using Model = std::map<std::pair<int, int>, std::map<int, std::string>>;  // (type, IDC) -> field -> value

// The walked transaction as a model: every field but the length of every record.
Model ModelOf(const Walked &w) {
  // Type-1 is keyed with IDC 0 and other records by their IDC text as a number. Field 1 is left
  // out because the length changes with every edit.
  Model m;
  for (const WalkedRecord &r : w.records) {
    auto &fields = m[{r.type, r.type == 1 ? 0 : std::atoi(r.idc.c_str())}];
    for (const WalkedField &f : r.fields)
      if (f.number != 1) fields[f.number] = f.value;
  }
  return m;
}

class RoundTrip : public EditTest {};

// After each Insert, the whole held transaction is compared with a model updated by hand, so a
// stray change shows at the edit that caused it.
TEST_F(RoundTrip, BuiltFieldByFieldWrittenAndReadBack) {
  ASSERT_EQ(CreateNewNISTFile(), 1) << LastError();
  Model model = ModelOf(Walk(HeldBytes()));
  // A new transaction holds only its Type-1 record.
  ASSERT_EQ(model.size(), 1u);
  // Two subfield separators give three items, "A", "B" and "C".
  const std::string subfields = std::string("A") + US + "B" + RS + "C";
  const std::vector<Edit> edits = {
      {1, -1, 4, "", "CRM", 1, 4},
      {1, 0, -1, "DAI", "DAI000000", 1, 7},
      {1, 0, 8, "", "ORI000000", 1, 8},
      {1, 0, -1, "TCN", "TCN-0001", 1, 9},
      {1, 0, 6, "", "4", 1, 6},
      {1, 0, -1, "DOM", "NORAM" + std::string(1, US) + "1.0", 1, 13},
      {1, 0, -1, "TOT", "ARR", 1, 4},
      {2, -1, 30, "", "DOE,JANE", 0, 30},
      {2, 0, -1, "DOB", "19800101", 0, 35},
      {2, 0, -1, "SEX", "F", 0, 39},
      {2, 0, 30, "", "DOE,JANET", 0, 30},
      {2, 0, -1, "DAR", "20240101", 0, 4},
      {2, -1, 3, "", "SYS", 1, 3},
      {2, 1, -1, "AKA", subfields, 1, 34},
      {2, 1, 3, "", "", 1, 3},
      {1, 0, 5, "", "20240229", 1, 5},
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    const Edit &e = edits[i];
    SCOPED_TRACE(testing::Message() << "edit " << i << ": " << e.type << "." << e.field);
    ASSERT_EQ(Insert(e.type, e.idc, e.number, e.mnemonic, e.value), e.result) << LastError();
    EXPECT_EQ(LastError(), kOk);
    // For Type-2 the key is the IDC that Insert answered. An IDC of -1 makes a new record: 0 for
    // the first, 1 for the second.
    auto &fields = model[{e.type, e.type == 1 ? 0 : e.result}];
    // The map entry was just created empty, so an empty entry means a new record. For the first
    // one, model.size() is 2, and the content list becomes "1" US "1" RS "2" US "0".
    if (e.type == 2 && fields.empty()) {  // a new record: its IDC field and its content-list entry
      fields[2] = std::to_string(e.result);
      std::string cnt = "1" + std::string(1, US) + std::to_string(model.size() - 1);
      for (const auto &entry : model)
        if (entry.first.first == 2) cnt += std::string(1, RS) + "2" + US + std::to_string(entry.first.second);
      model[{1, 0}][3] = cnt;
    }
    // Mnemonic edits are recorded under the field number they resolve to.
    fields[e.field] = e.value;
    const Walked w = Walk(HeldBytes());
    ASSERT_TRUE(w.problems.empty()) << w.problems.front();
    ASSERT_EQ(ModelOf(w), model);
  }

  TempDir dir;
  // The path goes through a folder the test has not made.
  const std::string path = dir / "sub/built.an2";
  const std::string held = HeldBytes();
  ASSERT_EQ(WriteNISTToFile(path.c_str()), 1) << LastError();
  ASSERT_EQ(FileText(path), held);

  // A fresh transaction replaces the held one first, so the read-back is not compared with bytes
  // that were already held.
  ASSERT_EQ(CreateNewNISTFile(), 1);
  ASSERT_EQ(ReadNISTFromFile(path.c_str()), 1) << LastError();
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(HeldBytes(), held);
  // The two Type-2 records are IDC 0 and IDC 1.
  EXPECT_EQ(ReadNumberOfRecords(2), 2);
  for (const auto &[record, fields] : model)
    for (const auto &[number, value] : fields)
      EXPECT_EQ(FieldText(record.first, record.second, number), value) << record.first << "." << number;
  // Written again, the same bytes.
  const std::string again = dir / "again.an2";
  ASSERT_EQ(WriteNISTToFile(again.c_str()), 1);
  EXPECT_EQ(FileText(again), held);
}

// The error_code turns a missing folder into an empty list, which SetUp reports. Sorting keeps the
// order stable.
std::vector<std::string> Samples() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(TestData("traditional"), ec))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

class SampleTransactions : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    files_ = Samples();
    ASSERT_FALSE(files_.empty()) << "samples missing: " << TestData("traditional");
  }
  std::vector<std::string> files_;
};

TEST_F(SampleTransactions, WrittenUnchangedGiveTheirBytes) {
  TempDir dir;
  for (const std::string &file : files_) {
    SCOPED_TRACE(file);
    const std::string original = FileText(file);
    ASSERT_EQ(ReadNISTFromFile(file.c_str()), 1) << LastError();
    EXPECT_EQ(HeldBytes(), original);
    const std::string out = dir / std::filesystem::path(file).filename().string();
    ASSERT_EQ(WriteNISTToFile(out.c_str()), 1) << LastError();
    // EXPECT_TRUE on == keeps whole transactions out of the failure output.
    EXPECT_TRUE(FileText(out) == original) << "written bytes differ";
  }
}

// One edit of a Type-1 or a Type-2 field: only that field and the record's length differ from the file.
TEST_F(SampleTransactions, OneEditChangesOnlyThatField) {
  for (const std::string &file : files_) {
    SCOPED_TRACE(file);
    const std::string original = FileText(file);
    const Walked w = Walk(original);
    ASSERT_TRUE(w.problems.empty()) << w.problems.front();
    const auto type2 = std::find_if(w.records.begin(), w.records.end(), [](const WalkedRecord &r) { return r.type == 2; });
    ASSERT_NE(type2, w.records.end());
    const size_t type2Index = static_cast<size_t>(type2 - w.records.begin());
    const int type2Idc = std::atoi(type2->idc.c_str());
    // This finds the first Type-1 field from 6 up that the sample lacks. Field 19 is refused as a
    // Type-1 number, so the field found must be below it.
    int absentType1 = 6;
    while (w.records[0].Field(absentType1)) ++absentType1;
    ASSERT_LT(absentType1, 19);

    struct SampleEdit {
      int type, idc, field;
      size_t index;
      std::string value;
    };
    // The first edit lengthens 1.004 by 150 characters, so the record's length changes. The second
    // fills an absent Type-1 field, and the third puts two subfields into field 250 of the first
    // Type-2 record.
    std::vector<SampleEdit> edits = {
        {1, 0, 4, 0, w.records[0].Field(4)->value + std::string(150, 'X')},
        {1, 0, absentType1, 0, "EDIT"},
        {2, type2Idc, 250, type2Index, std::string("A") + US + "B"},
    };
    if (type2->fields.back().number > 2)  // the record's last field, whose FS stays
      edits.push_back({2, type2Idc, type2->fields.back().number, type2Index, "EDIT"});
    for (const SampleEdit &e : edits) {
      SCOPED_TRACE(testing::Message() << "field " << e.type << "." << e.field);
      // Each edit starts again from the file, so the edits do not build on each other.
      ASSERT_EQ(ReadNISTFromFile(file.c_str()), 1) << LastError();
      ASSERT_EQ(Insert(e.type, e.idc, e.field, "", e.value), e.type == 1 ? 1 : e.idc) << LastError();
      ExpectOnlyFieldChanged(original, HeldBytes(), e.index, e.field, e.value);
      EXPECT_EQ(FieldText(e.type, e.idc, e.field), e.value);
    }
  }
}

}  // namespace
