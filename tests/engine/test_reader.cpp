// Reading traditional transactions: the Type-1 and Type-2 readers, the content-list walk and the reading
// entry points, seen through the C interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "common/tool_files.h"
#include "corvane.h"

using namespace nisttest;

namespace {

struct DictRow {
  const char *code;
  const char *description;
};

// The Type-1 field dictionary of the traditional encoding, rows 1 to 18.
const DictRow kType1Dictionary[] = {
    {"LEN", "Logical record length"},
    {"VER", "Version number"},
    {"CNT", "File content"},
    {"TOT", "Type of transaction"},
    {"DAT", "Date"},
    {"PRY", "Priority"},
    {"DAI", "Destination agency identifier"},
    {"ORI", "Originating agency identifier"},
    {"TCN", "Transaction control number"},
    {"TCR", "Transaction control reference"},
    {"NSR", "Native scanning resolution"},
    {"NTR", "Nominal transmitting resolution"},
    {"DOM", "Domain name"},
    {"GMT", "Greenwich mean time"},
    {"DCS", "Directory of character sets"},
    {"APS", "Application profile specifications"},
    {"ANM", "Agency names"},
    {"GNS", "Geographic name set"},
};

// The Type-2 template, rows 1 to 96 (traditional encoding); nullptr code: the row's own number and
// "User-defined field".
const DictRow kType2Template[] = {
    {"LEN", "Logical record length"},
    {"IDC", "Information designation character"},
    {"SYS", "System information (deprecated)"},
    {"DAR", "Date of record"},
    {"DLU", "Date of last update"},
    {"SCT", "Send copy to (deprecated)"},
    {"CNO", "Case number / Case reference"},
    {"SQN", "Sequence number / Evidence identifier"},
    {"MID", "Latent identifier"},
    {"CRN", "Criminal reference number"},
    {"ORN", "Other reference number / Business reference number"},
    {"MN1", "Miscellaneous identification number 1"},
    {"MN2", "Miscellaneous identification number 2"},
    {"MN3", "Miscellaneous identification number 3"},
    {"MN4", "Miscellaneous identification number 4"},
    {"MN5", "Miscellaneous identification number 5"},
    {"FNU", "Finger number (deprecated)"},
    {"FIB", "Fingerprint identification byte (deprecated)"},
    {"DPR", "Date fingerprinted / Date (and time) fingerprinted"},
    {"TOF", "Time of fingerprinting (deprecated)"},
    {"RFP", "Reason fingerprinted / Offence description code"},
    {"POA", "Place of arrest"},
    {"OBU", "Owning bureau / Capture organization information"},
    {"DON", "Date of notice (deprecated)"},
    {"SIM", "Station inputting latent (deprecated)"},
    {"QLM", "Quality measure (deprecated)"},
    {"CCP", "Coarse classification of patterns (deprecated)"},
    {"FCP", "Fine classification of patterns (deprecated)"},
    {"NLF", "Nominal file (deprecated)"},
    {"NAM", "Name"},
    {"MNA", "Maiden name  (deprecated)"},
    {"ADD", "Address (deprecated)"},
    {"TRU", "True identity (deprecated)"},
    {"AKA", "Aliases"},
    {"DOB", "Date of birth"},
    {"DBR", "Date of birth range"},
    {"POB", "Place of birth"},
    {"NAT", "Nationality"},
    {"SEX", "Sex"},
    {"COL", "Color (deprecated)"},
    {"HGT", "Height (deprecated)"},
    {"BLD", "Build (deprecated)"},
    {"HAI", "Hair (deprecated)"},
    {"FAC", "Face (deprecated)"},
    {"LAN", "Languages spoken (deprecated)"},
    {"PHO", "Photograph number (deprecated)"},
    {"PSP", "Passport number (deprecated)"},
    {"MAR", "Marks etc (deprecated)"},
    {"OCC", "Occupation (deprecated)"},
    {"WNG", "Warning (deprecated)"},
    {"MDO", "Modus operandi (deprecated)"},
    {"GAC", "Geographical area of crime (deprecated)"},
    {"GSA", "Geographical search area (deprecated)"},
    {"OTY", "Offence type / Offence description text"},
    {"DOO", "Date of offence / Date (and time) of offence"},
    {"DOR", "Date of offence range"},
    {"DSR", "Date of offence search range (deprecated)"},
    {nullptr, nullptr},  // 58
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},  // 62
    {"INF", "Additional contact information"},
    {"RLS", "Respondents list"},
    {"COU", "Recipient countries (deprecated)"},
    {"RES", "Result (deprecated)"},
    {"ALF", "Alert flag (deprecated)"},
    {"TCF", "Target criminal flag (deprecated)"},
    {"IDF", "Identified flag (deprecated)"},
    {"MPF", "Latent priority flag (deprecated)"},
    {"TUF", "Tie up flag (deprecated)"},
    {"RNK", "Rank (deprecated)"},
    {"DSG", "Date signature (deprecated)"},
    {"ERM", "Status / Error message field / Error message"},
    {"FFN", "Father\xE2\x80\x99s name"},
    {"MMN", "Mother\xE2\x80\x99s family name"},
    {"LMP", "Latent matching position"},
    {nullptr, nullptr},  // 78
    {nullptr, nullptr},
    {"BRT", "Broadcast request to (deprecated)"},
    {nullptr, nullptr},  // 81
    {nullptr, nullptr},
    {"FPR", "Finger present (deprecated)"},
    {"84", "User-defined field (deprecated)"},
    {"ARI", "Additional response information (deprecated)"},
    {nullptr, nullptr},  // 86
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},  // 89
    {"IRN", "INTERPOL reference number"},
    {"NPI", "National person inquiry identifier"},
    {"EXP", "Record expiration date"},
    {"LID", "Latent unique identifier"},
    {"RDM", "Result determination mode"},
    {"CRF", "Civil description code"},
    {"COT", "Civil description text"},
};

