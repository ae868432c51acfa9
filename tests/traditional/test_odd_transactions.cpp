// Edits of transactions that read but are not laid out as the editor writes them: records whose fields are out
// of order, content lists naming types without a reader, transactions cut short, content lists with no IDC
// left. Each edit either leaves a transaction that reads back cleanly, with "OK. No error", or is refused with
// the bytes unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "traditional/edit_helpers.h"

using namespace nisttest;

namespace {

// A record as the tests model it: its fields in the order they stand, and image data after them.
struct Model {
  int type;
  std::string idc;
  std::vector<Field> fields;  // field 1 excluded; for Type-1 field 3 is filled in from the records
  std::string data;           // written as field 999 when not empty
};

std::string Bytes(const std::vector<Model> &records) {
  std::string cnt = "1" + std::string(1, US) + std::to_string(records.size() - 1);
  for (size_t i = 1; i < records.size(); ++i) cnt += RS + std::to_string(records[i].type) + US + records[i].idc;
  std::string out;
  for (const Model &m : records) {
    std::vector<Field> fields = m.fields;
    if (m.type == 1) {
      for (Field &f : fields)
        if (f.number == 3) f.value = cnt;
    }
    out += m.data.empty() ? TaggedRecord(m.type, fields) : TaggedRecordWithData(m.type, fields, m.data);
  }
  return out;
}

// The record with field `number` set: replaced where it stands, or written right after the present field with
// the highest number below it (the place a field takes by the rules of writing, whatever the record's order).
Model Set(Model m, int number, const std::string &value) {
  for (Field &f : m.fields)
    if (f.number == number) {
      f.value = value;
      return m;
    }
  size_t after = 0;  // field 1 stands before every field of the list
  for (size_t i = 0; i < m.fields.size(); ++i)
    if (m.fields[i].number < number && (after == 0 || m.fields[i].number > m.fields[after - 1].number)) after = i + 1;
  m.fields.insert(m.fields.begin() + static_cast<std::ptrdiff_t>(after), Field{number, value});
  return m;
}

// Type-1 with 1.012 before 1.004; Type-2 2.001:37 GS 2.002:5 GS 2.005:xyz GS 2.003:abc FS; Type-9 and Type-14
// records (with and without image data) with a later field before an earlier one.
const std::vector<Model> kOutOfOrder = {
    {1, "", {{2, "0502"}, {3, ""}, {12, "19.69"}, {4, "CRM"}, {5, "20240101"}}, ""},
    {2, "5", {{2, "5"}, {5, "xyz"}, {3, "abc"}}, ""},
    {14, "3", {{2, "3"}, {10, "LATENT"}, {3, "S"}}, ""},
    {9, "3", {{2, "3"}, {5, "U"}, {3, "0"}}, ""},
    {14, "4", {{2, "4"}, {13, "13"}, {3, "S"}, {11, "NONE"}}, "PIXELS"},
};

struct Edit {
  size_t record;  // in kOutOfOrder
  int number;
  std::string value;
  const char *what;
};

const std::vector<Edit> kEdits = {
    {0, 12, "20.00", "replace a field in mid-record"},
    {0, 5, "20250101", "replace the last field"},
    {0, 13, "X", "insert after a field in mid-record (1.012)"},
    {0, 6, "3", "insert after the last field"},
    {0, 7, "DAI", "insert after the last field, past a gap"},
    {1, 5, "Z", "replace a field in mid-record"},
    {1, 3, "LAST", "replace the last field"},
    {1, 4, "N", "insert after the last field (2.003)"},
    {1, 6, "M", "insert after a field in mid-record (2.005)"},
    {1, 30, "DOE", "insert past every number, after a field in mid-record"},
    {2, 10, "FACE", "replace a field in mid-record"},
    {2, 3, "X", "replace the last field"},
    {2, 4, "N", "insert after the last field"},
    {2, 11, "WSQ20", "insert after a field in mid-record"},
    {3, 5, "A", "replace a field in mid-record"},
    {3, 4, "U", "insert after the last field"},
    {3, 6, "M", "insert after a field in mid-record"},
    {4, 13, "4", "replace a field in mid-record before the image data"},
    {4, 12, "8", "insert after a field in mid-record"},
    {4, 4, "1", "insert after the last text field"},
};

class OutOfOrder : public EditTest {};

TEST_F(OutOfOrder, EveryEditReadsBack) {
  const std::string before = Bytes(kOutOfOrder);
  {
    const Walked w = Walk(before, true);
    ASSERT_TRUE(w.problems.empty()) << w.problems.front();
    ASSERT_EQ(ReadMessages(before), "");
  }
  for (const Edit &c : kEdits) {
    const Model &m = kOutOfOrder[c.record];
    SCOPED_TRACE("Type-" + std::to_string(m.type) + " field " + std::to_string(c.number) + ": " + c.what);
    ASSERT_TRUE(Load(before));
    const int idc = m.type == 1 ? 0 : std::stoi(m.idc);
    const int32_t result = Insert(m.type, idc, c.number, "", c.value);
    EXPECT_NE(result, 0) << LastError();
    EXPECT_EQ(LastError(), kOk);
    std::vector<Model> expected = kOutOfOrder;
    expected[c.record] = Set(m, c.number, c.value);
    const std::string after = HeldBytes();
    EXPECT_EQ(after, Bytes(expected));
    // The independent walk and the library both read every record of the result.
    const Walked w = Walk(after, true);
    ASSERT_TRUE(w.problems.empty()) << w.problems.front();
    ASSERT_EQ(w.records.size(), kOutOfOrder.size());
    EXPECT_EQ(w.records[c.record].Field(c.number)->value, c.value);
    EXPECT_EQ(w.records[c.record].fields.back().separator, FS);
    EXPECT_EQ(ReadMessages(after), "");
    for (const Model &r : expected) {
      const int id = r.type == 1 ? 0 : std::stoi(r.idc);
      for (const Field &f : r.fields)
        if (f.number != 3 || r.type != 1) {
          EXPECT_EQ(FieldText(r.type, id, f.number), f.value) << r.type << "." << f.number;
        }
    }
    EXPECT_EQ(FieldText(m.type, idc, c.number), c.value);
  }
}

// ---- Content lists naming a type without a reader ----

class UnknownListedType : public EditTest {};

// 1.003 = 1 US 2 RS 2 US 0 RS 23 US 1: the type-23 record either has no bytes of its own or is written as a
// tagged record after the Type-2 one. Either way the entry stays through an insertion and a deletion, the
// count agrees with the entries, and the transaction reads.
TEST_F(UnknownListedType, SurvivesAnInsertionAndADeletion) {
  const std::string type23 = TaggedRecord(23, {{2, "1"}, {3, "OTHER"}});
  for (const std::string &bytes23 : {std::string(), type23}) {
    SCOPED_TRACE(bytes23.empty() ? "listed without bytes" : "a tagged type-23 record");
    const std::string before = Transaction({{2, "0", Type2("0", {{30, "DOE"}})}, {23, "1", bytes23}});
    ASSERT_TRUE(Load(before));
    ASSERT_EQ(ReadNumberOfRecords(2), 1);

    // A new Type-2 record: the type-23 entry stays where it was, the new one follows it.
    ASSERT_EQ(Insert(2, -1, 30, "", "ROE"), 1) << LastError();
    EXPECT_EQ(LastError(), kOk);
    const std::string inserted = HeldBytes();
    EXPECT_EQ(inserted, Transaction({{2, "0", Type2("0", {{30, "DOE"}})}, {23, "1", bytes23}, {2, "1", Type2("1", {{30, "ROE"}})}}));
    ASSERT_TRUE(Load(inserted));
    EXPECT_EQ(ReadNumberOfRecords(2), 2);
    EXPECT_EQ(FieldText(2, 1, 30), "ROE");
    EXPECT_EQ(FieldText(2, 0, 30), "DOE");

    // Deleting the first Type-2 record keeps the type-23 entry and the second record readable.
    ASSERT_EQ(DeleteRecord(2, 0), 1) << LastError();
    EXPECT_EQ(LastError(), kOk);
    const std::string deleted = HeldBytes();
    EXPECT_EQ(deleted, Transaction({{23, "1", bytes23}, {2, "1", Type2("1", {{30, "ROE"}})}}));
    ASSERT_TRUE(Load(deleted));
    EXPECT_EQ(ReadNumberOfRecords(2), 1);
    EXPECT_EQ(FieldText(2, 1, 30), "ROE");
    if (!bytes23.empty()) {
      const Walked w = Walk(deleted);
      EXPECT_TRUE(w.problems.empty()) << w.problems.front();
    }
  }
}

// A tagged record of a type without a reader is stepped over by its length: the records after it read.
TEST_F(UnknownListedType, ATaggedRecordIsSteppedOver) {
  const std::string bytes = Transaction(
      {{23, "1", TaggedRecord(23, {{2, "1"}, {3, "OTHER"}})}, {2, "2", Type2("2", {{30, "DOE"}})}});
  int32_t result = 0;
  EXPECT_EQ(ReadMessages(bytes, &result), "Error: Unknown Record Type (23) found in NIST file.\n");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(FieldText(2, 2, 30), "DOE");
}

// ---- Transactions cut short ----

class CutShort : public EditTest {};

TEST_F(CutShort, IsReadWithAMessageAndTakesNoNewRecord) {
  const std::string image = TaggedRecordWithData(14, {{2, "1"}, {3, "S"}, {11, "NONE"}}, std::string(200, 'P'));
  const std::string whole = Transaction({{2, "0", Type2("0", {{30, "DOE"}})}, {14, "1", image}});
  const std::string cut = whole.substr(0, whole.size() - 50);  // the file ends inside the Type-14 image data
  const std::string pastEnd = "Error: Type-14 record with IDC = 1 runs past the end of the NIST file: its length is " +
                              std::to_string(image.size()) + " bytes, " + std::to_string(image.size() - 50) +
                              " of them are present.";
  int32_t result = 0;
  EXPECT_EQ(ReadMessages(cut, &result), pastEnd + "\n");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(LastError(), pastEnd);
  EXPECT_EQ(FieldText(2, 0, 30), "DOE");

  const std::string refused = pastEnd + "\nRecords cannot be added to or removed from a NIST file cut short.";
  const std::vector<std::pair<const char *, std::function<int32_t()>>> insertions = {
      {"new Type-2 record", [] { return Insert(2, -1, 30, "", "ROE"); }},
      {"new Type-9 record", [] { return Insert(9, -1, 3, "", "0"); }},
      {"new Type-14 record from memory",
       [] { return InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t *>("ab"), 2, "NONE", 0, 1, 2); }},
      {"new Type-4 record from memory",
       [] { return InsertRecordBinaryFieldFromMemory(4, -1, reinterpret_cast<const uint8_t *>("ab"), 2, "NONE", 0, 1, 2); }},
      {"new Type-10 record without data", [] { return InsertRecordBinaryFieldFromMemory(10, -1, nullptr, 0, nullptr, 0, 0, 0); }},
      {"deletion", [] { return DeleteRecord(2, 0); }},
  };
  for (const auto &[what, call] : insertions) {
    SCOPED_TRACE(what);
    ASSERT_EQ(Read(cut), 1);
    const Reported r = Report(call);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, refused);
    EXPECT_EQ(r.stderrText, refused + "\n");
    EXPECT_EQ(HeldBytes(), cut);
  }
  // A field of a record that lies whole is still edited; the cut record stays as it was.
  ASSERT_EQ(Read(cut), 1);
  ASSERT_EQ(Insert(2, 0, 30, "", "ROE"), 0) << LastError();  // the result is the IDC, 0
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(FieldText(2, 0, 30), "ROE");
  EXPECT_EQ(HeldBytes().substr(HeldBytes().size() - (image.size() - 50)), cut.substr(cut.size() - (image.size() - 50)));
}

