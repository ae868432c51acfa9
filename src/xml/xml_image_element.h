// Where a record keeps its image in the XML encoding, for the readers and the editor alike: the element names
// below the record element, alternatives joined by '|' in the order they are looked for (each one before its
// deprecated substitute). A record's image element is the first of them that it holds; the editor writes into
// that element, text and image data alike, and makes its own only when the record holds none of them.
#pragma once

#include <string>
#include <string_view>

#include "xml_dom.h"

#define CORVANE_XML_IMAGE_10 "biom:FaceImage|biom:PhysicalFeatureImage"
#define CORVANE_XML_IMAGE_13 "biom:FingerImpressionImage|biom:PalmprintImage|biom:PlantarImage|biom:FrictionRidgeImage"
#define CORVANE_XML_IMAGE_20 "biom:SourceImage|biom:SourceAudio|biom:SourceVideo"
#define CORVANE_XML_IMAGE_21 "biom:ContextImage|biom:ContextAudio|biom:ContextVideo"

namespace corvane {

// The type's image element names, or nullptr for a type whose image element has no alternatives.
const char *XmlImageElementNames(int recordType);

// The first of the type's image elements that `record` holds, each name before its substitute ("biom:IrisImage",
// then "itl:IrisImage"); `own` names the element of a type without alternatives. None when it holds none.
XmlNode XmlImageElement(int recordType, XmlNode record, std::string_view own);

// The name, as written, of the first of the type's image elements that `record` holds; "" when it holds none,
// or when the type has no alternatives.
std::string XmlImageElementName(int recordType, XmlNode record);

}  // namespace corvane
