// Memory of XML reads and writes: the peak while reading stays in proportion to the document, a document
// that would pass the memory limit is refused with a message, and the writer refuses a document past its
// limit before making its bytes.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "common/capi_helpers.h"
#include "corvane.h"
#include "engine.h"
#include "xml/xml_builder.h"
#include "xml_write_dom.h"

using namespace xmltest;

namespace {

std::string EmptyMinutiaeRecords(int n) {
  std::string records;
  for (int k = 0; k < n; ++k) records += "<itl:PackageMinutiaeRecord/>";
  return Package(Type1(ContentSummary({})) + records);
}

std::string SmallTextRecords(int n) {
  std::string records;
  for (int k = 1; k <= n; ++k)
    records += Type2(std::to_string(k), El("int-i:RecordSubject", El("int-i:PersonSexCode", "M")));
  return Package(Type1(ContentSummary({})) + records);
}

// Growth of the bytes held (library and pugixml) at the read's peak, over what was held before it.
int64_t PeakGrowthOfRead(const std::vector<uint8_t> &bytes, int32_t &result) {
  const int64_t before = allochook::LiveBytes();
  allochook::ResetPeak();
  result = ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
  return allochook::PeakBytes() - before;
}

}  // namespace

TEST(XmlMemory, PeakFollowsTheDocumentNotTheRecordTypesFieldCount) {
  SetCorvaneErrorReportMode(0);
  const struct {
    const char *name;
    std::string xml;
    int type;
  } cases[] = {
      {"empty Type-9 records", EmptyMinutiaeRecords(10000), 9},
      {"small Type-2 records", SmallTextRecords(10000), 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ReadXml(Package(Type1(ContentSummary({})))), 1);  // what is built once per process, built
    ASSERT_EQ(ReadXml(c.type == 9 ? EmptyMinutiaeRecords(1) : SmallTextRecords(1)), 1);
    ASSERT_EQ(ReadXml(Package(Type1(ContentSummary({})))), 1);
    const std::vector<uint8_t> bytes(c.xml.begin(), c.xml.end());
    int32_t result = 0;
    const int64_t growth = PeakGrowthOfRead(bytes, result);
    ASSERT_EQ(result, 1) << nisttest::LastError();
    EXPECT_LE(growth, 64 * static_cast<int64_t>(bytes.size()) + (int64_t{16} << 20));
    EXPECT_EQ(ReadNumberOfRecords(c.type), 10000);
  }
  // What the records read as is what each reads as alone.
  EXPECT_EQ(Field(2, 7777, 39), "M");
  EXPECT_EQ(Field(2, 7777, 2), "7777");
}

TEST(XmlMemory, DocumentPastTheLimitIsRefusedWithAMessage) {
  SetCorvaneErrorReportMode(0);
  corvane::Engine &e = corvane::NIST;
  ASSERT_EQ(ReadXml(SmallTextRecords(3)), 1);
  const int64_t limit = e.XML_Memory_Limit;
  e.XML_Memory_Limit = 1 << 20;
  // Refused before the parse (the bytes alone), and after it (the records it holds).
  for (const std::string &xml : {EmptyMinutiaeRecords(20000), EmptyMinutiaeRecords(2500)}) {
    EXPECT_EQ(ReadXml(xml), 0);
    EXPECT_EQ(nisttest::LastError().rfind("Error: the XML transaction would take more memory than the limit of ", 0), 0u)
        << nisttest::LastError();
    EXPECT_EQ(ReadNumberOfRecords(2), 3);
    EXPECT_EQ(CheckIfRecordTypeExists(9), 0);
  }
  e.XML_Memory_Limit = limit;
  EXPECT_EQ(ReadXml(EmptyMinutiaeRecords(20000)), 1);
  EXPECT_EQ(ReadNumberOfRecords(9), 20000);
}

TEST(XmlMemory, WriterCountsTheBytesBeforeMakingThem) {
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(ReadXml(SmallTextRecords(2000)), 1);
  const pugi::xml_document &doc = *corvane::NIST.NIST_XML_Doc;
  corvane::ByteBlock whole;
  ASSERT_TRUE(corvane::SerialiseXmlDocument(doc, whole, UINT64_MAX));
  const uint64_t size = whole.size();
  // One byte short of the limit: refused, and the block never grew to the document's size.
  corvane::ByteBlock refused(16, 1);
  allochook::ResetPeak();
  const int64_t before = allochook::LiveBytes();
  EXPECT_FALSE(corvane::SerialiseXmlDocument(doc, refused, size - 1));
  EXPECT_LT(allochook::PeakBytes() - before, static_cast<int64_t>(size / 2));
  EXPECT_TRUE(refused.empty());
  corvane::ByteBlock exact;
  EXPECT_TRUE(corvane::SerialiseXmlDocument(doc, exact, size));
  EXPECT_EQ(exact, whole);
}

