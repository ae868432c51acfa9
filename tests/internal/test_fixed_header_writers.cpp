// The record writers of Types 3 to 8 called directly: a new record appended with its content-list entry, a
// listed record replaced whole in place, the header items laid out one by one, and every refusal
// leaving the transaction's bytes as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"
#include "engine.h"
#include "traditional/byte_walk.h"
#include "traditional/fixed_header_records.h"
#include "writers.h"

using namespace nisttest;

namespace {

// An empty string is passed as a null pointer, so tests using "" take the nil-data path. IDC -1
// asks for a new record.
int32_t Write(int type, int32_t idc, const std::string &data, int32_t code, int32_t width, int32_t height) {
  return corvane::InsertFixedHeaderRecordBinaryFieldFromMemory(
      type, idc, data.empty() ? nullptr : reinterpret_cast<const uint8_t *>(data.data()),
      static_cast<int32_t>(data.size()), code, width, height);
}

std::string Field(int type, int idc, int number) { return Text(ReadRecordTxtField(type, idc, number, nullptr)); }

// "<nil>" tells absent data apart from empty data.
std::string BinaryField(int type, int idc) {
  const uint8_t *p = ReadRecordBinaryField(type, idc);
  const int32_t n = ReadSizeOfRecordBinaryField(type, idc);
  return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(n)) : std::string("<nil>");
}

// A single Type-2 record with IDC 1, so the first new record in the tests below takes IDC 2.
const Record kType2{2, "1", Type2("1", {{30, "DOE"}})};

class FixedHeaderWriter : public testing::Test {
 protected:
  void SetUp() override {
    SetCorvaneErrorReportMode(0);
    // Every test writes in the 2000 format in quiet mode.
    SetAnsiNistItlVersion(2000, 0);
  }
};

TEST_F(FixedHeaderWriter, AppendsARecordOfEveryTypeWithItsContentListEntry) {
  const std::string data = "IMAGE DATA";
  for (int type = 3; type <= 8; ++type) {
    SCOPED_TRACE(type);
    ASSERT_EQ(Read(Transaction({kType2})), 1);
    // The call answers the IDC given to the new record: 2, the next after kType2's 1.
    ASSERT_EQ(Write(type, -1, data, 1, 500, 400), 2);
    EXPECT_EQ(LastError(), kOk);
    const std::string held = HeldBytes();
    // The held bytes must equal the builder's transaction with the record appended and its
    // content-list entry, and the walker must find no problem in them.
    EXPECT_EQ(held, Transaction({kType2, {type, "2", WrittenRecord(type, 2, data, 1, 500, 400)}}));
    const Walked w = Walk(held);
    EXPECT_TRUE(w.problems.empty()) << w.problems.front();
    // The re-decode shows the new record.
    ASSERT_EQ(ReadNumberOfRecords(type), 1);
    EXPECT_EQ(ReadIDCofRecord(type, 1), 2);
    EXPECT_EQ(BinaryField(type, 2), data);
    // Field 1 is the record's length, for example FixedHeaderSize(type) + 10 for the 10 data
    // bytes.
    EXPECT_EQ(Field(type, 2, 1), std::to_string(FixedHeaderSize(type) + data.size()));
    // Type-7 keeps width and height in fields 7 and 8; the other types keep them in fields 6 and
    // 7.
    const int hll = type == 7 ? 7 : 6;
    EXPECT_EQ(Field(type, 2, hll), "500");
    EXPECT_EQ(Field(type, 2, hll + 1), "400");
    EXPECT_EQ(Field(type, 2, 4), type == 7 ? "0" : type == 8 ? "1" : "0,255,255,255,255,255");  // SRT the code
  }
}

TEST_F(FixedHeaderWriter, ANewRecordComesLastAndTakesTheNextIdcWhateverWasAsked) {
  const Record type4{4, "3", FixedRecord(4, Bytes({3, 1, 2, 255, 255, 255, 255, 255, 0}), "OLD")};
  for (int32_t asked : {-1, 0, 7, 200}) {
    SCOPED_TRACE(asked);
    ASSERT_EQ(Read(Transaction({kType2, type4})), 1);
    // Whichever IDC is asked, the new record is appended last and takes 4, one past the 3 already
    // held.
    ASSERT_EQ(Write(4, asked, "NEW", 2, 10, 20), 4);
    EXPECT_EQ(HeldBytes(), Transaction({kType2, type4, {4, "4", WrittenRecord(4, 4, "NEW", 2, 10, 20)}}));
    EXPECT_EQ(ReadNumberOfRecords(4), 2);
    EXPECT_EQ(BinaryField(4, 3), "OLD");
    EXPECT_EQ(BinaryField(4, 4), "NEW");
  }
}

