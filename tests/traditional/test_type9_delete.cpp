// Type-9 (minutiae) records written field by field, new ones linked to their image record, and records of
// every kind deleted: the content list, the IDCs and every length stay consistent and the record's bytes
// are gone, in built transactions and in each sample transaction.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "traditional/edit_helpers.h"

using namespace nisttest;

namespace {

std::string Type9NumberInvalid(int n) {
  return "Error: Type-9 record with supplied record_field_number " + std::to_string(n) +
         " number is invalid.\nUnable to Insert Type9 Record";
}
const std::string kLinkNotFound =
    "Error: Type-4 or Type-9 or Type-13 or Type-14 or Type-15 or Type-19\nrecord with supplied IDC (Image "
    "Designation Character) = 7 was not found in NIST file.\nUnable to Read Type-9 Record";

std::string Join(const std::vector<std::string> &parts, char sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(1, sep) : "") + parts[i];
  return out;
}

std::string Slice(const std::string &b, const WalkedRecord &r) { return b.substr(r.begin, r.end - r.begin); }

// Checks that `after` is `before` without the record at `index` (in transaction order, Type-1 being 0):
// both walk cleanly, the content list lost that entry and counts one record fewer with every other entry
// as written, the Type-1 record changed only in its length and 1.003, and the bytes after the Type-1
// record are the old ones with exactly the deleted record's bytes cut out.
void ExpectDeleted(const std::string &before, const std::string &after, size_t index) {
  const Walked w0 = Walk(before), w1 = Walk(after);
  ASSERT_TRUE(w0.problems.empty()) << w0.problems.front();
  ASSERT_TRUE(w1.problems.empty()) << w1.problems.front();
  ASSERT_GE(index, 1u);
  ASSERT_LT(index, w0.records.size());
  ASSERT_EQ(w1.records.size(), w0.records.size() - 1);
  std::vector<std::pair<int, std::string>> contents = w0.contents;
  contents.erase(contents.begin() + static_cast<std::ptrdiff_t>(index - 1));
  EXPECT_EQ(w1.contents, contents);

  const WalkedRecord &t0 = w0.records[0], &t1 = w1.records[0];
  std::vector<std::string> entries = Split(t0.Field(3)->value, RS);
  std::vector<std::string> first = Split(entries[0], US);
  first[1] = std::to_string(std::stoul(first[1]) - 1);
  entries[0] = Join(first, US);
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  ASSERT_EQ(t1.fields.size(), t0.fields.size());
  for (size_t i = 1; i < t0.fields.size(); ++i) {
    EXPECT_EQ(t1.fields[i].tag, t0.fields[i].tag);
    EXPECT_EQ(t1.fields[i].separator, t0.fields[i].separator) << t0.fields[i].tag;
    EXPECT_EQ(t1.fields[i].value, t0.fields[i].number == 3 ? Join(entries, RS) : t0.fields[i].value);
  }
  EXPECT_EQ(t1.lenText, std::to_string(t1.len));

  const WalkedRecord &cut = w0.records[index];
  const std::string rest = before.substr(t0.end, cut.begin - t0.end) + before.substr(cut.end);
  EXPECT_TRUE(after.substr(t1.end) == rest) << "records other than the deleted one changed";
  for (size_t i = 1; i < w1.records.size(); ++i) {
    const WalkedRecord &r0 = w0.records[i < index ? i : i + 1];
    EXPECT_TRUE(Slice(after, w1.records[i]) == Slice(before, r0)) << "record " << i;
  }
}

std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------------------------------------
// The Type-9 writer.

// The record 9.001:33 GS 9.002:1 GS 9.003:0 GS 9.005:X FS, between a Type-14 and a Type-2 record.
const std::vector<Field> kMinutiae1 = {{2, "1"}, {3, "0"}, {5, "X"}};

std::string WithMinutiae1() {
  return Transaction({{14, "1", TaggedRecordWithData(14, {{2, "1"}}, "IMG")},
                      {9, "1", TaggedRecord(9, kMinutiae1)},
                      {2, "2", Type2("2", {{30, "ROE"}})}});
}

struct Type9Case {
  const char *name;
  int number;
  const char *mnemonic;
  int field;
  std::string value;
  int length;  // the edited record's length
};

class Type9Existing : public EditTest, public testing::WithParamInterface<Type9Case> {};

