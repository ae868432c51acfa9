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

const std::string kUnknownCompression = "Error: grayscale compression algorithm is unknown";

// The XML element of a drawn type's compression field.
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

// A field a picture is drawn from: its field number, its XML element and the value the record is made with.
struct DrawnField {
  int number;
  const char *element, *made;
};

// Every field a picture of the type is drawn from, and its edit checked by: the line lengths, the compression
// (Type-8 SRT included), and the bits per pixel of Types 13 to 17. (Type-10's colour space is a token, not a
// number.)
std::vector<DrawnField> DrawnFieldsOf(int type) {
  const bool bits = BiLevel(type);
  const int hll = type == 7 ? 7 : 6;
  std::vector<DrawnField> fields = {
      {hll, "biom:ImageHorizontalLineLengthPixelQuantity", bits ? "16" : "4"},
      {hll + 1, "biom:ImageVerticalLineLengthPixelQuantity", bits ? "2" : "3"},
      {CompressionField(type), CompressionElement(type), FixedHeader(type) ? "0" : "NONE"}};
  if (type >= 13 && type <= 17) fields.push_back({12, "biom:ImageBitsPerPixelQuantity", "8"});
  return fields;
}

// A record of the type holding raw data, made by the image call, drawable; its IDC.
int32_t MakeImageRecord(int type) {
  const bool bits = BiLevel(type);
  const std::vector<uint8_t> &data = bits ? kBits : kGrey;
  const int32_t idc = InsertRecordBinaryFieldFromMemory(type, -1, data.data(), static_cast<int32_t>(data.size()),
                                                        FixedHeader(type) ? nullptr : "NONE",
                                                        FixedHeader(type) ? 0 : -1, bits ? 16 : 4, bits ? 2 : 3);
  EXPECT_EQ(LastError(), kOk) << "Type-" << type;
  if (type >= 13 && type <= 17) {
    InsertRecordTxtField(type, idc, 12, "", "8");
    EXPECT_EQ(LastError(), kOk);
  }
  MakeDrawable(type, idc);
  return idc;
}

// What the library answers for a document whose field holds `text`: the read, the picture and the message it
// is drawn with, the field as read; then the edit giving the field that text back (whether the document
// changed), and the document it writes, read and drawn again.
struct Answers {
  int32_t read = 0;
  std::string readMessage, asRead;
  bool drawnOk = false;
  Planes drawn;
  std::string drawMessage;
  int32_t edit = 0;
  std::string editMessage;
  bool changed = false;
  std::string afterEdit;
  bool redrawnOk = false;
  Planes redrawn;
  std::string redrawMessage;
};

Answers AnswersFor(const std::string &xml, int type, int32_t idc, int field) {
  Answers a;
  a.read = Read(xml);
  a.readMessage = LastError();
  a.asRead = Text(ReadRecordTxtField(type, idc, field, ""));
  const Picture drawn = Drawn(type, idc);
  a.drawnOk = drawn.ok;
  a.drawn = drawn.planes;
  a.drawMessage = LastError();
  const std::string before = nisttest::HeldBytes();
  a.edit = InsertRecordTxtField(type, idc, field, "", a.asRead.c_str());
  a.editMessage = LastError();
  const std::string written = nisttest::HeldBytes();
  a.changed = written != before;
  if (Read(written) != 1) return a;
  a.afterEdit = Text(ReadRecordTxtField(type, idc, field, ""));
  const Picture redrawn = Drawn(type, idc);
  a.redrawnOk = redrawn.ok;
  a.redrawn = redrawn.planes;
  a.redrawMessage = LastError();
  return a;
}

}  // namespace

