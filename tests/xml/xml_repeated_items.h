// Documents that repeat an item many times, for the tests and the benchmark of edits on them: attributes on the
// element an edit fills, Type-1 records, the vector representations new signature data replaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corvane.h"
#include "xml/xml_builder.h"

namespace xmltest {

inline const std::vector<uint8_t> kPixels(16, 7);

inline int32_t PutImage(int idc, int width, int height) {
  return InsertRecordBinaryFieldFromMemory(14, idc, kPixels.data(), static_cast<int32_t>(kPixels.size()), "NONE", 0,
                                           width, height);
}

// The Type-1 record listing a Type-2 record (IDC 1) and a Type-14 record (IDC 2), with the TCN given.
inline std::string Type1Record(const std::string &tcn, const std::string &quantityAttributes = "") {
  std::string summary = ContentSummary({{2, "1"}, {14, "2"}});
  const std::string quantity = "<biom:ContentRecordQuantity>";
  summary.insert(summary.find(quantity) + quantity.size() - 1, quantityAttributes);
  return Type1(summary + El("biom:TransactionDate", El("nc:Date", "2020-01-01")) +
               El("biom:TransactionControlIdentification", Id(tcn)));
}

// A transaction of `type1Records` Type-1 records (the k-th with TCN "TCN-k"), a Type-2 record with a creation date
// and a Type-14 record with a 4x4 raw image; the attributes given stand on the Type-2 date, the summary's record
// count (of the first Type-1 record) and the Type-14 line length.
inline std::string Transaction(int type1Records, const std::string &dateAttributes = "",
                               const std::string &quantityAttributes = "", const std::string &lengthAttributes = "") {
  std::string records;
  for (int k = 1; k <= type1Records; ++k) records += Type1Record("TCN-" + std::to_string(k), k == 1 ? quantityAttributes : "");
  records += Type2("1", El("int-i:RecordMetadata",
                           El("int-i:RecordCreationDate", "<nc:Date" + dateAttributes + ">2020-01-01</nc:Date>")));
  records += Record("itl:PackageFingerprintImageRecord", 14, "2",
                    El("biom:FingerImpressionImage",
                       {El("nc:BinaryBase64Object", Base64(kPixels)),
                        "<biom:ImageHorizontalLineLengthPixelQuantity" + lengthAttributes +
                            ">4</biom:ImageHorizontalLineLengthPixelQuantity>",
                        El("biom:ImageVerticalLineLengthPixelQuantity", "4"),
                        El("biom:ImageCompressionAlgorithmText", "NONE")}));
  return Package(records);
}

// Attributes an element may hold many of, and what a filled element keeps of them (an attribute held twice is
// written once).
enum class Shape {
  UnboundPrefix,    // "pK:nil": its prefix is bound nowhere, so it is no nil attribute and stays
  Nil,              // "xsi:nil", the usual prefix bound nowhere: each goes
  DeclaredThenNil,  // "xmlns:pI" bound to the schema-instance namespace, then "pI:nil": the declarations stay
};

struct Attributes {
  std::string text;
  std::vector<std::string> kept;
};

inline Attributes MakeAttributes(Shape shape, int count) {
  Attributes a;
  switch (shape) {
    case Shape::UnboundPrefix:
      for (int i = 0; i < count; ++i) a.text += " pK:nil=\"true\"";
      a.kept = {"pK:nil"};
      break;
    case Shape::Nil:
      for (int i = 0; i < count; ++i) a.text += " xsi:nil=\"true\"";
      break;
    case Shape::DeclaredThenNil:
      for (int i = 0; i < count / 2; ++i) {
        a.text += " xmlns:p" + std::to_string(i) + "=\"http://www.w3.org/2001/XMLSchema-instance\"";
        a.kept.push_back("xmlns:p" + std::to_string(i));
      }
      for (int i = 0; i < count / 2; ++i) a.text += " p" + std::to_string(i) + ":nil=\"true\"";
      break;
  }
  return a;
}

// A Type-8 record (IDC 3) whose signature image holds `count` other elements, then `count` vector
// representations; PutSignature gives it 16 bytes of raw image data.
inline std::string SignatureTransaction(int count) {
  std::string held;
  for (int i = 0; i < count; ++i) held += "<itl:Other/>";
  for (int i = 0; i < count; ++i) held += "<biom:SignatureImageVectorRepresentation/>";
  return Package(Type1(ContentSummary({{8, "3"}})) +
                 Record("itl:PackageSignatureImageRecord", 8, "3",
                        El("biom:SignatureImage", held + El("biom:SignatureRepresentationCode", "2"))));
}
inline int32_t PutSignature() { return InsertRecordBinaryFieldFromMemory(8, 3, kPixels.data(), 16, "NONE", 0, 4, 4); }

}  // namespace xmltest
