// The XML editor as seen in the document it writes: the skeleton, path insertion, the record frame and the
// content summary, the refusals, the Type-1 and finger-position rows, the binary forms and deletion.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/image_makers.h"
#include "xml/xml_edit_helpers.h"

using namespace xmltest;
using nisttest::LastError;

namespace {

// Passes its arguments straight to InsertRecordTxtField in the same order: record type, IDC (-1
// makes a new record), field number, item mnemonic, value. The answer comes back unchanged, so
// callers must tell a new record's IDC from a refusal by context. Both can be 0: the first new
// record takes IDC 0, and most refusals below also answer 0.
int32_t Put(int type, int idc, int field, const char *item, const char *value) {
  return InsertRecordTxtField(type, idc, field, item, value);
}

// The string's bytes become the data and its size is cast to int32_t. The line lengths default to
// 0, which is how the JPEG case further down leaves them to be taken from the image itself.
int32_t PutData(int type, int idc, const std::string &data, const char *name, int code, int w = 0, int h = 0) {
  return InsertRecordBinaryFieldFromMemory(type, idc, reinterpret_cast<const uint8_t *>(data.data()),
                                           static_cast<int32_t>(data.size()), name, code, w, h);
}

// Reads the whole file as binary, with no newline translation, so it can be compared byte for byte
// with the held block. A file that cannot be opened gives an empty string, because the failed
// stream yields no characters.
std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // The `{}` is a default-constructed istreambuf_iterator, the end-of-stream iterator, so the
  // range covers everything the stream can give.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The name is appended with no separator added, so it lands in the directory testing::TempDir()
// returns.
std::string TempPath(const char *name) { return testing::TempDir() + name; }

// The text has the shape of `pattern`, where '9' stands for any digit.
bool Shaped(const std::string &text, const std::string &pattern) {
  // A length mismatch fails at once, which also keeps `pattern[i]` in range inside the loop.
  if (text.size() != pattern.size()) return false;
  // Each '9' in the pattern accepts any digit, and every other character must match exactly. For
  // example, "2024-01-02" against "9999-99-99" passes, while "2024-1-02" fails on length before
  // any character is compared.
  for (size_t i = 0; i < text.size(); ++i)
    if (pattern[i] == '9' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != pattern[i]) return false;
  return true;
}

}  // namespace

// The fixture's freshly made document, before any edit: its declaration, namespace attributes, one
// Type-1 record and an empty content summary.
TEST_F(XmlEdit, SkeletonHasTheFixedTreeAndAttributes) {
  const std::string bytes = HeldBytes();
  // An rfind starting at position 0 can only match at 0, so this checks the declaration is a
  // prefix, LF included.
  ASSERT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
  Parsed p(bytes);
  EXPECT_STREQ(p.root.name(), "itl:NISTBiometricInformationExchangePackage");
  std::vector<std::string> attributes;
  for (pugi::xml_attribute a : p.root.attributes()) attributes.push_back(a.name());
  // The vector is compared in full, so both the order in which the attributes are written and
  // their count are fixed here.
  EXPECT_EQ(attributes, (std::vector<std::string>{"xmlns:s", "xmlns:i", "xmlns:itl", "xmlns:biom", "xmlns:nc",
                                                  "xmlns:niem-xsd", "xmlns:iso_3166", "xmlns:iso_639-3", "xmlns:genc",
                                                  "xmlns:fbi", "xmlns:xsi", "xmlns:int-i", "xsi:schemaLocation"}));
  // The URIs of the biometrics schema's GENC codes and of the INT-I profile.
  EXPECT_STREQ(p.root.attribute("xmlns:genc").value(), "http://niem.gov/niem/codes/nga_genc/3.0");
  EXPECT_STREQ(p.root.attribute("xmlns:int-i").value(), "http://interpol.gov/int-i/1.0");
  // schemaLocation must be the itl namespace URI itself, then one space, then a relative schema
  // path written with backslashes.
  EXPECT_EQ(std::string(p.root.attribute("xsi:schemaLocation").value()),
            std::string(p.root.attribute("xmlns:itl").value()) + " ..\\XMLschemas\\exchange\\itl.xsd");

  std::vector<std::string> children;
  for (pugi::xml_node c : p.root.children()) children.push_back(c.name());
  // With no records added, the Type-1 record is the root's only child.
  EXPECT_EQ(children, std::vector<std::string>{"itl:PackageInformationRecord"});
  const pugi::xml_node t1 = p.root.first_child();
  EXPECT_EQ(At(t1, "biom:RecordCategoryCode"), "1");
  std::vector<std::string> transaction;
  for (pugi::xml_node c : t1.child("biom:Transaction").children()) transaction.push_back(c.name());
  // The Transaction's children are compared in order, so any new child or any reordering in the
  // skeleton breaks this test.
  EXPECT_EQ(transaction, (std::vector<std::string>{"biom:TransactionMajorVersionValue", "biom:TransactionMinorVersionValue",
                                                   "biom:TransactionContentSummary", "biom:TransactionDate",
                                                   "biom:TransactionUTCDate", "biom:TransactionImageResolutionDetails"}));
  EXPECT_EQ(At(t1, "biom:Transaction/biom:TransactionMajorVersionValue"), "05");
  EXPECT_EQ(At(t1, "biom:Transaction/biom:TransactionMinorVersionValue"), "00");
  EXPECT_EQ(At(t1, "biom:Transaction/biom:TransactionContentSummary/biom:ContentFirstRecordCategoryCode"), "1");
  // The Type-1 record is not counted in the summary's quantity, and it has no entry, so an empty
  // transaction reads "0" with no entries.
  EXPECT_EQ(p.Quantity(), "0");
  EXPECT_TRUE(p.Entries().empty());
  EXPECT_EQ(At(t1, "biom:Transaction/biom:TransactionImageResolutionDetails/biom:NativeScanningResolutionValue"), "19.69");
  EXPECT_EQ(At(t1, "biom:Transaction/biom:TransactionImageResolutionDetails/biom:NominalTransmittingResolutionValue"),
            "19.69");
  const std::string date = At(t1, "biom:Transaction/biom:TransactionDate/nc:Date");
  const std::string dateTime = At(t1, "biom:Transaction/biom:TransactionUTCDate/nc:DateTime");
  // The clock sets the values, so only their shape is checked: a date, and a UTC date-time ending
  // in 'Z'.
  EXPECT_TRUE(Shaped(date, "9999-99-99")) << date;
  EXPECT_TRUE(Shaped(dateTime, "9999-99-99T99:99:99Z")) << dateTime;
  // The date-time's first ten characters must be the date, so both come from the same moment.
  EXPECT_EQ(dateTime.substr(0, 10), date);
}

