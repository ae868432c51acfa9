// Whole records through the C interface: the record as "mnemonic,value" lines, and its binary field with
// the one-entry lookup cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"

using namespace nisttest;

namespace {

void Load(const std::string &bytes) {
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int32_t>(bytes.size())), 1);
}

std::string TypeNotFound(int type) {
  return "Error: Record Type-" + std::to_string(type) + " was not found in NIST file.\nUnable to Read Record";
}
std::string IdcNotFound(int type, int idc) {
  const std::string t = std::to_string(type);
  return "Error: Type-" + t + " record with supplied IDC (Image Designation Character) = " + std::to_string(idc) +
         " was not found in NIST file.\nUnable to Read Type-" + t + " Record";
}
std::string NoLinkedImage(int idc) {
  return "Error: Type-9 record with supplied IDC (Image Designation Character) = " + std::to_string(idc) +
         " number was not found in NIST file.\nUnable to Read Type-9 Record";
}

// The last error `call` left in Reported: the setter that hides the messages again leaves "OK. No error".
std::string reportedError;

// Runs `call` with messages shown and returns what it reported (each message ends with a line feed).
template <class F>
std::string Reported(F &&call) {
  SetCorvaneErrorReportMode(1);
  testing::internal::CaptureStderr();
  call();
  reportedError = LastError();
  std::string out = testing::internal::GetCapturedStderr();
  SetCorvaneErrorReportMode(0);
  return out;
}

// The export rebuilt from the field readers: one "mnemonic,value\n" line per row, `rows` rows.
std::string ExpectedExport(int type, int32_t idc, int rows) {
  std::string out;
  for (int f = 1; f <= rows; ++f) {
    out += Text(ReadRecordTxtFieldName(type, idc, f));
    out += ',';
    out += Text(ReadRecordTxtField(type, idc, f, ""));
    out += '\n';
  }
  return out;
}

// Size first, then the text, as a host takes it.
std::string Export(int type, int32_t idc) {
  const int32_t size = ReadSizeOfRecordExportedTxtFields(type, idc);
  const char *text = ReadRecordExportedTxtFields(type, idc);
  if (!text) {
    EXPECT_EQ(size, 0);
    return "<nil>";
  }
  EXPECT_EQ(static_cast<size_t>(size), std::strlen(text));
  return std::string(text, static_cast<size_t>(size));
}

std::string Binary(int type, int32_t idc) {
  const int32_t size = ReadSizeOfRecordBinaryField(type, idc);
  const uint8_t *data = ReadRecordBinaryField(type, idc);
  if (!data) {
    EXPECT_EQ(size, 0);
    return "<nil>";
  }
  return std::string(reinterpret_cast<const char *>(data), static_cast<size_t>(size));
}

int Lines(const std::string &text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// ---- Whole-record text ----

TEST(RecordExport, EveryRecordOfTheAllTypesSample) {
  const std::string rel = "traditional/all-supported-types.an2";
  ASSERT_TRUE(HaveTestData(rel)) << "sample missing: " << rel;
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(ReadNISTFromFile(TestData(rel).c_str()), 1);

  const std::string type1 = Export(1, 0);
  int type1Rows = 1;
  while (ReadRecordTxtFieldName(1, 0, type1Rows + 1)) ++type1Rows;
  EXPECT_EQ(type1, ExpectedExport(1, 0, type1Rows));
  EXPECT_EQ(type1.rfind("LEN,", 0), 0u);
  EXPECT_EQ(Export(1, 5), type1);  // the IDC plays no part for Type-1

  int records = 0;
  for (int type : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99}) {
    if (!CheckIfRecordTypeExists(type)) continue;
    const int rows = type == 2 ? 16383 : type == 7 ? 9 : type == 8 ? 7 : type <= 6 ? 8 : 998;
    for (int32_t i = 1; i <= ReadNumberOfRecords(type); ++i, ++records) {
      const int32_t idc = ReadIDCofRecord(type, i);
      const std::string text = Export(type, idc);
      EXPECT_EQ(Lines(text), rows) << "Type-" << type << " IDC " << idc;
      EXPECT_EQ(text, ExpectedExport(type, idc, rows)) << "Type-" << type << " IDC " << idc;
      EXPECT_EQ(LastError(), kOk);
    }
  }
  EXPECT_EQ(records, 19);
}

