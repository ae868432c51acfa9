// The choice of a field by name or number, in both encodings: the field tables' header row ("Code") is no field,
// so every reader and edit refuses its name as it refuses a name no table lists; and a refused choice says what
// the host gave, the name or the number.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "corvane.h"
#include "xml_edit_helpers.h"

namespace {

using nisttest::LastError;
using nisttest::Text;

constexpr int kTraditional = 0, kXml = 1;
const char *const kEncodingName[] = {"traditional", "XML"};

std::string Held() {
  const uint8_t *p = ReadNISTByteArray();
  const int32_t n = ReadSizeOfNISTByteArray();
  return p && n > 0 ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(n)) : std::string();
}

// A new transaction of the encoding holding the type's first record (Type 1 aside); that record's IDC.
int32_t Fresh(int encoding, int type) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, encoding);
  if (CreateNewNISTFile() != 1) return INT32_MIN;
  return type == 1 ? 0 : xmltest::FirstRecordOfType(type);
}

std::string Replaced(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// What every call that takes a name answers for it in a fresh transaction of the encoding: each reader, the edit
// of the type's record and the edit that makes a new one (and whether the edit changed the transaction); the last
// error is read before anything else is called.
std::vector<std::string> AnswersTo(int encoding, int type, const std::string &name) {
  const int32_t idc = Fresh(encoding, type);
  const char *n = name.c_str();
  std::vector<std::string> out;
  const auto note = [&](const char *call, const std::string &answer) {
    out.push_back(std::string(call) + ": " + answer + " | " + LastError());
  };
  note("ReadRecordTxtField", Text(ReadRecordTxtField(type, idc, -1, n)));
  note("ReadSizeOfRecordTxtField", std::to_string(ReadSizeOfRecordTxtField(type, idc, -1, n)));
  note("ReadSizeOfRecordTxtFieldName", std::to_string(ReadSizeOfRecordTxtFieldName(type, idc, -1, n)));
  note("ReadRecordTxtFieldDescription", Text(ReadRecordTxtFieldDescription(type, idc, -1, n)));
  note("ReadSizeOfRecordTxtFieldDescription", std::to_string(ReadSizeOfRecordTxtFieldDescription(type, idc, -1, n)));
  for (const int32_t at : {idc, -1}) {
    const std::string before = Held();
    const int32_t result = InsertRecordTxtField(type, at, -1, n, "7");
    note(at == -1 ? "InsertRecordTxtField, new record" : "InsertRecordTxtField", std::to_string(result));
    if (Held() != before) out.back() += " | the transaction changed";
  }
  return out;
}

// The header's name in three cases, each against a name of the same case and length that no table lists: every
// call answers for it as for that name, the name aside.
TEST(FieldChoice, TheHeaderNameIsRefusedAsAnUnknownName) {
  const struct {
    std::string name, unknown;
  } names[] = {{"Code", "Zqxw"}, {"CODE", "ZQXW"}, {"code", "zqxw"}};
  for (const int encoding : {kTraditional, kXml}) {
    for (const int type : xmltest::kRecordTypes) {
      for (const auto &[name, unknown] : names) {
        SCOPED_TRACE(std::string(kEncodingName[encoding]) + ", Type-" + std::to_string(type) + ", " + name);
        const std::vector<std::string> expected = AnswersTo(encoding, type, unknown);
        ASSERT_EQ(expected.front().rfind("ReadRecordTxtField: <nil> | ", 0), 0u) << unknown << " names a field";
        std::vector<std::string> answers = AnswersTo(encoding, type, name);
        for (std::string &a : answers) a = Replaced(a, name, unknown);
        EXPECT_EQ(answers, expected) << "(" << name << " written as " << unknown << ")";
      }
    }
  }
  SetAnsiNistItlVersion(2000, 0);
}

std::string Unable(int type) { return ".\nUnable to Insert Type" + std::to_string(type) + " Record"; }

// A refused choice names what the host gave: with -1 the name, else the number (the name then chooses only an
// item of that field).
TEST(FieldChoice, ARefusalNamesWhatTheHostGave) {
  const std::string nam = "NAM_NM1, NAM_NM2, NAM_NM3, NAM_NM4, NAM_NM5, NAM_NM6, NAM_NM7";
  const struct Case {
    int encoding, type;
    bool newRecord;
    int32_t number;
    const char *name;
    std::string message;
  } cases[] = {
      // Fields the traditional edits do not take, by name.
      {kTraditional, 1, false, -1, "LEN",
       "Error: Type-1 record with supplied record_field_name LEN is invalid" + Unable(1)},
      {kTraditional, 1, false, -1, "CNT",
       "Error: Type-1 record with supplied record_field_name CNT is invalid" + Unable(1)},
      {kTraditional, 2, false, -1, "LEN",
       "Error: Type-2 record with supplied record_field_name LEN is invalid" + Unable(2)},
      {kTraditional, 2, true, -1, "IDC",
       "Error: Type-2 record with supplied record_field_name IDC is invalid" + Unable(2)},
      {kTraditional, 9, false, -1, "LEN",
       "Error: Type-9 record with supplied record_field_name LEN is invalid" + Unable(9)},
      {kTraditional, 14, false, -1, "IDC",
       "Error: Type-14 record with supplied record_field_name IDC is invalid" + Unable(14)},
      {kTraditional, 14, true, -1, "LEN",
       "Error: Type-14 record with supplied record_field_name LEN is invalid" + Unable(14)},
      {kTraditional, 98, true, -1, "IDC",
       "Error: Type-98 record with supplied record_field_name IDC is invalid" + Unable(98)},
      {kTraditional, 4, false, -1, "QQQ", "Error: Type-4 record supplied record_field_name QQQ is invalid"},
      {kTraditional, 4, false, -1, "LEN", "Error: Type-4 record supplied record_field_name LEN is invalid"},
      {kTraditional, 7, false, -1, "imp", "Error: Type-7 record supplied record_field_name imp is invalid"},
      // By number, a name beside it or not.
      {kTraditional, 1, false, 0, "LEN",
       "Error: Type-1 record with record_field_number := 0 is invalid.\nUnable to Insert Type-1 Record"},
      {kTraditional, 2, true, 2, "IDC",
       "Error: Type-2 record with supplied record_field_number 2 number is invalid" + Unable(2)},
      {kTraditional, 14, false, 1, "", "Error: Type-14 record with supplied record_field_number 1 number is invalid" +
                                           Unable(14)},
      {kTraditional, 4, false, 0, "IMP", "Error: Type-4 record supplied record_field_number 0 is invalid"},
      {kTraditional, 8, false, 99, "", "Error: Type-8 record supplied record_field_number 99 is invalid"},
      // XML: a number below 1 in the traditional editor's words; a name as given.
      {kXml, 1, false, 0, "",
       "Error: Type-1 record with record_field_number := 0 is invalid.\nUnable to Insert Type-1 Record"},
      {kXml, 2, false, 0, "NAM_NM1", "Error: Type-2 record with supplied record_field_number 0 number is invalid" +
                                         Unable(2)},
      {kXml, 10, true, -2, "X", "Error: Type-10 record with supplied record_field_number -2 number is invalid" +
                                    Unable(10)},
      {kXml, 4, false, 0, "", "Error: Type-4 record supplied record_field_number 0 is invalid"},
      {kXml, 2, false, -1, "RCC", "Error: Type-2 record field RCC has no element of its own in the XML encoding" +
                                      Unable(2)},
      {kXml, 2, false, -1, "hgt", "Error: Type-2 record field hgt has no element of its own in the XML encoding" +
                                      Unable(2)},
      {kXml, 2, false, -1, "nam", "Error: Type-2 record field nam has no element of its own in the XML encoding; set "
                                  "its items " + nam + " instead" + Unable(2)},
      {kXml, 14, false, -1, "IDC", "Error: Type-14 record field IDC is the record's IDC, which the XML encoding gives "
                                   "when the record is made" + Unable(14)},
      {kXml, 2, false, 32, "HGT", "Error: Type-2 record field 32 has no element of its own in the XML encoding" +
                                      Unable(2)},
      // Beside a number, a name chooses an item of that field alone: another field's items are not offered.
      {kXml, 2, false, 999, "NAM", "Error: Type-2 record field 999 has no element of its own in the XML encoding" +
                                       Unable(2)},
  };
  for (const Case &c : cases) {
    const int32_t held = Fresh(c.encoding, c.type);
    const int32_t idc = c.newRecord ? -1 : held;
    SCOPED_TRACE(std::string(kEncodingName[c.encoding]) + ", Type-" + std::to_string(c.type) + " IDC " +
                 std::to_string(idc) + ", field " + std::to_string(c.number) + " \"" + c.name + "\"");
    const std::string before = Held();
    EXPECT_EQ(InsertRecordTxtField(c.type, idc, c.number, c.name, "7"), 0);
    EXPECT_EQ(LastError(), c.message);
    EXPECT_TRUE(Held() == before) << "the transaction changed";
  }
  SetAnsiNistItlVersion(2000, 0);
}

// An XML edit by a number below 1 (-1 aside) is refused as the traditional editor refuses it, in every type, a
// name beside the number or not.
TEST(FieldChoice, XmlRefusesANumberBelowOneAsTheTraditionalEditorDoes) {
  for (const int type : xmltest::kRecordTypes) {
    for (const int32_t number : {0, -2, INT32_MIN}) {
      for (const char *name : {"", "IDC", "NAM_NM1"}) {
        SCOPED_TRACE("Type-" + std::to_string(type) + ", field " + std::to_string(number) + " \"" + name + "\"");
        std::string message[2];
        for (const int encoding : {kTraditional, kXml}) {
          const int32_t idc = Fresh(encoding, type);
          const std::string before = Held();
          EXPECT_EQ(InsertRecordTxtField(type, idc, number, name, "7"), 0) << kEncodingName[encoding];
          message[encoding] = LastError();
          EXPECT_TRUE(Held() == before) << kEncodingName[encoding] << ": the transaction changed";
        }
        EXPECT_EQ(message[kXml], message[kTraditional]);
        EXPECT_NE(message[kXml].find("record_field_number " + std::string(type == 1 ? ":= " : "") +
                                     std::to_string(number) + " "),
                  std::string::npos)
            << message[kXml];
      }
    }
  }
  SetAnsiNistItlVersion(2000, 0);
}

}  // namespace
