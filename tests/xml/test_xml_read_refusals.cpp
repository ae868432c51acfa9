// Documents the XML reader refuses: well-formed XML that is no transaction, and text holding characters that
// XML 1.0 forbids. A refusal leaves the held transaction answering as before; what a strict parser accepts,
// and the flaws that stored files are known to carry, still read.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/strict_xml.h"
#include "xml_builder.h"

using namespace xmltest;
using nisttest::LastError;

namespace {

constexpr const char *kItl = "http://biometrics.nist.gov/standard/2011";

// A transaction whose Type-2 record holds `aliases` as written (markup, references and raw bytes alike).
std::string WithAliases(const std::string &aliases, const std::string &attributes = "") {
  return Package(Type1(ContentSummary({{2, "1"}})) +
                 Type2("1", El("int-i:RecordSubject", "<int-i:PersonAliases" + attributes + ">" + aliases +
                                                          "</int-i:PersonAliases>" + El("int-i:PersonSexCode", "M"))));
}

std::string Utf16Le(const std::string &ascii) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii) out += std::string{c, '\0'};
  return out;
}

struct Hostile {
  const char *what;
  std::string xml;
  bool strictAccepts = false;  // well formed, but refused all the same
};

// Well formed, but no transaction: the root is not the package, or the package lacks its Type-1 record.
std::vector<Hostile> NotTransactions() {
  const std::string type1 = Type1(ContentSummary({}));
  return {
      {"a lone element", "<a/>"},
      {"an empty package", Package("")},
      {"a package without its Type-1 record", Package(Type2("1", El("int-i:RecordSubject", El("int-i:PersonSexCode", "F"))))},
      {"a Type-1 record below another record", Package(El("itl:PackageDescriptiveTextRecord", type1))},
      {"the package under another prefix",
       std::string("<?xml version=\"1.0\"?><p:NISTBiometricInformationExchangePackage xmlns:p=\"") + kItl +
           "\" xmlns:itl=\"" + kItl + "\" xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\">" + type1 +
           "</p:NISTBiometricInformationExchangePackage>"},
      {"a schema", std::string("<?xml version=\"1.0\"?><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                               "targetNamespace=\"") + kItl + "\"><xs:element name=\"NISTBiometricInformationExchangePackage\"/></xs:schema>"},
      {"an HTML page holding a Type-1 record",
       std::string("<html><head><title>NIST</title></head><body><itl:PackageInformationRecord xmlns:itl=\"") + kItl +
           "\" xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\"><biom:RecordCategoryCode>1</biom:RecordCategoryCode>"
           "</itl:PackageInformationRecord></body></html>"},
  };
}

