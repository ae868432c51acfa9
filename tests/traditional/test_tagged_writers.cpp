// Records of Types 10 to 22, 98 and 99 through the C interface: created, their fields set by number, by mnemonic
// and by alias, their image data inserted and replaced, written and read back, every step checked against an
// independent walk of the bytes; refusals leave the bytes as they were.
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "traditional/edit_helpers.h"

using namespace nisttest;

namespace {

std::string Str(int n) { return std::to_string(n); }

std::string NumberInvalid(int type, int n) {
  return "Error: Type-" + Str(type) + " record with supplied record_field_number " + Str(n) +
         " number is invalid.\nUnable to Insert Type" + Str(type) + " Record";
}

// `n` bytes running through every byte value, separators included.
std::string DataOf(size_t n, int seed) {
  std::string d(n, '\0');
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed) * 17) & 0xFF);
  return d;
}

// Image data with the compression named and the line lengths given (probing passes them on for "NONE").
int32_t PutImage(int type, int idc, const std::string &data, int hll, int vll, const char *compression = "NONE") {
  return InsertRecordBinaryFieldFromMemory(type, idc, reinterpret_cast<const uint8_t *>(data.data()),
                                           static_cast<int32_t>(data.size()), compression, -1, hll, vll);
}

// The fields of a record written around image data; fields 6, 7 and 11 only in a type whose line lengths and
// compression they are.
std::vector<Field> ImageFields(const std::string &idc, int hll, int vll, const std::string &compression,
                               const std::string &data, bool lineLengths = true) {
  std::vector<Field> f = {{2, idc}};
  for (int n = 3; n <= 12; ++n) {
    if (n == 6 || n == 7 || n == 11) {
      if (lineLengths) f.push_back({n, n == 6 ? Str(hll) : n == 7 ? Str(vll) : compression});
    } else {
      f.push_back({n, ""});
    }
  }
  f.push_back({999, data});
  return f;
}

std::string BinaryField(int type, int idc) {
  const uint8_t *p = ReadRecordBinaryField(type, idc);
  const int32_t n = ReadSizeOfRecordBinaryField(type, idc);
  return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(n)) : std::string("<nil>");
}

std::string RecordAt(const std::string &b, const WalkedRecord &r) { return b.substr(r.begin, r.end - r.begin); }

// Checks that the held transaction walks cleanly, that its record `index` is exactly `expected` and, when `before`
// is given, that every other record kept its bytes.
void ExpectRecord(size_t index, const std::string &expected, const std::string &before = "") {
  const std::string b = HeldBytes();
  const Walked w = Walk(b);
  ASSERT_TRUE(w.problems.empty()) << w.problems.front();
  ASSERT_LT(index, w.records.size());
  EXPECT_EQ(RecordAt(b, w.records[index]), expected) << "record " << index;
  if (before.empty()) return;
  const Walked w0 = Walk(before);
  ASSERT_EQ(w0.records.size(), w.records.size());
  EXPECT_EQ(w0.contents, w.contents);
  for (size_t i = 0; i < w.records.size(); ++i)
    if (i != index) {
      EXPECT_EQ(RecordAt(b, w.records[i]), RecordAt(before, w0.records[i])) << "record " << i;
    }
}

// The last record of the held transaction is `expected`, listed last in the content list as (type, idc), the IDC
// written `listed` where given.
void ExpectAppended(int type, int idc, const std::string &expected, const std::string &listed = "") {
  const Walked w = Walk(HeldBytes());
  ASSERT_TRUE(w.problems.empty()) << w.problems.front();
  ASSERT_FALSE(w.contents.empty());
  EXPECT_EQ(w.contents.back(), std::make_pair(type, listed.empty() ? Str(idc) : listed));
  ExpectRecord(w.records.size() - 1, expected);
}

struct TypeRow {
  int type;
  int skeletonLast;  // last field of a record written without image data: 12 or 5; 0 where the type has no image
                     // data (the binary insertion refuses it)
  bool aliases;      // "HPS" and "VPS" name fields 9 and 10
  int defaultField;  // the one field of a record made with neither IDC nor data
  const char *mnemonic;
  int mnemonicField;
  bool lineLengths;  // fields 6, 7 and 11 are the line lengths and the compression
};

