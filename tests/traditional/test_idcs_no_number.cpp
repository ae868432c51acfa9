// Traditional records whose IDC is no number ("00" is one, "AB" is not): reached by the IDC that
// ReadIDCofRecord lists, and no edit rewrites another record's content-list entry.
#include <gtest/gtest.h>

#include <string>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "traditional/byte_walk.h"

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

namespace {

// A record the read stops in is named by its IDC as the content list writes it, in the read's message and in
// the refusal of its edits: an IDC of no digits ("AB") was shown empty, one of digits and letters by its digits.
TEST(IdcsNoNumber, TheRecordAReadStopsInIsNamedByItsIdcAsListed) {
  using namespace nisttest;
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  const Record first{2, "0", Type2("0", {{30, "F"}})};
  for (const std::string idc : {"AB", "1B", "00"}) {
    SCOPED_TRACE(idc);
    // An image record whose length is one short of its FS.
    std::string image = TaggedRecordWithData(14, {{2, idc}, {6, "20"}, {7, "2"}, {11, "NONE"}}, std::string(40, 'Q'));
    const size_t colon = image.find(':'), gs = image.find(GS);
    const std::string shortLength = std::to_string(image.size() - 1);
    image = image.substr(0, colon + 1) + shortLength + image.substr(gs);
    const std::string reason = "Error: Type-14 record with IDC = " + idc + " holds image data, but its length of " +
                               shortLength + " bytes does not end on its FS.";
    ASSERT_EQ(Read(Transaction({first, {14, idc, image}})), 1);
    EXPECT_EQ(LastError(), reason);
    const int32_t reached = ReadIDCofRecord(14, 1);
    const std::string before = HeldBytes();
    EXPECT_EQ(InsertRecordTxtField(14, reached, 3, "", "E"), 0);
    EXPECT_EQ(LastError(), reason);
    EXPECT_TRUE(HeldBytes() == before);

    // A text record the bytes end in before its FS.
    const std::string text = Type2(idc, {{30, "SMITH"}});
    const std::string cut = Transaction({first, {2, idc, text}});
    ASSERT_EQ(Read(cut.substr(0, cut.size() - 3)), 1);
    EXPECT_EQ(LastError(), "Error: Type-2 record with IDC = " + idc +
                               " runs past the end of the NIST file: its length is " + std::to_string(text.size()) + " bytes, " +
                               std::to_string(text.size() - 3) + " of them are present.");
  }
}

}  // namespace

namespace {

// A record whose IDC text is a negative number ("-1") stands for 1, as any text that is no number, so that -1 keeps
// its one meaning: no record, or a new one. Before, ReadIDCofRecord answered -1 (the answer for no such record)
// while the reads reached the record by -1; InsertRecordTxtField(2, -1, ...) made a new record beside it and
// DeleteRecord(2, -1) deleted it.
TEST(IdcsNoNumber, ANegativeIdcStandsForOne) {
  using namespace nisttest;
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  const Record first{2, "0", Type2("0", {{30, "FIRST"}})};
  const Record negative{2, "-1", Type2("-1", {{30, "NEG"}})};
  const std::string bytes = Transaction({first, negative});
  ASSERT_EQ(Read(bytes), 1);
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(ReadIDCofRecord(2, 2), 1);
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(Text(ReadRecordTxtField(2, 1, 30, "")), "NEG");
  EXPECT_EQ(ReadRecordTxtField(2, -1, 30, ""), nullptr);

  // No negative IDC reaches it: DeleteRecord(2, -1) deletes nothing.
  EXPECT_EQ(DeleteRecord(2, -1), 0);
  EXPECT_TRUE(HeldBytes() == bytes);
  // IDC -1 makes a new record, under an IDC past the one "-1" stands for.
  EXPECT_EQ(InsertRecordTxtField(2, -1, 30, "", "NEW"), 2);
  EXPECT_EQ(LastError(), kOk);
  EXPECT_TRUE(HeldBytes() == Transaction({first, negative, {2, "2", Type2("2", {{30, "NEW"}})}}));
  ASSERT_EQ(Read(HeldBytes()), 1);
  EXPECT_EQ(Text(ReadRecordTxtField(2, 1, 30, "")), "NEG");
  EXPECT_EQ(Text(ReadRecordTxtField(2, 2, 30, "")), "NEW");

  // By 1 it is edited and deleted, its entry with it.
  ASSERT_EQ(Read(bytes), 1);
  EXPECT_EQ(InsertRecordTxtField(2, 1, 30, "", "EDITED"), 1);
  EXPECT_TRUE(HeldBytes() == Transaction({first, {2, "-1", Type2("-1", {{30, "EDITED"}})}}));
  EXPECT_EQ(DeleteRecord(2, 1), 1);
  EXPECT_TRUE(HeldBytes() == Transaction({first}));
}

}  // namespace

namespace {

// An IDC text that is a decimal number past 2147483647 is no IDC a call can name: it stands for 1, as a text that
// is no number does, for the reads, edits and deletion alike, and a new record goes past the 1 it stands for.
// 2147483647 itself is a number and stands for itself.
TEST(IdcsNoNumber, AnIdcPastTheIdcRangeStandsForOne) {
  using namespace nisttest;
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  const Record first{2, "0", Type2("0", {{30, "FIRST"}})};
  const struct {
    std::string idc;
    int32_t reached;
  } cases[] = {{"2147483648", 1}, {"99999999999", 1}, {"4294967297", 1}, {"2147483647", 2147483647}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.idc);
    const Record big{2, c.idc, Type2(c.idc, {{30, "BIG"}})};
    const std::string bytes = Transaction({first, big});
    ASSERT_EQ(Read(bytes), 1);
    EXPECT_EQ(LastError(), kOk);
    EXPECT_EQ(ReadIDCofRecord(2, 2), c.reached);
    EXPECT_EQ(Text(ReadRecordTxtField(2, c.reached, 30, "")), "BIG");
    EXPECT_EQ(Text(ReadRecordTxtField(2, c.reached, 2, "")), c.idc);  // the text stays as written
    EXPECT_EQ(InsertRecordTxtField(2, c.reached, 30, "", "EDITED"), c.reached);
    EXPECT_EQ(LastError(), kOk);
    EXPECT_TRUE(HeldBytes() == Transaction({first, {2, c.idc, Type2(c.idc, {{30, "EDITED"}})}}));
    ASSERT_EQ(DeleteRecord(2, c.reached), 1);
    EXPECT_TRUE(HeldBytes() == Transaction({first}));

    // A new record takes the IDC past the number the text stands for.
    ASSERT_EQ(Read(bytes), 1);
    if (c.reached == 1) {
      EXPECT_EQ(InsertRecordTxtField(2, -1, 30, "", "NEW"), 2);
      EXPECT_EQ(LastError(), kOk);
      EXPECT_TRUE(HeldBytes() == Transaction({first, big, {2, "2", Type2("2", {{30, "NEW"}})}}));
    } else {
      EXPECT_EQ(InsertRecordTxtField(2, -1, 30, "", "NEW"), 0);
      EXPECT_EQ(LastError(), "Error: no IDC is left for a new record.");
    }
  }
}

}  // namespace
