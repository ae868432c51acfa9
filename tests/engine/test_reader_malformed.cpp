// Malformed transactions, reads that follow reads, and reads that fail: every one leaves an engine that
// answers for the transaction it holds, and the next good read works.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"

using namespace nisttest;

namespace {

// Every query answers, and agrees with the others: present types have their records, every record's
// fields read with the size the size reader gives.
void ExpectConsistentEngine() {
  const int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};
  for (int type : kTypes) {
    SCOPED_TRACE("type " + std::to_string(type));
    const int32_t exists = CheckIfRecordTypeExists(type);
    ASSERT_EQ(LastError(), kOk);
    const int32_t count = ReadNumberOfRecords(type);
    if (!exists) {
      EXPECT_EQ(count, 0);
      continue;
    }
    if (type == 1) {
      EXPECT_EQ(count, 1);
      for (int f = 1; f <= 18; ++f) {
        const std::string value = Text(ReadRecordTxtField(1, 0, f, nullptr));
        EXPECT_EQ(ReadSizeOfRecordTxtField(1, 0, f, nullptr), static_cast<int32_t>(value.size()));
        EXPECT_EQ(LastError(), kOk);
      }
      continue;
    }
    for (int32_t i = 1; i <= count; ++i) {
      const int32_t idc = ReadIDCofRecord(type, i);
      if (idc < 0) continue;
      for (int f = 1; f <= 7; ++f) {  // rows every record type has
        const char *p = ReadRecordTxtField(type, idc, f, nullptr);
        ASSERT_NE(p, nullptr) << LastError();
        const std::string value = p;
        EXPECT_EQ(ReadSizeOfRecordTxtField(type, idc, f, nullptr), static_cast<int32_t>(value.size()));
      }
    }
  }
}

// The good transaction that follows every bad one.
const std::string &Good() {
  static const std::string bytes = Transaction({{2, "00", Type2("00", {{3, "good"}})}}, {{9, "TCN-G"}});
  return bytes;
}

void ExpectGoodTransaction() {
  EXPECT_EQ(CheckIfRecordTypeExists(1), 1);
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
  EXPECT_EQ(ReadIDCofRecord(2, 1), 0);
  EXPECT_EQ(Text(ReadRecordTxtField(2, 0, 3, nullptr)), "good");
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, -1, "TCN")), "TCN-G");
  for (int type = 3; type <= 22; ++type) EXPECT_EQ(CheckIfRecordTypeExists(type), 0) << type;
  EXPECT_EQ(LastError(), kOk);
}

std::string Cnt(std::initializer_list<std::pair<const char *, const char *>> items) {
  std::string cnt = std::string("1") + US + std::to_string(items.size());
  for (const auto &[type, idc] : items) cnt += RS + std::string(type) + US + idc;
  return cnt;
}

struct Malformed {
  const char *name;
  std::string bytes;
  std::string messages;  // exact, in order
  bool type1;            // the Type-1 record decoded
  int32_t type2;         // Type-2 records counted; -1: the count is not asked
  std::function<void()> extra = [] {};
};