// Transactions but for one character that XML 1.0 forbids, written or referenced.
std::vector<Hostile> ForbiddenCharacters() {
  return {
      {"a reference to U+0001", WithAliases("a&#1;b")},
      {"a reference to U+0000", WithAliases("a&#0;b")},
      {"a reference to U+001F in hexadecimal", WithAliases("&#x1F;")},
      {"a reference to U+FFFE", WithAliases("&#xFFFE;")},
      {"a reference to U+FFFF", WithAliases("&#65535;")},
      {"a reference to a surrogate", WithAliases("&#xD800;")},
      {"a reference past Unicode", WithAliases("&#x110000;")},
      {"a reference that is LF modulo 2^32", WithAliases("&#4294967306;")},
      {"a reference in an attribute value", WithAliases("x", " note=\"&#2;\"")},
      {"a raw U+0001", WithAliases("a\x01" "b")},
      {"a raw NUL", WithAliases(std::string("a\0b", 3))},
      {"a raw U+001F in an attribute value", WithAliases("x", " note=\"\x1F\"")},
      {"a raw vertical tab in a comment", WithAliases("x<!-- \x0B -->")},
      {"a lone continuation byte", WithAliases("a\x80" "b")},
      {"a sequence cut short", WithAliases("a\xC3")},
      {"an overlong slash", WithAliases("\xC0\xAF")},
      {"an overlong three-byte form", WithAliases("\xE0\x80\xAF")},
      {"an encoded surrogate", WithAliases("\xED\xA0\x80")},
      {"a four-byte form past Unicode", WithAliases("\xF4\x90\x80\x80")},
      {"a five-byte form", WithAliases("\xF8\x88\x80\x80\x80")},
      {"a raw U+FFFE", WithAliases("\xEF\xBF\xBE")},
      {"a raw U+FFFF", WithAliases("\xEF\xBF\xBF")},
      {"a byte that is no UTF-8 in an element name", WithAliases("<int-i:X\xFF>y</int-i:X\xFF>")},
      {"a lone surrogate in UTF-16", [] {
         std::string xml = Utf16Le(WithAliases("ab"));
         const size_t at = xml.find(std::string("a\0b\0", 4));
         return xml.replace(at, 2, "\x00\xD8", 2);
       }()},
      {"U+0001 in windows-1252",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + WithAliases("\xE9\x01").substr(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>").size())},
  };
}

// Markup a document may not hold, or that the reader could not keep: content beside the package, references
// to entities other than the five predefined ones (an entity a DTD declares would be read as literal text),
// and names holding characters that XML forbids in names.
std::vector<Hostile> RefusedMarkup() {
  const std::string held = WithAliases("a");
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string body = held.substr(declaration.size());
  const std::string tcn = Package(Type1(El("biom:TransactionControlIdentification", Id("&tcn;")) + ContentSummary({})));
  return {
      {"two packages back to back", held + held},
      {"a package after the package", held + body},
      {"an element after the package", held + "<x/>"},
      {"a character after the package", held + "x"},
      {"text before the package", declaration + "x" + body},
      {"a CDATA section after the package", held + "<![CDATA[x]]>"},
      {"an entity a DTD declares",
       declaration + "<!DOCTYPE itl:NISTBiometricInformationExchangePackage [<!ENTITY tcn \"TCN-1\">]>\n" +
           tcn.substr(declaration.size()),
       true},
      {"an undeclared entity in text", WithAliases("a&nbsp;b")},
      {"an undeclared entity in an attribute value", WithAliases("x", " note=\"&tcn;\"")},
      {"a predefined entity's name in capitals", WithAliases("&AMP;")},
      {"a multiplication sign in an element name", WithAliases("<int-i:X\xC3\x97Y>y</int-i:X\xC3\x97Y>")},
      {"a middle dot starting an attribute name", WithAliases("x", " \xC2\xB7note=\"1\"")},
      {"an en quad in an attribute name", WithAliases("x", " no\xE2\x80\x80te=\"1\"")},
  };
}

// Declarations, document types and processing instructions that stand where XML allows none, or are written as
// XML does not allow them: what they declare would not be what is read.
std::vector<Hostile> RefusedPrologs() {
  const std::string held = WithAliases("a");
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string body = held.substr(declaration.size());
  const std::string doctype = "<!DOCTYPE itl:NISTBiometricInformationExchangePackage>\n";
  auto declared = [&](const std::string &pseudoAttributes) { return "<?xml" + pseudoAttributes + "?>\n" + body; };
  return {
      {"a declaration after a comment", "<!-- made today -->\n" + held},
      {"a declaration after a processing instruction", "<?tool run?>\n" + held},
      {"a declaration after the document type", doctype + held},
      {"two declarations", declaration + held},
      {"a declaration after the package", held + "<?xml version=\"1.0\"?>"},
      {"a declaration inside the package", WithAliases("a<?xml version=\"1.0\"?>")},
      {"a declaration named in capitals", declared(" version=\"1.0\"").replace(0, 5, "<?XML")},
      {"a processing instruction named xml in mixed case", WithAliases("a<?Xml note?>")},
      {"a document type after the package", held + "\n" + doctype},
      {"two document types", declaration + doctype + doctype + body},
      {"version 2.0", declared(" version=\"2.0\" encoding=\"UTF-8\"")},
      {"standalone maybe", declared(" version=\"1.0\" standalone=\"maybe\"")},
      {"a declaration without a version", declared(" encoding=\"UTF-8\"")},
      {"a version that is no number", declared(" version=\"1.0x\"")},
      {"an unknown pseudo-attribute", declared(" version=\"1.0\" note=\"x\"")},
      {"standalone before the encoding", declared(" version=\"1.0\" standalone=\"no\" encoding=\"UTF-8\"")},
      {"pseudo-attributes with no blank between", declared(" version=\"1.0\"encoding=\"UTF-8\"")},
      {"quotes that do not match", declared(" version=\"1.0'")},
      {"an empty declaration", declared("")},
      {"a processing instruction whose target XML forbids", WithAliases("a<?\xC3\x97tool run?>")},
      {"such a processing instruction beside the package", held + "\n<?\xC3\x97tool run?>"},
      {"a processing instruction with no blank after its target", WithAliases("a<?tool\"run\"?>")},
  };
}

class XmlReadRefusals : public testing::Test {
 protected:
  void SetUp() override { SetCorvaneErrorReportMode(0); }
};

// The held transaction (with an edit not yet written out) and what it answers.
const std::string kHeld = Package(Type1(ContentSummary({{2, "1"}})) + Type2("1", El("int-i:RecordSubject", El("int-i:PersonSexCode", "F"))));

std::string HeldAnswers() {
  const uint8_t *bytes = ReadNISTByteArray();
  const int32_t size = ReadSizeOfNISTByteArray();
  return Field(1, 0, 3) + "|" + Field(2, 1, 39) + "|" + std::to_string(ReadNumberOfRecords(2)) + "|" +
         (bytes ? std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(size)) : "<nil>");
}

// The held document as written out.
std::string Written() {
  const uint8_t *bytes = ReadNISTByteArray();
  return bytes ? std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(ReadSizeOfNISTByteArray())) : "";
}

