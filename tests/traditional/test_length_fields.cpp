// A tagged record's length field, read by one rule for the reader and every check: its tag "T.001:" (field
// number 1, leading zeros allowed) and 1 to 10 decimal digits, then GS or FS. A length field spelled otherwise
// (a sign, a blank, more digits than a 32-bit count, a tag with a sign) stops the read at its record, named.
// Oracles: transactions built byte by byte in the test, the independent byte walk, and a fresh read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "traditional/edit_helpers.h"

using namespace nisttest;

namespace {

struct Spelling {
  const char *name;
  std::string tag;  // before the digits, "%" for the type
  std::string pad;  // before the digits
  size_t width;     // the digits zero-padded to this width (0: none)
  std::string after;  // between the digits and the GS
  bool taken;
};

// `record` (a tagged record of `type` built with a true length) with its length field spelled `s`, stating the
// record's size plus `off`.
std::string Spelled(int type, const std::string &record, const Spelling &s, int64_t off) {
  std::string tag = s.tag;
  tag.replace(tag.find('%'), 1, std::to_string(type));
  const std::string rest = record.substr(record.find(GS));
  auto head = [&](int64_t value) {
    std::string digits = std::to_string(value);
    if (digits.size() < s.width) digits.insert(0, s.width - digits.size(), '0');
    return tag + s.pad + digits + s.after;
  };
  int64_t value = static_cast<int64_t>(rest.size()) + off;
  while (static_cast<int64_t>(head(value).size() + rest.size()) + off != value)
    value = static_cast<int64_t>(head(value).size() + rest.size()) + off;
  return head(value) + rest;
}

class LengthFields : public EditTest {};

// Every spelling, for a text and an image record, last or before another, its length right, short or long by 1.
// A spelling the rule takes reads as its plain digits would; one it does not take stops the read at the record,
// which is named and takes no edit, and no record is added or removed. Before, the reader took "+N", a length of
// 19 or more digits, "14.+1:" and "14.+001:" while the framing checks skipped them: a wrong length read "OK. No
// error", new image data cut the record after it, and a new record after a long last one was out of a fresh read's
// reach. Whatever the case, an edit taken keeps every record a fresh read reached before it, and its own result
// is read back.
TEST_F(LengthFields, OneRuleReadsALengthFieldForTheReaderAndEveryCheck) {
  const std::vector<Spelling> spellings = {
      {"plain", "%.001:", "", 0, "", true},
      {"leading zeros", "%.001:", "", 10, "", true},
      {"a one-digit tag", "%.1:", "", 0, "", true},
      {"a sign", "%.001:", "+", 0, "", false},
      {"19 digits", "%.001:", "", 19, "", false},
      {"11 digits", "%.001:", "", 11, "", false},
      {"a tag with a sign", "%.+1:", "", 0, "", false},
      {"a tag with a sign and zeros", "%.+001:", "", 0, "", false},
      {"a blank before", "%.001:", " ", 0, "", false},
      {"a blank after", "%.001:", "", 0, " ", false},
  };
  const Record first{2, "0", Type2("0", {{30, "FIRST"}})};
  const Record after{2, "7", Type2("7", {{30, "AFTER"}})};
  for (const int type : {2, 14}) {
    const std::string T = std::to_string(type);
    const std::string right = type == 2 ? Type2("1", {{30, "KEPT"}})
                                        : TaggedRecordWithData(14, {{2, "1"}, {30, "KEPT"}}, "IMAGEDATA");
    for (const Spelling &s : spellings) {
      for (const bool last : {true, false}) {
        for (const int64_t off : {0, -1, 1}) {
          SCOPED_TRACE(std::string("Type-") + T + ", " + s.name + (last ? ", last" : ", before another") +
                       ", length off by " + std::to_string(off));
          std::vector<Record> records = {first, {type, "1", Spelled(type, right, s, off)}};
          if (!last) records.push_back(after);
          const std::string bytes = Transaction(records);
          int32_t result = 0;
          const std::string messages = ReadMessages(bytes, &result);
          EXPECT_EQ(result, 1);
          const std::string reason = LastError();
          if (!s.taken) {
            const std::string named = "Error: Type-" + T + " record with IDC = 1 has no length field that can be read (\"" +
                                      T + ".001:\" and 1 to 10 decimal digits).";
            EXPECT_EQ(messages, named + "\n");
            EXPECT_EQ(reason, named);
            EXPECT_EQ(ReadNumberOfRecords(2), 1);  // the first record alone
            for (const auto &[name, call, message] :
                 std::vector<std::tuple<const char *, std::function<int32_t()>, std::string>>{
                     {"field edit", [type] { return Insert(type, 1, 30, "", "EDITED"); }, named},
                     {"image data", [type] { return RawRecordFromMemory(type, 1, "NEWDATA"); },
                      type == 2 ? "Error: Type-2 cannot contain binary data field" : named},
                     {"new record", [] { return Insert(2, -1, 30, "", "NEW"); }, named + kNotReadToItsEnd},
                     {"deletion of it", [type] { return DeleteRecord(type, 1); }, named + kNotReadToItsEnd},
                     {"deletion of another", [] { return DeleteRecord(2, 0); }, named + kNotReadToItsEnd},
                 }) {
              SCOPED_TRACE(name);
              ASSERT_EQ(Read(bytes), 1);
              ExpectRefused(call, message);
            }
          } else if (off == 0) {
            EXPECT_EQ(messages, "");
            EXPECT_EQ(FieldText(type, 1, 30), "KEPT");
            EXPECT_EQ(Walk(bytes).problems, std::vector<std::string>{});
          } else if (last && type == 2 && off < 0) {
            EXPECT_EQ(reason, kOk);  // a last text record is read to its FS, which its length falls short of
          } else {
            EXPECT_NE(reason, kOk) << "a wrong length read as right";
          }
          // Whatever is taken keeps what a fresh read reached before, and reads back.
          const bool firstRead = FieldText(2, 0, 30) == "FIRST";
          const bool recordRead = FieldText(type, 1, 30) == "KEPT";
          const bool afterRead = !last && FieldText(2, 7, 30) == "AFTER";
          struct Edit {
            const char *name;
            std::function<int32_t()> call;
            std::function<void()> readsBack;
          };
          const std::vector<Edit> edits = {
              {"field edit", [type] { return Insert(type, 1, 30, "", "EDITED"); },
               [type] { EXPECT_EQ(FieldText(type, 1, 30), "EDITED"); }},
              {"new record", [] { return Insert(2, -1, 30, "", "NEW"); },
               [] { EXPECT_EQ(FieldText(2, ReadIDCofRecord(2, ReadNumberOfRecords(2)), 30), "NEW"); }},
              {"image data", [type] { return type == 14 ? RawRecordFromMemory(14, 1, "NEWDATA") : 0; },
               [] { EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 1), 7); }},
              {"deletion of the first", [] { return DeleteRecord(2, 0); }, [] {}},
          };
          for (const Edit &e : edits) {
            SCOPED_TRACE(e.name);
            ASSERT_EQ(Read(bytes), 1);
            const std::string before = LastError();
            if (e.call() == 0) {
              EXPECT_TRUE(HeldBytes() == bytes) << "a refused edit changed the bytes";
              continue;
            }
            ASSERT_EQ(LastError(), kOk);
            const std::string edited = HeldBytes();
            ASSERT_EQ(Read(edited), 1);
            EXPECT_EQ(LastError(), before) << "the edit changed how the transaction reads";
            if (firstRead && std::string(e.name) != "deletion of the first") {
              EXPECT_EQ(FieldText(2, 0, 30), "FIRST");
            }
            if (recordRead && std::string(e.name) != "field edit") {
              EXPECT_EQ(FieldText(type, 1, 30), "KEPT");
            }
            if (afterRead) {
              EXPECT_EQ(FieldText(2, 7, 30), "AFTER");
            }
            e.readsBack();
            // An edit writes the true length of the records it writes: a new record's, and the one before it.
            const std::string name = e.name;
            if (before == kOk && (Walk(bytes).problems.empty() || name == "field edit" || name == "new record")) {
              const Walked w = Walk(edited);
              EXPECT_EQ(w.problems, std::vector<std::string>{});
              for (const WalkedRecord &r : w.records) EXPECT_EQ(r.len, static_cast<int64_t>(r.end - r.begin));
            }
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// A second length field inside a record is no field of it. Before, the reader framed the record by the second
// while the checks went by the first: the read went on from where the second said and blamed the record after it,
// or took the record whole.
TEST_F(LengthFields, ASecondLengthFieldIsNoFieldOfTheRecord) {
  const Record first{2, "0", Type2("0", {{30, "FIRST"}})};
  const Record after{2, "7", Type2("7", {{30, "AFTER"}})};
  for (const int type : {2, 14}) {
    const std::string T = std::to_string(type);
    SCOPED_TRACE("Type-" + T);
    // The second length field states the record's first 20 bytes, the first one the whole record.
    const std::vector<Field> fields = {{2, "1"}, {1, "20"}, {30, "KEPT"}};
    const std::string record = type == 2 ? TaggedRecord(2, fields) : TaggedRecordWithData(14, fields, "IMAGEDATA");
    const std::string bytes = Transaction({first, {type, "1", record}, after});
    const std::string reason = "Error: unable to decode Record Type = " + T + ", IDC = 1\nExiting...";
    EXPECT_EQ(ReadMessages(bytes), "Error: Type-" + T + " record invalid tag_tf = 1\n" + reason + "\n");
    EXPECT_EQ(LastError(), reason);
    EXPECT_EQ(FieldText(2, 0, 30), "FIRST");
    for (const auto &[name, call, message] :
         std::vector<std::tuple<const char *, std::function<int32_t()>, std::string>>{
             {"field edit", [type] { return Insert(type, 1, 30, "", "EDITED"); }, reason},
             {"new record", [] { return Insert(2, -1, 30, "", "NEW"); }, reason + kNotReadToItsEnd},
         }) {
      SCOPED_TRACE(name);
      ASSERT_EQ(Read(bytes), 1);
      ExpectRefused(call, message);
    }
  }
}

}  // namespace

namespace {

// The Type-1 record's length field takes the field number with or without leading zeros, as every record's does,
// but traditional bytes must begin with "1.0": a Type-1 tag spelled "1.1:" or "01.001:" makes them no transaction.
// The read answers 0 and keeps the transaction held before, from memory and from a file alike.
TEST_F(LengthFields, TheType1RecordMustBeginTheBytesWithOnePointZero) {
  const std::vector<Spelling> spellings = {
      {"plain", "%.001:", "", 0, "", true},
      {"two digits", "%.01:", "", 0, "", true},
      {"four digits", "%.0001:", "", 0, "", true},
      {"a one-digit tag", "%.1:", "", 0, "", false},
      {"a type with a leading zero", "0%.001:", "", 0, "", false},
      {"a type with two leading zeros", "00%.001:", "", 0, "", false},
  };
  const Record second{2, "0", Type2("0", {{30, "SECOND"}})};
  const std::string plain = Transaction({second});
  const size_t type1End = plain.find(FS) + 1;
  const std::string held = Transaction({{2, "0", Type2("0", {{30, "HELD"}})}});
  TempDir dir;
  for (const Spelling &s : spellings) {
    SCOPED_TRACE(s.name);
    const std::string bytes = Spelled(1, plain.substr(0, type1End), s, 0) + plain.substr(type1End);
    const std::string file = dir / "spelled.an2";
    std::ofstream(file, std::ios::binary) << bytes;
    for (const bool fromFile : {false, true}) {
      SCOPED_TRACE(fromFile ? "from a file" : "from memory");
      ASSERT_TRUE(Load(held));
      const int32_t result = fromFile ? ReadNISTFromFile(file.c_str()) : Read(bytes);
      if (s.taken) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(LastError(), kOk);
        EXPECT_EQ(FieldText(2, 0, 30), "SECOND");
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(LastError(), kNotNist);
        EXPECT_TRUE(HeldBytes() == held) << "the held transaction changed";
        EXPECT_EQ(FieldText(2, 0, 30), "HELD");
      }
    }
  }
}

}  // namespace