// Text between elements is a node of its own: a document of many elements each followed by a little text
// takes two nodes per '<', and the estimate must count them, or the read passes the limit it was let in by.
TEST(XmlMemory, TextBetweenElementsCountsInTheEstimate) {
  SetCorvaneErrorReportMode(0);
  corvane::Engine &e = corvane::NIST;
  std::string mixed;
  for (int k = 0; k < 100000; ++k) mixed += "<b/>y";
  const std::string xml = Package(Type1(ContentSummary({{2, "1"}})) + Type2("1", El("int-i:Unread", mixed)));
  const std::vector<uint8_t> bytes(xml.begin(), xml.end());
  ASSERT_EQ(ReadXml(SmallTextRecords(3)), 1);
  const int64_t limit = e.XML_Memory_Limit;
  e.XML_Memory_Limit = 10 << 20;
  int32_t result = 0;
  const int64_t peak = PeakGrowthOfRead(bytes, result);
  e.XML_Memory_Limit = limit;
  EXPECT_TRUE(result == 0 || peak <= (10 << 20)) << "read with a peak of " << peak << " bytes";
  EXPECT_EQ(ReadXml(xml), 1);  // within the usual limit
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
}

// A read whose parse runs out of memory at any of pugixml's allocations fails with the internal-failure message, as
// any other allocation failure does, keeps the held transaction and leaves no memory behind, in UTF-8 and in the
// encodings pugixml converts into a buffer of its own.
TEST(XmlMemory, AParseOutOfMemoryLeavesNothingBehind) {
  SetCorvaneErrorReportMode(0);
  const std::string held = SmallTextRecords(3);
  const std::string utf8 = SmallTextRecords(5);
  std::string utf16 = "\xFF\xFE";  // the same document in UTF-16LE, its characters all ASCII
  for (const char c : utf8) utf16 += std::string{c, '\0'};
  std::string latin1 = utf8;
  latin1.replace(0, latin1.find("?>") + 2, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  const std::string *documents[] = {&utf8, &utf16, &latin1};
  for (const std::string *doc : documents) {
    const auto bytes = reinterpret_cast<const uint8_t *>(doc->data());
    const auto size = static_cast<int32_t>(doc->size());
    bool read = false;
    for (int64_t n = 0; n < 64 && !read; ++n) {
      ASSERT_EQ(nisttest::Read(held), 1);
      ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t *>("<x"), 2), 0);  // the failure's message, made once
      const int64_t before = allochook::LiveBytes();
      allochook::FailPugiAfter(n);
      const int32_t result = ReadNISTFromMemory(bytes, size);
      const bool fired = allochook::PugiFired();
      allochook::FailPugiAfter(-1);
      if (!fired) {
        ASSERT_EQ(result, 1) << "allocation " << n;
        read = true;
        continue;
      }
      EXPECT_EQ(result, 0) << "allocation " << n;
      EXPECT_EQ(nisttest::LastError(), "Error: internal failure: std::bad_alloc") << "allocation " << n;
      EXPECT_EQ(allochook::LiveBytes(), before) << "allocation " << n << " of document " << doc->substr(0, 2);
      EXPECT_EQ(ReadNumberOfRecords(2), 3) << "allocation " << n;
    }
    EXPECT_TRUE(read);
  }
}

// A document whose bytes would pass the size limit is not handed out or written, and the message says so; a
// text converted to UTF-8 that alone passes the memory limit is refused before it is made.
TEST(XmlMemory, SizeLimitsAreReportedAsSuch) {
  SetCorvaneErrorReportMode(0);
  corvane::Engine &e = corvane::NIST;
  ASSERT_EQ(ReadXml(SmallTextRecords(20)), 1);
  const int64_t size = ReadSizeOfNISTByteArray();
  const int64_t sizeLimit = e.XML_Size_Limit;
  e.XML_Size_Limit = size - 1;
  e.Buffer_Length_XML = 0;  // made again at the next request
  const std::string path = testing::TempDir() + "size-limit.xml";
  EXPECT_EQ(WriteNISTToFile(path.c_str()), 0);
  EXPECT_EQ(nisttest::LastError(), "Error: the XML document would pass the size limit of " + std::to_string(size - 1) + " bytes.");
  EXPECT_EQ(ReadNISTByteArray(), nullptr);
  e.XML_Size_Limit = size;
  EXPECT_EQ(WriteNISTToFile(path.c_str()), 1) << nisttest::LastError();
  e.XML_Size_Limit = sizeLimit;

  // windows-1252 bytes 0x80 become three bytes each.
  std::string wide = Package(Type1(ContentSummary({})) + Type2("1", El("int-i:RecordSubject", El("int-i:PersonAliases", std::string(400000, '\x80')))));
  wide.replace(0, wide.find("?>") + 2, "<?xml version=\"1.0\" encoding=\"windows-1252\"?>");
  const int64_t memoryLimit = e.XML_Memory_Limit;
  e.XML_Memory_Limit = 1 << 20;
  EXPECT_EQ(ReadXml(wide), 0);
  EXPECT_EQ(nisttest::LastError(), "Error: the XML transaction would take more memory than the limit of 1048576 bytes.");
  e.XML_Memory_Limit = memoryLimit;
  EXPECT_EQ(ReadNumberOfRecords(2), 20);
  ASSERT_EQ(ReadXml(wide), 1) << nisttest::LastError();
  EXPECT_EQ(Field(2, 1, 34), [] {
    std::string euros;
    for (int k = 0; k < 400000; ++k) euros += "\xE2\x82\xAC";
    return euros;
  }());
}