TEST_F(XmlEdit, LayoutIsIndentedWithTextOnOneLine) {
  // The answer 0 here is the IDC of the first new record, not a refusal. The record gives the
  // second searched line its "0".
  ASSERT_EQ(Put(2, -1, 4, "", "2024-01-02"), 0);
  const std::string bytes = HeldBytes();
  // Each nesting level adds two spaces, and an element holding only text stays on one line with
  // its text.
  EXPECT_NE(bytes.find("\n  <itl:PackageInformationRecord>\n    <biom:RecordCategoryCode>1</biom:RecordCategoryCode>\n"),
            std::string::npos);
  EXPECT_NE(bytes.find("\n    <biom:ImageReferenceIdentification>\n      <nc:IdentificationID>0</nc:IdentificationID>\n"),
            std::string::npos);
  // The document ends with a newline after the root's closing tag.
  EXPECT_EQ(bytes.back(), '\n');
}

// The file and the byte block are the same bytes, in both encodings of a value that needs escaping.
TEST_F(XmlEdit, FileAndByteBlockAreTheSameBytes) {
  // The value holds '&', '<', '>', a quote, CR, LF and a tab, so every kind of escaping the writer
  // does goes through both the file writer and the byte block.
  ASSERT_EQ(Put(2, -1, 30, "NAM_NM2", "A & <B> \"C\"\r\n\tD"), 0);
  const std::string path = TempPath("xml_edit_same.xml");
  // The file writer answers 1 on success. The answer is checked before the bytes so that a failed
  // write is reported with its message.
  ASSERT_EQ(WriteNISTToFile(path.c_str()), 1) << LastError();
  EXPECT_EQ(FileBytes(path), HeldBytes());
  Parsed p;
  // After parsing, the value reads back exactly as it was given, control characters included.
  EXPECT_EQ(At(p.Record("itl:PackageDescriptiveTextRecord", 0),
               "itl:UserDefinedDescriptiveDetail/itl:DomainDefinedDescriptiveDetail/int-i:RecordSubject/"
               "int-i:PersonName/nc:PersonGivenName"),
            "A & <B> \"C\"\r\n\tD");
  std::remove(path.c_str());
}