void PrintTo(const TypeRow &t, std::ostream *os) { *os << "Type-" << t.type; }

const TypeRow kTypes[] = {
    {10, 12, true, 994, "IMT", 3, true},  {11, 5, false, 994, "AOD", 3, false}, {12, 5, false, 994, "FDS", 3, false},
    {13, 12, true, 994, "IMP", 3, true},  {14, 5, true, 994, "FGP", 13, true},  {15, 5, true, 994, "PLP", 13, true},
    {16, 12, true, 994, "UDI", 3, true},  {17, 5, true, 994, "ELR", 3, true},   {18, 0, false, 3, "DLS", 3, false},
    {19, 5, true, 994, "IMP", 3, true},   {20, 5, true, 994, "CAR", 3, true},   {21, 5, false, 994, "ACD", 5, false},
    {22, 5, false, 994, "ICD", 3, false}, {98, 0, false, 3, "DFO", 3, false},   {99, 5, false, 3, "BCD", 5, false},
};

class TaggedTypes : public EditTest, public testing::WithParamInterface<TypeRow> {
 protected:
  const TypeRow &t = GetParam();
  const int T = GetParam().type;
  bool Images() const { return t.skeletonLast != 0; }

  // A new transaction with one Type-2 record (IDC 0), so the records of the type get IDCs from 1 on.
  void Start() {
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(Insert(2, -1, 3, "", "T2"), 0);
    ASSERT_EQ(LastError(), kOk);
  }

  // The first record of the type, IDC 1: around image data, or through the text path for Types 18 and 98.
  int32_t MakeFirst(const std::string &data) {
    return Images() ? PutImage(T, -1, data, 500, 600) : Insert(T, -1, 3, "", "first");
  }
  std::string FirstRecord(const std::string &data) const {
    return Images() ? TaggedRecord(T, ImageFields("1", 500, 600, "NONE", data, t.lineLengths))
                    : TaggedRecord(T, {{2, "1"}, {3, "first"}});
  }
};

INSTANTIATE_TEST_SUITE_P(AllTypes, TaggedTypes, testing::ValuesIn(kTypes),
                         [](const testing::TestParamInfo<TypeRow> &info) { return "Type" + Str(info.param.type); });