TEST_F(FixedHeaderWriter, AListedRecordKeepsItsPlaceAndTheHeaderItemsTheCallDoesNotGive) {
  // Type-4 with IMP 1, FGP 2 and ISR 0, between two other records.
  const Record old4{4, "2", FixedRecord(4, Bytes({2, 1, 2, 255, 255, 255, 255, 255, 0, 0, 3, 0, 4, 1}), "OLD IMAGE")};
  const Record type14{14, "3", TaggedRecordWithData(14, {{2, "3"}}, "XY")};
  for (int type = 3; type <= 8; ++type) {
    SCOPED_TRACE(type);
    // For types other than 4, the header bytes after the IDC are filler that the replacement must
    // overwrite or keep as ReplacedRecord says.
    const Record old{type, "2", FixedRecord(type, Bytes({2, 9, 9, 9, 9, 9, 9, 9}), "OLD IMAGE")};
    const Record &held = type == 4 ? old4 : old;
    ASSERT_EQ(Read(Transaction({kType2, held, type14})), 1);
    std::string record = held.bytes;
    // A longer and then a shorter data block, each applied to the record as the previous write
    // left it, so both growing and shrinking in place are checked.
    for (const std::string &data : {std::string("A LONGER NEW IMAGE"), std::string("S")}) {
      ASSERT_EQ(Write(type, 2, data, 1, 640, 480), 2);
      EXPECT_EQ(LastError(), kOk);
      record = ReplacedRecord(type, record, data, 1, 640, 480);
      EXPECT_EQ(HeldBytes(), Transaction({kType2, {type, "2", record}, type14}));
      EXPECT_EQ(BinaryField(type, 2), data);
      // The Type-14 record after the replaced one must still read its own data, so the offsets
      // after the replaced record are correct.
      EXPECT_EQ(BinaryField(14, 3), "XY");
      EXPECT_EQ(ReadNumberOfRecords(type), 1);
    }
  }
  // The header items the call does not give read as before.
  ASSERT_EQ(Read(Transaction({kType2, old4, type14})), 1);
  ASSERT_EQ(Write(4, 2, "N", 1, 1, 1), 2);
  EXPECT_EQ(Field(4, 2, 3), "1");
  EXPECT_EQ(Field(4, 2, 4), "2,255,255,255,255,255");
  EXPECT_EQ(Field(4, 2, 5), "0");
}

// Nil or empty data for a listed record is refused, bytes unchanged.
TEST_F(FixedHeaderWriter, NoDataForAListedRecordIsRefused) {
  const std::string held = Transaction({kType2, {4, "2", FixedRecord(4, Bytes({2, 1, 2}), "IMG")}});
  const uint8_t byte = 7;
  // A zero size is refused with a null pointer and with a valid one alike.
  for (const uint8_t *data : {static_cast<const uint8_t *>(nullptr), &byte}) {
    ASSERT_EQ(Read(held), 1);
    EXPECT_EQ(corvane::InsertFixedHeaderRecordBinaryFieldFromMemory(4, 2, data, 0, 1, 1, 1), 0);
    EXPECT_NE(LastError().find("Unable to Insert Type4 Record"), std::string::npos) << LastError();
    EXPECT_EQ(HeldBytes(), held);
  }
}

// A code, width or height the header's bytes cannot hold is refused, bytes unchanged; the largest values they
// hold are written exactly, and the Type-8 SRT holds the code given.
TEST_F(FixedHeaderWriter, HeaderValuesBeyondTheirBytesAreRefused) {
  struct Case {
    int type;
    int32_t code, width, height;
  };
  // Each case has one value its bytes cannot hold. Code -1 and 258 lie outside one byte, width
  // 70000 and height 65536 outside two bytes, and width -1 is negative.
  for (const Case &c :
       std::vector<Case>{{3, -1, 100, 1}, {5, 258, 65535, 1}, {7, 0, 70000, 1}, {8, 4, 1, 65536}, {4, 0, -1, 1}}) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(Read(Transaction({kType2})), 1);
    const std::string before = HeldBytes();
    EXPECT_EQ(Write(c.type, -1, "D", c.code, c.width, c.height), 0);
    EXPECT_NE(LastError().find("Unable to Insert Type" + std::to_string(c.type) + " Record"), std::string::npos);
    EXPECT_EQ(HeldBytes(), before);
  }
  ASSERT_EQ(Read(Transaction({kType2})), 1);
  // The largest values that fit: code 255 in its byte and width 65535 in two bytes, with height
  // 400 beside them.
  ASSERT_EQ(Write(3, -1, "D", 255, 65535, 400), 2);
  // The new Type-3 record is the last 19 bytes: its header plus the single data byte "D".
  const std::string r3 = HeldBytes().substr(HeldBytes().size() - 19);
  // Within that record, bytes 13 to 17 hold the width, the height (0x0190 is 400) and the code, in
  // that order.
  EXPECT_EQ(r3.substr(13, 5), Bytes({0xFF, 0xFF, 0x01, 0x90, 255}));
  ASSERT_EQ(Write(8, -1, "D", 1, 1, 1), 3);
  // The Type-8 record is the last 13 bytes; its header byte at offset 6 holds the code 1.
  EXPECT_EQ(HeldBytes()[HeldBytes().size() - 13 + 6], 1);
  EXPECT_EQ(Field(8, 3, 4), "1");
}

