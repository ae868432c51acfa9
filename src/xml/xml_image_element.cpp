#include "xml_image_element.h"

#include <string_view>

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
  std::string_view rest = names;
  while (!rest.empty()) {
    const size_t bar = rest.find('|');
    const std::string_view name = rest.substr(0, bar);
    if (record.Child(name)) return std::string(name);
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  return {};
}

}  // namespace corvane
