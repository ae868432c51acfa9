// Documents that repeat an item many times: attributes on the element an edit fills (nil attributes, their
// prefixes' declarations), Type-1 records, the elements new image data replaces. Every kind of edit answers
// as on a plain document, and the bytes keep what they held; the documents are read back with pugixml. (What
// such an edit costs is measured in bench/xml_repeated_items.cpp.)
#include <pugixml.hpp>

#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "xml/xml_builder.h"
#include "xml/xml_edit_helpers.h"
#include "xml/xml_repeated_items.h"

using namespace xmltest;
using nisttest::kOk;
using nisttest::LastError;

namespace {

pugi::xml_node DateElement(pugi::xml_node root) {
  return root.child("itl:PackageDescriptiveTextRecord")
      .child("itl:UserDefinedDescriptiveDetail")
      .child("itl:DomainDefinedDescriptiveDetail")
      .child("int-i:RecordMetadata")
      .child("int-i:RecordCreationDate")
      .child("nc:Date");
}
pugi::xml_node ImageElement(pugi::xml_node root) {
  return root.child("itl:PackageFingerprintImageRecord").child("biom:FingerImpressionImage");
}
pugi::xml_node QuantityElement(pugi::xml_node root) {
  return root.child("itl:PackageInformationRecord")
      .child("biom:Transaction")
      .child("biom:TransactionContentSummary")
      .child("biom:ContentRecordQuantity");
}

std::vector<std::string> AttributeNames(pugi::xml_node element) {
  std::vector<std::string> names;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) names.push_back(a.name());
  return names;
}
std::vector<std::string> ChildNames(pugi::xml_node element) {
  std::vector<std::string> names;
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) names.push_back(c.name());
  return names;
}

enum class Place { Date, Quantity, Length };

// An edit that fills the element at a place: its call and answer, and the element's text after it.
struct Edit {
  const char *name;
  Place place;
  int32_t (*call)();
  int32_t answer;
  const char *text;
};

const Edit kEdits[] = {
    {"Type-2 date", Place::Date, [] { return InsertRecordTxtField(2, 1, 4, "", "2021-02-02"); }, 1, "2021-02-02"},
    {"new Type-2 record", Place::Quantity, [] { return InsertRecordTxtField(2, -1, 4, "", "2021-02-02"); }, 3, "3"},
    {"new image record", Place::Quantity, [] { return PutImage(-1, 4, 4); }, 3, "3"},
    {"deletion", Place::Quantity, [] { return DeleteRecord(2, 1); }, 1, "1"},
    {"new image data", Place::Length, [] { return PutImage(2, 8, 2); }, 2, "8"},
    {"line length", Place::Length, [] { return InsertRecordTxtField(14, 2, 6, "", "8"); }, 2, "8"},
};

}  // namespace

// Every kind of edit that fills an element holding 1,000 to 100,000 attributes (the Type-2 date, the summary's
// record count, the Type-14 line length): its answer, the value read, and in the bytes the element's text, the
// attributes it keeps in their order and its place among its siblings.
TEST(XmlRepeatedItems, EditsFillElementsOfManyAttributes) {
  SetCorvaneErrorReportMode(0);
  const std::string plain = Transaction(1);
  ASSERT_EQ(ReadXml(plain), 1) << LastError();
  const std::vector<std::string> imageChildren = ChildNames(ImageElement(Parsed(RawHeldBytes()).root));
  for (const Shape shape : {Shape::UnboundPrefix, Shape::Nil, Shape::DeclaredThenNil})
    for (const int count : {1000, 100000})
      for (const Edit &edit : kEdits) {
        SCOPED_TRACE(std::string(edit.name) + ", shape " + std::to_string(static_cast<int>(shape)) + ", " +
                     std::to_string(count) + " attributes");
        const Attributes attributes = MakeAttributes(shape, count);
        const std::string xml =
            Transaction(1, edit.place == Place::Date ? attributes.text : "",
                        edit.place == Place::Quantity ? attributes.text : "", edit.place == Place::Length ? attributes.text : "");
        ASSERT_EQ(ReadXml(xml), 1) << LastError();
        ASSERT_EQ(edit.call(), edit.answer) << LastError();
        EXPECT_EQ(LastError(), kOk);
        const Parsed held(RawHeldBytes());
        pugi::xml_node element;
        switch (edit.place) {
          case Place::Date:
            element = DateElement(held.root);
            EXPECT_FALSE(element.next_sibling());
            EXPECT_EQ(Field(2, 1, 4), edit.text);
            break;
          case Place::Quantity:
            element = QuantityElement(held.root);
            EXPECT_EQ(ReadNumberOfRecords(2) + ReadNumberOfRecords(14), std::stoi(edit.text));
            break;
          case Place::Length:
            element = ImageElement(held.root).child("biom:ImageHorizontalLineLengthPixelQuantity");
            EXPECT_EQ(Field(14, 2, 6), edit.text);
            EXPECT_EQ(ChildNames(ImageElement(held.root)), imageChildren);
            break;
        }
        ASSERT_TRUE(element);
        EXPECT_STREQ(element.child_value(), edit.text);
        EXPECT_EQ(AttributeNames(element), attributes.kept);
        if (edit.place == Place::Quantity) {
          EXPECT_STREQ(element.previous_sibling().name(), "biom:ContentFirstRecordCategoryCode");
        }
      }
}

