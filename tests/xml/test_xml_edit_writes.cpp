// Every text edit of an XML transaction either writes a value that reads back (after the document is written
// and read afresh, and in the written document as pugixml parses it), or is refused with 0, a message and the
// held bytes unchanged. Deletion reports what it did.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/capi_helpers.h"
#include "xml_builder.h"
#include "xml_edit_helpers.h"

using namespace xmltest;
using nisttest::kOk;
using nisttest::LastError;

namespace {

std::string SampleBytes(const char *name) {
  std::ifstream in(std::string(CORVANE_TESTDATA_DIR) + "/xml/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The held bytes as they are (the many documents of the tables are judged by pugixml alone).
std::string Held() {
  const int32_t size = ReadSizeOfNISTByteArray();
  const uint8_t *bytes = ReadNISTByteArray();
  return bytes && size > 0 ? std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(size)) : "";
}

// Elements of the document whose own text is exactly `text`; -1 when it does not parse.
int ElementsHolding(const std::string &document, const std::string &text) {
  pugi::xml_document doc;
  if (!doc.load_buffer(document.data(), document.size())) return -1;
  struct Counter : pugi::xml_tree_walker {
    const std::string &text;
    int n = 0;
    explicit Counter(const std::string &t) : text(t) {}
    bool for_each(pugi::xml_node &node) override {
      if (node.type() == pugi::node_element && node.first_child().type() == pugi::node_pcdata && node.child_value() == text)
        ++n;
      return true;
    }
  } counter(text);
  doc.traverse(counter);
  return counter.n;
}

struct Edit {
  int type, idc, field;
  const char *item;
};

std::string Name(const Edit &e) {
  return std::to_string(e.type) + "." + std::to_string(e.field) + (*e.item ? std::string(" ") + e.item : "");
}

// The transaction every edit of a table starts from, read again only after an edit changed it.
class Start {
 public:
  explicit Start(std::string bytes) : bytes_(std::move(bytes)) {}
  // Holds the transaction as read; its bytes as the library writes them.
  const std::string &Hold() {
    if (!held_.empty()) return held_;
    EXPECT_EQ(ReadXml(bytes_), 1) << LastError();
    held_ = Held();
    return held_;
  }
  void Changed() { held_.clear(); }

 private:
  std::string bytes_, held_;
};

// One edit on the start transaction: either it reads back, or it is refused with the document unchanged.
// Returns the refusal's message, "" after a write.
std::string ExpectWrittenOrRefused(Start &start, const Edit &e, const std::string &value) {
  SCOPED_TRACE(Name(e));
  const std::string &before = start.Hold();
  const int32_t result = InsertRecordTxtField(e.type, e.idc, e.field, e.item, value.c_str());
  const std::string message = LastError();
  const std::string written = Held();
  if (message != kOk) {
    EXPECT_EQ(result, 0) << message;
    // A compression name the image call does not know is refused with its message.
    EXPECT_TRUE(message.starts_with("Error: Type-" + std::to_string(e.type) + " record field ") ||
                message == "Error: grayscale compression algorithm is unknown")
        << message;
    EXPECT_EQ(written, before);
    if (written != before) start.Changed();
    return message;
  }
  EXPECT_EQ(result, e.type == 1 ? 1 : e.idc);
  if (e.type == 1 && (e.field == 3 || std::string_view(e.item) == "CNT")) {
    EXPECT_EQ(written, before) << "the content summary is kept by the editor";
    return "";
  }
  start.Changed();
  EXPECT_EQ(ElementsHolding(written, value), 1) << "the written document";
  EXPECT_EQ(ReadXml(written), 1) << LastError();
  const std::string now = Field(e.type, e.idc, e.field, e.field == -1 ? e.item : "");
  EXPECT_NE(now.find(value), std::string::npos) << "reads " << now;
  return "";
}

// Every field of the record that has a name: by number, by mnemonic, and by each item a refusal names.
void ExpectEveryFieldWrittenOrRefused(Start &start, int type, int idc, int *written, int *refused) {
  start.Hold();
  std::vector<std::pair<int, std::string>> named;
  for (int field = 1; field <= 999; ++field)
    if (const char *name = ReadRecordTxtFieldName(type, idc, field); name && *name) named.emplace_back(field, name);
  ASSERT_GT(named.size(), 10u) << type;
  int n = 0;
  for (const auto &entry : named) {
    const int field = entry.first;
    const std::string &mnemonic = entry.second;  // a plain reference: lambdas capture it under clang 14
    const std::string value = "9" + std::to_string(70000 + ++n);
    const std::string byNumber = ExpectWrittenOrRefused(start, {type, idc, field, ""}, value);
    const std::string byName = ExpectWrittenOrRefused(start, {type, idc, -1, mnemonic.c_str()}, value);
    const bool unique = std::count_if(named.begin(), named.end(), [&](const auto &f) { return f.second == mnemonic; }) == 1;
    if (unique) {
      EXPECT_EQ(byName.empty(), byNumber.empty()) << type << "." << field << " " << mnemonic;
    }
    (byNumber.empty() ? *written : *refused) += 1;
    // An item may still be refused where the record holds it as elements.
    for (const std::string &item : ItemsNamed(byNumber)) {
      const std::string itemValue = "9" + std::to_string(70000 + ++n);
      const std::string refusal = ExpectWrittenOrRefused(start, {type, idc, field, item.c_str()}, itemValue);
      EXPECT_TRUE(refusal.empty() || refusal.find("is made of elements") != std::string::npos) << item << refusal;
      (refusal.empty() ? *written : *refused) += 1;
    }
  }
}

// The latent sample, with a Type-10 and a Type-14 record added (no sample holds them): IDCs 1 and 2.
std::string SampleWithEveryTableType() {
  SetCorvaneErrorReportMode(0);
  const std::string sample = SampleBytes("Sample-MPS-INT-ITransaction.xml");
  EXPECT_FALSE(sample.empty()) << "missing sample";
  EXPECT_EQ(ReadXml(sample), 1);
  const uint8_t pixels[4] = {1, 2, 3, 4};
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(10, -1, pixels, 4, "NONE", 0, 2, 2), 1);
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(14, -1, pixels, 4, "NONE", 0, 2, 2), 2);
  return HeldBytes();
}