TEST_F(FixedHeaderWriter, NilDataWritesAHeaderOnlyRecord) {
  for (int type = 3; type <= 8; ++type) {
    SCOPED_TRACE(type);
    ASSERT_EQ(Read(Transaction({kType2})), 1);
    // Nil data counts as absent, whatever size comes with it.
    for (int32_t size : {0, 5, -3}) {
      ASSERT_EQ(Read(Transaction({kType2})), 1);
      EXPECT_EQ(corvane::InsertFixedHeaderRecordBinaryFieldFromMemory(type, -1, nullptr, size, 1, 2, 3), 2);
      const std::string held = HeldBytes();
      EXPECT_EQ(held, Transaction({kType2, {type, "2", WrittenRecord(type, 2, "", 1, 2, 3)}}));
      // The first four header bytes, the record length, equal the header size alone because
      // nothing follows it.
      EXPECT_EQ(held.substr(held.size() - static_cast<size_t>(FixedHeaderSize(type)), 4),
                BigEndian(static_cast<uint64_t>(FixedHeaderSize(type)), 4));
    }
  }
}

TEST_F(FixedHeaderWriter, AnIdcAbove255IsRefusedBeforeAnythingChanges) {
  const std::string held = Transaction({{2, "255", Type2("255")}});
  for (int type = 3; type <= 8; ++type) {
    SCOPED_TRACE(type);
    ASSERT_EQ(Read(held), 1);
    // With IDC 255 held, the next IDC would be 256. Even when 3 is asked, the call refuses with
    // 256 and creates no record of the type.
    for (int32_t asked : {-1, 256, 3}) {
      EXPECT_EQ(Write(type, asked, "DATA", 1, 1, 1), 0);
      EXPECT_EQ(LastError(), IdcTooLarge(type, 256));
      EXPECT_EQ(HeldBytes(), held);
      EXPECT_EQ(CheckIfRecordTypeExists(type), 0);
    }
  }
  // 255 itself fits.
  ASSERT_EQ(Read(Transaction({{2, "254", Type2("254")}})), 1);
  // With 254 held, the next IDC is 255, the largest the byte holds.
  EXPECT_EQ(Write(4, -1, "DATA", 1, 1, 1), 255);
  EXPECT_EQ(BinaryField(4, 255), "DATA");
}

TEST_F(FixedHeaderWriter, AListedRecordMissingFromTheTypesListGivesMinusOne) {
  // Listed as Type-4 IDC 1, while the record's own IDC byte says 2.
  const std::string held = Transaction({kType2, {4, "1", FixedRecord(4, Bytes({2, 1}), "IMG")}});
  ASSERT_EQ(Read(held), 1);
  ASSERT_EQ(ReadNumberOfRecords(4), 1);
  // The record is looked up by its own IDC byte, so the listed IDC 1 is not found and the call
  // answers -1 rather than 0.
  EXPECT_EQ(Write(4, 1, "NEW", 1, 1, 1), -1);
  EXPECT_EQ(LastError(), RecordNotFound(4, 1));
  EXPECT_EQ(HeldBytes(), held);
  // A listed IDC above 255 is missing the same way (its record's byte cannot hold it).
  const std::string big = Transaction({kType2, {8, "300", FixedRecord(8, Bytes({300 & 0xFF}), "SIG")}});
  ASSERT_EQ(Read(big), 1);
  EXPECT_EQ(Write(8, 300, "NEW", 1, 1, 1), -1);
  EXPECT_EQ(LastError(), RecordNotFound(8, 300));
  EXPECT_EQ(HeldBytes(), big);
}

