// A record whose content-list entry (traditional) or content-summary entry (XML) gives another IDC than its
// own, or none, and Type-9 records whose IDC is no number: in both encodings the read warns, and every
// reader, editor, deletion and the Type-9 link reach the record by the IDC ReadIDCofRecord gives it. What is
// written is judged by a fresh read and by an independent walk of the bytes (pugixml for XML).
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "traditional/byte_walk.h"
#include "xml/xml_builder.h"

namespace {

using nisttest::kOk;
using nisttest::LastError;

enum class Encoding { Traditional, Xml };

const std::vector<uint8_t> kPixels = {10, 20, 30, 40, 50, 60};         // 3 x 2
const std::vector<uint8_t> kOtherPixels = {1, 2, 3, 4};                  // 2 x 2
const std::vector<uint8_t> kNewPixels = {200, 201, 202, 203, 204, 205};  // 3 x 2

std::string Str(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

// One record of a transaction: type, the IDC its entry gives (nullopt: no entry, XML only), its own IDC, and
// what it holds: field 2.039 for Type 2, a raw 8-bit picture for Type 14, nothing for Type 9.
struct Rec {
  int type;
  std::optional<std::string> listed;
  std::string own;
  std::string sex = "";
  std::vector<uint8_t> pixels = {};
  int width = 0, height = 0;
};

std::string Build(Encoding encoding, const std::vector<Rec> &records) {
  if (encoding == Encoding::Traditional) {
    std::vector<nisttest::Record> out;
    for (const Rec &r : records) {
      std::string bytes;
      if (r.type == 2) bytes = nisttest::Type2(r.own, {{39, r.sex}});
      if (r.type == 9) bytes = nisttest::TaggedRecord(9, {{2, r.own}, {3, "0"}, {4, "U"}});
      if (r.type == 14)
        bytes = nisttest::TaggedRecordWithData(
            14, {{2, r.own}, {6, std::to_string(r.width)}, {7, std::to_string(r.height)}, {11, "NONE"}}, Str(r.pixels));
      out.push_back({r.type, r.listed.value_or(""), bytes});
    }
    return nisttest::Transaction(out);
  }
  using namespace xmltest;
  std::vector<Summary> summary;
  std::string body;
  for (const Rec &r : records) {
    if (r.listed) summary.push_back({r.type, *r.listed});
    if (r.type == 2) body += Type2(r.own, El("int-i:RecordSubject", El("int-i:PersonSexCode", r.sex)));
    if (r.type == 9)
      body += Record("itl:PackageMinutiaeRecord", 9, r.own, El("biom:MinutiaeImpressionCaptureCategoryCode", "0"));
    if (r.type == 14)
      body += Record("itl:PackageFingerprintImageRecord", 14, r.own,
                     El("biom:FingerImpressionImage",
                        {El("nc:BinaryBase64Object", Base64(r.pixels)),
                         El("biom:ImageHorizontalLineLengthPixelQuantity", std::to_string(r.width)),
                         El("biom:ImageVerticalLineLengthPixelQuantity", std::to_string(r.height)),
                         El("biom:ImageCompressionAlgorithmText", "NONE")}));
  }
  return Package(Type1(ContentSummary(summary)) + body);
}

std::string Held() {
  const uint8_t *p = ReadNISTByteArray();
  const int32_t n = ReadSizeOfNISTByteArray();
  return p && n > 0 ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(n)) : std::string();
}

// (type, IDC as written) of every entry of the held transaction's content list or summary, read from its bytes
// without the library; and the records' own IDCs, in file or document order.
struct Listing {
  std::vector<std::pair<int, std::string>> entries, records;
  std::optional<std::string> quantity;  // XML: the summary's ContentRecordQuantity, where it has a summary
};

Listing ListingOf(const std::string &bytes) {
  Listing l;
  if (!bytes.starts_with("<")) {
    const nisttest::Walked w = nisttest::Walk(bytes, false, true);
    EXPECT_TRUE(w.problems.empty()) << w.problems.front();
    l.entries = w.contents;
    for (size_t i = 1; i < w.records.size(); ++i) l.records.emplace_back(w.records[i].type, w.records[i].idc);
    return l;
  }
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
  const pugi::xml_node root = doc.document_element();
  const pugi::xml_node summary =
      root.child("itl:PackageInformationRecord").child("biom:Transaction").child("biom:TransactionContentSummary");
  if (summary) l.quantity = summary.child("biom:ContentRecordQuantity").child_value();
  for (pugi::xml_node e : summary.children("biom:ContentRecordSummary"))
    l.entries.emplace_back(e.child("biom:RecordCategoryCode").text().as_int(-1),
                           e.child("biom:ImageReferenceIdentification").child("nc:IdentificationID").child_value());
  for (pugi::xml_node r : root.children()) {
    const int type = r.child("biom:RecordCategoryCode").text().as_int(-1);
    if (type > 1) l.records.emplace_back(type, r.child("biom:ImageReferenceIdentification").child("nc:IdentificationID").child_value());
  }
  return l;
}

std::vector<uint8_t> Binary(int type, int idc) {
  const int32_t size = ReadSizeOfRecordBinaryField(type, idc);
  const uint8_t *p = ReadRecordBinaryField(type, idc);
  return p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>();
}

// The record's picture as the image export gives it: width, height and the three planes.
struct Picture {
  int32_t width = -1, height = -1;
  std::vector<uint8_t> planes;
  bool operator==(const Picture &) const = default;
};
Picture Export(int type, int idc) {
  Picture p;
  uint8_t *data = nullptr;
  if (CreateImageFromRecordBinaryField(type, idc, &p.width, &p.height, &data) != 1 || !data) return {};
  p.planes.assign(data, data + 3 * static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
  return p;
}

// Reads the held bytes again, as a host given them would: the fresh read every check below is made on.
void ReadHeldAfresh() { ASSERT_EQ(nisttest::Read(Held()), 1) << LastError(); }

// A record of the type under test, its entry against its own IDC; beside it a Type-2 record with IDC 0.
struct Disagreement {
  const char *what;
  int type;
  std::optional<std::string> listed;
  std::string own;
  int reached;                 // the IDC ReadIDCofRecord gives it
  std::optional<int> unreached;  // the number its entry gives, when no record has it
  int newIdc;                  // what a new record of the type gets: past every IDC listed and held
  std::string warning;         // what the read reports ("" nothing)
  bool xmlOnly = false;
};

std::string Mismatch(int type, const std::string &own, const std::string &listed) {
  return nisttest::IdcMismatch(std::to_string(type), own, listed);
}

const std::vector<Disagreement> kDisagreements = {
    {"Type-2 listed as 1, itself 2", 2, "1", "2", 2, 1, 3, Mismatch(2, "2", "1")},
    {"Type-14 listed as 1, itself 2", 14, "1", "2", 2, 1, 3, Mismatch(14, "2", "1")},
    {"Type-2 listed as AB, itself 5", 2, "AB", "5", 5, 1, 6, Mismatch(2, "5", "AB")},
    {"Type-2 listed and itself 3.0", 2, "3.0", "3.0", 1, std::nullopt, 2, ""},
    {"Type-2 not in the summary", 2, std::nullopt, "2", 2, std::nullopt, 3,
     "Error: Record Type-2 Image designation character (IDC) = 2\nis not listed in\nType-1 record File content (CNT) "
     "field\n",
     true},
};

Rec Subject(const Disagreement &d) {
  if (d.type == 2) return {2, d.listed, d.own, "F"};
  return {14, d.listed, d.own, "", kPixels, 3, 2};
}

const Rec kZero{2, "0", "0", "M"};

class OneIdcPerRecord : public ::testing::TestWithParam<Encoding> {
 protected:
  void SetUp() override { SetCorvaneErrorReportMode(0); }
  void TearDown() override { SetAnsiNistItlVersion(2000, 0); }
  Encoding encoding() const { return GetParam(); }
  std::vector<const Disagreement *> Cases() const {
    std::vector<const Disagreement *> out;
    for (const Disagreement &d : kDisagreements)
      if (!d.xmlOnly || encoding() == Encoding::Xml) out.push_back(&d);
    return out;
  }
  std::string Load(const Disagreement &d) {
    const std::string bytes = Build(encoding(), {kZero, Subject(d)});
    EXPECT_EQ(nisttest::ReadMessages(bytes), d.warning);
    return bytes;
  }
};

// Reading and editing reach the record by its own IDC; the edit is taken in place, under that IDC.
TEST_P(OneIdcPerRecord, ReadersAndEditorsReachTheRecordByItsOwnIdc) {
  for (const Disagreement *d : Cases()) {
    SCOPED_TRACE(d->what);
    const int type = d->type, idc = d->reached;
    Load(*d);
    ASSERT_EQ(ReadIDCofRecord(type, ReadNumberOfRecords(type)), idc);
    const Listing before = ListingOf(Held());
    if (type == 2) {
      EXPECT_EQ(xmltest::Field(2, idc, 39), "F");
      EXPECT_EQ(InsertRecordTxtField(2, idc, 39, "", "U"), idc);
    } else {
      EXPECT_EQ(Binary(14, idc), kPixels);
      EXPECT_EQ(InsertRecordBinaryFieldFromMemory(14, idc, kNewPixels.data(), 6, "NONE", 0, 3, 2), idc);
    }
    EXPECT_EQ(LastError(), kOk);
    // The same records and entries, the record's own IDC kept; a fresh read finds the value under it.
    const Listing after = ListingOf(Held());
    EXPECT_EQ(after.entries, before.entries);
    EXPECT_EQ(after.records, before.records);
    ReadHeldAfresh();
    ASSERT_EQ(ReadNumberOfRecords(type), type == 2 ? 2 : 1);
    if (type == 2) {
      EXPECT_EQ(xmltest::Field(2, idc, 39), "U");
      EXPECT_EQ(xmltest::Field(2, 0, 39), "M");
    } else {
      EXPECT_EQ(Binary(14, idc), kNewPixels);
    }
    // A traditional Type-2 record's IDC edit rewrites the record and the entry it was read from.
    if (type != 2 || encoding() != Encoding::Traditional) continue;
    EXPECT_EQ(InsertRecordTxtField(2, idc, 2, "", "9"), 9);
    EXPECT_EQ(LastError(), kOk);
    const Listing renamed = ListingOf(Held());
    const std::vector<std::pair<int, std::string>> both = {{2, "0"}, {2, "9"}};
    EXPECT_EQ(renamed.entries, both);
    EXPECT_EQ(renamed.records, both);
    EXPECT_EQ(nisttest::ReadMessages(Held()), "");
    EXPECT_EQ(xmltest::Field(2, 9, 39), "U");
  }
}

// A new record gets an IDC that neither the list nor any held record of its type has, and reads back under it.
TEST_P(OneIdcPerRecord, ANewRecordTakesNoHeldIdc) {
  for (const Disagreement *d : Cases()) {
    SCOPED_TRACE(d->what);
    const int type = d->type;
    Load(*d);
    const int32_t idc = type == 2 ? InsertRecordTxtField(2, -1, 39, "", "X")
                                  : InsertRecordBinaryFieldFromMemory(14, -1, kOtherPixels.data(), 4, "NONE", 0, 2, 2);
    EXPECT_EQ(idc, d->newIdc);
    EXPECT_EQ(LastError(), kOk);
    const Listing l = ListingOf(Held());
    ASSERT_FALSE(l.records.empty());
    EXPECT_EQ(l.records.back(), std::make_pair(type, std::to_string(idc)));
    EXPECT_EQ(l.entries.back(), std::make_pair(type, std::to_string(idc)));
    ReadHeldAfresh();
    const int count = ReadNumberOfRecords(type);
    ASSERT_EQ(count, type == 2 ? 3 : 2);
    EXPECT_EQ(ReadIDCofRecord(type, count), idc);
    EXPECT_EQ(ReadIDCofRecord(type, count - 1), d->reached);
    if (type == 2) {
      EXPECT_EQ(xmltest::Field(2, idc, 39), "X");
      EXPECT_EQ(xmltest::Field(2, d->reached, 39), "F");
    } else {
      EXPECT_EQ(Binary(14, idc), kOtherPixels);
      EXPECT_EQ(Binary(14, d->reached), kPixels);
    }
  }
}

// Deletion by the record's own IDC removes the record and its entry; the IDC its entry gave reaches nothing,
// and no call by it answers success or changes a byte.
TEST_P(OneIdcPerRecord, DeletionReachesTheRecordAndItsEntry) {
  for (const Disagreement *d : Cases()) {
    SCOPED_TRACE(d->what);
    const int type = d->type;
    Load(*d);
    if (d->unreached) {
      const int32_t listed = *d->unreached;
      const std::string before = Held();
      EXPECT_LE(DeleteRecord(type, listed), 0);
      EXPECT_NE(LastError(), kOk);
      EXPECT_LE(InsertRecordTxtField(type, listed, type == 2 ? 39 : 20, "", "Z"), 0);
      EXPECT_NE(LastError(), kOk);
      EXPECT_TRUE(Held() == before);
    }
    EXPECT_EQ(DeleteRecord(type, d->reached), 1);
    EXPECT_EQ(LastError(), kOk);
    const Listing l = ListingOf(Held());
    const std::vector<std::pair<int, std::string>> zero = {{2, "0"}};
    EXPECT_EQ(l.records, zero);
    EXPECT_EQ(l.entries, zero);
    ReadHeldAfresh();
    EXPECT_EQ(LastError(), kOk);
    EXPECT_EQ(ReadNumberOfRecords(2), 1);
    EXPECT_EQ(xmltest::Field(2, 0, 39), "M");
  }
}

// The Type-9 link reaches the image record that the readers reach by the Type-9 record's own IDC, in the binary
// field and in the rendered picture: "AB" and "0x3" reach as 1 in both encodings; " 7 " reaches as 1 in the
// traditional encoding and as 7 in XML, which trims blanks around an IDC.
TEST_P(OneIdcPerRecord, TheMinutiaeLinkReachesTheImageByTheSameIdc) {
  struct Link {
    std::string minutiae, image1, image7;
    bool withImage0;
  };
  const Link links[] = {
      {"AB", "1", "7", true}, {"0x3", "1", "7", true}, {" 7 ", "1", "7", true},
      {"AB", "1", "7", false},  // no image of IDC 0: the link was not found
      {"1", "AB", "7", true},   // the image's IDC is no number
  };
  for (const Link &link : links) {
    SCOPED_TRACE("Type-9 IDC \"" + link.minutiae + "\", image IDC \"" + link.image1 + "\"" +
                 (link.withImage0 ? "" : ", no image 0"));
    std::vector<Rec> records;
    if (link.withImage0) records.push_back({14, "0", "0", "", kOtherPixels, 2, 2});
    records.push_back({14, link.image1, link.image1, "", kPixels, 3, 2});
    records.push_back({14, link.image7, link.image7, "", kNewPixels, 2, 3});
    records.push_back({9, link.minutiae, link.minutiae});
    ASSERT_EQ(nisttest::Read(Build(encoding(), records)), 1);
    EXPECT_EQ(LastError(), kOk);
    const int idc = ReadIDCofRecord(9, 1);
    const bool trimmed = encoding() == Encoding::Xml && link.minutiae == " 7 ";
    EXPECT_EQ(idc, trimmed ? 7 : 1);
    EXPECT_EQ(Binary(9, idc), trimmed ? kNewPixels : kPixels);
    EXPECT_EQ(LastError(), kOk);
    const Picture image = Export(14, idc);
    ASSERT_EQ(image.width, trimmed ? 2 : 3);
    EXPECT_EQ(Export(9, idc), image);
    EXPECT_EQ(LastError(), kOk);
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, OneIdcPerRecord, ::testing::Values(Encoding::Traditional, Encoding::Xml),
                         [](const auto &info) { return info.param == Encoding::Xml ? "Xml" : "Traditional"; });

// An XML summary out of document order: a deletion removes the entry that lists the record deleted, not the
// first entry whose IDC reads as the same number.
TEST(OneIdcPerRecordXml, DeletionRemovesTheDeletedRecordsOwnEntry) {
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(nisttest::Read(Build(Encoding::Xml, {{2, "1", "AB", "F"}, {2, "AB", "1", "M"}})), 1);
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(xmltest::Field(2, 1, 39), "F");  // "AB" comes first and is reached as 1
  EXPECT_EQ(DeleteRecord(2, 1), 1);
  const Listing l = ListingOf(Held());
  const std::vector<std::pair<int, std::string>> left = {{2, "1"}};
  EXPECT_EQ(l.records, left);
  EXPECT_EQ(l.entries, left);
  SetAnsiNistItlVersion(2000, 0);
}

}  // namespace

// An XML edit changes the content summary only for the record it adds or removes, in documents whose summary
// lacks records or lists one that is not there, and in one without a summary: the next read warns as the read
// before the edit did, less what it warned of the record removed. Judged by fresh reads and a pugixml walk.
TEST(OneIdcPerRecordXml, AnEditChangesTheSummaryOnlyForItsRecord) {
  SetCorvaneErrorReportMode(0);
  using namespace xmltest;
  const auto notListed = [](int type, const std::string &idc) {
    return "Error: Record Type-" + std::to_string(type) + " Image designation character (IDC) = " + idc +
           "\nis not listed in\nType-1 record File content (CNT) field\n";
  };
  // The read's first warning, where the quantity a summary states is not its number of entries.
  const auto quantityWarning = [](const Listing &l) {
    if (!l.quantity || *l.quantity == std::to_string(l.entries.size())) return std::string();
    return "Error in Field 1.003: Transaction content (CNT).\nContent record quantity does not match number of "
           "records.\n" + *l.quantity + " vs. " + std::to_string(l.entries.size()) + "\n";
  };
  const std::string records = Type2("1", El("int-i:RecordSubject", El("int-i:PersonSexCode", "F"))) +
                              Type2("2", El("int-i:RecordSubject", El("int-i:PersonSexCode", "M"))) +
                              Record("itl:PackageFingerprintImageRecord", 14, "3");
  struct Document {
    const char *what;
    std::string xml;
    std::string recordWarnings;  // of its read, after the quantity's
  };
  const Document documents[] = {
      {"summary lacks Type-2 record 2", Package(Type1(ContentSummary({{2, "1"}, {14, "3"}})) + records),
       notListed(2, "2")},
      {"summary lacks it and states 3", Package(Type1(ContentSummary({{2, "1"}, {14, "3"}}, 3)) + records),
       notListed(2, "2")},
      {"summary lists a Type-14 record 9 not there",
       Package(Type1(ContentSummary({{2, "1"}, {2, "2"}, {14, "3"}, {14, "9"}})) + records),
       nisttest::Unable("14", "9")},
      {"no summary", Package(Type1(El("biom:TransactionMajorVersionValue", "05")) + records), ""},
  };
  const std::vector<uint8_t> pixels = {1, 2, 3, 4};
  struct Edit {
    const char *what;
    int type;
    int idc;  // the record removed, or -1 for a new one
  };
  const Edit edits[] = {{"delete Type-2 record 2", 2, 2},
                        {"delete Type-2 record 1", 2, 1},
                        {"delete Type-14 record 3", 14, 3},
                        {"new Type-2 record", 2, -1},
                        {"new Type-14 record", 14, -1}};
  for (const Document &document : documents) {
    for (const Edit &edit : edits) {
      SCOPED_TRACE(std::string(document.what) + ", " + edit.what);
      ASSERT_EQ(ReadXml(document.xml), 1);
      const Listing before = ListingOf(Held());
      ASSERT_EQ(nisttest::ReadMessages(document.xml), quantityWarning(before) + document.recordWarnings);
      int32_t idc = edit.idc;
      if (edit.idc >= 0) ASSERT_EQ(DeleteRecord(edit.type, edit.idc), 1);
      else if (edit.type == 2) idc = InsertRecordTxtField(2, -1, 39, "", "U");
      else idc = InsertRecordBinaryFieldFromMemory(14, -1, pixels.data(), 4, "NONE", 0, 2, 2);
      ASSERT_GT(idc, 0);
      EXPECT_EQ(LastError(), kOk);
      // The record's entry goes or comes, and the quantity with it; nothing else changes, and a document
      // without a summary still has none.
      Listing expected = before;
      const std::pair<int, std::string> entry(edit.type, std::to_string(idc));
      const auto listed = std::find(expected.entries.begin(), expected.entries.end(), entry);
      if (expected.quantity && edit.idc < 0) {
        expected.entries.push_back(entry);
        expected.quantity = std::to_string(std::stoi(*expected.quantity) + 1);
      } else if (listed != expected.entries.end()) {
        expected.entries.erase(listed);
        expected.quantity = std::to_string(std::stoi(*expected.quantity) - 1);
      }
      const Listing after = ListingOf(Held());
      EXPECT_EQ(after.entries, expected.entries);
      EXPECT_EQ(after.quantity, expected.quantity);
      std::string warnings = document.recordWarnings;
      if (const size_t own = warnings.find(notListed(edit.type, std::to_string(idc))); own != std::string::npos)
        warnings.erase(own, notListed(edit.type, std::to_string(idc)).size());
      EXPECT_EQ(nisttest::ReadMessages(Held()), quantityWarning(expected) + warnings);
    }
  }
  SetAnsiNistItlVersion(2000, 0);
}

// The summary check pairs the same records and entries, and warns the same, whatever order the summary lists
// them in and wherever the Type-1 record stands: an IDC listed as written (a long one too), as the number it
// stands for, misstated, not listed, and an entry with no record. Deletion removes the record's own entry.
TEST(OneIdcPerRecordXml, EverySummaryOrderGivesTheSameWarnings) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  using namespace xmltest;
  const std::vector<std::pair<int, std::string>> records = {
      {2, "1"}, {14, "5"}, {2, "000000000042"}, {2, "3"}, {14, "6"}, {2, "2"}};
  const std::vector<Summary> inOrder = {{2, "1"}, {14, "7"}, {2, "000000000042"}, {2, "03"}, {2, "2"}, {9, "8"}};
  std::string body;
  for (const auto &[type, idc] : records)
    body += type == 2 ? Type2(idc) : Record("itl:PackageFingerprintImageRecord", 14, idc);
  const std::string expected = nisttest::IdcMismatch("14", "5", "7") +
                               "Error: Record Type-14 Image designation character (IDC) = 6\nis not listed in\n"
                               "Type-1 record File content (CNT) field\n" +
                               nisttest::Unable("9", "8");
  std::vector<Summary> reversed(inOrder.rbegin(), inOrder.rend()), byType = inOrder;
  std::stable_sort(byType.begin(), byType.end(), [](const Summary &a, const Summary &b) { return a.type > b.type; });
  struct Order {
    const char *what;
    std::string xml;
  };
  const Order orders[] = {
      {"document order", Package(Type1(ContentSummary(inOrder)) + body)},
      {"reversed", Package(Type1(ContentSummary(reversed)) + body)},
      {"grouped by type", Package(Type1(ContentSummary(byType)) + body)},
      {"Type-1 record last", Package(body + Type1(ContentSummary(reversed)))},
      {"Type-1 record between", Package(Type2("1") + Type1(ContentSummary(inOrder)) + body.substr(Type2("1").size()))},
  };
  for (const Order &order : orders) {
    SCOPED_TRACE(order.what);
    EXPECT_EQ(nisttest::ReadMessages(order.xml), expected);
    EXPECT_EQ(ReadNumberOfRecords(2), 4);
    ASSERT_EQ(DeleteRecord(2, 42), 1);
    std::vector<std::pair<int, std::string>> left;
    for (const Summary &e : inOrder)
      if (e.idc != "000000000042") left.emplace_back(e.type, e.idc);
    std::vector<std::pair<int, std::string>> entries = ListingOf(Held()).entries;
    std::sort(entries.begin(), entries.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(entries, left);
  }
  SetAnsiNistItlVersion(2000, 0);
}

// The pairing by a model of the rule, on documents of a few hundred records of Types 2, 9 and 14 that share
// plain decimal IDCs, with duplicates, leading zeros, misstated and missing entries, and in every other document
// a few IDCs far above the rest (the IDCs then fill little of their range): whatever order the summary lists the
// entries in, and wherever the Type-1 record stands, the read warns each record whose entry gives
// another IDC or that has none, and each entry left without a record, as the model pairs them. The model:
// records in document order each take the first entry left of their type with their IDC as written, then the
// first with its number; the records and entries of a type left then pair in order.
TEST(OneIdcPerRecordXml, ManyRecordsPairWithTheirEntriesAsTheRuleSaysInEveryOrder) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  using namespace xmltest;
  struct Item {
    int type;
    std::string idc;
  };
  auto number = [](const std::string &idc) { return std::stol(idc); };  // digits alone here
  std::mt19937 random(12345);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int types[] = {2, 9, 14};
    std::vector<Item> records, entries;
    const int count = 150 + round * 20;
    for (int k = 1; k <= count; ++k) {
      const int type = types[random() % 3];
      // Mostly its place; now and then a duplicate, a written form with leading zeros, or a large number.
      std::string idc = std::to_string(k);
      const unsigned pick = random() % 20;
      if (pick == 0) idc = std::to_string(1 + random() % k);
      else if (pick == 1) idc = "00" + idc;
      else if (pick == 2 && round % 2) idc = std::to_string(900000000 + k);
      records.push_back({type, idc});
      // Its entry: as written, by number, misstated, or none; now and then an entry with no record.
      const unsigned entry = random() % 20;
      if (entry == 0) continue;
      if (entry == 1) entries.push_back({type, std::to_string(number(idc))});
      else if (entry == 2) entries.push_back({type, std::to_string(count + k)});  // no record's
      else entries.push_back({type, idc});
      if (entry == 3) entries.push_back({types[random() % 3], std::to_string(1 + random() % count)});
    }
    // What the rule gives: the warnings of records by type (2, 9, 14), each in document order, then those of
    // the entries left in summary order.
    auto expected = [&](const std::vector<Item> &summary) {
      std::vector<bool> used(summary.size(), false);
      std::vector<int> paired(records.size(), -1);
      auto take = [&](size_t r, auto same) {
        for (size_t e = 0; e < summary.size(); ++e)
          if (!used[e] && summary[e].type == records[r].type && same(summary[e].idc, records[r].idc)) {
            used[e] = true;
            paired[r] = static_cast<int>(e);
            return;
          }
      };
      for (size_t r = 0; r < records.size(); ++r) take(r, [](const std::string &a, const std::string &b) { return a == b; });
      for (size_t r = 0; r < records.size(); ++r)
        if (paired[r] < 0) take(r, [&](const std::string &a, const std::string &b) { return number(a) == number(b); });
      for (size_t r = 0; r < records.size(); ++r)
        if (paired[r] < 0) take(r, [](const std::string &, const std::string &) { return true; });
      std::string messages;
      for (const int type : types)
        for (size_t r = 0; r < records.size(); ++r) {
          if (records[r].type != type) continue;
          if (paired[r] < 0) {
            messages += "Error: Record Type-" + std::to_string(type) + " Image designation character (IDC) = " +
                        records[r].idc + "\nis not listed in\nType-1 record File content (CNT) field\n";
          } else if (const std::string &listed = summary[static_cast<size_t>(paired[r])].idc;
                     number(listed) != number(records[r].idc)) {
            messages += nisttest::IdcMismatch(std::to_string(type), records[r].idc, listed);
          }
        }
      for (size_t e = 0; e < summary.size(); ++e)
        if (!used[e]) messages += nisttest::Unable(std::to_string(summary[e].type), summary[e].idc);
      return messages;
    };
    std::string body, firstRecords;  // and the first few records apart, for a Type-1 record placed after them
    for (const Item &r : records) {
      if (r.type == 2) body += Type2(r.idc);
      else if (r.type == 9) body += Record("itl:PackageMinutiaeRecord", 9, r.idc, El("biom:MinutiaeImpressionCaptureCategoryCode", "0"));
      else body += Record("itl:PackageFingerprintImageRecord", 14, r.idc);
      if (&r == &records[9]) firstRecords = body;
    }
    std::vector<Item> reversed(entries.rbegin(), entries.rend()), shuffled = entries, byType = entries;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::stable_sort(byType.begin(), byType.end(), [](const Item &a, const Item &b) { return a.type > b.type; });
    for (const auto &[what, order] : {std::pair<const char *, const std::vector<Item> &>{"document order", entries},
                                      {"reversed", reversed},
                                      {"shuffled", shuffled},
                                      {"grouped by type", byType}}) {
      SCOPED_TRACE(what);
      std::vector<Summary> summary;
      for (const Item &e : order) summary.push_back({e.type, e.idc});
      // The Type-1 record first, or after ten records: those are paired once every record is read, by the same
      // rule. The quantity stated is the entries' count: no warning of its own.
      for (const std::string &xml : {Package(Type1(ContentSummary(summary)) + body),
                                     Package(firstRecords + Type1(ContentSummary(summary)) +
                                             body.substr(firstRecords.size()))}) {
        EXPECT_EQ(nisttest::ReadMessages(xml), expected(order));
        EXPECT_EQ(ReadNumberOfRecords(2) + ReadNumberOfRecords(9) + ReadNumberOfRecords(14), count);
      }
    }
  }
  SetAnsiNistItlVersion(2000, 0);
}

