// Records a read could not take whole: an image record whose length does not end on its FS, a record holding
// bytes that are no field of it, a record the bytes end in. The read names that record; it takes no edit (a
// field, its image data), no record is added or removed, and the records read whole still take edits. Oracles:
// every refusal keeps the bytes; an edit taken gives the bytes the same edit gives on the whole transaction
// (checked by the independent byte walk), cut where the bytes were cut, and reads back in a fresh read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "traditional/edit_helpers.h"
#include "traditional/fixed_header_records.h"

using namespace nisttest;

namespace {

using Call = std::function<int32_t()>;

const std::string kCutShort = "\nRecords cannot be added to or removed from a NIST file cut short.";


std::string BinaryField(int type, int idc) {
  const uint8_t *p = ReadRecordBinaryField(type, idc);
  return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(ReadSizeOfRecordBinaryField(type, idc)))
           : std::string("<nil>");
}

// A tagged record with its length field's digits replaced by `digits`.
std::string WithLengthText(const std::string &record, const std::string &digits) {
  const size_t colon = record.find(':'), gs = record.find(GS);
  return record.substr(0, colon + 1) + digits + record.substr(gs);
}

std::string LengthText(const std::string &record) {
  const size_t colon = record.find(':');
  return record.substr(colon + 1, record.find(GS) - colon - 1);
}

// The change an edit of the first record (Type-2, IDC 0) makes when the record after it is `next`.
std::string FirstRecordEdited(const Record &next) {
  return Transaction({{2, "0", Type2("0", {{30, "EDITED"}})}, next});
}

// The first record was read whole: its edit is taken, the rest kept byte for byte, and a fresh read of the
// result stops where the read before it did.
void ExpectFirstRecordEditable(const std::string &bytes, const Record &next, const std::string &reason) {
  ASSERT_EQ(Read(bytes), 1);
  EXPECT_EQ(Insert(2, 0, 30, "", "EDITED"), 0) << LastError();  // IDC 0
  EXPECT_EQ(LastError(), kOk);
  const std::string after = HeldBytes();
  EXPECT_TRUE(after == FirstRecordEdited(next)) << "the edit did not keep the rest";
  ASSERT_EQ(Read(after), 1);
  EXPECT_EQ(LastError(), reason);
  EXPECT_EQ(FieldText(2, 0, 30), "EDITED");
}

const Record kFirst{2, "0", Type2("0", {{30, "FIRST"}})};

// ---- An image record whose length does not end on its FS ----

class ImageRecordLength : public EditTest {};

// The data is measured by the record's length alone, so that length must end on the record's FS. Where it does
// not (short by one, by ten, by half, by a lost digit), the read names the record and stops in it: before, it
// said "OK. No error" and dropped the data past the length, and a new record went inside the image.
TEST_F(ImageRecordLength, NotEndingOnItsFSStopsTheReadAndTheRecordTakesNoEdit) {
  std::string data;  // image bytes, separators among them as image data may hold
  for (int i = 0; i < 200; ++i) data += static_cast<char>('A' + i % 26);
  data[5] = FS;
  data[6] = GS;
  for (int type : {10, 13, 14, 17}) {
    const std::string T = std::to_string(type);
    const std::string right =
        TaggedRecordWithData(type, {{2, "1"}, {3, "X"}, {6, "20"}, {7, "10"}, {11, "NONE"}}, data);
    ASSERT_GE(right.size(), 100u);
    const std::string digits = LengthText(right);
    const int64_t len = static_cast<int64_t>(right.size());
    const std::vector<std::pair<const char *, std::string>> lengths = {
        {"one short", std::to_string(len - 1)},
        {"ten short", std::to_string(len - 10)},
        {"half", std::to_string(len / 2)},
        {"a digit lost", digits.substr(0, digits.size() - 1)},
    };
    {
      SCOPED_TRACE("Type-" + T + ", length right");
      const std::string bytes = Transaction({kFirst, {type, "1", right}});
      EXPECT_EQ(ReadMessages(bytes), "");
      EXPECT_EQ(BinaryField(type, 1), data);
      EXPECT_EQ(Insert(type, 1, 3, "", "EDITED"), 1) << LastError();
    }
    for (const auto &[lengthName, lengthDigits] : lengths) {
      SCOPED_TRACE("Type-" + T + ", length " + lengthName);
      const Record record{type, "1", WithLengthText(right, lengthDigits)};
      const std::string bytes = Transaction({kFirst, record});
      const std::string reason = "Error: Type-" + T + " record with IDC = 1 holds image data, but its length of " +
                                 lengthDigits + " bytes does not end on its FS.";
      int32_t result = 0;
      EXPECT_EQ(ReadMessages(bytes, &result), reason + "\n");
      EXPECT_EQ(result, 1);
      EXPECT_EQ(LastError(), reason);
      const std::vector<std::pair<const char *, std::pair<Call, std::string>>> calls = {
          {"new text record", {[] { return Insert(2, -1, 30, "", "ROE"); }, reason + kNotReadToItsEnd}},
          {"new image record", {[] { return RawRecordFromMemory(14, -1, "ABCDEF"); }, reason + kNotReadToItsEnd}},
          {"deletion", {[type] { return DeleteRecord(type, 1); }, reason + kNotReadToItsEnd}},
          {"field edit", {[type] { return Insert(type, 1, 3, "", "EDITED"); }, reason}},
          {"field added", {[type] { return Insert(type, 1, 20, "", "EDITED"); }, reason}},
          {"image data replaced", {[type] { return RawRecordFromMemory(type, 1, "NEWDATA"); }, reason}},
      };
      for (const auto &[callName, call] : calls) {
        SCOPED_TRACE(callName);
        ASSERT_EQ(Read(bytes), 1);
        ExpectRefused(call.first, call.second);
      }
      ExpectFirstRecordEditable(bytes, record, reason);
    }
  }
}

