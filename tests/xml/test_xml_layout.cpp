// The written layout of documents that the indentation rules do not fit: empty elements among text, and
// nesting far deeper than any record needs.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

#include "common/capi_helpers.h"
#include "xml/xml_builder.h"
#include "xml/xml_edit_helpers.h"

using namespace xmltest;

namespace {

std::string RawHeldBytes() {
  const uint8_t *bytes = ReadNISTByteArray();
  return bytes ? std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(ReadSizeOfNISTByteArray())) : "";
}

// Reads `xml`, and returns the held document's bytes after checking that they parse and that reading them
// and writing them again gives the same bytes. Documents nested deeper than the strict parser's default
// limit are parsed by pugixml alone.
std::string Rewritten(const std::string &xml, bool deep = false) {
  EXPECT_EQ(ReadXml(xml), 1) << nisttest::LastError();
  const std::string written = deep ? RawHeldBytes() : HeldBytes();
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(written.data(), written.size());
  EXPECT_TRUE(parsed) << parsed.description() << " at " << parsed.offset;
  EXPECT_EQ(nisttest::Read(written), 1);
  EXPECT_EQ(RawHeldBytes(), written);
  return written;
}

std::string WithDetail(const std::string &detail) {
  return Package(Type1(ContentSummary({{2, "1"}})) + Type2("1", detail));
}

}  // namespace

TEST(XmlLayout, EmptyElementsAmongTextKeepTheirEndTags) {
  SetCorvaneErrorReportMode(0);
  const struct {
    std::string in, out;
  } cases[] = {
      {"<a>2<x/></a>", "<a>2<x></x></a>"},
      {"<a><x/>2</a>", "<a><x></x>2</a>"},
      {"<a>2<x><y/></x>3<z/></a>", "<a>2<x><y></y></x>3<z></z></a>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    const std::string written = Rewritten(WithDetail(El("int-i:RecordSubject", c.in)));
    EXPECT_NE(written.find(c.out), std::string::npos) << written;
  }
}

TEST(XmlLayout, DeepNestingStaysNearTheDocumentsSize) {
  SetCorvaneErrorReportMode(0);
  constexpr int kDepth = 10000;
  auto chain = [](const std::string &name, const std::string &text) {
    std::string open, close;
    for (int i = 0; i < kDepth; ++i) {
      open += "<" + name + ">";
      close += "</" + name + ">";
    }
    return open + text + close;
  };
  const std::string nested = chain("a", "2");
  const std::string wide = chain("b", "");  // a deep chain of empty elements too
  for (const std::string &inner : {nested, wide}) {
    const std::string xml = WithDetail(El("int-i:RecordSubject", inner));
    const std::string written = Rewritten(xml, true);
    EXPECT_LE(written.size(), 4 * xml.size());
    EXPECT_NE(written.find(inner.substr(0, 300)), std::string::npos);
  }
  EXPECT_EQ(Field(2, 1, 2), "1");
}
