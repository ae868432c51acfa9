// The six field readers (value, mnemonic and description, each with its size twin): lookups by IDC, by
// number and by mnemonic, the alias names, and the failure messages, through the C interface.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"

using namespace nisttest;

namespace {

// A Type-4 record: 18-byte binary header and four data bytes.
std::string Type4(uint8_t idc, std::initializer_list<uint8_t> fgp) {
  std::string r;
  const uint32_t len = 18 + 4;
  for (int shift : {24, 16, 8, 0}) r += static_cast<char>((len >> shift) & 0xFF);
  r += static_cast<char>(idc);
  r += static_cast<char>(1);  // IMP
  for (uint8_t f : fgp) r += static_cast<char>(f);
  r += static_cast<char>(0);                          // ISR
  r += std::string("\x00\x10", 2);                    // HLL 16
  r += std::string("\x00\x20", 2);                    // VLL 32
  r += static_cast<char>(1);                          // GCA
  return r + "DATA";
}

// Type-2 records whose IDC texts are "5", "" (reads as 1), "5" again and "AB" (reads as 1); a Type-4,
// a Type-11 and a Type-14 record whose IDC text is "01".
const std::string &Sample() {
  static const std::string bytes = Transaction(
      {
          {2, "5", Type2("5", {{3, "first five"}, {30, "Doe"}, {31, ""}})},
          {2, "1", TaggedRecord(2, {{3, "no idc"}})},
          {2, "5", Type2("5", {{3, "second five"}})},
          {2, "1", Type2("AB", {{3, "letters"}})},
          {4, "1", Type4(1, {2, 3, 7, 255, 255, 255})},
          {11, "3", TaggedRecord(11, {{2, "3"}, {3, "aod"}, {999, "VOICE"}})},
          {14, "1", TaggedRecord(14, {{2, "01"}, {9, "19.69"}, {10, "19.70"}, {998, "end"}, {999, "BIN"}})},
      },
      {{7, "DAI-X"}});
  return bytes;
}

void LoadSample() {
  SetCorvaneErrorReportMode(0);
  std::vector<uint8_t> copy(Sample().begin(), Sample().end());
  ASSERT_EQ(ReadNISTFromMemory(copy.data(), static_cast<int32_t>(copy.size())), 1);
  ASSERT_EQ(ReadNumberOfRecords(2), 4);
  ASSERT_EQ(ReadNumberOfRecords(4), 1);
  ASSERT_EQ(ReadNumberOfRecords(14), 1);
}

// One of the six readers, called uniformly; `ok` is false when it reported a failure.
struct Answer {
  bool ok;
  std::string text;  // the text readers' answer
  int32_t size;      // the size readers' answer, or the text's length
};

struct Reader {
  const char *name;
  int column;      // 0 mnemonic, 1 value, 2 description
  bool sizeOnly;   // a size twin
  bool takesName;  // FieldNumber -1 looks the field up by mnemonic
  std::function<Answer(int32_t, int32_t, int32_t, const char *)> call;
};

Answer FromText(const char *p) {
  if (!p) return {false, "", 0};
  return {LastError() == kOk, p, static_cast<int32_t>(std::strlen(p))};
}
Answer FromSize(int32_t size) { return {LastError() == kOk, "", size}; }

const std::vector<Reader> &Readers() {
  static const std::vector<Reader> readers = {
      {"ReadRecordTxtField", 1, false, true,
       [](int32_t t, int32_t i, int32_t f, const char *n) { return FromText(ReadRecordTxtField(t, i, f, n)); }},
      {"ReadSizeOfRecordTxtField", 1, true, true,
       [](int32_t t, int32_t i, int32_t f, const char *n) { return FromSize(ReadSizeOfRecordTxtField(t, i, f, n)); }},
      {"ReadRecordTxtFieldName", 0, false, false,
       [](int32_t t, int32_t i, int32_t f, const char *) { return FromText(ReadRecordTxtFieldName(t, i, f)); }},
      {"ReadSizeOfRecordTxtFieldName", 0, true, true,
       [](int32_t t, int32_t i, int32_t f, const char *n) {
         return FromSize(ReadSizeOfRecordTxtFieldName(t, i, f, n));
       }},
      {"ReadRecordTxtFieldDescription", 2, false, true,
       [](int32_t t, int32_t i, int32_t f, const char *n) {
         return FromText(ReadRecordTxtFieldDescription(t, i, f, n));
       }},
      {"ReadSizeOfRecordTxtFieldDescription", 2, true, true,
       [](int32_t t, int32_t i, int32_t f, const char *n) {
         return FromSize(ReadSizeOfRecordTxtFieldDescription(t, i, f, n));
       }},
  };
  return readers;
}

void ExpectFailure(const Reader &r, int32_t type, int32_t idc, int32_t field, const char *name,
                   const std::string &message) {
  SCOPED_TRACE(r.name);
  if (r.sizeOnly) {
    EXPECT_EQ(r.call(type, idc, field, name).size, 0);
  } else {
    EXPECT_FALSE(r.call(type, idc, field, name).ok);
  }
  EXPECT_EQ(LastError(), message);
}

std::string InvalidNumber(int type, int32_t field) {
  const std::string n = std::to_string(type);
  return "Error: Type-" + n + " record field number " + std::to_string(field) + " is invalid.\nUnable to Read Type-" +
         n + " Record";
}
std::string NameNotFound(int type, const std::string &name) {
  const std::string n = std::to_string(type);
  return "Error: Type-" + n + " record with name " + name + " was not found in NIST file.\nUnable to Read Type-" + n +
         " Record";
}

// The three columns of a row, as the table holds them.
struct Row {
  std::string code, value, description;
  const std::string &Column(int c) const { return c == 0 ? code : c == 1 ? value : description; }
};

}  // namespace