std::vector<Malformed> MalformedCases() {
  std::string missingType1Fs = Good();
  missingType1Fs[missingType1Fs.find(FS)] = GS;
  const std::string withoutLastFs = Good().substr(0, Good().size() - 1);
  const std::string type2Record = std::string("2.002:00") + FS;

  std::vector<Malformed> cases;
  const std::string noLength =
      "Error: Type-2 record with IDC = 1 has no length field that can be read (\"2.001:\" and 1 to 10 decimal digits).\n";
  for (const char *len : {"-500", "-2147483648"}) {
    // A length with a sign is none: the read stops at the record, which it does not read.
    const std::string record = "2.001:" + std::string(len) + FS;
    cases.push_back({"negative LEN", Transaction({{2, "1", record}, {2, "1", ""}}), noLength, true, 0});
  }
  for (const char *len : {"99999", "2147483647"}) {
    // The bytes end inside the first record: the read names it, not the listed record after it.
    const std::string record = "2.001:" + std::string(len) + GS + type2Record;
    cases.push_back({"LEN past the end", Transaction({{2, "00", record}, {2, "01", ""}}),
                     "Error: Type-2 record with IDC = 00 runs past the end of the NIST file: its length is " +
                         std::string(len) + " bytes, " + std::to_string(record.size()) + " of them are present.\n",
                     true, 1, [] { EXPECT_EQ(Text(ReadRecordTxtField(2, 0, 2, nullptr)), "00"); }});
  }
  cases.push_back({"non-numeric LEN", Transaction({{2, "1", std::string("2.001:abc") + GS + type2Record}}), noLength,
                   true, 0});
  // The Type-1 record is read to its FS whatever its length field holds.
  const std::string type1 = std::string("1.001:-5") + GS + "1.002:0502" + GS + "1.003:" + Cnt({}) + FS;
  cases.push_back({"negative Type-1 LEN", type1,
                   "Error: Type-1 record has no length field that can be read (\"1.001:\" and 1 to 10 decimal digits), "
                   "but its FS ends it at " + std::to_string(type1.size()) + " bytes.\n",
                   true, -1, [] { EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 2, nullptr)), "0502"); }});
  cases.push_back({"missing FS after the Type-1 record", missingType1Fs, "Error: Type-1 invalid message type = 2\n",
                   false, -1});
  const size_t lastRecordSize = Type2("00", {{3, "good"}}).size();
  cases.push_back({"missing FS at the end", withoutLastFs,
                   "Error: Type-2 invalid message type = -1\nError: Type-2 record with IDC = 00 runs past the end of "
                   "the NIST file: its length is " + std::to_string(lastRecordSize) + " bytes, " +
                       std::to_string(lastRecordSize - 1) + " of them are present.\n",
                   true, 1,
                   [] { EXPECT_EQ(Text(ReadRecordTxtField(2, 0, 3, nullptr)), "good"); }});
  cases.push_back({"empty 1.003", TaggedRecord(1, {{2, "0502"}, {3, ""}}) + Type2("00"), "", true, -1,
                   [] { EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 2, nullptr)), "0502"); }});
  cases.push_back({"no 1.003", TaggedRecord(1, {{2, "0502"}}) + Type2("00"), "", true, -1});
  cases.push_back({"content list naming a missing record", Transaction({{2, "00", ""}}),
                   "Error reading Type-2 record: position_in_buffer >= buffer_length\n" + IdcMismatch("2", "", "00") +
                       Unable("2", "00"),
                   true, 0, [] {
                     EXPECT_EQ(ReadIDCofRecord(2, 1), -1);
                     EXPECT_EQ(ReadRecordTxtField(2, 0, 2, nullptr), nullptr);
                     // No record of the type is counted: the type is not there.
                     EXPECT_EQ(LastError(), "Error: Record Type-2 was not found in NIST file.\nUnable to Read Record");
                   }});
  // A Type-1 record without its length field is read to its FS and warned.
  const std::string unmeasured = std::string("1.002:0502") + GS + "1.003:" + Cnt({{"2", "00"}}) + FS;
  cases.push_back({"Type-1 record not starting with 1.001", unmeasured + Type2("00"),
                   "Error: Type-1 record has no length field (1.001); its FS ends it at " +
                       std::to_string(unmeasured.size()) + " bytes.\n",
                   true, 1, [] { EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 1, nullptr)), ""); }});
  // A record without LEN goes into no object.
  cases.push_back({"Type-2 record not starting with 2.001", Transaction({{2, "00", type2Record}}),
                   "Error: Type-2 record invalid tag_tf = 2\n" + IdcMismatch("2", "", "00") + Unable("2", "00"), true, 0,
                   [] { EXPECT_EQ(ReadRecordTxtField(2, 0, 2, nullptr), nullptr); }});
  // A tagged record without LEN goes into no object.
  cases.push_back({"Type-14 record not starting with 14.001",
                   Transaction({{14, "1", std::string("14.002:1") + GS + "14.999:AB" + FS}}),
                   "Error: Type-14 record invalid tag_tf = 2\n" + Unable("14", "1"), true, -1, [] {
                     EXPECT_EQ(CheckIfRecordTypeExists(14), 0);
                     EXPECT_EQ(ReadNumberOfRecords(14), 0);
                     EXPECT_EQ(ReadIDCofRecord(14, 1), -1);
                   }});
  return cases;
}

}  // namespace

TEST(ReaderMalformed, EachGivesItsMessagesAndTheNextReadWorks) {
  SetCorvaneErrorReportMode(0);
  for (const Malformed &c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Read(Good()), 1);
    int32_t result = 0;
    EXPECT_EQ(ReadMessages(c.bytes, &result), c.messages);
    EXPECT_EQ(result, 1);  // recognised: decoding errors do not change the result
    EXPECT_EQ(CheckIfRecordTypeExists(1), c.type1 ? 1 : 0);
    // The type is there exactly where a record of it is counted.
    EXPECT_EQ(CheckIfRecordTypeExists(2), c.type2 > 0 ? 1 : 0);
    if (c.type2 >= 0) {
      EXPECT_EQ(ReadNumberOfRecords(2), c.type2);
    }
    c.extra();
    ExpectConsistentEngine();
    ASSERT_EQ(Read(Good()), 1);
    ExpectGoodTransaction();
  }
}

// A small transaction cut after every byte: no read outside the bytes given, an error for every cut that
// the sniffing accepts, a consistent engine, and a good read afterwards.
TEST(ReaderMalformed, TruncatedAtEveryByte) {
  SetCorvaneErrorReportMode(0);
  const std::string full = Transaction({{2, "00", Type2("00", {{3, "abc"}, {4, std::string("x") + RS + "y"}})},
                                        {2, "01", Type2("01", {{30, "Doe"}})}},
                                       {{5, "20240102"}, {8, "ORI"}});
  ASSERT_LT(full.size(), 300u);
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ASSERT_EQ(Read(Good()), 1);
    CheckIfRecordTypeExists(1);  // last error back to "OK. No error"
    const int32_t result = Read(full.substr(0, cut));
    if (cut < 3) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(LastError(), kNotNist);
      ExpectGoodTransaction();  // a refused read changes nothing
      continue;
    }
    EXPECT_EQ(result, 1);
    if (cut < full.size()) {
      EXPECT_NE(LastError(), kOk);
    } else {
      EXPECT_EQ(LastError(), kOk);
      EXPECT_EQ(ReadNumberOfRecords(2), 2);
    }
    ExpectConsistentEngine();
    ASSERT_EQ(Read(Good()), 1);
    ExpectGoodTransaction();
  }
}