class XmlEditWrites : public testing::Test {
 protected:
  void SetUp() override { SetCorvaneErrorReportMode(0); }
};

TEST_F(XmlEditWrites, EveryNamedFieldOfTheSampleReadsBackOrIsRefused) {
  Start start(SampleWithEveryTableType());
  for (const auto &[type, idc] : std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {9, 0}, {10, 1}, {13, 0}, {14, 2}}) {
    SCOPED_TRACE(type);
    int written = 0, refused = 0;
    ExpectEveryFieldWrittenOrRefused(start, type, idc, &written, &refused);
    EXPECT_GT(written, 10) << type;
  }
}

// Refusals name the type and the field as the host gave it (the name with -1, else the number); a composite field
// named without its item names the items that write.
TEST_F(XmlEditWrites, RefusalsSayWhy) {
  const std::string start = SampleWithEveryTableType();
  struct Case {
    Edit edit;
    std::string message;
  };
  const std::string nam = "NAM_NM1, NAM_NM2, NAM_NM3, NAM_NM4, NAM_NM5, NAM_NM6, NAM_NM7";
  const Case cases[] = {
      {{2, 0, 30, ""}, "Error: Type-2 record field 30 has no element of its own in the XML encoding; set its items " +
                           nam + " instead.\nUnable to Insert Type2 Record"},
      {{2, 0, -1, "nam"}, "Error: Type-2 record field nam has no element of its own in the XML encoding; set its items " +
                              nam + " instead.\nUnable to Insert Type2 Record"},
      {{2, 0, 32, ""}, "Error: Type-2 record field 32 has no element of its own in the XML encoding.\nUnable to Insert "
                       "Type2 Record"},
      {{2, 0, -1, "HGT"}, "Error: Type-2 record field HGT has no element of its own in the XML encoding.\nUnable to "
                          "Insert Type2 Record"},
      {{2, 0, 4321, ""}, "Error: Type-2 record field 4321 has no element of its own in the XML encoding.\nUnable to "
                         "Insert Type2 Record"},
      {{2, 0, -1, "NOPE"}, "Error: Type-2 record field NOPE has no element of its own in the XML encoding.\nUnable "
                           "to Insert Type2 Record"},
      {{1, 0, 13, ""}, "Error: Type-1 record field 13 has no element of its own in the XML encoding; set its items "
                       "DOM_DNM, DOM_DVN instead.\nUnable to Insert Type1 Record"},
      {{1, 0, 15, ""}, "Error: Type-1 record field 15 has no element of its own in the XML encoding; set its items "
                       "DCS_CSI, DCS_CSN, DCS_CSV instead.\nUnable to Insert Type1 Record"},
      {{14, 2, 18, ""}, "Error: Type-14 record field 18 has no element of its own in the XML encoding; set its items "
                        "AMP_FRAP, AMP_ABC instead.\nUnable to Insert Type14 Record"},
      {{10, 1, 33, ""}, "Error: Type-10 record field 33 has no element of its own in the XML encoding.\nUnable to "
                        "Insert Type10 Record"},
      {{2, 0, 2, ""}, "Error: Type-2 record field 2 is the record's IDC, which the XML encoding gives when the record "
                      "is made.\nUnable to Insert Type2 Record"},
      {{9, 0, 2, ""}, "Error: Type-9 record field 2 is the record's IDC, which the XML encoding gives when the record "
                      "is made.\nUnable to Insert Type9 Record"},
      {{13, 0, 2, ""}, "Error: Type-13 record field 2 is the record's IDC, which the XML encoding gives when the "
                       "record is made.\nUnable to Insert Type13 Record"},
      // No record is made for an edit that writes nothing.
      {{2, -1, 43, ""}, "Error: Type-2 record field 43 has no element of its own in the XML encoding.\nUnable to "
                        "Insert Type2 Record"},
      {{4, -1, -1, "FGP1"}, "Error: Type-4 record field 4 item FGP1 has no element to go into: the record holds no "
                           "fingerprint image.\nUnable to Insert Type4 Record"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Name(c.edit));
    ASSERT_EQ(ReadXml(start), 1);
    const std::string before = HeldBytes(), name = Field(2, 0, 30);
    EXPECT_EQ(InsertRecordTxtField(c.edit.type, c.edit.idc, c.edit.field, c.edit.item, "SMITH,JOHN"), 0);
    EXPECT_EQ(LastError(), c.message);
    EXPECT_EQ(HeldBytes(), before);
    EXPECT_EQ(Field(2, 0, 30), name);
  }
  // The content summary is the editor's to keep: its edit stays accepted and changes nothing.
  ASSERT_EQ(ReadXml(start), 1);
  EXPECT_EQ(InsertRecordTxtField(1, 0, 3, "", "x"), 1);
  EXPECT_EQ(LastError(), kOk);
  EXPECT_EQ(HeldBytes(), start);
}

