// Lengths the read cannot go by: a fixed-header record (Types 3 to 8) whose length cannot hold its header, and a
// tagged record before the last whose length does not end on the FS its fields end with. The read names that
// record and stops in it: no new record, no deletion, no edit of it (bytes unchanged), while what it read stays
// readable and the records before it still take edits. Oracles: transactions built byte by byte in the test, the
// independent byte walk of the written bytes, and a fresh read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "traditional/edit_helpers.h"
#include "traditional/fixed_header_records.h"

using namespace nisttest;

namespace {

using Call = std::function<int32_t()>;


// A tagged record with its length field's digits replaced by `digits`.
std::string WithLengthText(const std::string &record, const std::string &digits) {
  const size_t colon = record.find(':'), gs = record.find(GS);
  return record.substr(0, colon + 1) + digits + record.substr(gs);
}

const Record kFirst{2, "0", Type2("0", {{30, "FIRST"}})};

struct NamedCall {
  const char *name;
  Call call;
  std::string message;
};

// Each call on a fresh read of `bytes` is refused with its message, bytes unchanged.
void ExpectAllRefused(const std::string &bytes, const std::vector<NamedCall> &calls) {
  for (const NamedCall &c : calls) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Read(bytes), 1);
    ExpectRefused(c.call, c.message);
  }
}

// The first record (Type-2, IDC 0) was read whole: its edit is taken and gives the transaction built with that
// edit, the other records byte for byte; the walk finds the edited record whole, and a fresh read of the result
// stops where the read before it did, with the edit read back.
void ExpectFirstRecordEditable(const std::string &bytes, std::vector<Record> records, const std::string &reason) {
  ASSERT_EQ(Read(bytes), 1);
  EXPECT_EQ(Insert(2, 0, 30, "", "EDITED"), 0) << LastError();
  EXPECT_EQ(LastError(), kOk);
  const std::string after = HeldBytes();
  records[0] = {2, "0", Type2("0", {{30, "EDITED"}})};
  EXPECT_TRUE(after == Transaction(records)) << "the edit did not keep the rest";
  const Walked w = Walk(after);
  ASSERT_GE(w.records.size(), 2u);
  EXPECT_EQ(w.records[1].Field(30)->value, "EDITED");
  ASSERT_EQ(Read(after), 1);
  EXPECT_EQ(LastError(), reason);
  EXPECT_EQ(FieldText(2, 0, 30), "EDITED");
}

class UntrustedLength : public EditTest {};

// Records of 82 bytes (Types 4, 7, 8; IDC 2) whose length reads 0, 4, 12, one below the header or 8 (a digit
// lost), last or before another record. Before, the read gave an IDC warning and took the record as whole: a new
// record landed inside it, its other bytes left after the new record, and a deletion was taken; before another
// record, the read blamed that record. A field edit by the IDC the record reads as was written into it.
TEST_F(UntrustedLength, AFixedHeaderRecordWhoseLengthCannotHoldItsHeaderStopsTheRead) {
  for (int type : {4, 7, 8}) {
    const int header = FixedHeaderSize(type);
    const std::string T = std::to_string(type);
    const std::string data(static_cast<size_t>(82 - header), 'D');
    const std::string right = FixedRecord(type, Bytes({2, 1}), data);
    ASSERT_EQ(right.size(), 82u);
    std::vector<int64_t> lengths = {0, 4, 8, header - 1};
    if (12 < header) lengths.push_back(12);
    for (bool last : {true, false}) {
      for (int64_t len : lengths) {
        SCOPED_TRACE("Type-" + T + ", length " + std::to_string(len) + (last ? ", last" : ", before another"));
        const Record broken{type, "2", FixedRecord(type, Bytes({2, 1}), data, len)};
        std::vector<Record> records = {kFirst, {2, "1", Type2("1", {{30, "SECOND"}})}, broken};
        if (!last) records.push_back({2, "3", Type2("3", {{30, "AFTER"}})});
        const std::string bytes = Transaction(records);
        // The walk finds the record, and nothing where its length says the next one begins.
        if (!last) {
          EXPECT_FALSE(Walk(bytes).problems.empty());
        }
        const std::string reason = "Error: Type-" + T + " record with IDC = 2 has a length of " +
                                   std::to_string(len) + " bytes, which cannot hold its header of " +
                                   std::to_string(header) + " bytes.";
        int32_t result = 0;
        EXPECT_EQ(ReadMessages(bytes, &result),
                  "Error: Type-" + T + " record header size <= " + std::to_string(header) + " bytes\n" + reason + "\n");
        EXPECT_EQ(result, 1);
        EXPECT_EQ(LastError(), reason);
        EXPECT_EQ(FieldText(2, 1, 30), "SECOND");
        ExpectAllRefused(bytes, {
            {"new text record", [] { return Insert(2, -1, 30, "", "NEW"); }, reason + kNotReadToItsEnd},
            {"new image record", [] { return RawRecordFromMemory(14, -1, "ABCDEF"); }, reason + kNotReadToItsEnd},
            {"new record of its type", [type] { return RawRecordFromMemory(type, -1, "ABCDEF"); }, reason + kNotReadToItsEnd},
            {"deletion of another record", [] { return DeleteRecord(2, 1); }, reason + kNotReadToItsEnd},
            {"deletion of it", [type] { return DeleteRecord(type, 2); }, reason + kNotReadToItsEnd},
            {"field edit", [type] { return Insert(type, 2, 3, "", "1"); }, reason},
            // The readers reach it by the IDC its unread header gives ("-1", no number: 1).
            {"field edit by the IDC it reads as", [type] { return Insert(type, ReadIDCofRecord(type, 1), 3, "", "9"); },
             reason},
            {"image data replaced", [type] { return RawRecordFromMemory(type, 2, "NEWDATA"); }, reason},
        });
        ExpectFirstRecordEditable(bytes, records, reason);
      }
    }
  }
}