// A second read replaces everything the first one held.
TEST(ReaderSequence, SecondReadReplacesTheFirst) {
  SetCorvaneErrorReportMode(0);
  const std::string first = Transaction({{2, "1", Type2("1", {{3, "a-one"}})}, {2, "2", Type2("2", {{3, "a-two"}})}},
                                        {{8, "ORI-A"}});
  const std::string second = Transaction({{2, "7", Type2("7", {{4, "b-seven"}})}}, {{9, "TCN-B"}});
  ASSERT_EQ(Read(first), 1);
  ASSERT_EQ(ReadNumberOfRecords(2), 2);
  ASSERT_EQ(Read(second), 1);
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
  EXPECT_EQ(ReadIDCofRecord(2, 1), 7);
  EXPECT_EQ(ReadIDCofRecord(2, 2), -1);
  EXPECT_EQ(Text(ReadRecordTxtField(2, 7, 4, nullptr)), "b-seven");
  EXPECT_EQ(Text(ReadRecordTxtField(2, 7, 3, nullptr)), "");
  EXPECT_EQ(ReadRecordTxtField(2, 1, 3, nullptr), nullptr);
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 8, nullptr)), "");
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 9, nullptr)), "TCN-B");
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 3, nullptr)), Cnt({{"2", "7"}}));
  // Reading the same bytes again gives the same answers.
  ASSERT_EQ(Read(second), 1);
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
  EXPECT_EQ(Text(ReadRecordTxtField(2, 7, 4, nullptr)), "b-seven");
  ExpectConsistentEngine();
}

// The host's bytes are copied: the host may change or free them right after the call.
TEST(ReaderSequence, HostMemoryIsNotKept) {
  SetCorvaneErrorReportMode(0);
  {
    std::vector<uint8_t> host(Good().begin(), Good().end());
    ASSERT_EQ(ReadNISTFromMemory(host.data(), static_cast<int32_t>(host.size())), 1);
    std::memset(host.data(), 'X', host.size());
  }
  ExpectGoodTransaction();
}

// A refused read changes nothing: the transaction held before answers every query as before.
TEST(ReaderSequence, FailedReadAfterAGoodOneChangesNothing) {
  SetCorvaneErrorReportMode(0);
  const std::string notXml = "<?xml version=\"1.0\"?><unclosed";
  const std::string missing = std::string(CORVANE_TESTDATA_DIR) + "/no-such-folder/none.an2";
  const std::vector<std::function<int32_t()>> failures = {
      [] { return ReadNISTFromMemory(nullptr, 100); },
      [] { return ReadNISTFromMemory(reinterpret_cast<const uint8_t *>("1.001:"), 0); },
      [] { return Read("2.001:12" + std::string(1, GS) + "2.002:0" + FS); },
      [] { return Read("1."); },
      [notXml] { return Read(notXml); },
      [missing] { return ReadNISTFromFile(missing.c_str()); },
      [] { return ReadNISTFromFile(nullptr); },
      [] { return ReadNISTFromFile(CORVANE_TESTDATA_DIR "/no-such-file.xml"); },
  };
  for (size_t i = 0; i < failures.size(); ++i) {
    SCOPED_TRACE("failure " + std::to_string(i));
    ASSERT_EQ(Read(Good()), 1);
    CheckIfRecordTypeExists(1);
    EXPECT_EQ(failures[i](), 0);
    EXPECT_NE(LastError(), kOk);
    ExpectGoodTransaction();
    ExpectConsistentEngine();
  }
  EXPECT_EQ(ReadNISTFromFile(missing.c_str()), 0);
  EXPECT_EQ(LastError(), "Error: file not found. Unable to read file:\n" + missing);
  EXPECT_EQ(Read(notXml), 0);
  EXPECT_EQ(LastError(), kNotNist);
}

// A read whose decode fails still replaces the transaction; the next good read replaces it in turn.
TEST(ReaderSequence, FailedDecodeAfterAGoodRead) {
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(Read(Good()), 1);
  ASSERT_EQ(Read(Transaction({{2, "00", Type2("00", {{3, "partial"}})}, {2, "01", ""}}, {{9, "TCN-P"}})), 1);
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 9, nullptr)), "TCN-P");
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
  EXPECT_EQ(Text(ReadRecordTxtField(2, 0, 3, nullptr)), "partial");
  ExpectConsistentEngine();
  ASSERT_EQ(Read(Good()), 1);
  ExpectGoodTransaction();
}