TEST_P(TaggedTypes, CreatedEditedReplacedWrittenAndReadBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string dataA = DataOf(300, 1), dataB = DataOf(40, 2);

  // Created: two records, then one more through the text path by mnemonic.
  if (!Images()) {
    const std::string held = HeldBytes();
    const Reported r = Report([&] { return PutImage(T, -1, dataA, 500, 600); });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, NoBinaryField(T));
    EXPECT_EQ(HeldBytes(), held);
  }
  const int32_t a = MakeFirst(dataA);
  ASSERT_EQ(a, 1) << LastError();
  ASSERT_NO_FATAL_FAILURE(ExpectAppended(T, 1, FirstRecord(dataA)));
  const int32_t b = Images() ? PutImage(T, -1, dataB, 20, 2) : Insert(T, -1, 3, "", "second");
  ASSERT_EQ(b, 2) << LastError();
  ASSERT_EQ(Insert(T, -1, -1, "SRC", "third"), 3) << LastError();
  ASSERT_NO_FATAL_FAILURE(ExpectAppended(T, 3, TaggedRecord(T, {{2, "3"}, {4, "third"}})));
  EXPECT_EQ(ReadNumberOfRecords(T), 3);

  // Fields of the first record (transaction index 2: Type-1, Type-2, then it) set and replaced. A record with
  // image data is spliced (result 1); one without returns its IDC.
  struct Edit {
    int number;
    std::string name;
    int field;
    std::string value;
  };
  std::vector<Edit> edits = {
      {20, "", 20, "by number"},           // absent: inserted in field order
      {3, "", 3, "three"},                 // present: replaced
      {-1, "SRC", 4, "by name"},           //
      {-1, t.mnemonic, t.mnemonicField, "mnemonic"},
      {998, "", 998, "a\x1F" "b\x1E" "c"},  // the highest text field; US and RS kept
      {20, "", 20, ""},                    // emptied: tag and separator stay
      {5, "SRC", 5, "name ignored"},       // a number given: the name is not read
  };
  if (t.aliases) {
    edits.push_back({-1, "HPS", 9, "250"});
    edits.push_back({-1, "VPS", 10, "260"});
  }
  for (const Edit &e : edits) {
    SCOPED_TRACE(Str(e.number) + " '" + e.name + "'");
    const std::string before = HeldBytes();
    EXPECT_EQ(Insert(T, a, e.number, e.name, e.value), Images() ? 1 : a) << LastError();
    EXPECT_EQ(LastError(), kOk);
    ExpectOnlyFieldChanged(before, HeldBytes(), 2, e.field, e.value);
    EXPECT_EQ(FieldText(T, a, e.field), e.value);
  }
  if (!t.aliases) {
    const std::string before = HeldBytes();
    const Reported r = Report([&] { return Insert(T, a, -1, "HPS", "250"); });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, TypeNameUnknown(T, "HPS"));
    EXPECT_EQ(HeldBytes(), before);
  }
  // The last record holds no image data: a field above its last one takes over the FS.
  {
    const std::string before = HeldBytes();
    EXPECT_EQ(Insert(T, 3, 20, "", "tail"), 3) << LastError();
    ExpectOnlyFieldChanged(before, HeldBytes(), 4, 20, "tail");
  }

  // Image data replaced: the data changes, and the line lengths and the compression where the type holds them;
  // the record keeps its place, its IDC and every other field, in order.
  const std::string dataC = DataOf(1000, 3);
  if (Images()) {
    const std::string before = HeldBytes();
    ASSERT_EQ(PutImage(T, a, dataC, 640, 480, "JPEGB"), a) << LastError();
    const WalkedRecord r0 = Walk(before).records[2];
    std::vector<Field> changes = {{999, dataC}};
    if (t.lineLengths) changes.insert(changes.begin(), {{6, "640"}, {7, "480"}, {11, "JPEGB"}});
    ExpectRecord(2, TaggedRecord(T, FieldsWith(r0, changes)), before);
    EXPECT_EQ(BinaryField(T, a), dataC);
    EXPECT_EQ(FieldText(T, a, 6), t.lineLengths ? "640" : "");
    EXPECT_EQ(FieldText(T, a, 7), t.lineLengths ? "480" : "");
    EXPECT_EQ(FieldText(T, a, 11), t.lineLengths ? "JPEGB" : "");
    EXPECT_EQ(FieldText(T, a, 20), "");
  }

  // Written to a file and read back: the same bytes, every field and data block found again.
  TempDir dir;
  const std::string path = dir / "tagged.an2";
  const std::string held = HeldBytes();
  ASSERT_EQ(WriteNISTToFile(path.c_str()), 1) << LastError();
  EXPECT_EQ(FileText(path), held);
  ASSERT_EQ(CreateNewNISTFile(), 1);
  ASSERT_EQ(ReadNISTFromFile(path.c_str()), 1) << LastError();
  EXPECT_EQ(LastError(), kOk);
  ASSERT_EQ(HeldBytes(), held);
  const Walked w = Walk(held);
  ASSERT_TRUE(w.problems.empty()) << w.problems.front();
  EXPECT_EQ(ReadNumberOfRecords(T), 3);
  for (const WalkedRecord &r : w.records) {
    if (r.type != T) continue;
    const int idc = std::atoi(r.idc.c_str());
    for (const WalkedField &f : r.fields) {
      if (f.number == 999) {
        EXPECT_EQ(BinaryField(T, idc), f.value) << "IDC " << idc;
      } else {
        EXPECT_EQ(FieldText(T, idc, f.number), f.value) << "IDC " << idc << " field " << f.number;
      }
    }
  }

  // Deleted: the middle record and its content-list entry go; the other records keep their bytes.
  {
    const std::string before = HeldBytes();
    ASSERT_EQ(DeleteRecord(T, b), 1) << LastError();
    const std::string after = HeldBytes();
    const Walked w0 = Walk(before), w1 = Walk(after);
    ASSERT_TRUE(w1.problems.empty()) << w1.problems.front();
    ASSERT_EQ(w1.records.size(), w0.records.size() - 1);
    for (size_t i = 1, j = 1; i < w0.records.size(); ++i) {
      if (i == 3) continue;
      EXPECT_EQ(RecordAt(after, w1.records[j]), RecordAt(before, w0.records[i])) << "record " << i;
      ++j;
    }
    EXPECT_EQ(ReadNumberOfRecords(T), 2);
  }
  if (!Images()) return;

  // No data for an existing record is refused, bytes unchanged.
  {
    const std::string before = HeldBytes();
    EXPECT_EQ(InsertRecordBinaryFieldFromMemory(T, a, nullptr, 0, "NONE", -1, 0, 0), 0);
    EXPECT_EQ(LastError(), NoImageData(T, a));
    EXPECT_EQ(HeldBytes(), before);
    EXPECT_EQ(BinaryField(T, a), dataC);
  }
  // Neither IDC nor data: a new record holding only the type's default field, empty.
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(T, -1, nullptr, 0, nullptr, 0, 0, 0), 4) << LastError();
  ExpectAppended(T, 4, TaggedRecord(T, {{2, "4"}, {t.defaultField, ""}}));
}