TEST(RecordExport, ValuesStandUnchangedAndEmptyFieldsKeepTheirLine) {
  const std::string value = std::string("a,b") + US + "c" + RS + "d,";
  Load(Transaction({{14, "3", TaggedRecordWithData(14, {{2, "3"}, {5, value}}, "WSQ")}}));
  const std::string text = Export(14, 3);
  ASSERT_EQ(Lines(text), 998);
  EXPECT_NE(text.find("\nSRC,\n"), std::string::npos) << "field 4 is empty";
  EXPECT_NE(text.find("\nTCD," + value + "\n"), std::string::npos);
  EXPECT_EQ(text.find("999"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 1), "\n");
}

TEST(RecordExport, Failures) {
  Load(Transaction({{14, "3", TaggedRecord(14, {{2, "3"}})}}));
  for (int type : {23, 0, -1, 10}) {
    std::string messages = Reported([&] { EXPECT_EQ(ReadRecordExportedTxtFields(type, 3), nullptr); });
    EXPECT_EQ(messages, TypeNotFound(type) + "\n");
    messages = Reported([&] { EXPECT_EQ(ReadSizeOfRecordExportedTxtFields(type, 3), 0); });
    EXPECT_EQ(messages, TypeNotFound(type) + "\n");
  }
  // A missing IDC is reported by each call, the size call included.
  EXPECT_EQ(Reported([] { EXPECT_EQ(ReadRecordExportedTxtFields(14, 4), nullptr); }), IdcNotFound(14, 4) + "\n");
  EXPECT_EQ(Reported([] { EXPECT_EQ(ReadSizeOfRecordExportedTxtFields(14, 4), 0); }), IdcNotFound(14, 4) + "\n");
  EXPECT_EQ(reportedError, IdcNotFound(14, 4));
}

TEST(RecordExport, MinutiaeRecordExportsWithOrWithoutItsImage) {
  const std::string minutiae = TaggedRecord(9, {{2, "3"}, {4, "S"}, {10, "0"}});
  Load(Transaction({{9, "3", minutiae}, {14, "3", TaggedRecord(14, {{2, "3"}})}}));
  const std::string linked = Export(9, 3);
  EXPECT_EQ(Lines(linked), 998);
  EXPECT_EQ(linked, ExpectedExport(9, 3, 998));
  EXPECT_NE(linked.find("\nFMT,S\n"), std::string::npos);

  // No image record carries IDC 3: the Type-9 record still exports.
  Load(Transaction({{9, "3", minutiae}, {14, "4", TaggedRecord(14, {{2, "4"}})}}));
  EXPECT_EQ(Export(9, 3), linked);
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(Export(9, 4), "<nil>");
  EXPECT_EQ(LastError(), IdcNotFound(9, 4));
}

// The lines of a record text that start with `name` and a comma.
int LinesNamed(const std::string &text, const std::string &name) {
  int n = 0;
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text.compare(at, name.size() + 1, name + ",") == 0) n++;
    if (text.find('\n', at) == std::string::npos) break;
  }
  return n;
}