// IDCs are shared across record types and handed out in order of creation. Types 14, 2 and 9 take
// IDCs 0, 1 and 2.
TEST_F(XmlEdit, NewRecordsTakeTheNextIdcAndAreListed) {
  EXPECT_EQ(Put(14, -1, 3, "IMP", "0"), 0);
  // The field number 999 has no row for Type-2, so the call answers 0 with nothing made. The next
  // record still takes IDC 1, which shows no IDC was used up.
  EXPECT_EQ(Put(2, -1, 999, "", "x"), 0);  // no row: refused, and no record is made
  EXPECT_EQ(Put(2, -1, 4, "", "x"), 1);
  EXPECT_EQ(Put(9, -1, 3, "", "2"), 2);
  Parsed p;
  EXPECT_EQ(p.Quantity(), "3");
  // Entries are (IDC, type) pairs, listed in creation order.
  EXPECT_EQ(p.Entries(), (std::vector<std::pair<int, int>>{{0, 14}, {1, 2}, {2, 9}}));
  std::vector<std::string> order;
  for (pugi::xml_node c : p.root.children()) order.push_back(c.name());
  // New records are appended after the Type-1 record in creation order, not grouped by type.
  EXPECT_EQ(order, (std::vector<std::string>{"itl:PackageInformationRecord", "itl:PackageFingerprintImageRecord",
                                             "itl:PackageDescriptiveTextRecord", "itl:PackageMinutiaeRecord"}));
  const pugi::xml_node t2 = p.Record("itl:PackageDescriptiveTextRecord", 1);
  ASSERT_TRUE(t2);
  EXPECT_EQ(At(t2, "biom:RecordCategoryCode"), "2");
  // A new text record holds just its category code, its IDC element and the one element the write
  // created along the path.
  EXPECT_EQ(std::distance(t2.begin(), t2.end()), 3);  // category, IDC and the written detail
  EXPECT_EQ(At(p.Record("itl:PackageFingerprintImageRecord", 0),
               "biom:FingerImpressionImage/biom:FingerprintImageImpressionCaptureCategoryCode"),
            "0");
}

// A write builds the missing elements on its path, replaces the text of an element that already
// exists, and leaves sibling elements alone.
TEST_F(XmlEdit, PathInsertionReplacesSuppliesAndKeeps) {
  // The item is given in lower case and still finds its row.
  ASSERT_EQ(Put(2, -1, 30, "nam_nm1", "MR"), 0);  // items compare upper-cased
  ASSERT_EQ(Put(2, 0, 30, "NAM_NM4", "DOE"), 0);
  ASSERT_EQ(Put(2, 0, 30, "NAM_NM4", "ROE"), 0);
  const std::string base = "itl:UserDefinedDescriptiveDetail/itl:DomainDefinedDescriptiveDetail/int-i:RecordSubject/";
  Parsed p;
  const pugi::xml_node rec = p.Record("itl:PackageDescriptiveTextRecord", 0);
  const pugi::xml_node name = rec.child("itl:UserDefinedDescriptiveDetail")
                                  .child("itl:DomainDefinedDescriptiveDetail")
                                  .child("int-i:RecordSubject")
                                  .child("int-i:PersonName");
  // Two children: the prefix from NAM_NM1 and the surname. The second NAM_NM4 write reused the
  // first one's element instead of adding another.
  EXPECT_EQ(std::distance(name.begin(), name.end()), 2);  // one element per item, the second write replaced
  EXPECT_EQ(At(rec, base + "int-i:PersonName/nc:PersonSurName"), "ROE");
  EXPECT_EQ(At(rec, base + "int-i:PersonName/nc:PersonNamePrefixText"), "MR");
  // An empty value empties the element; the element stays.
  ASSERT_EQ(Put(2, 0, 30, "NAM_NM4", ""), 0);
  Parsed q;
  EXPECT_EQ(At(q.Record("itl:PackageDescriptiveTextRecord", 0), base + "int-i:PersonName/nc:PersonSurName"), "");
  // An element holding elements and no text keeps them and gains the text after them.
  ASSERT_EQ(Put(2, 0, 34, "", "ALIAS"), 0);
  ASSERT_EQ(Put(2, 0, 39, "", "M"), 0);
  Parsed r;
  // Field 39 is written after field 34, and field 34's text must still read back at its path
  // afterwards.
  EXPECT_EQ(At(r.Record("itl:PackageDescriptiveTextRecord", 0), base + "int-i:PersonAliases"), "ALIAS");
}