DictRow Type2Row(int field, std::string &numberText) {
  if (field >= 1 && field <= 96 && kType2Template[field - 1].code) return kType2Template[field - 1];
  numberText = std::to_string(field);
  return {numberText.c_str(), "User-defined field"};
}

// A field of a record as found by an independent scan of the bytes.
struct ScannedField {
  int number;
  std::string value;
};

// Scans the tagged fields of one record starting at `pos` up to its FS; `pos` moves past the FS.
std::vector<ScannedField> ScanRecord(const std::vector<uint8_t> &bytes, size_t &pos) {
  std::vector<ScannedField> out;
  const std::string text(bytes.begin(), bytes.end());
  while (pos < text.size()) {
    const size_t dot = text.find('.', pos);
    const size_t colon = text.find(':', pos);
    if (dot == std::string::npos || colon == std::string::npos || colon < dot) break;
    const int number = std::stoi(text.substr(dot + 1, colon - dot - 1));
    const size_t end = std::min(text.find_first_of(std::string{GS, FS}, colon + 1), text.size());
    out.push_back({number, text.substr(colon + 1, end - colon - 1)});
    const bool last = end >= text.size() || text[end] == FS;
    pos = end + 1;
    if (last) break;
  }
  return out;
}

// Every field of the sample's Type-1 and Type-2 records reads back by number and by mnemonic, with the
// dictionary's mnemonic and description.
void CheckSampleFile(const char *relative, int32_t type2Idc) {
  ASSERT_TRUE(HaveTestData(relative)) << "sample missing: " << relative;
  SetCorvaneErrorReportMode(0);
  const std::vector<uint8_t> bytes = ReadFile(TestData(relative));
  ASSERT_EQ(ReadNISTFromFile(TestData(relative).c_str()), 1);
  ASSERT_EQ(CheckIfRecordTypeExists(1), 1);
  ASSERT_EQ(CheckIfRecordTypeExists(2), 1);
  EXPECT_EQ(ReadIDCofRecord(2, 1), type2Idc);

  size_t pos = 0;
  const std::vector<ScannedField> type1 = ScanRecord(bytes, pos);
  const std::vector<ScannedField> type2 = ScanRecord(bytes, pos);
  ASSERT_GE(type1.size(), 3u);
  ASSERT_GE(type2.size(), 2u);

  std::map<int, std::string> present;
  for (const ScannedField &f : type1) {
    SCOPED_TRACE("field 1." + std::to_string(f.number));
    ASSERT_LE(f.number, 18);
    present[f.number] = f.value;
    const DictRow &row = kType1Dictionary[f.number - 1];
    EXPECT_EQ(Text(ReadRecordTxtField(1, 0, f.number, nullptr)), f.value);
    EXPECT_EQ(ReadSizeOfRecordTxtField(1, 0, f.number, nullptr), static_cast<int32_t>(f.value.size()));
    EXPECT_EQ(Text(ReadRecordTxtField(1, 0, -1, row.code)), f.value);
    EXPECT_EQ(ReadSizeOfRecordTxtField(1, 0, -1, row.code), static_cast<int32_t>(f.value.size()));
    EXPECT_EQ(LastError(), kOk);
  }
  // Every row of the table, present or not, carries its label; absent fields read as empty.
  for (int f = 1; f <= 18; ++f) {
    SCOPED_TRACE("row 1." + std::to_string(f));
    const DictRow &row = kType1Dictionary[f - 1];
    EXPECT_EQ(Text(ReadRecordTxtFieldName(1, 0, f)), row.code);
    EXPECT_EQ(Text(ReadRecordTxtFieldDescription(1, 0, f, nullptr)), row.description);
    EXPECT_EQ(Text(ReadRecordTxtFieldDescription(1, 0, -1, row.code)), row.description);
    EXPECT_EQ(ReadSizeOfRecordTxtFieldName(1, 0, f, nullptr), static_cast<int32_t>(std::strlen(row.code)));
    EXPECT_EQ(ReadSizeOfRecordTxtFieldDescription(1, 0, f, nullptr),
              static_cast<int32_t>(std::strlen(row.description)));
    if (!present.count(f)) {
      EXPECT_EQ(Text(ReadRecordTxtField(1, 0, f, nullptr)), "");
    }
  }

  for (const ScannedField &f : type2) {
    SCOPED_TRACE("field 2." + std::to_string(f.number));
    std::string number;
    const DictRow row = Type2Row(f.number, number);
    EXPECT_EQ(Text(ReadRecordTxtField(2, type2Idc, f.number, nullptr)), f.value);
    EXPECT_EQ(ReadSizeOfRecordTxtField(2, type2Idc, f.number, nullptr), static_cast<int32_t>(f.value.size()));
    EXPECT_EQ(Text(ReadRecordTxtField(2, type2Idc, -1, row.code)), f.value);
    EXPECT_EQ(Text(ReadRecordTxtFieldName(2, type2Idc, f.number)), row.code);
    EXPECT_EQ(Text(ReadRecordTxtFieldDescription(2, type2Idc, f.number, nullptr)), row.description);
    EXPECT_EQ(Text(ReadRecordTxtFieldDescription(2, type2Idc, -1, row.code)), row.description);
    EXPECT_EQ(LastError(), kOk);
  }
}

}  // namespace

