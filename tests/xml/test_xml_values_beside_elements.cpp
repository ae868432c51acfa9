// Every field and item an edit writes, of every record type, read again where the element that holds the
// value has a sibling element beside it, or holds elements in place of its text or beside it: a sibling is no
// part of the value; elements in the element read as their texts joined with ", ", never run together. An edit
// then reads back as written, or is refused with the document unchanged; beside text it is always refused, as
// it would drop the elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "xml_builder.h"
#include "xml_edit_helpers.h"

using namespace xmltest;
using nisttest::kOk;
using nisttest::LastError;

namespace {

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string Replaced(std::string text, const std::string &what, const std::string &with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

struct Selection {
  int type, field;
  std::string item;
};

// The document with the value's element changed, read; then an edit of the same field, which must read back
// or be refused with the document unchanged.
void ExpectVariant(const Selection &s, const std::string &document, const std::string &expected, const std::string &value,
                   const char *what, std::vector<std::string> &written, bool refused = false) {
  SCOPED_TRACE(what);
  ASSERT_EQ(ReadXml(document), 1) << LastError();
  const std::string read = Field(s.type, 0, s.field);
  EXPECT_EQ(read, expected);
  const std::string before = RawHeldBytes();
  const int32_t result = InsertRecordTxtField(s.type, 0, s.field, s.item.c_str(), value.c_str());
  if (refused) {
    const std::string n = std::to_string(s.type);
    EXPECT_EQ(LastError(), "Error: Type-" + n + " record field " + std::to_string(s.field) +
                               " is made of elements and cannot be set as one text.\nUnable to Insert Type" + n + " Record");
  }
  if (LastError() != kOk) {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(RawHeldBytes(), before);
    return;
  }
  written.push_back(RawHeldBytes());
  const std::string now = Field(s.type, 0, s.field);
  EXPECT_NE(now.find(value), std::string::npos) << now;
  EXPECT_EQ(now.find(", " + value + ", A1"), std::string::npos) << now;
}

TEST(XmlValuesBesideElements, EveryWrittenFieldOfEveryType) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 1);
  int checked = 0;
  std::vector<std::string> documents;  // every document an edit wrote, judged by the strict parser at the end
  for (int type : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(FirstRecordOfType(type), 0) << LastError();
    const std::string start = HeldBytes();
    int n = 0;
    std::vector<int> named;  // the fields the record's table names
    for (int field = 3; field <= 999; ++field)
      if (const char *name = ReadRecordTxtFieldName(type, 0, field); name && *name && std::to_string(field) != name)
        named.push_back(field);
    for (const int field : named) {
      std::vector<Selection> selections = {{type, field, ""}};
      for (size_t i = 0; i < selections.size(); ++i) {
        const Selection s = selections[i];
        SCOPED_TRACE(std::to_string(type) + "." + std::to_string(field) + " " + s.item);
        ASSERT_EQ(ReadXml(start), 1);
        const std::string value = "8" + std::to_string(60000 + ++n);
        if (InsertRecordTxtField(type, 0, field, s.item.c_str(), value.c_str()) == 0 && LastError() != kOk) {
          if (s.item.empty())
            for (const std::string &item : ItemsNamed(LastError())) selections.push_back({type, field, item});
          continue;
        }
        const std::string written = RawHeldBytes();
        documents.push_back(written);
        const std::string text = ">" + value + "<";
        if (Count(written, text) != 1) continue;  // written in more than one place
        ASSERT_EQ(ReadXml(written), 1);
        const std::string base = Field(type, 0, field);
        if (base.find(value) == std::string::npos) continue;  // a value the field does not show as written
        const size_t end = written.find('>', written.find(text) + text.size());
        std::string sibling = written;
        sibling.insert(end + 1, "<nc:SweepSibling>S1</nc:SweepSibling>");
        const std::string again = "7" + std::to_string(60000 + n);
        ExpectVariant(s, sibling, base, again, "a sibling beside it", documents);
        const std::string children = Replaced(written, text, "><nc:SweepA>A1</nc:SweepA><nc:SweepB>B1</nc:SweepB><");
        ExpectVariant(s, children, Replaced(base, value, "A1, B1"), again, "elements in place of its text", documents);
        const std::string repeated = Replaced(written, text, "><nc:SweepA>A1</nc:SweepA><nc:SweepA>A2</nc:SweepA><");
        ExpectVariant(s, repeated, Replaced(base, value, "A1"), again, "a repeating element in place of its text", documents);
        const std::string beside = Replaced(written, text, ">" + value + "<nc:SweepA>A1</nc:SweepA><");
        ExpectVariant(s, beside, Replaced(base, value, value + ", A1"), again, "text beside an element", documents, true);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 100);
  // One strict parser run per few hundred documents: one per document took minutes.
  for (size_t from = 0; from < documents.size(); from += 400) {
    const std::vector<std::string> batch(documents.begin() + static_cast<long>(from),
                                         documents.begin() + static_cast<long>(std::min(from + 400, documents.size())));
    EXPECT_STRICT_XML(batch);
  }
  SetAnsiNistItlVersion(2000, 0);
}

}  // namespace
