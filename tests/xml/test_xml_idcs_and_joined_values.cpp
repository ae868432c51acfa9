// Values of elements made of elements (their leaves joined, never run together; reader and writer on the
// same element), an edit's own result and last error, and records whose IDC is no number, reached by the IDC
// that ReadIDCofRecord gives them for reading, editing and deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "xml/xml_builder.h"

using namespace xmltest;
using nisttest::kOk;
using nisttest::LastError;

namespace {

class XmlIdcsAndValues : public ::testing::Test {
 protected:
  void SetUp() override { SetCorvaneErrorReportMode(0); }
};

std::string Header(const std::vector<Summary> &entries, int quantity = -1) {
  return Type1(ContentSummary(entries, quantity));
}

std::string Subject(const std::string &content) { return El("int-i:RecordSubject", content); }

TEST_F(XmlIdcsAndValues, ElementsMadeOfElementsReadTheirLeavesJoined) {
  const std::string subject = Subject(
      El("int-i:PersonAliases", {El("int-i:PersonName", El("int-i:PersonExtendedName", "The mystery woman")),
                                 El("int-i:PersonName", {El("nc:PersonGivenName", "Erika"), El("nc:PersonSurName", "Schneider")})}) +
      El("int-i:PersonFather", {El("nc:PersonGivenName", "Max"), El("nc:PersonSurName", "Schneider")}) +
      El("int-i:PersonMother", {El("nc:PersonGivenName", "Sabine"), "<!-- maiden -->", El("nc:PersonMaidenName", "Meyer")}));
  const std::string metadata = El(
      "int-i:RecordMetadata",
      El("int-i:MiscellaneousIdentification",
         El("int-i:NationalPersonInquiryIdentifier",
            {El("int-i:LocationCountryISO3166Alpha3Code", "DEU"), Id("0987654321")})));
  ASSERT_EQ(ReadXml(Package(Header({{2, "1"}}) + Type2("1", subject + metadata))), 1);
  EXPECT_EQ(Field(2, 1, 34), "The mystery woman");  // the first occurrence of the repeating name
  EXPECT_EQ(Field(2, 1, 75), "Max, Schneider");
  EXPECT_EQ(Field(2, 1, 76), "Sabine, Meyer");
  EXPECT_EQ(Field(2, 1, 91), "DEU, 0987654321");
}

// 10.992 and 21.021 are written into their nc:IdentificationID; a sibling beside it is not part of the value.
TEST_F(XmlIdcsAndValues, IdentifiersReadTheElementTheEditWrites) {
  struct Case {
    int type;
    const char *element, *parent;
    int field;
  };
  const Case cases[] = {
      {10, "itl:PackageFacialAndSMTImageRecord", "biom:Type2CrossReferenceIdentification", 992},
      {21, "itl:PackageAssociatedContextRecord", "biom:ContextIdentification", 21},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.field);
    const std::string parent = El(c.parent, {Id("5"), El("nc:IdentificationJurisdictionText", "X")});
    ASSERT_EQ(ReadXml(Package(Header({{c.type, "1"}}) + Record(c.element, c.type, "1", parent))), 1);
    EXPECT_EQ(Field(c.type, 1, c.field), "5");
    EXPECT_EQ(InsertRecordTxtField(c.type, 1, c.field, "", "7"), 1);
    EXPECT_EQ(LastError(), kOk);
    EXPECT_EQ(Field(c.type, 1, c.field), "7");
  }
}

// A content summary that disagrees with the records is the read's warning, not the later edits' error.
TEST_F(XmlIdcsAndValues, EditsAfterAReadWarningGiveTheirOwnResult) {
  ASSERT_EQ(ReadXml(Package(Header({{2, "0"}, {2, "1"}}, 5) + Type2("0") + Type2("1"))), 1);
  ASSERT_NE(LastError(), kOk);
  EXPECT_EQ(InsertRecordTxtField(2, 0, -1, "DOB", "19800101"), 0);  // the IDC edited
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(Field(2, 0, -1, "DOB"), "19800101");
  EXPECT_EQ(DeleteRecord(2, 1), 1);
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(InsertRecordTxtField(2, 0, -1, "NOPE", "x"), 0);  // a refusal keeps its own reason
  EXPECT_NE(LastError(), kOk);
}