// A document holding the Type-1 record 300 and 3,000 times, each with its own TCN: the read takes the first and
// warns; every kind of edit answers as on a document of one, a Type-1 edit writing every copy, the others
// leaving them as they were; the bytes keep them all, and read back warn again.
TEST(XmlRepeatedItems, ManyType1RecordsReadTheFirstAndWarn) {
  SetCorvaneErrorReportMode(0);
  struct Kind {
    const char *name;
    int32_t (*call)();
    int32_t answer;
    int type2s, type14s;  // after it
    bool type1 = false;
  };
  const Kind kinds[] = {
      {"Type-1 text", [] { return InsertRecordTxtField(1, 0, 9, "", "TCN-NEW"); }, 1, 1, 1, true},
      {"Type-2 text", [] { return InsertRecordTxtField(2, 1, 4, "", "2021-02-02"); }, 1, 1, 1},
      {"new Type-2 record", [] { return InsertRecordTxtField(2, -1, 4, "", "2021-02-02"); }, 3, 2, 1},
      {"deletion", [] { return DeleteRecord(2, 1); }, 1, 0, 1},
      {"new image data", [] { return PutImage(2, 8, 2); }, 2, 1, 1},
      {"new image record", [] { return PutImage(-1, 4, 4); }, 3, 1, 2},
  };
  for (const int copies : {300, 3000}) {
    const std::string warning = "Error: the XML document holds " + std::to_string(copies) +
                                " Type-1 records (itl:PackageInformationRecord), where one is allowed.\nOnly the first is read.";
    const std::string xml = Transaction(copies);
    for (const Kind &kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(copies) + " Type-1 records");
      ASSERT_EQ(ReadXml(xml), 1) << LastError();
      EXPECT_EQ(LastError(), warning);
      EXPECT_EQ(Field(1, 0, 9), "TCN-1");
      EXPECT_EQ(ReadNumberOfRecords(1), 1);
      ASSERT_EQ(kind.call(), kind.answer) << LastError();
      EXPECT_EQ(LastError(), kOk);
      const bool type1Edit = kind.type1;
      EXPECT_EQ(Field(1, 0, 9), type1Edit ? "TCN-NEW" : "TCN-1");
      EXPECT_EQ(ReadNumberOfRecords(1), 1);
      EXPECT_EQ(ReadNumberOfRecords(2), kind.type2s);
      EXPECT_EQ(ReadNumberOfRecords(14), kind.type14s);
      // Every copy kept, in its place; the first one's summary counts the records.
      const std::string bytes = RawHeldBytes();
      const Parsed held(bytes);
      int k = 0;
      for (pugi::xml_node r = held.root.child("itl:PackageInformationRecord"); r;
           r = r.next_sibling("itl:PackageInformationRecord")) {
        ++k;
        EXPECT_EQ(At(r, "biom:Transaction/biom:TransactionControlIdentification/nc:IdentificationID"),
                  type1Edit ? "TCN-NEW" : "TCN-" + std::to_string(k));
        EXPECT_EQ(At(r, "biom:Transaction/biom:TransactionContentSummary/biom:ContentRecordQuantity"),
                  std::to_string(k == 1 ? kind.type2s + kind.type14s : 2));
        if (HasFailure()) break;
      }
      EXPECT_EQ(k, copies);
      EXPECT_EQ(std::string(held.root.first_child().name()), "itl:PackageInformationRecord");
      ASSERT_EQ(nisttest::Read(bytes), 1);
      EXPECT_EQ(LastError(), warning);
      EXPECT_EQ(Field(1, 0, 9), type1Edit ? "TCN-NEW" : "TCN-1");
    }
  }
}

// A signature image holding 30,000 other elements and then 30,000 vector representations: new image data
// replaces the representations with the data, the other elements kept in their order.
TEST(XmlRepeatedItems, NewSignatureDataReplacesManyVectorRepresentations) {
  SetCorvaneErrorReportMode(0);
  constexpr int kCount = 30000;
  ASSERT_EQ(ReadXml(SignatureTransaction(kCount)), 1) << LastError();
  ASSERT_EQ(PutSignature(), 3) << LastError();
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(std::vector<uint8_t>(Binary(8, 3)), kPixels);
  const Parsed parsed(RawHeldBytes());
  const pugi::xml_node image = parsed.root.child("itl:PackageSignatureImageRecord").child("biom:SignatureImage");
  std::vector<std::string> expected = {"nc:BinaryBase64Object"};
  expected.insert(expected.end(), kCount, "itl:Other");
  expected.insert(expected.end(), {"biom:SignatureRepresentationCode", "biom:ImageHorizontalLineLengthPixelQuantity",
                                   "biom:ImageVerticalLineLengthPixelQuantity"});
  const std::vector<std::string> names = ChildNames(image);
  EXPECT_EQ(names.size(), expected.size());
  EXPECT_TRUE(names == expected) << "first: " << (names.empty() ? "" : names.front()) << ", last: "
                                 << (names.empty() ? "" : names.back());
}
