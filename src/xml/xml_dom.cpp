#include "xml_dom.h"

#include <pugixml.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform.h"
#include "xml_dom_walk.h"

namespace corvane {

namespace {

using xmlwalk::EqualName;
using xmlwalk::Handle;
using xmlwalk::Node;

bool IsCharacterData(pugi::xml_node n) {
  const pugi::xml_node_type type = n.type();
  return type == pugi::node_pcdata || type == pugi::node_cdata;
}

// The element children of the parents looked up while a ChildIndexScope lives: for each parent, its
// children's names sorted, each name with its first element.
struct ChildIndex {
  using Entry = std::pair<std::string_view, pugi::xml_node_struct *>;
  std::unordered_map<pugi::xml_node_struct *, std::vector<Entry>> byParent;
  int scopes = 0;

  const std::vector<Entry> &Of(pugi::xml_node_struct *parent) {
    auto [it, made] = byParent.try_emplace(parent);
    if (made) {
      std::vector<Entry> &list = it->second;
      for (pugi::xml_node c = Node(parent).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) list.emplace_back(c.name(), Handle(c));
      std::stable_sort(list.begin(), list.end(), [](const Entry &a, const Entry &b) { return a.first < b.first; });
    }
    return it->second;
  }
};
thread_local ChildIndex tChildIndex;

}  // namespace

ChildIndexScope::ChildIndexScope() { ++tChildIndex.scopes; }

ChildIndexScope::~ChildIndexScope() {
  if (--tChildIndex.scopes == 0) tChildIndex.byParent.clear();
}

bool XmlNode::IsElement() const { return xmlwalk::IsElement(*this); }
bool XmlNode::IsComment() const { return Node(node_).type() == pugi::node_comment; }
const char *XmlNode::Name() const { return xmlwalk::Name(*this); }
bool XmlNode::Named(std::string_view name) const { return node_ && xmlwalk::Named(*this, name); }
XmlNode XmlNode::FirstChild() const { return xmlwalk::FirstChild(*this); }
XmlNode XmlNode::NextSibling() const { return xmlwalk::NextSibling(*this); }

XmlNode XmlNode::Child(std::string_view name) const {
  // A parent of few children is scanned; the index pays for itself only beyond that.
  constexpr int kScanned = 16;
  int seen = 0;
  pugi::xml_node c = Node(node_).first_child();
  for (; Handle(c) && seen < kScanned; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (EqualName(c.name(), name)) return XmlNode(Handle(c));
    ++seen;
  }
  if (!Handle(c)) return XmlNode();
  if (tChildIndex.scopes > 0 && node_) {
    const auto &list = tChildIndex.Of(node_);
    // The first of equal names is the first such child: the sort keeps document order among equals.
    const auto at = std::lower_bound(list.begin(), list.end(), name,
                                     [](const ChildIndex::Entry &e, std::string_view n) { return e.first < n; });
    return at != list.end() && at->first == name ? XmlNode(at->second) : XmlNode();
  }
  for (; Handle(c); c = c.next_sibling())
    if (c.type() == pugi::node_element && EqualName(c.name(), name)) return XmlNode(Handle(c));
  return XmlNode();
}

std::unique_ptr<pugi::xml_document> ParseXmlDocument(const uint8_t *data, size_t size) {
  auto doc = std::make_unique<pugi::xml_document>();
  // The text is parsed in place in a copy that the document owns (and frees), made with the parser's own
  // allocation: the copy's new pages come in at once rather than one fault at a time.
  void *copy = pugi::get_memory_allocation_function()(std::max<size_t>(size, 1));
  if (!copy) return nullptr;
  PrefaultNewBlock(copy, size);
  if (size > 0) std::memcpy(copy, data, size);
  const pugi::xml_parse_result parsed =
      doc->load_buffer_inplace_own(copy, size, pugi::parse_default | pugi::parse_comments, pugi::encoding_auto);
  if (!parsed || !doc->document_element()) return nullptr;
  return doc;
}

XmlNode DocumentElement(const pugi::xml_document *doc) {
  return doc ? XmlNode(Handle(doc->document_element())) : XmlNode();
}

XmlNode EmptyElement() {
  static pugi::xml_document doc;
  static const pugi::xml_node element = doc.append_child("empty");
  return XmlNode(Handle(element));
}

std::string_view ElementText(XmlNode element, std::string &scratch) {
  if (!element) return {};
  const pugi::xml_node root = Node(element.Raw());
  const pugi::xml_node first = root.first_child();
  if (!Handle(first)) return {};
  if (IsCharacterData(first) && !Handle(first.next_sibling())) return first.value();  // the common leaf
  scratch.clear();
  // Depth-first, in document order, without recursion.
  pugi::xml_node n = first;
  while (n && n != root) {
    if (IsCharacterData(n)) {
      scratch += n.value();
    } else if (n.type() == pugi::node_element && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != root && !n.next_sibling()) n = n.parent();
    if (n == root) break;
    n = n.next_sibling();
  }
  return scratch;
}

const char *ElementLeafText(XmlNode element) {
  const pugi::xml_node first = Node(element.Raw()).first_child();
  return Handle(first) && IsCharacterData(first) && !Handle(first.next_sibling()) ? first.value() : nullptr;
}

std::string_view TrimXmlBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace corvane