TEST(ReaderSample, Type1FileReadsEveryField) { CheckSampleFile("traditional/type-1.an2", 0); }

TEST(ReaderSample, TwoDigitTagFileReadsEveryType1AndType2Field) {
  CheckSampleFile("traditional/latent_with_minutiae.lffs", 0);
}

// "1.01:" tags (two-digit field numbers) are Type-1 fields 1, 2, ...; the bytes are recognised as traditional.
TEST(ReaderType1, TwoDigitTags) {
  SetCorvaneErrorReportMode(0);
  const std::string bytes = Transaction({{2, "01", Type2("01", {{30, "Doe"}})}}, {{5, "20240102"}, {11, "19.69"}}, 2);
  ASSERT_EQ(bytes.substr(0, 5), "1.01:");
  ASSERT_EQ(ReadMessages(bytes), "");
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 2, nullptr)), "0502");
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, -1, "DAT")), "20240102");
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 11, nullptr)), "19.69");
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, -1, "LEN")), std::to_string(bytes.find(FS) + 1));
  const std::string cnt = std::string("1") + US + "1" + RS + "2" + US + "01";
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, -1, "CNT")), cnt);
  EXPECT_EQ(Text(ReadRecordTxtFieldName(1, 0, 11)), "NSR");
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
  EXPECT_EQ(Text(ReadRecordTxtField(2, 1, -1, "NAM")), "Doe");
}

