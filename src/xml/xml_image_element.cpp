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

std::string XmlImageElementName(int recordType, XmlNode record) {
  const char *names = XmlImageElementNames(recordType);
  if (!names || !record) return {};
  const XmlNode image = StepChild(record, names);
  return image ? std::string(image.Name()) : std::string();
}

}  // namespace corvane