TEST_P(Type9Existing, WritesTheFieldInPlace) {
  const Type9Case &c = GetParam();
  ASSERT_EQ(TaggedRecord(9, kMinutiae1).size(), 33u);
  const std::string before = WithMinutiae1();
  ASSERT_TRUE(Load(before));
  ASSERT_EQ(Insert(9, 1, c.number, c.mnemonic, c.value), 1) << LastError();
  EXPECT_EQ(LastError(), kOk);
  const std::string after = HeldBytes();
  ExpectOnlyFieldChanged(before, after, 2, c.field, c.value);
  const Walked w = Walk(after);
  ASSERT_EQ(w.records.size(), 4u);
  EXPECT_EQ(Slice(after, w.records[2]), TaggedRecord(9, With(kMinutiae1, c.field, c.value)));
  EXPECT_EQ(w.records[2].len, c.length);
  EXPECT_EQ(FieldText(9, 1, c.field), c.value);
  EXPECT_EQ(ReadNumberOfRecords(9), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Type9Existing,
    testing::Values(Type9Case{"AddBetween", 4, "", 4, "U", 41}, Type9Case{"AddAfterLast", 10, "", 10, "5", 41},
                    Type9Case{"ReplaceLastKeepsFS", 5, "", 5, "YZ", 34},
                    Type9Case{"ReplaceWithEmpty", 3, "", 3, "", 32},
                    Type9Case{"MinByName", -1, "MIN", 10, "2", 41}, Type9Case{"MrcByName", -1, "MRC", 12, "M", 41},
                    Type9Case{"Mfd", -1, "MFD", 350, "F", 41},
                    Type9Case{"NumberText", -1, "45", 45, "v", 41},
                    Type9Case{"IdcByNameOnAnExistingRecord", -1, "IDC", 2, "1", 33},
                    Type9Case{"LastRow", 998, "", 998, "z", 41}),
    [](const testing::TestParamInfo<Type9Case> &info) { return info.param.name; });

class Type9 : public EditTest {};

// A minutiae record written field by field, MRC before MIN and FMT, reads back whole.
TEST_F(Type9, RecordWrittenFieldByFieldReadsBack) {
  ASSERT_TRUE(Load(Transaction({{2, "0", Type2("0")}, {14, "1", TaggedRecordWithData(14, {{2, "1"}}, "IMG")}})));
  const std::string mrc = Join({Join({"1", "01230456090", "40", "A", "2,5", "3,7"}, US),
                                Join({"2", "07000800180", "10", "B"}, US)},
                               RS);
  ASSERT_EQ(Insert(9, 1, -1, "MRC", mrc), 1) << LastError();
  ASSERT_EQ(Insert(9, 1, 10, "", "2"), 1) << LastError();
  ASSERT_EQ(Insert(9, 1, -1, "FMT", "S"), 1) << LastError();
  ASSERT_EQ(Insert(9, 1, 3, "", "0"), 1) << LastError();
  EXPECT_EQ(FieldText(9, 1, 12), mrc);
  EXPECT_EQ(FieldText(9, 1, -1, "MIN"), "2");
  EXPECT_EQ(FieldText(9, 1, 4), "S");
  EXPECT_EQ(FieldText(9, 1, 2), "1");
  const std::string held = HeldBytes();
  const Walked w = Walk(held);
  ASSERT_TRUE(w.problems.empty()) << w.problems.front();
  ASSERT_EQ(w.records.size(), 4u);
  EXPECT_EQ(Slice(held, w.records[3]), TaggedRecord(9, {{2, "1"}, {3, "0"}, {4, "S"}, {10, "2"}, {12, mrc}}));
  // Read back from the bytes alone, the same record.
  ASSERT_TRUE(Load(held));
  EXPECT_EQ(FieldText(9, 1, 12), mrc);
  EXPECT_EQ(ReadNumberOfRecords(9), 1);
}

struct NewCase {
  const char *name;
  int number;
  const char *mnemonic;
  int field;
};

class Type9New : public EditTest, public testing::WithParamInterface<NewCase> {};

TEST_P(Type9New, AppendsTheRecordWithTheNextFreeIdc) {
  const NewCase &c = GetParam();
  const std::vector<Field> type1Extra = {{4, "CRM"}};
  const std::vector<Record> records = {{2, "0", Type2("0")}, {14, "3", TaggedRecordWithData(14, {{2, "3"}}, "IMG")}};
  const std::string before = Transaction(records, type1Extra);
  ASSERT_TRUE(Load(before));
  ASSERT_EQ(Insert(9, -1, c.number, c.mnemonic, "val"), 4) << LastError();
  EXPECT_EQ(LastError(), kOk);
  std::vector<Record> expected = records;
  expected.push_back({9, "4", TaggedRecord(9, {{2, "4"}, {c.field, "val"}})});
  EXPECT_EQ(HeldBytes(), Transaction(expected, type1Extra));
  EXPECT_EQ(ReadNumberOfRecords(9), 1);
  EXPECT_EQ(FieldText(9, 4, c.field), "val");
}

INSTANTIATE_TEST_SUITE_P(Cases, Type9New,
                         testing::Values(NewCase{"Number", 3, "", 3}, NewCase{"Min", -1, "MIN", 10},
                                         NewCase{"Mrc", -1, "MRC", 12}, NewCase{"Mfd", -1, "MFD", 350},
                                         NewCase{"NumberText", -1, "45", 45}, NewCase{"LastRow", 998, "", 998}),
                         [](const testing::TestParamInfo<NewCase> &info) { return info.param.name; });

// A new minutiae record given an IDC takes it when an image record of Type 4, 13, 14, 15 or 19 has it.
TEST_F(Type9, NewRecordLinksToTheImageRecordWithItsIdc) {
  const std::vector<Record> images = {
      {4, "5", FixedRecord(4, std::string(1, '\x05'), "DATA")},
      {13, "6", TaggedRecordWithData(13, {{2, "6"}}, "IMG")},
      {14, "3", TaggedRecordWithData(14, {{2, "3"}}, "IMG")},
      {15, "8", TaggedRecordWithData(15, {{2, "8"}}, "IMG")},
      {19, "9", TaggedRecordWithData(19, {{2, "9"}}, "IMG")},
  };
  for (const Record &image : images) {
    const int idc = std::stoi(image.idc);
    const std::vector<Record> records = {{2, "0", Type2("0")}, image, {10, "11", TaggedRecordWithData(10, {{2, "11"}}, "F")}};
    ASSERT_TRUE(Load(Transaction(records)));
    ASSERT_EQ(Insert(9, idc, 4, "", "S"), idc) << image.type << ": " << LastError();
    std::vector<Record> expected = records;
    expected.push_back({9, image.idc, TaggedRecord(9, {{2, image.idc}, {4, "S"}})});
    EXPECT_EQ(HeldBytes(), Transaction(expected)) << image.type;
    // A second call with the IDC edits that record.
    ASSERT_EQ(Insert(9, idc, 5, "", "X"), idc) << LastError();
    EXPECT_EQ(ReadNumberOfRecords(9), 1);
    EXPECT_EQ(FieldText(9, idc, 5), "X");
    EXPECT_EQ(FieldText(9, idc, 4), "S");
    const Walked w = Walk(HeldBytes());
    EXPECT_TRUE(w.problems.empty()) << w.problems.front();
    // IDC -1 takes the next free IDC after every record's.
    EXPECT_EQ(Insert(9, -1, 3, "", ""), 12) << image.type;
  }
}

// An IDC that links nothing (no image record of those types, no minutiae record) is refused with two messages.
TEST_F(Type9, NewRecordWithAnIdcLinkingNothingIsRefused) {
  const std::string before = Transaction({{2, "7", Type2("7")}, {10, "3", TaggedRecordWithData(10, {{2, "3"}}, "F")}});
  for (int idc : {7, 3}) {
    ASSERT_TRUE(Load(before));
    const Reported r = Report([&] { return Insert(9, idc, 4, "", "S"); });
    EXPECT_EQ(r.result, 0);
    std::string link = kLinkNotFound;
    link.replace(link.find("= 7"), 3, "= " + std::to_string(idc));
    EXPECT_EQ(r.stderrText, link + "\n" + IdcNotFound(9, idc) + "\n");
    EXPECT_EQ(r.lastError, IdcNotFound(9, idc));
    EXPECT_TRUE(HeldBytes() == before);
    EXPECT_EQ(CheckIfRecordTypeExists(9), 0);
  }
}

struct RefusalCase {
  const char *name;
  int idc;  // 1: the existing record; -1: a new one
  int number;
  const char *mnemonic;
  std::string value;
  std::string message;
};

class Type9Refused : public EditTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Type9Refused, ChangesNothing) {
  const RefusalCase &c = GetParam();
  const std::string before = WithMinutiae1();
  ASSERT_TRUE(Load(before));
  const Reported r = Report([&] { return Insert(9, c.idc, c.number, c.mnemonic, c.value); });
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.stderrText, c.message + "\n");
  EXPECT_EQ(r.lastError, c.message);
  EXPECT_TRUE(HeldBytes() == before);
  EXPECT_EQ(ReadNumberOfRecords(9), 1);
  EXPECT_EQ(FieldText(1, 0, 3), std::string("1") + US + "3" + RS + "14" + US + "1" + RS + "9" + US + "1" + RS + "2" + US + "2");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Type9Refused,
    testing::Values(
        RefusalCase{"HeaderRowByName", 1, -1, "Code", "x", TypeNameUnknown(9, "Code")},
        RefusalCase{"LengthByName", 1, -1, "LEN", "x", NamedInvalid(9, "LEN")},
        RefusalCase{"LengthByNumber", 1, 1, "", "x", Type9NumberInvalid(1)},
        RefusalCase{"Zero", 1, 0, "", "x", Type9NumberInvalid(0)},
        RefusalCase{"Negative", 1, -2, "", "x", Type9NumberInvalid(-2)},
        RefusalCase{"Row999", 1, 999, "", "x", Type9NumberInvalid(999)},
        RefusalCase{"LowerCaseName", 1, -1, "min", "x", TypeNameUnknown(9, "min")},
        RefusalCase{"Separator", 1, 3, "", std::string("a") + GS + "b", SeparatorInValue(9)},
        RefusalCase{"NewIdcByName", -1, -1, "IDC", "x", NamedInvalid(9, "IDC")},
        RefusalCase{"NewIdcByNumber", -1, 2, "", "x", Type9NumberInvalid(2)},
        RefusalCase{"NewLength", -1, 1, "", "x", Type9NumberInvalid(1)},
        RefusalCase{"NewRow999", -1, 999, "", "x", Type9NumberInvalid(999)},
        RefusalCase{"NewUnknownName", -1, -1, "NOPE", "x", TypeNameUnknown(9, "NOPE")},
        RefusalCase{"NewSeparator", -1, 3, "", std::string("a") + FS, SeparatorInValue(9)}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

// Fields of the minutiae records of the samples replaced and added; the record reads back.
TEST_F(Type9, SampleRecordsEditedInPlace) {
  struct Case {
    const char *sample;
    int field;
    std::string value;
  } cases[] = {{"traditional/type-9-10-14.an2", 10, "47"},
               {"traditional/type-9-10-14.an2", 13, "V"},
               {"traditional/latent_with_minutiae.lffs", 5, "X"},
               {"traditional/latent_with_minutiae.lffs", 331, Join({"1015", "759", "174", "E"}, US)}};
  for (const Case &c : cases) {
    ASSERT_TRUE(HaveTestData(c.sample)) << "sample missing: " << c.sample;
    SCOPED_TRACE(std::string(c.sample) + " field " + std::to_string(c.field));
    const std::string before = FileBytes(TestData(c.sample));
    ASSERT_TRUE(Load(before));
    ASSERT_EQ(Insert(9, 1, c.field, "", c.value), 1) << LastError();
    const std::string after = HeldBytes();
    ExpectOnlyFieldChanged(before, after, 2, c.field, c.value);
    EXPECT_EQ(FieldText(9, 1, c.field), c.value);
    ASSERT_TRUE(Load(after));
    EXPECT_EQ(FieldText(9, 1, c.field), c.value);
  }
}

// The content list names (9, 4) but the record read there has IDC 6: the record is not found.
TEST_F(Type9, ListedRecordWithoutItsObjectIsRefused) {
  const std::string before = Transaction({{9, "4", TaggedRecord(9, {{2, "6"}, {3, "0"}})}});
  ASSERT_TRUE(Load(before));
  const Reported r = Report([&] { return Insert(9, 4, 3, "", "1"); });
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.lastError, IdcNotFound(9, 4));
  EXPECT_TRUE(HeldBytes() == before);
}

