// The record model behind Type-9 writing and record deletion: the minutiae table of a record written field
// by field, the empty minutiae record of the image-data entry, the objects a deletion remakes or keeps, the
// per-type counters, and deletions and new records failing on an allocation.
#include <gtest/gtest.h>

#include <string>

#include "alloc_hook.h"
#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"
#include "engine.h"
#include "writers.h"

using namespace nisttest;

namespace {

std::string Bytes() {
  return std::string(reinterpret_cast<const char *>(ReadNISTByteArray()), static_cast<size_t>(ReadSizeOfNISTByteArray()));
}

std::string Join(std::initializer_list<std::string> parts, char sep) {
  std::string out;
  for (const std::string &p : parts) out += (out.empty() ? "" : std::string(1, sep)) + p;
  return out;
}

const corvane::TextGrid *Minutiae(size_t index) {
  auto &list = corvane::NIST.Type(9).List;
  if (index >= list.size() || !list[index]->Minutiae.Present()) return nullptr;
  return &list[index]->Minutiae;
}

class Type9Model : public testing::Test {
 protected:
  void SetUp() override {
    SetCorvaneErrorReportMode(0);
    SetAnsiNistItlVersion(2000, 0);
  }
  void TearDown() override { SetAnsiNistItlVersion(2000, 0); }
};

}  // namespace

// Fields written one at a time, the minutiae before their count and format: each decode builds the table
// from what the record then holds.
TEST_F(Type9Model, MinutiaeTableOfARecordWrittenFieldByField) {
  ASSERT_EQ(Read(Transaction({{14, "1", TaggedRecordWithData(14, {{2, "1"}}, "IMG")}})), 1);
  const std::string mrc = Join({Join({"1", "01230456090", "40", "A", "2,5", "3,7"}, US),
                                Join({"2", "07000800180", "10", "B"}, US)},
                               RS);
  ASSERT_EQ(InsertRecordTxtField(9, 1, -1, "MRC", mrc.c_str()), 1) << LastError();
  ASSERT_NE(Minutiae(0), nullptr);
  EXPECT_EQ(Minutiae(0)->Rows(), 1);  // no count yet
  ASSERT_EQ(InsertRecordTxtField(9, 1, -1, "MIN", "2"), 1);
  EXPECT_EQ(Minutiae(0)->Rows(), 3);
  EXPECT_EQ(Minutiae(0)->At(1, 1), "");  // not the standard format yet
  ASSERT_EQ(InsertRecordTxtField(9, 1, 4, "", "S"), 1);
  const corvane::TextGrid *g = Minutiae(0);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->Rows(), 3);
  EXPECT_EQ(g->At(1, 0), "X coordinate");
  const char *row1[] = {"1", "0123", "0456", "090", "40", "A", "2,53,7"};
  const char *row2[] = {"2", "0700", "0800", "180", "10", "B", ""};
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(g->At(c, 1), row1[c]) << c;
    EXPECT_EQ(g->At(c, 2), row2[c]) << c;
  }
}

// The image-data entry of Type 9 makes only an empty record with the next free IDC.
TEST_F(Type9Model, ImageDataEntryMakesAnEmptyRecord) {
  const std::string before = Transaction({{2, "0", Type2("0")}, {14, "1", TaggedRecordWithData(14, {{2, "1"}}, "IMG")}});
  const uint8_t data[] = {1, 2, 3};
  for (int year : {2000, 1997}) {
    SetAnsiNistItlVersion(year, 0);
    ASSERT_EQ(Read(before), 1);
    // Image data, or a chosen IDC: nothing happens, and the answer is 1.
    EXPECT_EQ(corvane::InsertType9RecordBinaryFieldFromMemory(-1, data, 3, "WSQ", 10, 10), 1);
    EXPECT_EQ(corvane::InsertType9RecordBinaryFieldFromMemory(5, nullptr, 0, "", 0, 0), 1);
    EXPECT_EQ(corvane::InsertType9RecordBinaryFieldFromMemory(1, nullptr, 0, "", 0, 0), 1);
    EXPECT_TRUE(Bytes() == before);
    ASSERT_EQ(corvane::InsertType9RecordBinaryFieldFromMemory(-1, nullptr, 0, "", 0, 0), 2) << LastError();
    const std::string held = Bytes();
    const std::string record = year == 2000 ? std::string("9.001:24") + GS + "9.002:2" + GS + "9.003:" + FS
                                            : std::string("9.001:25") + GS + "9.002:02" + GS + "9.003:" + FS;
    ASSERT_GT(held.size(), record.size());
    EXPECT_EQ(held.substr(held.size() - record.size()), record) << year;
    EXPECT_EQ(ReadNumberOfRecords(9), 1);
    EXPECT_EQ(Text(ReadRecordTxtField(9, 2, 3, nullptr)), "");
  }
}

