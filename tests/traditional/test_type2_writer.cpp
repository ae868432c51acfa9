// Type-2 records: fields replaced and added in an existing record, new records appended with the next IDC and
// their content-list entry, and the two-digit IDC mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "traditional/edit_helpers.h"

using namespace nisttest;

namespace {

// Builds a 1.003 value: the Type-1 entry's type "1", a US, then the caller's text, which starts
// with the record count and continues with entries such as those from Entry.
std::string Cnt(const std::string &entries) { return "1" + std::string(1, US) + entries; }
// Each entry starts with its own RS, so entries are joined by simple concatenation after the
// count, e.g. Cnt("1" + Entry(2, "0")) is 1 US 1 RS 2 US 0.
std::string Entry(int type, const std::string &idc) { return std::string(1, RS) + std::to_string(type) + US + idc; }

// The record 2.001:37 GS 2.002:5 GS 2.003:abc GS 2.005:xyz FS, with a second record after it.
const std::vector<Field> kRecord5 = {{2, "5"}, {3, "abc"}, {5, "xyz"}};

// A number of -1 makes Insert resolve the field from the mnemonic; field is the number the case
// expects to be written in either form.
struct Type2Case {
  const char *name;
  int number;
  const char *mnemonic;
  int field;
  std::string value;
  int length;  // the edited record's length
};
void PrintTo(const Type2Case &c, std::ostream *os) { *os << c.name; }

class Type2Existing : public EditTest, public testing::WithParamInterface<Type2Case> {};

TEST_P(Type2Existing, WritesTheFieldInPlace) {
  const Type2Case &c = GetParam();
  // The expected lengths are derived from this 37. A replacement shifts it by the change in value
  // length (abc to HELLO gives 39). An added field adds its tag, colon, value and one separator
  // ("2.004:NEW" plus GS gives 47).
  ASSERT_EQ(TaggedRecord(2, kRecord5).size(), 37u);
  // The second record, IDC 6, and the extra 1.004 check that bytes outside the edited record are
  // kept.
  const std::string before =
      Transaction({{2, "5", TaggedRecord(2, kRecord5)}, {2, "6", Type2("6", {{30, "ROE"}})}}, {{4, "CRM"}});
  ASSERT_TRUE(Load(before));
  // Insert returns the IDC of the record it wrote to, here the existing 5.
  ASSERT_EQ(Insert(2, 5, c.number, c.mnemonic, c.value), 5) << LastError();
  EXPECT_EQ(LastError(), kOk);
  const std::string after = HeldBytes();
  // Index 1 is the first record after the Type-1 record.
  ExpectOnlyFieldChanged(before, after, 1, c.field, c.value);
  const Walked w = Walk(after);
  ASSERT_EQ(w.records.size(), 3u);
  EXPECT_EQ(after.substr(w.records[1].begin, w.records[1].end - w.records[1].begin),
            TaggedRecord(2, With(kRecord5, c.field, c.value)));
  // len is the length read from the record's own 2.001, so this checks that the length was
  // recomputed.
  EXPECT_EQ(w.records[1].len, c.length);
  EXPECT_EQ(FieldText(2, 5, c.field), c.value);
  EXPECT_EQ(FieldText(2, 6, 30), "ROE");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Type2Existing,
    testing::Values(Type2Case{"Replace", 3, "", 3, "HELLO", 39}, Type2Case{"AddBetween", 4, "", 4, "NEW", 47},
                    Type2Case{"AddAfterLast", 7, "", 7, "AFTER", 49}, Type2Case{"ReplaceLastKeepsFS", 5, "", 5, "Z", 35},
                    Type2Case{"EmptyValueAdded", 4, "", 4, "", 44}, Type2Case{"ByMnemonic", -1, "NAM", 30, "DOE,JANE", 52},
                    Type2Case{"ByNumberText", -1, "97", 97, "v", 45},
                    Type2Case{"IdcByMnemonic", -1, "IDC", 2, "5", 37},
                    Type2Case{"LastRow", 16383, "", 16383, "big", 49},
                    Type2Case{"Subfields", 4, "", 4, std::string("a") + US + "b" + RS + "c", 49}),
    [](const testing::TestParamInfo<Type2Case> &info) { return info.param.name; });

class Type2New : public EditTest {};

// The transaction holds only a Type-1 record, so with IDC -1 the new Type-2 record takes IDC 0 and
// its entry is added to 1.003.
TEST_F(Type2New, FirstRecordOfTheNewTransactionGetsIdc0) {
  const std::vector<Field> type1 = NewType1Fields("20081231");
  ASSERT_TRUE(Load(TaggedRecord(1, type1)));
  ASSERT_EQ(Insert(2, -1, 3, "", "X"), 0) << LastError();
  EXPECT_EQ(LastError(), kOk);
  // The list grows by 4 bytes and the Type-1 length gains a digit: 102.
  const std::string type1After = TaggedRecord(1, With(type1, 3, Cnt("1" + Entry(2, "0"))));
  ASSERT_EQ(type1After.size(), 102u);
  // The new record holds only its 2.002 and the written field, in tag order.
  EXPECT_EQ(HeldBytes(), type1After + TaggedRecord(2, {{2, "0"}, {3, "X"}}));
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
  EXPECT_EQ(FieldText(2, 0, 3), "X");
  EXPECT_EQ(FieldText(1, 0, 3), Cnt("1" + Entry(2, "0")));
}

// assigned is both the IDC Insert is expected to return and the IDC in the appended content-list
// entry; idcText is the text its 2.002 must hold.
struct NewCase {
  const char *name;
  std::vector<Record> records;  // the transaction's records before
  int idc;                      // the IDC argument
  int field;
  std::string value;
  int assigned;
  const char *idcText;  // 2.002 of the new record
};
void PrintTo(const NewCase &c, std::ostream *os) { *os << c.name; }

class Type2NewRecord : public EditTest, public testing::WithParamInterface<NewCase> {};

TEST_P(Type2NewRecord, IsAppendedWithTheNextIdc) {
  const NewCase &c = GetParam();
  const std::string before = Transaction(c.records, {{4, "CRM"}});
  ASSERT_TRUE(Load(before));
  // The IDC argument is -1 or one the content list lacks, so a new record is appended.
  ASSERT_EQ(Insert(2, c.idc, c.field, "", c.value), c.assigned) << LastError();
  EXPECT_EQ(LastError(), kOk);
  std::vector<Record> records = c.records;
  const std::string record = TaggedRecord(2, {{2, c.idcText}, {c.field, c.value}});
  // The new record is expected last, both in the bytes and in the content list Transaction writes.
  records.push_back({2, std::to_string(c.assigned), record});
  EXPECT_EQ(HeldBytes(), Transaction(records, {{4, "CRM"}}));
  EXPECT_EQ(FieldText(2, c.assigned, c.field), c.value);
  // Only the Type-2 records are counted, so a Type-14 record in the case does not add to the
  // expected count.
  EXPECT_EQ(ReadNumberOfRecords(2), static_cast<int32_t>(std::count_if(
                                        records.begin(), records.end(), [](const Record &r) { return r.type == 2; })));
}

// The explicit length of 6 keeps every byte, including the zero byte, which the C-string
// constructor would stop at.
const std::string kImage = std::string("\xFF\xA0\x1C\x1D\x00\x01", 6);

INSTANTIATE_TEST_SUITE_P(
    Cases, Type2NewRecord,
    testing::Values(
        NewCase{"AfterIdcs1And2", {{2, "1", Type2("1")}, {2, "2", Type2("2")}}, -1, 3, "X", 3, "3"},
        NewCase{"FourDigitField", {{2, "11", Type2("11")}}, -1, 1000, "abc", 12, "12"},
        // The IDC argument of a record the list does not name plays no part.
        NewCase{"IdcArgumentIgnored", {{2, "0", Type2("0")}}, 7, 30, "DOE", 1, "1"},
        // Every record type counts toward the highest IDC; the Type-1 count does not.
        NewCase{"AfterOtherTypes", {{2, "0", Type2("0")}, {14, "7", TaggedRecordWithData(14, {{2, "7"}}, kImage)}},
                -1, 30, "DOE", 8, "8"},
        NewCase{"EmptyValue", {}, -1, 4, "", 0, "0"},
        NewCase{"SeparatorsOfSubfields", {}, -1, 30, std::string("A") + US + "B" + RS + "C", 0, "0"}),
    [](const testing::TestParamInfo<NewCase> &info) { return info.param.name; });

// A new record's field named by its mnemonic in the Type-2 field list, or by its number as text.
struct NameCase {
  const char *name;
  const char *mnemonic;
  int field;
};
void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class Type2NewByName : public EditTest, public testing::WithParamInterface<NameCase> {};

// With the IDC -1 and an empty transaction, the mnemonic or numeric text must be resolved for a
// new record, and IDC 0 is expected.
TEST_P(Type2NewByName, ResolvesTheMnemonic) {
  const NameCase &c = GetParam();
  ASSERT_TRUE(Load(Transaction({})));
  ASSERT_EQ(Insert(2, -1, -1, c.mnemonic, "V"), 0) << LastError();
  ASSERT_EQ(LastError(), kOk);
  EXPECT_EQ(HeldBytes(), Transaction({{2, "0", Type2("0", {{c.field, "V"}})}}));
}

INSTANTIATE_TEST_SUITE_P(Names, Type2NewByName,
                         testing::Values(NameCase{"NAM", "NAM", 30}, NameCase{"SYS", "SYS", 3},
                                         NameCase{"Number97", "97", 97},
                                         NameCase{"Number1000", "1000", 1000}),
                         [](const testing::TestParamInfo<NameCase> &info) { return info.param.name; });

// The IDC 1 matches the listed "01" by number, so the existing record is edited and no record is
// appended.
TEST_F(Type2New, AListedIdcWithLeadingZeroNamesTheExistingRecord) {
  const std::string before = Transaction({{2, "01", Type2("01", {{30, "DOE"}})}});
  ASSERT_TRUE(Load(before));
  ASSERT_EQ(Insert(2, 1, 30, "", "ROE"), 1) << LastError();
  ExpectOnlyFieldChanged(before, HeldBytes(), 1, 30, "ROE");
}

// In this version mode, the content list is rewritten with two-digit IDCs. The existing record's
// own 2.002 stays "0", as the expected bytes show, while the new record is written with "01".
TEST_F(Type2New, TwoDigitIdcModeRewritesTheListAndTheNewIdc) {
  const std::string before = Transaction({{2, "0", Type2("0")}}, {{4, "CRM"}});
  ASSERT_TRUE(Load(before));
  SetAnsiNistItlVersion(1997, 0);
  ASSERT_EQ(Insert(2, -1, 3, "", "X"), 1) << LastError();
  // Listed IDCs below 10 get a leading zero, the appended entry as its record's field 2.
  const std::string expected =
      TaggedRecord(1, {{2, "0502"}, {3, Cnt("2" + Entry(2, "00") + Entry(2, "01"))}, {4, "CRM"}}) + Type2("0") +
      TaggedRecord(2, {{2, "01"}, {3, "X"}});
  EXPECT_EQ(HeldBytes(), expected);
  EXPECT_EQ(FieldText(2, 1, 3), "X");
}

// Writing 2.002 moves the record to IDC 9. Insert returns the new IDC, and the content-list entry
// is changed to match.
TEST_F(Type2New, ReplacingTheIdcFieldChangesTheContentListToo) {
  const std::string before = Transaction({{2, "5", TaggedRecord(2, kRecord5)}});
  ASSERT_TRUE(Load(before));
  ASSERT_EQ(Insert(2, 5, 2, "", "9"), 9) << LastError();
  EXPECT_EQ(HeldBytes(), Transaction({{2, "9", TaggedRecord(2, With(kRecord5, 2, "9"))}}));
}

}  // namespace