// A fixed-header record before another whose length runs past the bytes: the read names it, not the record
// after it, and it takes no edit.
TEST_F(UntrustedLength, AFixedHeaderRecordBeforeAnotherWhoseLengthRunsPastTheBytesStopsTheRead) {
  const std::vector<Record> records = {kFirst, {4, "2", FixedRecord(4, Bytes({2, 1}), "DATA", 100000)},
                                       {2, "3", Type2("3", {{30, "AFTER"}})}};
  const std::string bytes = Transaction(records);
  const Walked w = Walk(bytes);
  ASSERT_EQ(w.records.size(), 2u);  // the walk stops at the Type-4 record too
  const size_t begin = w.records[1].end;
  const std::string reason = "Error: Type-4 record with IDC = 2 runs past the end of the NIST file: its length is "
                             "100000 bytes, " + std::to_string(bytes.size() - begin) + " of them are present.";
  EXPECT_EQ(ReadMessages(bytes), reason + "\n");
  ExpectAllRefused(bytes, {
      {"new record", [] { return Insert(2, -1, 30, "", "NEW"); },
       reason + "\nRecords cannot be added to or removed from a NIST file cut short."},
      {"field edit", [] { return Insert(4, 2, 3, "", "1"); }, reason},
  });
  ExpectFirstRecordEditable(bytes, records, reason);
}

