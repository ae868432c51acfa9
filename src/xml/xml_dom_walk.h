// The node walk of XmlNode as inline calls into the DOM library, for the hot loops inside src/xml: each step
// is then one call into the library instead of one of ours around it.
#pragma once

#include <pugixml.hpp>

#include <bit>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "xml_dom.h"

namespace corvane::xmlwalk {

// The library's node handle is its node pointer alone (a null one for no node): the two convert without a
// call into the library.
static_assert(sizeof(pugi::xml_node) == sizeof(pugi::xml_node_struct *) && std::is_trivially_copyable_v<pugi::xml_node>);
inline pugi::xml_node Node(pugi::xml_node_struct *n) { return std::bit_cast<pugi::xml_node>(n); }
inline pugi::xml_node_struct *Handle(pugi::xml_node n) { return std::bit_cast<pugi::xml_node_struct *>(n); }

inline XmlNode FirstChild(XmlNode n) { return XmlNode(Handle(Node(n.Raw()).first_child())); }
inline XmlNode NextSibling(XmlNode n) { return XmlNode(Handle(Node(n.Raw()).next_sibling())); }
inline const char *Name(XmlNode n) { return Node(n.Raw()).name(); }
inline bool IsElement(XmlNode n) { return Node(n.Raw()).type() == pugi::node_element; }
// The C string `name` equals `wanted` byte for byte.
inline bool EqualName(const char *name, std::string_view wanted) {
  return std::strncmp(name, wanted.data(), wanted.size()) == 0 && name[wanted.size()] == '\0';
}
inline bool Named(XmlNode n, std::string_view name) { return EqualName(Name(n), name); }

}  // namespace corvane::xmlwalk