// Refusals: the result 0, one message, and the transaction's bytes exactly as they were.
TEST_P(TaggedTypes, RefusalsLeaveTheBytesAsTheyWere) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(MakeFirst(DataOf(64, 5)), 1) << LastError();
  ASSERT_EQ(Insert(T, -1, 3, "", "plain"), 2) << LastError();  // a record without image data in either case

  struct Case {
    int idc, number;
    std::string name, value, message;
  };
  const std::string lower = [&] {
    std::string s = t.mnemonic;
    for (char &c : s) c = static_cast<char>(c - 'A' + 'a');
    return s;
  }();
  std::vector<Case> cases;
  for (int idc : {1, 2, -1}) {
    for (int n : {0, 1, 2, 999, -5, INT_MIN}) cases.push_back({idc, n, "", "v", NumberInvalid(T, n)});
    for (const char *name : {"LEN", "IDC"}) cases.push_back({idc, -1, name, "v", NamedInvalid(T, name)});
    for (const std::string &name : {std::string("NOPE"), std::string("Code"), lower, std::string()})
      cases.push_back({idc, -1, name, "v", TypeNameUnknown(T, name)});
    for (const char *value : {"a\x1D" "b", "a\x1C" "b", "\x1C"}) cases.push_back({idc, 20, "", value, SeparatorInValue(T)});
    cases.push_back({idc, 3, "", "\x1D", SeparatorInValue(T)});
  }
  cases.push_back({-1, -1, "HPS", "v", TypeNameUnknown(T, "HPS")});  // aliases serve existing records only
  cases.push_back({77, 20, "", "v", IdcNotFound(T, 77)});
  cases.push_back({0, 20, "", "v", IdcNotFound(T, 0)});

  const std::string held = HeldBytes();
  for (const Case &c : cases) {
    SCOPED_TRACE("IDC " + Str(c.idc) + " field " + Str(c.number) + " '" + c.name + "'");
    const Reported r = Report([&] { return Insert(T, c.idc, c.number, c.name, c.value); });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, c.message);
    EXPECT_EQ(r.stderrText, c.message + "\n");
    EXPECT_TRUE(HeldBytes() == held) << "bytes changed";
  }
  EXPECT_EQ(ReadNumberOfRecords(T), 2);
  if (!Images()) return;

  // Image data: a compression text holding a separator where the type writes it (the code 0 chooses how the data
  // is read, but the text is what the record stores, so it is refused as a name the type does not draw), and a
  // negative size.
  SetCorvaneTryToDecodeBinaryField(0);
  const std::string data = DataOf(50, 6);
  for (int idc : {1, -1, 2}) {
    for (const char *compression : {"WSQ\x1D", "\x1C"}) {
      if (!t.lineLengths) continue;
      const Reported r = Report([&] {
        return InsertRecordBinaryFieldFromMemory(T, idc, reinterpret_cast<const uint8_t *>(data.data()),
                                                 static_cast<int32_t>(data.size()), compression, 0, 1, 1);
      });
      EXPECT_EQ(r.result, 0) << idc;
      EXPECT_EQ(r.lastError, "Error: grayscale compression algorithm is unknown");
      EXPECT_TRUE(HeldBytes() == held);
    }
    const Reported r = Report([&] {
      return InsertRecordBinaryFieldFromMemory(T, idc, reinterpret_cast<const uint8_t *>(data.data()), -1, "NONE", -1,
                                               1, 1);
    });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, "Error: image data size -1 is invalid.");
    EXPECT_TRUE(HeldBytes() == held);
  }
  SetCorvaneTryToDecodeBinaryField(1);
}