// A summary entry no record was read for (the record element written under another prefix or in a default
// namespace, which the reader does not match, or not there at all) is warned in the words of the traditional
// read of a transaction whose content list names a record it lacks; the records read are kept.
TEST(OneIdcPerRecordXml, AnEntryWithNoRecordReadIsWarnedAsTheTraditionalReadWarnsAMissingRecord) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  ASSERT_EQ(nisttest::Read(nisttest::Transaction({{2, "1", nisttest::Type2("1")}, {14, "2", ""}})), 1);
  const std::string traditional = LastError();
  EXPECT_EQ(traditional, "Error: unable to decode Record Type = 14, IDC = 2\nExiting...");
  using namespace xmltest;
  const std::string fingerprint = Record("itl:PackageFingerprintImageRecord", 14, "2");
  const std::string ns = "\"http://biometrics.nist.gov/standard/2011\"";
  struct Case {
    const char *name;
    std::vector<Summary> summary;
    std::string record;
    std::string message;
    int fingerprints;
  };
  const std::vector<Case> cases = {
      {"another prefix", {{2, "1"}, {14, "2"}},
       "<nist:PackageFingerprintImageRecord xmlns:nist=" + ns + ">" + Rcc("14") + Idc("2") +
           "</nist:PackageFingerprintImageRecord>",
       traditional, 0},
      {"a default namespace", {{2, "1"}, {14, "2"}},
       "<PackageFingerprintImageRecord xmlns=" + ns + ">" + Rcc("14") + Idc("2") + "</PackageFingerprintImageRecord>",
       traditional, 0},
      {"missing", {{2, "1"}, {14, "2"}}, "", traditional, 0},
      {"listed twice", {{2, "1"}, {14, "2"}, {14, "2"}}, fingerprint, traditional, 1},
      {"read", {{2, "1"}, {14, "2"}}, fingerprint, kOk, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xml = Package(Type1(ContentSummary(c.summary)) + Type2("1") + c.record);
    ASSERT_EQ(ReadXml(xml), 1);
    EXPECT_EQ(LastError(), c.message);
    EXPECT_EQ(ReadNumberOfRecords(2), 1);
    EXPECT_EQ(ReadNumberOfRecords(14), c.fingerprints);
  }
  SetAnsiNistItlVersion(2000, 0);
}

