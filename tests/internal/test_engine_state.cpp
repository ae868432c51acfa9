// Engine state that the C interface does not show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/nist_builder.h"
#include "corvane.h"
#include "engine.h"

using namespace nisttest;

TEST(EngineState, ProbeSwitchIsOffFromStartUntilTheFirstClear) {
  if (corvane::NIST.NIST_Initialized) GTEST_SKIP() << "needs a process of its own (run through ctest)";
  SetCorvaneErrorReportMode(0);
  EXPECT_EQ(corvane::NIST.Corvane_Try_To_Decode_Binary_Field, 0);
  SetCorvaneTryToDecodeBinaryField(0);
  const std::string t = Transaction({{2, "0", Type2("0")}});
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(t.data()), static_cast<int32_t>(t.size())), 1);
  EXPECT_EQ(corvane::NIST.Corvane_Try_To_Decode_Binary_Field, 1);  // every clear switches it back on
  for (const auto &type : corvane::NIST.Types) {
    EXPECT_EQ(type.Binary_Has_Changed, 0);  // a completed decode clears every change flag
    EXPECT_EQ(type.Txt_Has_Changed, 0);
  }
}

TEST(EngineState, TextOnlyRedecodeKeepsTheRecordObjects) {
  SetCorvaneErrorReportMode(0);
  const std::string t = Transaction({{14, "1", TaggedRecord(14, {{2, "1"}, {5, "old"}})}});
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(t.data()), static_cast<int32_t>(t.size())), 1);
  const corvane::NistRecord *before = corvane::NIST.Type(14).List.at(0).get();
  const corvane::Bitmap *bitmap = before->Record_Bitmap.get();
  // Decode again with the flags a text edit leaves: the objects are refilled in place.
  corvane::NISTDecode();
  ASSERT_EQ(corvane::NIST.Type(14).List.size(), 1u);
  EXPECT_EQ(corvane::NIST.Type(14).List[0].get(), before);
  EXPECT_EQ(before->Record_Bitmap.get(), bitmap);
  EXPECT_STREQ(ReadRecordTxtField(14, 1, 5, nullptr), "old");
  // With the Binary flag set, the type's objects are made anew.
  corvane::NIST.Type(14).Binary_Has_Changed = 1;
  corvane::NISTDecode();
  ASSERT_EQ(corvane::NIST.Type(14).List.size(), 1u);
  EXPECT_STREQ(ReadRecordTxtField(14, 1, 5, nullptr), "old");
}

namespace {

// The blocks an edit or read made the transaction in: each distinct (address, room) seen.
struct BlockLog {
  std::set<std::pair<const uint8_t *, size_t>> seen;
  void Note() { seen.insert({corvane::NIST.Buffer.data(), corvane::NIST.Buffer.capacity()}); }
  size_t Large() const {
    return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [](const auto &b) { return b.second >= 65536; }));
  }
};

// A new transaction with a Type-2 record and `images` Type-14 records of 100,000 bytes of data each.
bool BuildWithImages(int images, BlockLog &log) {
  if (CreateNewNISTFile() != 1) return false;
  log.Note();
  InsertRecordTxtField(2, -1, 18, "", "DOE,JANE");
  log.Note();
  const std::vector<uint8_t> data(100000, 0x55);
  for (int i = 1; i <= images; ++i) {
    if (InsertRecordBinaryFieldFromMemory(14, -1, data.data(), static_cast<int32_t>(data.size()), "NONE", -1, 0, 0) != i)
      return false;
    log.Note();
    if (InsertRecordTxtField(14, i, 13, "", std::to_string(i).c_str()) != 1) return false;
    log.Note();
  }
  return true;
}

}  // namespace