void ExpectRefusedKeepingTheHeldTransaction(const std::string &xml) {
  ASSERT_EQ(ReadXml(kHeld), 1) << LastError();
  ASSERT_EQ(InsertRecordTxtField(2, 1, 39, "", "X"), 1) << LastError();
  const std::string before = HeldAnswers();
  EXPECT_EQ(ReadXml(xml), 0);
  EXPECT_EQ(LastError(), nisttest::kNotNist);
  EXPECT_EQ(HeldAnswers(), before);
  EXPECT_EQ(Field(2, 1, 39), "X");
}

std::string FileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

std::vector<std::string> FilesIn(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *d = opendir(folder.c_str())) {
    while (const dirent *e = readdir(d))
      if (std::string(e->d_name).ends_with(".xml")) names.push_back(folder + "/" + e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The seeds of the XML fuzz target that are refused though well formed: no transaction, or markup the reader
// could not keep.
bool WellFormedRefusedSeed(const std::string &path) {
  return path.find("/not_a_transaction_") != std::string::npos || path.find("/refused_markup_") != std::string::npos;
}

// Documents that read, flaws and all: their texts in Type-2 aliases (2.034).
struct Tolerable {
  const char *what;
  std::string xml;
  std::string aliases;
  bool strictAccepts = true;  // else a flaw docs/xml.md lists as read though a strict parser refuses it
};

// Flaws that stored files carry and that change no text read, references that stand for allowed characters,
// references in comments and CDATA sections, which are plain text there, and names past ASCII that XML allows.
std::vector<Tolerable> TolerableDocuments() {
  std::string undeclared = WithAliases("a");
  const std::string binding = " xmlns:int-i=\"http://interpol.gov/int-i/1.0\"";
  undeclared.erase(undeclared.find(binding), binding.size());
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string body = WithAliases("a").substr(declaration.size());
  return {
      {"an undeclared int-i prefix", undeclared, "a"},
      {"a duplicate attribute", WithAliases("a", " note=\"1\" note=\"2\""), "a", false},
      {"two hyphens in a comment", WithAliases("a<!-- a -- b -->b"), "ab", false},
      {"a comment ending in a hyphen", WithAliases("a<!-- a --->b"), "ab", false},
      {"processing instructions beside the package and inside it",
       declaration + "<?tool run?>\n" + WithAliases("a<?tool step=\"2\"?>b<?\xC3\x89t\xC2\xB7 x?>").substr(declaration.size()) +
           "\n<?tool done?>",
       "ab"},
      {"a document type before the package", declaration + "<!-- made today -->\n<!DOCTYPE itl:NISTBiometricInformationExchangePackage>\n" + body, "a"},
      {"a document type whose internal subset does not parse", declaration + "<!DOCTYPE p [ not a declaration ]>\n" + body, "a", false},
      {"version 1.1, standalone", "<?xml version='1.1' encoding='UTF-8' standalone='yes' ?>\n" + body, "a"},
      {"blanks before the declaration", "\xEF\xBB\xBF\n  " + WithAliases("a"), "a", false},
      {"a less-than sign in an attribute value", WithAliases("a", " note=\"a<b\""), "a", false},
      {"]]> in text", WithAliases("a]]>b"), "a]]>b", false},
      {"references without a semicolon", WithAliases("&amp &lt;&gt &#65 &#x41"), "&amp <&gt &#65 &#x41", false},
      {"forbidden references in a comment", WithAliases("a<!-- &#1; &#0; &tcn; -->b"), "ab"},
      {"forbidden references in a CDATA section", WithAliases("<![CDATA[&#0;&#xFFFE;&tcn;]]>"), "&#0;&#xFFFE;&tcn;"},
      {"allowed references", WithAliases("&#9;&#xA;&#xD;&#65;&#x20AC;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;"),
       "\t\n\rA\xE2\x82\xAC\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"the predefined entities", WithAliases("&lt;&gt;&amp;&apos;&quot;", " note=\"&lt;&amp;&quot;\""), "<>&'\""},
      {"references the parser keeps as text", WithAliases("&#;&#x;&#12a;"), "&#;&#x;&#12a;", false},
      {"ampersands that start no reference", WithAliases("a & b &c=2 &d &1;", " href=\"?a=1&b=2\""), "a & b &c=2 &d &1;", false},
      {"names past ASCII", WithAliases("<int-i:\xC3\x89t\xC2\xB7\xCC\x80>x</int-i:\xC3\x89t\xC2\xB7\xCC\x80>", " \xD7\xA1=\"1\""), "x"},
      {"UTF-16 declared over 8-bit text", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + WithAliases("\xC3\xA9").substr(38), "\xC3\xA9", false},
  };
}

}  // namespace