TEST_F(FixedHeaderWriter, NegativeSizesAndHugeTotalsAreRefused) {
  const std::string held = Transaction({kType2, {4, "2", FixedRecord(4, Bytes({2}), "IMG")}});
  const uint8_t byte = 7;
  for (int32_t idc : {-1, 2}) {
    SCOPED_TRACE(idc);
    ASSERT_EQ(Read(held), 1);
    EXPECT_EQ(corvane::InsertFixedHeaderRecordBinaryFieldFromMemory(4, idc, &byte, -1, 1, 1, 1), 0);
    EXPECT_EQ(LastError(), "Error: image data size -1 is invalid.");
    EXPECT_EQ(HeldBytes(), held);
    // The transaction would pass 2^31 - 1 bytes: refused before any byte of the data is read.
    const int32_t huge = std::numeric_limits<int32_t>::max() - 20;
    EXPECT_EQ(corvane::InsertFixedHeaderRecordBinaryFieldFromMemory(4, idc, &byte, huge, 1, 1, 1), 0);
    EXPECT_EQ(LastError(), "Error: malloc for buffer_new failed");
    EXPECT_EQ(HeldBytes(), held);
    EXPECT_EQ(BinaryField(4, 2), "IMG");
  }
}

TEST_F(FixedHeaderWriter, ATruncatedRecordIsReplacedByExactlyTheNewRecord) {
  // The last record says 1000 bytes; the transaction ends 5 bytes after its header.
  const std::string old = FixedRecord(3, Bytes({2, 1, 2}), "ABCDE", 1000);
  ASSERT_EQ(Read(Transaction({kType2, {3, "2", old}})), 1);
  ASSERT_EQ(BinaryField(3, 2), "ABCDE");
  ASSERT_EQ(Write(3, 2, "NEW DATA", 1, 2, 3), 2);
  // The new transaction must end exactly with the replacement record, without bytes taken from the
  // declared 1000.
  EXPECT_EQ(HeldBytes(), Transaction({kType2, {3, "2", ReplacedRecord(3, old, "NEW DATA", 1, 2, 3)}}));
  EXPECT_EQ(BinaryField(3, 2), "NEW DATA");
}

TEST_F(FixedHeaderWriter, DataFromTheHeldTransactionItself) {
  const std::string image(300, 'Q');
  ASSERT_EQ(Read(Transaction({kType2, {4, "2", FixedRecord(4, Bytes({2}), image)}})), 1);
  const uint8_t *own = ReadRecordBinaryField(4, 2);
  ASSERT_NE(own, nullptr);
  // A new record copied from the held bytes, then the record replaced by its own data.
  ASSERT_EQ(corvane::InsertFixedHeaderRecordBinaryFieldFromMemory(4, -1, own, 300, 1, 1, 1), 3);
  EXPECT_EQ(BinaryField(4, 3), image);
  // The pointer is taken again after the insert rather than reusing the one from before it.
  own = ReadRecordBinaryField(4, 2);
  // Bytes 100 to 299 of record 2's own data become its new data, 200 Q's.
  ASSERT_EQ(corvane::InsertFixedHeaderRecordBinaryFieldFromMemory(4, 2, own + 100, 200, 1, 1, 1), 2);
  EXPECT_EQ(BinaryField(4, 2), std::string(200, 'Q'));
  const Walked w = Walk(HeldBytes());
  EXPECT_TRUE(w.problems.empty()) << w.problems.front();
}

TEST_F(FixedHeaderWriter, TheNamedWritersAreTheTypesOwn) {
  using Writer = int32_t (*)(int32_t, const uint8_t *, int32_t, int32_t, int32_t, int32_t);
  const Writer writers[] = {
      corvane::InsertType3RecordBinaryFieldFromMemory, corvane::InsertType4RecordBinaryFieldFromMemory,
      corvane::InsertType5RecordBinaryFieldFromMemory, corvane::InsertType6RecordBinaryFieldFromMemory,
      corvane::InsertType7RecordBinaryFieldFromMemory, corvane::InsertType8RecordBinaryFieldFromMemory};
  ASSERT_EQ(Read(Transaction({kType2})), 1);
  const uint8_t data[] = {1, 2, 3};
  // The writers are indexed by type minus 3, and each append takes the next IDC: Type-3 gets 2,
  // and so on up to Type-8, which gets 7, that is type - 1.
  for (int type = 3; type <= 8; ++type) EXPECT_EQ(writers[type - 3](-1, data, 3, 0, 0, 0), type - 1);
  for (int type = 3; type <= 8; ++type) EXPECT_EQ(ReadNumberOfRecords(type), 1) << type;
  const Walked w = Walk(HeldBytes());
  EXPECT_TRUE(w.problems.empty()) << w.problems.front();
}

// Needs a process of its own (run through ctest): the engine has never held a transaction.
TEST(FixedHeaderWriterUnloaded, NothingLoadedGivesZero) {
  // A positive Buffer_Length means a transaction was held earlier in this process.
  if (corvane::NIST.Buffer_Length > 0) GTEST_SKIP() << "needs a process of its own (ctest)";
  SetCorvaneErrorReportMode(0);
  for (int type = 3; type <= 8; ++type) {
    EXPECT_EQ(Write(type, -1, "D", 1, 1, 1), 0);
    EXPECT_EQ(LastError(), kNotLoaded);
  }
}

}  // namespace