// On Type-1 the field number and the item together pick the row, and -1 as the field lets the item
// alone choose. An accepted Type-1 write answers 1, and a refused one answers 0.
TEST_F(XmlEdit, TypeOneRows) {
  EXPECT_EQ(Put(1, 0, 2, "ver_maj", "04"), 1);
  // Field 2's row tests the item as well as the number, so an empty item matches no row.
  EXPECT_EQ(Put(1, 0, 2, "", "99"), 0);  // an and-test needs its item: refused
  EXPECT_EQ(Put(1, 0, 2, "TOT", "CAR"), 0);  // the number chooses: TOT names another field, so nothing
  EXPECT_EQ(Put(1, 0, -1, "TOT", "CAR"), 1);
  EXPECT_EQ(Put(1, 0, -1, "DAI", "DEST"), 1);
  EXPECT_EQ(Put(1, 0, 17, "ANM_DAN", "DEST NAME"), 1);
  // Field 3, the content list, is written from the records held, so direct edits to it must leave
  // the bytes unchanged.
  const std::string before = HeldBytes();
  EXPECT_EQ(Put(1, 0, 3, "", "1\x1F" "5"), 0);  // the content list is kept by the writers
  // The item form answers 1, but the bytes must still be unchanged below.
  EXPECT_EQ(Put(1, 0, -1, "CNT", "x"), 1);
  EXPECT_EQ(HeldBytes(), before);
  Parsed p;
  const pugi::xml_node tx = p.root.child("itl:PackageInformationRecord").child("biom:Transaction");
  EXPECT_EQ(At(tx, "biom:TransactionMajorVersionValue"), "04");
  EXPECT_EQ(At(tx, "biom:TransactionCategoryCode"), "CAR");
  const pugi::xml_node dest = tx.child("biom:TransactionDestinationOrganization");
  // Exactly two children: the identification from DAI and the name from field 17. Both writes
  // share one organisation element.
  EXPECT_EQ(std::distance(dest.begin(), dest.end()), 2);
  EXPECT_EQ(At(dest, "nc:OrganizationIdentification/nc:IdentificationID"), "DEST");
  EXPECT_EQ(At(dest, "nc:OrganizationName"), "DEST NAME");
}

// Every refusal leaves the held document exactly as it was.
TEST_F(XmlEdit, RefusalsChangeNothing) {
  // Gives the cases a Type-2 record with IDC 0 to aim at. The bytes taken next are the state every
  // refusal must keep.
  ASSERT_EQ(Put(2, -1, 4, "", "x"), 0);
  const std::string before = HeldBytes();
  // One refusal: a label for the trace, the call, its expected answer, and the expected last
  // error. An empty message means the message is not checked.
  struct Case {
    const char *what;
    std::function<int32_t()> call;
    int32_t result;
    std::string message;
  } cases[] = {
      {"GS", [] { return Put(2, 0, 4, "", "a\x1D" "b"); }, 0,
       "Error: Type-2 record field value contains characters that XML cannot hold.\nUnable to Insert Type2 Record"},
      {"C0", [] { return Put(1, 0, 5, "", "\x01"); }, 0,
       "Error: Type-1 record field value contains characters that XML cannot hold.\nUnable to Insert Type1 Record"},
      {"truncated UTF-8", [] { return Put(9, -1, 3, "", "\xC3"); }, 0, ""},
      {"overlong UTF-8", [] { return Put(14, -1, 3, "", "\xC0\xAF"); }, 0, ""},
      {"surrogate", [] { return Put(2, 0, 4, "", "\xED\xA0\x80"); }, 0, ""},
      {"U+FFFE", [] { return Put(2, 0, 4, "", "\xEF\xBF\xBE"); }, 0, ""},
      {"record type", [] { return Put(23, -1, 3, "", "x"); }, 0,
       "Error: Record Type-23 was not found in NIST file.\nUnable to Read Record"},
      {"missing IDC", [] { return Put(2, 5, 4, "", "x"); }, -1,
       "Error: Type-2 record with supplied IDC (Image Designation Character) = 5 was not found in NIST file.\n"
       "Unable to Read Type-2 Record"},
      {"other type's IDC", [] { return Put(14, 0, 3, "", "x"); }, 0,
       "Error: Record Type-14 was not found in NIST file.\nUnable to Read Record"},
      {"IDC below -1", [] { return Put(2, -2, 4, "", "x"); }, -1,
       "Error: Type-2 record with supplied IDC (Image Designation Character) = -2 was not found in NIST file.\n"
       "Unable to Read Type-2 Record"},
      {"no row", [] { return Put(2, 0, 500, "NOPE", "x"); }, 0, ""},
      {"accepted, nothing written", [] { return Put(2, 0, 3, "", "x"); }, 0, ""},
      {"binary in Type-2", [] { return PutData(2, 0, "abc", "NONE", 0); }, 0,
       "Error: Type-2 cannot contain binary data field"},
      {"binary type 23", [] { return PutData(23, -1, "abc", "NONE", 0); }, 0, "Error: Type-23 record is not supported"},
      // A name the type does not draw is refused whatever the code (the name is what the record stores).
      {"C0 in a compression name", [] { return PutData(14, -1, "abc", "\x01", 0); }, 0,
       "Error: grayscale compression algorithm is unknown"},
      {"GS in a compression name", [] { return PutData(10, -1, "abc", "A\x1D" "B", 0); }, 0,
       "Error: grayscale compression algorithm is unknown"},
      {"invalid UTF-8 in a compression name", [] { return PutData(17, -1, "abc", "\xC3", 0); }, 0, ""},
      {"unknown compression", [] { return PutData(14, -1, "abc", "wsq20", -1); }, 0,
       "Error: grayscale compression algorithm is unknown"},
      {"negative size", [] { return InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t *>("a"), -5,
                                                                       "NONE", 0, 1, 1); }, 0,
       "Error: image data size -5 is invalid."},
      {"missing file", [] { return InsertRecordBinaryFieldFromFile(4, -1, "/nonexistent/f.wsq"); }, 0,
       "Error: file not found. Unable to read file:\n/nonexistent/f.wsq"},
      {"delete missing", [] { return DeleteRecord(2, 7); }, -1, ""},
      {"delete Type-1", [] { return DeleteRecord(1, 0); }, 0, ""},
      {"unwritable path", [] { return WriteNISTToFile("/proc/no/such/dir/f.xml"); }, 0,
       "Error: invalid filename for file saving.\nthe folder cannot be created"},
  };
  // Each case is checked against the same `before`, so any case that changed the document would
  // also fail every case after it.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A missing IDC of an existing type answers -1, while an unknown type, a missing type, a bad
    // value or a bad file answers 0.
    EXPECT_EQ(c.call(), c.result);
    if (!c.message.empty()) {
      EXPECT_EQ(LastError(), c.message);
    }
    EXPECT_EQ(HeldBytes(), before);
  }
}