TEST_F(XmlReadRefusals, DocumentsThatAreNoTransactionAreRefused) {
  for (const Hostile &h : NotTransactions()) {
    SCOPED_TRACE(h.what);
    ExpectRefusedKeepingTheHeldTransaction(h.xml);
    // They are well formed: the refusal is the reader's, not the parser's.
    const int xmllint = nisttest::XmllintStatus(h.xml);
    if (xmllint >= 0) {
      EXPECT_EQ(xmllint, 0);
    }
  }
}

// Refused as a strict parser refuses them, but for an entity a DTD declares, which would be read as literal
// text.
TEST_F(XmlReadRefusals, ForbiddenCharactersAndMarkupAreRefusedAsAStrictParserRefusesThem) {
  const bool xmllint = nisttest::XmllintStatus("<a/>") == 0;
  for (const auto &table : {ForbiddenCharacters(), RefusedMarkup(), RefusedPrologs()}) {
    for (const Hostile &h : table) {
      SCOPED_TRACE(h.what);
      ExpectRefusedKeepingTheHeldTransaction(h.xml);
      if (xmllint) {
        EXPECT_EQ(nisttest::XmllintStatus(h.xml) == 0, h.strictAccepts);
      }
    }
  }
  if (!xmllint) GTEST_SKIP() << "xmllint not installed: the refusals were not judged against it";
}

// What reads though a strict parser refuses it is what docs/xml.md lists, each class marked in the table.
TEST_F(XmlReadRefusals, TolerableFlawsAndAllowedReferencesStillRead) {
  const bool xmllint = nisttest::XmllintStatus("<a/>") == 0;
  for (const Tolerable &c : TolerableDocuments()) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ReadXml(c.xml), 1) << LastError();
    EXPECT_EQ(Field(2, 1, 34), c.aliases);
    EXPECT_EQ(Field(2, 1, 39), "M");
    if (xmllint) {
      EXPECT_EQ(nisttest::XmllintStatus(c.xml) == 0, c.strictAccepts);
    }
  }
  if (!xmllint) GTEST_SKIP() << "xmllint not installed: the flaws were not judged against it";
}

