// Field names in another case: in the XML encoding every call that takes a mnemonic takes it in any case of
// ASCII letters, as the edits do, so a field written by a name reads back by that name; the traditional
// encoding compares mnemonics exactly.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "corvane.h"
#include "xml_edit_helpers.h"

namespace {

using nisttest::kOk;
using nisttest::LastError;
using nisttest::Text;

constexpr int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};

// What each name reader answers for a request, the value's text aside.
struct NameAnswers {
  std::string value, description, error;
  int32_t valueSize, nameSize, descriptionSize;
  bool operator==(const NameAnswers &) const = default;
  friend void PrintTo(const NameAnswers &a, std::ostream *os) {
    *os << "value \"" << a.value << "\" (" << a.valueSize << "), name size " << a.nameSize << ", description \""
        << a.description << "\" (" << a.descriptionSize << "), \"" << a.error << "\"";
  }
};

NameAnswers ReadByName(int type, int32_t idc, const std::string &name) {
  NameAnswers a;
  a.value = Text(ReadRecordTxtField(type, idc, -1, name.c_str()));
  a.error = LastError();
  a.valueSize = ReadSizeOfRecordTxtField(type, idc, -1, name.c_str());
  a.nameSize = ReadSizeOfRecordTxtFieldName(type, idc, -1, name.c_str());
  a.description = Text(ReadRecordTxtFieldDescription(type, idc, -1, name.c_str()));
  a.descriptionSize = ReadSizeOfRecordTxtFieldDescription(type, idc, -1, name.c_str());
  return a;
}

std::vector<std::string> OtherCases(const std::string &name) {
  std::string lower = name, mixed = name;
  bool first = true;
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char &c : mixed)
    if (std::isalpha(static_cast<unsigned char>(c))) {
      if (first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      first = !first;
    }
  std::vector<std::string> cases;
  if (lower != name) cases.push_back(lower);
  if (mixed != name && mixed != lower) cases.push_back(mixed);
  return cases;
}

}  // namespace

// Every mnemonic of every record type, in two other cases: the readers answer as for the name as listed (the
// lower-numbered field for a shared one), and where the edit takes the name, the value it wrote reads back by
// that name.
TEST(XmlNameCase, EveryReaderTakesAMnemonicInAnyCaseAsTheEditsDo) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2011, 1);
  ASSERT_EQ(CreateNewNISTFile(), 1) << LastError();
  int written = 0;
  for (const int type : kTypes) {
    const int32_t idc = type == 1 ? 0 : xmltest::FirstRecordOfType(type);
    ASSERT_EQ(LastError(), kOk) << "Type-" << type << " record";
    for (int32_t field = 1;; ++field) {
      const char *listed = ReadRecordTxtFieldName(type, idc, field);
      if (!listed) break;
      const std::string name = listed;
      for (const std::string &other : OtherCases(name)) {
        const std::string where = "Type " + std::to_string(type) + " field " + std::to_string(field) + " " + name +
                                  " as " + other;
        EXPECT_EQ(ReadByName(type, idc, other), ReadByName(type, idc, name)) << where;
        const std::string value = "V" + std::to_string(field);
        InsertRecordTxtField(type, idc, -1, other.c_str(), value.c_str());
        // 1.003 is taken, but the writers keep the content summary.
        if (LastError() != kOk || (type == 1 && field == 3)) continue;
        ++written;
        EXPECT_EQ(Text(ReadRecordTxtField(type, idc, -1, other.c_str())), value) << where;
        EXPECT_EQ(ReadSizeOfRecordTxtField(type, idc, -1, other.c_str()), static_cast<int32_t>(value.size()))
            << where;
      }
    }
  }
  EXPECT_GT(written, 500) << "the edits took too few of the names";
}

// Names the edits take beside the listed mnemonics, in another case: written by the name, read back by it.
TEST(XmlNameCase, OtherNamesTheEditsTakeReadBackByThemInAnyCase) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2011, 1);
  ASSERT_EQ(CreateNewNISTFile(), 1) << LastError();
  const struct {
    int type;
    const char *name, *value;
  } kCases[] = {
      {4, "cga", "1"},    {3, "Cga", "0"},   {14, "tcd", "2020-01-02"}, {14, "Fcd", "2021-03-04"},
      {15, "fGp", "22"},  {14, "hps", "500"}, {10, "Vps", "250"},
      {13, "hPs", "19"},
  };
  for (const auto &c : kCases) {
    const int32_t idc = xmltest::FirstRecordOfType(c.type);
    ASSERT_EQ(LastError(), kOk) << "Type-" << c.type << " record";
    InsertRecordTxtField(c.type, idc, -1, c.name, c.value);
    ASSERT_EQ(LastError(), kOk) << c.type << " " << c.name;
    EXPECT_EQ(Text(ReadRecordTxtField(c.type, idc, -1, c.name)), c.value) << c.type << " " << c.name;
    EXPECT_EQ(ReadSizeOfRecordTxtField(c.type, idc, -1, c.name), static_cast<int32_t>(std::strlen(c.value)))
        << c.type << " " << c.name;
    EXPECT_GT(ReadSizeOfRecordTxtFieldDescription(c.type, idc, -1, c.name), 0) << c.type << " " << c.name;
  }
}

TEST(XmlNameCase, TheTraditionalEncodingComparesMnemonicsExactly) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2011, 0);
  ASSERT_EQ(CreateNewNISTFile(), 1) << LastError();
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, -1, "dat")), "<nil>");
  EXPECT_EQ(LastError(), "Error: Type-1 record with name dat was not found in NIST file.\nUnable to Read Type-1 Record");
  EXPECT_NE(Text(ReadRecordTxtField(1, 0, -1, "DAT")), "<nil>");
}