// A record made by an edit of each type: every row that writes, found by number or named by a refusal, reads
// back after a write and a fresh read.
TEST_F(XmlEditWrites, EveryWritingRowOfEveryTypeReadsBack) {
  SetAnsiNistItlVersion(2000, 1);
  for (int type : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(FirstRecordOfType(type), 0) << LastError();
    Start start(HeldBytes());
    int n = 0, written = 0;
    // The header items of Types 3 to 8 take numbers they can hold.
    const bool header = type >= 3 && type <= 8;
    for (int field = 1; field <= 999; ++field) {
      const std::string value = header ? std::to_string(100 + ++n) : "8" + std::to_string(60000 + ++n);
      const std::string refusal = ExpectWrittenOrRefused(start, {type, 0, field, ""}, value);
      written += refusal.empty();
      for (const std::string &item : ItemsNamed(refusal)) {
        const std::string itemValue = header ? std::to_string(100 + ++n) : "8" + std::to_string(60000 + ++n);
        EXPECT_EQ(ExpectWrittenOrRefused(start, {type, 0, field, item.c_str()}, itemValue), "") << item;
        ++written;
      }
    }
    EXPECT_GT(written, 2);
  }
  SetAnsiNistItlVersion(2000, 0);
}

// Records that hold one of the other names a reader takes for an element get the edit in that element.
TEST_F(XmlEditWrites, EditsGoIntoTheElementTheRecordHolds) {
  struct Case {
    const char *what;
    std::string record;
    int type, field;
    const char *item, *value;
    const char *element;  // the path to the element that must hold the value, the only one that does
  };
  const std::string header = Type1(ContentSummary({{13, "1"}, {20, "2"}, {11, "3"}, {12, "4"}, {21, "5"}, {14, "6"}}));
  const Case cases[] = {
      {"latent finger position",
       Record("itl:PackageLatentImageRecord", 13, "1",
              El("biom:FingerImpressionImage", El("biom:FingerPositionCode", "0"))),
       13, 13, "", "16", "biom:FingerImpressionImage/biom:FingerPositionCode"},
      {"latent palm quality",
       Record("itl:PackageLatentImageRecord", 13, "1",
              El("biom:PalmprintImage", El("biom:PalmprintImageQuality", {El("biom:PalmPositionCode", "22"),
                                                                          El("biom:QualityValue", "40")}))),
       13, 24, "LQM_QVU", "77", "biom:PalmprintImage/biom:PalmprintImageQuality/biom:QualityValue"},
      {"latent palm quality position",
       Record("itl:PackageLatentImageRecord", 13, "1",
              El("biom:PalmprintImage", El("biom:PalmprintImageQuality", El("biom:PalmPositionCode", "22")))),
       13, 24, "LQM_FRMP", "25", "biom:PalmprintImageQuality/biom:PalmPositionCode"},
      {"source capture detail",
       Record("itl:PackageSourceRepresentationRecord", 20, "2",
              El("biom:SourceImage", El("biom:BiometricCaptureDetail", El("biom:CaptureDate", El("nc:Date", "2001-01-01"))))),
       20, 5, "", "2002-02-02", "biom:SourceImage/biom:BiometricCaptureDetail/biom:CaptureDate/nc:Date"},
      {"voice source country",
       Record("itl:PackageVoiceDataRecord", 11, "3",
              El("biom:ForensicInvestigatoryVoiceDetail",
                 El("biom:RecordingSettingDetail", El("biom:RecordingSourceCountryISO3166Alpha3Code", "FRA")))),
       11, 5, "VRSO_CSC", "DEU", "biom:RecordingSettingDetail/biom:RecordingSourceCountryISO3166Alpha3Code"},
      {"voice descriptor in the voice detail",
       Record("itl:PackageVoiceDataRecord", 11, "3",
              El("biom:ForensicInvestigatoryVoiceDetail", El("biom:AudioObjectDescriptorCode", "1"))),
       11, 3, "", "7", "biom:ForensicInvestigatoryVoiceDetail/biom:AudioObjectDescriptorCode"},
      {"context capture detail",
       Record("itl:PackageAssociatedContextRecord", 21, "5",
              El("biom:ContextImage", El("biom:ImageCaptureDetail", El("biom:CaptureDate", El("nc:Date", "2001-01-01"))))),
       21, 5, "", "2003-03-03", "biom:ContextImage/biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
      {"dental source country",
       Record("itl:PackageForensicDentalDataRecord", 12, "4",
              El("biom:ForensicDentalOralDetail",
                 El("biom:ForensicDentalSetting", El("biom:ForensicSourceCountryGENCAlpha3Code", "FRA")))),
       12, 3, "FDS_FSCC", "DEU", "biom:ForensicDentalSetting/biom:ForensicSourceCountryGENCAlpha3Code"},
      {"capture location datum by name",
       Record("itl:PackageFingerprintImageRecord", 14, "6",
              El("biom:FingerImpressionImage",
                 El("biom:ImageCaptureDetail",
                    El("biom:CaptureLocation", El("biom:LocationTwoDimensionalGeographicCoordinate",
                                                  El("biom:GeodeticDatumCoordinateSystemName", "WGS84")))))),
       14, 998, "GEO_GDC", "NAD83", "biom:LocationTwoDimensionalGeographicCoordinate/biom:GeodeticDatumCoordinateSystemName"},
      {"voice segment datum by name beside its code",
       Record("itl:PackageVoiceDataRecord", 11, "3",
              El("biom:ForensicInvestigatoryVoiceDetail",
                 El("biom:SegmentGeographicalLocation",
                    El("biom:LocationTwoDimensionalGeographicCoordinate",
                       {El("biom:GeodeticDatumCoordinateSystemCode", "WGS84"),
                        El("biom:GeodeticDatumCoordinateSystemName", "ED50")})))),
       11, 32, "SGEO_GDC", "NAD83", "biom:LocationTwoDimensionalGeographicCoordinate/biom:GeodeticDatumCoordinateSystemName"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ReadXml(Package(header + c.record)), 1) << LastError();
    const int idc = c.type == 13 ? 1 : c.type == 20 ? 2 : c.type == 11 ? 3 : c.type == 12 ? 4 : c.type == 14 ? 6 : 5;
    ASSERT_EQ(InsertRecordTxtField(c.type, idc, c.field, c.item, c.value), idc) << LastError();
    const std::string written = HeldBytes();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(written.data(), written.size()));
    const pugi::xpath_node_set holding =
        doc.select_nodes((std::string("//") + c.element + "[text()='" + c.value + "']").c_str());
    EXPECT_EQ(holding.size(), 1u) << written;
    EXPECT_EQ(ElementsHolding(written, c.value), 1);
    ASSERT_EQ(ReadXml(written), 1);
    EXPECT_NE(Field(c.type, idc, c.field).find(c.value), std::string::npos) << Field(c.type, idc, c.field);
  }
}

