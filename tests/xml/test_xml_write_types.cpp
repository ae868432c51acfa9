// Records of Types 10 to 99 in the XML encoding: image data stored where the readers take it and read back
// byte for byte, and a transaction holding a record of every type written, read and written again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/xml_builder.h"
#include "xml/xml_edit_helpers.h"

using namespace xmltest;
using nisttest::LastError;
using nisttest::Text;

namespace {

int32_t PutData(int type, int idc, const std::string &data, const char *name, int code, int w = 0, int h = 0) {
  return InsertRecordBinaryFieldFromMemory(type, idc, reinterpret_cast<const uint8_t *>(data.data()),
                                           static_cast<int32_t>(data.size()), name, code, w, h);
}

std::string Payload(int type, int idc) {
  const int32_t size = ReadSizeOfRecordBinaryField(type, idc);
  const uint8_t *data = ReadRecordBinaryField(type, idc);
  return data && size > 0 ? std::string(reinterpret_cast<const char *>(data), static_cast<size_t>(size)) : "";
}

// Standard base64 decoding of well-formed text, independent of the library's codec.
std::string FromBase64(const std::string &text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const size_t v = kAlphabet.find(c);
    if (v == std::string::npos) return "<bad base64>";
    bits = bits << 6 | static_cast<uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>(bits >> count & 0xFF);
    }
  }
  return out;
}

struct ImageType {
  int type;
  const char *record;
  const char *image;  // where the data lies below the record element; "" for the record element itself
  bool full;          // line lengths and the compression name follow the data
};

// The image-bearing types that the dispatcher lets through, with where their readers take the data.
constexpr ImageType kImageTypes[] = {
    {10, "itl:PackageFacialAndSMTImageRecord", "biom:FaceImage", true},
    {11, "itl:PackageVoiceDataRecord", "biom:SourceRepresentation", false},
    {12, "itl:PackageForensicDentalDataRecord", "", false},
    {13, "itl:PackageLatentImageRecord", "biom:FrictionRidgeImage", true},
    {14, "itl:PackageFingerprintImageRecord", "biom:FingerImpressionImage", true},
    {15, "itl:PackagePalmprintImageRecord", "biom:PalmprintImage", true},
    {16, "itl:PackageUserDefinedTestingImageRecord", "biom:TestImage", true},
    {17, "itl:PackageIrisImageRecord", "biom:IrisImage", true},
    {19, "itl:PackagePlantarImageRecord", "biom:PlantarImage", true},
    {20, "itl:PackageSourceRepresentationRecord", "biom:SourceImage", true},
    {21, "itl:PackageAssociatedContextRecord", "biom:ContextImage", false},
    {22, "itl:PackageNonPhotographicImageryRecord", "biom:NonPhotographicImageryDetail", false},
    {99, "itl:PackageCBEFFBiometricDataRecord", "biom:CBEFFImage", false},
};

std::string Under(const char *image, const char *name) {
  return *image ? std::string(image) + '/' + name : std::string(name);
}

// Every byte value, a length that leaves a partial base64 group, and a tail that differs per type.
std::string DataFor(int type) {
  std::string data;
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  data += std::string(static_cast<size_t>(type % 3 + 1), static_cast<char>(type));
  return data;
}

}  // namespace

TEST_F(XmlEdit, ImageDataOfEveryTypeReadsBackByteIdentical) {
  for (const ImageType &t : kImageTypes) {
    SCOPED_TRACE("Type-" + std::to_string(t.type));
    ASSERT_EQ(CreateNewNISTFile(), 1);
    const std::string data = DataFor(t.type);
    ASSERT_EQ(PutData(t.type, -1, data, "NONE", -1, 300 + t.type, 400 + t.type), 0) << LastError();

    Parsed p;
    const pugi::xml_node rec = p.Record(t.record, 0);
    ASSERT_TRUE(rec);
    EXPECT_EQ(At(rec, "biom:RecordCategoryCode"), std::to_string(t.type));
    EXPECT_EQ(p.Entries(), (std::vector<std::pair<int, int>>{{0, t.type}}));
    EXPECT_EQ(FromBase64(At(rec, Under(t.image, "nc:BinaryBase64Object"))), data);
    const std::string hll = At(rec, Under(t.image, "biom:ImageHorizontalLineLengthPixelQuantity"));
    if (t.full) {
      EXPECT_EQ(hll, std::to_string(300 + t.type));
      EXPECT_EQ(At(rec, Under(t.image, "biom:ImageVerticalLineLengthPixelQuantity")), std::to_string(400 + t.type));
      EXPECT_EQ(At(rec, Under(t.image, "biom:ImageCompressionAlgorithmText")), "NONE");
    } else {
      EXPECT_EQ(hll, "<none>");  // data alone
    }

    ASSERT_EQ(nisttest::Read(HeldBytes()), 1) << LastError();
    EXPECT_EQ(Payload(t.type, 0), data);
  }
}

// Types 18 and 98 carry no image data: the insertion is refused and the document keeps no record.
TEST_F(XmlEdit, TypesWithoutImageDataRefuseIt) {
  for (int type : {18, 98}) {
    const std::string before = HeldBytes();
    EXPECT_EQ(PutData(type, -1, "abc", "NONE", 0), 0);
    EXPECT_EQ(LastError(), "Error: Type-" + std::to_string(type) + " cannot contain binary data field");
    EXPECT_EQ(HeldBytes(), before);
  }
}