// A Type-2, Type-9 or Type-18 record before another whose length is short or long by 1 or 10: before, the read
// blamed the intact record after it ("unable to decode Record Type = 2, IDC = 07"), and an edit of the broken
// record was taken and wrote a length one short of its bytes.
TEST_F(UntrustedLength, ATaggedRecordBeforeAnotherWhoseLengthMissesItsFSStopsTheRead) {
  struct Case {
    int type;
    std::string record;  // IDC 1, its field `field` holding "KEPT"
    int field;
  };
  const std::vector<Case> cases = {
      {2, Type2("1", {{30, "KEPT"}, {35, "A LONGER VALUE THAN TEN BYTES"}}), 30},
      {9, TaggedRecord(9, {{2, "1"}, {3, "0"}, {4, "S"}, {6, "KEPT"}, {7, "A LONGER VALUE THAN TEN BYTES"}}), 6},
      {18, TaggedRecord(18, {{2, "1"}, {3, "KEPT"}, {4, "A LONGER VALUE THAN TEN BYTES"}}), 3},
  };
  const Record after{2, "07", Type2("07", {{30, "AFTER"}})};
  for (const Case &c : cases) {
    const std::string T = std::to_string(c.type);
    const int64_t size = static_cast<int64_t>(c.record.size());
    {
      SCOPED_TRACE("Type-" + T + ", length right");
      const std::string bytes = Transaction({kFirst, {c.type, "1", c.record}, after});
      ASSERT_EQ(Walk(bytes).problems, std::vector<std::string>{});
      EXPECT_EQ(ReadMessages(bytes), "");
      EXPECT_EQ(FieldText(2, 7, 30), "AFTER");
    }
    for (int64_t off : {-10, -1, 1, 10}) {
      const std::string len = std::to_string(size + off);
      SCOPED_TRACE("Type-" + T + ", length " + len + " for " + std::to_string(size) + " bytes");
      const Record broken{c.type, "1", WithLengthText(c.record, len)};
      const std::vector<Record> records = {kFirst, broken, after};
      const std::string bytes = Transaction(records);
      // The walk, going by the length, finds no FS at the record's end.
      const Walked w = Walk(bytes);
      ASSERT_EQ(w.problems.size(), 1u);
      EXPECT_NE(w.problems[0].find("Type-" + T + " record at"), std::string::npos) << w.problems[0];
      const std::string reason = "Error: Type-" + T + " record with IDC = 1 has a length of " + len +
                                 " bytes, but its FS ends it at " + std::to_string(size) + " bytes.";
      int32_t result = 0;
      EXPECT_EQ(ReadMessages(bytes, &result), reason + "\n");
      EXPECT_EQ(result, 1);
      EXPECT_EQ(LastError(), reason);
      // What the read took of it stays readable; the record after it was not read.
      EXPECT_EQ(FieldText(c.type, 1, c.field), "KEPT");
      EXPECT_EQ(ReadIDCofRecord(c.type, c.type == 2 ? 2 : 1), 1);
      EXPECT_EQ(ReadNumberOfRecords(2), c.type == 2 ? 2 : 1);
      const int type = c.type, field = c.field;
      ExpectAllRefused(bytes, {
          {"field edit", [type, field] { return Insert(type, 1, field, "", "NEW"); }, reason},
          {"field added", [type] { return Insert(type, 1, 20, "", "NEW"); }, reason},
          {"new record", [] { return Insert(2, -1, 30, "", "NEW"); }, reason + kNotReadToItsEnd},
          {"deletion of it", [type] { return DeleteRecord(type, 1); }, reason + kNotReadToItsEnd},
          {"deletion of another record", [] { return DeleteRecord(2, 0); }, reason + kNotReadToItsEnd},
      });
      ExpectFirstRecordEditable(bytes, records, reason);
    }
  }
}

}  // namespace

namespace {

// A fixed-header record (Types 3 to 8) whose length is too long by 1 or 10, before a fixed-header or a tagged
// record: the read stops in the record after it, which its length placed. Before, new image data for the long
// record was taken with "OK. No error" and removed the first bytes of the record after it. Now no edit that
// changes its length is taken (bytes unchanged); the record before it still takes edits.
TEST_F(UntrustedLength, AFixedHeaderRecordWhoseLengthPlacedTheRecordTheReadStopsInKeepsItsLength) {
  const std::vector<Record> nexts = {{4, "3", FixedRecord(4, Bytes({3, 1}), "NEXTDATA")},
                                     {2, "3", Type2("3", {{30, "AFTER"}})}};
  for (int type = 3; type <= 8; ++type) {
    const std::string T = std::to_string(type);
    const std::string data = "IMAGEDATA";
    const std::string right = FixedRecord(type, Bytes({2, 1}), data);
    for (int64_t off : {1, 10}) {
      for (const Record &next : nexts) {
        SCOPED_TRACE("Type-" + T + ", length long by " + std::to_string(off) + ", before a Type-" +
                     std::to_string(next.type) + " record");
        const int64_t len = static_cast<int64_t>(right.size()) + off;
        const std::vector<Record> records = {kFirst, {type, "2", FixedRecord(type, Bytes({2, 1}), data, len)}, next};
        const std::string bytes = Transaction(records);
        // The walk, going by the length, does not find the record after it where it begins.
        EXPECT_FALSE(Walk(bytes).problems.empty());
        ASSERT_EQ(Read(bytes), 1);
        const std::string reason = LastError();
        ASSERT_NE(reason, kOk);
        const uint8_t *taken = ReadRecordBinaryField(type, 2);  // what the read took of it
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(taken), data.size()), data);
        // Where the record after it seems to run past the bytes, the read takes the transaction for one cut short.
        const std::string noAddition =
            reason + (reason.find(" runs past the end ") != std::string::npos
                          ? "\nRecords cannot be added to or removed from a NIST file cut short."
                          : kNotReadToItsEnd);
        const std::string kept = reason + "\nThe Type-" + T +
                                 " record with IDC = 2 before it, whose length may be wrong, takes no edit that "
                                 "changes its length.";
        ExpectAllRefused(bytes, {
            {"new image data", [type] { return RawRecordFromMemory(type, 2, "NEWDATA"); }, kept},
            {"image data of its own size", [type, data] { return RawRecordFromMemory(type, 2, data); }, kept},
            {"image data one byte long", [type] { return RawRecordFromMemory(type, 2, "N"); }, kept},
            {"deletion of it", [type] { return DeleteRecord(type, 2); }, noAddition},
            {"new record", [] { return Insert(2, -1, 30, "", "NEW"); }, noAddition},
        });
        ExpectFirstRecordEditable(bytes, records, reason);
      }
    }
  }
}

}  // namespace

