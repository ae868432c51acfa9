// Reading transactions in the XML encoding through the C interface: the package walk, the Type-1 and Type-2
// readers, payloads, and what a read leaves in the engine.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "xml_builder.h"

using namespace xmltest;
using nisttest::kNotNist;
using nisttest::LastError;

namespace {

// The record types PresentTypes probes, in ascending order, so its result is sorted whatever order
// the document gave the records in: PackageWalk reads a Type-14 record before a Type-4 one and
// still expects {1, 4, 14}.
const std::vector<int> kAllTypes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};

// A type counts as present only when CheckIfRecordTypeExists answers exactly 1; any other answer
// leaves it out.
std::vector<int> PresentTypes() {
  std::vector<int> present;
  for (int t : kAllTypes)
    if (CheckIfRecordTypeExists(t) == 1) present.push_back(t);
  return present;
}

// Positions run from 1 to ReadNumberOfRecords(type), so the IDCs come back in the engine's record
// order; a type with no records gives an empty vector.
std::vector<int> Idcs(int type) {
  std::vector<int> idcs;
  for (int i = 1; i <= ReadNumberOfRecords(type); ++i) idcs.push_back(ReadIDCofRecord(type, i));
  return idcs;
}

// The file is opened in binary mode so its bytes reach the reader unchanged. A missing file gives
// an empty string, which the sample tests stop on with "sample missing" rather than a parse
// failure.
std::string Sample(const std::string &name) {
  std::ifstream in(std::string(CORVANE_TESTDATA_DIR) + "/xml/" + name, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// A package information record with a few fields and a content summary of `entries`.
std::string Header(const std::vector<Summary> &entries, const std::string &more = "") {
  // The Type-1 elements go in a fixed order, with the content summary between the category code
  // and the control identification; `more` is appended after them, as xmlB does to set priority 9,
  // later read back as row 6.
  return Type1(El("biom:TransactionMajorVersionValue", "05") + El("biom:TransactionMinorVersionValue", "02") +
               El("biom:TransactionCategoryCode", "CAR") + ContentSummary(entries) +
               El("biom:TransactionControlIdentification", Id("TCN-1")) + more);
}

// The exact element name the walk takes as a Type-14 record; PackageWalk shows that an upper-case
// prefix or another prefix on the same local name is not taken.
constexpr const char *kFingerprint = "itl:PackageFingerprintImageRecord";

// Each test of the fixture sets error report mode 0 before it runs, as the two standalone tests do
// by hand.
class XmlRead : public testing::Test {
 protected:
  void SetUp() override { SetCorvaneErrorReportMode(0); }
};

}  // namespace

TEST_F(XmlRead, ErrSample) {
  const std::string xml = Sample("Sample-ERR-INT-ITransaction.xml");
  ASSERT_FALSE(xml.empty()) << "sample missing";
  ASSERT_EQ(ReadXml(xml), 1);
  EXPECT_EQ(LastError(), nisttest::kOk);
  EXPECT_EQ(PresentTypes(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Idcs(2), std::vector<int>{0});
  // Composite rows join their parts with ", " and keep every separator even when the parts are
  // empty: rows 15 and 16 hold three empty parts as ", , ", while row 18 is a plain empty string.
  const std::vector<std::pair<int, std::string>> type1 = {
      {1, "1"},        {2, "05, 02"},          {3, "1, 1, 2, 0"},      {4, "ERR"},
      {5, "2016-04-11"}, {6, "2"},              {7, "INT"},             {8, "BKA"},
      {9, "19125458357684J"}, {10, "19125458357683H"}, {11, "00.00"}, {12, "00.00"},
      {13, "INT-I, 06.00"}, {14, "2016-04-10T10:46:32-05:00"}, {15, ", , "}, {16, ", , "},
      {17, "INTERPOL, Bundeskriminalamt"}, {18, ""}};
  for (const auto &[field, value] : type1) EXPECT_EQ(Field(1, 0, field), value) << "1." << field;
  // Row -1 with a mnemonic reads the field by name; TCN gives the same text as row 9 above.
  EXPECT_EQ(Field(1, 0, -1, "TCN"), "19125458357684J");
  EXPECT_EQ(nisttest::Text(ReadRecordTxtFieldName(1, 0, 1)), "RCC");
  // The description reader is asked by row number with an empty name.
  EXPECT_EQ(nisttest::Text(ReadRecordTxtFieldDescription(1, 0, 3, "")), "Transaction content");
  EXPECT_EQ(nisttest::Text(ReadRecordTxtFieldDescription(1, 0, 15, "")), "Character encoding");
  EXPECT_EQ(Field(2, 0, 1), "02");
  EXPECT_EQ(Field(2, 0, 2), "0");
  // The same row reached by number (74) and by mnemonic (ERM) must give identical text.
  EXPECT_EQ(Field(2, 0, 74), "112, DOB, ERROR: INVALID DATE");
  EXPECT_EQ(Field(2, 0, -1, "ERM"), "112, DOB, ERROR: INVALID DATE");
  EXPECT_EQ(nisttest::Text(ReadRecordTxtFieldName(2, 0, 1)), "RCC");
}

TEST_F(XmlRead, MpsSample) {
  const std::string xml = Sample("Sample-MPS-INT-ITransaction.xml");
  ASSERT_FALSE(xml.empty()) << "sample missing";
  ASSERT_EQ(ReadXml(xml), 1);
  EXPECT_EQ(PresentTypes(), (std::vector<int>{1, 2, 9, 13, 20}));
  for (int t : {2, 9, 13, 20}) EXPECT_EQ(Idcs(t), std::vector<int>{0}) << t;
  // Row 3 starts with 1 and the record count 4, followed by one type/IDC pair per record: (2, 0),
  // (9, 0), (13, 0), (20, 0), matching the four types besides Type-1 found above.
  EXPECT_EQ(Field(1, 0, 3), "1, 4, 2, 0, 9, 0, 13, 0, 20, 0");
  EXPECT_EQ(Field(1, 0, -1, "TOT"), "MPS");
  EXPECT_EQ(Field(1, 0, 15), "0, UTF-8, 000");
  EXPECT_EQ(Field(2, 0, 19), "2010-07-04T15:05:12Z");
  EXPECT_EQ(Field(2, 0, -1, "OBU"), "BKA_TestSystem, BKA, , 11, Thaerstrasse, Wiesbaden, , , DEU, 65173");
  EXPECT_EQ(Field(2, 0, 7), "DEU, 47110815");
  EXPECT_EQ(Field(2, 0, 11), "DEU, AZERTY");
  EXPECT_EQ(Field(2, 0, 21), "NLC");
  EXPECT_EQ(Field(2, 0, 54), "Kidnapped Perry The Platypus");
  EXPECT_EQ(Field(2, 0, 55), "2016-12-17T15:00:00");
  EXPECT_EQ(Field(2, 0, 63), "447700954321, Interpol, Herlock Sholmes, ");
  EXPECT_EQ(Field(2, 0, -1, "RDM"), "CO");
  EXPECT_EQ(Field(2, 0, 8), "");  // written below the identification, where the path does not look
  // The payloads: a WSQ stream (start of image FF A0) and a PNG file.
  const std::vector<uint8_t> wsq = Binary(13, 0);
  // The size check comes before indexing, so a short payload stops the test instead of reading
  // past the vector.
  ASSERT_GT(wsq.size(), 1000u);
  EXPECT_EQ(wsq[0], 0xFF);
  EXPECT_EQ(wsq[1], 0xA0);
  const std::vector<uint8_t> png = Binary(20, 0);
  ASSERT_GT(png.size(), 8u);
  // Bytes 1 to 3 of a PNG file's signature spell "PNG"; byte 0 is a non-ASCII marker and is not
  // checked.
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

// The walk: record elements in document order, whatever lies between them; only direct children of the
// package with an exact name are records.
TEST_F(XmlRead, PackageWalk) {
  // Of the twelve items in the package only six are records: the comment, processing instruction
  // and text are skipped; the record inside itl:Wrapper is not a direct child; the ITL: and itl2:
  // prefixes and the unknown record name do not match exactly.
  const std::string xml = Package(
      Record(kFingerprint, 14, "3") + "<!-- a comment -->" + "<?pi data?>" + "text between" +
      Record("itl:PackageHighResolutionGrayscaleImageRecord", 4, "1") + Header({{14, "3"}, {4, "1"}, {14, "1"}, {4, "2"}}) +
      Record(kFingerprint, 14, "1") + Record("itl:PackageHighResolutionGrayscaleImageRecord", 4, "2") +
      El("itl:Wrapper", Record(kFingerprint, 14, "9")) + Record("ITL:PackageFingerprintImageRecord", 14, "8") +
      Record("itl2:PackageFingerprintImageRecord", 14, "7") + Record("itl:PackageUnknownRecord", 14, "6"));
  ASSERT_EQ(ReadXml(xml), 1);
  EXPECT_EQ(LastError(), nisttest::kOk);
  EXPECT_EQ(PresentTypes(), (std::vector<int>{1, 4, 14}));
  // IDCs 3 and 1 come back in the order their elements appear, and the Type-1 header placed after
  // the first records still supplies row 9.
  EXPECT_EQ(Idcs(14), (std::vector<int>{3, 1}));
  EXPECT_EQ(Idcs(4), (std::vector<int>{1, 2}));
  // Row 1 of the Type-14 record with IDC 1 reads "14".
  EXPECT_EQ(Field(14, 1, 1), "14");
  EXPECT_EQ(Field(1, 0, 9), "TCN-1");
}

// Row 3 of the Type-1 table and the count check.
TEST_F(XmlRead, ContentSummary) {
  struct Case {
    std::string summary;
    std::string row3;
    std::string message;
  };
  // The "1 vs. 0" case appends the counts to this message: the summary states 1 record while none
  // is listed.
  const std::string mismatch =
      "Error in Field 1.003: Transaction content (CNT).\nContent record quantity does not match number of records.\n";
  // The documents hold no record the entries list: the last entry is warned as not read, after the count.
  const auto unread = [](const std::string &type, const std::string &idc) {
    // Built with an empty type for the summary whose last entry has an IDC but no category code.
    return "Error: unable to decode Record Type = " + type + ", IDC = " + idc + "\nExiting...";
  };
  // Trace of the second case: quantity 5 with three listed entries gives "1, 5", the three pairs,
  // then two "0, 0" pairs, five pairs in all. In the third, IDC "07" reads as 7 and "x7", having
  // no number, as 1. A summary with no usable entries, or none at all, gives ", 0".
  const std::vector<Case> cases = {
      {ContentSummary({{2, "1"}, {14, "2"}}), "1, 2, 2, 1, 14, 2", unread("14", "2")},
      {ContentSummary({{2, "1"}, {14, "2"}, {14, "3"}}, 5), "1, 5, 2, 1, 14, 2, 14, 3, 0, 0, 0, 0", unread("14", "3")},
      {ContentSummary({{2, "07"}, {14, "x7"}}), "1, 2, 2, 7, 14, 1", unread("14", "x7")},  // no number: IDC 1
      {El("biom:TransactionContentSummary",
          El("biom:ContentRecordSummary", Rcc("2")) + "<!--c-->" + El("biom:ContentRecordSummary", Idc("4"))),
       ", 0", unread("", "4")},
      {ContentSummary({}, 1), "1, 1, 0, 0", mismatch + "1 vs. 0"},
      {"", ", 0", nisttest::kOk},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.summary);
    // Each document is read twice: the first read is followed by the row queries, the second
    // leaves only the read itself before LastError is checked.
    ASSERT_EQ(ReadXml(Package(Type1(c.summary))), 1);
    EXPECT_EQ(Field(1, 0, 3), c.row3);
    // No version elements are given, so row 2 is an empty major and minor version kept apart by
    // their separator; compare "05, 02" in ErrSample.
    EXPECT_EQ(Field(1, 0, 2), ", ");
    ASSERT_EQ(ReadXml(Package(Type1(c.summary))), 1);
    EXPECT_EQ(LastError(), c.message);
  }
}

TEST_F(XmlRead, Type1FirstOccurrenceAndText) {
  // The lambda is invoked at once to build the first character-set directory with index "0"; a
  // second directory with index "1" follows it.
  const std::string charset = [](const std::string &index) {
    return El("biom:TransactionCharacterSetDirectory",
              {El("biom:CharacterSetIndexCode", index), El("biom:CharacterSetCommonNameCode", "ASCII")});
  }("0") + El("biom:TransactionCharacterSetDirectory", El("biom:CharacterSetIndexCode", "1"));
  ASSERT_EQ(ReadXml(Package(Type1(charset + El("biom:TransactionPriorityValue", " 1 ") +
                                  El("biom:TransactionDate", "   \n  ") +
                                  El("biom:TransactionControlIdentification", "<nc:IdentificationID>A<b>B</b><!--x-->C</nc:IdentificationID>")))),
            1);
  // Only the first directory fills row 15: index 0, ASCII, and an empty third part.
  EXPECT_EQ(Field(1, 0, 15), "0, ASCII, ");
  // Text that holds more than whitespace is kept with its surrounding spaces, while a date of
  // whitespace alone reads as empty.
  EXPECT_EQ(Field(1, 0, 6), " 1 ");
  EXPECT_EQ(Field(1, 0, 5), "");
  EXPECT_EQ(Field(1, 0, 9), "A, B, C");  // never run together
}

// A Type-2 record with no detail: every composite row holds all its separators, single rows are empty.
TEST_F(XmlRead, Type2EmptyRecord) {
  // The summary and the record both use IDC "0", so the record is queried as IDC 0.
  ASSERT_EQ(ReadXml(Package(Header({{2, "0"}}) + Type2("0"))), 1);
  // Each pair is a row and how many ", " separators its empty value holds; row 30 has six, i.e.
  // seven parts, matching ", JANE, , DOE, , , " in Type2Fields.
  const std::vector<std::pair<int, int>> separators = {{7, 1},  {10, 1}, {11, 1}, {12, 1}, {16, 1}, {36, 1}, {56, 1},
                                                       {77, 1}, {74, 2}, {63, 3}, {64, 4}, {30, 6}, {22, 7}, {37, 7},
                                                       {23, 9}};
  std::string joined;
  for (const auto &[row, count] : separators) {
    joined.clear();
    for (int i = 0; i < count; ++i) joined += ", ";
    EXPECT_EQ(Field(2, 0, row), joined) << "2." << row;
  }
  // Single-part rows, including row 3 and row 200, which no element fills, read as empty strings.
  for (int row : {4, 5, 8, 9, 19, 21, 34, 35, 38, 39, 54, 55, 75, 76, 90, 91, 92, 93, 94, 95, 96, 3, 97, 200})
    EXPECT_EQ(Field(2, 0, row), "") << "2." << row;
  EXPECT_EQ(Field(2, 0, 1), "2");
  EXPECT_EQ(nisttest::Text(ReadRecordTxtFieldName(2, 0, 4)), "DAR");
  // A row with no mnemonic is named by its number.
  EXPECT_EQ(nisttest::Text(ReadRecordTxtFieldName(2, 0, 200)), "200");
}

TEST_F(XmlRead, Type2Fields) {
  const std::string subject =
      El("int-i:RecordSubject",
         {El("int-i:PersonName", {El("nc:PersonGivenName", "JANE"), El("nc:PersonSurName", "DOE")}),
          El("int-i:PersonAliases", {El("int-i:Alias", "JD"), El("int-i:Alias", "J")}),
          El("int-i:PersonBirthDateRange", {El("nc:StartDate", El("nc:Date", "1970")), El("nc:EndDate", "1971")}),
          El("int-i:PersonSexCode", "F")});
  const std::string metadata = El("int-i:RecordMetadata",
                                  {El("int-i:RecordCreationDate", {El("nc:Date", "2020-01-01"), El("nc:DateTime", "2020-01-01T10:00:00")}),
                                   El("int-i:RecordLastUpdateDate", El("nc:Date", "2020-02-02")),
                                   El("int-i:MiscellaneousIdentification", El("int-i:InterpolReferenceNumber", "IRN-1")),
                                   El("int-i:MiscellaneousIdentification", El("int-i:InterpolReferenceNumber", "IRN-2"))});
  // Two Type-2 records, the first with IDC "07"; Idcs then reports 7, while row 2 below keeps the
  // text "07".
  ASSERT_EQ(ReadXml(Package(Header({{2, "07"}, {2, "1"}}) + Type2("07", subject + metadata) +
                            Type2("1", El("int-i:RecordMetadata", El("int-i:RecordCreationDate", El("nc:Date", "1999")))))),
            1);
  EXPECT_EQ(Idcs(2), (std::vector<int>{7, 1}));
  EXPECT_EQ(Field(2, 7, 2), "07");
  // Given name and surname land in parts 2 and 4 of the seven.
  EXPECT_EQ(Field(2, 7, 30), ", JANE, , DOE, , , ");
  EXPECT_EQ(Field(2, 7, -1, "AKA"), "JD");  // the first occurrence of the group
  // The start date's nested nc:Date and the end date's direct text both feed the range row.
  EXPECT_EQ(Field(2, 7, 36), "1970, 1971");
  EXPECT_EQ(Field(2, 7, 39), "F");
  // When the creation date has both nc:Date and nc:DateTime, row 4 takes the date-time; the record
  // with IDC 1 has only a date and gets "1999".
  EXPECT_EQ(Field(2, 7, 4), "2020-01-01T10:00:00");
  EXPECT_EQ(Field(2, 7, 5), "2020-02-02");
  EXPECT_EQ(Field(2, 7, 90), "IRN-1");
  EXPECT_EQ(Field(2, 1, 4), "1999");
}

// One transaction in both encodings answers alike for the fields the Type-1 and Type-2 readers map
// (row 1, the record header, differs by design).
TEST_F(XmlRead, SameAnswersAsTraditional) {
  using nisttest::Field;
  // Type-1 rows shared by both transactions; their row numbers also drive the Type-1 queries, so
  // row 1 is never compared.
  const std::vector<nisttest::Field> t1 = {{4, "CAR"}, {5, "20200101"}, {6, "4"}, {7, "DAI-1"}, {8, "ORI-1"},
                                           {9, "TCN-1"}, {10, "TCR-1"}, {11, "19.69"}, {12, "19.69"},
                                           {14, "20200101120000Z"}, {18, "GNS"}};
  const std::string traditional = nisttest::Transaction(
      {{2, "5", nisttest::Type2("5", {{35, "19800101"}, {38, "DEU"}, {39, "M"}, {75, "FATHER"}, {93, "LID-9"}})}}, t1);
  const std::string xml = Package(
      Type1(El("biom:TransactionCategoryCode", "CAR") + El("biom:TransactionDate", El("nc:Date", "20200101")) +
            El("biom:TransactionPriorityValue", "4") +
            El("biom:TransactionDestinationOrganization", El("nc:OrganizationIdentification", Id("DAI-1"))) +
            El("biom:TransactionOriginatingOrganization", El("nc:OrganizationIdentification", Id("ORI-1"))) +
            El("biom:TransactionControlIdentification", Id("TCN-1")) +
            El("biom:TransactionControlReferenceIdentification", Id("TCR-1")) +
            El("biom:TransactionImageResolutionDetails", {El("biom:NativeScanningResolutionValue", "19.69"),
                                                          El("biom:NominalTransmittingResolutionValue", "19.69")}) +
            El("biom:TransactionUTCDate", El("nc:DateTime", "20200101120000Z")) +
            El("biom:TransactionGeographicNameSetCode", "GNS") + ContentSummary({{2, "5"}})) +
      Type2("5", El("int-i:RecordSubject", {El("nc:PersonBirthDate", El("nc:Date", "19800101")),
                                            El("nc:PersonCitizenshipISO3166Alpha3Code", "DEU"),
                                            El("int-i:PersonSexCode", "M"), El("int-i:PersonFather", "FATHER")}) +
                     El("int-i:RecordMetadata", El("int-i:LatentUniqueIdentifier", "LID-9"))));
  struct Query {
    int type, field;
  };
  std::vector<Query> queries = {{2, 2}, {2, 35}, {2, 38}, {2, 39}, {2, 75}, {2, 93}};
  for (const auto &f : t1) queries.push_back({1, f.number});
  // Collects the Type-2 count and first IDC, then for each query a line "name=value by
  // number|value by name|description", so a difference in any of the four answers shows in the
  // comparison.
  auto answers = [&] {
    std::vector<std::string> out = {std::to_string(ReadNumberOfRecords(2)), std::to_string(ReadIDCofRecord(2, 1))};
    for (const Query &q : queries) {
      // Type-1 is always IDC 0 and the single Type-2 record is built with IDC 5 in both encodings.
      const int idc = q.type == 1 ? 0 : 5;
      const std::string name = nisttest::Text(ReadRecordTxtFieldName(q.type, idc, q.field));
      out.push_back(name + "=" + xmltest::Field(q.type, idc, q.field) + "|" + xmltest::Field(q.type, idc, -1, name.c_str()) +
                    "|" + nisttest::Text(ReadRecordTxtFieldDescription(q.type, idc, q.field, "")));
    }
    return out;
  };
  // The traditional read runs first and its answers become the expected lines; the XML read then
  // replaces it and must reproduce them exactly.
  ASSERT_EQ(nisttest::Read(traditional), 1);
  const std::vector<std::string> expected = answers();
  ASSERT_EQ(ReadXml(xml), 1);
  EXPECT_EQ(answers(), expected);
}

// Payloads of Type-14 records.
TEST_F(XmlRead, Payloads) {
  // 70001 bytes is not a multiple of 3 (remainder 2), so the encoded text ends in one padding
  // character; i * 31 + 7 cast to a byte cycles through all 256 values.
  std::vector<uint8_t> bytes(70001);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
  std::string wrapped;
  const std::string text = Base64(bytes);
  // Lines of 76 characters ended by CRLF check that line breaks inside the payload are skipped
  // while decoding.
  for (size_t i = 0; i < text.size(); i += 76) wrapped += text.substr(i, 76) + "\r\n";
  auto image = [](const std::string &payload) { return El("biom:FingerImpressionImage", El("nc:BinaryBase64Object", payload)); };
  ASSERT_EQ(ReadXml(Package(Type1("") + Record(kFingerprint, 14, "1", image(wrapped)) + Record(kFingerprint, 14, "2", image("")) +
                            Record(kFingerprint, 14, "3", image("QUJD=A")) + Record(kFingerprint, 14, "4", image("Q")) +
                            Record(kFingerprint, 14, "5", image("QUI")) + Record(kFingerprint, 14, "6"))),
            1);
  EXPECT_EQ(Binary(14, 1), bytes);
  EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 2), 0);
  EXPECT_NE(ReadRecordBinaryField(14, 2), nullptr);  // a payload of length 0, not an absent one
  // Decoding stops at the first '=', so the trailing "A" is dropped; a single character yields no
  // byte and no payload, and three characters yield two bytes.
  EXPECT_EQ(Binary(14, 3), (std::vector<uint8_t>{'A', 'B', 'C'}));
  EXPECT_EQ(ReadRecordBinaryField(14, 4), nullptr);
  EXPECT_EQ(Binary(14, 5), (std::vector<uint8_t>{'A', 'B'}));
  // A record without an image element has no payload at all, unlike IDC 2 whose empty payload is
  // present with size 0.
  EXPECT_EQ(ReadRecordBinaryField(14, 6), nullptr);
}

