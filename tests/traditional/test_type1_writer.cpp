// Type-1 fields inserted and replaced, by number and by mnemonic: the value in its place, the separators
// right, the length recomputed and every later record untouched.
#include <gtest/gtest.h>

#include <string>

#include "traditional/edit_helpers.h"

using namespace nisttest;

namespace {

const std::string kDate = "20081231";

struct Type1Case {
  const char *name;
  int number;          // -1: by mnemonic
  const char *mnemonic;
  int field;           // the field written
  std::string value;
  int length;          // the Type-1 length on the lone 97-byte record
};
void PrintTo(const Type1Case &c, std::ostream *os) { *os << c.name; }

class Type1Writer : public EditTest, public testing::WithParamInterface<Type1Case> {};

TEST_P(Type1Writer, WritesTheFieldOnTheNewTransactionRecord) {
  const Type1Case &c = GetParam();
  // The record a new transaction is made of, read as any transaction.
  ASSERT_TRUE(Load(TaggedRecord(1, NewType1Fields(kDate))));
  ASSERT_EQ(ReadSizeOfNISTByteArray(), 97);
  ASSERT_EQ(Insert(1, 0, c.number, c.mnemonic, c.value), 1) << LastError();
  EXPECT_EQ(LastError(), kOk);
  const std::string expected = TaggedRecord(1, With(NewType1Fields(kDate), c.field, c.value));
  EXPECT_EQ(HeldBytes(), expected);
  EXPECT_EQ(ReadSizeOfNISTByteArray(), c.length);
  EXPECT_EQ(FieldText(1, 0, 1), std::to_string(c.length));
  EXPECT_EQ(FieldText(1, 0, c.field), c.value);
  // Writing the same value again gives the same bytes.
  ASSERT_EQ(Insert(1, 0, c.field, "", c.value), 1);
  EXPECT_EQ(HeldBytes(), expected);
}

TEST_P(Type1Writer, LeavesTheRecordsAfterItAsTheyWere) {
  const Type1Case &c = GetParam();
  std::vector<Field> type1 = NewType1Fields(kDate);
  type1[1].value = std::string("1") + US + "2" + RS + "2" + US + "0" + RS + "2" + US + "1";
  const std::string before = TaggedRecord(1, type1) + Type2("0", {{3, "abc"}, {30, "DOE,JANE"}}) +
                             Type2("1", {{30, std::string("A") + US + "B" + RS + "C"}});
  ASSERT_TRUE(Load(before));
  ASSERT_EQ(Insert(1, 77, c.number, c.mnemonic, c.value), 1) << LastError();  // the IDC plays no part
  ExpectOnlyFieldChanged(before, HeldBytes(), 0, c.field, c.value);
  EXPECT_EQ(FieldText(1, 0, c.field), c.value);
  EXPECT_EQ(FieldText(2, 1, 30), std::string("A") + US + "B" + RS + "C");
  EXPECT_EQ(ReadNumberOfRecords(2), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Type1Writer,
    testing::Values(
        Type1Case{"DateByNumber", 5, "", 5, "20240229", 97}, Type1Case{"DateByName", -1, "DAT", 5, "20240229", 97},
        // Absent between present fields: the GS before it is written again, the length gains a digit.
        Type1Case{"AbsentInside", 6, "", 6, "3", 106}, Type1Case{"AbsentInsideByName", -1, "PRY", 6, "3", 106},
        // Absent after the last field: the FS of 1.012 becomes GS and the new field ends the record.
        Type1Case{"AbsentAfterLast", -1, "DOM", 13, "X", 106}, Type1Case{"LastRow", 18, "", 18, "g", 106},
        Type1Case{"LastFieldReplaced", 12, "", 12, "20.00", 97},
        Type1Case{"EmptiedKeepsTag", -1, "NSR", 11, "", 92}, Type1Case{"EmptyAbsent", 10, "", 10, "", 105},
        Type1Case{"SubfieldsKept", -1, "ANM", 17, std::string("A") + US + "B" + RS + "C", 110},
        // 998 provisional bytes and one more digit; and one byte more, where a single correction falls short.
        Type1Case{"To999", 4, "", 4, std::string(901, 'T'), 999},
        Type1Case{"To1001", -1, "TOT", 4, std::string(902, 'T'), 1001}),
    [](const testing::TestParamInfo<Type1Case> &info) { return info.param.name; });

}  // namespace
