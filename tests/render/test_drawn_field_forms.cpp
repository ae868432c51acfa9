// The fields a picture is drawn from (line lengths, compression, bits per pixel, colour space), as the readers
// give them and as the editors take them: an XML number or token in any form its schema reads draws the picture
// its plain form draws and is taken back; a compression edit takes only what the image call stores there and
// the type then draws, in both encodings.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "bilevel.h"
#include "common/image_makers.h"
#include "render_fixtures.h"
#include "traditional/byte_walk.h"

using namespace rendertest;

namespace {

constexpr int kTraditional = 0, kXml = 1;
const char *const kEncodingName[] = {"traditional", "XML"};
const std::string kUnknownCompression = "Error: grayscale compression algorithm is unknown";

void Start(int encoding) {
  SetCorvaneErrorReportMode(0);
  SetCorvaneTryToDecodeBinaryField(1);
  SetAnsiNistItlVersion(2000, encoding);
  ASSERT_EQ(CreateNewNISTFile(), 1) << LastError();
}

bool BiLevel(int type) { return type == 5 || type == 6 || type == 8; }
bool FixedHeader(int type) { return type >= 3 && type <= 8; }

// The compression field of a drawn type and its XML element.
int CompressionField(int type) { return type <= 6 ? 8 : type == 7 ? 9 : type == 8 ? 4 : 11; }
const char *CompressionElement(int type) {
  return type == 8 ? "biom:SignatureRepresentationCode"
         : FixedHeader(type) ? "biom:ImageCompressionAlgorithmCode"
                             : "biom:ImageCompressionAlgorithmText";
}

// `xml` with the text of its one element `name` replaced; "" when the element is not there once, holding `was`.
std::string WithElementText(const std::string &xml, const std::string &name, const std::string &was,
                            const std::string &text) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  const size_t at = xml.find(open);
  if (at == std::string::npos || xml.find(open, at + 1) != std::string::npos) return "";
  const size_t from = at + open.size(), to = xml.find(close, from);
  if (to == std::string::npos || xml.substr(from, to - from) != was) return "";
  return xml.substr(0, from) + text + xml.substr(to);
}

// The types whose pictures the exports draw: Type-19 under a Type-9 record of its IDC. (Type-20 has a builder
// but no export draws it.)
constexpr int kDrawnTypes[] = {3, 4, 5, 6, 7, 8, 10, 13, 14, 15, 16, 17, 19};

// A new image record's picture made drawable: a Type-19 record gets its Type-9 record.
void MakeDrawable(int type, int32_t idc) {
  if (type != 19) return;
  InsertRecordTxtField(9, idc, 3, "", "0");
  ASSERT_EQ(LastError(), kOk);
}
// The picture of the record as the exports draw it.
Picture Drawn(int type, int32_t idc) { return Export(type == 19 ? 9 : type, idc); }

// Grey pixels, 4 x 3, and a bi-level picture of 16 x 2 stored raw (one continuous run of bits).
const std::vector<uint8_t> kGrey = {0, 30, 60, 90, 120, 150, 180, 210, 240, 255, 128, 64};
const std::vector<uint8_t> kBits = {0xF0, 0x0F, 0xAA, 0x3C};

}  // namespace