// Has no XmlEdit fixture. A traditional transaction is held while the XML encoding is selected, so
// no XML document is held at all.
TEST(XmlEditNothingHeld, EveryEditReportsNotLoaded) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  ASSERT_EQ(CreateNewNISTFile(), 1);  // a traditional transaction is held; an XML document held before is let go
  const std::string traditional = HeldBytes();
  // Only the encoding setting changes here; the traditional transaction stays held.
  SetAnsiNistItlVersion(2000, 1);
  const std::function<int32_t()> calls[] = {
      [] { return Put(2, -1, 4, "", "x"); },
      [] { return PutData(14, -1, "abc", "NONE", 0); },
      [] { return InsertRecordBinaryFieldFromFile(14, -1, nullptr); },
      [] { return DeleteRecord(2, 0); },
      [] { return WriteNISTToFile("/tmp/never-written.xml"); },
      [] { return ReadSizeOfNISTByteArray(); },
  };
  // Every call answers 0, including the size query, and sets the not-loaded error instead of
  // touching the traditional data.
  for (const auto &call : calls) {
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(LastError(), nisttest::kNotLoaded);
  }
  EXPECT_EQ(ReadNISTByteArray(), nullptr);
  // Switching back to the traditional encoding shows that none of the calls above changed it.
  SetAnsiNistItlVersion(2000, 0);
  EXPECT_EQ(HeldBytes(), traditional);
}