// A type the transaction lacks: the text path creates the first record only for Types 18 and 98.
TEST_P(TaggedTypes, FirstRecordOfTheTypeComesFromTheImagePathExceptForTypes18And98) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string held = HeldBytes();
  const Reported r = Report([&] { return Insert(T, -1, 3, "", "v"); });
  if (Images()) {
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, TypeNotFound(T));
    EXPECT_EQ(HeldBytes(), held);
  } else {
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.lastError, kOk);
    ExpectAppended(T, 1, TaggedRecord(T, {{2, "1"}, {3, "v"}}));
  }
}

class TaggedWorkedExamples : public EditTest {
 protected:
  // Type-1, a Type-2 record with IDC 0 and a Type-14 record with IDC 2 and four bytes of data: the next IDC is 3.
  void LoadWithType14Idc2() {
    ASSERT_TRUE(Load(Transaction({{2, "0", Type2("0")}, {14, "2", TaggedRecordWithData(14, {{2, "2"}}, "dddd")}})));
    ASSERT_EQ(LastError(), kOk);
  }
  static std::string Sep(char c) { return std::string(1, c); }
};

// A new record holding one field: 14.001:34 GS 14.002:3 GS 14.020:SCANNED FS; by mnemonic the same field.
TEST_F(TaggedWorkedExamples, NewRecordWithOneField) {
  ASSERT_NO_FATAL_FAILURE(LoadWithType14Idc2());
  EXPECT_EQ(Insert(14, -1, 20, "", "SCANNED"), 3) << LastError();
  const std::string expected = "14.001:34" + Sep(GS) + "14.002:3" + Sep(GS) + "14.020:SCANNED" + Sep(FS);
  ASSERT_EQ(expected.size(), 34u);
  ExpectAppended(14, 3, expected);
  EXPECT_EQ(Insert(14, -1, -1, "COM", "SCANNED"), 4) << LastError();
  ExpectAppended(14, 4, "14.001:34" + Sep(GS) + "14.002:4" + Sep(GS) + "14.020:SCANNED" + Sep(FS));
  // A number with no name in the dictionary is its own name.
  EXPECT_EQ(Insert(14, -1, -1, "28", "x"), 5) << LastError();
  ExpectAppended(14, 5, TaggedRecord(14, {{2, "5"}, {28, "x"}}));
}

// Neither IDC nor data: 14.001:27 GS 14.002:3 GS 14.994: FS; then the three edits of a record without image data.
TEST_F(TaggedWorkedExamples, RecordWithoutImageDataAndItsSeparators) {
  ASSERT_NO_FATAL_FAILURE(LoadWithType14Idc2());
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(14, -1, nullptr, 0, nullptr, 0, 0, 0), 3) << LastError();
  const std::string made = "14.001:27" + Sep(GS) + "14.002:3" + Sep(GS) + "14.994:" + Sep(FS);
  ExpectAppended(14, 3, made);
  const std::string base = HeldBytes();
  const struct {
    int field;
    std::string record;
  } cases[] = {
      {20, "14.001:36" + Sep(GS) + "14.002:3" + Sep(GS) + "14.020:X" + Sep(GS) + "14.994:" + Sep(FS)},
      {995, "14.001:36" + Sep(GS) + "14.002:3" + Sep(GS) + "14.994:" + Sep(GS) + "14.995:X" + Sep(FS)},
      {994, "14.001:28" + Sep(GS) + "14.002:3" + Sep(GS) + "14.994:X" + Sep(FS)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.field);
    ASSERT_TRUE(Load(base));
    EXPECT_EQ(Insert(14, 3, c.field, "", "X"), 3) << LastError();
    ExpectRecord(3, c.record, base);
    EXPECT_EQ(HeldBytes().size(), base.size() - made.size() + c.record.size());
  }
}