// Reads replace one another whole; a refused XML read leaves the held transaction as it was.
TEST_F(XmlRead, ReadsReplaceOneAnother) {
  const std::string xmlA = Package(Header({{2, "1"}}) + Type2("1", El("int-i:RecordSubject", El("int-i:PersonSexCode", "F"))));
  const std::string xmlB = Package(Header({{14, "4"}}, El("biom:TransactionPriorityValue", "9")) +
                                   Record(kFingerprint, 14, "4", El("biom:FingerImpressionImage", El("nc:BinaryBase64Object", "AAEC"))));
  const std::string traditional =
      nisttest::Transaction({{2, "3", nisttest::Type2("3", {{39, "M"}})}}, {{9, "TCN-T"}});
  auto expectA = [&] {
    EXPECT_EQ(PresentTypes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Field(2, 1, 39), "F");
    EXPECT_EQ(Field(1, 0, 9), "TCN-1");
    EXPECT_EQ(nisttest::Text(ReadRecordTxtFieldName(2, 1, 1)), "RCC");
  };
  ASSERT_EQ(ReadXml(xmlA), 1);
  expectA();
  // Mismatched tags, a lone "<", a declaration alone and a declaration with only a comment are
  // each refused with the not-NIST message, and the previously read transaction must still answer.
  for (const std::string &bad : {std::string("<?xml version=\"1.0\"?><a><b></a>"), std::string("<"),
                                 std::string("<?xml version=\"1.0\"?>"), std::string("<?xml version=\"1.0\"?><!-- only -->")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ReadXml(bad), 0);
    EXPECT_EQ(LastError(), kNotNist);
    expectA();
  }
  // A successful XML read replaces the whole held transaction: the Type-2 record of xmlA is gone.
  ASSERT_EQ(ReadXml(xmlB), 1);
  EXPECT_EQ(PresentTypes(), (std::vector<int>{1, 14}));
  EXPECT_EQ(Field(1, 0, 6), "9");
  EXPECT_EQ(Binary(14, 4), (std::vector<uint8_t>{0, 1, 2}));
  ASSERT_EQ(nisttest::Read(traditional), 1);
  EXPECT_EQ(PresentTypes(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Field(2, 3, 39), "M");
  // After the traditional read the row 1 names read "LEN" instead of the XML encoding's "RCC".
  EXPECT_EQ(nisttest::Text(ReadRecordTxtFieldName(2, 3, 1)), "LEN");
  EXPECT_EQ(nisttest::Text(ReadRecordTxtFieldName(1, 0, 1)), "LEN");
  // A refused XML read also leaves a traditionally read transaction in place.
  EXPECT_EQ(ReadXml("<?xml version=\"1.0\"?><a><b></a>"), 0);
  EXPECT_EQ(Field(2, 3, 39), "M");
  ASSERT_EQ(ReadXml(xmlA), 1);
  expectA();
  // The XML transaction is held: an edit goes into its document, and the queries answer from it.
  EXPECT_EQ(InsertRecordTxtField(2, 1, 39, "", "M"), 1);
  EXPECT_EQ(Field(2, 1, 39), "M");
}

// What a hostile document gets: a message and failure, or an empty or partial model; nothing expanded,
// loaded or read outside a buffer.
TEST_F(XmlRead, HostileDocuments) {
  // A DTD with internal and external entities: nothing expanded or loaded. A document that uses them is
  // refused, as the values would be lost; one that does not reads.
  const auto dtd = [](const std::string &tcn) {
    // The priority uses the predefined entities &lt; and &gt;, which must still turn into "<1>";
    // the declared entities are only referenced when the tcn argument names them.
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE itl:NISTBiometricInformationExchangePackage [\n"
           "<!ENTITY big \"AAAAAAAAAAAAAAAAAAAA\"><!ENTITY b2 \"&big;&big;&big;&big;\">"
           "<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>\n"
           "<itl:NISTBiometricInformationExchangePackage>" +
           Type1(El("biom:TransactionControlIdentification", Id(tcn)) + El("biom:TransactionPriorityValue", "&lt;1&gt;")) +
           "</itl:NISTBiometricInformationExchangePackage>";
  };
  ASSERT_EQ(ReadXml(dtd("TCN")), 1);
  // The control identification referencing the declared entities is refused, and the earlier read
  // with "TCN" stays held.
  EXPECT_EQ(ReadXml(dtd("&b2;&ext;")), 0);
  EXPECT_EQ(LastError(), kNotNist);
  EXPECT_EQ(Field(1, 0, 9), "TCN");
  EXPECT_EQ(Field(1, 0, 6), "<1>");

  // Deep nesting inside a field whose text is the whole content of its element.
  std::string deep;
  // 100000 levels of nesting around "x" inside the aliases element; row 34 joins the text before,
  // inside and after the chain as "1, x, 2".
  const int depth = 100000;
  for (int i = 0; i < depth; ++i) deep += "<a>";
  deep += "x";
  for (int i = 0; i < depth; ++i) deep += "</a>";
  ASSERT_EQ(ReadXml(Package(Type1("") + Type2("1", El("int-i:RecordSubject", El("int-i:PersonAliases", "1" + deep + "2"))))), 1);
  EXPECT_EQ(Field(2, 1, 34), "1, x, 2");

  // Records without category codes or IDCs, and a payload that is not base64.
  ASSERT_EQ(ReadXml(Package(El("itl:PackageInformationRecord", "") + El("itl:PackageDescriptiveTextRecord", "") +
                            El(kFingerprint, El("biom:FingerprintImage", El("nc:BinaryBase64Object", "====\n%%%"))))),
            1);
  EXPECT_EQ(PresentTypes(), (std::vector<int>{1, 2, 14}));
  EXPECT_EQ(Field(1, 0, 1), "");  // nothing of the previous read's package record stays
  EXPECT_EQ(Field(1, 0, 3), ", 0");
  // The descriptive text record has no IDC element and is given IDC 1.
  EXPECT_EQ(ReadIDCofRecord(2, 1), 1);
  EXPECT_EQ(Field(2, 1, 2), "");  // a record whose IDC is no number is found as 1
  EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 1), 0);

  // A summary quantity far beyond the records: the row lists 1001 pairs at most.
  ASSERT_EQ(ReadXml(Package(Type1(ContentSummary({{2, "1"}}, 2147483647)))), 1);
  const std::string row3 = Field(1, 0, 3);
  EXPECT_EQ(std::count(row3.begin(), row3.end(), ','), 1 + 2 * 1001);
}