// Every field a picture is drawn from, in every type drawn, read from an XML document in the forms its schema
// reads as the plain number or token (white space around it, a number's leading '+' and zeros): the picture is
// the plain form's, pixel for pixel, the field reads as written, and the editor takes that text back; the
// document written then draws the same picture. (A header item of Types 3 to 8 holds the number, as the
// traditional header does.)
TEST(XmlDrawnFields, SchemaFormsDrawAsTheirValueAndAreTakenBack) {
  struct Field {
    int number;
    const char *element, *plain;
    bool isNumber;
  };
  const Field hll7{7, "biom:ImageHorizontalLineLengthPixelQuantity", "4", true};
  const Field vll8{8, "biom:ImageVerticalLineLengthPixelQuantity", "3", true};
  int checked = 0;
  for (int type : kDrawnTypes) {
    const bool bits = BiLevel(type);
    const Field hll{6, "biom:ImageHorizontalLineLengthPixelQuantity", bits ? "16" : "4", true};
    const Field vll{7, "biom:ImageVerticalLineLengthPixelQuantity", bits ? "2" : "3", true};
    const Field compression{CompressionField(type), CompressionElement(type), FixedHeader(type) ? "0" : "NONE",
                            FixedHeader(type)};
    std::vector<Field> fields = type == 7 ? std::vector<Field>{hll7, vll8, compression}
                                          : std::vector<Field>{hll, vll, compression};
    if (type == 10) fields.push_back({12, "biom:ImageColorSpaceCode", "GRAY", false});
    if (type >= 13 && type <= 17) fields.push_back({12, "biom:ImageBitsPerPixelQuantity", "8", true});

    // The record as the XML editor writes it, from raw data.
    ASSERT_NO_FATAL_FAILURE(Start(kXml));
    const std::vector<uint8_t> &data = bits ? kBits : kGrey;
    const int32_t idc = InsertRecordBinaryFieldFromMemory(type, -1, data.data(), static_cast<int32_t>(data.size()),
                                                          FixedHeader(type) ? nullptr : "NONE",
                                                          FixedHeader(type) ? 0 : -1, bits ? 16 : 4, bits ? 2 : 3);
    ASSERT_EQ(LastError(), kOk) << "Type-" << type;
    ASSERT_NO_FATAL_FAILURE(MakeDrawable(type, idc));
    for (const Field &f : fields) {
      if (f.number != 12) continue;
      ASSERT_EQ(InsertRecordTxtField(type, idc, 12, "", f.plain), idc) << LastError();
    }
    const std::string plain = nisttest::HeldBytes();
    ASSERT_EQ(Read(plain), 1) << LastError();
    const Picture expected = Drawn(type, idc);
    ASSERT_TRUE(expected.ok);
    ASSERT_EQ(expected.planes.width, bits ? 16 : 4) << "Type-" << type;

    for (const Field &f : fields) {
      const std::string v = f.plain;
      std::vector<std::string> forms = {" " + v + " ", "\n " + v + " \n", "\t" + v + "\r\n"};
      if (f.isNumber) forms.insert(forms.end(), {"+" + v, "00" + v, " +0" + v + " "});
      for (const std::string &form : forms) {
        SCOPED_TRACE("Type-" + std::to_string(type) + " field " + std::to_string(f.number) + " = '" + form + "'");
        const std::string xml = WithElementText(plain, f.element, v, form);
        ASSERT_FALSE(xml.empty()) << "no element " << f.element << " holding " << v;
        ASSERT_EQ(Read(xml), 1) << LastError();
        ASSERT_EQ(LastError(), kOk);
        // "\r\n" reads as "\n", as XML reads line ends.
        std::string asRead = form;
        if (const size_t cr = asRead.find('\r'); cr != std::string::npos) asRead.erase(cr, 1);
        EXPECT_EQ(Text(ReadRecordTxtField(type, idc, f.number, "")), asRead) << "read as written";
        EXPECT_EQ(Drawn(type, idc).planes, expected.planes) << "drawn";

        // Taken back as read, and the document written draws the same picture.
        InsertRecordTxtField(type, idc, f.number, "", asRead.c_str());
        ASSERT_EQ(LastError(), kOk) << "taken back";
        const std::string written = nisttest::HeldBytes();
        ASSERT_EQ(Read(written), 1) << LastError();
        EXPECT_EQ(Text(ReadRecordTxtField(type, idc, f.number, "")), FixedHeader(type) ? v : asRead);
        EXPECT_EQ(Drawn(type, idc).planes, expected.planes) << "drawn after the edit";
        ++checked;
      }
    }
  }
  SetAnsiNistItlVersion(2000, 0);
  EXPECT_GT(checked, 0);
}

namespace {

// What a compression value stands for in the image call: the data it is made with.
enum class Data { Raw, Wsq, Jpeg, Jpeg2000, Png };
Data DataFor(const std::string &v) {
  if (v == "1" || v == "WSQ20" || v == "WSQ") return Data::Wsq;
  if (v == "2" || v == "3" || v == "JPEGB" || v == "JPEGL") return Data::Jpeg;
  if (v == "4" || v == "5" || v == "JP2" || v == "JP2L") return Data::Jpeg2000;
  if (v == "6" || v == "PNG") return Data::Png;
  return Data::Raw;
}

std::vector<uint8_t> FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Group4(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i * 5 % 7) < 3 ? 0 : 255;
  unsigned char *out = nullptr;
  int size = 0;
  EXPECT_EQ(CreateNISTType8CompressedBinaryFieldfromImage(px.data(), w, h, &out, &size), 1);
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

bool Digits(const std::string &v) { return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos; }

// The image call's answer for the value as the compression of a new record (a code where it is a number,
// else a name with the code -1); where the call takes it, the answer an unknown compression gets.
std::string ImageCallAnswer(int encoding, int type, const std::string &v) {
  Start(encoding);
  InsertRecordBinaryFieldFromMemory(type, -1, kGrey.data(), static_cast<int32_t>(kGrey.size()),
                                    Digits(v) ? nullptr : v.c_str(), Digits(v) ? std::atoi(v.c_str()) : -1, 4, 3);
  return LastError() == kOk ? kUnknownCompression : LastError();
}

}  // namespace

