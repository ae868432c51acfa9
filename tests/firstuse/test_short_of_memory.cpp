// Calls made while memory is short, in this process (the failing allocator is linked into it): a failed call
// names its failure in the last error and changes no held byte; the setters take their value.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "corvane.h"
#include "failalloc.h"

namespace {

const std::string kData = CORVANE_TESTDATA_DIR;
constexpr const char *kOutOfMemory = "Error: internal failure: std::bad_alloc";

std::string Held() {
  const uint8_t *p = ReadNISTByteArray();
  return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(ReadSizeOfNISTByteArray())) : "";
}

// A fixed-header item (finger positions of Types 3 to 6, the IMP of Type 7) edited while each of its allocations
// fails in turn: refused, the held bytes unchanged, until it is taken.
TEST(ShortOfMemory, AFixedHeaderEditChangesNoByteUntilTaken) {
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(ReadNISTFromFile((kData + "/traditional/nist-type-4-14-flats.eft").c_str()), 1);
  const int32_t idc = ReadIDCofRecord(4, 1);
  ASSERT_GE(idc, 0);
  const std::string before = Held();
  for (int64_t k = 1;; ++k) {
    SCOPED_TRACE(k);
    failalloc_arm(k, 0);
    const int32_t answer = InsertRecordTxtField(4, idc, 4, nullptr, "2,3");
    const bool failed = failalloc_failed() > 0;
    failalloc_disarm();
    if (!failed) {
      EXPECT_EQ(answer, 1);
      EXPECT_TRUE(Held() != before);
      break;
    }
    if (answer == 0) {
      EXPECT_STREQ(ReadCorvaneLastErrorMessage(), kOutOfMemory);
      ASSERT_TRUE(Held() == before) << "the held bytes changed";
    }
    ASSERT_LT(k, 1000);
  }
}

// Every allocation failing from the first on, in each encoding: each call that allocates answers its failure
// with the message, changes no held byte, and each setter answers 1 with "OK. No error". Nothing here
// allocates while the shortage lasts: the message is copied into a fixed buffer.
TEST(ShortOfMemory, ALastingShortageIsNamedByEveryFailedCall) {
  SetCorvaneErrorReportMode(0);
  static const std::string xml = kData + "/xml/Sample-ERR-INT-ITransaction.xml";
  static const std::string traditional = kData + "/traditional/nist-type-4-14-flats.eft";
  static const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 0, 7, 0, 0, 0, 5, 8, 0, 0, 0, 0};
  struct Call {
    const char *name;
    int32_t (*run)();
    int32_t failure;
  };
  const Call calls[] = {
      {"read", [] { return ReadNISTFromFile(traditional.c_str()); }, 0},
      {"read of the other encoding", [] { return ReadNISTFromFile(xml.c_str()); }, 0},
      {"new transaction", [] { return CreateNewNISTFile(); }, 0},
      {"Type-1 edit", [] { return InsertRecordTxtField(1, 0, 9, nullptr, "CHANGED CONTROL NUMBER"); }, 0},
      {"Type-2 edit", [] { return InsertRecordTxtField(2, 0, 20, nullptr, "A VALUE NOT THERE YET"); }, -1},
      {"new record", [] { return InsertRecordTxtField(2, -1, 20, nullptr, "X"); }, 0},
      {"deletion", [] { return DeleteRecord(2, 0); }, 0},
      {"image data", [] { return InsertRecordBinaryFieldFromMemory(14, -1, png, sizeof png, "PNG", -1, 7, 5); }, 0},
  };
  for (const std::string *file : {&traditional, &xml}) {
    for (const Call &c : calls) {
      SCOPED_TRACE(std::string(c.name) + " in " + *file);
      ASSERT_EQ(ReadNISTFromFile(file->c_str()), 1);
      const std::string before = Held();
      char message[128];
      failalloc_arm(1, 1);
      const int32_t answer = c.run();
      std::snprintf(message, sizeof message, "%s", ReadCorvaneLastErrorMessage());
      const bool failed = failalloc_failed() > 0;
      failalloc_disarm();
      if (!failed) continue;  // the call needed no memory
      // An edit of the Type-2 record answers its IDC, 0, on success too: only the message tells.
      if (c.failure != -1) {
        EXPECT_EQ(answer, c.failure);
      }
      EXPECT_STREQ(message, kOutOfMemory) << "answer " << answer;
      EXPECT_TRUE(Held() == before) << "the held bytes changed";
    }
  }
  failalloc_arm(1, 1);
  const int32_t mode = SetCorvaneErrorReportMode(0), decode = SetCorvaneTryToDecodeBinaryField(1),
                version = SetAnsiNistItlVersion(2011, 1);
  char message[128];
  std::snprintf(message, sizeof message, "%s", ReadCorvaneLastErrorMessage());
  failalloc_disarm();
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(decode, 1);
  EXPECT_EQ(version, 1);
  EXPECT_STREQ(message, "OK. No error");
}

}  // namespace