// Values keep their US, RS and commas; an empty value is an empty text; a field met twice keeps the last.
TEST(ReaderType1, ValuesAreKeptByteForByte) {
  SetCorvaneErrorReportMode(0);
  const std::string aps = std::string("ORG") + US + "APS,NAME" + US + "1.0" + RS + "ORG2";
  const std::string bytes = Transaction({}, {{16, aps}, {5, ""}, {9, "first"}, {9, "second"}});
  ASSERT_EQ(ReadMessages(bytes), "");
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 16, nullptr)), aps);
  const char *empty = ReadRecordTxtField(1, 0, 5, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 9, nullptr)), "second");
  EXPECT_EQ(CheckIfRecordTypeExists(2), 0);  // the content list names the Type-1 record only
}

// The record is read to its FS: a value longer than its length says is read whole, to its separator. The
// length, which is not the record's to its FS, is reported. Before, the value was cut at the length and the
// read went on inside it.
TEST(ReaderType1, ShortLenKeepsLongValuesWhole) {
  SetCorvaneErrorReportMode(0);
  const std::string cnt = std::string("1") + US + "0";
  const std::string bytes = std::string("1.001:20") + GS + "1.002:0502" + GS + "1.003:" + cnt + GS + "1.004:" +
                            std::string(19, 'A') + "X1.005:tail" + FS;
  ASSERT_EQ(ReadMessages(bytes), "Error: Type-1 record has a length of 20 bytes, but its FS ends it at " +
                                     std::to_string(bytes.size()) + " bytes.\n");
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 4, nullptr)), std::string(19, 'A') + "X1.005:tail");
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 5, nullptr)), "");
}

// A field number beyond the table is reported and dropped; the decode goes on wherever the field stands.
TEST(ReaderType1, FieldBeyondTheTable) {
  SetCorvaneErrorReportMode(0);
  const std::string inner = Transaction({{2, "00", Type2("00")}}, {{19, "x"}, {4, "TOT"}});
  EXPECT_EQ(ReadMessages(inner), "Error: Type-1 record invalid tag_tf = 19\n");
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
  EXPECT_EQ(Text(ReadRecordTxtField(1, 0, 4, nullptr)), "TOT");

  const std::string last = Transaction({{2, "00", Type2("00")}}, {{19, "x"}});
  EXPECT_EQ(ReadMessages(last), "Error: Type-1 record invalid tag_tf = 19\n");
  EXPECT_EQ(CheckIfRecordTypeExists(1), 1);
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
}

// Every row of the Type-2 template reaches the record: by number, by mnemonic, with its description.
TEST(ReaderType2, TemplateRowsReadByNumberAndMnemonic) {
  SetCorvaneErrorReportMode(0);
  std::vector<Field> fields;
  for (int f = 3; f <= 97; ++f) fields.push_back({f, "v" + std::to_string(f)});
  fields.push_back({16383, "last"});
  const std::string record = Type2("07", fields);
  ASSERT_EQ(ReadMessages(Transaction({{2, "07", record}})), "");
  for (int f = 1; f <= 97; ++f) {
    SCOPED_TRACE("field 2." + std::to_string(f));
    std::string number;
    const DictRow row = Type2Row(f, number);
    const std::string value = f == 1 ? std::to_string(record.size()) : f == 2 ? "07" : "v" + std::to_string(f);
    EXPECT_EQ(Text(ReadRecordTxtField(2, 7, f, nullptr)), value);
    EXPECT_EQ(Text(ReadRecordTxtField(2, 7, -1, row.code)), value);
    EXPECT_EQ(Text(ReadRecordTxtFieldName(2, 7, f)), row.code);
    EXPECT_EQ(Text(ReadRecordTxtFieldDescription(2, 7, f, nullptr)), row.description);
  }
  EXPECT_EQ(Text(ReadRecordTxtField(2, 7, 16383, nullptr)), "last");
  EXPECT_EQ(Text(ReadRecordTxtField(2, 7, -1, "16383")), "last");
  EXPECT_EQ(Text(ReadRecordTxtFieldName(2, 7, 16383)), "16383");
  EXPECT_EQ(Text(ReadRecordTxtField(2, 7, 200, nullptr)), "");
}