// Every record a host lists is reached by the IDC it is listed under: reading, editing and deleting. A decimal
// number past 2147483647 is no IDC a call can name and stands for 1 as well.
TEST_F(XmlIdcsAndValues, RecordsWhoseIdcIsNoNumberAreReachedByTheIdcListed) {
  for (const char *idc : {"abc", "", "3.0", " x ", "2147483648", " 99999999999 "}) {
    SCOPED_TRACE(std::string("IDC \"") + idc + "\"");
    const std::string detail = Subject(El("int-i:PersonSexCode", "F"));
    ASSERT_EQ(ReadXml(Package(Header({{2, "0"}, {2, idc}}) + Type2("0", detail) + Type2(idc, detail))), 1);
    ASSERT_EQ(ReadNumberOfRecords(2), 2);
    const int listed = ReadIDCofRecord(2, 2);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(Field(2, listed, 39), "F");
    EXPECT_EQ(InsertRecordTxtField(2, listed, 39, "", "M"), listed);
    EXPECT_EQ(LastError(), kOk);
    EXPECT_EQ(Field(2, listed, 39), "M");
    EXPECT_EQ(Field(2, 0, 39), "F");  // the other record is untouched
    EXPECT_EQ(DeleteRecord(2, listed), 1);
    EXPECT_EQ(LastError(), kOk);
    ASSERT_EQ(ReadNumberOfRecords(2), 1);
    EXPECT_EQ(ReadIDCofRecord(2, 1), 0);
  }
}

}  // namespace

namespace {

// A record whose IDC reads as a negative number ("-1", "-5") stands for 1, as any IDC text that is no number: -1
// keeps its one meaning, no record or a new one, and no negative IDC reaches a record. Before, ReadIDCofRecord
// answered -1 ("no such record") for a record the reads reached by -1, an edit by -1 made a new record beside it,
// and DeleteRecord(2, -1) deleted it.
TEST_F(XmlIdcsAndValues, RecordsWhoseIdcIsNegativeStandForOne) {
  const std::vector<uint8_t> old = {1, 2, 3}, data = {9, 8, 7, 6};
  const std::string image = El("biom:FingerImpressionImage",
                               {El("nc:BinaryBase64Object", Base64(old)),
                                El("biom:ImageHorizontalLineLengthPixelQuantity", "3"),
                                El("biom:ImageVerticalLineLengthPixelQuantity", "1"),
                                El("biom:ImageCompressionAlgorithmText", "NONE")});
  const std::string doc =
      Package(Header({{2, "-1"}, {14, "-5"}}) + Type2("-1", Subject(El("int-i:PersonSexCode", "F"))) +
              Record("itl:PackageFingerprintImageRecord", 14, "-5", image));
  auto held = [] {
    return std::string(reinterpret_cast<const char *>(ReadNISTByteArray()), static_cast<size_t>(ReadSizeOfNISTByteArray()));
  };
  ASSERT_EQ(ReadXml(doc), 1);
  EXPECT_EQ(ReadIDCofRecord(2, 1), 1);
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(ReadIDCofRecord(14, 1), 1);
  EXPECT_EQ(Field(2, 1, 39), "F");
  EXPECT_EQ(Field(2, -1, 39), "<nil>");
  EXPECT_EQ(Field(14, -5, 20), "<nil>");

  EXPECT_EQ(InsertRecordTxtField(2, 1, 39, "", "M"), 1);
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(InsertRecordTxtField(14, 1, 20, "", "NOTE"), 1);
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(14, 1, data.data(), 4, "NONE", 0, 2, 2), 1);
  EXPECT_EQ(LastError(), kOk);
  ASSERT_EQ(ReadXml(held()), 1);
  EXPECT_EQ(Field(2, 1, 39), "M");
  EXPECT_EQ(Field(14, 1, 20), "NOTE");
  EXPECT_EQ(Binary(14, 1), data);

  // The IDC as written reaches nothing; DeleteRecord(2, -1) finds no record.
  const std::string before = held();
  const std::string notFound = "Error: Type-14 record with supplied IDC (Image Designation Character) = -5 was not "
                               "found in NIST file.\nUnable to Read Type-14 Record";
  EXPECT_EQ(InsertRecordTxtField(14, -5, 20, "", "X"), -1);
  EXPECT_EQ(LastError(), notFound);
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(14, -5, data.data(), 4, "NONE", 0, 2, 2), -1);
  EXPECT_EQ(LastError(), notFound);
  EXPECT_EQ(DeleteRecord(2, -1), -1);
  EXPECT_TRUE(held() == before);
  EXPECT_EQ(ReadNumberOfRecords(2), 1);

  // IDC -1 asks for a new record, under an IDC no record has.
  const int32_t made = InsertRecordTxtField(2, -1, 39, "", "X");
  EXPECT_EQ(LastError(), kOk);
  ASSERT_EQ(ReadNumberOfRecords(2), 2);
  EXPECT_GT(made, 1);
  EXPECT_EQ(ReadIDCofRecord(2, 2), made);
  EXPECT_EQ(Field(2, 1, 39), "M");
  EXPECT_EQ(Field(2, made, 39), "X");
}

}  // namespace