// The document holds its own copy of the bytes read: it reads, edits and writes the same whatever becomes of
// the host's bytes and after a read that fails; a read that replaces it gives the new document alone.
TEST(XmlReadDocument, OwnsTheBytesItWasReadFrom) {
  SetCorvaneErrorReportMode(0);
  const std::vector<uint8_t> image = {0, 1, 2, 250, 251, 252, 7};
  // Builds a transaction with one Type-2 and one Type-14 record; only the sex code differs between
  // the two documents.
  auto transaction = [&](const std::string &sex) {
    return Package(Type1(ContentSummary({{2, "1"}, {14, "2"}})) +
                   Type2("1", El("int-i:RecordSubject", El("int-i:PersonSexCode", sex))) +
                   Record("itl:PackageFingerprintImageRecord", 14, "2",
                          El("biom:FingerImpressionImage", El("nc:BinaryBase64Object", Base64(image)))));
  };
  // Writes "DOE" into row 30 by the subfield name NAM_NM4 of the held transaction.
  const auto edit = [] { InsertRecordTxtField(2, 1, 30, "NAM_NM4", "DOE"); };
  // Copies the bytes the engine currently holds as written output.
  const auto written = [] {
    return std::string(reinterpret_cast<const char *>(ReadNISTByteArray()), static_cast<size_t>(ReadSizeOfNISTByteArray()));
  };
  const std::string first = transaction("F"), second = transaction("M");
  // The oracle: each read from bytes the host keeps until the edit is written.
  std::string expectFirst, expectSecond;
  // The expected output is obtained while the source vector stays alive through the edit and the
  // write, so it cannot depend on the host's copy of the bytes.
  for (auto [text, expect] : {std::pair{&first, &expectFirst}, std::pair{&second, &expectSecond}}) {
    std::vector<uint8_t> kept(text->begin(), text->end());
    ASSERT_EQ(ReadNISTFromMemory(kept.data(), static_cast<int32_t>(kept.size())), 1);
    edit();
    *expect = written();
    ASSERT_NE(expect->find("DOE"), std::string::npos);
  }

  {
    std::vector<uint8_t> host(first.begin(), first.end());
    ASSERT_EQ(ReadNISTFromMemory(host.data(), static_cast<int32_t>(host.size())), 1);
    // The host's bytes are overwritten and then freed at the end of the block, before any query,
    // edit or write on the document read from them.
    std::fill(host.begin(), host.end(), static_cast<uint8_t>('<'));
  }
  // Half a document is refused, and the transaction read from the destroyed buffer must still
  // answer and write exactly as the expected output.
  EXPECT_EQ(ReadXml(first.substr(0, first.size() / 2)), 0);
  EXPECT_EQ(Field(2, 1, 39), "F");
  EXPECT_EQ(Binary(14, 2), image);
  edit();
  EXPECT_EQ(written(), expectFirst);

  // Reading the second document must drop the first one's edit: after one edit the output equals
  // the second oracle alone.
  ASSERT_EQ(ReadXml(second), 1);
  EXPECT_EQ(Field(2, 1, 39), "M");
  EXPECT_EQ(Binary(14, 2), image);
  edit();
  EXPECT_EQ(written(), expectSecond);
}
