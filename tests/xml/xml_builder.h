// Builds small transactions in the 2011 XML encoding for tests: elements as text, the package around the
// record elements, the Type-1 content summary, and base64 of test payloads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "corvane.h"

namespace xmltest {

// <name>content</name>; content is text or the concatenation of child elements.
inline std::string El(const std::string &name, const std::string &content) {
  return "<" + name + ">" + content + "</" + name + ">";
}
inline std::string El(const std::string &name, std::initializer_list<std::string> children) {
  std::string inner;
  for (const std::string &c : children) inner += c;
  return El(name, inner);
}

inline std::string Id(const std::string &idc) { return El("nc:IdentificationID", idc); }
inline std::string Rcc(const std::string &rcc) { return El("biom:RecordCategoryCode", rcc); }
inline std::string Idc(const std::string &idc) { return El("biom:ImageReferenceIdentification", Id(idc)); }

// The package element with the standard's namespace prefixes, holding `records` as they are.
inline std::string Package(const std::string &records) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<itl:NISTBiometricInformationExchangePackage xmlns:itl=\"http://biometrics.nist.gov/standard/2011\" "
         "xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\" xmlns:nc=\"http://niem.gov/niem/niem-core/2.0\" "
         "xmlns:int-i=\"http://interpol.gov/int-i/1.0\">\n" +
         records + "\n</itl:NISTBiometricInformationExchangePackage>\n";
}

struct Summary {
  int type;
  std::string idc;
};

// "biom:TransactionContentSummary" with the first category 1, the quantity given (the summaries' count when
// negative) and one "biom:ContentRecordSummary" per entry.
inline std::string ContentSummary(const std::vector<Summary> &entries, int quantity = -1) {
  std::string s = El("biom:ContentFirstRecordCategoryCode", "1") +
                  El("biom:ContentRecordQuantity", std::to_string(quantity < 0 ? static_cast<int>(entries.size()) : quantity));
  for (const Summary &e : entries)
    s += El("biom:ContentRecordSummary", {Idc(e.idc), Rcc(std::to_string(e.type))});
  return El("biom:TransactionContentSummary", s);
}

// The package information record: its category code and a "biom:Transaction" holding `transaction`.
inline std::string Type1(const std::string &transaction) {
  return El("itl:PackageInformationRecord", {Rcc("1"), El("biom:Transaction", transaction)});
}

// A Type-2 record whose descriptive detail holds `detail` (below "itl:DomainDefinedDescriptiveDetail").
inline std::string Type2(const std::string &idc, const std::string &detail = "") {
  return El("itl:PackageDescriptiveTextRecord",
            {Rcc("2"), Idc(idc),
             detail.empty() ? std::string()
                            : El("itl:UserDefinedDescriptiveDetail", El("itl:DomainDefinedDescriptiveDetail", detail))});
}

// A record of any type with its category code, IDC and further content.
inline std::string Record(const std::string &element, int type, const std::string &idc, const std::string &content = "") {
  return El(element, Rcc(std::to_string(type)) + Idc(idc) + content);
}

// `xml` with every tag of an element in `names` renamed: from the first name of each pair to the second.
inline std::string Rename(std::string xml, const std::vector<std::pair<std::string, std::string>> &names) {
  for (const auto &[from, to] : names)
    for (const std::string open : {"<", "</"}) {
      const std::string a = open + from + ">", b = open + to + ">";
      for (size_t at = xml.find(a); at != std::string::npos; at = xml.find(a, at + b.size())) xml.replace(at, a.size(), b);
    }
  return xml;
}

inline std::string Base64(const std::vector<uint8_t> &bytes) {
  static const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
  }
  if (i + 1 == bytes.size()) {
    const uint32_t v = uint32_t{bytes[i]} << 16;
    out += std::string{alphabet[v >> 18], alphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8;
    out += std::string{alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
  }
  return out;
}

// Reads XML text from an exact-size copy (a read past the host's bytes is caught by the address sanitizer).
inline int32_t ReadXml(const std::string &xml) {
  std::vector<uint8_t> copy(xml.begin(), xml.end());
  return ReadNISTFromMemory(copy.data(), static_cast<int32_t>(copy.size()));
}

// A field's value, or "<nil>" when the read fails.
inline std::string Field(int32_t type, int32_t idc, int32_t field, const char *name = "") {
  const char *p = ReadRecordTxtField(type, idc, field, name);
  return p ? std::string(p) : std::string("<nil>");
}

inline std::vector<uint8_t> Binary(int32_t type, int32_t idc) {
  const int32_t size = ReadSizeOfRecordBinaryField(type, idc);
  const uint8_t *p = ReadRecordBinaryField(type, idc);
  return p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>();
}

}  // namespace xmltest
