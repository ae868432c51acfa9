// Traditional records whose IDC is no number ("00" is one, "AB" is not): reached by the IDC that
// ReadIDCofRecord lists, and no edit rewrites another record's content-list entry.
#include <gtest/gtest.h>

#include <string>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"

using nisttest::kOk;
using nisttest::LastError;

namespace {

TEST(IdcsNoNumber, RecordsAreReachedByTheIdcListedAndKeepTheirEntries) {
  using nisttest::Transaction;
  SetCorvaneErrorReportMode(0);
  const std::string bytes = Transaction({{2, "00", nisttest::Type2("00", {{18, "X00"}})},
                                         {2, "AB", nisttest::Type2("AB", {{18, "XAB"}})}});
  ASSERT_EQ(nisttest::Read(bytes), 1);
  EXPECT_EQ(LastError(), kOk);  // the list and the record give the same IDC
  ASSERT_EQ(ReadNumberOfRecords(2), 2);
  EXPECT_EQ(ReadIDCofRecord(2, 1), 0);
  EXPECT_EQ(ReadIDCofRecord(2, 2), 1);
  EXPECT_EQ(nisttest::Text(ReadRecordTxtField(2, 1, 18, "")), "XAB");
  EXPECT_EQ(InsertRecordTxtField(2, 1, 18, "", "YAB"), 1);
  EXPECT_EQ(nisttest::Text(ReadRecordTxtField(2, 1, 18, "")), "YAB");

  // Deleting IDC 0 leaves the "AB" entry as 1.003 lists it, and its record is still read.
  EXPECT_EQ(DeleteRecord(2, 0), 1);
  EXPECT_EQ(LastError(), kOk);
  const std::string held(reinterpret_cast<const char *>(ReadNISTByteArray()), static_cast<size_t>(ReadSizeOfNISTByteArray()));
  EXPECT_NE(held.find(std::string("2") + nisttest::US + "AB"), std::string::npos);
  ASSERT_EQ(ReadNumberOfRecords(2), 1);
  EXPECT_EQ(ReadIDCofRecord(2, 1), 1);
  EXPECT_EQ(nisttest::Text(ReadRecordTxtField(2, 1, 18, "")), "YAB");
  EXPECT_EQ(DeleteRecord(2, 1), 1);
  EXPECT_EQ(CheckIfRecordTypeExists(2), 0);

  // A new record passes the IDC that "AB" stands for, so that both stay reachable.
  ASSERT_EQ(nisttest::Read(bytes), 1);
  EXPECT_EQ(InsertRecordTxtField(2, -1, 18, "", "NEW"), 2);
  EXPECT_EQ(nisttest::Text(ReadRecordTxtField(2, 1, 18, "")), "XAB");
  EXPECT_EQ(nisttest::Text(ReadRecordTxtField(2, 2, 18, "")), "NEW");

  // The read's warning shows the list's IDC as written.
  EXPECT_EQ(nisttest::ReadMessages(Transaction({{2, "AB", nisttest::Type2("7")}})), nisttest::IdcMismatch("2", "7", "AB"));
}

}  // namespace
