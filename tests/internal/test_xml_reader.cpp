// The XML reader's internals: base64 payloads, the Type-1 content summary's largest IDC, the re-read that
// keeps record objects, and a read that fails on an allocation.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "base64.h"
#include "base64_encode.h"
#include "common/capi_helpers.h"
#include "common/tool_files.h"
#include "corvane.h"
#include "engine.h"
#include "wsq/wsq.h"
#include "xml/xml_builder.h"
#include "xml_reader.h"

using namespace xmltest;

namespace {

std::vector<uint8_t> Bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

constexpr const char *kFingerprint = "itl:PackageFingerprintImageRecord";

std::string FingerprintRecord(const std::string &idc, const std::string &payload) {
  return Record(kFingerprint, 14, idc, El("biom:FingerImpressionImage", El("nc:BinaryBase64Object", payload)));
}

}  // namespace

TEST(XmlBase64, EdgeCases) {
  struct Case {
    std::string text;
    corvane::Base64Result result;
    std::string bytes;
  };
  using R = corvane::Base64Result;
  const std::vector<Case> cases = {
      {"", R::Empty, ""},
      {"QUJD", R::Decoded, "ABC"},
      {"QUI", R::Decoded, "AB"},            // an unpadded last group
      {"QUI=", R::Decoded, "AB"},
      {"QUI\n", R::Decoded, "AB"},          // decided by the alphabet characters alone
      {"QQ", R::Decoded, "A"},
      {"QQ==", R::Decoded, "A"},
      {"QUJD\nREVG\r\n R0g=", R::Decoded, "ABCDEFGH"},
      {"QUJD=REVG", R::Decoded, "ABC"},     // decoding ends at the first padding character
      {" Q U J D ", R::Decoded, "ABC"},
      {"====", R::Failed, ""},
      {"Q", R::Failed, ""},                 // one character left over
      {"QUJDR", R::Failed, ""},
      {"\n\t ", R::Failed, ""},
      {"%%%%", R::Failed, ""},
      {"////", R::Decoded, "\xff\xff\xff"},
      {"++++", R::Decoded, "\xfb\xef\xbe"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    corvane::ByteBlock out(3, 1);
    EXPECT_EQ(corvane::DecodeBase64ToStream(out, c.text), c.result);
    corvane::ByteBlock fromCString(3, 1);
    EXPECT_EQ(corvane::DecodeBase64CString(fromCString, c.text.c_str()), c.result);
    EXPECT_EQ(fromCString, out);
    if (c.result == R::Failed) {
      EXPECT_TRUE(out.empty());
      EXPECT_EQ(corvane::Base64DecodedSize(c.text), -1);
      continue;
    }
    ASSERT_EQ(out.size(), c.bytes.size() + 1);  // the bytes and one zero byte
    EXPECT_EQ(std::string(out.begin(), out.end() - 1), c.bytes);
    EXPECT_EQ(out.back(), 0);
    EXPECT_EQ(corvane::Base64DecodedSize(c.text), static_cast<int64_t>(c.bytes.size()));
  }
  // Every length and every break position against the test's own encoder.
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 97 + 13);
  for (size_t n = 1; n < data.size(); n += 7) {
    const std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<long>(n));
    std::string text = Base64(part);
    text.insert(n % text.size(), "\n ");
    corvane::ByteBlock out;
    ASSERT_EQ(corvane::DecodeBase64ToStream(out, text), R::Decoded) << n;
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), part) << n;
  }
  // Lines of the widths encoders write, with their breaks and indentation.
  std::vector<uint8_t> image(2000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 131 + 7);
  const std::string plain = Base64(image);
  for (const size_t width : {size_t{64}, size_t{76}, size_t{77}})
    for (const std::string &brk : {std::string("\n"), std::string("\r\n"), std::string("\n      "), "\n" + std::string(40, ' ')}) {
      std::string text;
      for (size_t i = 0; i < plain.size(); i += width) text += plain.substr(i, width) + brk;
      corvane::ByteBlock out;
      ASSERT_EQ(corvane::DecodeBase64ToStream(out, text), R::Decoded) << width;
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), image) << width;
    }
}

