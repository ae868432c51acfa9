// Every writing row of the XML field tables of Types 1 to 9 read back: a value written through the row is
// what the XML reader gives for the row's field once the transaction is read again.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "corvane.h"
#include "xml_edit_tables.h"

using namespace nisttest;

namespace {

std::string HeldBytes() {
  const int32_t size = ReadSizeOfNISTByteArray();
  const uint8_t *bytes = ReadNISTByteArray();
  return bytes ? std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(size)) : "";
}

std::string Upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Rows whose value the reader does not give back under the row's field, and why.
struct WriteOnly {
  int type;
  const char *item;
  const char *reason;
};
const std::vector<WriteOnly> kWriteOnly = {};

bool IsWriteOnly(int type, const char *item) {
  for (const WriteOnly &w : kWriteOnly)
    if (w.type == type && std::string(w.item) == item) return true;
  return false;
}

}  // namespace

TEST(XmlEditRows, EveryWritingRowReadsBack) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 1);
  ASSERT_EQ(CreateNewNISTFile(), 1);
  if (Read(HeldBytes()) != 1) {
    SetAnsiNistItlVersion(2000, 0);
    GTEST_SKIP() << "the XML reader is not in this build yet";
  }
  std::set<int> unread;
  int checked = 0;
  for (int type = 1; type <= 9; ++type) {
    const auto rows = corvane::XmlWriterTypeOf(type)->rows();
    for (size_t i = 0; i < rows.size(); ++i) {
      const corvane::XmlFieldRow &row = rows[i];
      if (!row.path || IsWriteOnly(type, row.item)) continue;
      SCOPED_TRACE("Type-" + std::to_string(type) + " row " + std::to_string(i) + " (" + row.item + ")");
      ASSERT_EQ(corvane::SelectXmlFieldRow(rows, row.field, Upper(row.item), row.item), &row);
      ASSERT_EQ(CreateNewNISTFile(), 1);
      const std::string value = "V" + std::to_string(type) + "R" + std::to_string(i);
      int idc = 0;
      if (row.fingerPosition) {  // the slots live in the image element that image data brings
        ASSERT_EQ(InsertRecordBinaryFieldFromMemory(type, -1, reinterpret_cast<const uint8_t *>("abc"), 3, "NONE", 0, 1, 1), 0);
        EXPECT_EQ(InsertRecordTxtField(type, 0, row.field, row.item, value.c_str()), 0);
      } else {
        EXPECT_EQ(InsertRecordTxtField(type, type == 1 ? 0 : -1, row.field, row.item, value.c_str()), 0) << LastError();
      }
      ASSERT_EQ(Read(HeldBytes()), 1) << LastError();
      if (type != 1 && (CheckIfRecordTypeExists(type) == 0 || ReadNumberOfRecords(type) != 1)) {
        unread.insert(type);
        continue;
      }
      const char *read = ReadRecordTxtField(type, idc, row.field, nullptr);
      EXPECT_NE(Text(read).find(value), std::string::npos) << "read: " << Text(read) << " " << LastError();
      ++checked;
    }
  }
  SetAnsiNistItlVersion(2000, 0);
  if (!unread.empty()) {
    std::string types;
    for (int t : unread) types += " " + std::to_string(t);
    GTEST_SKIP() << checked << " rows checked; no reader yet for Types" << types;
  }
}