// Invalid field numbers: reported once, by the first such number; the others are kept; the decode stops.
TEST(ReaderType2, InvalidFieldNumbers) {
  SetCorvaneErrorReportMode(0);
  const std::string record = Type2("00", {{5, "five"}, {99999, "x"}, {6, "six"}, {16384, "y"}, {7, "seven"}});
  const std::string bytes = Transaction({{2, "00", record}, {2, "01", Type2("01")}});
  EXPECT_EQ(ReadMessages(bytes), "Error: Type-2 record invalid tag_tf = 99999\n" + Unable("2", "00"));
  ASSERT_EQ(ReadNumberOfRecords(2), 1);
  EXPECT_EQ(Text(ReadRecordTxtField(2, 0, 5, nullptr)), "five");
  EXPECT_EQ(Text(ReadRecordTxtField(2, 0, 6, nullptr)), "six");
  EXPECT_EQ(Text(ReadRecordTxtField(2, 0, 7, nullptr)), "seven");
}

// A record before another must end where its LEN says on its FS: the read names a record whose LEN ends before
// or after its FS and stops in it, rather than looking for the next record inside it or past bytes of no field.
TEST(ReaderType2, ARecordBeforeAnotherEndsOnItsFS) {
  SetCorvaneErrorReportMode(0);
  const std::string next = Type2("01", {{3, "b"}});
  ASSERT_EQ(ReadMessages(Transaction({{2, "00", Type2("00")}, {2, "01", next}})), "");
  ASSERT_EQ(ReadNumberOfRecords(2), 2);
  EXPECT_EQ(ReadIDCofRecord(2, 2), 1);
  EXPECT_EQ(Text(ReadRecordTxtField(2, 1, 3, nullptr)), "b");

  // LEN 22 covers four bytes after the FS; LEN 10 ends the record inside itself.
  const std::string padded = std::string("2.001:22") + GS + "2.002:00" + FS + "PAD!";
  const std::string shortLen = std::string("2.001:10") + GS + "2.002:00" + FS;
  for (const auto &[record, len] : {std::pair{padded, 22}, std::pair{shortLen, 10}}) {
    SCOPED_TRACE(len);
    EXPECT_EQ(ReadMessages(Transaction({{2, "00", record}, {2, "01", next}})),
              "Error: Type-2 record with IDC = 00 has a length of " + std::to_string(len) +
                  " bytes, but its FS ends it at 18 bytes.\n");
    EXPECT_EQ(ReadNumberOfRecords(2), 1);
    EXPECT_EQ(ReadIDCofRecord(2, 1), 0);
  }
}

