// What the XML reader makes of the forms a valid document may take: its declared encoding and byte-order
// mark, from memory and from a file; blanks around an IDC; CDATA inside element text; and which of the
// Type-20 and Type-21 media elements is read when a record holds several.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "xml_edit_helpers.h"
#include "xml_field_checks.h"

using namespace xmltest;
using nisttest::LastError;
using namespace std::string_literals;

namespace {

class XmlReadForms : public testing::Test {
 protected:
  void SetUp() override { SetCorvaneErrorReportMode(0); }
  void TearDown() override { SetAnsiNistItlVersion(2000, 0); }
};

// A transaction with texts beyond ASCII (all within Latin-1), written in UTF-8.
const std::string kName = "Zo\xC3\xAB";       // Zoë
const std::string kSurname = "M\xC3\xBCller";  // Müller
std::string Document(const std::string &declaration) {
  std::string xml = Package(Type1(El("biom:TransactionControlIdentification", Id("TCN-\xC3\xA9")) + ContentSummary({{2, "0"}})) +
                            Type2("0", El("int-i:RecordSubject", El("int-i:PersonName", {El("nc:PersonGivenName", kName),
                                                                                        El("nc:PersonSurName", kSurname)}))));
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  return declaration + xml.substr(utf8.size());
}

// Code points of UTF-8 text (test texts are well formed).
std::vector<uint32_t> CodePoints(const std::string &utf8) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}
std::string Latin1(const std::string &utf8) {
  std::string out;
  for (uint32_t cp : CodePoints(utf8)) out += static_cast<char>(cp);
  return out;
}
std::string Utf16(const std::string &utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (uint32_t cp : CodePoints(utf8)) {
    const char hi = static_cast<char>(cp >> 8), lo = static_cast<char>(cp & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

void ExpectTexts() {
  EXPECT_EQ(Field(1, 0, 9), "TCN-\xC3\xA9");
  EXPECT_EQ(Field(2, 0, 30), ", " + kName + ", , " + kSurname + ", , , ");
}

std::string TempFile(const std::string &name, const std::string &bytes) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace

// Whatever encoding the document declares, its texts come out in UTF-8, from memory and from a file.
TEST_F(XmlReadForms, DeclaredEncodingsReadAsUtf8) {
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"UTF-8", Document("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + Document("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")},
      {"ISO-8859-1", Latin1(Document("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"))},
      {"UTF-16 little-endian", Utf16(Document("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"), false)},
      {"UTF-16 big-endian", Utf16(Document("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"), true)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ReadXml(c.bytes), 1) << LastError();
    ExpectTexts();
    ASSERT_EQ(ReadNISTFromFile(TempFile("forms.xml", c.bytes).c_str()), 1) << LastError();
    ExpectTexts();
    // What the library writes of it is UTF-8 and reads back the same.
    const std::string written = HeldBytes();
    ASSERT_EQ(ReadXml(written), 1) << LastError();
    ExpectTexts();
  }
}

namespace {

// `bytes` converted by the iconv command from one encoding to another; nullopt when it fails or is absent.
std::optional<std::string> IconvCommand(const std::string &from, const std::string &to, const std::string &bytes) {
  const std::string in = TempFile("iconv-in", bytes), out = testing::TempDir() + "iconv-out";
  const std::string command = "iconv -f '" + from + "' -t '" + to + "' '" + in + "' > '" + out + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  std::ifstream result(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(result), {});
}

// A transaction declaring `encoding`, with `text` as written (in that encoding) in 1.009 and 2.034.
std::string DeclaredAs(const std::string &encoding, const std::string &text) {
  const std::string xml = Package(Type1(El("biom:TransactionControlIdentification", Id(text)) + ContentSummary({{2, "1"}})) +
                                  Type2("1", El("int-i:RecordSubject", {El("int-i:PersonAliases", text), El("int-i:PersonSexCode", "M")})));
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  return (encoding.empty() ? "" : "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>") + xml.substr(utf8.size());
}

}  // namespace

// A declared encoding that iconv knows reads as the UTF-8 texts that iconv makes of it, and is written out as
// UTF-8 that a strict parser accepts; one it does not know is refused.
TEST_F(XmlReadForms, EncodingsIconvKnowsReadAsIconvConvertsThem) {
  if (!IconvCommand("UTF-8", "UTF-8", "a")) GTEST_SKIP() << "the iconv command is not installed";
  const struct {
    const char *encoding;
    std::string text;  // in that encoding
  } cases[] = {
      {"windows-1252", "\x80 \x8A\x9C\xE9\xFC\x9F\x85"},
      {"ISO-8859-15", "\xA4 \xA6\xBC\xBD\xE9\xFF"},
      {"ISO_8859-1", "Zo\xEB M\xFCller"},
      {"Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA \x83\x65\x83\x58\x83\x67 \xB1\xB2"},
      {"GBK", "\xD6\xD0\xCE\xC4 \x81\x40\xFE\x4F"},
      {"ISO-2022-JP", "\x1B$B$3$s$K$A$O\x1B(B abc"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::optional<std::string> expected = IconvCommand(c.encoding, "UTF-8", c.text);
    ASSERT_TRUE(expected && !expected->empty());
    ASSERT_EQ(ReadXml(DeclaredAs(c.encoding, c.text)), 1) << LastError();
    EXPECT_EQ(Field(1, 0, 9), *expected);
    EXPECT_EQ(Field(2, 1, 34), *expected);
    const std::string written = HeldBytes();  // passes the strict parser
    ASSERT_EQ(ReadXml(written), 1) << LastError();
    EXPECT_EQ(Field(2, 1, 34), *expected);
  }
  // Encodings the first bytes tell: the whole document converted by iconv, a byte-order mark before some.
  const std::string text = "Zo\xC3\xAB M\xC3\xBCller";
  const struct {
    const char *encoding, *declared;
    std::string mark;
  } whole[] = {
      {"IBM037", "IBM037", ""},          {"UTF-16BE", "UTF-16", ""},
      {"UTF-16LE", "UTF-16", ""},        {"UTF-32LE", "UTF-32", "\xFF\xFE\x00\x00"s},
      {"UTF-32BE", "UTF-32", ""},        {"UTF-32BE", "UTF-32", "\x00\x00\xFE\xFF"s},
  };
  for (const auto &w : whole) {
    SCOPED_TRACE(std::string(w.encoding) + (w.mark.empty() ? "" : " with its mark"));
    const std::optional<std::string> bytes = IconvCommand("UTF-8", w.encoding, DeclaredAs(w.declared, text));
    ASSERT_TRUE(bytes);
    ASSERT_EQ(ReadXml(w.mark + *bytes), 1) << LastError();
    EXPECT_EQ(Field(2, 1, 34), text);
  }
  // Unknown names, names that are no encoding name, and bytes that are no text in the encoding declared.
  ASSERT_EQ(ReadXml(Document("<?xml version=\"1.0\"?>")), 1);
  for (const std::string &refused :
       {DeclaredAs("x-no-such-encoding", "a"), DeclaredAs("UTF-8//IGNORE", "a"), DeclaredAs("1252", "a"),
        DeclaredAs("Shift_JIS", "\x93"), DeclaredAs("UTF-8", "\xE9")}) {
    SCOPED_TRACE(refused.substr(0, 60));
    EXPECT_EQ(ReadXml(refused), 0);
    EXPECT_EQ(LastError(), nisttest::kNotNist);
    ExpectTexts();
  }
}

// UTF-8 text declared in an encoding in which one of its characters is no text is refused wherever that
// character lies, as a strict parser refuses it, and the held transaction stays; the same document without
// that character reads.
TEST_F(XmlReadForms, TextThatIsNoTextInTheDeclaredEncodingIsRefusedAtAnyOffset) {
  const bool xmllint = nisttest::XmllintStatus("<a/>") == 0;
  const struct {
    const char *encoding;
    std::string character;  // in UTF-8
  } cases[] = {
      {"Shift_JIS", "\xEF\xBF\xBD"}, {"Big5", "\xE2\x82\xAC"}, {"GB18030", "\xE2\x82\xAC"}, {"windows-1252", "\xC3\x81"}};
  const size_t offsets[] = {100, 1000, 7680, 16383, 16384, 16385, 16400, 20000, 32768, 40960};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"" + std::string(c.encoding) + "\"?>\n";
    const std::string body = DeclaredAs("", "TCN");  // no declaration
    // The character at `offset`, in a comment before the package.
    const auto document = [&](size_t offset, const std::string &character) {
      const std::string head = declaration + "<!--";
      return head + std::string(offset - head.size(), 'a') + character + "-->" + body;
    };
    ASSERT_EQ(ReadXml(document(offsets[0], "a")), 1) << LastError();
    EXPECT_EQ(Field(1, 0, 9), "TCN");
    for (const size_t offset : offsets) {
      SCOPED_TRACE(offset);
      ASSERT_EQ(ReadXml(Document("<?xml version=\"1.0\"?>")), 1);
      const std::string xml = document(offset, c.character);
      ASSERT_EQ(xml.find(c.character), offset);
      EXPECT_EQ(ReadXml(xml), 0);
      EXPECT_EQ(LastError(), nisttest::kNotNist);
      ExpectTexts();
      if (xmllint) {
        EXPECT_NE(nisttest::XmllintStatus(xml), 0);
      }
    }
  }
  if (!xmllint) GTEST_SKIP() << "xmllint not installed: the refusals were not judged against it";
}

// Blanks around an IDC do not make the record unreachable: it is found, read, edited and deleted by its
// number.
TEST_F(XmlReadForms, IdcWithBlanksIsTheNumber) {
  const std::string xml =
      Package(Type1(ContentSummary({{2, " 5"}, {14, "3 "}})) + Type2(" 5", El("int-i:RecordSubject", El("int-i:PersonSexCode", "F"))) +
              Record("itl:PackageFingerprintImageRecord", 14, "\n3\t", El("biom:FingerImpressionImage", El("biom:ImageCommentText", "c"))));
  ASSERT_EQ(ReadXml(xml), 1) << LastError();
  EXPECT_EQ(ReadIDCofRecord(2, 1), 5);
  EXPECT_EQ(ReadIDCofRecord(14, 1), 3);
  EXPECT_EQ(Field(2, 5, 2), "5");
  EXPECT_EQ(Field(2, 5, 39), "F");
  EXPECT_EQ(Field(14, 3, 20), "c");
  EXPECT_EQ(Field(1, 0, 3), "1, 2, 2, 5, 14, 3");
  EXPECT_EQ(InsertRecordTxtField(2, 5, 39, "SEX", "M"), 5) << LastError();
  EXPECT_EQ(Field(2, 5, 39), "M");
  EXPECT_EQ(DeleteRecord(14, 3), 1) << LastError();
  EXPECT_EQ(CheckIfRecordTypeExists(14), 0);
  EXPECT_EQ(Field(1, 0, 3), "1, 1, 2, 5");
  // A new record takes the IDC after the largest one.
  EXPECT_EQ(InsertRecordTxtField(2, -1, 39, "SEX", "X"), 6) << LastError();
}

// CDATA sections are character data of the element that holds them, among its text; an edit elsewhere
// writes them back so that they read the same.
TEST_F(XmlReadForms, CdataInsideElementText) {
  const std::string xml = Package(Type1(ContentSummary({{14, "1"}})) +
                                  Record("itl:PackageFingerprintImageRecord", 14, "1",
                                         El("biom:FingerImpressionImage",
                                            El("biom:ImageCommentText", "a<![CDATA[<b> & ]]>c<![CDATA[]]>d"))));
  ASSERT_EQ(ReadXml(xml), 1) << LastError();
  EXPECT_EQ(Field(14, 1, 20), "a<b> & cd");
  ASSERT_EQ(InsertRecordTxtField(14, 1, 13, "FGP", "2"), 1) << LastError();
  ASSERT_EQ(ReadXml(HeldBytes()), 1) << LastError();
  EXPECT_EQ(Field(14, 1, 20), "a<b> & cd");
  EXPECT_EQ(Field(14, 1, 13), "2");
}

// Of the media elements a Type-20 or Type-21 record holds, the image is read before the audio and the audio
// before the video, whatever their order in the document.
TEST_F(XmlReadForms, MediaElementsReadImageThenAudioThenVideo) {
  const auto media = [](const char *name, const char *width, uint8_t byte) {
    return El(name, {PayloadElement({byte, byte, byte}), El("biom:ImageHorizontalLineLengthPixelQuantity", width)});
  };
  const struct {
    int type;
    const char *element;
    std::string content;
    const char *width;
    uint8_t byte;
  } cases[] = {
      {20, "itl:PackageSourceRepresentationRecord",
       media("biom:SourceVideo", "3", 3) + media("biom:SourceAudio", "2", 2) + media("biom:SourceImage", "1", 1), "1", 1},
      {20, "itl:PackageSourceRepresentationRecord", media("biom:SourceVideo", "3", 3) + media("biom:SourceAudio", "2", 2), "2", 2},
      {20, "itl:PackageSourceRepresentationRecord", media("biom:SourceVideo", "3", 3), "3", 3},
      {21, "itl:PackageAssociatedContextRecord",
       media("biom:ContextVideo", "3", 3) + media("biom:ContextAudio", "2", 2) + media("biom:ContextImage", "1", 1), "1", 1},
      {21, "itl:PackageAssociatedContextRecord", media("biom:ContextVideo", "3", 3) + media("biom:ContextAudio", "2", 2), "2", 2},
      {21, "itl:PackageAssociatedContextRecord", media("biom:ContextVideo", "3", 3), "3", 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type) + " expecting " + c.width);
    ASSERT_EQ(ReadRecords(Record(c.element, c.type, "1", c.content)), "ok") << LastError();
    EXPECT_EQ(Binary(c.type, 1), std::vector<uint8_t>(3, c.byte));
    if (c.type == 20) {
      EXPECT_EQ(Field(20, 1, 6), c.width);
    }
  }
}