// A mnemonic two Type-9 fields share reaches the lower-numbered one, as corvane.h says: the record text lists both
// under it, and the higher field's line written back by its mnemonic lands in the lower field, the higher keeping
// its value. In XML, where RCC also names row 1, the readers and the edit take RCC as 9.001, MIN edits 9.010, the
// edit by MRC is refused naming 9.012's own items, and the one by RCC as the record header, the editor's own.
TEST(RecordExport, ASharedMnemonicReachesTheLowerNumberedField) {
  Load(Transaction({{9, "3",
                     TaggedRecord(9, {{2, "3"}, {4, "S"}, {10, "5"}, {12, "M12"}, {331, "M331"}, {333, "M333"},
                                      {335, "R335"}})}}));
  const std::string text = Export(9, 3);
  EXPECT_EQ(LinesNamed(text, "MIN"), 2);
  EXPECT_EQ(LinesNamed(text, "MRC"), 2);
  EXPECT_EQ(LinesNamed(text, "RCC"), 1);
  const struct {
    const char *name;
    int reached, other;  // other 0: the name is the field's alone
  } traditional[] = {{"MIN", 10, 331}, {"MRC", 12, 333}, {"RCC", 335, 0}};
  for (const auto &c : traditional) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(ReadRecordTxtField(9, 3, -1, c.name)), Text(ReadRecordTxtField(9, 3, c.reached, "")));
    EXPECT_EQ(ReadSizeOfRecordTxtField(9, 3, -1, c.name), ReadSizeOfRecordTxtField(9, 3, c.reached, ""));
    EXPECT_EQ(Text(ReadRecordTxtFieldDescription(9, 3, -1, c.name)),
              Text(ReadRecordTxtFieldDescription(9, 3, c.reached, "")));
    const std::string line = c.other ? Text(ReadRecordTxtField(9, 3, c.other, "")) : "R7";
    EXPECT_EQ(InsertRecordTxtField(9, 3, -1, c.name, line.c_str()), 3);
    EXPECT_EQ(LastError(), kOk);
    EXPECT_EQ(Text(ReadRecordTxtField(9, 3, c.reached, "")), line);
    if (c.other) {
      EXPECT_EQ(Text(ReadRecordTxtField(9, 3, c.other, "")), line);
    }
  }

  const std::string rel = "xml/Sample-MPS-INT-ITransaction.xml";
  ASSERT_TRUE(HaveTestData(rel)) << "sample missing: " << rel;
  ASSERT_EQ(ReadNISTFromFile(TestData(rel).c_str()), 1);
  const int32_t idc = ReadIDCofRecord(9, 1);
  const std::string xml = Export(9, idc);
  for (const char *name : {"MIN", "MRC", "RCC"}) EXPECT_EQ(LinesNamed(xml, name), 2) << name;
  const std::string f1 = Text(ReadRecordTxtField(9, idc, 1, "")), f331 = Text(ReadRecordTxtField(9, idc, 331, "")),
                    f333 = Text(ReadRecordTxtField(9, idc, 333, "")), f335 = Text(ReadRecordTxtField(9, idc, 335, ""));
  ASSERT_NE(f331, "");
  for (const auto &[name, reached] : {std::pair{"MIN", 10}, std::pair{"MRC", 12}, std::pair{"RCC", 1}})
    EXPECT_EQ(Text(ReadRecordTxtField(9, idc, -1, name)), Text(ReadRecordTxtField(9, idc, reached, ""))) << name;
  EXPECT_EQ(InsertRecordTxtField(9, idc, -1, "MIN", f331.c_str()), idc);
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(Text(ReadRecordTxtField(9, idc, 10, "")), f331);
  const struct {
    const char *name;
    std::string refusal;
  } refused[] = {{"MRC", "Error: Type-9 record field MRC has no element of its own in the XML encoding; set its items "
                         "MRC_001, MRC_002X, MRC_002Y, MRC_002T, MRC_003, MRC_004, MRC_005, MRC_006 instead.\n"
                         "Unable to Insert Type9 Record"},
                 // The record header, as the readers take RCC: refused as by its number, named as given.
                 {"RCC", "Error: Type-9 record field RCC has no element of its own in the XML encoding.\nUnable to "
                         "Insert Type9 Record"}};
  for (const auto &c : refused) {
    EXPECT_EQ(InsertRecordTxtField(9, idc, -1, c.name, "7"), 0) << c.name;
    EXPECT_EQ(LastError(), c.refusal);
  }
  EXPECT_EQ(Text(ReadRecordTxtField(9, idc, 1, "")), f1);
  EXPECT_EQ(Text(ReadRecordTxtField(9, idc, 331, "")), f331);
  EXPECT_EQ(Text(ReadRecordTxtField(9, idc, 333, "")), f333);
  EXPECT_EQ(Text(ReadRecordTxtField(9, idc, 335, "")), f335);
}

TEST(RecordExport, FixedHeaderRecordLines) {
  Load(Transaction({{4, "2", FixedRecord(4, "\x02\x01\x07", "\xFF\xA0")}}));
  const std::string text = Export(4, 2);
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1), "LEN,20\nIDC,2\n");
  EXPECT_EQ(Lines(text), 8);
  EXPECT_NE(text.find("FGP,7,0,0,0,0,0\n"), std::string::npos);
  EXPECT_NE(text.find("GCA,0\n"), std::string::npos);
}

// ---- Binary field ----

