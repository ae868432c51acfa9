// The writer's side of the XML DOM facade: changing the held document and writing it out. Only the XML
// editor includes this header.
#pragma once

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_block.h"
#include "engine.h"

namespace corvane {

// The held document's document element; none when no document is held.
pugi::xml_node XmlRoot();

// Text content of an element (all character data below it), and that text read as a decimal integer (blanks
// around it ignored).
std::string_view NodeText(pugi::xml_node element, std::string &scratch);
int32_t NodeInt(pugi::xml_node element, int32_t def);

// New nodes go after the parent's last child (PrependElement: before its first). A failed allocation throws
// std::bad_alloc.
pugi::xml_node AppendElement(pugi::xml_node parent, const char *name);
pugi::xml_node PrependElement(pugi::xml_node parent, const char *name);
pugi::xml_node AppendElement(pugi::xml_node parent, std::string_view name);
void AppendText(pugi::xml_node element, std::string_view value);  // one text node, empty ones too
pugi::xml_node AppendTextElement(pugi::xml_node parent, const char *name, std::string_view value);

// The element's value set: every child (text, CDATA sections, comments) replaced by one text node holding
// `value`, or by none when it is empty; an element so filled is no longer nil (its xsi:nil goes). Gives back
// the element that holds the value: `element`, or where the nil attributes went by making it again, the
// element made in its place (`element` is then gone).
pugi::xml_node SetTextContent(pugi::xml_node element, std::string_view value);
void RemoveChildren(pugi::xml_node element);
// Removes `child` from `parent`, counting the parsed text its values held: the document keeps that text
// until it is parsed again. Walks without recursion, however deep the nodes below `child` nest.
void RemoveNode(pugi::xml_node parent, pugi::xml_node child);
// When the parsed text of the nodes removed since the document was parsed is large (over 1 MiB and a quarter
// of the text), makes the document again from its own bytes, parsed as a read parses them, so that the text
// goes; the record model is left to be read again. True when it did: every node of the document before is
// gone. When memory runs short the document stays as it is, and so does the answer of the edit.
bool ReparseAfterLargeRemovals();

// The whole document as bytes: our own declaration, LF line ends, two-space indentation; an element that
// holds character data or no element (a comment alone), or that lies deeper than the indented levels, is
// written on one line with all it holds, so no text gains or loses white space. Reading the bytes back and writing them again gives the same
// bytes. False, with `out` empty, when the bytes would number more than `limit` (counted before any is made).
// `out`'s storage is reused unless it is larger than a block kept for the bytes (KeptBlockLimit).
bool SerialiseXmlDocument(const pugi::xml_document &doc, ByteBlock &out, uint64_t limit);

// An edit of the held document, all or nothing. While one lives, the nodes the functions above add are noted,
// the nodes RemoveNode removes wait outside the document element, and the nil attributes SetTextContent drops
// stay until the edit is kept. Keep reads the record model again from the changed document, beside the held
// one, and then lets the removed nodes and attributes go. An edit not kept when the scope ends (refused, or
// failed for lack of memory) is undone: the document, the record model, the IDC counter, the change flags and
// the serialised bytes are as they were. One lives at a time; without one, the functions act at once.
class XmlEdit {
 public:
  struct Journal;
  XmlEdit();
  ~XmlEdit();
  XmlEdit(const XmlEdit &) = delete;
  XmlEdit &operator=(const XmlEdit &) = delete;
  // Throws, with everything left to be undone, when memory runs short for the re-read.
  void Keep();
  Journal &journal() { return *journal_; }

 private:
  std::unique_ptr<Journal> journal_;
  XmlEdit *outer_ = nullptr;
  int32_t lastIdc_ = 0, bytesLength_ = 0;
  uint64_t removed_ = 0, added_ = 0;
  std::vector<std::pair<const void *, uint64_t>> addedValues_;
  std::array<std::pair<int32_t, int32_t>, kTypeCount> flags_{};
  std::array<pugi::xml_node_struct *, kTypeCount> nodes_{};
};
// Keeps the edit in progress; without one, reads the record model again.
void KeepXmlEdit();

// Rebuilds the record model from the document after a change (the serialised copy is made again on the
// next request). The last error stays the edit's: what the re-read reports is not kept. type1Unchanged: as for
// ReReadXmlModel.
void ReReadXml(bool type1Unchanged = false);

}  // namespace corvane