// The content-list walk: the list alone chooses the reader; IDCs are compared as numbers.
TEST(ReaderDecode, ContentListWalk) {
  SetCorvaneErrorReportMode(0);
  struct Case {
    const char *name;
    std::string bytes;
    std::string messages;
    int32_t type2Records;  // -1: Type-2 absent
  };
  const std::string type2 = Type2("00");
  const std::string longType = std::string("1") + US + "1" + RS + "12345678901" + US + "1";
  const Case cases[] = {
      {"ids with leading zeros", Transaction({{2, "000", type2}, {2, "1", Type2("0001")}}), "", 2},
      {"IDC differs from the list", Transaction({{2, "00", type2}, {2, "01", Type2("2")}}),
       IdcMismatch("2", "2", "01"), 2},
      {"the list's IDC shows as written", Transaction({{2, "00", type2}, {2, "0A1", Type2("02")}}),
       IdcMismatch("2", "02", "0A1"), 2},
      {"unknown type is skipped without reading", Transaction({{23, "5", ""}, {2, "00", type2}}),
       "Error: Unknown Record Type (23) found in NIST file.\n" + IdcMismatch("23", "", "5"), 1},
      {"type text of eleven digits", TaggedRecord(1, {{2, "0502"}, {3, longType}}),
       "Error: Unknown Record Type (12345678901) found in NIST file.\n", -1},
      {"list naming only the Type-1 record", Transaction({}), "", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int32_t result = 0;
    EXPECT_EQ(ReadMessages(c.bytes, &result), c.messages);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(CheckIfRecordTypeExists(1), 1);
    if (c.type2Records < 0) {
      EXPECT_EQ(CheckIfRecordTypeExists(2), 0);
    } else {
      EXPECT_EQ(ReadNumberOfRecords(2), c.type2Records);
    }
  }
}

// An empty item between two RS is no record type and IDC: the read names it and stops there (before, it was read
// again as the type before it, the IDC warned as empty).
TEST(ReaderDecode, EmptyItemStopsTheRead) {
  SetCorvaneErrorReportMode(0);
  const std::string cnt = std::string("1") + US + "2" + RS + "2" + US + "00" + RS;
  const std::string bytes = TaggedRecord(1, {{2, "0502"}, {3, cnt + RS}}) + Type2("00") + Type2("7");
  EXPECT_EQ(ReadMessages(bytes),
            "Error: item 3 of the Type-1 record File content (CNT) field is no record type and IDC: it has no US.\n");
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
  EXPECT_EQ(ReadIDCofRecord(2, 1), 0);
}

// Which bytes the readers take for a traditional transaction, from memory and from a file not named .xml: every
// start "1.0", whatever follows, as the header says (before, bytes whose fourth byte is "m" or fifth "l", a byte
// of "<?xml" in its place, were taken for XML and failed with "not valid NIST data"); XML by its first bytes.
TEST(ReaderEntry, RecognisedBytes) {
  SetCorvaneErrorReportMode(0);
  const std::string good = Transaction({{2, "00", Type2("00")}});
  const std::vector<uint8_t> sample = ReadFile(TestData("xml/Sample-ERR-INT-ITransaction.xml"));
  ASSERT_FALSE(sample.empty());
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  struct Case {
    std::string bytes;
    int32_t result;  // 1: read, the held transaction replaced; 0: "not valid NIST data", the one before kept
    int32_t type2 = 0;  // the Type-2 records held after a read
  };
  const Case cases[] = {
      {good, 1, 1},
      {"1.01:" + good.substr(6), 1, 1},
      {"1.0", 1},  // recognised; the decode then fails
      {"1.0m", 1},
      {"1.00l", 1},
      {"1.0:l", 1},
      {"1.0ml" + good.substr(5), 1, 1},  // a Type-1 record without a length field
      {"1.0?<xml", 1},
      {std::string(sample.begin(), sample.end()), 1, 1},
      {"2.001:", 0},
      {"1.", 0},
      {"1.1:" + good.substr(6), 0},
      {"01.001:" + good.substr(6), 0},
      {"X" + good, 0},
  };
  for (const bool fromFile : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << (fromFile ? "file: " : "memory: ") << c.bytes.substr(0, 8));
      ASSERT_EQ(Read(good), 1);
      const std::string name = dir.file("t.an2");
      ASSERT_TRUE(oracle::WriteFile(name, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end())));
      EXPECT_EQ(fromFile ? ReadNISTFromFile(name.c_str()) : Read(c.bytes), c.result);
      if (c.result == 0) {
        EXPECT_EQ(LastError(), kNotNist);
        EXPECT_EQ(ReadNumberOfRecords(2), 1);  // the transaction read before
      } else {
        EXPECT_NE(LastError(), kNotNist);
        EXPECT_EQ(CheckIfRecordTypeExists(2), c.type2);
      }
    }
  }
  EXPECT_EQ(ReadNISTFromMemory(nullptr, 10), 0);
  EXPECT_EQ(LastError(), kNotNist);
  const uint8_t one[] = {'1', '.', '0', '0', '1'};
  EXPECT_EQ(ReadNISTFromMemory(one, 0), 0);
  EXPECT_EQ(ReadNISTFromMemory(one, -5), 0);
  EXPECT_EQ(LastError(), kNotNist);
}