// A deletion remakes the objects of the deleted record's type and keeps those of every other type; the
// type's counters follow its content-list entries.
TEST_F(Type9Model, DeletionRemakesOnlyItsTypeAndKeepsTheCounters) {
  ASSERT_EQ(Read(Transaction({{2, "0", Type2("0")},
                              {14, "1", TaggedRecordWithData(14, {{2, "1"}}, "IMG")},
                              {9, "1", TaggedRecord(9, {{2, "1"}, {4, "S"}})},
                              {2, "7", Type2("7")},
                              {2, "3", Type2("3")}})),
            1);
  const corvane::NistRecord *type14 = corvane::NIST.Type(14).List.at(0).get();
  const corvane::NistRecord *type9 = corvane::NIST.Type(9).List.at(0).get();
  const corvane::Bitmap *bitmap = type14->Record_Bitmap.get();
  ASSERT_EQ(DeleteRecord(2, 7), 1) << LastError();
  EXPECT_EQ(corvane::NIST.Type(14).List.at(0).get(), type14);
  EXPECT_EQ(type14->Record_Bitmap.get(), bitmap);
  EXPECT_EQ(corvane::NIST.Type(9).List.at(0).get(), type9);
  ASSERT_EQ(corvane::NIST.Type(2).List.size(), 2u);
  EXPECT_EQ(corvane::NIST.Type(2).List[1]->IDC_Text, "3");
  // The kept objects carry the new positions.
  EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 1), 3);
  EXPECT_EQ(type9->Record_End_Position, static_cast<int32_t>(Bytes().size()) - static_cast<int32_t>(Type2("3").size()));
  EXPECT_EQ(corvane::NIST.Type(2).Number_Of_Records, 2);
  EXPECT_EQ(corvane::NIST.Type(2).Largest_IDC, 3);
  ASSERT_EQ(DeleteRecord(2, 3), 1);
  EXPECT_EQ(corvane::NIST.Type(2).Number_Of_Records, 1);
  EXPECT_EQ(corvane::NIST.Type(2).Largest_IDC, 0);
  ASSERT_EQ(DeleteRecord(9, 1), 1);
  EXPECT_EQ(corvane::NIST.Type(9).Number_Of_Records, 0);
  EXPECT_EQ(corvane::NIST.Type(9).List.size(), 0u);
  EXPECT_EQ(corvane::NIST.Type(14).List.at(0).get(), type14);
}

// An allocation failing anywhere in a deletion or a new minutiae record leaves the transaction, its
// records and the counters as they were.
TEST_F(Type9Model, EditsFailingOnAnAllocationChangeNothing) {
  const std::string held = Transaction({{2, "0", Type2("0", {{30, "A"}})},
                                        {14, "1", TaggedRecordWithData(14, {{2, "1"}}, "IMG")},
                                        {2, "2", Type2("2")}});
  struct Edit {
    const char *name;
    int32_t (*call)();
    int32_t success;
  } edits[] = {{"delete", [] { return DeleteRecord(2, 0); }, 1},
               {"new minutiae record", [] { return InsertRecordTxtField(9, 1, 4, "", "S"); }, 1}};
  for (const Edit &edit : edits) {
    bool fired = true;
    int64_t n = 0;
    for (; fired && n < 100000; ++n) {
      ASSERT_EQ(Read(held), 1);
      corvane::TypeState &t2 = corvane::NIST.Type(2), &t9 = corvane::NIST.Type(9);
      const int32_t counts[] = {t2.Number_Of_Records, t2.Largest_IDC, t9.Number_Of_Records, t9.Largest_IDC,
                                corvane::NIST.Last_IDC};
      allochook::FailAfter(n);
      const int32_t r = edit.call();
      allochook::Disarm();
      fired = allochook::Fired();
      if (r == edit.success) continue;
      ASSERT_TRUE(fired) << edit.name;
      EXPECT_EQ(r, 0) << edit.name << " " << n;
      EXPECT_TRUE(Bytes() == held) << edit.name << " " << n;
      EXPECT_EQ(ReadNumberOfRecords(2), 2) << edit.name << " " << n;
      EXPECT_EQ(ReadNumberOfRecords(9), 0) << edit.name << " " << n;
      EXPECT_EQ(Text(ReadRecordTxtField(2, 0, 30, nullptr)), "A") << edit.name << " " << n;
      const int32_t now[] = {t2.Number_Of_Records, t2.Largest_IDC, t9.Number_Of_Records, t9.Largest_IDC,
                             corvane::NIST.Last_IDC};
      for (size_t i = 0; i < std::size(now); ++i) EXPECT_EQ(now[i], counts[i]) << edit.name << " " << n << " " << i;
      EXPECT_EQ(t2.Binary_Has_Changed, 0) << edit.name << " " << n;
      EXPECT_EQ(t9.Binary_Has_Changed, 0) << edit.name << " " << n;
    }
    EXPECT_FALSE(fired) << edit.name;
    EXPECT_GT(n, 10) << edit.name;
  }
}
