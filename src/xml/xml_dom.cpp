#include "xml_dom.h"

#include <pugixml.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform.h"
#include "lasting.h"
#include "xml_dom_walk.h"
#include "xml_input.h"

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

  // A parent's list is made whole beside the index and only then joins it.
  const std::vector<Entry> &Of(pugi::xml_node_struct *parent) {
    if (const auto it = byParent.find(parent); it != byParent.end()) return it->second;
    std::vector<Entry> list;
    for (pugi::xml_node c = Node(parent).first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) list.emplace_back(c.name(), Handle(c));
    std::stable_sort(list.begin(), list.end(), [](const Entry &a, const Entry &b) { return a.first < b.first; });
    return byParent.emplace(parent, std::move(list)).first->second;
  }
};
// Process-wide, as the library is called from one thread at a time: a thread-local with a destructor would
// need memory at a thread's first use.
Lasting<ChildIndex> gChildIndex;

}  // namespace

ChildIndexScope::ChildIndexScope() { ++gChildIndex->scopes; }

ChildIndexScope::~ChildIndexScope() {
  if (--gChildIndex->scopes == 0) gChildIndex->byParent.clear();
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
  if (gChildIndex->scopes > 0 && node_) {
    const auto &list = gChildIndex->Of(node_);
    // The first of equal names is the first such child: the sort keeps document order among equals.
    const auto at = std::lower_bound(list.begin(), list.end(), name,
                                     [](const ChildIndex::Entry &e, std::string_view n) { return e.first < n; });
    return at != list.end() && at->first == name ? XmlNode(at->second) : XmlNode();
  }
  for (; Handle(c); c = c.next_sibling())
    if (c.type() == pugi::node_element && EqualName(c.name(), name)) return XmlNode(Handle(c));
  return XmlNode();
}

namespace {

// A refused reference (a character reference to a character XML does not allow, an entity reference to an
// entity that is not predefined) may stand in a comment or a CDATA section, where it is plain text: a parse
// that expands no reference shows whether one stands where the parser would expand it (text and attribute
// values).
XmlParseStatus CheckReferences(const void *text, size_t size) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text, size, pugi::parse_default & ~pugi::parse_escapes, pugi::encoding_utf8);
  if (parsed.status == pugi::status_out_of_memory) return XmlParseStatus::OutOfMemory;
  if (!parsed) return XmlParseStatus::NotXml;
  // Depth-first, in document order, without recursion.
  pugi::xml_node n = doc.first_child();
  while (n) {
    if (n.type() == pugi::node_pcdata && HoldsRefusedReference(n.value())) return XmlParseStatus::NotXml;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
      if (HoldsRefusedReference(a.value())) return XmlParseStatus::NotXml;
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling()) n = n.parent();
    if (n) n = n.next_sibling();
  }
  return XmlParseStatus::Ok;
}

// One element at the top, beside it only comments, processing instructions and, before it, one document type;
// a declaration only as the first node. The parse, made as of a fragment, keeps there the text, CDATA sections,
// further elements, declarations and document types that a document may not hold. The declaration, the
// document type and the processing instructions found there are taken out: the document keeps none of them.
// `checkNames` as for TidyTree.
bool TidyTopLevel(pugi::xml_document &doc, bool checkNames) {
  int elements = 0, doctypes = 0;
  bool first = true;
  for (pugi::xml_node n = doc.first_child(); n; first = false) {
    const pugi::xml_node next = n.next_sibling();
    switch (n.type()) {
      case pugi::node_element: ++elements; break;
      case pugi::node_comment: break;
      case pugi::node_declaration:
        if (!first) return false;
        doc.remove_child(n);
        break;
      case pugi::node_doctype:
        if (elements > 0 || ++doctypes > 1) return false;
        doc.remove_child(n);
        break;
      case pugi::node_pi:
        if (checkNames && !IsXmlName(n.name())) return false;
        doc.remove_child(n);
        break;
      default: return false;
    }
    n = next;
  }
  return elements == 1;
}

// Every element, attribute and processing-instruction name is an XML name (`checkNames`; the parser holds
// names of ASCII characters to XML's rules itself, so a text of ASCII alone needs no check), and processing
// instructions are taken out (`dropInstructions`).
bool TidyTree(pugi::xml_document &doc, bool checkNames, bool dropInstructions) {
  pugi::xml_node n = doc.first_child();
  while (n) {
    if (n.type() == pugi::node_element && checkNames) {
      if (!IsXmlName(n.name())) return false;
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (!IsXmlName(a.name())) return false;
    }
    if (n.type() == pugi::node_pi) {
      if (checkNames && !IsXmlName(n.name())) return false;
      if (dropInstructions) {
        pugi::xml_node gone = n;
        while (n && !n.next_sibling()) n = n.parent();
        if (n) n = n.next_sibling();
        gone.parent().remove_child(gone);
        continue;
      }
    }
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling()) n = n.parent();
    if (n) n = n.next_sibling();
  }
  return true;
}

// The text opens (after a byte-order mark and blanks) with "<?": its declaration, or an instruction.
bool OpensWithMark(const uint8_t *text, size_t size) {
  auto blank = [](uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t at = size >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF ? 3 : 0;
  while (at < size && blank(text[at])) ++at;
  return at + 1 < size && text[at] == '<' && text[at + 1] == '?';
}

}  // namespace

