// Record lengths after an edit: across every change of digit count in both directions, from a length written
// with leading zeros, with 1.003 as the Type-1 record's last field, and with a field added directly after
// the length field.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "traditional/edit_helpers.h"
#include "traditional/fixed_header_records.h"

using namespace nisttest;

namespace {

std::string Digits(int64_t n) { return std::to_string(n); }

// A transaction of a Type-1 and two Type-2 records in which the record of `type` (Type-1, or the first Type-2
// record) is sized through its field `field`; the second Type-2 record shows the bytes that move.
struct Subject {
  int type;
  int field;

  std::string Value(size_t bytesBesidesLength) const {
    const WalkedRecord r = Walk(Build("")).records.at(Index());
    const size_t base = (r.end - r.begin) - r.lenText.size();
    if (bytesBesidesLength < base) {
      ADD_FAILURE() << "a record of " << bytesBesidesLength << " bytes cannot be built";
      return "";
    }
    return std::string(bytesBesidesLength - base, 'v');
  }
  std::string Build(const std::string &value) const {
    const std::string cnt = std::string("1") + US + "2" + RS + "2" + US + "0" + RS + "2" + US + "1";
    std::vector<Field> type1 = {{2, "0502"}, {3, cnt}, {4, "CRM"}};
    std::vector<Field> type2 = {{2, "0"}, {30, "DOE"}};
    std::vector<Field> &edited = type == 1 ? type1 : type2;
    edited = With(edited, field, value);
    return TaggedRecord(1, type1) + TaggedRecord(2, type2) + Type2("1", {{30, "ROE"}});
  }
  size_t Index() const { return type == 1 ? 0 : 1; }
};

struct CrossingCase {
  const char *name;
  Subject subject;
  int power;  // lengths around 10^power
};
void PrintTo(const CrossingCase &c, std::ostream *os) { *os << c.name; }

class LengthCrossing : public EditTest, public testing::WithParamInterface<CrossingCase> {};

// Bytes besides the length digits from 10^p - p - 2 to 10^p - p + 1: records of 10^p - 2 bytes, 10^p - 1 or
// 10^p (either length counts itself), 10^p + 1 and 10^p + 2. Every edit from one to another must leave a
// length equal to the record's byte count.
TEST_P(LengthCrossing, EveryLengthCountsItsOwnDigits) {
  const CrossingCase &c = GetParam();
  size_t top = 1;
  for (int i = 0; i < c.power; ++i) top *= 10;
  std::vector<size_t> sizes;
  for (size_t b = top - static_cast<size_t>(c.power) - 2; b <= top - static_cast<size_t>(c.power) + 1; ++b)
    sizes.push_back(b);
  for (size_t from : sizes)
    for (size_t to : sizes) {
      if (from == to) continue;
      SCOPED_TRACE(testing::Message() << "from " << from << " to " << to << " bytes besides the length");
      const std::string before = c.subject.Build(c.subject.Value(from));
      ASSERT_TRUE(Load(before));
      const std::string value = c.subject.Value(to);
      ASSERT_EQ(Insert(c.subject.type, 0, c.subject.field, "", value), c.subject.type == 1 ? 1 : 0) << LastError();
      ASSERT_EQ(LastError(), kOk);
      const std::string after = HeldBytes();
      ExpectOnlyFieldChanged(before, after, c.subject.Index(), c.subject.field, value);
      const WalkedRecord r = Walk(after).records.at(c.subject.Index());
      EXPECT_EQ(r.len, static_cast<int64_t>(to + Digits(r.len).size()));
      EXPECT_EQ(FieldText(c.subject.type, 0, c.subject.field).size(), value.size());
      EXPECT_EQ(FieldText(2, 1, 30), "ROE");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Powers, LengthCrossing,
    testing::Values(CrossingCase{"Type1At100", {1, 4}, 2}, CrossingCase{"Type1At1000", {1, 4}, 3},
                    CrossingCase{"Type1At10000", {1, 4}, 4}, CrossingCase{"Type2At100", {2, 3}, 2},
                    CrossingCase{"Type2At1000", {2, 3}, 3}, CrossingCase{"Type2At10000", {2, 30}, 4}),
    [](const testing::TestParamInfo<CrossingCase> &info) { return info.param.name; });

class Lengths : public EditTest {};

// A 9996-byte body needs five length digits: 10001, although the one-step estimate has four.
TEST_F(Lengths, GrowthAcrossTwoPowersOfTen) {
  const Subject s{2, 3};
  const std::string before = s.Build(s.Value(992));  // a 995-byte record
  ASSERT_EQ(Walk(before).records.at(1).len, 995);
  ASSERT_TRUE(Load(before));
  const std::string value = s.Value(9996);
  ASSERT_EQ(Insert(2, 0, 3, "", value), 0) << LastError();
  ExpectOnlyFieldChanged(before, HeldBytes(), 1, 3, value);
  EXPECT_EQ(Walk(HeldBytes()).records.at(1).len, 10001);
  // And back again.
  ASSERT_EQ(Insert(2, 0, 3, "", s.Value(992)), 0) << LastError();
  EXPECT_EQ(HeldBytes(), before);
}

struct LeadingZeroCase {
  const char *name;
  int type;   // the record whose length is written with leading zeros
  int field;  // edited with Insert(type, 0, field)
  std::string value;
};
void PrintTo(const LeadingZeroCase &c, std::ostream *os) { *os << c.name; }

class LeadingZeros : public EditTest, public testing::WithParamInterface<LeadingZeroCase> {};

// Writes the length of record `index` with two leading zeros ("0042" for 42), the record growing by those two
// bytes; "" when the length would change its digit count.
std::string WithLeadingZeros(const std::string &bytes, size_t index) {
  const WalkedRecord r = Walk(bytes).records.at(index);
  const std::string len = Digits(r.len + 2);
  if (len.size() != r.lenText.size()) return "";
  return bytes.substr(0, r.lenEnd - r.lenText.size()) + "00" + len + bytes.substr(r.lenEnd);
}

TEST_P(LeadingZeros, TheRewrittenLengthCountsTheRecord) {
  const LeadingZeroCase &c = GetParam();
  const std::string plain = Transaction({{2, "0", Type2("0", {{3, "abc"}})}, {2, "1", Type2("1", {{30, "ROE"}})}},
                                        {{4, "CRM"}});
  const size_t index = c.type == 1 ? 0 : 1;
  const std::string before = WithLeadingZeros(plain, index);
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(Load(before)) << LastError();
  ASSERT_EQ(Walk(before).records.at(index).lenText.substr(0, 2), "00");
  ASSERT_EQ(Insert(c.type, 0, c.field, "", c.value), c.type == 1 ? 1 : 0) << LastError();
  ASSERT_EQ(LastError(), kOk);
  ExpectOnlyFieldChanged(before, HeldBytes(), index, c.field, c.value);
  EXPECT_EQ(FieldText(2, 1, 30), "ROE");
}

INSTANTIATE_TEST_SUITE_P(Cases, LeadingZeros,
                         testing::Values(LeadingZeroCase{"Type2Replaced", 2, 3, "10"},
                                         LeadingZeroCase{"Type2Added", 2, 4, "NEW"},
                                         LeadingZeroCase{"Type2Grown", 2, 3, std::string(80, 'g')},
                                         LeadingZeroCase{"Type1Replaced", 1, 4, "ARR"},
                                         LeadingZeroCase{"Type1Added", 1, 9, "TCN-1"}),
                         [](const testing::TestParamInfo<LeadingZeroCase> &info) { return info.param.name; });

TEST_F(Lengths, LeadingZerosOfTheExample) {
  // 2.001:0029 GS 2.002:0 GS 2.003:abc FS; 2.003 set to 10 gives a record of 26 bytes.
  const std::string record = std::string("2.001:0029") + GS + "2.002:0" + GS + "2.003:abc" + FS;
  ASSERT_EQ(record.size(), 29u);
  ASSERT_TRUE(Load(Transaction({{2, "0", record}})));
  ASSERT_EQ(Insert(2, 0, 3, "", "10"), 0) << LastError();
  EXPECT_EQ(HeldBytes(), Transaction({{2, "0", std::string("2.001:26") + GS + "2.002:0" + GS + "2.003:10" + FS}}));
}

TEST_F(Lengths, NewRecordAfterAType1LengthWithLeadingZeros) {
  const std::string before = WithLeadingZeros(Transaction({{2, "0", Type2("0", {{3, "abc"}})}}, {{4, "CRM"}}), 0);
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(Load(before));
  ASSERT_EQ(Insert(2, -1, 3, "", "X"), 1) << LastError();
  const Walked w = Walk(HeldBytes());
  ASSERT_TRUE(w.problems.empty()) << w.problems.front();
  ASSERT_EQ(w.records.size(), 3u);
  EXPECT_EQ(w.records[0].lenText, Digits(w.records[0].len));
  EXPECT_EQ(w.records[2].fields.back().value, "X");
}

// 1.003 as the Type-1 record's last field keeps its FS when the list grows.
TEST_F(Lengths, ContentListAsTheLastType1Field) {
  const std::string before = Transaction({});
  ASSERT_EQ(before.back(), FS);
  ASSERT_EQ(before.substr(before.size() - 4), std::string("1") + US + "0" + FS);
  ASSERT_TRUE(Load(before));
  ASSERT_EQ(Insert(2, -1, 30, "", "DOE"), 0) << LastError();
  ASSERT_EQ(Insert(2, -1, 30, "", "ROE"), 1) << LastError();
  const std::string r0 = TaggedRecord(2, {{2, "0"}, {30, "DOE"}}), r1 = TaggedRecord(2, {{2, "1"}, {30, "ROE"}});
  EXPECT_EQ(HeldBytes(), Transaction({{2, "0", r0}, {2, "1", r1}}));
  const Walked w = Walk(HeldBytes());
  EXPECT_TRUE(w.problems.empty()) << w.problems.front();
  // And a Type-1 field added after it takes the FS over.
  ASSERT_EQ(Insert(1, 0, 4, "", "CRM"), 1) << LastError();
  EXPECT_EQ(HeldBytes(), Transaction({{2, "0", r0}, {2, "1", r1}}, {{4, "CRM"}}));
}

// A field added where no field lies between it and the length: one GS after the length, no more.
struct FirstFieldCase {
  const char *name;
  std::string before;
  int type, idc, field;
  std::string value;
  std::string after;
};
void PrintTo(const FirstFieldCase &c, std::ostream *os) { *os << c.name; }

class AfterTheLength : public EditTest, public testing::WithParamInterface<FirstFieldCase> {};

TEST_P(AfterTheLength, OneSeparatorFollowsTheLength) {
  const FirstFieldCase &c = GetParam();
  ASSERT_TRUE(Load(c.before));
  ASSERT_NE(Insert(c.type, c.idc, c.field, "", c.value), 0) << LastError();
  EXPECT_EQ(HeldBytes(), c.after);
  EXPECT_EQ(FieldText(c.type, c.idc, c.field), c.value);
}

std::string T1(const std::vector<Field> &fields) { return TaggedRecord(1, fields); }
const std::string kCnt1 = std::string("1") + US + "1" + RS + "2" + US + "1";
const std::string kNoIdc = std::string("2.001:19") + GS + "2.005:abc" + FS;

INSTANTIATE_TEST_SUITE_P(
    Cases, AfterTheLength,
    testing::Values(
        // 2.001:19 GS 2.005:abc FS given 2.003 = v: 2.001:27 GS 2.003:v GS 2.005:abc FS.
        FirstFieldCase{"Type2", T1({{2, "0502"}, {3, kCnt1}}) + kNoIdc, 2, 1, 3, "v", T1({{2, "0502"}, {3, kCnt1}}) +
                       std::string("2.001:27") + GS + "2.003:v" + GS + "2.005:abc" + FS},
        FirstFieldCase{"Type2Idc", T1({{2, "0502"}, {3, kCnt1}}) + kNoIdc, 2, 1, 2, "1",
                       T1({{2, "0502"}, {3, kCnt1}}) + Type2("1", {{5, "abc"}})},
        FirstFieldCase{"Type1", T1({{3, std::string("1") + US + "0"}}), 1, 0, 2, "0500",
                       T1({{2, "0500"}, {3, std::string("1") + US + "0"}})}),
    [](const testing::TestParamInfo<FirstFieldCase> &info) { return info.param.name; });

}  // namespace

namespace {

// The records after the Type-1 record in the Type-1 length tests: two Type-2 records and a Type-4 record of six
// bytes of image data, made by FixedType4.
const std::string kPixels = "PIXELS";
std::string FixedType4(int imp, const std::string &data) {
  return FixedRecord(4, std::string{'\x02', static_cast<char>(imp)}, data);
}
std::vector<Record> RecordsAfterType1() {
  return {{2, "0", Type2("0", {{30, "FIRST"}})},
          {2, "1", Type2("1", {{30, "SECOND"}})},
          {4, "2", FixedType4(1, kPixels)}};
}

}  // namespace

namespace {

// A Type-1 record whose length field is short, long or absurd: the read reports it, and every edit writes the
// true length of every record, the Type-1 record's included, whichever record it changes. Before, the read said
// "OK. No error" and every edit wrote the old length plus the change in size. Oracles: the transaction built
// with the edit (true lengths), the byte walk, which finds each record by its length, and a fresh read.
TEST(Type1Length, EveryEditWritesTheTrueLengthOfEveryRecord) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  const std::string &pixels = kPixels;
  const auto fixed = FixedType4;
  const std::vector<Record> records = RecordsAfterType1();
  const std::vector<Field> extra = {{5, "20240101"}};
  const std::string right = Transaction(records, extra);
  const WalkedRecord type1 = Walk(right).records.at(0);
  const int64_t size = type1.len;
  struct Edit {
    const char *name;
    std::function<int32_t()> call;
    int32_t result;
    std::vector<Record> records;  // what the transaction then holds
    std::vector<Field> extra;     // the Type-1 fields after 1.003
  };
  const std::vector<Edit> edits = {
      {"Type-1 field", [] { return Insert(1, 0, 9, "", "TCN-1"); }, 1, records, {{5, "20240101"}, {9, "TCN-1"}}},
      {"Type-2 field", [] { return Insert(2, 1, 30, "", "EDITED"); }, 1,
       {records[0], {2, "1", Type2("1", {{30, "EDITED"}})}, records[2]}, extra},
      {"Type-4 header item", [] { return Insert(4, 2, -1, "IMP", "3"); }, 1,
       {records[0], records[1], {4, "2", fixed(3, pixels)}}, extra},
      {"Type-4 image data",
       [] {
         return InsertRecordBinaryFieldFromMemory(4, 2, reinterpret_cast<const uint8_t *>("NEWPIXELDATA"), 12, "NONE",
                                                  0, 3, 1);
       },
       2, {records[0], records[1], {4, "2", ReplacedRecord(4, fixed(1, pixels), "NEWPIXELDATA", 0, 3, 1)}}, extra},
      {"new record", [] { return Insert(2, -1, 30, "", "NEW"); }, 3,
       {records[0], records[1], records[2], {2, "3", Type2("3", {{30, "NEW"}})}}, extra},
      {"deletion", [] { return DeleteRecord(2, 0); }, 1, {records[1], records[2]}, extra},
  };
  // A length field that is no length (a sign, letters, no digits, more digits than a 32-bit count) or one of 0 or
  // 2^31: before, the read stopped in the Type-1 record ("Error: Type-1 invalid message type = -1"), no record
  // after it was read and every edit was refused.
  const std::string noLength = "no length field that can be read (\"1.001:\" and 1 to 10 decimal digits)";
  const std::vector<std::pair<std::string, std::string>> lengths = {
      {Digits(size - 20), "a length of " + Digits(size - 20) + " bytes"},
      {Digits(size + 20), "a length of " + Digits(size + 20) + " bytes"},
      {"99999999", "a length of 99999999 bytes"},
      {"0", "a length of 0 bytes"},
      {"2147483648", "a length of 2147483648 bytes"},
      {"abc", noLength},
      {"", noLength},
      {"+" + Digits(size), noLength},
      {std::string(11 - Digits(size).size(), '0') + Digits(size), noLength},
  };
  for (const auto &[len, says] : lengths) {
    SCOPED_TRACE("1.001 = " + len + " for " + Digits(size) + " bytes");
    const std::string held = "1.001:" + len + right.substr(type1.lenEnd);
    EXPECT_FALSE(Walk(held).problems.empty());
    // The record as held, to its FS.
    const int64_t bytes = size - static_cast<int64_t>(type1.lenText.size()) + static_cast<int64_t>(len.size());
    const std::string reason =
        "Error: Type-1 record has " + says + ", but its FS ends it at " + Digits(bytes) + " bytes.";
    int32_t result = 0;
    EXPECT_EQ(ReadMessages(held, &result), reason + "\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(LastError(), reason);
    for (const Edit &e : edits) {
      SCOPED_TRACE(e.name);
      ASSERT_EQ(Read(held), 1);
      EXPECT_EQ(e.call(), e.result);
      EXPECT_EQ(LastError(), kOk);
      const std::string after = HeldBytes();
      EXPECT_TRUE(after == Transaction(e.records, e.extra)) << "not the transaction built with the edit";
      const Walked w = Walk(after);
      EXPECT_EQ(w.problems, std::vector<std::string>{});
      for (const WalkedRecord &r : w.records) EXPECT_EQ(r.len, static_cast<int64_t>(r.end - r.begin));
      EXPECT_EQ(ReadMessages(after), "");
    }
  }
}

}  // namespace

namespace {

// A Type-1 record without a length field: none at all, or "1.0:" where "1.001:" belongs (a field 0, dropped).
// The read warns, as for a length that is wrong, and every edit that changes the Type-1 record (a field of it, a
// new record, a deletion) is refused with that warning, since the record has no field to take its new length;
// the other records take edits, the Type-1 record's bytes kept. Before, the first read answered "OK. No error",
// the second named only its field 0, and both refused those edits with "the record's field positions do not fit
// the transaction".
TEST(Type1Length, ARecordWithoutALengthFieldIsWarnedAndTakesNoEdit) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  const std::string &pixels = kPixels;
  const auto fixed = FixedType4;
  const std::vector<Record> records = RecordsAfterType1();
  // The Type-1 record of `bytes` without its length field, or with its tag spelled "1.0:".
  const auto reshaped = [](const std::string &bytes, bool zero) {
    const size_t gs = bytes.find(GS);
    return zero ? "1.0:" + bytes.substr(6) : bytes.substr(gs + 1);
  };
  const std::string right = Transaction(records);
  for (const bool zero : {false, true}) {
    SCOPED_TRACE(zero ? "1.0:" : "no 1.001");
    const std::string held = reshaped(right, zero);
    const std::string warning = "Error: Type-1 record has no length field (1.001); its FS ends it at " +
                                std::to_string(held.find(FS) + 1) + " bytes.";
    int32_t result = 0;
    EXPECT_EQ(ReadMessages(held, &result),
              (zero ? "Error: Type-1 record invalid tag_tf = 0\n" : "") + warning + "\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(LastError(), warning);
    EXPECT_EQ(FieldText(2, 1, 30), "SECOND");
    ExpectRefused([] { return Insert(1, 0, 9, "", "TCN-1"); }, warning);
    ExpectRefused([] { return Insert(2, -1, 30, "", "NEW"); }, warning);
    ExpectRefused([] { return DeleteRecord(2, 0); }, warning);
    // The other records' fields and image data take edits: the Type-1 record stays as it was.
    EXPECT_EQ(Insert(2, 1, 30, "", "EDITED"), 1);
    EXPECT_EQ(LastError(), kOk);
    EXPECT_TRUE(HeldBytes() == reshaped(Transaction({records[0], {2, "1", Type2("1", {{30, "EDITED"}})}, records[2]}),
                                        zero))
        << "not the transaction built with the edit";
    EXPECT_EQ(InsertRecordBinaryFieldFromMemory(4, 2, reinterpret_cast<const uint8_t *>("NEWPIXELDATA"), 12, "NONE", 0,
                                                3, 1),
              2);
    EXPECT_EQ(LastError(), kOk);
    EXPECT_TRUE(HeldBytes() == reshaped(Transaction({records[0], {2, "1", Type2("1", {{30, "EDITED"}})},
                                                     {4, "2", ReplacedRecord(4, fixed(1, pixels), "NEWPIXELDATA", 0, 3, 1)}}),
                                        zero))
        << "not the transaction built with the edits";
  }
}

}  // namespace

namespace {

// A Type-1 record of the fields `tags` names, in that order: a length tag (any spelling the reader takes as
// field 1) gets the next of `lengths` ("" for the record's own length), 1.002 "0502", 1.003 `cnt` and 1.005
// `dat`. The own length is found by rebuilding until the length written is the size built.
std::string Type1Record(const std::vector<std::string> &tags, const std::vector<std::string> &lengths,
                        const std::string &cnt, const std::string &dat) {
  std::string built;
  for (size_t own = 0, tries = 0; tries < 8; ++tries) {
    built.clear();
    size_t next = 0;
    for (const std::string &tag : tags) {
      if (!built.empty()) built += GS;
      const int field = std::atoi(tag.c_str() + 2);
      const std::string given = field == 1 ? lengths.at(next++) : "";
      built += tag + (field == 1 ? (given.empty() ? Digits(static_cast<int64_t>(own)) : given)
                      : field == 2   ? std::string("0502")
                      : field == 3   ? cnt
                                     : dat);
    }
    built += FS;
    if (built.size() == own) break;
    own = built.size();
  }
  return built;
}

std::string ContentList(const std::vector<Record> &records) {
  std::string cnt = "1" + std::string(1, US) + Digits(static_cast<int64_t>(records.size()));
  for (const Record &r : records) cnt += RS + Digits(r.type) + US + r.idc;
  return cnt;
}

// Every field of the transaction's first record (to its first FS) whose tag the reader takes as 1.001 ("1.",
// digits whose value is 1, ":"), checked against the record's size: "" when each holds it and there is one.
std::string Type1LengthFieldsUntrue(const std::string &bytes) {
  const size_t fs = bytes.find(FS);
  if (fs == std::string::npos) return "no FS";
  const std::string size = Digits(static_cast<int64_t>(fs + 1));
  std::string untrue;
  int found = 0;
  for (const std::string &field : Split(bytes.substr(0, fs), GS)) {
    const size_t colon = field.find(':');
    const std::string number = colon == std::string::npos ? "" : field.substr(2, colon - 2);
    if (field.compare(0, 2, "1.") != 0 || !AllDigits(number) || std::atoi(number.c_str()) != 1) continue;
    ++found;
    const std::string value = field.substr(colon + 1);
    if (!AllDigits(value) || std::stoll(value) != std::stoll(size)) untrue += " " + field;
  }
  if (found == 0) return "no length field";
  return untrue.empty() ? "" : "the record has " + size + " bytes, but holds" + untrue;
}

// A Type-1 record holding two or three length fields, in any place and spelling, any of them wrong: every edit,
// whichever record it changes, writes the record's true length into each. Before, an edit wrote it into the
// last alone, and the first, which a reader frames the record by, kept its old value (a fresh read warned);
// a record whose first length was true kept the later ones as they were, or, on an edit of the Type-1 record,
// left the first short of the record; the fields before a later length field lost their places, so that an
// edit of one wrote it a second time and the content list could not be edited. Across lengths of 95 to 105
// bytes, where two or three length fields all gain or lose a digit. Oracles: the transaction built with the
// edit (its lengths found by rebuilding), a walk of the written Type-1 fields, and a fresh read.
TEST(Type1Length, EveryLengthFieldOfTheType1RecordHoldsTheTrueLength) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  const std::string &pixels = kPixels;
  const auto fixed = FixedType4;
  const std::vector<Record> records = RecordsAfterType1();
  struct Layout {
    const char *name;
    std::vector<std::string> tags;
    std::vector<std::string> held;  // the length fields as held ("" for the true length)
  };
  const std::vector<Layout> layouts = {
      {"first short, second true, next to it", {"1.001:", "1.001:", "1.002:", "1.003:", "1.005:"}, {"44", ""}},
      {"first true, second wrong, before 1.003", {"1.001:", "1.002:", "1.01:", "1.003:", "1.005:"}, {"", "7"}},
      {"both wrong, the second last", {"1.001:", "1.002:", "1.003:", "1.005:", "1.1:"}, {"0000000999", "0"}},
      {"three", {"1.001:", "1.0001:", "1.002:", "1.003:", "1.005:", "1.001:"}, {"", "", "100"}},
  };
  struct Edit {
    const char *name;
    std::function<int32_t(const std::string &dat)> call;
    int32_t result;
    std::vector<Record> records;  // what the transaction then holds
    std::string datAdded;         // to 1.005
  };
  const std::vector<Edit> edits = {
      {"Type-1 field", [](const std::string &dat) { return Insert(1, 0, 5, "", dat + "MORE"); }, 1, records, "MORE"},
      {"Type-2 field", [](const std::string &) { return Insert(2, 1, 30, "", "EDITED"); }, 1,
       {records[0], {2, "1", Type2("1", {{30, "EDITED"}})}, records[2]}, ""},
      {"Type-4 header item", [](const std::string &) { return Insert(4, 2, -1, "IMP", "3"); }, 1,
       {records[0], records[1], {4, "2", fixed(3, pixels)}}, ""},
      {"Type-4 image data",
       [](const std::string &) {
         return InsertRecordBinaryFieldFromMemory(4, 2, reinterpret_cast<const uint8_t *>("NEWPIXELDATA"), 12, "NONE",
                                                  0, 3, 1);
       },
       2, {records[0], records[1], {4, "2", ReplacedRecord(4, fixed(1, pixels), "NEWPIXELDATA", 0, 3, 1)}}, ""},
      {"new record", [](const std::string &) { return Insert(2, -1, 30, "", "NEW"); }, 3,
       {records[0], records[1], records[2], {2, "3", Type2("3", {{30, "NEW"}})}}, ""},
      {"deletion", [](const std::string &) { return DeleteRecord(2, 0); }, 1, {records[1], records[2]}, ""},
  };
  const auto transaction = [](const Layout &l, const std::vector<std::string> &lengths,
                              const std::vector<Record> &held, const std::string &dat) {
    std::string out = Type1Record(l.tags, lengths, ContentList(held), dat);
    for (const Record &r : held) out += r.bytes;
    return out;
  };
  for (const Layout &l : layouts) {
    SCOPED_TRACE(l.name);
    const std::vector<std::string> own(l.held.size(), "");
    const size_t shortest = Type1Record(l.tags, own, ContentList(records), "").size();
    for (size_t size = 95; size <= 105; ++size) {
      const std::string dat(size - shortest, 'd');
      const std::string held = transaction(l, l.held, records, dat);
      SCOPED_TRACE(testing::Message() << "a Type-1 record of " << held.find(FS) + 1 << " bytes");
      ASSERT_FALSE(Type1LengthFieldsUntrue(held).empty());
      for (const Edit &e : edits) {
        SCOPED_TRACE(e.name);
        ASSERT_EQ(Read(held), 1);
        EXPECT_EQ(e.call(dat), e.result) << LastError();
        EXPECT_EQ(LastError(), kOk);
        const std::string after = HeldBytes();
        EXPECT_TRUE(after == transaction(l, own, e.records, dat + e.datAdded))
            << "not the transaction built with the edit:\n"
            << after.substr(0, after.find(FS) + 1);
        EXPECT_EQ(Type1LengthFieldsUntrue(after), "");
        EXPECT_EQ(ReadMessages(after), "");
      }
    }
  }
}

// A Type-1 record whose first 1.001 field is not its first field (after 1.002, after 1.003, its last field): the
// read warns that the record does not begin with its length field, and every edit, whichever record it changes,
// writes the true length into each 1.001 field where it stands, the fields keeping their order. Before, an edit
// of a Type-1 field, a new record or a deletion was refused with "the record's field positions do not fit the
// transaction" where the field came after 1.003, while the read said the record had no length field that can be
// read. Oracles: the transaction built with the edit (its lengths found by rebuilding), a walk of the written
// Type-1 fields, and a fresh read, which warns the same for the new size.
TEST(Type1Length, ALengthFieldAfterOtherFieldsIsWarnedAndEveryEditWritesItTrue) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  const std::string &pixels = kPixels;
  const auto fixed = FixedType4;
  const std::vector<Record> records = RecordsAfterType1();
  struct Layout {
    const char *name;
    std::vector<std::string> tags;
    std::vector<std::string> held;  // the length fields as held ("" for the true length)
    int added;                      // a Type-1 field the record lacks: 2 (written "0502") or 9
    std::vector<std::string> tagsAdded;
  };
  const std::vector<Layout> layouts = {
      {"after 1.002", {"1.002:", "1.001:", "1.003:", "1.005:"}, {"7"}, 9,
       {"1.002:", "1.001:", "1.003:", "1.005:", "1.009:"}},
      {"after 1.003", {"1.002:", "1.003:", "1.001:", "1.005:"}, {""}, 9,
       {"1.002:", "1.003:", "1.001:", "1.005:", "1.009:"}},
      {"last", {"1.002:", "1.003:", "1.005:", "1.001:"}, {"0000000999"}, 9,
       {"1.002:", "1.003:", "1.005:", "1.009:", "1.001:"}},
      {"last, no 1.002", {"1.003:", "1.005:", "1.001:"}, {"12"}, 2, {"1.003:", "1.005:", "1.001:", "1.002:"}},
      {"two, after 1.003", {"1.002:", "1.003:", "1.01:", "1.005:", "1.001:"}, {"3", ""}, 9,
       {"1.002:", "1.003:", "1.01:", "1.005:", "1.009:", "1.001:"}},
  };
  struct Edit {
    const char *name;
    std::function<int32_t(const Layout &l, const std::string &dat)> call;
    int32_t result;
    std::vector<Record> records;  // what the transaction then holds
    std::string datAdded;         // to 1.005
    bool fieldAdded;
  };
  const std::vector<Edit> edits = {
      {"Type-1 field", [](const Layout &, const std::string &dat) { return Insert(1, 0, 5, "", dat + "MORE"); }, 1,
       records, "MORE", false},
      {"Type-1 field added",
       [](const Layout &l, const std::string &dat) { return Insert(1, 0, l.added, "", l.added == 2 ? "0502" : dat); },
       1, records, "", true},
      {"Type-2 field", [](const Layout &, const std::string &) { return Insert(2, 1, 30, "", "EDITED"); }, 1,
       {records[0], {2, "1", Type2("1", {{30, "EDITED"}})}, records[2]}, "", false},
      {"Type-4 header item", [](const Layout &, const std::string &) { return Insert(4, 2, -1, "IMP", "3"); }, 1,
       {records[0], records[1], {4, "2", fixed(3, pixels)}}, "", false},
      {"Type-4 image data",
       [](const Layout &, const std::string &) {
         return InsertRecordBinaryFieldFromMemory(4, 2, reinterpret_cast<const uint8_t *>("NEWPIXELDATA"), 12, "NONE",
                                                  0, 3, 1);
       },
       2, {records[0], records[1], {4, "2", ReplacedRecord(4, fixed(1, pixels), "NEWPIXELDATA", 0, 3, 1)}}, "", false},
      {"new record", [](const Layout &, const std::string &) { return Insert(2, -1, 30, "", "NEW"); }, 3,
       {records[0], records[1], records[2], {2, "3", Type2("3", {{30, "NEW"}})}}, "", false},
      {"deletion", [](const Layout &, const std::string &) { return DeleteRecord(2, 0); }, 1, {records[1], records[2]},
       "", false},
  };
  const auto transaction = [](const std::vector<std::string> &tags, const std::vector<std::string> &lengths,
                              const std::vector<Record> &held, const std::string &dat) {
    std::string out = Type1Record(tags, lengths, ContentList(held), dat);
    for (const Record &r : held) out += r.bytes;
    return out;
  };
  const auto warning = [](const std::string &bytes) {
    return "Error: Type-1 record does not begin with its length field (1.001); its FS ends it at " +
           Digits(static_cast<int64_t>(bytes.find(FS) + 1)) + " bytes.\n";
  };
  for (const Layout &l : layouts) {
    SCOPED_TRACE(l.name);
    const std::vector<std::string> own(l.held.size(), "");
    // Lengths of two and three digits.
    for (const size_t size : {size_t{99}, size_t{100}}) {
      const size_t shortest = Type1Record(l.tags, own, ContentList(records), "").size();
      const std::string dat(size - shortest, 'd');
      const std::string held = transaction(l.tags, l.held, records, dat);
      SCOPED_TRACE(testing::Message() << "a Type-1 record of " << held.find(FS) + 1 << " bytes");
      int32_t result = 0;
      EXPECT_EQ(ReadMessages(held, &result), warning(held));
      EXPECT_EQ(result, 1);
      for (const Edit &e : edits) {
        SCOPED_TRACE(e.name);
        ASSERT_EQ(Read(held), 1);
        EXPECT_EQ(e.call(l, dat), e.result) << LastError();
        EXPECT_EQ(LastError(), kOk);
        const std::string after = HeldBytes();
        EXPECT_TRUE(after == transaction(e.fieldAdded ? l.tagsAdded : l.tags, own, e.records, dat + e.datAdded))
            << "not the transaction built with the edit:\n"
            << after.substr(0, after.find(FS) + 1);
        EXPECT_EQ(Type1LengthFieldsUntrue(after), "");
        EXPECT_EQ(ReadMessages(after), warning(after));
      }
    }
  }
}

}  // namespace
