// Temporary stand-in for the XML reader's interface until it is merged.
#pragma once

#include <string>
#include <string_view>

namespace pugi {
struct xml_node_struct;
}

namespace corvane {

class XmlNode {
 public:
  XmlNode() = default;
  explicit XmlNode(pugi::xml_node_struct *node) : node_(node) {}
  pugi::xml_node_struct *Raw() const { return node_; }

 private:
  pugi::xml_node_struct *node_ = nullptr;
};

std::string_view ElementText(XmlNode element, std::string &scratch);
void NISTDecodeXML();

}  // namespace corvane
