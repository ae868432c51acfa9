// New image data for a record the XML document already holds: the data, the line lengths and the compression
// element change, and every other node of the record (comments included) stays with its text and order, the
// identification as written and the record's place among the records; a write and a fresh read show the
// same fields. The document is read back with pugixml as an independent parser.
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "common/tool_files.h"
#include "traditional/edit_helpers.h"
#include "xml/xml_builder.h"
#include "xml/xml_edit_helpers.h"

using namespace xmltest;
using nisttest::LastError;

namespace {

int32_t PutData(int type, int idc, const std::string &data, const char *name, int code, int w, int h) {
  return InsertRecordBinaryFieldFromMemory(type, idc, reinterpret_cast<const uint8_t *>(data.data()),
                                           static_cast<int32_t>(data.size()), name, code, w, h);
}

std::string Binary(int type, int idc) {
  const uint8_t *p = ReadRecordBinaryField(type, idc);
  return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(ReadSizeOfRecordBinaryField(type, idc)))
           : std::string("<nil>");
}

// The elements a binary write builds from its call.
bool WrittenByTheCall(const std::string &name) {
  for (const char *n : {"nc:BinaryBase64Object", "biom:ImageHorizontalLineLengthPixelQuantity",
                        "biom:ImageVerticalLineLengthPixelQuantity", "biom:ImageCompressionAlgorithmText",
                        "biom:ImageCompressionAlgorithmCode", "biom:SignatureRepresentationCode"})
    if (name == n) return true;
  return false;
}

// Every node below `node` in document order, as its path with its text or comment, but for the elements the
// call writes.
void Nodes(pugi::xml_node node, const std::string &path, std::vector<std::string> &out) {
  for (pugi::xml_node c : node.children()) {
    const std::string name = c.name();
    if (c.type() == pugi::node_comment) out.push_back(path + "<!--" + c.value() + "-->");
    if (c.type() == pugi::node_pcdata) out.push_back(path + "=" + c.value());
    if (c.type() != pugi::node_element || WrittenByTheCall(name)) continue;
    out.push_back(path + "/" + name);
    Nodes(c, path + "/" + name, out);
  }
}
std::vector<std::string> Nodes(pugi::xml_node record) {
  std::vector<std::string> out;
  Nodes(record, "", out);
  return out;
}

// Where the record stands among the document element's children.
int Place(pugi::xml_node record) {
  int i = 0;
  for (pugi::xml_node n = record; n; n = n.previous_sibling()) ++i;
  return i;
}

struct TypeRow {
  int type;
  const char *record;
  const char *image;  // the element holding the line lengths; nullptr where the type writes none
  std::vector<std::pair<int, std::string>> fields;
};