TEST(BinaryField, TypesWithoutBinaryDataAnswerNothingQuietly) {
  Load(Transaction({{2, "0", Type2("0")},
                    {10, "1", TaggedRecord(10, {{2, "1"}})},
                    {99, "2", TaggedRecord(99, {{2, "2"}})}}));
  for (auto [type, idc] : {std::pair{1, 0}, {2, 0}, {10, 1}, {99, 2}}) {
    std::string got;
    const std::string messages = Reported([&, type = type, idc = idc] { got = Binary(type, idc); });
    EXPECT_EQ(got, "<nil>") << "Type-" << type;
    EXPECT_EQ(messages, "") << "Type-" << type;
    EXPECT_EQ(LastError(), kOk);
  }
}

// Data that is there but empty (a field n.999 without bytes, and through a Type-9 record's link to it) is told
// from no data: a pointer with size 0, where a record without the field, or a fixed header with nothing after
// it, gives nil.
TEST(BinaryField, EmptyDataIsNotAbsentData) {
  Load(Transaction({{9, "1", TaggedRecord(9, {{2, "1"}})},
                    {14, "1", TaggedRecordWithData(14, {{2, "1"}}, "")},
                    {14, "2", TaggedRecord(14, {{2, "2"}})},
                    {4, "3", FixedRecord(4, "\x03", "")}}));
  const struct {
    int type;
    int32_t idc;
    bool pointer;
  } cases[] = {{14, 1, true}, {9, 1, true}, {14, 2, false}, {4, 3, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type) + " IDC " + std::to_string(c.idc));
    EXPECT_EQ(ReadSizeOfRecordBinaryField(c.type, c.idc), 0);
    EXPECT_EQ(ReadRecordBinaryField(c.type, c.idc) != nullptr, c.pointer);
    EXPECT_EQ(LastError(), kOk);
  }
}

TEST(BinaryField, LookupByIdc) {
  Load(Transaction({{14, "1", TaggedRecordWithData(14, {{2, "01"}}, "one")},
                    {14, "3", TaggedRecordWithData(14, {{2, "3"}}, "first three")},
                    {14, "3", TaggedRecordWithData(14, {{2, "3"}}, "second three")},
                    {99, "1", TaggedRecordWithData(99, {{2, ""}}, "no idc")}}));
  EXPECT_EQ(Binary(14, 1), "one");              // "01" is IDC 1
  EXPECT_EQ(Binary(14, 3), "first three");      // the earlier record wins
  EXPECT_EQ(Binary(99, 1), "no idc");           // an empty IDC counts as 1
  EXPECT_EQ(Binary(99, 0), "<nil>");
  EXPECT_EQ(LastError(), IdcNotFound(99, 0));
}

TEST(BinaryField, MinutiaeRecordLeadsToTheFingerprintImage) {
  const std::string nine = TaggedRecord(9, {{2, "2"}});
  Load(Transaction({{9, "2", nine},
                    {14, "2", TaggedRecordWithData(14, {{2, "2"}}, "type14")},
                    {4, "2", FixedRecord(4, "\x02", "type4")}}));
  EXPECT_EQ(Binary(9, 2), "type4");
  Load(Transaction({{9, "2", nine},
                    {14, "2", TaggedRecordWithData(14, {{2, "2"}}, "type14")},
                    {13, "2", TaggedRecordWithData(13, {{2, "2"}}, "type13")}}));
  EXPECT_EQ(Binary(9, 2), "type13");
  EXPECT_EQ(ReadSizeOfRecordBinaryField(9, 2), 6);
  // Other image types are not linked.
  Load(Transaction({{9, "2", nine}, {15, "2", TaggedRecordWithData(15, {{2, "2"}}, "palm")}}));
  const std::string messages = Reported([] { EXPECT_EQ(Binary(9, 2), "<nil>"); });
  EXPECT_EQ(messages, NoLinkedImage(2) + "\n");
  EXPECT_EQ(reportedError, NoLinkedImage(2));
}