// Each selection answers the value, the mnemonic and the description of one row, in all six readers.
TEST(FieldReaders, AnswersByNumberAndByMnemonic) {
  LoadSample();
  struct Case {
    int32_t type, idc, field;
    const char *name;  // used when field is -1
    Row row;
  };
  const Case cases[] = {
      {1, 0, 7, nullptr, {"DAI", "DAI-X", "Destination agency identifier"}},
      {1, 12345, -1, "DAI", {"DAI", "DAI-X", "Destination agency identifier"}},  // Type-1 ignores the IDC
      {1, 0, 18, nullptr, {"GNS", "", "Geographic name set"}},
      {2, 5, 3, nullptr, {"SYS", "first five", "System information (deprecated)"}},  // first of two IDC 5
      {2, 5, -1, "NAM", {"NAM", "Doe", "Name"}},
      {2, 5, 31, nullptr, {"MNA", "", "Maiden name  (deprecated)"}},                   // empty value
      {2, 1, 3, nullptr, {"SYS", "no idc", "System information (deprecated)"}},        // empty IDC text reads as 1
      {2, 5, 16383, nullptr, {"16383", "", "User-defined field"}},
      {4, 1, 4, nullptr, {"FGP", "2,3,7,255,255,255", "Finger position"}},
      {4, 1, -1, "GCA", {"GCA", "1", "Grayscale compression algorithm"}},
      {4, 1, 8, nullptr, {"GCA", "1", "Grayscale compression algorithm"}},
      {14, 1, 2, nullptr, {"IDC", "01", "Image designation character"}},  // "01" found by 1
      {14, 1, -1, "THPS", {"THPS", "19.69", "Transmitted horizontal pixel scale"}},
      {14, 1, 998, nullptr, {"GEO", "end", "Geographic sample acquisition location"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "." + std::to_string(c.field) + (c.name ? std::string(" ") + c.name : ""));
    for (const Reader &r : Readers()) {
      SCOPED_TRACE(r.name);
      if (c.field == -1 && !r.takesName) continue;
      const Answer a = r.call(c.type, c.idc, c.field, c.name);
      EXPECT_TRUE(a.ok) << LastError();
      EXPECT_EQ(LastError(), kOk);
      const std::string &want = c.row.Column(r.column);
      if (!r.sizeOnly) {
        EXPECT_EQ(a.text, want);
      }
      EXPECT_EQ(a.size, static_cast<int32_t>(want.size()));
    }
  }
  // An empty value is a pointer to an empty text, never nil.
  const char *empty = ReadRecordTxtField(2, 5, 31, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
}

// "HPS" and "VPS" select rows 9 and 10 of the image types that have them; the FGP names only the value reader
// of Types 3 to 6 knows.
TEST(FieldReaders, AliasNames) {
  LoadSample();
  EXPECT_STREQ(ReadRecordTxtField(14, 1, -1, "HPS"), "19.69");
  EXPECT_STREQ(ReadRecordTxtField(14, 1, -1, "VPS"), "19.70");
  EXPECT_EQ(ReadSizeOfRecordTxtField(14, 1, -1, "VPS"), 5);
  EXPECT_EQ(ReadSizeOfRecordTxtFieldName(14, 1, -1, "HPS"), 4);  // the length of "THPS"
  EXPECT_STREQ(ReadRecordTxtFieldDescription(14, 1, -1, "HPS"), "Transmitted horizontal pixel scale");
  EXPECT_STREQ(ReadRecordTxtFieldDescription(14, 1, -1, "VPS"), "Transmitted vertical pixel scale");
  EXPECT_EQ(ReadSizeOfRecordTxtFieldDescription(14, 1, -1, "VPS"), 32);
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(ReadRecordTxtFieldName(14, 1, -1), nullptr);
  EXPECT_EQ(LastError(), InvalidNumber(14, -1));

  for (int type : {2, 4, 11}) {
    EXPECT_EQ(ReadRecordTxtField(type, type == 11 ? 3 : type == 2 ? 5 : 1, -1, "HPS"), nullptr) << type;
    EXPECT_EQ(LastError(), NameNotFound(type, "HPS"));
  }

  const char *fgp[] = {"2", "3", "7", "255", "255", "255"};
  for (int k = 1; k <= 6; ++k) {
    const std::string name = "FGP" + std::to_string(k);
    EXPECT_STREQ(ReadRecordTxtField(4, 1, -1, name.c_str()), fgp[k - 1]) << name;
    EXPECT_EQ(LastError(), kOk);
    EXPECT_EQ(ReadSizeOfRecordTxtField(4, 1, -1, name.c_str()), 0);
    EXPECT_EQ(LastError(), NameNotFound(4, name));
    EXPECT_EQ(ReadRecordTxtFieldDescription(4, 1, -1, name.c_str()), nullptr);
    EXPECT_EQ(LastError(), NameNotFound(4, name));
    EXPECT_EQ(ReadSizeOfRecordTxtFieldDescription(4, 1, -1, name.c_str()), 0);
    EXPECT_EQ(LastError(), NameNotFound(4, name));
    EXPECT_EQ(ReadSizeOfRecordTxtFieldName(4, 1, -1, name.c_str()), 0);
    EXPECT_EQ(LastError(), NameNotFound(4, name));
  }
  EXPECT_EQ(ReadRecordTxtField(4, 1, -1, "FGP7"), nullptr);
  EXPECT_EQ(ReadRecordTxtField(14, 1, -1, "FGP1"), nullptr);
}

// Failures, in the order they are tested, with their messages, from every reader they apply to.
TEST(FieldReaders, Failures) {
  LoadSample();
  struct Case {
    int32_t type, idc, field;
    const char *name;
    std::string message;
    bool nameReadersOnly;  // only the readers that look up by mnemonic
  };
  const std::string absent = "Error: Record Type-5 was not found in NIST file.\nUnable to Read Record";
  const Case cases[] = {
      {5, 1, 2, nullptr, absent, false},
      {23, 1, 2, nullptr, "Error: Record Type-23 was not found in NIST file.\nUnable to Read Record", false},
      {0, 1, 2, nullptr, "Error: Record Type-0 was not found in NIST file.\nUnable to Read Record", false},
      // The IDC is looked up before the field number is checked.
      {2, 0, 0, nullptr,
       "Error: Type-2 record with supplied IDC (Image Designation Character) = 0 was not found in NIST file.\n"
       "Unable to Read Type-2 Record",
       false},
      {14, -7, 2, nullptr,
       "Error: Type-14 record with supplied IDC (Image Designation Character) = -7 was not found in NIST file.\n"
       "Unable to Read Type-14 Record",
       false},
      {1, 0, 0, nullptr, InvalidNumber(1, 0), false},
      {1, 0, 19, nullptr, InvalidNumber(1, 19), false},
      {2, 5, -2, nullptr, InvalidNumber(2, -2), false},
      {2, 5, 16384, nullptr, InvalidNumber(2, 16384), false},
      {2, 5, INT32_MIN, nullptr, InvalidNumber(2, INT32_MIN), false},
      {4, 1, 9, nullptr, InvalidNumber(4, 9), false},
      {14, 1, 999, nullptr, InvalidNumber(14, 999), false},
      {2, 5, -1, "nam", NameNotFound(2, "nam"), true},  // case-sensitive
      {2, 5, -1, nullptr, NameNotFound(2, ""), true},   // two blanks between "name" and "was"
      {2, 5, -1, "", NameNotFound(2, ""), true},
      {1, 0, -1, "CNT ", NameNotFound(1, "CNT "), true},
      // The tables' header row is no field.
      {1, 0, -1, "Code", NameNotFound(1, "Code"), true},
      {2, 5, -1, "Code", NameNotFound(2, "Code"), true},
      {14, 1, -1, "Code", NameNotFound(14, "Code"), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    for (const Reader &r : Readers()) {
      if (c.nameReadersOnly && !r.takesName) continue;
      ExpectFailure(r, c.type, c.idc, c.field, c.name, c.message);
      CheckIfRecordTypeExists(1);  // resets the last error
    }
  }
  // The loaded transaction stays usable.
  EXPECT_STREQ(ReadRecordTxtField(2, 5, -1, "NAM"), "Doe");
}

// A handed-over text is the engine's copy: it stays as it was until the next call, and a copy taken
// then is not affected by later calls.
TEST(FieldReaders, HandedOverTextIsACopy) {
  LoadSample();
  const char *p = ReadRecordTxtField(2, 5, 3, nullptr);
  ASSERT_NE(p, nullptr);
  const std::string kept = p;
  EXPECT_EQ(kept, "first five");
  EXPECT_STREQ(ReadRecordTxtFieldDescription(2, 5, 3, nullptr), "System information (deprecated)");
  EXPECT_EQ(kept, "first five");
  // Passing the engine's own text back in as an argument.
  const char *code = ReadRecordTxtFieldName(2, 5, 30);
  ASSERT_NE(code, nullptr);
  EXPECT_STREQ(ReadRecordTxtField(2, 5, -1, code), "Doe");
}
