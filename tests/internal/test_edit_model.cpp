// Edits replace the transaction's bytes and decode them beside the held transaction: record objects of
// unchanged types keep their addresses, and an edit failing on an allocation changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "alloc_hook.h"
#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"
#include "engine.h"

using namespace nisttest;

namespace {

std::string Bytes() {
  return std::string(reinterpret_cast<const char *>(ReadNISTByteArray()), static_cast<size_t>(ReadSizeOfNISTByteArray()));
}

}  // namespace

TEST(EditModel, FieldEditKeepsTheObjectsOfEveryTypeNewRecordRemakesItsType) {
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(Read(Transaction({{2, "1", Type2("1", {{3, "A"}})}, {14, "2", TaggedRecord(14, {{2, "2"}, {999, "XY"}})}})), 1);
  const corvane::NistRecord *type2 = corvane::NIST.Type(2).List.at(0).get();
  const corvane::NistRecord *type14 = corvane::NIST.Type(14).List.at(0).get();
  const corvane::Bitmap *bitmap = type14->Record_Bitmap.get();

  ASSERT_EQ(InsertRecordTxtField(2, 1, 3, nullptr, "LONGER VALUE"), 1);
  EXPECT_EQ(corvane::NIST.Type(2).List.at(0).get(), type2);
  EXPECT_EQ(corvane::NIST.Type(14).List.at(0).get(), type14);
  EXPECT_EQ(type14->Record_Bitmap.get(), bitmap);
  EXPECT_EQ(Text(ReadRecordTxtField(2, 1, 3, nullptr)), "LONGER VALUE");
  // The kept objects carry the new positions: the image data moved with the longer Type-2 record.
  ASSERT_EQ(ReadSizeOfRecordBinaryField(14, 2), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(ReadRecordBinaryField(14, 2)), 2), "XY");

  // A new Type-2 record: that type's objects are made anew, the others stay.
  ASSERT_EQ(InsertRecordTxtField(2, -1, 3, nullptr, "B"), 3);
  EXPECT_EQ(ReadNumberOfRecords(2), 2);
  EXPECT_EQ(corvane::NIST.Type(14).List.at(0).get(), type14);
  EXPECT_EQ(type14->Record_Bitmap.get(), bitmap);
}

TEST(EditModel, EditFailingOnAnAllocationChangesNothing) {
  SetCorvaneErrorReportMode(0);
  const std::string held = Transaction({{2, "1", Type2("1", {{3, "A"}})}});
  bool fired = true;
  int64_t n = 0;
  for (; fired && n < 100000; ++n) {
    ASSERT_EQ(Read(held), 1);
    allochook::FailAfter(n);
    const int32_t r = InsertRecordTxtField(2, -1, 5, nullptr, "NEW");
    allochook::Disarm();
    fired = allochook::Fired();
    if (r != 0) {
      EXPECT_EQ(Text(ReadRecordTxtField(2, 2, 5, nullptr)), "NEW") << n;
      continue;
    }
    ASSERT_TRUE(fired);
    EXPECT_EQ(Bytes(), held) << n;
    EXPECT_EQ(ReadNumberOfRecords(2), 1) << n;
    EXPECT_EQ(Text(ReadRecordTxtField(2, 1, 3, nullptr)), "A") << n;
  }
  EXPECT_FALSE(fired);
  EXPECT_GT(n, 10);
}