// Every byte outside the alphabet, at any place in a run of characters, is passed over: the text decodes as
// it does without it.
TEST(XmlBase64, EveryOtherByteIsPassedOver) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> data(120);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 59 + 7);
  const std::string text = Base64(data);
  for (int c = 0; c < 256; ++c) {
    if (c == '=' || kAlphabet.find(static_cast<char>(c)) != std::string::npos) continue;
    for (size_t at : {size_t{0}, size_t{5}, size_t{15}, size_t{16}, size_t{37}, size_t{100}}) {
      std::string noisy = text;
      noisy.insert(at, 1, static_cast<char>(c));
      corvane::ByteBlock out;
      ASSERT_EQ(corvane::DecodeBase64ToStream(out, noisy), corvane::Base64Result::Decoded) << c << " at " << at;
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), data) << c << " at " << at;
    }
  }
}

// Long texts decode the same whichever vector steps the processor offers: lines of either break, bytes
// outside the alphabet scattered anywhere (within groups too, and in long runs), and every last group.
TEST(XmlBase64, EveryVectorWidthDecodesLongTexts) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string outside;
  for (int c = 0; c < 256; ++c)
    if (c != '=' && kAlphabet.find(static_cast<char>(c)) == std::string::npos) outside += static_cast<char>(c);
  struct Restore {
    ~Restore() { corvane::SetBase64VectorLimit(4); }
  } restore;
  for (const size_t size : {size_t{30000}, size_t{30001}, size_t{30002}}) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 131 + i / 7);
    const std::string plain = Base64(data);
    std::vector<std::string> texts;
    for (const std::string brk : {"\n", "\r\n    "}) {
      std::string lines;
      for (size_t i = 0; i < plain.size(); i += 76) lines += plain.substr(i, 76) + brk;
      texts.push_back(lines);
    }
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    std::string noisy;
    for (const char c : plain) {
      noisy += c;
      if (next() % 23 == 0) noisy.append(next() % 3 == 0 ? 70 + next() % 60 : 1, outside[next() % outside.size()]);
    }
    texts.push_back(noisy);
    for (int limit = 0; limit <= 4; ++limit) {
      corvane::SetBase64VectorLimit(limit);
      for (size_t t = 0; t < texts.size(); ++t) {
        SCOPED_TRACE("size " + std::to_string(size) + ", limit " + std::to_string(limit) + ", text " + std::to_string(t));
        corvane::ByteBlock out;
        ASSERT_EQ(corvane::DecodeBase64ToStream(out, texts[t]), corvane::Base64Result::Decoded);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), data);
        EXPECT_EQ(out.back(), 0);
        // One alphabet character more leaves a group of one: no payload.
        EXPECT_EQ(corvane::DecodeBase64ToStream(out, texts[t] + (plain.back() == '=' ? "" : "A")),
                  plain.back() == '=' ? corvane::Base64Result::Decoded : corvane::Base64Result::Failed);
      }
    }
  }
}

// Bytes encode as coreutils' base64 encodes them whichever vector steps the processor offers: every length
// around the 24-byte steps and the 28 bytes a step reads, and long blocks ending in each remainder.
TEST(XmlBase64, EveryVectorWidthEncodesAsTheBase64Tool) {
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::vector<std::vector<uint8_t>> blocks;
  for (size_t size = 0; size <= 80; ++size) blocks.emplace_back(size);
  for (const size_t size : {size_t{30000}, size_t{30001}, size_t{30002}}) blocks.emplace_back(size);
  uint32_t seed = 777;
  for (auto &block : blocks)
    for (uint8_t &b : block) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  blocks[80].assign(80, 0xFF);  // every value 63
  std::string command = "cd " + dir.file("") + " && for i in $(seq 0 " + std::to_string(blocks.size() - 1) +
                        "); do base64 -w0 block$i > text$i || exit 1; done";
  for (size_t i = 0; i < blocks.size(); ++i) ASSERT_TRUE(oracle::WriteFile(dir.file("block" + std::to_string(i)), blocks[i]));
  ASSERT_TRUE(oracle::Run(command)) << "base64 (coreutils) failed";
  struct Restore {
    ~Restore() { corvane::SetBase64VectorLimit(4); }
  } restore;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::vector<uint8_t> text = oracle::ReadFile(dir.file("text" + std::to_string(i)));
    for (const int limit : {0, 2}) {
      corvane::SetBase64VectorLimit(limit);
      EXPECT_EQ(corvane::EncodeByteArrayToBase64String(blocks[i].data(), blocks[i].size()),
                std::string(text.begin(), text.end()))
          << blocks[i].size() << " bytes, limit " << limit;
    }
  }
}