// What a successful read leaves is its own: "OK. No error" after an earlier call's error.
TEST(ReaderEntry, ReadLeavesItsOwnMessage) {
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(Read(Transaction({})), 1);
  EXPECT_EQ(ReadNumberOfRecords(5), 0);
  ASSERT_NE(LastError(), kOk);
  ASSERT_EQ(Read(Transaction({{2, "00", Type2("00")}})), 1);
  EXPECT_EQ(LastError(), kOk);
}

TEST(ReaderQueries, CountsAndIdcs) {
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(Read(Transaction({{2, "01", Type2("01")}, {2, "2", Type2("AB")}, {2, "3", Type2("")}})), 1);
  EXPECT_EQ(ReadNumberOfRecords(1), 1);
  EXPECT_EQ(ReadNumberOfRecords(2), 3);
  EXPECT_EQ(ReadIDCofRecord(2, 1), 1);
  EXPECT_EQ(ReadIDCofRecord(2, 2), 1);  // no number: the IDC that reaches it
  EXPECT_EQ(ReadIDCofRecord(2, 3), 1);  // empty
  EXPECT_EQ(ReadIDCofRecord(2, 0), -1);
  EXPECT_EQ(ReadIDCofRecord(2, 4), -1);
  EXPECT_EQ(ReadIDCofRecord(2, INT32_MIN), -1);
  EXPECT_EQ(ReadIDCofRecord(1, 1), -1);
  EXPECT_EQ(LastError(), kOk);

  EXPECT_EQ(CheckIfRecordTypeExists(23), 0);
  EXPECT_EQ(LastError(), kOk);
  for (int type : {5, 23, 0, -1}) {
    const std::string msg =
        "Error: Record Type-" + std::to_string(type) + " was not found in NIST file.\nUnable to Read Record";
    EXPECT_EQ(ReadNumberOfRecords(type), 0);
    EXPECT_EQ(LastError(), msg);
    EXPECT_EQ(ReadIDCofRecord(type, 1), -1);
    EXPECT_EQ(LastError(), msg);
  }
}

// In report mode 1 the queries of a type the transaction lacks also write their error to standard error;
// CheckIfRecordTypeExists asks quietly.
TEST(ReaderQueries, AbsentTypeIsReportedExceptByCheckIfRecordTypeExists) {
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(Read(Transaction({{2, "00", Type2("00")}})), 1);
  const std::string notFound = "Error: Record Type-4 was not found in NIST file.\nUnable to Read Record";
  const struct {
    const char *call;
    std::function<int32_t()> f;
    int32_t result;
    std::string message, stderrText;
  } cases[] = {
      {"CheckIfRecordTypeExists", [] { return CheckIfRecordTypeExists(4); }, 0, kOk, ""},
      {"ReadNumberOfRecords", [] { return ReadNumberOfRecords(4); }, 0, notFound, notFound + "\n"},
      {"ReadIDCofRecord", [] { return ReadIDCofRecord(4, 1); }, -1, notFound, notFound + "\n"},
      {"ReadIDCofRecord past the last", [] { return ReadIDCofRecord(2, 2); }, -1, kOk, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.call);
    SetCorvaneErrorReportMode(1);
    testing::internal::CaptureStderr();
    const int32_t result = c.f();
    const std::string message = LastError();
    const std::string stderrText = testing::internal::GetCapturedStderr();
    SetCorvaneErrorReportMode(0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(stderrText, c.stderrText);
  }
}
