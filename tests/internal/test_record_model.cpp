// The record model: memory in proportion to what a transaction holds, field positions, and a read that
// fails on an allocation leaving the held transaction in place.
#include <gtest/gtest.h>

#include <string>

#include "alloc_hook.h"
#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"
#include "engine.h"

using namespace nisttest;

namespace {

// Bytes the library holds after reading `bytes`, beyond what it held with a small transaction of the
// same record types loaded (so that dictionaries built once per process are not counted).
int64_t HeldAfterRead(const std::string &bytes, const std::string &warmup) {
  EXPECT_EQ(Read(warmup), 1);
  const int64_t before = allochook::LiveBytes();
  Read(bytes);
  return allochook::LiveBytes() - before;
}

std::string Type1With(const std::string &cnt) { return TaggedRecord(1, {{2, "0502"}, {3, cnt}}); }

}  // namespace

TEST(RecordModel, MemoryFollowsWhatRecordsHoldNotTheirHighestFieldNumber) {
  SetCorvaneErrorReportMode(0);
  struct Case {
    int type, field;
  } cases[] = {{2, 16383}, {10, 998}, {99, 998}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    const std::string T = std::to_string(c.type);
    const std::string warmup = Transaction({{c.type, "1", TaggedRecord(c.type, {{2, "1"}, {c.field, "A"}})}});

    // 2000 records, each holding only its length and its highest field.
    std::vector<Record> records;
    for (int k = 0; k < 2000; ++k) records.push_back({c.type, "1", TaggedRecord(c.type, {{c.field, "A"}})});
    const std::string many = Transaction(records);
    EXPECT_LE(HeldAfterRead(many, warmup), 64 * static_cast<int64_t>(many.size()) + 65536);
    EXPECT_EQ(ReadNumberOfRecords(c.type), 2000);

    // A content list naming one record again and again: a length of 0 would leave the cursor on the record,
    // every entry reading it once more; the read stops in it.
    std::string cnt = "1" + std::string(1, US) + "9999";
    for (int k = 0; k < 9999; ++k) cnt += std::string(1, RS) + T + US + "1";
    const std::string zeroLength = T + ".001:0" + GS + T + "." + std::to_string(c.field) + ":" + FS;
    const std::string repeated = Type1With(cnt) + zeroLength;
    EXPECT_LE(HeldAfterRead(repeated, warmup), 64 * static_cast<int64_t>(repeated.size()) + 65536);
    EXPECT_EQ(ReadNumberOfRecords(c.type), 1);
    EXPECT_EQ(Text(ReadRecordTxtField(c.type, 1, 1, nullptr)), "0");  // no IDC reads as 1
  }
}

TEST(RecordModel, SmallTextRecordsStaySmall) {
  SetCorvaneErrorReportMode(0);
  auto type2 = [](int k) {
    return TaggedRecord(2, {{2, std::to_string(k)}, {3, "DOE,JOHN"}, {4, "19700101"}, {5, "M"}});
  };
  const std::string warmup = Transaction({{2, "1", type2(1)}});
  std::vector<Record> records;
  for (int k = 1; k <= 10000; ++k) records.push_back({2, std::to_string(k), type2(k)});
  const int64_t held = HeldAfterRead(Transaction(records), warmup);
  const int64_t block = static_cast<int64_t>(corvane::NIST.Buffer.capacity());
  EXPECT_LE((held - block) / 10000, 512);
  EXPECT_EQ(Text(ReadRecordTxtField(2, 7777, 3, nullptr)), "DOE,JOHN");
}

TEST(RecordModel, FieldPositionsOfPresentAndAbsentFields) {
  SetCorvaneErrorReportMode(0);
  const std::string rec = TaggedRecord(10, {{2, "1"}, {5, "abc"}, {9, "de"}});
  const std::string t = Transaction({{10, "1", rec}});
  ASSERT_EQ(Read(t), 1);
  const corvane::NistRecord &r = *corvane::NIST.Type(10).List.at(0);
  const int32_t start = static_cast<int32_t>(t.size() - rec.size());
  auto at = [&](const std::string &s) { return start + static_cast<int32_t>(rec.find(s)); };
  const int32_t v5 = at("abc"), v9 = at("de");
  struct Case {
    int field;
    int32_t begin, end;
  } cases[] = {
      {5, v5, v5 + 4},            // a value and its separator
      {6, v5 + 4, v5 + 4},        // absent: empty at the end of the field before it
      {9, v9, v9 + 3},            // the last field, ended by FS
      {500, v9 + 3, v9 + 3},      // beyond the last field
      {0, 0, 0},                  // before the first field
  };
  for (const Case &c : cases) {
    EXPECT_EQ(corvane::FieldBeginPosition(r, c.field), c.begin) << c.field;
    EXPECT_EQ(corvane::FieldEndPosition(r, c.field), c.end) << c.field;
  }
}

TEST(RecordModel, ReadFailingOnAnAllocationKeepsTheHeldTransaction) {
  SetCorvaneErrorReportMode(0);
  const std::string held = Transaction({{2, "1", Type2("1", {{3, "HELD"}})}});
  std::vector<Record> records = {{2, "1", Type2("1", {{3, "NEW"}})}};
  records.push_back({9, "2", TaggedRecord(9, {{2, "2"}, {3, "0"}, {4, "S"}, {10, "1"}, {12, "1" + std::string(1, US) + "01000100090" + US + "60" + US + "A"}})});
  records.push_back({14, "2", TaggedRecord(14, {{2, "2"}, {6, "2"}, {7, "2"}, {999, "XXXX"}})});
  const std::string incoming = Transaction(records);

  // Fail each allocation of the read in turn, until the read needs no more than were allowed.
  bool fired = true;
  int64_t n = 0;
  for (; fired && n < 100000; ++n) {
    ASSERT_EQ(Read(held), 1);
    const int32_t heldLength = corvane::NIST.Buffer_Length;
    std::vector<uint8_t> copy(incoming.begin(), incoming.end());
    allochook::FailAfter(n);
    const int32_t r = ReadNISTFromMemory(copy.data(), static_cast<int32_t>(copy.size()));
    allochook::Disarm();
    fired = allochook::Fired();
    if (r == 1) {
      // Only a failure that loses nothing may pass unnoticed (a spare capacity kept, say).
      EXPECT_EQ(Text(ReadRecordTxtField(2, 1, 3, nullptr)), "NEW") << n;
      EXPECT_EQ(Text(ReadRecordTxtField(9, 2, 12, nullptr)).size(), 18u) << n;
      EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 2), 4) << n;
      continue;
    }
    ASSERT_TRUE(fired);
    const std::string message = LastError();
    EXPECT_TRUE(message == "Error: internal failure: std::bad_alloc" || message == "Error: malloc for buffer failed")
        << n << ": " << message;
    EXPECT_EQ(corvane::NIST.Buffer_Length, heldLength) << n;
    EXPECT_EQ(ReadNumberOfRecords(2), 1) << n;
    EXPECT_EQ(CheckIfRecordTypeExists(14), 0) << n;
    EXPECT_EQ(Text(ReadRecordTxtField(2, 1, 3, nullptr)), "HELD") << n;
  }
  EXPECT_FALSE(fired);
  EXPECT_GT(n, 10);  // the read made that many allocations, each failed once
}