// A declaration after blanks (a file named .xml, read from disk) still tells the encoding: "\xE9" in
// windows-1252 is U+00E9.
TEST_F(XmlReadRefusals, BlanksBeforeTheDeclarationKeepItsEncoding) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string body = WithAliases("caf\xE9").substr(declaration.size());
  char name[] = "/tmp/corvane-blanks-XXXXXX.xml";
  const int fd = mkstemps(name, 4);
  ASSERT_GE(fd, 0);
  close(fd);
  for (const std::string &blanks : {std::string(), std::string("\n"), std::string(" \t\r\n ")}) {
    SCOPED_TRACE(testing::PrintToString(blanks));
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        << blanks + "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n" + body;
    ASSERT_EQ(ReadNISTFromFile(name), 1) << LastError();
    EXPECT_EQ(Field(2, 1, 34), "caf\xC3\xA9");
  }
  std::remove(name);
}

// A name reads where a strict parser finds it an XML name: characters at the edges of the ranges that names
// may start with or hold, first and later in element and attribute names.
TEST_F(XmlReadRefusals, NamesReadAsAStrictParserReadsThem) {
  if (nisttest::XmllintStatus("<a/>") != 0) GTEST_SKIP() << "xmllint not installed";
  const char *characters[] = {
      "\xC2\xB7",         "\xC3\x80",         "\xC3\x97",         "\xC3\xB7",         "\xCB\xBF",
      "\xCC\x80",         "\xCD\xBE",         "\xCD\xBF",         "\xE2\x80\x80",     "\xE2\x80\x8C",
      "\xE2\x80\xBF",     "\xE2\x81\xB0",     "\xE2\x86\x90",     "\xE3\x80\x80",     "\xE3\x80\x81",
      "\xEE\x80\x80",     "\xEF\xA4\x80",     "\xEF\xB7\x90",     "\xEF\xBF\xBD",     "\xF0\x90\x80\x80",
      "\xF3\xAF\xBF\xBF", "\xF3\xB0\x80\x80",
  };
  for (const char *c : characters) {
    for (const std::string &name : {std::string(c) + "n", "n" + std::string(c)}) {
      SCOPED_TRACE(testing::PrintToString(name));
      for (const std::string &xml : {WithAliases("<" + name + ">x</" + name + ">"), WithAliases("x", " " + name + "=\"1\"")}) {
        const bool strict = nisttest::XmllintStatus(xml) == 0;
        EXPECT_EQ(ReadXml(xml), strict ? 1 : 0) << xml.substr(xml.find("<int-i:PersonAliases"));
      }
    }
  }
}

// Every document the reader accepts, written back with no edit, is one a strict parser accepts, and reads and
// writes back the same: the documents of the tables above, the shared samples and the fuzz target's seeds.
TEST_F(XmlReadRefusals, AcceptedDocumentsWriteBackWellFormed) {
  if (nisttest::XmllintStatus("<a/>") != 0) GTEST_SKIP() << "xmllint not installed";
  std::vector<std::pair<std::string, std::string>> documents;
  for (const auto &table : {NotTransactions(), ForbiddenCharacters(), RefusedMarkup(), RefusedPrologs()})
    for (const Hostile &h : table) documents.emplace_back(h.what, h.xml);
  for (const Tolerable &t : TolerableDocuments()) documents.emplace_back(t.what, t.xml);
  std::vector<std::string> files = FilesIn(std::string(CORVANE_TESTDATA_DIR) + "/xml");
  for (const std::string &seed : FilesIn(CORVANE_XML_SEEDS_DIR)) files.push_back(seed);
  for (const std::string &path : files) documents.emplace_back(path, FileText(path));
  int written = 0;
  for (const auto &[what, xml] : documents) {
    SCOPED_TRACE(what);
    if (ReadXml(xml) != 1) continue;
    const std::string bytes = Written();
    EXPECT_EQ(nisttest::XmllintStatus(bytes), 0) << bytes;
    ASSERT_EQ(ReadXml(bytes), 1) << LastError();
    EXPECT_EQ(Written(), bytes);
    ++written;
  }
  EXPECT_GE(written, 15);
}