// ---- Bytes that are no field of the record, and a field longer than the record's length ----

class ReadStopsInRecord : public EditTest {};

// The read stops in the record and names it; the record takes no field edit (before, a Type-9 record read on
// with every later field empty, and an edit of 9.008 wrote a second 9.008; a Type-2 record whose length is
// half its bytes took an edit that wrote a length of 4 and left the rest without a tag).
TEST_F(ReadStopsInRecord, BytesThatAreNoFieldStopTheReadAndTheRecordTakesNoEdit) {
  const std::string junk = std::string(1, GS) + "junk";
  const std::string longValue(80, 'L');
  const std::string halfLength = TaggedRecord(2, {{2, "1"}, {3, longValue}, {8, "OLD"}});
  struct Case {
    const char *name;
    Record record;
    std::string readError;  // the reader's message before the decode's
  };
  const std::vector<Case> cases = {
      {"Type-9 with a chunk between two fields",
       {9, "1", TaggedRecord(9, {{2, "1"}, {3, "0"}, {4, "S" + junk}, {8, "OLD"}})},
       "Error: Type-9 invalid message type = -1"},
      {"Type-2 with a chunk between two fields", {2, "1", TaggedRecord(2, {{2, "1"}, {3, "A" + junk}, {8, "OLD"}})},
       "Error: Type-2 invalid message type = -1"},
      {"Type-14 with a chunk between two fields",
       {14, "1", TaggedRecord(14, {{2, "1"}, {3, "S" + junk}, {8, "OLD"}})}, "Error: Type-14 invalid message type = -1"},
      {"Type-2 whose length is half its bytes, a field longer than that",
       {2, "1", WithLengthText(halfLength, std::to_string(halfLength.size() / 2))},
       "Error: Type-2 invalid message type = -1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int type = c.record.type;
    const std::string bytes = Transaction({kFirst, c.record});
    const std::string reason = "Error: unable to decode Record Type = " + std::to_string(type) + ", IDC = 1\nExiting...";
    int32_t result = 0;
    EXPECT_EQ(ReadMessages(bytes, &result), c.readError + "\n" + reason + "\n");
    EXPECT_EQ(result, 1);
    const std::vector<std::pair<const char *, std::pair<Call, std::string>>> calls = {
        {"field edit", {[type] { return Insert(type, 1, 8, "", "NEW"); }, reason}},
        {"field added", {[type] { return Insert(type, 1, 5, "", "NEW"); }, reason}},
        {"new record", {[] { return Insert(2, -1, 30, "", "ROE"); }, reason + kNotReadToItsEnd}},
        {"deletion", {[type] { return DeleteRecord(type, 1); }, reason + kNotReadToItsEnd}},
    };
    for (const auto &[callName, call] : calls) {
      SCOPED_TRACE(callName);
      ASSERT_EQ(Read(bytes), 1);
      ExpectRefused(call.first, call.second);
    }
    if (type == 14) {
      ASSERT_EQ(Read(bytes), 1);
      ExpectRefused([] { return RawRecordFromMemory(14, 1, "NEWDATA"); }, reason);
    }
    ExpectFirstRecordEditable(bytes, c.record, reason);
  }
}

// ---- A transaction cut at every byte ----

class EveryCutPoint : public EditTest {};

struct Edit {
  const char *name;
  size_t record;  // the record it changes, in transaction order (0: the Type-1 record)
  Call call;
  std::function<void()> readsBack;  // on a transaction holding the edit
  bool oneField = false;            // a text field of a tagged record: field `field` set to `value`
  int field = 0;
  std::string value;
  bool changesLength = false;  // of a record of Types 3 to 8 or holding image data
};

// Cut after each of its bytes, a transaction of Types 1, 2, 4, 9 and 14 is read, the read naming the record the
// bytes end in (its length and the bytes present, or that they end inside its length field). Every edit of a
// record read whole is taken and gives the bytes it gives on the whole transaction, cut at the same place; it
// reads back in a fresh read. No edit of the record cut is taken, nor any new record or deletion, nor an edit that
// changes the length of a record of Types 3 to 8 or holding image data read just before the stop: a length too long
// by exactly the records after it looks like those records cut away.
TEST_F(EveryCutPoint, EditsTakenReadBackAndTheRecordCutTakesNone) {
  const std::vector<Record> records = {
      {2, "1", Type2("1", {{30, "DOE"}})},
      {4, "2", FixedRecord(4, Bytes({2, 1, 1, 2, 3, 4, 5, 6, 0, 0, 4, 0, 2, 0}), "ABCDEFGH")},
      {9, "3", TaggedRecord(9, {{2, "3"}, {3, "0"}, {4, "S"}, {5, "MINUTIAE"}})},
      {14, "4", TaggedRecordWithData(14, {{2, "4"}, {3, "S"}, {6, "4"}, {7, "2"}, {11, "NONE"}}, "PIXELDATA")},
  };
  const std::string whole = Transaction(records, {{5, "20240101"}});
  const Walked w = Walk(whole);
  ASSERT_EQ(w.problems, std::vector<std::string>{});
  ASSERT_EQ(w.records.size(), 5u);

  const std::vector<Edit> edits = {
      {"Type-1 field", 0, [] { return Insert(1, 0, 9, "", "TCN-NEW"); },
       [] { EXPECT_EQ(FieldText(1, 0, 9), "TCN-NEW"); }, false, 0, ""},
      {"Type-2 field", 1, [] { return Insert(2, 1, 30, "", "ROE"); }, [] { EXPECT_EQ(FieldText(2, 1, 30), "ROE"); },
       true, 30, "ROE"},
      {"Type-4 header item", 2, [] { return Insert(4, 2, -1, "IMP", "3"); },
       [] { EXPECT_EQ(FieldText(4, 2, -1, "IMP"), "3"); }, false, 0, ""},
      {"Type-4 image data", 2, [] { return RawRecordFromMemory(4, 2, "NEWDATA4"); },
       [] { EXPECT_EQ(BinaryField(4, 2), "NEWDATA4"); }, false, 0, "", true},
      {"Type-9 field", 3, [] { return Insert(9, 3, 8, "", "EDITED"); }, [] { EXPECT_EQ(FieldText(9, 3, 8), "EDITED"); },
       true, 8, "EDITED"},
      {"Type-14 field", 4, [] { return Insert(14, 4, 20, "", "EDITED"); },
       [] { EXPECT_EQ(FieldText(14, 4, 20), "EDITED"); }, false, 0, "", true},
      {"Type-14 image data", 4, [] { return RawRecordFromMemory(14, 4, "NEWPIXELS"); },
       [] { EXPECT_EQ(BinaryField(14, 4), "NEWPIXELS"); }, false, 0, "", true},
  };
  // Each edit on the whole transaction: its result and bytes, checked by the walk.
  std::vector<int32_t> results;
  std::vector<std::string> edited;
  for (const Edit &e : edits) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(Load(whole));
    results.push_back(e.call());
    ASSERT_EQ(LastError(), kOk);
    edited.push_back(HeldBytes());
    if (e.oneField) {
      ExpectOnlyFieldChanged(whole, edited.back(), e.record, e.field, e.value);
    } else {
      EXPECT_EQ(Walk(edited.back()).problems, std::vector<std::string>{});
    }
    ASSERT_TRUE(Load(edited.back()));
    e.readsBack();
  }
  const std::vector<std::pair<const char *, Call>> addsAndDeletions = {
      {"new text record", [] { return Insert(2, -1, 30, "", "ROE"); }},
      {"new image record", [] { return RawRecordFromMemory(14, -1, "ABCDEF"); }},
      {"deletion", [] { return DeleteRecord(2, 1); }},
  };

  for (size_t at = 3; at < whole.size(); ++at) {
    SCOPED_TRACE("cut after " + std::to_string(at) + " bytes");
    const std::string cut = whole.substr(0, at);
    // The record the bytes end in (at <= its last byte), and whether they end exactly before a listed record.
    size_t in = 0;
    while (w.records[in].end <= at) ++in;
    const WalkedRecord &r = w.records[in];
    const bool inside = r.begin < at;
    const std::string messages = ReadMessages(cut);
    const std::string reason = LastError();
    ASSERT_NE(reason, kOk);
    if (inside && in > 0) {
      // Named with its length, or the bytes present when they end before the length is known.
      const size_t present = at - r.begin;
      const bool lengthKnown = IsFixedType(r.type) ? present >= 4 : at > r.lenEnd;
      const std::string named = "Error: Type-" + std::to_string(r.type) + " record with IDC = " + records[in - 1].idc +
                                " runs past the end of the NIST file: " +
                                (lengthKnown ? "its length is " + std::to_string(r.len) + " bytes, " +
                                                   std::to_string(present) + " of them are present."
                                             : "the " + std::to_string(present) + " bytes present end inside its length field.");
      EXPECT_EQ(reason, named);
      EXPECT_EQ(messages.find("unable to decode"), std::string::npos) << messages;
      EXPECT_EQ(messages.find("position_in_buffer"), std::string::npos) << messages;
    }
    for (const auto &[name, call] : addsAndDeletions) {
      SCOPED_TRACE(name);
      ASSERT_EQ(Read(cut), 1);
      const Reported rep = Report(call);
      EXPECT_EQ(rep.result, 0);
      EXPECT_EQ(rep.lastError, reason + (inside ? kCutShort : kNotReadToItsEnd));
      EXPECT_TRUE(HeldBytes() == cut) << "bytes changed";
    }
    for (size_t i = 0; i < edits.size(); ++i) {
      const Edit &e = edits[i];
      SCOPED_TRACE(e.name);
      ASSERT_EQ(Read(cut), 1);
      const bool whole = w.records[0].end <= at && w.records[e.record].end <= at;
      const int32_t result = e.call();
      if (!whole) {
        EXPECT_LE(result, 0);
        // The record cut is refused with the read's reason.
        if (e.record == in && inside) {
          EXPECT_EQ(LastError(), reason);
        }
        EXPECT_TRUE(HeldBytes() == cut) << "an edit of a record not read whole was taken";
        continue;
      }
      if (e.changesLength && in == e.record + 1) {
        const WalkedRecord &before = w.records[e.record];
        EXPECT_EQ(result, 0);
        EXPECT_EQ(LastError(), reason + "\nThe Type-" + std::to_string(before.type) + " record with IDC = " +
                                   records[e.record - 1].idc +
                                   " before it, whose length may be wrong, takes no edit that changes its length.");
        EXPECT_TRUE(HeldBytes() == cut) << "a length that may be wrong was changed";
        continue;
      }
      EXPECT_EQ(result, results[i]);
      EXPECT_EQ(LastError(), kOk);
      const std::string after = HeldBytes();
      const size_t kept = at + edited[i].size() - w.records.back().end;
      EXPECT_TRUE(after == edited[i].substr(0, kept)) << "not the whole transaction's edit, cut where it was cut";
      ASSERT_EQ(Read(after), 1);
      e.readsBack();
    }
  }
}