// The WSQ payload of the sample latent decodes with the library's codec to its stated size.
TEST(XmlSamples, LatentWsqDecodes) {
  std::ifstream in(std::string(CORVANE_TESTDATA_DIR) + "/xml/Sample-MPS-INT-ITransaction.xml", std::ios::binary);
  ASSERT_TRUE(in) << "sample missing";
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(ReadXml(std::string(std::istreambuf_iterator<char>(in), {})), 1);
  const std::vector<uint8_t> wsq = Binary(13, 0);
  unsigned char *pixels = nullptr;
  int width = 0, height = 0, ppi = 0;
  char *comment = nullptr;
  ASSERT_EQ(WSQ_decode_stream(wsq.data(), static_cast<int>(wsq.size()), &pixels, &width, &height, &ppi, &comment), 1);
  EXPECT_EQ(width, 680);
  EXPECT_EQ(height, 416);
  std::free(pixels);  // handed back through the arguments, so the next decode has nothing to free
  std::free(comment);
}

TEST(XmlType1, LargestIdcOfTheSummary) {
  SetCorvaneErrorReportMode(0);
  struct Case {
    std::string transaction;
    int32_t lastIdc;
  };
  const std::vector<Case> cases = {
      {ContentSummary({{2, "1"}, {14, "2"}}), 2},
      {ContentSummary({{2, "-3"}, {14, "-1"}}), 1},  // a negative IDC is no number: 1
      {El("biom:TransactionContentSummary", El("biom:ContentRecordSummary", Rcc("2"))), -1},
      {"", -1},  // no summary: the value stays
      {ContentSummary({{2, "0x10"}, {14, " 5"}, {13, "07"}}), 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.transaction);
    ASSERT_EQ(ReadXml(Package(Type1(c.transaction))), 1);
    EXPECT_EQ(corvane::NIST.Last_IDC, c.lastIdc);
  }
}

// A re-read of an edited document with the Binary flags 0: kept objects read as new ones would, keep their
// payload and bitmap, and objects beyond the records read go; a record the list lacks gets a new object.
TEST(XmlReread, KeptObjectsReadAsNew) {
  SetCorvaneErrorReportMode(0);
  using corvane::NIST;
  const std::string subject = El("int-i:RecordSubject", {El("int-i:PersonSexCode", "F"), El("int-i:PersonFather", "X")});
  ASSERT_EQ(ReadXml(Package(Type1("") + Type2("1", subject) + FingerprintRecord("1", "AAEC") + FingerprintRecord("2", "AwQF"))), 1);
  const corvane::NistRecord *first = NIST.Type(14).List[0].get();
  const corvane::Bitmap *bitmap = first->Record_Bitmap.get();

  // The edit: the Type-2 record loses its sex code, the second Type-14 record goes.
  pugi::xml_node root = NIST.NIST_XML_Doc->document_element();
  pugi::xml_node type2 = root.child("itl:PackageDescriptiveTextRecord");
  pugi::xml_node subjectNode = type2.first_element_by_path(
      "itl:UserDefinedDescriptiveDetail/itl:DomainDefinedDescriptiveDetail/int-i:RecordSubject");
  subjectNode.remove_child("int-i:PersonSexCode");
  root.remove_child(root.child(kFingerprint).next_sibling(kFingerprint));
  corvane::AllNISTHasChanged(0);
  corvane::NISTDecodeXML();
  EXPECT_EQ(Field(2, 1, 39), "");
  EXPECT_EQ(Field(2, 1, 75), "X");
  EXPECT_EQ(ReadNumberOfRecords(14), 1);
  EXPECT_EQ(NIST.Type(14).List[0].get(), first);
  EXPECT_EQ(first->Record_Bitmap.get(), bitmap);
  EXPECT_EQ(Binary(14, 1), (std::vector<uint8_t>{0, 1, 2}));

  // Two records where one object is kept: the second is new, its payload decoded.
  root.append_copy(root.child(kFingerprint)).child("biom:ImageReferenceIdentification").child("nc:IdentificationID").text().set("5");
  corvane::AllNISTHasChanged(0);
  corvane::NISTDecodeXML();
  EXPECT_EQ(ReadNumberOfRecords(14), 2);
  EXPECT_EQ(Binary(14, 5), (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_EQ(Binary(14, 1), (std::vector<uint8_t>{0, 1, 2}));
}

// An XML read that fails on any allocation leaves the held transaction, its document and its mode in place.
TEST(XmlReread, ReadFailingOnAnAllocationKeepsTheHeldTransaction) {
  SetCorvaneErrorReportMode(0);
  const std::string held = Package(Type1(ContentSummary({{2, "1"}})) + Type2("1", El("int-i:RecordSubject", El("int-i:PersonSexCode", "F"))));
  const std::string incoming = Package(Type1(ContentSummary({{2, "4"}, {14, "9"}})) +
                                       Type2("4", El("int-i:RecordSubject", El("int-i:PersonSexCode", "M"))) +
                                       FingerprintRecord("9", "AAECAwQF"));
  bool fired = true;
  int64_t n = 0;
  for (; fired && n < 100000; ++n) {
    ASSERT_EQ(ReadXml(held), 1);
    const pugi::xml_document *doc = corvane::NIST.NIST_XML_Doc.get();
    std::vector<uint8_t> copy = Bytes(incoming);
    allochook::FailAfter(n);
    const int32_t r = ReadNISTFromMemory(copy.data(), static_cast<int32_t>(copy.size()));
    allochook::Disarm();
    fired = allochook::Fired();
    if (r == 1) {
      EXPECT_EQ(Field(2, 4, 39), "M") << n;
      EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 9), 6) << n;
      continue;
    }
    ASSERT_TRUE(fired);
    EXPECT_EQ(nisttest::LastError(), "Error: internal failure: std::bad_alloc") << n;
    EXPECT_EQ(corvane::NIST.NIST_XML_Doc.get(), doc) << n;
    EXPECT_EQ(corvane::NIST.Last_IDC, 1) << n;
    EXPECT_EQ(CheckIfRecordTypeExists(14), 0) << n;
    EXPECT_EQ(Field(2, 1, 39), "F") << n;
  }
  EXPECT_FALSE(fired);
  EXPECT_GT(n, 10);
}

