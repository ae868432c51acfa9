// Edits of transactions whose bytes are not laid out as the editor writes them (bytes after the last listed
// record, a Type-1 record cut short or holding fields beyond its table, a last record whose length falls short
// of its FS, records the read could not reach), edits of a record's IDC, image data
// offered to a minutiae record, and what the last error says afterwards. The oracle of every change is an
// independent walk of the written bytes (each record where the content list says, nothing glued to it) and a
// fresh read of those bytes answering as the walk found them; every refusal leaves the bytes as they were
// and its reason as the last error.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "traditional/edit_helpers.h"

using namespace nisttest;

namespace {

using Call = std::function<int32_t()>;


const std::string kCutShortRefusal = "\nRecords cannot be added to or removed from a NIST file cut short.";
const std::string kType9NoData = NoBinaryField(9);
const std::string kType1NotDeleted = "Error: the Type-1 record cannot be deleted.";

// What the fields of the walked records read as in the held transaction: every count, and every text field
// (the Type-1 record's fields beyond its table are dropped by design).
void ExpectAnswers(const Walked &w) {
  std::map<int, int> count;
  for (size_t i = 1; i < w.records.size(); ++i) count[w.records[i].type] += 1;
  for (const auto &[type, n] : count) EXPECT_EQ(ReadNumberOfRecords(type), n) << "Type-" << type;
  for (const WalkedRecord &r : w.records) {
    if (IsFixedType(r.type) || (r.type != 1 && !AllDigits(r.idc))) continue;
    const int idc = r.type == 1 ? 0 : std::stoi(r.idc);
    for (const WalkedField &f : r.fields) {
      if (f.number == 1 || f.number == 999 || (r.type == 1 && f.number > 18)) continue;
      EXPECT_EQ(FieldText(r.type, idc, f.number), f.value) << f.tag;
    }
  }
}

struct Expected {
  std::string stray;         // bytes after the last listed record, kept at the end
  std::string readMessages;  // what a read of the bytes reports about them
  bool anyFieldOrder = false;
};

// The oracle: the walk finds every listed record and nothing after them but the stray bytes; the held
// transaction and a fresh read of its bytes answer as the walk found them.
void ExpectReadsBack(const std::string &bytes, const Expected &x = {}) {
  const Walked w = Walk(bytes, x.anyFieldOrder);
  std::vector<std::string> problems;
  if (!x.stray.empty()) problems.push_back(std::to_string(x.stray.size()) + " bytes after the last listed record");
  EXPECT_EQ(w.problems, problems);
  ASSERT_GE(bytes.size(), x.stray.size());
  EXPECT_TRUE(bytes.compare(bytes.size() - x.stray.size(), x.stray.size(), x.stray) == 0) << "stray bytes moved";
  {
    SCOPED_TRACE("held transaction");
    ExpectAnswers(w);
  }
  int32_t result = 0;
  EXPECT_EQ(ReadMessages(bytes, &result), x.readMessages);
  EXPECT_EQ(result, 1);
  SCOPED_TRACE("read again");
  ExpectAnswers(w);
}

const std::string kImage = TaggedRecordWithData(14, {{2, "1"}, {3, "S"}, {11, "NONE"}}, "PIXELS");

// ---- Bytes after the last listed record ----

// The change made on `base` followed by `stray` gives what it gives on `base` alone, with the stray bytes
// after it, and the result reads back.
void ExpectStrayBytesKept(const std::string &base, const std::string &stray, const Call &change) {
  ASSERT_TRUE(Load(base));
  const int32_t result = change();
  ASSERT_EQ(LastError(), kOk);
  const std::string expected = HeldBytes();
  ASSERT_NE(expected, base);

  ASSERT_TRUE(Load(base + stray));
  ASSERT_EQ(LastError(), kOk);
  EXPECT_EQ(change(), result);
  EXPECT_EQ(LastError(), kOk);
  const std::string after = HeldBytes();
  EXPECT_TRUE(after == expected + stray) << "the change did not keep the stray bytes after the records";
  ExpectReadsBack(after, {stray, "", false});
}

class StrayBytes : public EditTest {};

// Each new record goes right after the last listed record and each deletion cuts only its record.
TEST_F(StrayBytes, KeptAfterEveryNewRecordAndDeletion) {
  const std::string base = Transaction({{2, "0", Type2("0", {{30, "DOE"}})}, {14, "1", kImage}});
  const std::string type1Alone = Transaction({});
  const std::vector<std::pair<const char *, std::string>> strays = {
      {"LF", "\n"},
      {"CR LF", "\r\n"},
      {"zero padding", std::string(4, '\0')},
      {"a record the content list does not name", Type2("7", {{30, "UNLISTED"}})},
  };
  struct Change {
    const char *name;
    Call call;
    bool needsRecords;  // of `base`; the others apply to the Type-1 record alone too
  };
  const std::vector<Change> changes = {
      {"new Type-2 record", [] { return Insert(2, -1, 30, "", "ROE"); }, false},
      {"new Type-9 record", [] { return Insert(9, 1, 4, "", "S"); }, true},
      {"new empty Type-9 record", [] { return InsertRecordBinaryFieldFromMemory(9, -1, nullptr, 0, "", 0, 0, 0); }, false},
      {"new Type-14 record", [] { return RawRecordFromMemory(14, -1, "ABCDEF"); }, false},
      {"new Type-4 record", [] { return RawRecordFromMemory(4, -1, "ABC"); }, false},
      {"new Type-10 record without data", [] { return InsertRecordBinaryFieldFromMemory(10, -1, nullptr, 0, nullptr, 0, 0, 0); }, false},
      {"new Type-98 record", [] { return Insert(98, -1, 3, "", "S"); }, false},
      {"deletion of the first record", [] { return DeleteRecord(2, 0); }, true},
      {"deletion of the last listed record", [] { return DeleteRecord(14, 1); }, true},
  };
  for (const std::string &held : {base, type1Alone}) {
    for (const auto &[strayName, stray] : strays) {
      for (const Change &c : changes) {
        if (c.needsRecords && held == type1Alone) continue;
        SCOPED_TRACE(std::string(c.name) + " after " + strayName + (held == base ? "" : ", the Type-1 record alone"));
        ExpectStrayBytesKept(held, stray, c.call);
      }
    }
  }
}

// New records of each kind, and deletions of a record listed (the Type-2 record of IDC 0) and of one not listed:
// what a transaction cut short, or read only in part, takes none of.
const std::vector<std::pair<const char *, Call>> kAddsAndDeletions = {
    {"new Type-2 record", [] { return Insert(2, -1, 30, "", "ROE"); }},
    {"new empty Type-9 record", [] { return InsertRecordBinaryFieldFromMemory(9, -1, nullptr, 0, "", 0, 0, 0); }},
    {"new Type-14 record", [] { return RawRecordFromMemory(14, -1, "ABCDEF"); }},
    {"new Type-4 record", [] { return RawRecordFromMemory(4, -1, "ABC"); }},
    {"new Type-10 record without data", [] { return InsertRecordBinaryFieldFromMemory(10, -1, nullptr, 0, nullptr, 0, 0, 0); }},
    {"deletion of the listed record", [] { return DeleteRecord(2, 0); }},
    {"deletion of an unlisted record", [] { return DeleteRecord(2, 5); }},
};

// ---- A Type-1 record cut short ----

class Type1CutShort : public EditTest {};

TEST_F(Type1CutShort, NamedByTheReadAndTakesNoNewRecordNorDeletion) {
  const std::string whole = Transaction({{2, "0", Type2("0", {{30, "DOE"}})}}, {{4, "ABCDEF"}, {5, "20240101"}});
  const WalkedRecord type1 = Walk(whole).records.at(0);
  const size_t len = static_cast<size_t>(type1.len);
  auto after = [&](const std::string &text) { return whole.find(text) + text.size(); };
  // Where the bytes stop, inside the Type-1 record: no byte of the Type-2 record is there.
  const std::vector<std::pair<const char *, size_t>> cuts = {
      {"inside the 1.004 value", after("1.004:ABC")},
      {"inside 1.003", after("1.003:1")},
      {"right after the separator ending 1.003", after("1.003:") + type1.Field(3)->value.size() + 1},
      {"inside the tag 1.005", after(std::string(1, GS) + "1.00")},
      {"right before the FS", len - 1},
      {"inside the length digits", after("1.001:") + 1},
      {"right after the length digits", after("1.001:") + type1.lenText.size()},
  };
  for (const auto &[cutName, at] : cuts) {
    SCOPED_TRACE(cutName);
    ASSERT_LT(at, len);
    const std::string cut = whole.substr(0, at);
    // The length is known once its separator is there.
    const bool lengthKnown = at > after("1.001:") + type1.lenText.size();
    const std::string named =
        "Error: Type-1 record runs past the end of the NIST file: " +
        (lengthKnown ? "its length is " + std::to_string(len) + " bytes, " + std::to_string(at) + " of them are present."
                     : "the " + std::to_string(at) + " bytes present end inside its length field.");
    int32_t result = 0;
    EXPECT_EQ(ReadMessages(cut, &result), named + "\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(LastError(), named);
    for (const auto &[callName, call] : kAddsAndDeletions) {
      SCOPED_TRACE(callName);
      ASSERT_EQ(Read(cut), 1);
      ExpectRefused(call, named + kCutShortRefusal);
    }
    // A Type-1 field edit is refused for the same reason, not as a record that is not there.
    ASSERT_EQ(Read(cut), 1);
    ExpectRefused([] { return Insert(1, 0, 5, "", "20250101"); }, named);
  }
}

// ---- A read that stopped before the end of the last listed record ----

class ReadStopped : public EditTest {};

// No record is added or removed, with the read's own reason, the bytes kept: a record added would not be read
// back. The fields of the records that were read are still edited.
TEST_F(ReadStopped, NoNewRecordNorDeletionButFieldEdits) {
  const Record first{2, "0", Type2("0", {{30, "FIRST"}})};
  const Record edited{2, "0", Type2("0", {{30, "EDITED"}})};
  auto replaced = [](std::string bytes, const std::string &from, const std::string &to) {
    const size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
  };
  const std::string type10 = TaggedRecord(10, {{2, "1"}, {3, "FACE"}, {11, "NONE"}});
  const Record brokenTag{10, "1", replaced(type10, "10.003:", "10.0x3:")};
  const Record missing{2, "1", ""};
  const std::vector<Field> date = {{5, "20250101"}};
  const std::string unable = "Error: unable to decode Record Type = ";
  struct Case {
    const char *name;
    std::string bytes, reason;
    std::string afterEdits;  // the bytes once a Type-2 field and a Type-1 field are edited; "" if not read
  };
  const std::vector<Case> cases = {
      {"1.003 lists a record the bytes lack", Transaction({first, missing}), unable + "2, IDC = 1\nExiting...",
       Transaction({edited, missing}, date)},
      {"a listed Type-10 record with a broken tag", Transaction({first, brokenTag}), unable + "10, IDC = 1\nExiting...",
       Transaction({edited, brokenTag}, date)},
      {"the Type-1 record's FS replaced by GS",
       replaced(Transaction({first}), std::string(1, FS) + "2.001:", std::string(1, GS) + "2.001:"),
       "Error: Type-1 invalid message type = 2", ""},
      {"a Type-1 field tagged as Type-2", replaced(Transaction({first}, date), "1.005:", "2.005:"),
       "Error: Type-1 invalid message type = 2", ""},
  };
  const std::string refusal = "\nRecords cannot be added to or removed from a NIST file not read to its end.";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int32_t result = 0;
    ReadMessages(c.bytes, &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(LastError(), c.reason);
    for (const auto &[callName, call] : kAddsAndDeletions) {
      SCOPED_TRACE(callName);
      ASSERT_EQ(Read(c.bytes), 1);
      ExpectRefused(call, c.reason + refusal);
      EXPECT_EQ(HeldBytes(), c.bytes);
    }
    ASSERT_EQ(Read(c.bytes), 1);
    if (c.afterEdits.empty()) {
      ExpectRefused([] { return Insert(1, 0, 5, "", "20250101"); }, c.reason);
      continue;
    }
    EXPECT_EQ(Insert(2, 0, 30, "", "EDITED"), 0) << LastError();
    EXPECT_EQ(Insert(1, 0, 5, "", "20250101"), 1) << LastError();
    EXPECT_EQ(LastError(), kOk);
    EXPECT_EQ(HeldBytes(), c.afterEdits);
    EXPECT_EQ(FieldText(2, 0, 30), "EDITED");
  }
}

// ---- A last record whose length falls short of its FS ----

class ShortLastRecord : public EditTest {};

// `record` with its length lowered by `by` (a writer that leaves the FS, or more, out of it).
std::string LengthLowered(const std::string &record, int by) {
  const size_t colon = record.find(':'), gs = record.find(GS);
  const std::string lowered = std::to_string(std::stoi(record.substr(colon + 1, gs - colon - 1)) - by);
  return record.substr(0, colon + 1) + lowered + record.substr(gs);
}

// The record ends at its FS whatever its length says: a new record goes after the FS, the record before it
// written with its true length (a reader that goes by lengths would begin the new one inside it), a deletion
// takes the record whole, and an edit of the record writes its true length. The oracle is the same change on the transaction whose length is right, its bytes
// walked: the bytes are the same, and held and read again every field of every record answers as the walk found.
TEST_F(ShortLastRecord, NewRecordsGoAfterItsFSAndADeletionTakesItWhole) {
  const Record first{2, "0", Type2("0", {{30, "FIRST"}})};
  // A Type-2 record of 100 bytes too, whose length written short has a digit less.
  std::string name;
  while (TaggedRecord(2, {{2, "1"}, {30, name}}).size() < 100) name += 'A';
  const std::vector<std::pair<int, std::vector<Field>>> lasts = {
      {2, {{2, "1"}, {30, "DOE"}}},
      {2, {{2, "1"}, {30, name}}},
      {9, {{2, "1"}, {3, "0"}, {4, "S"}, {5, "MINUTIAE-DATA"}}},
      {10, {{2, "1"}, {3, "FACE"}, {6, "4"}, {7, "2"}, {11, "NONE"}}},
      {14, {{2, "1"}, {3, "S"}, {6, "4"}, {7, "2"}, {11, "NONE"}}},
  };
  const std::vector<std::pair<const char *, int>> shortBy = {
      {"length right", 0}, {"length one short (the FS left out)", 1}, {"length three short", 3},
      {"length ten short", 10}};
  const std::vector<std::pair<const char *, std::function<int32_t(int)>>> changes = {
      {"new text record", [](int) { return Insert(2, -1, 30, "", "ROE"); }},
      {"new image record", [](int) { return RawRecordFromMemory(14, -1, "ABCDEF"); }},
      {"deletion of the last record", [](int type) { return DeleteRecord(type, 1); }},
      // Edits of the record itself write its true length, as a record added after it does.
      {"field added to the last record", [](int type) { return Insert(type, 1, 8, "", "EDITED"); }},
      {"field 3 of the last record written", [](int type) { return Insert(type, 1, 3, "", "7"); }},
      {"IDC of the last record changed", [](int type) { return Insert(type, 1, 2, "", "5"); }},
  };
  for (const auto &[type, fields] : lasts) {
    const std::string right = TaggedRecord(type, fields);
    const std::string base = Transaction({first, {type, "1", right}});
    for (const auto &[shortName, by] : shortBy) {
      const std::string bytes = Transaction({first, {type, "1", LengthLowered(right, by)}});
      for (const auto &[changeName, change] : changes) {
        // Only Types 2 and 9 take an edit of field 2.
        if (std::string(changeName).find("IDC") != std::string::npos && type != 2 && type != 9) continue;
        SCOPED_TRACE("Type-" + std::to_string(type) + " of " + std::to_string(right.size()) + " bytes, " + shortName +
                     ", " + changeName);
        ASSERT_TRUE(Load(base));
        const int32_t result = change(type);
        ASSERT_EQ(LastError(), kOk);
        const std::string expected = HeldBytes();
        const Walked w = Walk(expected);
        ASSERT_EQ(w.problems, std::vector<std::string>{});

        int32_t read = 0;
        EXPECT_EQ(ReadMessages(bytes, &read), "");
        ASSERT_EQ(read, 1);
        EXPECT_EQ(change(type), result);
        EXPECT_EQ(LastError(), kOk);
        const std::string after = HeldBytes();
        EXPECT_TRUE(after == expected) << "the record was not kept whole";
        {
          SCOPED_TRACE("held transaction");
          ExpectAnswers(w);
        }
        EXPECT_EQ(ReadMessages(after, &read), "");
        EXPECT_EQ(read, 1);
        SCOPED_TRACE("read again");
        ExpectAnswers(w);
      }
    }
  }
}

// ---- Type-1 fields beyond the field table ----

class Type1BeyondTheTable : public EditTest {};

// The field is reported and dropped; every record after the Type-1 record is read, and edits keep the
// transaction whole, the field's bytes included.
TEST_F(Type1BeyondTheTable, ReportedAndTheDecodeGoesOn) {
  struct Case {
    const char *name;
    std::vector<Field> type1;
    int field;
    bool anyFieldOrder;
    std::vector<Field> edited;  // the Type-1 fields once 1.005 is added: after 1.004, the field before it
  };
  const std::string org = "ORG" + std::string(1, US) + "SUB";
  const std::vector<Case> cases = {
      {"1.019, the record's last field", {{4, "TOT"}, {19, "x"}}, 19, false, {{4, "TOT"}, {5, "20250101"}, {19, "x"}}},
      {"1.019 in mid-record", {{19, "x"}, {4, "TOT"}}, 19, true, {{19, "x"}, {4, "TOT"}, {5, "20250101"}}},
      {"1.025, the record's last field", {{4, "TOT"}, {25, org}}, 25, false, {{4, "TOT"}, {5, "20250101"}, {25, org}}},
      {"1.999, the record's last field", {{4, "TOT"}, {999, "y"}}, 999, false, {{4, "TOT"}, {5, "20250101"}, {999, "y"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Record> records = {{2, "0", Type2("0", {{30, "DOE"}})}, {14, "1", kImage}};
    const std::string bytes = Transaction(records, c.type1);
    const std::string reported = "Error: Type-1 record invalid tag_tf = " + std::to_string(c.field) + "\n";
    const Expected expected{"", reported, c.anyFieldOrder};
    EXPECT_EQ(ReadMessages(bytes), reported);
    ExpectReadsBack(bytes, expected);
    EXPECT_EQ(CheckIfRecordTypeExists(1), 1);
    EXPECT_EQ(CheckIfRecordTypeExists(14), 1);
    EXPECT_EQ(FieldText(2, 0, 30), "DOE");

    // A new record, an edit of a Type-1 field and a deletion: the field beyond the table stays in place.
    ASSERT_EQ(Insert(2, -1, 30, "", "ROE"), 2) << LastError();
    std::vector<Record> grown = records;
    grown.push_back({2, "2", Type2("2", {{30, "ROE"}})});
    EXPECT_EQ(HeldBytes(), Transaction(grown, c.type1));
    ASSERT_EQ(Insert(1, 0, 5, "", "20250101"), 1) << LastError();
    EXPECT_EQ(HeldBytes(), Transaction(grown, c.edited));
    ASSERT_EQ(DeleteRecord(14, 1), 1) << LastError();
    EXPECT_EQ(LastError(), kOk);
    EXPECT_EQ(HeldBytes(), Transaction({grown[0], grown[2]}, c.edited));
    ExpectReadsBack(HeldBytes(), expected);
  }
}

// ---- A record's IDC field ----

class IdcEdit : public EditTest {};

std::vector<Record> IdcRecords(const std::string &idc2a = "0", const std::string &idc9 = "1") {
  return {{2, idc2a, Type2(idc2a, {{30, "DOE"}})},
          {14, "1", kImage},
          {9, idc9, TaggedRecord(9, {{2, idc9}, {3, "0"}})},
          {2, "2", Type2("2", {{30, "ROE"}})}};
}

// The record's 1.003 entry changes with its field 2, in the same edit: afterwards the record is found, edited
// and deleted under its new IDC.
TEST_F(IdcEdit, ChangesTheContentListEntryToo) {
  struct Case {
    const char *name;
    int year;  // 1997: the two-digit IDC mode
    int type, idc;
    int number;
    const char *mnemonic;
    std::string value;
    std::vector<Record> expected;
  };
  const std::vector<Case> cases = {
      {"Type-2, by number", 2000, 2, 0, 2, "", "5", IdcRecords("5")},
      {"Type-2, by mnemonic", 2000, 2, 0, -1, "IDC", "17", IdcRecords("17")},
      {"Type-2, the largest IDC", 2000, 2, 0, 2, "", "2147483647", IdcRecords("2147483647")},
      {"Type-2, the same number written anew", 2000, 2, 0, 2, "", "00", IdcRecords("00")},
      {"Type-9", 2000, 9, 1, 2, "", "3", IdcRecords("0", "3")},
      {"Type-9, by mnemonic", 2000, 9, 1, -1, "IDC", "4", IdcRecords("0", "4")},
      {"two-digit IDC mode", 1997, 2, 0, 2, "", "42", IdcRecords("42")},
      {"two-digit IDC mode, with its leading zero", 1997, 2, 0, 2, "", "07", IdcRecords("07")},
      {"two-digit IDC mode, one digit written in two", 1997, 2, 0, 2, "", "7", IdcRecords("07")},
      {"two-digit IDC mode, the largest IDC", 1997, 2, 0, 2, "", "99", IdcRecords("99")},
      {"two-digit IDC mode, Type-9", 1997, 9, 1, 2, "", "3", IdcRecords("0", "03")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Load(Transaction(IdcRecords())));
    SetAnsiNistItlVersion(c.year, 0);
    const int newIdc = std::stoi(c.value);
    ASSERT_EQ(Insert(c.type, c.idc, c.number, c.mnemonic, c.value), newIdc) << LastError();
    EXPECT_EQ(LastError(), kOk);
    EXPECT_EQ(HeldBytes(), Transaction(c.expected));
    ExpectReadsBack(HeldBytes());

    // The record under its new IDC: edited in place (no second record), then deleted.
    ASSERT_TRUE(Load(Transaction(c.expected)));
    const int count = ReadNumberOfRecords(c.type);
    ASSERT_EQ(Insert(c.type, newIdc, 4, "", "EDITED"), newIdc) << LastError();
    EXPECT_EQ(ReadNumberOfRecords(c.type), count);
    EXPECT_EQ(FieldText(c.type, newIdc, 4), "EDITED");
    ExpectReadsBack(HeldBytes());
    ASSERT_EQ(DeleteRecord(c.type, newIdc), 1) << LastError();
    EXPECT_EQ(ReadNumberOfRecords(c.type), count - 1);
    ExpectReadsBack(HeldBytes());
    SetAnsiNistItlVersion(2000, 0);
  }
}

TEST_F(IdcEdit, AnIdcTheContentListCannotHoldOrAnotherRecordHasIsRefused) {
  auto notANumber = [](int type, const std::string &value, const std::string &highest) {
    const std::string t = std::to_string(type);
    return "Error: Type-" + t + " record IDC (Image Designation Character) = " + value +
           " is not a decimal number from 0 to " + highest + (highest == "99" ? " of two digits at most" : "") +
           ".\nUnable to Insert Type" + t + " Record";
  };
  auto taken = [](int type, int idc) {
    const std::string t = std::to_string(type);
    return "Error: Type-" + t + " record with IDC (Image Designation Character) = " + std::to_string(idc) +
           " is already in NIST file.\nUnable to Insert Type" + t + " Record";
  };
  struct Case {
    const char *name;
    int year;
    int type, idc;
    std::string value, message;
  };
  const std::vector<Case> cases = {
      {"another Type-2 record's IDC", 2000, 2, 0, "2", taken(2, 2)},
      {"another Type-2 record's IDC with a leading zero", 2000, 2, 0, "02", taken(2, 2)},
      {"another Type-9 record's IDC", 2000, 9, 1, "5", taken(9, 5)},
      {"letters", 2000, 2, 0, "abc", notANumber(2, "abc", "2147483647")},
      {"empty", 2000, 2, 0, "", notANumber(2, "", "2147483647")},
      {"a sign", 2000, 2, 0, "-1", notANumber(2, "-1", "2147483647")},
      {"a space", 2000, 2, 0, "3 ", notANumber(2, "3 ", "2147483647")},
      {"beyond the IDC range", 2000, 2, 0, "2147483648", notANumber(2, "2147483648", "2147483647")},
      {"three digits in the two-digit IDC mode", 1997, 2, 0, "100", notANumber(2, "100", "99")},
      {"7 in three digits in the two-digit IDC mode", 1997, 2, 0, "007", notANumber(2, "007", "99")},
      {"7 in four digits in the two-digit IDC mode", 1997, 2, 0, "0007", notANumber(2, "0007", "99")},
      {"Type-9, three digits in the two-digit IDC mode", 1997, 9, 1, "007", notANumber(9, "007", "99")},
      {"Type-9, letters", 2000, 9, 1, "x", notANumber(9, "x", "2147483647")},
  };
  std::vector<Record> records = IdcRecords();
  records.push_back({9, "5", TaggedRecord(9, {{2, "5"}, {3, "0"}})});
  const std::string before = Transaction(records);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Load(before));
    SetAnsiNistItlVersion(c.year, 0);
    ExpectRefused([&] { return Insert(c.type, c.idc, 2, "", c.value); }, c.message);
    SetAnsiNistItlVersion(2000, 0);
    ExpectReadsBack(HeldBytes());
  }
}

// In the two-digit IDC mode every new record's IDC is written in two digits in its field 2 and its content-list
// entry alike, as the walk of the written bytes finds them, from the first record added on; the counter stops at
// 99 as an edit does. Before, the entry was written "1" while the record said "01" until a later record was
// added, and a new record after IDC 99 got 100.
TEST_F(IdcEdit, TwoDigitModeNewRecordsWriteTheIdcAsEditsTakeIt) {
  struct NewRecord {
    const char *name;
    int type;
    Call call;
  };
  const std::vector<NewRecord> kinds = {
      {"Type-2 text", 2, [] { return Insert(2, -1, 30, "", "NEW"); }},
      {"Type-9 text", 9, [] { return Insert(9, -1, 4, "", "S"); }},
      {"Type-14 image data", 14, [] { return RawRecordFromMemory(14, -1, "NEWDATA"); }},
      {"Type-99 image data", 99, [] { return RawRecordFromMemory(99, -1, "NEWDATA"); }},
  };
  struct Held {
    std::string idc;  // the one record held, a Type-2 one
    int newIdc;       // -1: no IDC is left
    std::string written;
  };
  const std::vector<Held> helds = {{"0", 1, "01"}, {"08", 9, "09"}, {"9", 10, "10"}, {"98", 99, "99"},
                                   {"99", -1, ""}};
  for (const NewRecord &kind : kinds) {
    for (const Held &held : helds) {
      SCOPED_TRACE(std::string(kind.name) + " after IDC " + held.idc);
      const std::string before = Transaction({{2, held.idc, Type2(held.idc)}});
      ASSERT_TRUE(Load(before));
      SetAnsiNistItlVersion(1997, 0);
      if (held.newIdc < 0) {
        ExpectRefused(kind.call, "Error: no IDC is left for a new record.");
        continue;
      }
      ASSERT_EQ(kind.call(), held.newIdc) << LastError();
      EXPECT_EQ(LastError(), kOk);
      const Walked w = Walk(HeldBytes());
      ASSERT_TRUE(w.problems.empty()) << w.problems.front();
      ASSERT_EQ(w.contents.size(), 2u);
      ASSERT_EQ(w.records.size(), 3u);
      EXPECT_EQ(w.contents.back(), std::make_pair(kind.type, held.written));
      EXPECT_EQ(w.records.back().idc, held.written);
      // A read of the result finds the entry and the record agree, and the record by its IDC.
      ASSERT_EQ(Read(HeldBytes()), 1);
      EXPECT_EQ(LastError(), kOk);
      EXPECT_EQ(ReadIDCofRecord(kind.type, ReadNumberOfRecords(kind.type)), held.newIdc);
    }
  }
}

// ---- Image data for a minutiae record ----

class Type9Data : public EditTest {};

TEST_F(Type9Data, IsRefusedLikeTypesWithoutImageData) {
  TempDir dir;
  const std::string file = dir / "minutiae.bin";
  std::ofstream(file, std::ios::binary) << "MINUTIAE";
  const std::vector<std::pair<const char *, Call>> calls = {
      {"from memory, new record", [] { return RawRecordFromMemory(9, -1, "MINUTIAE"); }},
      {"from memory, the listed record", [] { return RawRecordFromMemory(9, 1, "MINUTIAE"); }},
      {"from memory, an IDC no record has", [] { return RawRecordFromMemory(9, 8, "MINUTIAE"); }},
      {"from a file, new record", [&] { return InsertRecordBinaryFieldFromFile(9, -1, file.c_str()); }},
      {"from a file, the listed record", [&] { return InsertRecordBinaryFieldFromFile(9, 1, file.c_str()); }},
  };
  const std::string before = Transaction(IdcRecords());
  for (const auto &[name, call] : calls) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Load(before));
    ExpectRefused(call, kType9NoData);
  }
  // Without data a new, empty minutiae record is still made.
  ASSERT_TRUE(Load(before));
  ASSERT_EQ(InsertRecordBinaryFieldFromMemory(9, -1, nullptr, 0, nullptr, 0, 0, 0), 3) << LastError();
  std::vector<Record> records = IdcRecords();
  records.push_back({9, "3", TaggedRecord(9, {{2, "3"}, {3, ""}})});
  EXPECT_EQ(HeldBytes(), Transaction(records));
  ExpectReadsBack(HeldBytes());
}

// ---- The last error ----

class LastErrorLeft : public EditTest {};

// What a successful read leaves is its own: "OK. No error" when it reported nothing, whatever came before.
TEST_F(LastErrorLeft, ASuccessfulReadLeavesItsOwn) {
  const std::string clean = Transaction({{2, "0", Type2("0", {{30, "DOE"}})}});
  const std::string mismatch = Transaction({{2, "0", Type2("4")}});
  TempDir dir;
  const std::string path = dir / "clean.an2";
  std::ofstream(path, std::ios::binary) << clean;
  SetAnsiNistItlVersion(2000, 1);
  ASSERT_EQ(CreateNewNISTFile(), 1);
  const std::string xml(reinterpret_cast<const char *>(ReadNISTByteArray()),
                        static_cast<size_t>(ReadSizeOfNISTByteArray()));
  SetAnsiNistItlVersion(2000, 0);
  ASSERT_EQ(xml.substr(0, 5), "<?xml");

  const std::vector<std::pair<const char *, Call>> failures = {
      {"a query of an absent type", [] { return ReadNumberOfRecords(5); }},
      {"a refused read", [] { return Read("not a transaction"); }},
      {"a read of a missing file", [] { return ReadNISTFromFile("/nonexistent/corvane.an2"); }},
      {"a refused insertion", [] { return Insert(2, 0, 1, "", "x"); }},
      {"a read that reported its transaction's fault", [&] { return Read(mismatch); }},
  };
  const std::vector<std::pair<const char *, Call>> reads = {
      {"from memory", [&] { return Read(clean); }},
      {"from a file", [&] { return ReadNISTFromFile(path.c_str()); }},
      {"of an XML transaction", [&] { return Read(xml); }},
  };
  for (const auto &[failureName, failure] : failures) {
    for (const auto &[readName, read] : reads) {
      SCOPED_TRACE(std::string(readName) + " after " + failureName);
      ASSERT_TRUE(Load(clean));
      failure();
      ASSERT_NE(LastError(), kOk);
      ASSERT_EQ(read(), 1);
      EXPECT_EQ(LastError(), kOk);
    }
    // A read that reports leaves its own report, not the earlier one.
    ASSERT_TRUE(Load(clean));
    failure();
    ASSERT_EQ(Read(mismatch), 1);
    EXPECT_EQ(LastError(), IdcMismatch("2", "4", "0").substr(0, IdcMismatch("2", "4", "0").size() - 1));
  }
}

// Every refusal leaves its reason, whatever encoding mode was set, an invalid one included.
TEST_F(LastErrorLeft, EveryRefusalLeavesItsReason) {
  const std::string held = Transaction(IdcRecords());
  const std::vector<std::tuple<const char *, Call, std::string>> refusals = {
      {"image data for a Type-9 record", [] { return RawRecordFromMemory(9, -1, "MINUTIAE"); }, kType9NoData},
      {"deletion of a record the content list does not name", [] { return DeleteRecord(2, 9); }, IdcNotFound(2, 9)},
      {"deletion of a negative IDC", [] { return DeleteRecord(14, -1); }, IdcNotFound(14, -1)},
      {"deletion of the Type-1 record", [] { return DeleteRecord(1, 0); }, kType1NotDeleted},
      {"a field number refused", [] { return Insert(2, 0, 1, "", "x"); }, Type2NumberInvalid(1)},
      {"an IDC another record has", [] { return Insert(2, 0, 2, "", "2"); },
       "Error: Type-2 record with IDC (Image Designation Character) = 2 is already in NIST file.\nUnable to Insert "
       "Type2 Record"},
  };
  for (int mode : {0, 2, -1}) {
    for (const auto &[name, call, message] : refusals) {
      SCOPED_TRACE(std::string(name) + ", encoding mode " + std::to_string(mode));
      ASSERT_TRUE(Load(held));
      SetAnsiNistItlVersion(2000, mode);
      ExpectRefused(call, message);
      SetAnsiNistItlVersion(2000, 0);
    }
  }
}

}  // namespace