namespace {

// `record` (tagged, or of Types 3 to 8) with its length raised by `extra`: it then takes in the bytes after it.
std::string Lengthened(int type, const std::string &record, int64_t extra) {
  if (IsFixedType(type)) {
    int64_t len = 0;
    for (int i = 0; i < 4; ++i) len = len * 256 + static_cast<uint8_t>(record[static_cast<size_t>(i)]);
    return BigEndian(static_cast<uint64_t>(len + extra), 4) + record.substr(4);
  }
  const size_t colon = record.find(':'), gs = record.find(GS);
  const int64_t rest = static_cast<int64_t>(record.size() - (gs - colon - 1));  // without the digits
  int64_t len = rest + extra;
  while (static_cast<int64_t>(std::to_string(len).size()) + rest + extra != len)
    len = static_cast<int64_t>(std::to_string(len).size()) + rest + extra;
  return WithLengthText(record, std::to_string(len));
}

// The long record of the tables below (IDC 1, of Types 3 to 8 or holding image data), as it is written, as an
// edit that keeps its length makes it, and that edit.
struct LongRecord {
  bool fixed;
  std::string data, right, same;
  std::function<int32_t()> keeping;
};

LongRecord LongRecordOf(int type) {
  const bool fixed = IsFixedType(type);
  const std::string data = "IMAGEDATA";
  return {fixed, data,
          fixed ? FixedRecord(type, Bytes({1, 0}), data) : TaggedRecordWithData(type, {{2, "1"}, {30, "KEPT"}}, data),
          fixed ? FixedRecord(type, Bytes({1, 1}), data) : TaggedRecordWithData(type, {{2, "1"}, {30, "EDIT"}}, data),
          [type, fixed] { return fixed ? Insert(type, 1, 3, "", "1") : Insert(type, 1, 30, "", "EDIT"); }};
}

// A record of Types 3 to 8 or holding image data (IDC 1) whose length takes in bytes after it up to an FS that is
// not its own: the FS of a short record after it, a 0x1C in the image data of the record after it, the FS of the
// last record, or that of a record whose content-list item stops the read. The read takes it whole and stops right
// after it. Before, new image data for it was taken with "OK. No error" and removed what its length took in, and a
// text edit moved it. Now no edit that changes its length is taken, bytes unchanged; edits that keep it still are,
// and a fresh read of their result stops where the read before it did.
TEST_F(UntrustedLength, TheRecordReadJustBeforeAStopKeepsItsLength) {
  const std::string kept = "\nThe Type-%T record with IDC = 1 before it, whose length may be wrong, takes no edit that "
                           "changes its length.";
  const Record shortRecord{2, "02", Type2("02")};
  const Record minutiae{9, "3", TaggedRecord(9, {{2, "3"}, {3, "0"}, {4, "S"}})};
  const std::string withFs = std::string("AB") + FS + "CDEF";
  const Record image{14, "2", TaggedRecordWithData(14, {{2, "2"}, {6, "4"}, {7, "2"}, {11, "NONE"}}, withFs)};
  const std::string unable2 = "Error: unable to decode Record Type = 2, IDC = 02\nExiting...";
  struct Scene {
    const char *name;
    std::vector<Record> after;  // the records after the long one
    int64_t extra;              // the bytes its length takes in
    std::string badItem;        // "": the content list names `after` as they are
    std::string reason;
  };
  const std::vector<Scene> scenes = {
      {"ending on the FS of a short record after it", {shortRecord, minutiae},
       static_cast<int64_t>(shortRecord.bytes.size()), "", unable2},
      {"ending on a 0x1C in the image data after it", {image}, static_cast<int64_t>(image.bytes.find(withFs) + 3), "",
       "Error: unable to decode Record Type = 14, IDC = 2\nExiting..."},
      {"too long by exactly the last record", {shortRecord}, static_cast<int64_t>(shortRecord.bytes.size()), "",
       unable2},
      {"before a content-list item that stops the read", {shortRecord},
       static_cast<int64_t>(shortRecord.bytes.size()), std::string("2") + US + "02" + US,
       "Error: item 4 of the Type-1 record File content (CNT) field is no record type and IDC: it has more than one US."},
  };
  std::vector<int> types = {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22, 99};
  for (int type : types) {
    const std::string T = std::to_string(type);
    const LongRecord long_record = LongRecordOf(type);
    const bool fixed = long_record.fixed;
    const std::string &data = long_record.data, &right = long_record.right, &same = long_record.same;
    const std::function<int32_t()> &keeping = long_record.keeping;
    for (const Scene &sc : scenes) {
      SCOPED_TRACE("Type-" + T + ", " + sc.name);
      std::vector<Record> records = {kFirst, {type, "1", Lengthened(type, right, sc.extra)}};
      records.insert(records.end(), sc.after.begin(), sc.after.end());
      if (!sc.badItem.empty()) records[2].idc = "02" + std::string(1, US);
      const std::string bytes = Transaction(records);
      // The walk, going by the long length, does not find the record after it where it begins.
      EXPECT_FALSE(Walk(bytes).problems.empty());
      ASSERT_EQ(Read(bytes), 1);
      EXPECT_EQ(LastError(), sc.reason);
      std::string refusal = sc.reason + kept;
      refusal.replace(refusal.find("%T"), 2, T);
      std::vector<NamedCall> calls = {
          {"new image data", [type] { return RawRecordFromMemory(type, 1, "NEWDATA"); }, refusal},
          {"image data of its own size", [type, data] { return RawRecordFromMemory(type, 1, data); }, refusal},
      };
      if (!fixed) {
        calls.push_back({"a longer field", [type] { return Insert(type, 1, 30, "", "LONGER"); }, refusal});
        calls.push_back({"a field added", [type] { return Insert(type, 1, 31, "", "X"); }, refusal});
      }
      ExpectAllRefused(bytes, calls);
      // The edit that keeps its length is taken: the transaction built with it, every other byte kept.
      ASSERT_EQ(Read(bytes), 1);
      EXPECT_EQ(keeping(), 1) << LastError();
      EXPECT_EQ(LastError(), kOk);
      std::vector<Record> edited = records;
      edited[1].bytes = Lengthened(type, same, sc.extra);
      const std::string after = HeldBytes();
      EXPECT_TRUE(after == Transaction(edited)) << "the edit did not keep the rest";
      ASSERT_EQ(Read(after), 1);
      EXPECT_EQ(LastError(), sc.reason);
      ExpectFirstRecordEditable(bytes, records, sc.reason);
    }
  }
}

}  // namespace