// One record of every type, its image data first where it has any, then a field inside its image or
// detail element and one at the record level.
TEST_F(XmlEdit, EveryTypeInOneTransactionRewritesIdentically) {
  struct Field {
    int field;
    const char *item;
  };
  struct Record {
    int type;
    bool data;
    std::vector<Field> fields;
  };
  const std::vector<Record> records = {
      {2, false, {{4, ""}, {-1, "DOB"}}},
      {3, true, {{3, ""}}},
      {4, true, {{3, ""}}},
      {5, true, {{3, ""}}},
      {6, true, {{3, ""}}},
      {7, true, {}},
      {8, true, {}},
      {9, false, {{3, ""}, {-1, "FMT"}}},
      {10, true, {{3, "IMT"}, {902, "ANN_NAV"}, {998, "GEO_LTD"}}},
      {11, true, {{4, "SRC"}, {3, "AOD"}}},
      {12, true, {{4, "SRC"}, {902, "ANN_NAV"}}},
      {13, true, {{3, "IMP"}, {902, "ANN_NAV"}}},
      {14, true, {{3, "IMP"}, {46, "SUB_SSC"}}},
      {15, true, {{3, "IMP"}, {21, "SEG_FRSP"}}},
      {16, true, {{3, "UDI"}, {902, "ANN_NAV"}}},
      {17, true, {{3, "ELR"}, {902, "ANN_NAV"}}},
      {18, false, {{4, "SRC"}, {902, "ANN_NAV"}}},
      {19, true, {{3, "IMP"}, {46, "SUB_SSC"}}},
      {20, true, {{4, "SRC"}, {3, "CAR"}}},
      {21, true, {{4, "SRC"}, {998, "GEO_UTE"}}},
      {22, true, {{3, "ICD"}, {902, "ANN_NAV"}}},
      {98, false, {{3, "DFO"}}},
      {99, true, {{4, "SRC"}, {902, "ANN_NAV"}}},
  };
  ASSERT_EQ(InsertRecordTxtField(1, 0, 9, "", "TCN <all types> & more"), 1);
  int32_t idc = 0;
  for (const Record &r : records) {
    SCOPED_TRACE("Type-" + std::to_string(r.type));
    // The header items of Types 3 to 8 take numbers.
    const std::string value =
        r.type >= 3 && r.type <= 8 ? "2" : "T" + std::to_string(r.type) + " \xC3\xA9 <&> \"'";
    if (r.data) {
      const std::string data = DataFor(r.type);
      ASSERT_EQ(PutData(r.type, -1, data, "NONE", 0, 8, 4), idc) << LastError();
    } else {
      ASSERT_EQ(InsertRecordTxtField(r.type, -1, r.fields[0].field, r.fields[0].item, value.c_str()), idc) << LastError();
    }
    for (const Field &f : r.fields) EXPECT_EQ(InsertRecordTxtField(r.type, idc, f.field, f.item, value.c_str()), idc);
    ++idc;
  }

  const std::string written = HeldBytes();
  Parsed p(written);
  EXPECT_EQ(p.Quantity(), std::to_string(records.size()));
  EXPECT_EQ(p.Entries().size(), records.size());
  for (size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(p.Entries()[i], std::make_pair(static_cast<int>(i), records[i].type));

  ASSERT_EQ(nisttest::Read(written), 1) << LastError();
  const std::string again = HeldBytes();
  EXPECT_EQ(again, written);
  ASSERT_EQ(nisttest::Read(again), 1) << LastError();
  EXPECT_EQ(HeldBytes(), written);

  for (size_t i = 0; i < records.size(); ++i) {
    const int type = records[i].type;
    SCOPED_TRACE("Type-" + std::to_string(type));
    EXPECT_EQ(CheckIfRecordTypeExists(type) ? ReadNumberOfRecords(type) : 0, 1);
    if (!records[i].data) continue;
    EXPECT_EQ(Payload(type, static_cast<int32_t>(i)), DataFor(type));
  }
}

namespace {

// A field of the image element goes into the image element the record holds, where its reader reads it,
// whichever of the type's image elements that is.
TEST(XmlWriteTypes, FieldsGoIntoTheImageElementTheRecordHolds) {
  SetCorvaneErrorReportMode(0);
  struct Case {
    int type;
    const char *record, *image;
    int field;
  };
  const Case cases[] = {
      {13, "itl:PackageLatentImageRecord", "biom:FingerImpressionImage", 3},
      {10, "itl:PackageFacialAndSMTImageRecord", "biom:PhysicalFeatureImage", 20},
      {20, "itl:PackageSourceRepresentationRecord", "biom:SourceVideo", 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(ReadXml(Package(Type1("") + Record(c.record, c.type, "1", El(c.image, "")))), 1);
    const std::string before = Field(c.type, 1, c.field);
    ASSERT_EQ(InsertRecordTxtField(c.type, 1, c.field, "", "7"), 1) << LastError();
    EXPECT_NE(Field(c.type, 1, c.field), before);
    EXPECT_NE(Field(c.type, 1, c.field).find('7'), std::string::npos);
    const Parsed doc;
    const pugi::xml_node record = doc.root.child(c.record);
    EXPECT_TRUE(record.child(c.image));
    EXPECT_EQ(std::distance(record.begin(), record.end()), 3) << "no second image element";
  }
  SetAnsiNistItlVersion(2000, 0);
}

}  // namespace