// ---------------------------------------------------------------------------------------------------------
// Deletion.

// Records of every kind: tagged, fixed-header, a minutiae record linked to its image, two of one type.
std::vector<Record> Mixed() {
  return {{2, "0", Type2("0", {{30, "DOE"}})},
          {4, "1", FixedRecord(4, std::string(1, '\x01'), "FOURDATA")},
          {14, "2", TaggedRecordWithData(14, {{2, "2"}, {3, "1"}}, "IMAGE")},
          {9, "2", TaggedRecord(9, {{2, "2"}, {4, "S"}, {10, "0"}})},
          {10, "3", TaggedRecordWithData(10, {{2, "3"}}, "FACE")},
          {2, "4", Type2("4", {{30, "ROE"}})}};
}

class Delete : public EditTest {};

TEST_F(Delete, EachRecordInTurnLeavesAConsistentTransaction) {
  const std::vector<Record> records = Mixed();
  for (const std::vector<Field> &type1Extra : {std::vector<Field>{{4, "CRM"}}, std::vector<Field>{}}) {
    // Without further Type-1 fields 1.003 ends the record with its FS, which it keeps.
    const std::string before = Transaction(records, type1Extra);
    for (size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i) + ", Type-1 fields after 1.003: " + std::to_string(type1Extra.size()));
      ASSERT_TRUE(Load(before));
      const int type = records[i].type, idc = std::stoi(records[i].idc);
      const int32_t count = ReadNumberOfRecords(type);
      EXPECT_EQ(DeleteRecord(type, idc), 1) << LastError();
      EXPECT_EQ(LastError(), kOk);
      const std::string after = HeldBytes();
      ExpectDeleted(before, after, i + 1);
      std::vector<Record> rest = records;
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
      EXPECT_TRUE(after == Transaction(rest, type1Extra));
      // The record model is rebuilt from the new bytes.
      EXPECT_EQ(ReadNumberOfRecords(type), count - 1);
      EXPECT_EQ(CheckIfRecordTypeExists(type), count > 1 ? 1 : 0);
      for (const Record &r : rest) {
        if (r.type != 2) continue;
        EXPECT_EQ(FieldText(2, std::stoi(r.idc), 30), r.idc == "0" ? "DOE" : "ROE");
      }
      // Deleting the image leaves its minutiae record, and the other way round.
      if (type == 14) {
        EXPECT_EQ(FieldText(9, 2, 4), "S");
      }
      if (type == 9) {
        EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 2), 5);
      }
      if (type == 4 || type == 10) {
        // The only record of its type: deleting it again finds no such type.
        const Reported again = Report([&] { return DeleteRecord(type, idc); });
        EXPECT_EQ(again.result, 0);
        EXPECT_EQ(again.lastError, TypeNotFound(type));
      } else if (type == 2) {
        // Deleted already while the type has other records: not listed.
        const Reported again = Report([&] { return DeleteRecord(type, idc); });
        EXPECT_EQ(again.result, 0);
        EXPECT_EQ(again.stderrText, IdcNotFound(type, idc) + "\n");
        EXPECT_EQ(again.lastError, IdcNotFound(type, idc));
      }
      EXPECT_TRUE(HeldBytes() == after);
      // Read back from the bytes alone.
      ASSERT_TRUE(Load(after));
      EXPECT_EQ(ReadNumberOfRecords(type), count - 1);
    }
  }
}