// A deletion of a large record makes the document again from its bytes; when that runs out of memory at any
// allocation the deletion still answers as done and the document is the edited one, written as without the
// remake.
TEST(XmlReread, RemakeAfterADeletionFailingOnAnAllocationKeepsTheEditedDocument) {
  SetCorvaneErrorReportMode(0);
  const std::string held = Package(Type1(ContentSummary({{2, "1"}, {14, "9"}})) +
                                   Type2("1", El("int-i:RecordSubject", El("int-i:PersonSexCode", "F"))) +
                                   FingerprintRecord("9", std::string(3 << 20, 'A')));
  const auto heldBytes = [] {
    const uint8_t *bytes = ReadNISTByteArray();
    return bytes ? std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(ReadSizeOfNISTByteArray()))
                 : std::string();
  };
  ASSERT_EQ(ReadXml(held), 1);
  ASSERT_EQ(DeleteRecord(14, 9), 1);
  const std::string edited = heldBytes();
  for (const bool pugi : {true, false}) {
    SCOPED_TRACE(pugi ? "the parser's memory" : "operator new");
    bool fired = true, keptDocument = false;
    int64_t n = 0;
    for (; fired && n < 100000; ++n) {
      ASSERT_EQ(ReadXml(held), 1);
      const pugi::xml_document *doc = corvane::NIST.NIST_XML_Doc.get();
      pugi ? allochook::FailPugiAfter(n) : allochook::FailAfter(n);
      const int32_t r = DeleteRecord(14, 9);
      fired = pugi ? allochook::PugiFired() : allochook::Fired();
      pugi ? allochook::FailPugiAfter(-1) : allochook::Disarm();
      if (r != 1) continue;  // the edit's own failure
      keptDocument |= fired && corvane::NIST.NIST_XML_Doc.get() == doc;
      EXPECT_EQ(nisttest::LastError(), nisttest::kOk) << n;
      EXPECT_EQ(CheckIfRecordTypeExists(14), 0) << n;
      EXPECT_TRUE(heldBytes() == edited) << n;
    }
    EXPECT_FALSE(fired);
    EXPECT_TRUE(keptDocument);  // a failed remake left the edited document in place
  }
}
