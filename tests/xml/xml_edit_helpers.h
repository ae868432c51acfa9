// Shared by the XML editing tests: a new XML transaction per test, and the held document read back with
// pugixml as an independent parser.
#pragma once

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/strict_xml.h"
#include "corvane.h"

namespace xmltest {

// The held transaction's byte block, unjudged (a sweep judges its documents in batches).
inline std::string RawHeldBytes() {
  const int32_t size = ReadSizeOfNISTByteArray();
  const uint8_t *bytes = ReadNISTByteArray();
  return bytes && size > 0 ? std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(size)) : "";
}

// The held transaction's byte block; an XML document must pass the strict parser.
inline std::string HeldBytes() {
  std::string held = RawHeldBytes();
  if (held.starts_with("<")) {
    EXPECT_STRICT_XML(held) << "in the held document:\n" << held;
  }
  return held;
}

// The items a refusal names as those that write ("set its items A, B instead.").
inline std::vector<std::string> ItemsNamed(const std::string &message) {
  std::vector<std::string> items;
  const std::string lead = "set its items ", tail = " instead.";
  const size_t from = message.find(lead);
  if (from == std::string::npos) return items;
  const std::string list = message.substr(from + lead.size(), message.find(tail, from) - from - lead.size());
  for (size_t at = 0; at < list.size();) {
    const size_t comma = list.find(", ", at);
    items.push_back(list.substr(at, comma - at));
    at = comma == std::string::npos ? list.size() : comma + 2;
  }
  return items;
}

// The first record of `type` in the held transaction, made by the editor: a text field for the types without
// image data, a 2x2 raw picture for the others. Its IDC (0 for a new transaction), or what the editor answered.
inline int32_t FirstRecordOfType(int type) {
  const uint8_t pixels[4] = {1, 2, 3, 4};
  if (type == 2 || type == 9 || type == 18 || type == 98)
    return InsertRecordTxtField(type, -1, type == 2 ? 4 : 3, type == 18 ? "DLS_LTY" : "", "1");
  return InsertRecordBinaryFieldFromMemory(type, -1, pixels, 4, "NONE", 0, 2, 2);
}

// Every record type the XML editor makes.
inline constexpr int kRecordTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};

// A new XML transaction and, but for Type 1, its first record of the type as the editor makes it. Its IDC, or -1.
inline int32_t FreshRecord(int type) {
  SetAnsiNistItlVersion(2000, 1);
  if (CreateNewNISTFile() != 1) return -1;
  return type == 1 ? 0 : FirstRecordOfType(type);
}

// The held document parsed as any reader of the encoding would.
struct Parsed {
  pugi::xml_document doc;
  pugi::xml_node root;
  explicit Parsed(const std::string &bytes) {
    EXPECT_TRUE(doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_comments));
    root = doc.document_element();
  }
  Parsed() : Parsed(HeldBytes()) {}
  // The first record element of that name whose identification reads `idc`.
  pugi::xml_node Record(const char *name, int idc) const {
    for (pugi::xml_node r = root.child(name); r; r = r.next_sibling(name))
      if (r.child("biom:ImageReferenceIdentification").child("nc:IdentificationID").text().as_int(-1) == idc) return r;
    return {};
  }
  pugi::xml_node Summary() const {
    return root.child("itl:PackageInformationRecord").child("biom:Transaction").child("biom:TransactionContentSummary");
  }
  // (IDC, category) of every summary entry, and the quantity text.
  std::vector<std::pair<int, int>> Entries() const {
    std::vector<std::pair<int, int>> out;
    for (pugi::xml_node e : Summary().children("biom:ContentRecordSummary"))
      out.emplace_back(e.child("biom:ImageReferenceIdentification").child("nc:IdentificationID").text().as_int(-99),
                       e.child("biom:RecordCategoryCode").text().as_int(-99));
    return out;
  }
  std::string Quantity() const { return Summary().child("biom:ContentRecordQuantity").child_value(); }
};

// Text of the element at a '/'-separated path below `from`; "<none>" when a level is missing.
inline std::string At(pugi::xml_node from, const std::string &path) {
  size_t start = 0;
  while (from && start <= path.size()) {
    const size_t slash = path.find('/', start);
    from = from.child(path.substr(start, slash - start).c_str());
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return from ? from.child_value() : "<none>";
}

class XmlEdit : public testing::Test {
 protected:
  void SetUp() override {
    SetCorvaneErrorReportMode(0);
    SetAnsiNistItlVersion(2000, 1);
    ASSERT_EQ(CreateNewNISTFile(), 1) << nisttest::LastError();
  }
  void TearDown() override { SetAnsiNistItlVersion(2000, 0); }
};

// The reader takes the document the editor holds.
inline bool SkeletonReadsBack() {
  const std::string bytes = HeldBytes();
  return !bytes.empty() && nisttest::Read(bytes) == 1;
}

}  // namespace xmltest