TEST_F(XmlEdit, FingerPositionSlots) {
  // Makes a Type-4 record with IDC 0 holding 3 bytes as a 3 x 1 image. Its first position slot
  // starts at "0", as the binary-form test below also shows.
  ASSERT_EQ(PutData(4, -1, "\x01\x02\x03", "NONE", 0, 3, 1), 0);
  EXPECT_EQ(Put(4, 0, -1, "FGP3", "7"), 0);
  EXPECT_EQ(Put(4, 0, 4, "FGP2", "255"), 0);  // "none" goes into a slot the record holds
  // The lower-case item matches no slot, so slot 1 keeps its "0". That is the first code checked
  // below.
  EXPECT_EQ(Put(4, 0, -1, "fgp1", "9"), 0);   // the slot items compare exactly
  EXPECT_EQ(Put(4, 0, 3, "FGP1", "2"), 0);    // the number chooses the IMP row
  EXPECT_EQ(Put(4, 0, -1, "GCA", "1"), 0);    // the dictionary's mnemonic of field 8, beside "CGA"
  Parsed p;
  const pugi::xml_node image = p.Record("itl:PackageHighResolutionGrayscaleImageRecord", 0).child("biom:FingerprintImage");
  std::vector<std::string> codes;
  for (pugi::xml_node c : image.child("biom:FingerprintImagePosition").children("biom:FingerPositionCode"))
    codes.push_back(c.child_value());
  // Slot by slot: 1 kept "0", 2 took "255" from FGP2, and 3 took "7" from FGP3.
  EXPECT_EQ(codes, (std::vector<std::string>{"0", "255", "7"}));
  EXPECT_EQ(At(image, "biom:FingerprintImageImpressionCaptureCategoryCode"), "2");
  EXPECT_EQ(At(image, "biom:ImageCompressionAlgorithmCode"), "1");
  // Field 4 whole sets the positions it gives and "255" in the slots after them.
  EXPECT_EQ(Put(4, 0, 4, "FGP", "9,3"), 0);
  EXPECT_EQ(LastError(), nisttest::kOk);
  codes.clear();
  const Parsed q;
  for (pugi::xml_node c : q.Record("itl:PackageHighResolutionGrayscaleImageRecord", 0)
                              .child("biom:FingerprintImage").child("biom:FingerprintImagePosition").children("biom:FingerPositionCode"))
    codes.push_back(c.child_value());
  EXPECT_EQ(codes, (std::vector<std::string>{"9", "3", "255"}));
  // A new record has no image element to hold positions: refused, and no record is made.
  const std::string before = HeldBytes();
  // Type-3 with IDC -1 would be a new record, and a new record has no image element to hold the
  // slot, so the call is refused and the bytes are unchanged.
  EXPECT_EQ(Put(3, -1, 0, "FGP1", "5"), 0);
  EXPECT_EQ(HeldBytes(), before);
}