// A last text record whose length falls short of its FS, cut before that FS: the read says where the bytes end.
TEST_F(EveryCutPoint, AShortLengthRecordCutBeforeItsFSIsNamed) {
  const std::string right = TaggedRecord(2, {{2, "1"}, {30, "A LONG ENOUGH NAME"}});
  const std::string shortLength = WithLengthText(right, std::to_string(right.size() - 5));
  const std::string bytes = Transaction({kFirst, {2, "1", shortLength.substr(0, shortLength.size() - 2)}});
  const std::string named = "Error: Type-2 record with IDC = 1 runs past the end of the NIST file: the " +
                            std::to_string(shortLength.size() - 2) + " bytes present end before its FS.";
  EXPECT_EQ(ReadMessages(bytes), "Error: Type-2 invalid message type = -1\n" + named + "\n");
  ASSERT_EQ(Read(bytes), 1);
  ExpectRefused([] { return Insert(2, 1, 30, "", "X"); }, named);
  ASSERT_EQ(Read(bytes), 1);
  ExpectRefused([] { return Insert(2, -1, 30, "", "X"); }, named + kCutShort);
}

// A type's only record cut at each of its bytes (text types 2 and 9, image types 4, 14 and 99): the queries agree.
// CheckIfRecordTypeExists answers 1 exactly where ReadNumberOfRecords counts the record (then found by its IDC),
// and where the read counts none, every call that looks for the type gives its not-found error. Before, a
// Type-14 record cut up to 48 bytes in, or a Type-99 up to 20, existed for CheckIfRecordTypeExists while
// ReadNumberOfRecords answered 0 with "OK. No error".
TEST_F(EveryCutPoint, ARecordTheReadDoesNotCountDoesNotExist) {
  const std::vector<Record> onlyRecords = {
      {2, "1", Type2("1", {{30, "DOE"}})},
      {9, "1", TaggedRecord(9, {{2, "1"}, {3, "0"}, {4, "S"}, {5, "MINUTIAE"}})},
      {4, "1", FixedRecord(4, Bytes({1, 1, 1, 2, 3, 4, 5, 6, 0, 0, 4, 0, 2, 0}), "ABCDEFGH")},
      {14, "1", TaggedRecordWithData(14, {{2, "1"}, {3, "S"}, {6, "4"}, {7, "2"}, {11, "NONE"}}, "PIXELDATA")},
      {99, "1", TaggedRecordWithData(99, {{2, "1"}, {3, "S"}}, "BIOMETRIC")},
  };
  for (const Record &only : onlyRecords) {
    const int type = only.type;
    const std::string whole = Transaction({only});
    const size_t begin = whole.size() - only.bytes.size();
    std::vector<std::pair<const char *, std::function<bool()>>> lookups = {
        {"ReadIDCofRecord", [type] { return ReadIDCofRecord(type, 1) == -1; }},
        {"ReadRecordTxtField", [type] { return ReadRecordTxtField(type, 1, 2, nullptr) == nullptr; }},
        {"ReadRecordExportedTxtFields", [type] { return ReadRecordExportedTxtFields(type, 1) == nullptr; }},
        {"ReadRecordBinaryField", [type] { return ReadRecordBinaryField(type, 1) == nullptr; }},
    };
    for (size_t at = begin + 1; at < whole.size(); ++at) {
      SCOPED_TRACE("Type-" + std::to_string(type) + " cut " + std::to_string(at - begin) + " bytes in");
      ASSERT_EQ(Read(whole.substr(0, at)), 1);
      const int32_t exists = CheckIfRecordTypeExists(type);
      EXPECT_EQ(LastError(), kOk);
      const int32_t count = ReadNumberOfRecords(type);
      EXPECT_EQ(exists, count > 0 ? 1 : 0) << "count " << count;
      if (at == begin + 1) {
        EXPECT_EQ(count, 0);
      }
      if (count > 0) {
        EXPECT_EQ(LastError(), kOk);
        EXPECT_EQ(ReadIDCofRecord(type, 1), 1);
        continue;
      }
      EXPECT_EQ(LastError(), TypeNotFound(type));
      for (const auto &[name, lookup] : lookups) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(lookup());
        EXPECT_EQ(LastError(), TypeNotFound(type));
      }
    }
  }
}

}  // namespace