TEST(BinaryField, CachedFailureIsReportedOnceAndRestoredOnRepeat) {
  Load(Transaction({{14, "1", TaggedRecordWithData(14, {{2, "1"}}, "data")}}));
  // Size then bytes: one lookup, one message.
  std::string messages = Reported([] {
    EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 7), 0);
    EXPECT_EQ(ReadRecordBinaryField(14, 7), nullptr);
  });
  EXPECT_EQ(messages, IdcNotFound(14, 7) + "\n");
  EXPECT_EQ(reportedError, IdcNotFound(14, 7));

  // A request that fails the presence check leaves the cache alone.
  messages = Reported([] { EXPECT_EQ(ReadRecordBinaryField(23, 7), nullptr); });
  EXPECT_EQ(messages, TypeNotFound(23) + "\n");

  // Repeating the failed request answers from the cache and puts its message back, without reporting it again.
  CheckIfRecordTypeExists(14);
  ASSERT_EQ(LastError(), kOk);
  messages = Reported([] { EXPECT_EQ(ReadRecordBinaryField(14, 7), nullptr); });
  EXPECT_EQ(messages, "");
  EXPECT_EQ(reportedError, IdcNotFound(14, 7));
  CheckIfRecordTypeExists(14);
  messages = Reported([] { EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 7), 0); });
  EXPECT_EQ(messages, "");
  EXPECT_EQ(reportedError, IdcNotFound(14, 7));

  // The same holds for a minutiae record without its image.
  Load(Transaction({{9, "5", TaggedRecord(9, {{2, "5"}})}}));
  EXPECT_EQ(Reported([] { ReadRecordBinaryField(9, 5); }), NoLinkedImage(5) + "\n");
  CheckIfRecordTypeExists(9);
  EXPECT_EQ(Reported([] { ReadRecordBinaryField(9, 5); }), "");
  EXPECT_EQ(reportedError, NoLinkedImage(5));

  // A successful request after the failure clears it.
  Load(Transaction({{14, "1", TaggedRecordWithData(14, {{2, "1"}}, "data")}}));
  EXPECT_EQ(Binary(14, 7), "<nil>");
  EXPECT_EQ(Binary(14, 1), "data");
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(Binary(14, 1), "data");
  EXPECT_EQ(LastError(), kOk);
}

TEST(BinaryField, ReloadStartsAfresh) {
  Load(Transaction({{14, "1", TaggedRecordWithData(14, {{2, "1"}}, "first")}}));
  EXPECT_EQ(Binary(14, 1), "first");
  Load(Transaction({{14, "1", TaggedRecordWithData(14, {{2, "1"}}, "second, longer")}}));
  EXPECT_EQ(Binary(14, 1), "second, longer");
  // A failure cached before the reload is looked up again afterwards.
  EXPECT_EQ(Binary(14, 2), "<nil>");
  Load(Transaction({{14, "2", TaggedRecordWithData(14, {{2, "2"}}, "now here")}}));
  EXPECT_EQ(Binary(14, 2), "now here");
  EXPECT_EQ(LastError(), kOk);
}

TEST(BinaryField, ImageRecordsOfTheAllTypesSample) {
  const std::string rel = "traditional/all-supported-types.an2";
  ASSERT_TRUE(HaveTestData(rel)) << "sample missing: " << rel;
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(ReadNISTFromFile(TestData(rel).c_str()), 1);
  const std::vector<uint8_t> file = ReadFile(TestData(rel));
  for (int type : {4, 7, 8, 10, 13, 14, 15, 16, 17, 99}) {
    const int32_t idc = ReadIDCofRecord(type, 1);
    const int32_t size = ReadSizeOfRecordBinaryField(type, idc);
    const uint8_t *data = ReadRecordBinaryField(type, idc);
    ASSERT_NE(data, nullptr) << "Type-" << type;
    ASSERT_GT(size, 0);
    // The bytes are the file's own, found where the record holds them.
    const auto at = std::search(file.begin(), file.end(), data, data + std::min<int32_t>(size, 64));
    ASSERT_NE(at, file.end()) << "Type-" << type;
    EXPECT_TRUE(std::equal(data, data + size, at)) << "Type-" << type;
    EXPECT_EQ(LastError(), kOk);
  }
}

TEST(NoTransaction, EveryCallRefuses) {
  CheckIfRecordTypeExists(1);
  if (LastError() != kNotLoaded) GTEST_SKIP() << "needs a process of its own (run through ctest)";
  SetCorvaneErrorReportMode(0);
  EXPECT_EQ(ReadRecordExportedTxtFields(1, 0), nullptr);
  EXPECT_EQ(LastError(), kNotLoaded);
  EXPECT_EQ(ReadSizeOfRecordExportedTxtFields(1, 0), 0);
  EXPECT_EQ(ReadRecordBinaryField(14, 1), nullptr);
  EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 1), 0);
  EXPECT_EQ(LastError(), kNotLoaded);
}

}  // namespace
