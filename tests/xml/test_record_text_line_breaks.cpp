// A value holding a line break in the whole-record text: the text is still every field's "mnemonic,value" and LF
// in field order, so the value's own LF gives the text one line more than the record type has fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/capi_helpers.h"
#include "corvane.h"

namespace {

using nisttest::kOk;
using nisttest::LastError;
using nisttest::Text;

}  // namespace

TEST(RecordTextLineBreaks, AValueOnTwoLinesGivesTheTextALineMoreThanFields) {
  const std::string address = "1 MAIN ST\nSPRINGFIELD", oneLine = "1 MAIN ST SPRINGFIELD";
  for (const int encoding : {0, 1}) {
    SCOPED_TRACE(encoding == 1 ? "XML" : "traditional");
    SetCorvaneErrorReportMode(0);
    SetAnsiNistItlVersion(2011, encoding);
    ASSERT_EQ(CreateNewNISTFile(), 1) << LastError();
    const int32_t idc = InsertRecordTxtField(2, -1, 4, "", oneLine.c_str());
    ASSERT_EQ(LastError(), kOk);
    const std::string flat = Text(ReadRecordExportedTxtFields(2, idc));
    // One line a field: the last line is the last field's.
    const auto fields = static_cast<int32_t>(std::count(flat.begin(), flat.end(), '\n'));
    EXPECT_NE(ReadRecordTxtFieldName(2, idc, fields), nullptr);
    EXPECT_EQ(ReadRecordTxtFieldName(2, idc, fields + 1), nullptr);
    InsertRecordTxtField(2, idc, 4, "", address.c_str());
    ASSERT_EQ(LastError(), kOk);
    ASSERT_EQ(Text(ReadRecordTxtField(2, idc, 4, "")), address);
    const std::string text = Text(ReadRecordExportedTxtFields(2, idc));
    const std::string line = Text(ReadRecordTxtFieldName(2, idc, 4)) + ",";
    std::string expected = flat;
    expected.replace(flat.find("\n" + line + oneLine + "\n") + 1 + line.size(), oneLine.size(), address);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), fields + 1);
  }
}