const std::string kDate = "2024-01-02";
const TypeRow kTypes[] = {
    {3, "itl:PackageLowResolutionGrayscaleImageRecord", "biom:FingerprintImage", {{3, "1"}, {5, "0"}}},
    {4, "itl:PackageHighResolutionGrayscaleImageRecord", "biom:FingerprintImage", {{3, "3"}, {5, "0"}}},
    {5, "itl:PackageLowResolutionBinaryImageRecord", "biom:FingerprintImage", {{3, "1"}, {5, "0"}}},
    {6, "itl:PackageHighResolutionBinaryImageRecord", "biom:FingerprintImage", {{3, "2"}, {5, "0"}}},
    {7, "itl:PackageUserDefinedImageRecord", "biom:BiometricImage", {{3, "2"}}},
    {8, "itl:PackageSignatureImageRecord", "biom:SignatureImage", {{3, "1"}, {5, "0"}}},
    {10, "itl:PackageFacialAndSMTImageRecord", "biom:FaceImage",
     {{3, "FACE"}, {4, "ORG"}, {5, kDate}, {12, "GRAY"}, {20, "F"}}},
    {11, "itl:PackageVoiceDataRecord", nullptr, {{4, "ORG"}}},
    {12, "itl:PackageForensicDentalDataRecord", nullptr, {{4, "ORG"}}},
    {13, "itl:PackageLatentImageRecord", "biom:FrictionRidgeImage", {{4, "ORG"}, {5, kDate}, {20, "note"}}},
    {14, "itl:PackageFingerprintImageRecord", "biom:FingerImpressionImage", {{3, "1"}, {4, "ORG"}, {5, kDate}, {13, "2"}}},
    {15, "itl:PackagePalmprintImageRecord", "biom:PalmprintImage", {{4, "ORG"}, {5, kDate}, {20, "note"}}},
    {16, "itl:PackageUserDefinedTestingImageRecord", "biom:TestImage", {{4, "ORG"}, {5, kDate}, {20, "note"}}},
    {17, "itl:PackageIrisImageRecord", "biom:IrisImage", {{4, "ORG"}, {5, kDate}, {20, "BLU"}}},
    {19, "itl:PackagePlantarImageRecord", "biom:PlantarImage", {{4, "ORG"}, {5, kDate}, {20, "note"}}},
    {20, "itl:PackageSourceRepresentationRecord", "biom:SourceImage", {{3, "D"}, {4, "ORG"}, {5, kDate}}},
    {21, "itl:PackageAssociatedContextRecord", nullptr, {{4, "ORG"}, {5, kDate}, {20, "note"}}},
    {22, "itl:PackageNonPhotographicImageryRecord", nullptr, {{4, "ORG"}, {20, "note"}}},
    {99, "itl:PackageCBEFFBiometricDataRecord", nullptr, {{4, "ORG"}, {5, kDate}}},
};

std::vector<std::string> FieldValues(const TypeRow &t, int idc) {
  std::vector<std::string> out;
  for (const auto &f : t.fields) out.push_back(nisttest::FieldText(t.type, idc, f.first, ""));
  return out;
}

// Fields of a record written as a whole, with a file written and read afresh after each step.
class XmlImageReplace : public XmlEdit {
 protected:
  void ReadBackFromFile() {
    // One file per test and process: ctest runs them side by side, and other builds may run them too.
    const std::string path = testing::TempDir() + "image_replace_" + std::to_string(getpid()) + "_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml";
    ASSERT_EQ(WriteNISTToFile(path.c_str()), 1) << LastError();
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(ReadNISTFromFile(path.c_str()), 1) << LastError();
    std::remove(path.c_str());
  }
};

TEST_F(XmlImageReplace, EveryImageTypeKeepsItsOtherFieldsAndPlace) {
  for (const TypeRow &t : kTypes) {
    SCOPED_TRACE(t.type);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    const int32_t a = PutData(t.type, -1, "first data", "NONE", 0, 10, 20);
    ASSERT_EQ(a, 0) << LastError();
    for (const auto &[number, value] : t.fields) {
      InsertRecordTxtField(t.type, a, number, "", value.c_str());
      ASSERT_EQ(LastError(), nisttest::kOk) << number;
    }
    ASSERT_EQ(PutData(t.type, -1, "second", "NONE", 0, 1, 2), 1) << LastError();
    const std::vector<std::string> values = FieldValues(t, a);
    std::vector<std::string> nodes;
    int place = 0;
    {
      Parsed p;
      const pugi::xml_node rec = p.Record(t.record, a);
      ASSERT_TRUE(rec);
      nodes = Nodes(rec);
      place = Place(rec);
    }

    ASSERT_EQ(PutData(t.type, a, "new image data", "NONE", 0, 30, 40), a) << LastError();
    EXPECT_EQ(LastError(), nisttest::kOk);
    {
      Parsed p;
      const pugi::xml_node rec = p.Record(t.record, a);
      ASSERT_TRUE(rec);
      EXPECT_EQ(Nodes(rec), nodes);
      EXPECT_EQ(Place(rec), place);
      if (t.image) {
        EXPECT_EQ(At(rec, std::string(t.image) + "/biom:ImageHorizontalLineLengthPixelQuantity"), "30");
        EXPECT_EQ(At(rec, std::string(t.image) + "/biom:ImageVerticalLineLengthPixelQuantity"), "40");
      }
    }
    EXPECT_EQ(FieldValues(t, a), values);
    EXPECT_EQ(Binary(t.type, a), "new image data");
    ASSERT_NO_FATAL_FAILURE(ReadBackFromFile());
    EXPECT_EQ(FieldValues(t, a), values);
    EXPECT_EQ(Binary(t.type, a), "new image data");
    EXPECT_EQ(Binary(t.type, 1), "second");
  }
}

