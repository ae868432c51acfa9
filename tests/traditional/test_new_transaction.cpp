// A new transaction, the byte block and the file written: the dated Type-1 record alone, in the three-digit
// and the two-digit form, and exactly the held bytes in the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "traditional/edit_helpers.h"

using namespace nisttest;

namespace {

// Creates a new transaction and checks it is the record `fields` (dated today) gives with `digits`-digit tags.
void ExpectNewTransaction(int digits, size_t size) {
  const std::string before = UtcToday();
  ASSERT_EQ(CreateNewNISTFile(), 1) << LastError();
  const std::string after = UtcToday();
  EXPECT_EQ(LastError(), kOk);
  const std::string held = HeldBytes();
  ASSERT_EQ(held.size(), size);
  EXPECT_EQ(ReadSizeOfNISTByteArray(), static_cast<int32_t>(size));
  const std::string dated = TaggedRecord(1, NewType1Fields(before), digits);
  EXPECT_TRUE(held == dated || held == TaggedRecord(1, NewType1Fields(after), digits)) << held;
  EXPECT_EQ(ReadNumberOfRecords(1), 1);
  for (int type : {2, 4, 9, 10, 14}) EXPECT_EQ(CheckIfRecordTypeExists(type), 0) << type;
}

class NewTransaction : public EditTest {};

TEST_F(NewTransaction, IsTheType1RecordDatedTodayInUtc) {
  ExpectNewTransaction(3, 97);
  const std::string held = HeldBytes();
  EXPECT_EQ(held.substr(0, 9), std::string("1.001:97") + GS);
  EXPECT_EQ(FieldText(1, 0, 5), held.substr(held.find("1.005:") + 6, 8));
  EXPECT_EQ(FieldText(1, 0, 3), std::string("1") + US + "0");
  const Walked w = Walk(held);
  EXPECT_TRUE(w.problems.empty()) << w.problems.front();
  // The byte block is the held transaction itself: asked twice, the same block.
  EXPECT_EQ(ReadNISTByteArray(), ReadNISTByteArray());
}

TEST_F(NewTransaction, DiscardsTheHeldTransaction) {
  ASSERT_TRUE(Load(Transaction({{2, "0", Type2("0", {{30, "DOE"}})}, {2, "1", Type2("1", {{30, "ROE"}})}},
                               {{4, "CRM"}})));
  ASSERT_EQ(ReadNumberOfRecords(2), 2);
  ExpectNewTransaction(3, 97);
  EXPECT_EQ(ReadNumberOfRecords(2), 0);
  EXPECT_EQ(ReadRecordTxtField(2, 0, 30, nullptr), nullptr);
  // The first record of the new transaction gets IDC 0 again.
  EXPECT_EQ(Insert(2, -1, 30, "", "NEW"), 0);
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(FieldText(2, 0, 30), "NEW");
}

TEST_F(NewTransaction, TwoDigitFormAfterAnOldVersionYear) {
  SetAnsiNistItlVersion(1997, 0);
  ExpectNewTransaction(2, 87);
  // Type-1 fields added in this mode get two-digit tags: 87 + "1.06:3" and its GS.
  const Walked w = Walk(HeldBytes());
  ASSERT_TRUE(w.problems.empty()) << w.problems.front();
  const std::string date = w.records.at(0).Field(5)->value;
  ASSERT_EQ(Insert(1, 0, 6, "", "3"), 1) << LastError();
  EXPECT_EQ(HeldBytes(), TaggedRecord(1, With(NewType1Fields(date), 6, "3"), 2));
  EXPECT_EQ(ReadSizeOfNISTByteArray(), 94);
  // Back to three digits for the next new transaction.
  SetAnsiNistItlVersion(2000, 0);
  ExpectNewTransaction(3, 97);
}

TEST_F(NewTransaction, WriteGivesExactlyTheHeldBytes) {
  ASSERT_EQ(CreateNewNISTFile(), 1);
  ASSERT_EQ(Insert(2, -1, -1, "NAM", "DOE,JANE"), 0) << LastError();
  const std::string held = HeldBytes();
  TempDir dir;
  // Missing folders are created; an existing longer file is replaced, not overwritten in place.
  const std::string nested = dir / "a/b/c/out.an2";
  ASSERT_EQ(WriteNISTToFile(nested.c_str()), 1) << LastError();
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(FileText(nested), held);
  const std::string existing = dir / "existing.an2";
  std::ofstream(existing) << std::string(5000, 'x');
  ASSERT_EQ(WriteNISTToFile(existing.c_str()), 1) << LastError();
  EXPECT_EQ(FileText(existing), held);
  // Writing changes nothing held.
  EXPECT_EQ(HeldBytes(), held);
}

// Settings read at the engine's start choose the two-digit tags; these need a process of their own.
class TempHome {
 public:
  explicit TempHome(const std::string &ini) {
    const std::string folder = dir_ / "Library/Application Support/Veltrane/Corvane";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Corvane.ini") << ini;
    setenv("HOME", dir_.Path().c_str(), 1);
  }

 private:
  TempDir dir_;
};

struct SettingsCase {
  const char *name;
  const char *ini;
  const char *type2Idc;  // 2.002 of the first new Type-2 record
};
void PrintTo(const SettingsCase &c, std::ostream *os) { *os << c.name; }

class NewTransactionSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(NewTransactionSettings, ChooseTheTwoDigitForm) {
  if (!std::string(ReadCorvaneLastErrorMessage()).empty()) GTEST_SKIP() << "needs a process of its own (ctest)";
  TempHome home(GetParam().ini);
  SetCorvaneErrorReportMode(0);
  ExpectNewTransaction(2, 87);
  const std::string type1 = HeldBytes();
  ASSERT_EQ(Insert(2, -1, 3, "", "X"), 0) << LastError();
  const std::string held = HeldBytes();
  const Walked w = Walk(held);
  ASSERT_TRUE(w.problems.empty()) << w.problems.front();
  // The content list keeps its two-digit tag; the new entry and 2.002 follow the IDC mode.
  EXPECT_NE(held.find(std::string("1.03:1") + US + "1" + RS + "2" + US + GetParam().type2Idc + GS),
            std::string::npos)
      << held;
  EXPECT_EQ(held.substr(w.records.at(1).begin),
            TaggedRecord(2, {{2, GetParam().type2Idc}, {3, "X"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, NewTransactionSettings,
    testing::Values(SettingsCase{"Type1Tags", "[Corvane]\ntype1_record_1_01=1\n", "0"},
                    SettingsCase{"DoubleDigitIdc", "[Corvane]\ntype1_record_1_01_IDC_double_digit=1\n", "00"}),
    [](const testing::TestParamInfo<SettingsCase> &info) { return info.param.name; });

}  // namespace