// Of an attribute written twice the first value is kept; a comment keeps its text with blanks between its
// hyphens.
TEST_F(XmlReadRefusals, DuplicateAttributesAndCommentHyphensAreWrittenWellFormed) {
  std::string attributes;
  for (int k = 0; k < 40; ++k) attributes += " n" + std::to_string(k % 20) + "=\"" + std::to_string(k) + "\"";
  ASSERT_EQ(ReadXml(WithAliases("a<!--a--b---c--->b<!---->", " note=\"1\" note=\"2\"" + attributes)), 1) << LastError();
  const std::string bytes = Written();
  std::string expected = " note=\"1\"";
  for (int k = 0; k < 20; ++k) expected += " n" + std::to_string(k) + "=\"" + std::to_string(k) + "\"";
  EXPECT_NE(bytes.find("<int-i:PersonAliases" + expected + ">a<!--a- -b- - -c- -->b<!---->"), std::string::npos)
      << bytes;
}

// Every sample transaction that xmllint accepts reads: the shared samples and the XML fuzz target's seeds.
TEST_F(XmlReadRefusals, SamplesAStrictParserAcceptsStillRead) {
  if (nisttest::XmllintStatus("<a/>") != 0) GTEST_SKIP() << "xmllint not installed";
  std::vector<std::string> files = FilesIn(std::string(CORVANE_TESTDATA_DIR) + "/xml");
  ASSERT_FALSE(files.empty()) << "samples missing: " << CORVANE_TESTDATA_DIR << "/xml";
  for (const std::string &seed : FilesIn(CORVANE_XML_SEEDS_DIR))
    if (!WellFormedRefusedSeed(seed)) files.push_back(seed);
  int read = 0;
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    const std::string xml = FileText(path);
    if (nisttest::XmllintStatus(xml) != 0) continue;
    EXPECT_EQ(ReadXml(xml), 1) << LastError();
    ++read;
  }
  EXPECT_GE(read, 3);
}

// The character checks look at sixteen bytes at a time: a character, allowed or not, reads or refuses the
// same wherever it falls among them.
TEST_F(XmlReadRefusals, CharactersAtEveryOffsetReadOrRefuse) {
  const std::string allowed[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\tT", "&#x20AC;"};
  const std::string forbidden[] = {"\x01", "\x80", "\xE2\x82", "\xED\xBF\xBF", "&#2;"};
  for (size_t shift = 0; shift < 40; ++shift) {
    const std::string pad(shift, 'p');
    for (const std::string &c : allowed) {
      SCOPED_TRACE("allowed " + std::to_string(shift));
      ASSERT_EQ(ReadXml(WithAliases(pad + c + pad + c)), 1) << LastError();
      const std::string read = c == "&#x20AC;" ? "\xE2\x82\xAC" : c;
      EXPECT_EQ(Field(2, 1, 34), pad + read + pad + read);
    }
    for (const std::string &c : forbidden) {
      SCOPED_TRACE("forbidden " + std::to_string(shift));
      EXPECT_EQ(ReadXml(WithAliases(pad + c + pad)), 0);
    }
  }
}

// The XML fuzz target starts from every document of the two tables above.
TEST_F(XmlReadRefusals, FuzzSeedsHoldTheRefusedDocuments) {
  std::vector<std::string> seeds;
  for (const std::string &path : FilesIn(CORVANE_XML_SEEDS_DIR)) seeds.push_back(FileText(path));
  for (const auto &table : {NotTransactions(), ForbiddenCharacters(), RefusedMarkup(), RefusedPrologs()})
    for (const Hostile &h : table)
      EXPECT_NE(std::find(seeds.begin(), seeds.end(), h.xml), seeds.end()) << "no seed holds " << h.what;
}