TEST_F(XmlEditWrites, DeletionReportsWhatItDid) {
  const std::string bytes = Package(Type1(ContentSummary({{14, "1"}}, 2)) + Type2("0") +
                                    Record("itl:PackageFingerprintImageRecord", 14, "1"));
  // The summary lists no entry for the Type-2 record: it is removed all the same.
  ASSERT_EQ(ReadXml(bytes), 1);
  EXPECT_EQ(DeleteRecord(2, 0), 1);
  EXPECT_FALSE(Parsed().root.child("itl:PackageDescriptiveTextRecord"));
  EXPECT_EQ(CheckIfRecordTypeExists(2), 0);
  EXPECT_EQ(ReadNumberOfRecords(14), 1);
  struct Case {
    int type, idc, result;
    std::string message;
  };
  const Case cases[] = {
      {1, 0, 0, "Error: the Type-1 record cannot be deleted."},
      {1, -1, 0, "Error: the Type-1 record cannot be deleted."},
      {0, 0, 0, "Error: Record Type-0 was not found in NIST file.\nUnable to Read Record"},
      {23, 0, 0, "Error: Record Type-23 was not found in NIST file.\nUnable to Read Record"},
      {10, 1, 0, "Error: Record Type-10 was not found in NIST file.\nUnable to Read Record"},
      {14, 7, -1, "Error: Type-14 record with supplied IDC (Image Designation Character) = 7 was not found in NIST "
                  "file.\nUnable to Read Type-14 Record"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.idc));
    ASSERT_EQ(ReadXml(bytes), 1);
    const std::string before = HeldBytes();
    EXPECT_EQ(DeleteRecord(c.type, c.idc), c.result);
    EXPECT_EQ(LastError(), c.message);
    EXPECT_EQ(HeldBytes(), before);
  }
}

}  // namespace