// The shared XML sample's latent record, its identification written "00": new WSQ data (a fingerprint of the
// tenprint sample, whose recorded size is the oracle for the probe) changes the data, the sizes and the
// compression; every other node, the comments among them, stays.
TEST_F(XmlImageReplace, TheSampleLatentKeepsEveryOtherNodeAndItsIdentification) {
  const std::string dir = std::string(CORVANE_TESTDATA_DIR);
  ASSERT_EQ(ReadNISTFromFile((dir + "/traditional/nist-type-14-tpcard.eft").c_str()), 1) << LastError();
  const std::string wsq = Binary(14, 2);
  const std::string width = nisttest::FieldText(14, 2, 6), height = nisttest::FieldText(14, 2, 7);
  ASSERT_GT(wsq.size(), 100u);

  const std::vector<uint8_t> file = oracle::ReadFile(dir + "/xml/Sample-MPS-INT-ITransaction.xml");
  std::string xml(file.begin(), file.end());
  const size_t record = xml.find("<itl:PackageLatentImageRecord>");
  const std::string id = "<nc:IdentificationID>0</nc:IdentificationID>";
  const size_t at = xml.find(id, record);
  ASSERT_TRUE(record != std::string::npos && at != std::string::npos);
  xml.replace(at, id.size(), "<nc:IdentificationID>00</nc:IdentificationID>");
  ASSERT_EQ(nisttest::Read(xml), 1) << LastError();

  const std::vector<int> fields = {3, 4, 5, 9, 10, 12, 13, 20};
  std::vector<std::string> values;
  for (int f : fields) values.push_back(nisttest::FieldText(13, 0, f, ""));
  std::vector<std::string> nodes;
  int place = 0;
  {
    Parsed p;
    const pugi::xml_node rec = p.Record("itl:PackageLatentImageRecord", 0);
    ASSERT_TRUE(rec);
    nodes = Nodes(rec);
    place = Place(rec);
  }
  ASSERT_EQ(PutData(13, 0, wsq, "WSQ20", -1, 0, 0), 0) << LastError();
  EXPECT_EQ(LastError(), nisttest::kOk);
  Parsed p;
  const pugi::xml_node rec = p.Record("itl:PackageLatentImageRecord", 0);
  ASSERT_TRUE(rec);
  EXPECT_EQ(Nodes(rec), nodes);
  EXPECT_EQ(Place(rec), place);
  EXPECT_EQ(At(rec, "biom:ImageReferenceIdentification/nc:IdentificationID"), "00");
  EXPECT_EQ(At(rec, "biom:FingerImpressionImage/biom:ImageHorizontalLineLengthPixelQuantity"), width);
  EXPECT_EQ(At(rec, "biom:FingerImpressionImage/biom:ImageVerticalLineLengthPixelQuantity"), height);
  EXPECT_EQ(At(rec, "biom:FingerImpressionImage/biom:ImageCompressionAlgorithmText"), "WSQ20");
  ASSERT_NO_FATAL_FAILURE(ReadBackFromFile());
  for (size_t i = 0; i < fields.size(); ++i)
    EXPECT_EQ(nisttest::FieldText(13, 0, fields[i], ""), values[i]) << "field " << fields[i];
  EXPECT_EQ(Binary(13, 0), wsq);
}

