// Every name the XML readers take, given to the XML edit: taken as the edit by the number of the field the
// readers reach under that name (the same result, last error and document afterwards), or refused as that
// edit is, the message naming the name where that edit's names the number.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/clock_text.h"
#include "corvane.h"
#include "xml/xml_edit_helpers.h"
#include "xml_edit_tables.h"

using namespace nisttest;

namespace {

// The held transaction's bytes, the clock's date and time of its making zeroed.
std::string Bytes() {
  return WithoutClock(xmltest::RawHeldBytes());
}

struct Outcome {
  int32_t result;
  std::string error, bytes;
};

// One edit of a fresh record, and what it left.
Outcome EditFresh(int type, int32_t field, const char *name, const char *value) {
  const int32_t idc = xmltest::FreshRecord(type);
  EXPECT_GE(idc, 0) << LastError();
  const int32_t result = InsertRecordTxtField(type, idc, field, name, value);
  return {result, LastError(), Bytes()};
}

// The refusal of the edit by number `field`, naming `name` in the number's place.
std::string NamedAs(std::string message, int field, const std::string &name) {
  const std::string number = " record field " + std::to_string(field) + " ";
  if (const size_t at = message.find(number); at != std::string::npos)
    message.replace(at, number.size(), " record field " + name + " ");
  return message;
}

// The names of a type the readers take, each with the field they reach: the record's field names (a name two
// fields share reaching the first), the names its edits take for a field the dictionary lists under another,
// and the pixel densities' short names.
std::map<std::string, int> ReaderNames(int type, int32_t idc) {
  std::map<std::string, int> names;
  for (int f = 1;; ++f) {
    const char *name = ReadRecordTxtFieldName(type, idc, f);
    if (!name) break;
    names.try_emplace(name, f);
  }
  for (const corvane::XmlFieldRow &row : corvane::XmlWriterTypeOf(type)->rows()) {
    if (row.test != corvane::XmlTest::Or) continue;
    names.try_emplace(row.item, row.field);
    if (row.item2) names.try_emplace(row.item2, row.field);
  }
  if (type == 10 || (type >= 13 && type <= 17) || type == 19 || type == 20) {
    names.try_emplace("HPS", 9);
    names.try_emplace("VPS", 10);
  }
  return names;
}

using XmlEditNames = xmltest::XmlEdit;

}  // namespace

TEST_F(XmlEditNames, EveryNameAReaderTakesEditsAsItsNumber) {
  size_t names = 0, taken = 0;
  for (const int type : xmltest::kRecordTypes) {
    SCOPED_TRACE("Type-" + std::to_string(type));
    const int32_t idc = xmltest::FreshRecord(type);
    ASSERT_GE(idc, 0) << LastError();
    for (const auto &[name, field] : ReaderNames(type, idc)) {
      // Numbers past the named fields reach rows no edit writes: a few of them stand for the rest.
      if (name.find_first_not_of("0123456789") == std::string::npos && field > 999 && field % 1000 != 0) continue;
      SCOPED_TRACE(name + " (field " + std::to_string(field) + ")");
      // A value most fields take, and one the compression fields do.
      const char *value = name == "CGA" || name == "GCA" || name == "BCA" || name == "SCA" ? "NONE" : "7";
      const Outcome byNumber = EditFresh(type, field, "", value);
      const Outcome byName = EditFresh(type, -1, name.c_str(), value);
      ASSERT_EQ(byName.result, byNumber.result) << byName.error;
      EXPECT_EQ(byName.error, NamedAs(byNumber.error, field, name));
      EXPECT_EQ(byName.bytes, byNumber.bytes);
      // And in any case of its letters.
      std::string lower = name;
      for (char &c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (lower != name) {
        const Outcome byLower = EditFresh(type, -1, lower.c_str(), value);
        EXPECT_EQ(byLower.result, byNumber.result) << byLower.error;
        EXPECT_EQ(byLower.bytes, byNumber.bytes);
      }
      ++names;
      if (byNumber.error == kOk) ++taken;
    }
  }
  EXPECT_GT(names, 2000u);
  EXPECT_GT(taken, 300u);
}

// The palm position, as a host reads its name and writes by it.
TEST_F(XmlEditNames, PalmPositionByTheNameTheReaderGives) {
  const int32_t idc = xmltest::FreshRecord(15);
  ASSERT_EQ(idc, 0) << LastError();
  ASSERT_EQ(Text(ReadRecordTxtFieldName(15, idc, 13)), "PLP");
  ASSERT_EQ(InsertRecordTxtField(15, idc, -1, "PLP", "22"), idc) << LastError();
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(Text(ReadRecordTxtField(15, idc, 13, nullptr)), "22");
  EXPECT_EQ(Text(ReadRecordTxtField(15, idc, -1, "FGP")), "22");
}
