// The one facade over the XML DOM library (pugixml): parsing, the node walk of the readers, element text.
// Nothing outside src/xml includes the library's header for nodes; a node is handed around as `XmlNode`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

namespace corvane {

// A node of the held document, or none. Valid while its document is.
class XmlNode {
 public:
  XmlNode() = default;
  explicit XmlNode(pugi::xml_node_struct *node) : node_(node) {}
  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const XmlNode &other) const { return node_ == other.node_; }

  bool IsElement() const;
  bool IsComment() const;
  // Qualified name as written, prefix included; "" for nodes without a name (text, comments).
  const char *Name() const;
  // The name equals `name` byte for byte.
  bool Named(std::string_view name) const;
  // Nodes of every kind the document keeps (elements, comments, non-blank text), in document order.
  XmlNode FirstChild() const;
  XmlNode NextSibling() const;
  // First direct child element whose name equals `name` byte for byte; none when there is no such child.
  XmlNode Child(std::string_view name) const;

  pugi::xml_node_struct *Raw() const { return node_; }

 private:
  pugi::xml_node_struct *node_ = nullptr;
};

// While one lives on a thread, Child() finds names in an index of each parent's element children, made at
// the parent's first lookup past its first few children: for walks that look many paths up in a document
// that does not change meanwhile.
class ChildIndexScope {
 public:
  ChildIndexScope();
  ~ChildIndexScope();
  ChildIndexScope(const ChildIndexScope &) = delete;
  ChildIndexScope &operator=(const ChildIndexScope &) = delete;
};

class XmlInput;

enum class XmlParseStatus {
  Ok,
  NotXml,       // not well formed, not one document element, or a character that XML 1.0 does not allow
  OutOfMemory,  // the parser's memory ran out
};

// Parses a document's UTF-8 text (xml_input.h) with no DTD, no entity expansion beyond the five predefined
// ones and character references, nothing loaded from outside; comments are kept and white-space-only text
// is dropped. A character that XML 1.0 does not allow, written or referenced ("&#1;", "&#0;"), refuses the
// document, so every text comes out as well-formed UTF-8 that XML can hold; so do a reference to an entity
// other than the five predefined ones (it would be kept as literal text), a name that is no XML name, and
// anything but comments beside the document element. `doc` gets the document when the result is Ok. The
// input's converted block, if any, is taken over. `parsedText`, unless nullptr, gets the block the document
// was parsed in place in and keeps while it lives.
XmlParseStatus ParseXmlDocument(XmlInput &input, std::unique_ptr<pugi::xml_document> &doc,
                                std::string_view *parsedText = nullptr);
XmlNode DocumentElement(const pugi::xml_document *doc);  // none for a nil document
// An element that holds nothing (no attributes, no children), valid for the process's life.
XmlNode EmptyElement();

// Text content of an element, untrimmed, comments and processing instructions left out: the element's
// character data (its text and CDATA children) when it holds no elements; otherwise its leaves' texts (the
// elements below it that hold no elements, and runs of text beside elements) joined with ", ", the later
// occurrences of a repeating group (a child named as an earlier sibling) passed over. The view is into the
// document when one text node holds it all, else into `scratch`; valid until either changes. Walks without
// recursion.
std::string_view ElementText(XmlNode element, std::string &scratch);
// The text of an element that holds one text node and nothing else (the common leaf), as the document keeps
// it (NUL-terminated), its length not measured; nullptr for any other element (ElementText reads those).
const char *ElementLeafText(XmlNode element);

// `text` without the XML white space (blank, tab, CR, LF) around it: an IDC or another number read from an
// element.
std::string_view TrimXmlBlanks(std::string_view text);

}  // namespace corvane