// The record around image data and its length across powers of ten. The body with IDC 3, 500, 600 and NONE has
// 106 bytes: 1001 data bytes make L0 1116 and LEN 1120; 881, 882 and 883 bytes make L0 996, 997 and 998, and LEN
// 999, 1001 and 1002.
TEST_F(TaggedWorkedExamples, ImageRecordLengths) {
  ASSERT_NO_FATAL_FAILURE(LoadWithType14Idc2());
  const std::string data = DataOf(1001, 7);
  ASSERT_EQ(PutImage(14, -1, data, 500, 600), 3) << LastError();
  std::string expected = "14.001:1120" + Sep(GS) + "14.002:3";
  for (int n = 3; n <= 12; ++n)
    expected += Sep(GS) + Tag(14, n) + (n == 6 ? "500" : n == 7 ? "600" : n == 11 ? "NONE" : "");
  expected += Sep(GS) + "14.999:" + data + Sep(FS);
  ASSERT_EQ(expected.size(), 1120u);
  ExpectAppended(14, 3, expected);

  const struct {
    size_t size;
    std::string len;
  } lengths[] = {{881, "999"}, {882, "1001"}, {883, "1002"}};
  for (const auto &l : lengths) {
    SCOPED_TRACE(l.size);
    const std::string before = HeldBytes();
    const Walked w0 = Walk(before);
    ASSERT_TRUE(w0.problems.empty());
    const size_t oldLength = w0.records.back().end - w0.records.back().begin;
    const std::string d = DataOf(l.size, 8);
    ASSERT_EQ(PutImage(14, 3, d, 500, 600), 3) << LastError();  // replaced in place
    const std::string record = TaggedRecord(14, ImageFields("3", 500, 600, "NONE", d));
    ASSERT_EQ(record.substr(7, l.len.size() + 1), l.len + Sep(GS));
    EXPECT_EQ(record.size(), static_cast<size_t>(std::stoi(l.len)));
    ExpectRecord(3, record, before);
    EXPECT_EQ(HeldBytes().size(), before.size() + record.size() - oldLength);
    EXPECT_EQ(BinaryField(14, 3), d);
  }
  // Empty or nil data for the record is refused, bytes unchanged.
  const std::string before = HeldBytes();
  EXPECT_EQ(PutImage(14, 3, "", 500, 600), 0);
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(14, 3, nullptr, 0, "WSQ20", -1, 500, 600), 0);
  EXPECT_EQ(LastError(), NoImageData(14, 3));
  EXPECT_EQ(HeldBytes(), before);
}

// Without data, an IDC the content list does not hold makes a new record: a skeleton through field 12 keeps the
// compression text as passed, with line lengths 0.
TEST_F(TaggedWorkedExamples, SkeletonThroughField12KeepsTheCompressionText) {
  ASSERT_TRUE(Load(Transaction({{10, "1", TaggedRecordWithData(10, {{2, "1"}}, "dd")}})));
  const std::string before = HeldBytes();
  ASSERT_EQ(InsertRecordBinaryFieldFromMemory(10, 5, nullptr, 0, "JPEGB", -1, 500, 600), 2) << LastError();
  std::vector<Field> f = {{2, "2"}};
  for (int n = 3; n <= 12; ++n) f.push_back({n, n == 6 || n == 7 ? "0" : n == 11 ? "JPEGB" : ""});
  ExpectAppended(10, 2, TaggedRecord(10, f));
  ExpectRecord(1, RecordAt(before, Walk(before).records[1]));
}