XmlParseStatus ParseXmlDocument(XmlInput &input, std::unique_ptr<pugi::xml_document> &out,
                                std::string_view *parsedText) {
  const size_t size = input.Size();
  const auto deallocate = pugi::get_memory_deallocation_function();
  auto doc = std::make_unique<pugi::xml_document>();
  // The text is parsed in place in a block that the document owns (and frees), made with the parser's own
  // allocation: a converted text is such a block already; UTF-8 bytes are copied into a new one, their
  // characters looked at on the way, and the copy's new pages come in at once rather than one fault at a time.
  void *block = input.TakeBlock();
  XmlChars chars;
  bool nonAscii = false;
  size_t marks = 0;  // of "<?"
  if (block) {
    chars = ScanXmlChars(static_cast<const uint8_t *>(block), size, nullptr, &nonAscii, &marks);
  } else {
    block = pugi::get_memory_allocation_function()(size + 1);
    if (!block) return XmlParseStatus::OutOfMemory;
    PrefaultNewBlock(block, size + 1);
    chars = ScanXmlChars(input.Data(), size, static_cast<uint8_t *>(block), &nonAscii, &marks);
  }
  XmlParseStatus status = chars == XmlChars::Forbidden ? XmlParseStatus::NotXml : XmlParseStatus::Ok;
  if (chars == XmlChars::RefusedReference) status = CheckReferences(block, size);
  if (status != XmlParseStatus::Ok) {
    deallocate(block);
    return status;
  }
  const auto *text = static_cast<const uint8_t *>(block);
  if (!XmlDeclarationIsWellFormed(std::string_view(reinterpret_cast<const char *>(text), size))) {
    deallocate(block);
    return XmlParseStatus::NotXml;
  }
  // A "<?" past the opening one may be an instruction anywhere in the text.
  const bool instructions = marks > (OpensWithMark(text, size) ? 1u : 0u);
  // Parsed as a fragment, so that text beside the document element is kept and seen; declarations, document
  // types and processing instructions are parsed as nodes, so that the parser holds them to XML's rules and
  // where they stand is seen. The parser gives the text's last byte up to its terminator: the spare byte after
  // the text, a blank, is that byte.
  static_cast<char *>(block)[size] = ' ';
  constexpr unsigned kOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_fragment | pugi::parse_pi |
                                pugi::parse_declaration | pugi::parse_doctype;
  const pugi::xml_parse_result parsed = doc->load_buffer_inplace_own(block, size + 1, kOptions, pugi::encoding_utf8);
  if (parsed.status == pugi::status_out_of_memory) return XmlParseStatus::OutOfMemory;
  if (!parsed || !TidyTopLevel(*doc, nonAscii)) return XmlParseStatus::NotXml;
  if ((nonAscii || instructions) && !TidyTree(*doc, nonAscii, instructions)) return XmlParseStatus::NotXml;
  out = std::move(doc);
  if (parsedText) *parsedText = std::string_view(static_cast<const char *>(block), size + 1);
  return XmlParseStatus::Ok;
}

XmlNode DocumentElement(const pugi::xml_document *doc) {
  return doc ? XmlNode(Handle(doc->document_element())) : XmlNode();
}

XmlNode EmptyElement() {
  // Made at the first call that has the memory for it: an element that could not be made is not kept.
  static Lasting<pugi::xml_document> doc;
  static pugi::xml_node element;
  if (!element) element = doc->append_child("empty");
  if (!element) throw std::bad_alloc();
  return XmlNode(Handle(element));
}

namespace {

bool HoldsElements(pugi::xml_node element) {
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return true;
  return false;
}

// The leaves' texts of an element that holds elements, joined with ", " (the separator of composite
// values), empty ones left out. A leaf is an element that holds no elements (its character data) or a run of
// character data beside elements (comments inside a run do not split it). A child element named as an
// earlier sibling is a later occurrence of a repeating group and is passed over. Walks without recursion.
void AppendLeaves(pugi::xml_node element, std::string &out) {
  struct Level {
    pugi::xml_node next;
    std::unordered_set<std::string_view> seen;
  };
  std::vector<Level> levels;
  levels.push_back({element.first_child(), {}});
  std::string piece;
  const auto flush = [&] {
    if (piece.empty()) return;
    if (!out.empty()) out += ", ";
    out += piece;
    piece.clear();
  };
  while (!levels.empty()) {
    Level &level = levels.back();
    const pugi::xml_node n = level.next;
    if (!n) {
      flush();
      levels.pop_back();
      continue;
    }
    level.next = n.next_sibling();
    if (IsCharacterData(n)) {
      piece += n.value();
      continue;
    }
    if (n.type() != pugi::node_element) continue;
    flush();
    if (!level.seen.insert(n.name()).second) continue;
    if (HoldsElements(n)) {
      levels.push_back({n.first_child(), {}});
      continue;
    }
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
      if (IsCharacterData(c)) piece += c.value();
    flush();
  }
}

}  // namespace

std::string_view ElementText(XmlNode element, std::string &scratch) {
  if (!element) return {};
  const pugi::xml_node root = Node(element.Raw());
  const pugi::xml_node first = root.first_child();
  if (!Handle(first)) return {};
  if (IsCharacterData(first) && !Handle(first.next_sibling())) return first.value();  // the common leaf
  scratch.clear();
  if (HoldsElements(root)) {
    AppendLeaves(root, scratch);  // never run together
  } else {
    for (pugi::xml_node c = first; c; c = c.next_sibling())
      if (IsCharacterData(c)) scratch += c.value();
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