TEST_F(Delete, AllRecordsOneAfterAnother) {
  const std::vector<Record> records = Mixed();
  ASSERT_TRUE(Load(Transaction(records)));
  for (size_t i = records.size(); i-- > 0;) {
    const std::string before = HeldBytes();
    // Alternately the first and the last record left.
    const size_t at = i % 2 ? 0 : i;
    std::vector<Record> left;
    const Walked w = Walk(before);
    ASSERT_EQ(w.contents.size(), i + 1);
    const auto &[type, idcText] = w.contents[at];
    ASSERT_EQ(DeleteRecord(type, std::stoi(idcText)), 1) << LastError();
    ExpectDeleted(before, HeldBytes(), at + 1);
  }
  EXPECT_EQ(HeldBytes(), TaggedRecord(1, {{2, "0502"}, {3, std::string("1") + US + "0"}}));
  EXPECT_EQ(ReadNumberOfRecords(1), 1);
}

TEST_F(Delete, RefusalsChangeNothing) {
  const std::string before = Transaction(Mixed(), {{4, "CRM"}});
  struct Case {
    int type, idc, result;
    std::string message;  // the last error; "" for none
  } cases[] = {
      {1, 0, 0, "Error: the Type-1 record cannot be deleted."},  // never deleted
      {1, 6, 0, "Error: the Type-1 record cannot be deleted."},
      {2, 9, 0, IdcNotFound(2, 9)},     // not listed
      {2, -1, 0, IdcNotFound(2, -1)},   // a negative IDC matches no entry
      {13, 1, 0, TypeNotFound(13)},     // type absent
      {23, 1, 0, TypeNotFound(23)},     // no record type
      {0, 0, 0, TypeNotFound(0)},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(Load(before));
    const Reported r = Report([&] { return DeleteRecord(c.type, c.idc); });
    EXPECT_EQ(r.result, c.result) << c.type << "/" << c.idc;
    EXPECT_EQ(r.lastError, c.message.empty() ? kOk : c.message) << c.type << "/" << c.idc;
    EXPECT_EQ(r.stderrText, c.message.empty() ? "" : c.message + "\n") << c.type << "/" << c.idc;
    EXPECT_TRUE(HeldBytes() == before) << c.type << "/" << c.idc;
  }
}