// Splices that move the length across a power of ten, and a length stored with leading zeros.
TEST_F(TaggedWorkedExamples, SplicedLengths) {
  // 14.001:0042 GS 14.002:1 GS 14.003:0 GS 14.999:dddd FS, field 3 set to 10: 41 bytes.
  const std::string padded = "14.001:0042" + Sep(GS) + "14.002:1" + Sep(GS) + "14.003:0" + Sep(GS) + "14.999:dddd" + Sep(FS);
  ASSERT_EQ(padded.size(), 42u);
  ASSERT_TRUE(Load(Transaction({{14, "1", padded}})));
  EXPECT_EQ(Insert(14, 1, 3, "", "10"), 1) << LastError();
  ExpectRecord(1, "14.001:41" + Sep(GS) + "14.002:1" + Sep(GS) + "14.003:10" + Sep(GS) + "14.999:dddd" + Sep(FS));

  // A 98-byte record growing by 3 gets LEN 102; a 995-byte one growing by 9004 gets LEN 10001.
  const struct {
    size_t length, growth;
    std::string len;
  } cases[] = {{98, 3, "102"}, {995, 9004, "10001"}, {99, 0, "99"}, {99, 1, "101"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    size_t dataSize = 0;
    while (TaggedRecord(14, {{2, "1"}, {3, "0"}, {999, std::string(dataSize, 'd')}}).size() < c.length) ++dataSize;
    const std::string data(dataSize, 'd');
    const std::string record = TaggedRecord(14, {{2, "1"}, {3, "0"}, {999, data}});
    ASSERT_EQ(record.size(), c.length);
    ASSERT_TRUE(Load(Transaction({{14, "1", record}})));
    const std::string value(1 + c.growth, '7');
    EXPECT_EQ(Insert(14, 1, 3, "", value), 1) << LastError();
    const std::string after = TaggedRecord(14, {{2, "1"}, {3, value}, {999, data}});
    ASSERT_EQ(after.substr(7, c.len.size() + 1), c.len + Sep(GS));
    ExpectRecord(1, after);
  }
}

// The first record of a transaction gets IDC 0, and its result 0 is told from a refusal by the last error.
TEST_F(TaggedWorkedExamples, IdcZeroIsASuccess) {
  ASSERT_EQ(CreateNewNISTFile(), 1);
  EXPECT_EQ(PutImage(14, -1, "abc", 1, 2), 0);
  EXPECT_EQ(LastError(), kOk);
  ExpectAppended(14, 0, TaggedRecord(14, ImageFields("0", 1, 2, "NONE", "abc")));
  EXPECT_EQ(Insert(14, 0, 20, "", "c"), 1) << LastError();
  EXPECT_EQ(FieldText(14, 0, 20), "c");
}

// With two-digit IDCs (the 1997 layout) an IDC below 10 is written with a leading zero, in the record and its
// content-list entry alike.
TEST_F(TaggedWorkedExamples, TwoDigitIdcs) {
  SetAnsiNistItlVersion(1997, 0);
  ASSERT_TRUE(Load(Transaction({{2, "00", Type2("00")}, {14, "02", TaggedRecordWithData(14, {{2, "02"}}, "dd")}}, {},
                               2)));
  ASSERT_EQ(PutImage(14, -1, "abc", 1, 2), 3) << LastError();
  ExpectAppended(14, 3, TaggedRecord(14, ImageFields("03", 1, 2, "NONE", "abc")), "03");
  ASSERT_EQ(Insert(14, -1, 20, "", "x"), 4) << LastError();
  ExpectAppended(14, 4, TaggedRecord(14, {{2, "04"}, {20, "x"}}), "04");
  ASSERT_EQ(InsertRecordBinaryFieldFromMemory(14, -1, nullptr, 0, nullptr, 0, 0, 0), 5) << LastError();
  ExpectAppended(14, 5, TaggedRecord(14, {{2, "05"}, {994, ""}}), "05");
}

// Records found by IDC: the first of two equal IDCs, an IDC text 01 as 1.
TEST_F(TaggedWorkedExamples, RecordsFoundByIdc) {
  ASSERT_TRUE(Load(Transaction({{14, "1", TaggedRecordWithData(14, {{2, "01"}}, "dd")},
                                {14, "1", TaggedRecordWithData(14, {{2, "1"}}, "ee")}})));
  const std::string before = HeldBytes();
  EXPECT_EQ(Insert(14, 1, 20, "", "first"), 1) << LastError();
  ExpectOnlyFieldChanged(before, HeldBytes(), 1, 20, "first");
}

// The content list names a record that the transaction lacks: image insertion answers -1, text writing refuses,
// and nothing changes.
TEST_F(TaggedWorkedExamples, ListedRecordMissing) {
  ASSERT_TRUE(Load(Transaction({{14, "1", TaggedRecordWithData(14, {{2, "1"}}, "dd")},
                                {14, "5", TaggedRecordWithData(14, {{2, "6"}}, "ee")}})));
  const std::string before = HeldBytes();
  const std::string data = DataOf(20, 9);
  EXPECT_EQ(PutImage(14, 5, data, 1, 1), -1);
  EXPECT_EQ(HeldBytes(), before);
  const Reported r = Report([] { return Insert(14, 5, 20, "", "x"); });
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.lastError, IdcNotFound(14, 5));
  EXPECT_EQ(HeldBytes(), before);
}

}  // namespace