// The transaction's two blocks take turns. An image inserted gets room for a few more of its size, so that a
// build does not regrow both blocks at every image; and a new transaction or a read, whatever its size, keeps
// both blocks' room, so that building again makes no new block.
TEST(EngineState, TransactionBlocksKeepTheirRoom) {
  SetCorvaneErrorReportMode(0);
  BlockLog first;
  ASSERT_TRUE(BuildWithImages(6, first));
  EXPECT_LE(first.Large(), 4u) << "six images of 100 KB in a transaction of a few hundred bytes";
  const std::vector<uint8_t> built(ReadNISTByteArray(), ReadNISTByteArray() + ReadSizeOfNISTByteArray());

  BlockLog larger;
  ASSERT_TRUE(BuildWithImages(8, larger));
  const std::vector<uint8_t> large(ReadNISTByteArray(), ReadNISTByteArray() + ReadSizeOfNISTByteArray());
  const std::string small = Transaction({{2, "0", Type2("0")}});
  const struct {
    const char *before;
    const uint8_t *data;
    size_t size;
  } reads[] = {{"the result", built.data(), built.size()},
               {"a larger transaction", large.data(), large.size()},
               {"a small transaction", reinterpret_cast<const uint8_t *>(small.data()), small.size()}};
  for (const auto &r : reads) {
    SCOPED_TRACE(r.before);
    ASSERT_EQ(ReadNISTFromMemory(r.data, static_cast<int32_t>(r.size)), 1);
    BlockLog held;
    held.Note();
    held.seen.insert({corvane::NIST.Spare_Buffer.data(), corvane::NIST.Spare_Buffer.capacity()});
    BlockLog again;
    ASSERT_TRUE(BuildWithImages(6, again));
    EXPECT_EQ(std::vector<uint8_t>(ReadNISTByteArray(), ReadNISTByteArray() + ReadSizeOfNISTByteArray()), built);
    for (const auto &block : again.seen) EXPECT_EQ(held.seen.count(block), 1u) << "a new block of " << block.second;
  }
}

// A transaction read into a block of its own (a file, or a read while no block is held) leaves room in it
// for the edits that follow: a build that ends a little larger than the transaction read takes turns
// between the read's block and one new block, instead of replacing the read's block once it is outgrown.
TEST(EngineState, AReadsBlockServesTheEditsThatFollow) {
  SetCorvaneErrorReportMode(0);
  BlockLog first;
  ASSERT_TRUE(BuildWithImages(6, first));
  const std::vector<uint8_t> built(ReadNISTByteArray(), ReadNISTByteArray() + ReadSizeOfNISTByteArray());
  const std::string path = testing::TempDir() + "engine_state_read_block.an2";
  ASSERT_EQ(WriteNISTToFile(path.c_str()), 1);
  for (const bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "read from a file" : "read from memory while no block is held");
    corvane::ReleaseTraditionalTransaction();
    ASSERT_EQ(fromFile ? ReadNISTFromFile(path.c_str())
                       : ReadNISTFromMemory(built.data(), static_cast<int32_t>(built.size())),
              1);
    const uint8_t *read = corvane::NIST.Buffer.data();
    BlockLog log;
    ASSERT_TRUE(BuildWithImages(6, log));
    ASSERT_EQ(InsertRecordTxtField(14, 1, 20, "", std::string(300, 'C').c_str()), 1);
    log.Note();
    ASSERT_GT(static_cast<size_t>(ReadSizeOfNISTByteArray()), built.size());
    EXPECT_TRUE(corvane::NIST.Buffer.data() == read || corvane::NIST.Spare_Buffer.data() == read);
    EXPECT_EQ(log.Large(), 2u) << "the read's block and one new block";
  }
  std::remove(path.c_str());
}

// Pixel blocks follow the held transaction: the same transaction read again keeps blocks to draw its pictures
// in, and once a transaction with no picture to draw is read none stays, the Type-9 overlay's included.
TEST(EngineState, PixelBlocksGoWithThePictures) {
  SetCorvaneErrorReportMode(0);
  const std::string sample = TestData("traditional/type-9-10-14.an2");
  ASSERT_EQ(ReadNISTFromFile(sample.c_str()), 1);
  ASSERT_NE(CreateHBITMAPfromRecordBinaryField(9, 1), nullptr);  // the overlay over the Type-14 print
  ASSERT_NE(CreateHBITMAPfromRecordBinaryField(10, 2), nullptr);
  const size_t drawn = corvane::BitmapBlockBytes();
  EXPECT_GT(drawn, size_t{800} * 768);
  ASSERT_EQ(ReadNISTFromFile(sample.c_str()), 1);
  EXPECT_GT(corvane::BitmapBlockBytes(), size_t{0});
  EXPECT_LE(corvane::BitmapBlockBytes(), drawn);
  const std::string small = Transaction({{2, "0", Type2("0")}});
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(small.data()), static_cast<int32_t>(small.size())), 1);
  EXPECT_EQ(corvane::BitmapBlockBytes(), size_t{0});
}