// The content list names (2, 5) but the record there has IDC 7: -1, nothing changed.
TEST_F(Delete, ListedRecordWithoutItsObjectGivesMinusOne) {
  const std::string before = Transaction({{2, "5", Type2("7")}, {2, "6", Type2("6")}});
  ASSERT_TRUE(Load(before));
  const Reported r = Report([&] { return DeleteRecord(2, 5); });
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.lastError, IdcNotFound(2, 5));
  EXPECT_TRUE(HeldBytes() == before);
  EXPECT_EQ(ReadNumberOfRecords(2), 2);
}

// IDCs written with leading zeros match by number and keep their digits.
TEST_F(Delete, LeadingZerosMatchAndStay) {
  const std::vector<Record> records = {{2, "00", Type2("00")}, {2, "01", Type2("01")}, {14, "02", TaggedRecordWithData(14, {{2, "02"}}, "I")}};
  const std::string before = Transaction(records);
  ASSERT_TRUE(Load(before));
  ASSERT_EQ(DeleteRecord(2, 1), 1) << LastError();
  ExpectDeleted(before, HeldBytes(), 2);
  EXPECT_EQ(FieldText(1, 0, 3), std::string("1") + US + "2" + RS + "2" + US + "00" + RS + "14" + US + "02");
}

// Two entries and two records with the same pair: one deletion removes the first of each.
TEST_F(Delete, DuplicatePairLosesOnlyTheFirstEntry) {
  const std::vector<Record> records = {{2, "1", Type2("1", {{30, "FIRST"}})}, {9, "3", TaggedRecord(9, {{2, "3"}})},
                                       {2, "1", Type2("1", {{30, "SECOND"}})}};
  const std::string before = Transaction(records);
  ASSERT_TRUE(Load(before));
  ASSERT_EQ(ReadNumberOfRecords(2), 2);
  ASSERT_EQ(DeleteRecord(2, 1), 1) << LastError();
  const std::string after = HeldBytes();
  ExpectDeleted(before, after, 1);
  EXPECT_EQ(FieldText(2, 1, 30), "SECOND");
  ASSERT_EQ(DeleteRecord(2, 1), 1) << LastError();
  ExpectDeleted(after, HeldBytes(), 2);
  EXPECT_EQ(CheckIfRecordTypeExists(2), 0);
}