// The INT-I profile holds the image of these records in the deprecated itl: elements that may stand in place
// of the biom: ones; Type-13 reads either print element.
struct IntiImage {
  int type;
  const char *record, *inti;
};
const IntiImage kIntiImages[] = {
    {10, "itl:PackageFacialAndSMTImageRecord", "itl:FaceImage"},
    {13, "itl:PackageLatentImageRecord", "itl:FingerprintImage"},
    {13, "itl:PackageLatentImageRecord", "itl:PalmprintImage"},
    {14, "itl:PackageFingerprintImageRecord", "itl:FingerprintImage"},
    {15, "itl:PackagePalmprintImageRecord", "itl:PalmprintImage"},
    {16, "itl:PackageUserDefinedTestingImageRecord", "itl:TestImage"},
    {17, "itl:PackageIrisImageRecord", "itl:IrisImage"},
};

// Every field of the record but those new data writes (HLL, VLL, the compression name).
std::vector<std::string> KeptFields(int type, int idc) {
  std::vector<std::string> out;
  for (int f = 1; f <= 999; ++f)
    if (f != 6 && f != 7 && f != 11) out.push_back(nisttest::FieldText(type, idc, f, ""));
  return out;
}

// The names of the record's children that hold image data.
std::vector<std::string> DataElements(pugi::xml_node record) {
  std::vector<std::string> out;
  for (pugi::xml_node c : record.children())
    if (c.child("nc:BinaryBase64Object")) out.emplace_back(c.name());
  return out;
}

// The held document `xml`, whose record of c.type (IDC `idc`) keeps its image in c.inti: new data goes into
// that element and every other field reads as before, after a write and a fresh read too.
class XmlIntiImageReplace : public XmlImageReplace {
 protected:
  void ExpectNewDataInTheIntiElement(const IntiImage &c, const std::string &xml, int idc);
};

void XmlIntiImageReplace::ExpectNewDataInTheIntiElement(const IntiImage &c, const std::string &xml, int idc) {
  ASSERT_EQ(ReadXml(xml), 1) << LastError();
  const std::vector<std::string> fields = KeptFields(c.type, idc);
  std::vector<std::string> nodes;
  {
    Parsed p;
    const pugi::xml_node rec = p.Record(c.record, idc);
    ASSERT_TRUE(rec);
    ASSERT_EQ(DataElements(rec), std::vector<std::string>{c.inti});
    nodes = Nodes(rec);
  }
  const std::string data = "new image data";
  ASSERT_EQ(PutData(c.type, idc, data, "NONE", 0, 30, 40), idc) << LastError();
  EXPECT_EQ(LastError(), nisttest::kOk);
  {
    Parsed p;
    const pugi::xml_node rec = p.Record(c.record, idc);
    ASSERT_TRUE(rec);
    EXPECT_EQ(DataElements(rec), std::vector<std::string>{c.inti});
    EXPECT_EQ(Nodes(rec), nodes);
    EXPECT_EQ(At(rec, std::string(c.inti) + "/nc:BinaryBase64Object"),
              xmltest::Base64(std::vector<uint8_t>(data.begin(), data.end())));
    EXPECT_EQ(At(rec, std::string(c.inti) + "/biom:ImageHorizontalLineLengthPixelQuantity"), "30");
  }
  ASSERT_NO_FATAL_FAILURE(ReadBackFromFile());
  EXPECT_EQ(KeptFields(c.type, idc), fields);
  EXPECT_EQ(nisttest::FieldText(c.type, idc, 6, ""), "30");
  EXPECT_EQ(nisttest::FieldText(c.type, idc, 7, ""), "40");
  EXPECT_EQ(Binary(c.type, idc), data);
}