// A number whose schema form is a zero with a sign stands for 0: in every field a picture is drawn from, of
// every image type, an XML document holding "-0", " -00 ", "-000" or "+0" reads, draws (picture and message),
// takes its text back and draws after that exactly as the document holding "0" does; the field reads as
// written, and after the edit as the editor writes it (a header item of Types 3 to 8 holds the number).
TEST(XmlDrawnFields, SignedZeroIsZero) {
  int checked = 0;
  for (int type : {3, 4, 5, 6, 7, 8, 10, 13, 14, 15, 16, 17, 19, 20}) {
    ASSERT_NO_FATAL_FAILURE(Start(kXml));
    const int32_t idc = MakeImageRecord(type);
    ASSERT_EQ(LastError(), kOk);
    const std::string made = nisttest::HeldBytes();
    for (const DrawnField &f : DrawnFieldsOf(type)) {
      const auto holding = [&](const std::string &text) {
        return WithElementText(made, f.element, f.made, text);
      };
      ASSERT_FALSE(holding("0").empty()) << "Type-" << type << ": no element " << f.element << " holding " << f.made;
      const Answers zero = AnswersFor(holding("0"), type, idc, f.number);
      ASSERT_EQ(zero.read, 1) << zero.readMessage;
      for (const std::string form : {"-0", " -00 ", "-000", "+0"}) {
        SCOPED_TRACE("Type-" + std::to_string(type) + " field " + std::to_string(f.number) + " = '" + form + "'");
        const Answers a = AnswersFor(holding(form), type, idc, f.number);
        EXPECT_EQ(a.read, zero.read);
        EXPECT_EQ(a.readMessage, zero.readMessage);
        EXPECT_EQ(a.asRead, form) << "read as written";
        EXPECT_EQ(a.drawnOk, zero.drawnOk);
        EXPECT_EQ(a.drawn, zero.drawn) << "drawn";
        EXPECT_EQ(a.drawMessage, zero.drawMessage);
        EXPECT_EQ(a.edit, zero.edit) << a.editMessage;
        EXPECT_EQ(a.editMessage, zero.editMessage) << "taken back";
        if (a.editMessage != kOk) {
          EXPECT_FALSE(a.changed) << "the transaction changed";
        }
        EXPECT_EQ(a.afterEdit, FixedHeader(type) && zero.editMessage == kOk ? "0" : form);
        EXPECT_EQ(a.redrawnOk, zero.redrawnOk);
        EXPECT_EQ(a.redrawn, zero.redrawn) << "drawn after the edit";
        EXPECT_EQ(a.redrawMessage, zero.redrawMessage);
        ++checked;
      }
    }
  }
  SetAnsiNistItlVersion(2000, 0);
  EXPECT_GT(checked, 0);
}

// Only a zero takes a sign, and only in XML: "-1" and the texts that are no number are refused in every drawn
// field as before, in both encodings, and the traditional encoding refuses every signed form of 0 (it takes these
// fields only as written). Nothing changes on a refusal.
TEST(XmlDrawnFields, OnlyAZeroTakesASignAndOnlyInXml) {
  int refused = 0;
  for (int type : {3, 4, 5, 6, 7, 8, 10, 13, 14, 15, 16, 17, 19, 20}) {
    for (int encoding : {kXml, kTraditional}) {
      ASSERT_NO_FATAL_FAILURE(Start(encoding));
      const int32_t idc = MakeImageRecord(type);
      ASSERT_EQ(LastError(), kOk);
      const std::string before = nisttest::HeldBytes();
      std::vector<std::string> texts = {"-1", " -01 ", "-00010", "--0", "-+0", "+-0", "-", " - 0 ", "- 0"};
      if (encoding == kTraditional) texts.insert(texts.end(), {"-0", " -00 ", "-000", "+0"});
      for (const DrawnField &f : DrawnFieldsOf(type)) {
        for (const std::string &text : texts) {
          SCOPED_TRACE(std::string(kEncodingName[encoding]) + " Type-" + std::to_string(type) + " field " +
                       std::to_string(f.number) + " = '" + text + "'");
          EXPECT_EQ(InsertRecordTxtField(type, idc, f.number, "", text.c_str()), 0);
          EXPECT_NE(LastError(), kOk);
          EXPECT_TRUE(nisttest::HeldBytes() == before) << "the transaction changed";
          ++refused;
        }
      }
    }
  }
  SetAnsiNistItlVersion(2000, 0);
  EXPECT_GT(refused, 0);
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
// else a name with the code -1); where the call takes it (a name in Types 3 to 8, whose header then holds the
// code), the answer an unknown compression gets.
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