// Every compression field of the drawn types, given each of the image call's codes and names (and texts it does
// not know) as a text edit over a record holding data of that compression, made by the image call: the edit is
// taken only where the record stores such a value (a code in the header of Types 3 to 8, a name in the other
// types) and the type then draws the picture the image call's record drew; otherwise it is refused with the
// image call's message, nothing changed. Whether the type draws the value is learnt from an XML document
// holding it, read afresh. The same in both encodings.
TEST(CompressionEdits, TakenOnlyWhereThePictureIsThenDrawn) {
  const std::vector<uint8_t> wsq = FileBytes(std::string(CORVANE_TESTDATA_DIR) + "/wsq/fp.wsq");
  ASSERT_FALSE(wsq.empty());
  const std::vector<uint8_t> jpeg = nisttest::MakeJpeg(8, 8), png = nisttest::MakePng(8, 8),
                             jp2 = nisttest::MakeJpeg2000(8, 8), group4 = Group4(16, 2);
  const std::vector<std::string> values = {"0",    "1",     "2",   "3",     "4",     "5",   "6",   "NONE",
                                           "WSQ20", "WSQ",  "JPEGB", "JPEGL", "JP2", "JP2L", "PNG", "7",
                                           "wsq20", ""};
  int taken = 0, refused = 0;
  for (int type : kDrawnTypes) {
    const bool bits = BiLevel(type);
    const int field = CompressionField(type);
    for (const std::string &v : values) {
      // The record as the image call makes it, with data of the compression the value stands for.
      const Data d = bits ? (v == "1" ? Data::Wsq : Data::Raw) : DataFor(v);
      const std::vector<uint8_t> &data = bits ? (d == Data::Wsq ? group4 : kBits)
                                         : d == Data::Wsq      ? wsq
                                         : d == Data::Jpeg     ? jpeg
                                         : d == Data::Jpeg2000 ? jp2
                                         : d == Data::Png      ? png
                                                               : kGrey;
      const int code = d == Data::Jpeg2000 ? 4 : d == Data::Png ? 6 : static_cast<int>(d);
      const char *name = d == Data::Wsq ? "WSQ20" : d == Data::Jpeg ? "JPEGB" : d == Data::Jpeg2000 ? "JP2"
                         : d == Data::Png ? "PNG" : "NONE";
      bool drawn = false;
      for (int encoding : {kXml, kTraditional}) {
        const std::string what =
            std::string(kEncodingName[encoding]) + " Type-" + std::to_string(type) + " compression = '" + v + "'";
        SCOPED_TRACE(what);
        const std::string refusal = ImageCallAnswer(encoding, type, v);
        ASSERT_NO_FATAL_FAILURE(Start(encoding));
        const int32_t idc = InsertRecordBinaryFieldFromMemory(
            type, -1, data.data(), static_cast<int32_t>(data.size()), FixedHeader(type) ? nullptr : name,
            FixedHeader(type) ? code : -1, bits ? 16 : 4, bits ? 2 : 3);
        ASSERT_EQ(LastError(), kOk);
        ASSERT_NO_FATAL_FAILURE(MakeDrawable(type, idc));
        const std::string before = nisttest::HeldBytes();
        ASSERT_EQ(Read(before), 1);
        const Picture made = Drawn(type, idc);
        ASSERT_TRUE(made.ok);
        ASSERT_GT(made.planes.width, 0);
        if (encoding == kXml) {
          // The oracle: the document holding the value, read afresh, draws the record's picture.
          const std::string stored = FixedHeader(type) ? std::to_string(code) : name;
          const std::string xml = WithElementText(before, CompressionElement(type), stored, v);
          ASSERT_FALSE(xml.empty());
          ASSERT_EQ(Read(xml), 1) << LastError();
          drawn = Drawn(type, idc).planes == made.planes;
          ASSERT_EQ(Read(before), 1);
        }
        const bool stores = FixedHeader(type) ? Digits(v) : !Digits(v);
        const int32_t result = InsertRecordTxtField(type, idc, field, "", v.c_str());
        if (drawn && stores) {
          EXPECT_EQ(LastError(), kOk);
          ASSERT_EQ(Read(nisttest::HeldBytes()), 1) << LastError();
          EXPECT_EQ(Drawn(type, idc).planes, made.planes);
          ++taken;
        } else {
          EXPECT_EQ(result, 0);
          EXPECT_EQ(LastError(), refusal);
          EXPECT_TRUE(nisttest::HeldBytes() == before) << "the transaction changed";
          ++refused;
        }
      }
    }
  }
  SetAnsiNistItlVersion(2000, 0);
  EXPECT_GT(taken, 0);
  EXPECT_GT(refused, 0);
}