// Records the library built, their image element renamed to the INT-I one.
TEST_F(XmlIntiImageReplace, BuiltRecords) {
  for (const IntiImage &c : kIntiImages) {
    SCOPED_TRACE(std::string(c.inti) + " in Type-" + std::to_string(c.type));
    const TypeRow *row = nullptr;
    for (const TypeRow &t : kTypes)
      if (t.type == c.type) row = &t;
    ASSERT_TRUE(row);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(PutData(c.type, -1, "first data", "NONE", 0, 10, 20), 0) << LastError();
    for (const auto &[number, value] : row->fields) {
      InsertRecordTxtField(c.type, 0, number, "", value.c_str());
      ASSERT_EQ(LastError(), nisttest::kOk) << number;
    }
    const std::string built = HeldBytes(), renamed = Rename(built, {{row->image, c.inti}});
    ASSERT_NE(renamed, built);
    ExpectNewDataInTheIntiElement(c, renamed, 0);
  }
}

// The shared INT-I sample's latent record, made a record of each type with the INT-I image element: its
// capture date, organisation, densities, comment, impression, finger position and bits per pixel stay.
TEST_F(XmlIntiImageReplace, TheSharedSample) {
  const std::vector<uint8_t> file =
      oracle::ReadFile(std::string(CORVANE_TESTDATA_DIR) + "/xml/Sample-MPS-INT-ITransaction.xml");
  ASSERT_FALSE(file.empty());
  const std::string sample(file.begin(), file.end());
  const std::string open = "<itl:PackageLatentImageRecord>", close = "</itl:PackageLatentImageRecord>";
  const size_t begin = sample.find(open), end = sample.find(close);
  ASSERT_TRUE(begin != std::string::npos && end != std::string::npos);
  const std::string latent = sample.substr(begin, end + close.size() - begin);
  ASSERT_NE(latent.find("<biom:FingerImpressionImage>"), std::string::npos);
  for (const IntiImage &c : kIntiImages) {
    SCOPED_TRACE(std::string(c.inti) + " in Type-" + std::to_string(c.type));
    const std::string code = "<biom:RecordCategoryCode>13</biom:RecordCategoryCode>";
    std::string record = Rename(latent, {{"itl:PackageLatentImageRecord", c.record}, {"biom:FingerImpressionImage", c.inti}});
    ASSERT_NE(record.find(code), std::string::npos);
    record.replace(record.find(code), code.size(), "<biom:RecordCategoryCode>" + std::to_string(c.type) + "</biom:RecordCategoryCode>");
    const std::string xml = sample.substr(0, begin) + record + sample.substr(end + close.size());
    ASSERT_EQ(ReadXml(xml), 1) << LastError();
    int kept = 0;
    for (const std::string &f : KeptFields(c.type, 0)) kept += !f.empty();
    EXPECT_GE(kept, 6) << "fields the record reads besides the image's";
    ExpectNewDataInTheIntiElement(c, xml, 0);
  }
}

// Nil or empty data for an existing record is refused with the traditional encoding's message, the document
// unchanged; a minutiae record is not emptied either.
TEST_F(XmlImageReplace, NoDataForAnExistingRecordIsRefused) {
  ASSERT_EQ(PutData(4, -1, "a", "NONE", 0, 1, 1), 0);
  ASSERT_EQ(PutData(14, -1, "b", "NONE", 0, 1, 1), 1);
  ASSERT_EQ(InsertRecordTxtField(14, 1, 13, "", "2"), 1);
  ASSERT_EQ(InsertRecordTxtField(9, -1, 3, "", "1"), 2);
  const std::string before = HeldBytes();
  for (const auto &[type, idc] : std::vector<std::pair<int, int>>{{4, 0}, {14, 1}, {9, 2}}) {
    for (const bool nil : {true, false}) {
      if (type == 9 && !nil) continue;  // any data for a minutiae record is refused as such
      SCOPED_TRACE(std::to_string(type) + (nil ? " nil" : " empty"));
      EXPECT_EQ(InsertRecordBinaryFieldFromMemory(type, idc, nil ? nullptr : reinterpret_cast<const uint8_t *>("x"),
                                                  0, "NONE", 0, 1, 1),
                0);
      EXPECT_EQ(LastError(), nisttest::NoImageData(type, idc));
      EXPECT_EQ(HeldBytes(), before);
    }
  }
}

}  // namespace