namespace {

// The records of `types` walked in `b` from `at`, each by its own length (a tagged record's length field, the
// first four bytes of one of Types 3 to 8), as their bytes; the walk stops at one that does not fit, and must end
// with the bytes.
std::vector<std::string> RecordsFrom(const std::string &b, size_t at, const std::vector<int> &types) {
  std::vector<std::string> out;
  Walked w;
  for (int type : types) {
    const auto r = IsFixedType(type) ? detail::WalkFixed(b, at, type, w) : detail::WalkTagged(b, at, type, w, false);
    if (!r) break;
    out.push_back(b.substr(r->begin, r->end - r->begin));
    at = r->end;
  }
  EXPECT_EQ(at, b.size()) << "bytes after the records walked" << (w.problems.empty() ? "" : ": " + w.problems.front());
  return out;
}

// A record of Types 3 to 8 or holding image data (IDC 1) whose length takes in the record after it (IDC 2, of Type
// 2, 9, an image type or a type without a reader), followed by a record of the swallowed one's type (IDC 3), or of
// another type. The read takes the record after it in the swallowed one's place, with an IDC warning, and stops
// one record later, or, for a type without a reader, does not stop at all. Before, new image data, a text of
// another size and (where the read went on) a deletion of the long record were taken with "OK. No error" and took
// the swallowed record away; where a harmless disagreement came first (a Type-2 record whose IDC field says 8
// where the content list says 7), they still were. Now the long record, read just before a place the bytes
// disagree with the content list, takes no edit that changes its length (bytes unchanged), with what the read
// found at that place; edits that keep it are taken and keep every byte after its own, as a walk by the records'
// own lengths finds.
TEST_F(UntrustedLength, TheRecordReadJustBeforeADisagreementKeepsItsLength) {
  auto idcDiffers = [](int type) {
    return "Error: Record Type-" + std::to_string(type) +
           " Image designation character (IDC) = 3\ndoes not match IDC specified in\nType-1 record File content (CNT) "
           "field where IDC = 2";
  };
  struct Swallowed {
    int type;
    Record swallowed, after;
    std::string disagreement;  // what the read found at the swallowed record's place
    bool stops;                // the read stops at the last listed record
  };
  auto tagged = [](int type, const std::string &idc) { return TaggedRecord(type, {{2, idc}}); };
  const std::vector<Swallowed> swallowedTable = {
      {2, {2, "2", Type2("2", {{30, "SWALLOWED"}})}, {2, "3", Type2("3", {{30, "AFTER"}})}, idcDiffers(2), true},
      {9, {9, "2", TaggedRecord(9, {{2, "2"}, {3, "0"}, {4, "S"}})},
       {9, "3", TaggedRecord(9, {{2, "3"}, {3, "0"}, {4, "S"}})}, idcDiffers(9), true},
      // Ending on 0x1C, so that a tagged record's length taking it in ends on what looks like its FS.
      {4, {4, "2", FixedRecord(4, Bytes({2, 1}), std::string("SWALLOWED") + FS)},
       {4, "3", FixedRecord(4, Bytes({3, 1}), "AFTER")}, idcDiffers(4), true},
      {14, {14, "2", TaggedRecordWithData(14, {{2, "2"}, {6, "3"}, {7, "1"}, {11, "NONE"}}, "SWA")},
       {14, "3", TaggedRecordWithData(14, {{2, "3"}, {6, "3"}, {7, "1"}, {11, "NONE"}}, "AFT")}, idcDiffers(14), true},
      {50, {50, "2", tagged(50, "2")}, {50, "3", tagged(50, "3")}, idcDiffers(50), false},
      {50, {50, "2", tagged(50, "2")}, {2, "3", Type2("3")},
       "Error: Type-50 record with IDC = 2 is not where the content list places it.", false},
  };
  const std::string kept = "\nThe Type-%T record with IDC = 1 before it, whose length may be wrong, takes no edit that "
                           "changes its length.";
  // The Type-2 records before the long one: the first alone, or with a record that disagrees harmlessly.
  const std::vector<std::vector<Record>> preambles = {{kFirst},
                                                      {kFirst, {2, "7", Type2("8", {{30, "HARMLESS"}})}}};
  for (int type : {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22, 99}) {
    const std::string T = std::to_string(type);
    const LongRecord long_record = LongRecordOf(type);
    const bool fixed = long_record.fixed;
    const std::string &data = long_record.data, &right = long_record.right, &same = long_record.same;
    const std::function<int32_t()> &keeping = long_record.keeping;
    for (const std::vector<Record> &preamble : preambles) {
      for (const Swallowed &sw : swallowedTable) {
        SCOPED_TRACE("Type-" + T + " swallowing a Type-" + std::to_string(sw.type) + " record before a Type-" +
                     std::to_string(sw.after.type) + " record" +
                     (preamble.size() > 1 ? ", after a harmless disagreement" : ""));
        const int64_t extra = static_cast<int64_t>(sw.swallowed.bytes.size());
        const size_t longAt = preamble.size();
        std::vector<Record> records = preamble;
        records.insert(records.end(), {{type, "1", Lengthened(type, right, extra)}, sw.swallowed, sw.after});
        const std::string bytes = Transaction(records);
        ASSERT_EQ(Read(bytes), 1);
        const std::string reason = LastError();
        std::string refusal = sw.disagreement + kept;
        refusal.replace(refusal.find("%T"), 2, T);
        std::vector<NamedCall> calls = {
            {"new image data", [type] { return RawRecordFromMemory(type, 1, "NEWDATA"); }, refusal},
            {"image data of its own size", [type, data] { return RawRecordFromMemory(type, 1, data); }, refusal},
            {"deletion", [type] { return DeleteRecord(type, 1); }, sw.stops ? reason + kNotReadToItsEnd : refusal},
        };
        if (!fixed) {
          calls.push_back({"a longer field", [type] { return Insert(type, 1, 30, "", "LONGER"); }, refusal});
          calls.push_back({"a shorter field", [type] { return Insert(type, 1, 30, "", "K"); }, refusal});
          calls.push_back({"a field added", [type] { return Insert(type, 1, 31, "", "X"); }, refusal});
        }
        ExpectAllRefused(bytes, calls);
        // The edit that keeps its length is taken: the transaction built with it, and every record after the long
        // one's own bytes there as it was.
        ASSERT_EQ(Read(bytes), 1);
        EXPECT_EQ(keeping(), 1) << LastError();
        EXPECT_EQ(LastError(), kOk);
        std::vector<Record> edited = records;
        edited[longAt].bytes = Lengthened(type, same, extra);
        const std::string after = HeldBytes();
        EXPECT_TRUE(after == Transaction(edited)) << "the edit did not keep the rest";
        Walked w;
        const auto type1 = detail::WalkTagged(after, 0, 1, w, false);
        ASSERT_TRUE(type1);
        size_t at = type1->end;
        for (size_t i = 0; i < longAt; ++i) {
          const auto type2 = detail::WalkTagged(after, at, 2, w, false);
          ASSERT_TRUE(type2);
          at = type2->end;
        }
        // Where the long record's own bytes end, `extra` bytes before its length does.
        const size_t longEnd = at + edited[longAt].bytes.size();
        EXPECT_EQ(RecordsFrom(after, longEnd, {sw.swallowed.type, sw.after.type}),
                  (std::vector<std::string>{sw.swallowed.bytes, sw.after.bytes}));
        ASSERT_EQ(Read(after), 1);
        EXPECT_EQ(LastError(), reason);
        ExpectFirstRecordEditable(bytes, records, reason);
      }
    }
  }
}

// Records of Types 3 to 8 read one after another are placed by their lengths alone: where the first record that
// disagrees with the content list is one of them (a Type-4 record with IDC 4 where IDC 3 is listed, read in the
// place of the one the long record before it swallowed), every record of the run keeps its length, and the text
// record before the run still takes edits, with or without a harmless disagreement before the run. Before, both
// took new image data with "OK. No error".
TEST_F(UntrustedLength, TheRunOfFixedHeaderRecordsBeforeADisagreementKeepsItsLength) {
  const Record swallowed{4, "3", FixedRecord(4, Bytes({3, 1}), "THIRD")};
  for (const bool harmlessFirst : {false, true}) {
    SCOPED_TRACE(harmlessFirst ? "after a harmless disagreement" : "alone");
    std::vector<Record> records = {kFirst};
    if (harmlessFirst) records.push_back({2, "7", Type2("8")});
    records.insert(records.end(),
                   {{4, "1", FixedRecord(4, Bytes({1, 1}), "FIRST")},
                    {4, "2", FixedRecord(4, Bytes({2, 1}), "SECOND",
                                         4 + 14 + 6 + static_cast<int64_t>(swallowed.bytes.size()))},
                    swallowed,
                    {4, "4", FixedRecord(4, Bytes({4, 1}), "FOURTH")}});
    const std::string bytes = Transaction(records);
    ASSERT_EQ(Read(bytes), 1);
    const std::string reason = LastError();
    const std::string found =
        "Error: Record Type-4 Image designation character (IDC) = 4\ndoes not match IDC specified in\nType-1 record "
        "File content (CNT) field where IDC = 3\nThe Type-4 record with IDC = ";
    const std::string keeps = " before it, whose length may be wrong, takes no edit that changes its length.";
    ExpectAllRefused(bytes, {{"new image data for the first", [] { return RawRecordFromMemory(4, 1, "NEW"); },
                              found + "1" + keeps},
                             {"new image data for the long one", [] { return RawRecordFromMemory(4, 2, "NEW"); },
                              found + "2" + keeps}});
    ExpectFirstRecordEditable(bytes, records, reason);
  }
}

}  // namespace
