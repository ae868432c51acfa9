/*
 * Finds the child element that holds a record's image. Types 10, 13, 20 and 21 use their
 * '|'-joined alternative names, and every other type uses the caller's own name.
 */
#include "xml_image_element.h"

#include "xml_paths.h"

namespace corvane {

const char *XmlImageElementNames(int recordType) {
  switch (recordType) {
    case 10: return CORVANE_XML_IMAGE_10;
    case 13: return CORVANE_XML_IMAGE_13;
    case 20: return CORVANE_XML_IMAGE_20;
    case 21: return CORVANE_XML_IMAGE_21;
    default: return nullptr;
  }
}

// The type's alternatives take precedence over own; with no record or an empty step, the result is
// an empty node.
XmlNode XmlImageElement(int recordType, XmlNode record, std::string_view own) {
  const char *names = XmlImageElementNames(recordType);
  const std::string_view step = names ? std::string_view(names) : own;
  return record && !step.empty() ? StepChild(record, step) : XmlNode();
}

std::string XmlImageElementName(int recordType, XmlNode record) {
  // Passing an empty own name makes types without alternatives yield no element, so the result is
  // "".
  const XmlNode image = XmlImageElement(recordType, record, "");
  return image ? std::string(image.Name()) : std::string();
}

}  // namespace corvane