// The record type picks where the data goes and how the compression is stored. A code of -1 stores
// the name as text, and any other code is stored as a number. IDCs 0 to 6 follow creation order
// across types.
TEST_F(XmlEdit, BinaryFormsByType) {
  const std::string data = "foob";  // base64 "Zm9vYg=="
  ASSERT_EQ(PutData(4, -1, data, "NONE", 0, 5, 6), 0);
  ASSERT_EQ(PutData(14, -1, data, "NONE", -1, 500, 600), 1);  // named by text: the name is stored
  ASSERT_EQ(PutData(7, -1, data, "NONE", 0, 2, 3), 2);
  ASSERT_EQ(PutData(8, -1, data, "NONE", 1, 2, 3), 3);        // Group 4
  // The refused Type-9 call uses no IDC: the empty Type-9 record made next still takes 4.
  ASSERT_EQ(PutData(9, -1, data, "NONE", 0), 0);              // minutiae records hold no data: refused
  EXPECT_EQ(LastError(), "Error: Type-9 cannot contain binary data field");
  ASSERT_EQ(InsertRecordBinaryFieldFromMemory(9, -1, nullptr, 0, "NONE", 0, 0, 0), 4);  // an empty one
  ASSERT_EQ(PutData(12, -1, data, "NONE", 0), 5);             // dental data where it is read: the record
  ASSERT_EQ(PutData(11, -1, data, "NONE", 0, 5, 6), 6);       // data only
  Parsed p;
  struct Expect {
    const char *record;
    int idc;
    // A "|" separates the record's own children from those of its last child. The last child's
    // children are listed only when that child holds elements.
    std::vector<std::string> layout;  // names of the record's children, then of its image element's
    std::string base64At;
  } expected[] = {
      {"itl:PackageHighResolutionGrayscaleImageRecord", 0,
       {"biom:RecordCategoryCode", "biom:ImageReferenceIdentification", "biom:FingerprintImage", "|",
        "nc:BinaryBase64Object", "biom:FingerprintImageImpressionCaptureCategoryCode", "biom:FingerprintImagePosition",
        "biom:ImageCaptureDetail", "biom:ImageHorizontalLineLengthPixelQuantity",
        "biom:ImageVerticalLineLengthPixelQuantity", "biom:ImageCompressionAlgorithmCode"},
       "biom:FingerprintImage/nc:BinaryBase64Object"},
      {"itl:PackageFingerprintImageRecord", 1,
       {"biom:RecordCategoryCode", "biom:ImageReferenceIdentification", "biom:FingerImpressionImage", "|",
        "nc:BinaryBase64Object", "biom:ImageHorizontalLineLengthPixelQuantity",
        "biom:ImageVerticalLineLengthPixelQuantity", "biom:ImageCompressionAlgorithmText"},
       "biom:FingerImpressionImage/nc:BinaryBase64Object"},
      {"itl:PackageUserDefinedImageRecord", 2,
       {"biom:RecordCategoryCode", "biom:ImageReferenceIdentification", "biom:BiometricImage", "|",
        "nc:BinaryBase64Object", "biom:ImageHorizontalLineLengthPixelQuantity",
        "biom:ImageVerticalLineLengthPixelQuantity", "biom:ImageCompressionAlgorithmCode"},
       "biom:BiometricImage/nc:BinaryBase64Object"},
      {"itl:PackageSignatureImageRecord", 3,
       {"biom:RecordCategoryCode", "biom:ImageReferenceIdentification", "biom:SignatureImage", "|",
        "nc:BinaryBase64Object", "biom:ImageHorizontalLineLengthPixelQuantity",
        "biom:ImageVerticalLineLengthPixelQuantity", "biom:SignatureRepresentationCode"},
       "biom:SignatureImage/nc:BinaryBase64Object"},
      {"itl:PackageMinutiaeRecord", 4, {"biom:RecordCategoryCode", "biom:ImageReferenceIdentification"}, ""},
      {"itl:PackageForensicDentalDataRecord", 5,
       {"biom:RecordCategoryCode", "biom:ImageReferenceIdentification", "nc:BinaryBase64Object"},
       "nc:BinaryBase64Object"},
      {"itl:PackageVoiceDataRecord", 6,
       {"biom:RecordCategoryCode", "biom:ImageReferenceIdentification", "biom:SourceRepresentation", "|",
        "nc:BinaryBase64Object"},
       "biom:SourceRepresentation/nc:BinaryBase64Object"},
  };
  for (const Expect &x : expected) {
    SCOPED_TRACE(x.record);
    const pugi::xml_node rec = p.Record(x.record, x.idc);
    ASSERT_TRUE(rec);
    std::vector<std::string> layout;
    for (pugi::xml_node c : rec.children()) layout.push_back(c.name());
    // Records with two or fewer children are not expanded. Neither is a record whose last child
    // holds text, like the dental record's base64 element, because its first child is not an
    // element.
    if (layout.size() > 2 && rec.last_child().first_child().type() == pugi::node_element) {
      layout.push_back("|");
      for (pugi::xml_node c : rec.last_child().children()) layout.push_back(c.name());
    }
    EXPECT_EQ(layout, x.layout);
    // The minutiae record holds no data, so its empty path skips the data check.
    if (!x.base64At.empty()) {
      EXPECT_EQ(At(rec, x.base64At), "Zm9vYg==");
    }
  }
  const pugi::xml_node t4 = p.Record("itl:PackageHighResolutionGrayscaleImageRecord", 0);
  EXPECT_EQ(At(t4, "biom:FingerprintImage/biom:FingerprintImagePosition/biom:FingerPositionCode"), "0");
  EXPECT_EQ(At(t4, "biom:FingerprintImage/biom:ImageHorizontalLineLengthPixelQuantity"), "5");
  EXPECT_EQ(At(p.Record("itl:PackageFingerprintImageRecord", 1), "biom:FingerImpressionImage/biom:ImageCompressionAlgorithmText"),
            "NONE");
  EXPECT_EQ(At(p.Record("itl:PackageSignatureImageRecord", 3), "biom:SignatureImage/biom:SignatureRepresentationCode"), "1");
  // Seven records: the Type-1 record is not counted, and the refused Type-9 call made no record.
  EXPECT_EQ(p.Quantity(), "7");
}