// ---- No IDC left ----

class NoIdcLeft : public EditTest {};

TEST_F(NoIdcLeft, ANewRecordIsRefusedWithItsOwnMessage) {
  const std::string held = Transaction({{2, "2147483647", Type2("2147483647")}});
  const std::string message = "Error: no IDC is left for a new record.";
  const std::vector<std::pair<const char *, std::function<int32_t()>>> calls = {
      {"Type-2", [] { return Insert(2, -1, 30, "", "ROE"); }},
      {"Type-9", [] { return Insert(9, -1, 3, "", "0"); }},
      {"Type-98 text", [] { return Insert(98, -1, 3, "", "S"); }},
      {"Type-14 data",
       [] { return InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t *>("ab"), 2, "NONE", 0, 1, 2); }},
  };
  for (const auto &[what, call] : calls) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(Load(held));
    const Reported r = Report(call);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, message);
    EXPECT_EQ(r.stderrText, message + "\n");
    EXPECT_EQ(HeldBytes(), held);
  }
}

// ---- The last error after a successful edit ----

// A transaction whose read reported a fault (a listed IDC that its record does not carry): every successful
// edit leaves "OK. No error", even where its result is 0 (the IDC of the record edited).
TEST(LastErrorAfterEdits, EverySuccessfulEditLeavesOk) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  const std::string held = Transaction({{2, "0", Type2("0", {{30, "DOE"}})}, {2, "1", Type2("7")}}, {{4, "CRM"}});
  const std::vector<std::pair<const char *, std::function<int32_t()>>> edits = {
      {"Type-1 field", [] { return Insert(1, 0, 4, "", "ARR"); }},
      {"Type-2 field, IDC 0", [] { return Insert(2, 0, 30, "", "ROE"); }},
      {"new Type-2 record", [] { return Insert(2, -1, 30, "", "NEW"); }},
      {"new Type-14 record",
       [] { return InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t *>("ab"), 2, "NONE", 0, 1, 2); }},
      {"deletion", [] { return DeleteRecord(2, 0); }},
  };
  for (const auto &[what, edit] : edits) {
    SCOPED_TRACE(what);
    ASSERT_EQ(Read(held), 1);
    ASSERT_NE(LastError(), kOk);  // the read reported the IDC that does not match
    edit();
    EXPECT_EQ(LastError(), kOk);
    EXPECT_NE(HeldBytes(), held);
  }
}

}  // namespace