// A new XML record's IDC comes from the document alone: past every IDC it holds, in its summary and in its records
// of every type, whether or not it has a summary, and whatever document the process read and edited before.
TEST(OneIdcPerRecordXml, ANewRecordTakesAnIdcPastEveryIdcTheDocumentHolds) {
  SetCorvaneErrorReportMode(0);
  struct Held {
    int type;
    std::string idc;
  };
  struct Case {
    const char *what;
    std::vector<Held> records;
    std::optional<std::vector<xmltest::Summary>> summary;
    int newType;
  };
  const std::vector<Case> cases = {
      {"no summary, images of another type", {{10, "1"}, {10, "2"}}, std::nullopt, 2},
      {"no summary, a new image", {{2, "5"}, {10, "9"}}, std::nullopt, 14},
      {"no summary, an IDC that is no number", {{2, "AB"}}, std::nullopt, 2},
      {"summary past the records", {{2, "1"}, {10, "3"}}, std::vector<xmltest::Summary>{{2, "1"}, {10, "7"}}, 2},
      {"records past the summary", {{2, "1"}, {14, "12"}}, std::vector<xmltest::Summary>{{2, "1"}}, 14},
  };
  const std::string element14 = "itl:PackageFingerprintImageRecord", element10 = "itl:PackageFacialAndSMTImageRecord";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Another document read and edited first, with higher IDCs.
    ASSERT_EQ(xmltest::ReadXml(xmltest::Package(xmltest::Type1("") + xmltest::Type2("90"))), 1);
    ASSERT_EQ(InsertRecordTxtField(2, -1, 39, "", "X"), 91);
    std::string records;
    int64_t highest = -1;  // the oracle: every IDC the document holds, as the numbers the readers give
    for (const Held &r : c.records) {
      records += r.type == 2    ? xmltest::Type2(r.idc)
                 : r.type == 10 ? xmltest::Record(element10, 10, r.idc)
                                : xmltest::Record(element14, 14, r.idc);
      highest = std::max<int64_t>(highest, r.idc == "AB" ? 1 : std::stoll(r.idc));
    }
    if (c.summary)
      for (const xmltest::Summary &s : *c.summary) highest = std::max<int64_t>(highest, std::stoll(s.idc));
    const std::string doc =
        xmltest::Package(xmltest::Type1(c.summary ? xmltest::ContentSummary(*c.summary) : std::string()) + records);
    ASSERT_EQ(xmltest::ReadXml(doc), 1);
    const int32_t idc = c.newType == 2 ? InsertRecordTxtField(2, -1, 39, "", "X")
                                       : InsertRecordBinaryFieldFromMemory(c.newType, -1, kOtherPixels.data(), 4, "NONE",
                                                                           0, 2, 2);
    EXPECT_EQ(idc, highest + 1) << LastError();
    EXPECT_EQ(ReadIDCofRecord(c.newType, ReadNumberOfRecords(c.newType)), idc);
    // The next one goes past it.
    EXPECT_EQ(InsertRecordTxtField(2, -1, 39, "", "Y"), idc + 1);
  }
  SetAnsiNistItlVersion(2000, 0);
}