// Ten records: the count drops to one digit and the Type-1 length from three digits to two.
TEST_F(Delete, Type1LengthLosesADigit) {
  std::vector<Record> records;
  for (int i = 0; i < 10; ++i) records.push_back({2, std::to_string(i), Type2(std::to_string(i))});
  std::string before;
  for (size_t pad = 0; pad < 60; ++pad) {
    before = Transaction(records, {{4, std::string(pad, 'p')}});
    if (Walk(before).records.at(0).len >= 100) break;
  }
  const Walked w0 = Walk(before);
  ASSERT_GE(w0.records[0].len, 100);
  ASSERT_LE(w0.records[0].len, 102);
  ASSERT_TRUE(Load(before));
  ASSERT_EQ(DeleteRecord(2, 5), 1) << LastError();
  const std::string after = HeldBytes();
  ExpectDeleted(before, after, 6);
  EXPECT_LT(Walk(after).records[0].len, 100);
  EXPECT_EQ(Split(FieldText(1, 0, 3), RS).front(), std::string("1") + US + "9");
}

// A content list whose only entry is the deleted record (no Type-1 entry) leaves an empty 1.003.
TEST_F(Delete, OnlyEntryLeavesAnEmptyList) {
  const std::string type2 = Type2("1");
  const std::string before = TaggedRecord(1, {{2, "0502"}, {3, std::string("2") + US + "1"}, {4, "CRM"}}) + type2;
  ASSERT_TRUE(Load(before));
  ASSERT_EQ(ReadNumberOfRecords(2), 1);
  ASSERT_EQ(DeleteRecord(2, 1), 1) << LastError();
  EXPECT_EQ(HeldBytes(), TaggedRecord(1, {{2, "0502"}, {3, ""}, {4, "CRM"}}));
  EXPECT_EQ(CheckIfRecordTypeExists(2), 0);
}

