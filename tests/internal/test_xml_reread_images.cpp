// Re-reading an edited XML document with the Binary flags 0: image records of Types 3 to 8 and minutiae
// records keep their objects, payloads and bitmaps, and read as a fresh read of the document would.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "corvane.h"
#include "engine.h"
#include "xml/xml_builder.h"
#include "xml_reader.h"

using namespace xmltest;

TEST(XmlRereadImages, KeptObjectsReadAsNew) {
  SetCorvaneErrorReportMode(0);
  using corvane::NIST;
  const std::string type4 = Record(
      "itl:PackageHighResolutionGrayscaleImageRecord", 4, "1",
      El("biom:FingerprintImage",
         El("biom:FingerprintImagePosition", El("biom:FingerPositionCode", "2") + El("biom:FingerPositionCode", "3")) +
             El("biom:ImageHorizontalLineLengthPixelQuantity", "2") + El("biom:ImageVerticalLineLengthPixelQuantity", "1") +
             El("biom:ImageCompressionAlgorithmCode", "0") + El("nc:BinaryBase64Object", Base64({7, 9}))));
  const std::string type8 = Record("itl:PackageSignatureImageRecord", 8, "3",
                                   El("biom:SignatureImage", El("biom:SignatureCategoryCode", "1")));
  const std::string type9 = Record("itl:PackageMinutiaeRecord", 9, "1",
                                   El("itl:Minutiae", El("biom:MinutiaeFingerCorePosition",
                                                         El("biom:PositionHorizontalCoordinateValue", "5"))) +
                                       El("biom:ExtendedFeatureSetMinutiae", El("biom:MinutiaeCommentText", "c")));
  ASSERT_EQ(ReadXml(Package(Type1("") + type4 + type8 + type9)), 1);
  const corvane::NistRecord *fingerprint = NIST.Type(4).List.at(0).get();
  const corvane::Bitmap *bitmap = fingerprint->Record_Bitmap.get();
  const corvane::NistRecord *minutiae = NIST.Type(9).List.at(0).get();
  EXPECT_EQ(Field(4, 1, -1, "FGP2"), "3");

  // The edit: the fingerprint loses its positions and line length, the signature its IDC and category, the
  // minutiae record its feature set; a second minutiae record joins.
  pugi::xml_node root = NIST.NIST_XML_Doc->document_element();
  pugi::xml_node image = root.child("itl:PackageHighResolutionGrayscaleImageRecord").child("biom:FingerprintImage");
  image.remove_child("biom:FingerprintImagePosition");
  image.remove_child("biom:ImageHorizontalLineLengthPixelQuantity");
  pugi::xml_node signature = root.child("itl:PackageSignatureImageRecord");
  signature.remove_child("biom:ImageReferenceIdentification");
  signature.remove_child("biom:SignatureImage");
  pugi::xml_node record9 = root.child("itl:PackageMinutiaeRecord");
  record9.remove_child("biom:ExtendedFeatureSetMinutiae");
  root.append_copy(record9).child("biom:ImageReferenceIdentification").child("nc:IdentificationID").text().set("2");
  corvane::AllNISTHasChanged(0);
  corvane::NISTDecodeXML();

  EXPECT_EQ(NIST.Type(4).List.at(0).get(), fingerprint);
  EXPECT_EQ(fingerprint->Record_Bitmap.get(), bitmap);
  EXPECT_EQ(Field(4, 1, 4), "0, 255, 255, 255, 255, 255");
  EXPECT_EQ(Field(4, 1, -1, "FGP1"), "0");
  EXPECT_EQ(Field(4, 1, -1, "FGP2"), "255");
  EXPECT_EQ(Field(4, 1, 6), "0");
  EXPECT_EQ(Field(4, 1, 7), "1");
  EXPECT_EQ(Binary(4, 1), (std::vector<uint8_t>{7, 9}));
  EXPECT_EQ(ReadIDCofRecord(8, 1), 1);  // its default IDC "-1" is no number
  EXPECT_EQ(Field(8, 1, 3), "0");
  ASSERT_EQ(ReadNumberOfRecords(9), 2);
  EXPECT_EQ(NIST.Type(9).List.at(0).get(), minutiae);
  EXPECT_EQ(Field(9, 1, 351), "");
  EXPECT_EQ(Field(9, 1, 8), "5, ");
  EXPECT_EQ(Field(9, 2, 8), "5, ");
  EXPECT_EQ(Field(9, 2, 141), ", ");
}
