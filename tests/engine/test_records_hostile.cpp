// Readers of the fixed-header records (Types 3 to 8), the Type-9 minutiae record and the tagged records of
// Types 10 to 99, fed well-formed and hostile records built in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"

using namespace nisttest;

namespace {

// Reads `bytes` with messages shown, and returns every message reported on the way (each ends with a line feed).
std::string ReadReporting(const std::string &bytes) {
  // Reporting is switched on only around the read so the captured text holds this read's messages
  // alone, and switched back off afterwards so later reads in other tests stay silent. The read is
  // expected to return 1 even for hostile input whose messages say the decode stopped, so every
  // test through this helper also asserts that.
  SetCorvaneErrorReportMode(1);
  testing::internal::CaptureStderr();
  const int32_t result =
      ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int32_t>(bytes.size()));
  std::string messages = testing::internal::GetCapturedStderr();
  SetCorvaneErrorReportMode(0);
  EXPECT_EQ(result, 1);
  return messages;
}

// Each search resumes one byte after the last hit, so overlapping matches all count: "aa" occurs
// twice in "aaa".
int Occurrences(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The size is taken first but used only when the pointer is non-null. A missing binary field
// becomes "<nil>", so tests can tell "no data" apart from empty or matching data.
std::string Binary(int type, int32_t idc) {
  const int32_t size = ReadSizeOfRecordBinaryField(type, idc);
  const uint8_t *data = ReadRecordBinaryField(type, idc);
  if (!data) return "<nil>";
  return std::string(reinterpret_cast<const char *>(data), static_cast<size_t>(size));
}

// The message of a read that keeps a record cut short by the end of the transaction.
std::string PastEnd(int type, const std::string &idc, int64_t length, size_t present) {
  // `present` is how many of the record's bytes lie inside the buffer. `length` is printed as
  // given, so lengths above 2^31 appear unsigned.
  return "Error: Type-" + std::to_string(type) + " record with IDC = " + idc +
         " runs past the end of the NIST file: its length is " + std::to_string(length) + " bytes, " +
         std::to_string(present) + " of them are present.\n";
}

// The message that follows a record the reader could not decode; tests use it to check that the
// rest of the transaction was not read.
std::string DecodeStopped(int type, const std::string &idc) {
  return "Error: unable to decode Record Type = " + std::to_string(type) + ", IDC = " + idc + "\nExiting...\n";
}

// ---- Fixed-header records, Types 3 to 8 ----

class FixedHeader : public ::testing::TestWithParam<int> {
 protected:
  int type() const { return GetParam(); }
  // Header length in bytes for the parameter type, taken from the library's own table rather than
  // repeated here.
  int64_t H() const { return FixedHeaderSize(GetParam()); }
  // The first line the reader prints for any fixed-header record whose bytes or length cannot
  // cover H() bytes.
  std::string HeaderSizeMessage() const {
    return "Error: Type-" + std::to_string(type()) + " record header size <= " + std::to_string(H()) + " bytes\n";
  }
};

// Byte values rise 1, 2, 3 after the IDC, so a header item read from the wrong offset shows a
// different number.
TEST_P(FixedHeader, ReadsHeaderItemsAndImageData) {
  // IDC 7, then items 1, 2, 3 ... so that every offset is told apart.
  std::string items(1, '\x07');
  // This appends H()-5 items after the IDC byte, so IDC plus items fill H()-4 bytes and, with the
  // 4-byte length, exactly the header.
  for (int i = 1; i < H() - 4; ++i) items += static_cast<char>(i);
  // The data begins with FF A0, the marker the sample walk looks for on WSQ data.
  const std::string data = "\xFF\xA0image-bytes";
  const std::string messages = ReadReporting(Transaction({{type(), "7", FixedRecord(type(), items, data)}}));
  EXPECT_EQ(messages, "");
  ASSERT_EQ(ReadNumberOfRecords(type()), 1);
  EXPECT_EQ(ReadIDCofRecord(type(), 1), 7);
  // Field 1 is the record length: the header plus the 13 data bytes.
  EXPECT_EQ(Text(ReadRecordTxtField(type(), 7, 1, "")), std::to_string(H() + static_cast<int64_t>(data.size())));
  EXPECT_EQ(Text(ReadRecordTxtField(type(), 7, -1, "IDC")), "7");
  if (type() == 7) {
    EXPECT_EQ(Text(ReadRecordTxtField(7, 7, -1, "IMT")), "1");
    EXPECT_EQ(Text(ReadRecordTxtField(7, 7, -1, "IMD")), "2");
    // PCN joins ten bytes (items 3 to 12) as decimals with no separator; IMR does the same for the
    // eleven items 13 to 23.
    EXPECT_EQ(Text(ReadRecordTxtField(7, 7, -1, "PCN")), "3456789101112");
    EXPECT_EQ(Text(ReadRecordTxtField(7, 7, -1, "IMR")), "1314151617181920212223");
    // HLL is the big-endian pair of items 24 and 25: 24*256+25 = 6169; VLL likewise gives 6683.
    EXPECT_EQ(Text(ReadRecordTxtField(7, 7, -1, "HLL")), std::to_string(24 * 256 + 25));
    EXPECT_EQ(Text(ReadRecordTxtField(7, 7, -1, "VLL")), std::to_string(26 * 256 + 27));
    EXPECT_EQ(Text(ReadRecordTxtField(7, 7, -1, "GCA")), "28");
  } else if (type() == 8) {
    EXPECT_EQ(Text(ReadRecordTxtField(8, 7, -1, "SIG")), "1");
    EXPECT_EQ(Text(ReadRecordTxtField(8, 7, -1, "SRT")), "2");
    EXPECT_EQ(Text(ReadRecordTxtField(8, 7, -1, "ISR")), "3");
    // For Type 8 the size words are items 4,5 and 6,7: 1029 and 1543.
    EXPECT_EQ(Text(ReadRecordTxtField(8, 7, -1, "HLL")), std::to_string(4 * 256 + 5));
    EXPECT_EQ(Text(ReadRecordTxtField(8, 7, -1, "VLL")), std::to_string(6 * 256 + 7));
  } else {
    EXPECT_EQ(Text(ReadRecordTxtField(type(), 7, -1, "IMP")), "1");
    // FGP shows the six finger-position bytes 2 to 7 joined by commas, and FGP3 picks the third of
    // them, 4.
    EXPECT_EQ(Text(ReadRecordTxtField(type(), 7, -1, "FGP")), "2,3,4,5,6,7");
    EXPECT_EQ(Text(ReadRecordTxtField(type(), 7, -1, "FGP3")), "4");
    EXPECT_EQ(Text(ReadRecordTxtField(type(), 7, -1, "ISR")), "8");
    // HLL 9*256+10 = 2314 and VLL 11*256+12 = 2828.
    EXPECT_EQ(Text(ReadRecordTxtField(type(), 7, -1, "HLL")), std::to_string(9 * 256 + 10));
    EXPECT_EQ(Text(ReadRecordTxtField(type(), 7, -1, "VLL")), std::to_string(11 * 256 + 12));
    // Item 13 is field 8, the compression byte, read by number rather than by mnemonic.
    EXPECT_EQ(Text(ReadRecordTxtField(type(), 7, 8, "")), "13");
  }
  // The data must come back byte for byte, including the leading FF A0.
  EXPECT_EQ(Binary(type(), 7), data);
}

// A record of exactly its header's length is a complete header without image data, as the writers make it.
TEST_P(FixedHeader, HeaderOnlyRecordReadsItsHeaderAndTheNextRecordFollowsIt) {
  // The assert on the next line ensures this record is exactly H() bytes with no data, so any data
  // the reader reported would have to come from the following record.
  const std::string headerOnly = FixedRecord(type(), "\x01\x05\x05\x05\x05\x05\x05\x05", "");
  ASSERT_EQ(static_cast<int64_t>(headerOnly.size()), H());
  const std::string next = FixedRecord(type(), "\x02", "D");  // LEN H + 1: one data byte
  const std::string messages = ReadReporting(Transaction({{type(), "1", headerOnly}, {type(), "2", next}}));
  // Any message containing "Error" would mean the reader treated a header-only record as short or
  // misplaced the next one.
  EXPECT_EQ(Occurrences(messages, "Error"), 0) << messages;
  ASSERT_EQ(ReadNumberOfRecords(type()), 2);
  EXPECT_EQ(ReadIDCofRecord(type(), 1), 1);
  EXPECT_EQ(Text(ReadRecordTxtField(type(), 1, 1, "")), std::to_string(H()));
  // A header with nothing after it has no binary field: a null pointer and a size of 0, not an
  // empty buffer.
  EXPECT_EQ(ReadRecordBinaryField(type(), 1), nullptr);
  EXPECT_EQ(ReadSizeOfRecordBinaryField(type(), 1), 0);
  EXPECT_EQ(Binary(type(), 2), "D");
}

// One byte short of a header: the defaults, and the read stops in the record, naming it.
TEST_P(FixedHeader, ShortHeaderTakesTheDefaultsAndStopsTheRead) {
  // The length field says H()-1 and exactly H()-1 bytes follow, so the record is self-consistent
  // but one byte short of its header.
  const std::string withLength = BigEndian(static_cast<uint64_t>(H() - 1), 4) + std::string(static_cast<size_t>(H() - 5), '\x01');
  const std::string next = FixedRecord(type(), "\x02", "D");
  const std::string messages = ReadReporting(Transaction({{type(), "1", withLength}, {type(), "2", next}}));
  // Two lines are expected: the general header-size line, then one naming the record, its length
  // and the header it needed.
  EXPECT_EQ(messages, HeaderSizeMessage() + "Error: Type-" + std::to_string(type()) + " record with IDC = 1 has a length of " +
                          std::to_string(H() - 1) + " bytes, which cannot hold its header of " + std::to_string(H()) +
                          " bytes.\n");
  // The short record is still kept, but the read stops there, so the second record is never added.
  ASSERT_EQ(ReadNumberOfRecords(type()), 1);
  // The IDC item reads "-1", which is no IDC number: the record is reached by 1, and -1 reaches none.
  EXPECT_EQ(ReadIDCofRecord(type(), 1), 1);
  // Unread header items keep their defaults: -1 for the IDC and the compression item, 0 for HLL
  // and FGP.
  EXPECT_EQ(Text(ReadRecordTxtField(type(), 1, 2, "")), "-1");
  EXPECT_EQ(Text(ReadRecordTxtField(type(), 1, -1, "HLL")), "0");
  // The compression item's field number differs by type: 4 (SRT) for Type 8, 9 for Type 7, and 8
  // for Types 3 to 6.
  EXPECT_EQ(Text(ReadRecordTxtField(type(), 1, type() == 8 ? 4 : type() == 7 ? 9 : 8, "")), "-1");
  if (type() <= 6) {
    EXPECT_EQ(Text(ReadRecordTxtField(type(), 1, -1, "FGP")), "0");
  }
  EXPECT_EQ(ReadRecordBinaryField(type(), 1), nullptr);
  EXPECT_EQ(ReadSizeOfRecordBinaryField(type(), 1), 0);
  // IDC -1 matches no record, so the lookup yields null instead of the record whose IDC item holds
  // -1.
  EXPECT_EQ(ReadRecordTxtField(type(), -1, -1, "HLL"), nullptr);
}

TEST_P(FixedHeader, LengthsThatDoNotFitTheBuffer) {
  {
    SCOPED_TRACE("length reaching past the end: the data is cut at the buffer's end");
    // The length claims 100000 bytes, but only the header and 5 data bytes exist, so the message
    // reports H()+5 present.
    const std::string messages = ReadReporting(Transaction({{type(), "3", FixedRecord(type(), "\x03", "abcde", 100000)}}));
    EXPECT_EQ(messages, PastEnd(type(), "3", 100000, static_cast<size_t>(H()) + 5));
    // The binary field is cut at the buffer's end: exactly the 5 bytes that are there.
    EXPECT_EQ(Binary(type(), 3), "abcde");
  }
  // The four bytes are an unsigned count: with the top bit set it runs past the bytes (before, it read as a
  // negative length, "-65280 bytes", which could not hold the header).
  for (const int64_t len : {int64_t{0x80000000}, int64_t{0xFFFF0100}, int64_t{0xFFFFFFFF}}) {
    // All three lengths exceed INT32_MAX, so any signed read would turn negative; as unsigned
    // counts they run past the buffer, as in the case above.
    SCOPED_TRACE("length " + std::to_string(len) + ", its top bit set");
    const std::string messages =
        ReadReporting(Transaction({{type(), "3", FixedRecord(type(), "\x03", "abcde", len)}}));
    EXPECT_EQ(messages, PastEnd(type(), "3", len, static_cast<size_t>(H()) + 5));
    // Field 1 echoes the unsigned length, for example "4294967295" for FFFFFFFF.
    EXPECT_EQ(Text(ReadRecordTxtField(type(), 3, 1, "")), std::to_string(len));
    EXPECT_EQ(Binary(type(), 3), "abcde");
  }
  {
    SCOPED_TRACE("length 0: the cursor would stay, the next record read from the same byte; the read stops");
    // A zero length would leave the cursor in place and loop on the same bytes; the read must stop
    // after one record.
    const std::string rec = FixedRecord(type(), "\x03", "abcde", 0);
    ReadReporting(Transaction({{type(), "3", rec}, {type(), "3", ""}}));
    EXPECT_EQ(ReadNumberOfRecords(type()), 1);
  }
  // The reader fails before it reads an IDC: the IDC warning names none (before, it named the IDC of the record
  // read before, "7").
  for (size_t keep : {size_t{2}, static_cast<size_t>(H() - 1)}) {
    SCOPED_TRACE("transaction ends " + std::to_string(keep) + " bytes into the record");
    // The cut leaves either just 2 bytes or all but the last byte of the header, both too few to
    // read a length or an IDC.
    const std::string cut = FixedRecord(type(), "\x03", "abcde").substr(0, keep);
    // The Type-2 record with IDC 7 comes first, so a stale IDC from it would show up as "= 7" in
    // the messages.
    const std::string messages = ReadReporting(Transaction({{2, "7", Type2("7")}, {type(), "3", cut}}));
    EXPECT_EQ(Occurrences(messages, HeaderSizeMessage()), 1) << messages;
    EXPECT_EQ(Occurrences(messages, "Image designation character (IDC) = \n"), 1) << messages;
    EXPECT_EQ(Occurrences(messages, "= 7"), 0) << messages;
    EXPECT_EQ(ReadNumberOfRecords(type()), 0);
    // The earlier Type-2 record survives the failed read of the one after it.
    EXPECT_EQ(ReadNumberOfRecords(2), 1);
  }
}

// Range's end is exclusive, so this covers Types 3 to 8.
INSTANTIATE_TEST_SUITE_P(Types3To8, FixedHeader, ::testing::Range(3, 9));

// A width of 0 with nonzero data is accepted: nothing is computed from HLL*VLL to reject or resize
// the data.
TEST(FixedHeaderSignature, ZeroWidthImageStillLoads) {
  // Type-8 signature: SIG 0, SRT 0 (uncompressed), ISR 0, HLL 0, VLL 60.
  const std::string items = std::string("\x05\x00\x00\x00", 4) + BigEndian(0, 2) + BigEndian(60, 2);
  const std::string data(120, '\x7F');
  const std::string messages = ReadReporting(Transaction({{8, "5", FixedRecord(8, items, data)}}));
  EXPECT_EQ(messages, "");
  EXPECT_EQ(Text(ReadRecordTxtField(8, 5, -1, "HLL")), "0");
  EXPECT_EQ(Text(ReadRecordTxtField(8, 5, -1, "VLL")), "60");
  EXPECT_EQ(Binary(8, 5), data);
}

// ---- Type-9 minutiae records ----

std::string Minutia(int index, const std::string &xyt, const std::string &rest) {
  // Index, XYT item and the rest are joined by US; the caller adds quality, type and ridge counts
  // to `rest`.
  return std::to_string(index) + US + xyt + US + rest;
}

// The extra fields go after 9.012, so they follow 9.004 in record order; the format-label tests
// depend on this.
std::string MinutiaeRecord(const std::string &idc, const std::string &min, const std::string &mrc,
                           std::vector<Field> extra = {}) {
  std::vector<Field> fields = {{2, idc}, {3, "0"}, {4, "S"}, {10, min}, {11, "1"}, {12, mrc}};
  fields.insert(fields.end(), extra.begin(), extra.end());
  return TaggedRecord(9, fields);
}

// MIN claims two billion minutiae while the MRC holds two; the reader must not size anything from
// MIN, and the next record must still load.
TEST(MinutiaeRecord, HugeMinutiaeCountWithFewMinutiaeLoads) {
  // The second minutia carries two ridge-count subfields ("2,5" and "3,7"), so multi-subfield
  // minutiae are read back intact.
  const std::string mrc = Minutia(1, "01000200090", std::string("40") + US + "A") + RS +
                          Minutia(2, "03000400180", std::string("50") + US + "B" + US + "2,5" + US + "3,7");
  const std::string messages =
      ReadReporting(Transaction({{9, "1", MinutiaeRecord("1", "2000000000", mrc)}, {14, "1", TaggedRecord(14, {{2, "1"}})}}));
  EXPECT_EQ(messages, "");
  EXPECT_EQ(ReadNumberOfRecords(9), 1);
  EXPECT_EQ(ReadNumberOfRecords(14), 1);
  EXPECT_EQ(Text(ReadRecordTxtField(9, 1, -1, "MIN")), "2000000000");
  EXPECT_EQ(Text(ReadRecordTxtField(9, 1, 12, "")), mrc);
  // The exported text's reported size must match strlen, so it has no embedded NUL and no stale
  // trailing bytes.
  EXPECT_EQ(ReadSizeOfRecordExportedTxtFields(9, 1), static_cast<int32_t>(std::strlen(ReadRecordExportedTxtFields(9, 1))));
}

TEST(MinutiaeRecord, FieldNumbersOutsideTheTable) {
  // A record after the Type-9 one shows whether the decode went on (Type 14 present) or stopped
  // (absent).
  const std::string after = TaggedRecord(14, {{2, "1"}});
  {
    SCOPED_TRACE("a bad field number followed by good fields: reported once, the decode goes on");
    const std::string messages =
        ReadReporting(Transaction({{9, "1", MinutiaeRecord("1", "0", "", {{0, "x"}, {13, "v"}})}, {14, "1", after}}));
    // Field 9.000 is outside the table: it is reported once, and 9.013 after it is still stored.
    EXPECT_EQ(Occurrences(messages, "Type-9 record Error detected on tag_tf 0\n"), 1) << messages;
    EXPECT_EQ(Occurrences(messages, "Error: unable to decode"), 0) << messages;
    EXPECT_EQ(ReadNumberOfRecords(14), 1);
    EXPECT_EQ(Text(ReadRecordTxtField(9, 1, 13, "")), "v");
  }
  {
    // The same kind of error on 9.999 ends the decode: the Type-14 record is never read, but the
    // Type-9 record is kept.
    SCOPED_TRACE("9.999 closing the record: result 4 stops the decode");
    const std::string messages =
        ReadReporting(Transaction({{9, "1", MinutiaeRecord("1", "0", "", {{999, "x"}})}, {14, "1", after}}));
    EXPECT_EQ(Occurrences(messages, "Type-9 record Error detected on tag_tf 999\n"), 1) << messages;
    EXPECT_EQ(Occurrences(messages, DecodeStopped(9, "1")), 1) << messages;
    EXPECT_EQ(CheckIfRecordTypeExists(14), 0);
    EXPECT_EQ(ReadNumberOfRecords(9), 1);
    // 9.999 follows 9.004 and is 176 or higher, so the format row shows the label for unknown
    // field blocks.
    EXPECT_EQ(Text(ReadRecordTxtField(9, 1, 4, "")), "U (Unknown Vendor)");
  }
}

TEST(MinutiaeRecord, VendorFieldsLabelTheFormatRow) {
  // Each case is the first field of a vendor block (13, 31, 56, 71, 100, 130 inside 126 to 150,
  // 151, 176), plus 998 to show that anything from 176 up gets the same label.
  const std::pair<int, const char *> cases[] = {{13, "U (IAFIS)"},    {31, "U (Cogent Systems)"}, {56, "U (Motorola)"},
                                                {71, "U (Sagem Morpho)"}, {100, "U (NEC)"},        {130, "U (M1-378)"},
                                                {151, "U (Identix)"},  {176, "U (Unknown Vendor)"}, {998, "U (Unknown Vendor)"}};
  for (const auto &[field, label] : cases) {
    // Quiet reads without checking the result: only the stored 9.004 text and the vendor field's
    // own value are under test.
    SetCorvaneErrorReportMode(0);
    const std::string bytes = Transaction({{9, "1", MinutiaeRecord("1", "0", "", {{field, "v"}})}});
    ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(Text(ReadRecordTxtField(9, 1, 4, "")), label) << "field 9." << field;
    EXPECT_EQ(Text(ReadRecordTxtField(9, 1, field, "")), "v");
  }
}

// 9.004 reads as the label of the block of the last field from 9.013 on that follows it in the record (of the last
// such field where the record lacks 9.004), whatever their numbers' order; as stored when none follows it.
TEST(MinutiaeRecord, TheFormatRowShowsTheBlockOfTheLastVendorFieldAfterIt) {
  // Each case lists fields in record order. 4, 13, 130 gives 130's block; 4, 130, 13 gives 13's
  // block; 13, 130, 4 keeps "S" because no vendor field follows 9.004; with no 9.004 at all, 13
  // labels it; 9.012 is below 13 and leaves "S".
  const struct {
    std::vector<Field> fields;
    const char *format;
  } cases[] = {
      {{{2, "1"}, {3, "0"}, {4, "S"}, {13, "v"}, {130, "v"}}, "U (M1-378)"},
      {{{2, "1"}, {3, "0"}, {4, "S"}, {130, "v"}, {13, "v"}}, "U (IAFIS)"},
      {{{2, "1"}, {3, "0"}, {13, "v"}, {4, "S"}, {130, "v"}}, "U (M1-378)"},
      {{{2, "1"}, {3, "0"}, {130, "v"}, {4, "S"}, {13, "v"}}, "U (IAFIS)"},
      {{{2, "1"}, {3, "0"}, {13, "v"}, {130, "v"}, {4, "S"}}, "S"},
      {{{2, "1"}, {3, "0"}, {13, "v"}}, "U (IAFIS)"},
      {{{2, "1"}, {3, "0"}, {4, "S"}, {12, "v"}}, "S"},
  };
  for (const auto &c : cases) {
    std::string order;
    // The trace names the field order, such as " 9.2 9.3 9.4 9.13 9.130", so a failing case can be
    // identified.
    for (const Field &f : c.fields) order += " 9." + std::to_string(f.number);
    SCOPED_TRACE(order);
    SetCorvaneErrorReportMode(0);
    const std::string bytes = Transaction({{9, "1", TaggedRecord(9, c.fields)}});
    ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(Text(ReadRecordTxtField(9, 1, 4, "")), c.format);
    const std::string text = Text(ReadRecordExportedTxtFields(9, 1));
    // The exported text must carry the same label on its FMT line, not the stored "S".
    EXPECT_NE(text.find(std::string("\nFMT,") + c.format + "\n"), std::string::npos) << text;
  }
}

TEST(MinutiaeRecord, RecordsThatDoNotBeginWithTheirLength) {
  {
    SCOPED_TRACE("first tag 9.002: no record object is made");
    std::string rec = MinutiaeRecord("1", "0", "");
    // Dropping everything through the first GS removes 9.001, so the record starts with 9.002.
    rec = rec.substr(rec.find(GS) + 1);  // drop 9.001
    const std::string messages = ReadReporting(Transaction({{9, "1", rec}}));
    // With no length tag first, the reader never creates a record object, reports a nil pointer,
    // and keeps nothing.
    EXPECT_EQ(Occurrences(messages, "Error: nil pointer to Type-9 record\n"), 1) << messages;
    EXPECT_EQ(ReadNumberOfRecords(9), 0);
    EXPECT_EQ(ReadRecordTxtField(9, 1, 2, ""), nullptr);
  }
  {
    SCOPED_TRACE("a record of another type where the Type-9 record should be");
    // The content list says Type 9 but the bytes are a Type-14 record; none is kept, and the
    // decode stops naming IDC 1 of Type 9.
    const std::string messages = ReadReporting(Transaction({{9, "1", TaggedRecord(14, {{2, "1"}})}}));
    EXPECT_EQ(ReadNumberOfRecords(9), 0);
    EXPECT_EQ(Occurrences(messages, DecodeStopped(9, "1")), 1) << messages;
  }
}

// ---- Tagged records, Types 10 to 99 ----

class TaggedType : public ::testing::TestWithParam<int> {};

TEST_P(TaggedType, ReadsFieldsAndBinaryData) {
  const int n = GetParam();
  // The data holds NUL, GS, FS and FF, so a reader that scanned for separators instead of using
  // the record length would cut it short.
  const std::string data = std::string("\x00\x1D\x1C\xFF", 4) + "payload";  // separators inside the data
  // US, RS and commas inside a field value are stored verbatim, not split.
  const std::string subfields = std::string("a") + US + "b" + RS + "c,d";
  const std::string rec = TaggedRecordWithData(n, {{2, "4"}, {3, subfields}, {6, "640"}, {11, "NONE"}, {200, "x"}}, data);
  const std::string messages = ReadReporting(Transaction({{n, "4", rec}, {n, "5", TaggedRecord(n, {{2, "5"}})}}));
  EXPECT_EQ(messages, "");
  ASSERT_EQ(ReadNumberOfRecords(n), 2);
  EXPECT_EQ(ReadIDCofRecord(n, 2), 5);
  // Field 1 reads as the record's full byte count, as the builder wrote it.
  EXPECT_EQ(Text(ReadRecordTxtField(n, 4, 1, "")), std::to_string(rec.size()));
  EXPECT_EQ(Text(ReadRecordTxtField(n, 4, 3, "")), subfields);
  EXPECT_EQ(Text(ReadRecordTxtField(n, 4, 6, "")), "640");
  EXPECT_EQ(Text(ReadRecordTxtField(n, 4, 200, "")), "x");
  // An absent field (10.005 here) reads as an empty string, not null.
  EXPECT_EQ(Text(ReadRecordTxtField(n, 4, 5, "")), "");
  EXPECT_EQ(Binary(n, 4), data);
  // The second record has no N.999, so it has no binary field.
  EXPECT_EQ(Binary(n, 5), "<nil>");
  // A successful read leaves the library's last-error text at its OK value.
  EXPECT_EQ(std::string(ReadCorvaneLastErrorMessage()), kOk);
}

TEST_P(TaggedType, BufferExhaustedBeforeTheRecord) {
  const int n = GetParam();
  // With the content list naming a record and no bytes left, each tagged type prints this once and
  // keeps nothing.
  const std::string expected = "Error reading Type-" + std::to_string(n) + " record: position_in_buffer >= buffer_length\n";
  const std::string messages = ReadReporting(Transaction({{n, "1", ""}}));
  EXPECT_EQ(Occurrences(messages, expected), 1) << messages;
  EXPECT_EQ(ReadNumberOfRecords(n), 0);
}

INSTANTIATE_TEST_SUITE_P(Types10To99, TaggedType,
                         ::testing::Values(10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99));

// Types 3 to 8 report the exhausted buffer directly; the Type-9 reader instead reports that it got
// no record object.
TEST(ExhaustedBuffer, FixedAndMinutiaeReadersReportIt) {
  for (int n : {3, 4, 5, 6, 7, 8, 9}) {
    const std::string expected = n == 9 ? "Error: nil pointer to Type-9 record\n"
                                        : "Error reading Type-" + std::to_string(n) +
                                              " record: position_in_buffer >= buffer_length\n";
    const std::string messages = ReadReporting(Transaction({{n, "1", ""}}));
    EXPECT_EQ(Occurrences(messages, expected), 1) << "Type-" << n << ": " << messages;
    EXPECT_EQ(ReadNumberOfRecords(n), 0);
  }
}

TEST(TaggedRecord, LengthThatCutsTheBinaryField) {
  const std::string data(200, 'd');
  const std::string whole = TaggedRecordWithData(14, {{2, "1"}}, data);
  const std::string tail = TaggedRecord(10, {{2, "2"}});
  // Rewrites the digits of N.001, between the first ':' and the first GS, to `len`. The record
  // body is unchanged, though the record grows if the new number has more digits.
  auto withLen = [&](size_t len) {
    std::string rec = whole;
    const size_t lenBegin = rec.find(':') + 1;
    rec.replace(lenBegin, rec.find(GS) - lenBegin, std::to_string(len));
    return rec;
  };
  {
    SCOPED_TRACE("length 50 bytes short, the data cut there: no FS where the length ends, so the read stops");
    // The claimed length is 50 bytes short, and the bytes are cut there too, so the length ends
    // inside the binary data, where no FS stands.
    const std::string cut = withLen(whole.size() - 50).substr(0, whole.size() - 50);
    const std::string messages = ReadReporting(Transaction({{14, "1", cut}, {10, "2", tail}}));
    EXPECT_EQ(messages, "Error: Type-14 record with IDC = 1 holds image data, but its length of " +
                            std::to_string(cut.size()) + " bytes does not end on its FS.\n");
    // After that error, the Type-10 record that follows is never read.
    EXPECT_EQ(CheckIfRecordTypeExists(10), 0);
  }
  {
    SCOPED_TRACE("length far past the buffer: the data stops at the buffer's end");
    // Two billion runs far past the buffer: the message counts every byte of the record as
    // present, and the binary field still comes back as the 200 data bytes.
    const std::string messages = ReadReporting(Transaction({{14, "1", withLen(2000000000)}}));
    EXPECT_EQ(messages, PastEnd(14, "1", 2000000000, withLen(2000000000).size()));
    EXPECT_EQ(Binary(14, 1), data);
  }
  {
    SCOPED_TRACE("a listed record after an overlong one: the read names the record the bytes end in");
    const std::string messages = ReadReporting(Transaction({{14, "1", withLen(2000000000)}, {10, "2", tail}}));
    // The Type-10 record's bytes lie inside the overlong length, so they count as present for Type
    // 14, and no Type-10 record is created.
    EXPECT_EQ(messages, PastEnd(14, "1", 2000000000, withLen(2000000000).size() + tail.size()));
    EXPECT_EQ(CheckIfRecordTypeExists(10), 0);
  }
}

TEST(TaggedRecord, BinaryFieldEndsTheRecord) {
  // Tags after N.999 inside the record's length are not read.
  std::string rec = TaggedRecordWithData(10, {{2, "1"}}, std::string("jpeg") + GS + "10.003:late");
  ReadReporting(Transaction({{10, "1", rec}}));
  // 10.003 is not parsed out of the binary data, so it stays empty.
  EXPECT_EQ(Text(ReadRecordTxtField(10, 1, 3, "")), "");
  EXPECT_EQ(Binary(10, 1), std::string("jpeg") + GS + "10.003:late");
}

TEST(TaggedRecord, InvalidFieldNumbers) {
  const std::string after = TaggedRecord(14, {{2, "2"}});
  // 1000 is above the largest field number and 0 below the smallest; each is reported once, and
  // the decode stops after this record.
  for (int bad : {1000, 0}) {
    SCOPED_TRACE("tag 10." + std::to_string(bad));
    const std::string rec = TaggedRecord(10, {{2, "1"}, {bad, "X"}, {5, "later"}});
    const std::string messages = ReadReporting(Transaction({{10, "1", rec}, {14, "2", after}}));
    EXPECT_EQ(Occurrences(messages, "Error: Type-10 record invalid tag_tf = " + std::to_string(bad) + "\n"), 1)
        << messages;
    EXPECT_EQ(Occurrences(messages, DecodeStopped(10, "1")), 1) << messages;
    ASSERT_EQ(ReadNumberOfRecords(10), 1);  // completed and kept
    // 10.005 after the bad tag is still stored: the record is read to its end before the read
    // stops.
    EXPECT_EQ(Text(ReadRecordTxtField(10, 1, 5, "")), "later");
    EXPECT_EQ(CheckIfRecordTypeExists(14), 0);
  }
}

TEST(TaggedRecord, ForeignTagBeforeTheRecordEnds) {
  // The Type-10 record is closed by GS instead of FS and runs into the Type-13 record.
  std::string ten = TaggedRecord(10, {{2, "1"}});
  // Closing with GS instead of FS means the next bytes (the Type-13 record) look like more fields
  // of this record.
  ten.back() = GS;
  const std::string messages =
      ReadReporting(Transaction({{10, "1", ten}, {13, "2", TaggedRecord(13, {{2, "2"}})}}));
  // A tag whose type prefix is 13 inside a Type-10 record is reported by type number.
  EXPECT_EQ(Occurrences(messages, "Error: Type-10 invalid message type = 13\n"), 1) << messages;
  EXPECT_EQ(ReadNumberOfRecords(10), 0);  // an unfinished record is not kept
}

TEST(TaggedRecord, RecordThatDoesNotBeginWithItsLength) {
  std::string rec = TaggedRecord(10, {{2, "1"}, {3, "x"}});
  // Removes 10.001, so the record starts with 10.002 and its length is unknown.
  rec = rec.substr(rec.find(GS) + 1);
  const std::string messages = ReadReporting(Transaction({{10, "1", rec}}));
  EXPECT_EQ(ReadNumberOfRecords(10), 0) << messages;
  EXPECT_EQ(Occurrences(messages, DecodeStopped(10, "1")), 1) << messages;
}

}  // namespace
