// XML edits of elements that hold a structured value (child elements, with or without text beside them) are
// refused and change nothing; successful XML edits give their result and leave no earlier call's message behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "xml/xml_builder.h"
#include "xml/xml_edit_helpers.h"

using namespace xmltest;
using nisttest::LastError;

namespace {

// An INT-I style transaction whose subject's aliases, father and mother are made of elements, with a
// fingerprint record whose second finger position is an element too, a Type-1 date made of elements in
// a Type-1 record that lacks its category code, and a control number and a case's country that hold text
// beside an element.
std::string Structured() {
  const std::string type1 = El("itl:PackageInformationRecord",
                               El("biom:Transaction", El("biom:TransactionDate", El("nc:Date", El("nc:Year", "2020"))) +
                                                          El("biom:TransactionControlIdentification",
                                                             Id("TCN1" + El("nc:Extra", "X8"))) +
                                                          ContentSummary({{2, "1"}, {4, "2"}})));
  const std::string subject = El(
      "int-i:RecordSubject",
      {El("int-i:PersonAliases", El("nc:PersonGivenName", "Al")), El("int-i:PersonFather", El("nc:PersonGivenName", "Hans")),
       El("int-i:PersonMother", {El("nc:PersonGivenName", "Sabine"), "<!-- her maiden name -->", El("nc:PersonMaidenName", "Meyer")}),
       El("int-i:PersonSexCode", "F"), El("nc:PersonCitizenshipISO3166Alpha3Code", "<!-- not known -->"), El("nc:PersonBirthDate", El("nc:Date", ""))});
  const std::string metadata = El(
      "int-i:RecordMetadata",
      El("int-i:MiscellaneousIdentification",
         {El("int-i:NationalCaseIdentifier", El("int-i:LocationCountryISO3166Alpha3Code", "DEU" + El("nc:Extra", "X9"))),
          El("int-i:NationalPersonInquiryIdentifier", Id("N1"))}));
  const std::string fingerprint =
      Record("itl:PackageHighResolutionGrayscaleImageRecord", 4, "2",
             El("biom:FingerprintImage", El("biom:FingerprintImagePosition", {El("biom:FingerPositionCode", "1"),
                                                                             El("biom:FingerPositionCode", El("nc:Code", "2"))})));
  return Package(type1 + Type2("1", subject + metadata) + fingerprint);
}

std::string Refusal(int type, int field) {
  const std::string n = std::to_string(type);
  return "Error: Type-" + n + " record field " + std::to_string(field) +
         " is made of elements and cannot be set as one text.\nUnable to Insert Type" + n + " Record";
}

class XmlEditStructured : public testing::Test {
 protected:
  void SetUp() override { SetCorvaneErrorReportMode(0); }
  void TearDown() override { SetAnsiNistItlVersion(2000, 0); }
};

}  // namespace

TEST_F(XmlEditStructured, StructuredElementsAreRefusedAndNothingChanges) {
  const struct {
    const char *what;
    int type, idc, field;
    const char *item;
    int refusedField;
  } cases[] = {
      {"mother by number", 2, 1, 76, "", 76},
      {"mother by mnemonic", 2, 1, -1, "MMN", 76},
      {"father", 2, 1, 75, "", 75},
      {"aliases", 2, 1, 34, "", 34},
      {"national person inquiry identifier", 2, 1, 91, "", 91},
      {"Type-1 date in a record without its category code", 1, 0, 5, "", 5},
      {"second finger position", 4, 2, -1, "FGP2", 4},
      {"case's country beside an element", 2, 1, 7, "CNO_CN1", 7},
      {"Type-1 control number beside an element", 1, 0, 9, "", 9},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ReadXml(Structured()), 1) << LastError();
    const std::string before = HeldBytes();
    const std::string mother = Field(2, 1, 76), father = Field(2, 1, 75);
    EXPECT_EQ(InsertRecordTxtField(c.type, c.idc, c.field, c.item, c.type == 4 ? "7" : "NEW"), 0);
    EXPECT_EQ(LastError(), Refusal(c.type, c.refusedField));
    EXPECT_EQ(HeldBytes(), before);
    EXPECT_EQ(Field(2, 1, 76), mother);
    EXPECT_EQ(Field(2, 1, 75), father);
  }
  EXPECT_EQ(Field(2, 1, 76), "Sabine, Meyer");
  EXPECT_EQ(Field(2, 1, 7), "DEU, X9, ");  // the country, then the case identifier
  EXPECT_EQ(Field(1, 0, 9), "TCN1, X8");
}

// Elements that hold no element (empty, blank or a comment alone) still take the text.
TEST_F(XmlEditStructured, ElementsWithoutChildElementsAreSet) {
  ASSERT_EQ(ReadXml(Structured()), 1) << LastError();
  for (const int field : {39, 38, 35}) {  // sex, citizenship, birth date
    SCOPED_TRACE(field);
    EXPECT_EQ(InsertRecordTxtField(2, 1, field, "", "X"), 1) << LastError();
    EXPECT_EQ(LastError(), nisttest::kOk);
    EXPECT_EQ(Field(2, 1, field), "X");
  }
  EXPECT_EQ(InsertRecordTxtField(4, 2, -1, "FGP1", "3"), 2) << LastError();
  EXPECT_EQ(ReadXml(HeldBytes()), 1) << LastError();
  EXPECT_EQ(Field(2, 1, 38), "X");
}

// Each successful XML edit gives its result and "OK. No error", also right after a call that failed.
TEST_F(XmlEditStructured, SuccessfulEditsAfterAFailureLeaveNoError) {
  SetAnsiNistItlVersion(2000, 1);
  ASSERT_EQ(CreateNewNISTFile(), 1) << LastError();
  const struct {
    const char *what;
    std::function<int32_t()> edit;
    int32_t result;
  } cases[] = {
      {"Type-1 field", [] { return InsertRecordTxtField(1, 0, 9, "", "TCN-1"); }, 1},
      {"Type-1 field by mnemonic", [] { return InsertRecordTxtField(1, 0, -1, "ORI", "ORIGIN"); }, 1},
      {"Type-1 field no row writes", [] { return InsertRecordTxtField(1, 0, 3, "", "x"); }, 1},
      {"new Type-2 record", [] { return InsertRecordTxtField(2, -1, 39, "", "M"); }, 0},
      {"Type-2 field", [] { return InsertRecordTxtField(2, 0, 39, "", "F"); }, 0},
      {"new Type-14 record", [] { return InsertRecordTxtField(14, -1, 20, "", "c"); }, 1},
      {"deletion", [] { return DeleteRecord(14, 1); }, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(InsertRecordTxtField(23, -1, 3, "", "x"), 0);
    ASSERT_NE(LastError(), nisttest::kOk);
    EXPECT_EQ(c.edit(), c.result);
    EXPECT_EQ(LastError(), nisttest::kOk);
  }
  EXPECT_EQ(Field(1, 0, 9), "TCN-1");
  EXPECT_EQ(Field(2, 0, 39), "F");
}