TEST_F(XmlEdit, Base64Lengths) {
  // Trace for "f": 0x66 is 011001|10, padded to 100000, which gives 'Z' and 'g' and then two '='.
  // Two bytes need one '=' and three need none. The last vector holds a NUL byte, so its length is
  // given explicitly.
  const std::pair<std::string, std::string> vectors[] = {
      {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\xFF\xFE\x00\x01\x80", 5), "//4AAYA="}};
  for (const auto &[data, text] : vectors) {
    // Each pass adds a new Type-14 record, and the IDC it answers is used to find that record.
    const int32_t idc = PutData(14, -1, data, "NONE", 0);
    Parsed p;
    EXPECT_EQ(At(p.Record("itl:PackageFingerprintImageRecord", idc), "biom:FingerImpressionImage/nc:BinaryBase64Object"), text);
  }
}

// New image data for a record keeps its other fields, and takes the probed line lengths.
TEST_F(XmlEdit, BinaryReplaceKeepsTheFieldsAndProbes) {
  const nisttest::ImageBytes jpeg = nisttest::MakeJpeg(33, 21);
  const std::string jpegText(jpeg.begin(), jpeg.end());
  // Makes Type-14 IDC 0 with field 13 set to "2". That value shows up as the finger position code.
  ASSERT_EQ(Put(14, -1, 13, "", "2"), 0);
  // New data for the existing record leaves width and height at 0, so the line lengths written, 33
  // and 21, are read from the JPEG.
  ASSERT_EQ(PutData(14, 0, jpegText, "JPEGB", 2), 0);
  Parsed p;
  const pugi::xml_node rec = p.Record("itl:PackageFingerprintImageRecord", 0);
  EXPECT_EQ(At(rec, "biom:FingerImpressionImage/biom:FingerPositionCode"), "2");
  EXPECT_EQ(At(rec, "biom:FingerImpressionImage/biom:ImageHorizontalLineLengthPixelQuantity"), "33");
  EXPECT_EQ(At(rec, "biom:FingerImpressionImage/biom:ImageVerticalLineLengthPixelQuantity"), "21");
  // IDC 3 does not exist, so the call answers -1, as text edits on a missing IDC do.
  EXPECT_EQ(PutData(14, 3, jpegText, "JPEGB", 2), -1);
  EXPECT_EQ(LastError(), "Error: Type-14 record with supplied IDC (Image Designation Character) = 3 was not found in "
                         "NIST file.\nUnable to Read Type-14 Record");
  // A file insertion needs a file name; a record without data comes from nil data, and an existing record
  // takes no empty data.
  EXPECT_EQ(InsertRecordBinaryFieldFromFile(14, -1, ""), 0);
  EXPECT_EQ(LastError(), "Error: no file name was given. Unable to read file.");
  // Null data of size 0 with no name makes a new empty record, IDC 1. The same call on that
  // existing record is refused.
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(14, -1, nullptr, 0, nullptr, 0, 0, 0), 1);
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(14, 1, nullptr, 0, nullptr, 0, 0, 0), 0);
}

TEST_F(XmlEdit, DeletionKeepsTheSummaryInStep) {
  // IDCs 0 to 4 go to types 4, 14, 2, 14 and 9 in that order.
  ASSERT_EQ(PutData(4, -1, "a", "NONE", 0), 0);
  ASSERT_EQ(Put(14, -1, 3, "", "1"), 1);
  ASSERT_EQ(Put(2, -1, 4, "", "x"), 2);
  ASSERT_EQ(PutData(14, -1, "b", "NONE", 0), 3);
  ASSERT_EQ(Put(9, -1, 3, "", "1"), 4);
  EXPECT_EQ(DeleteRecord(14, 1), 1);
  {
    Parsed p;
    EXPECT_EQ(p.Quantity(), "4");
    // Deleting (1, 14) removes just its entry and record. The other entries keep their IDCs, so
    // IDCs are not renumbered.
    EXPECT_EQ(p.Entries(), (std::vector<std::pair<int, int>>{{0, 4}, {2, 2}, {3, 14}, {4, 9}}));
    EXPECT_FALSE(p.Record("itl:PackageFingerprintImageRecord", 1));
    EXPECT_TRUE(p.Record("itl:PackageFingerprintImageRecord", 3));
  }
  // A second delete of the same IDC finds no record and answers -1. An unknown type answers 0.
  EXPECT_EQ(DeleteRecord(14, 1), -1);
  EXPECT_EQ(DeleteRecord(23, 0), 0);
  for (const auto &[type, idc] : std::vector<std::pair<int, int>>{{4, 0}, {2, 2}, {14, 3}, {9, 4}})
    EXPECT_EQ(DeleteRecord(type, idc), 1) << type;
  Parsed p;
  EXPECT_EQ(p.Quantity(), "0");
  EXPECT_TRUE(p.Entries().empty());
  // With every record deleted, only the Type-1 record is left under the root.
  EXPECT_EQ(std::distance(p.root.begin(), p.root.end()), 1);
  // With the highest IDC gone, the next record takes it again.
  EXPECT_EQ(Put(2, -1, 4, "", "x"), 0);
}

// CreateNewNISTFile drops the held records: the root is back to the Type-1 record alone, and the
// next new record takes IDC 0 again.
TEST_F(XmlEdit, NewTransactionReplacesTheHeldOne) {
  ASSERT_EQ(Put(2, -1, 4, "", "x"), 0);
  ASSERT_EQ(CreateNewNISTFile(), 1);
  Parsed p;
  EXPECT_EQ(std::distance(p.root.begin(), p.root.end()), 1);
  EXPECT_EQ(Put(14, -1, 3, "", "x"), 0);
}