// A transaction whose last record is cut short by its end is read, but no record is removed from it: not
// the cut record, nor one before it.
TEST_F(Delete, ATransactionCutShortRefusesDeletion) {
  const std::string type2 = Type2("0");
  const std::string tagged = Type2("1", {{30, "SOME NAME"}});
  const std::string fixed = FixedRecord(4, std::string(1, '\x01'), "PIXELS");
  struct Case {
    int type;
    std::string record;
    std::string named;  // the record the message names, and its length and bytes present
  } cases[] = {{2, tagged.substr(0, tagged.size() - 6), "Type-2 record with IDC = 1 runs past the end of the NIST file: "
                                                        "its length is 33 bytes, 27 of them are present."},
               {4, fixed.substr(0, fixed.size() - 3), "Type-4 record with IDC = 1 runs past the end of the NIST file: "
                                                       "its length is 24 bytes, 21 of them are present."}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    const std::string held = Transaction({{2, "0", type2}, {c.type, "1", c.record}});
    ASSERT_TRUE(Load(held));
    const std::string message =
        "Error: " + c.named + "\nRecords cannot be added to or removed from a NIST file cut short.";
    for (const std::pair<int, int> &record : {std::pair{c.type, 1}, std::pair{2, 0}}) {
      const Reported r = Report([&] { return DeleteRecord(record.first, record.second); });
      EXPECT_EQ(r.result, 0);
      EXPECT_EQ(r.lastError, message);
      EXPECT_EQ(r.stderrText, message + "\n");
      EXPECT_EQ(HeldBytes(), held);
    }
    EXPECT_EQ(ReadNumberOfRecords(2), c.type == 2 ? 2 : 1);
  }
}

// In the XML encoding the XML document is edited; with none held, nothing is.
TEST_F(Delete, XmlEncodingWithoutXmlDocumentChangesNothing) {
  const std::string before = Transaction(Mixed());
  ASSERT_TRUE(Load(before));
  SetAnsiNistItlVersion(2000, 1);
  const Reported r = Report([] { return DeleteRecord(2, 0); });
  SetAnsiNistItlVersion(2000, 0);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.lastError, kNotLoaded);
  EXPECT_TRUE(HeldBytes() == before);
}

// Every record of every sample transaction deleted in turn, and the result read back.
TEST_F(Delete, EachRecordOfEachSample) {
  const char *samples[] = {"traditional/type-1.an2", "traditional/nist-type-4-14-flats.eft",
                           "traditional/type-9-10-14.an2", "traditional/latent_with_minutiae.lffs",
                           "traditional/nist-type-14-tpcard.eft", "traditional/all-supported-types.an2"};
  for (const char *sample : samples) {
    ASSERT_TRUE(HaveTestData(sample)) << "sample missing: " << sample;
    const std::string before = FileBytes(TestData(sample));
    const Walked w0 = Walk(before);
    ASSERT_TRUE(w0.problems.empty()) << sample << ": " << w0.problems.front();
    for (size_t i = 0; i < w0.contents.size(); ++i) {
      SCOPED_TRACE(std::string(sample) + ", record " + std::to_string(i + 1));
      const int type = w0.contents[i].first, idc = std::stoi(w0.contents[i].second);
      ASSERT_TRUE(Load(before));
      const int32_t count = ReadNumberOfRecords(type);
      ASSERT_EQ(DeleteRecord(type, idc), 1) << LastError();
      const std::string after = HeldBytes();
      ExpectDeleted(before, after, i + 1);
      EXPECT_EQ(ReadNumberOfRecords(type), count - 1);
      ASSERT_TRUE(Load(after));
      EXPECT_EQ(ReadNumberOfRecords(type), count - 1);
      EXPECT_EQ(ReadNumberOfRecords(1), 1);
    }
  }
}

}  // namespace
