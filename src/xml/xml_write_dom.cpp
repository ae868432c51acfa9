#include "xml_write_dom.h"

#include <cstring>
#include <new>
#include <string_view>
#include <unordered_set>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine.h"
#include "platform.h"
#include "xml_dom.h"
#include "xml_input.h"
#include "xml_reader.h"

namespace corvane {

pugi::xml_node XmlRoot() {
  return NIST.NIST_XML_Doc ? NIST.NIST_XML_Doc->document_element() : pugi::xml_node();
}

std::string_view NodeText(pugi::xml_node element, std::string &scratch) {
  return ElementText(XmlNode(element.internal_object()), scratch);
}

int32_t NodeInt(pugi::xml_node element, int32_t def) {
  std::string scratch;
  return ToInt32Def(TrimXmlBlanks(NodeText(element, scratch)), def);
}

namespace {

pugi::xml_node Made(pugi::xml_node node) {
  if (!node) throw std::bad_alloc();
  return node;
}

}  // namespace

pugi::xml_node AppendElement(pugi::xml_node parent, const char *name) {
  pugi::xml_node e = Made(parent.append_child(pugi::node_element));
  if (!e.set_name(name)) throw std::bad_alloc();
  return e;
}

pugi::xml_node AppendElement(pugi::xml_node parent, std::string_view name) {
  return AppendElement(parent, std::string(name).c_str());
}

void AppendText(pugi::xml_node element, std::string_view value) {
  if (!Made(element.append_child(pugi::node_pcdata)).set_value(value.data(), value.size())) throw std::bad_alloc();
}

pugi::xml_node AppendTextElement(pugi::xml_node parent, const char *name, std::string_view value) {
  pugi::xml_node e = AppendElement(parent, name);
  AppendText(e, value);
  return e;
}

void RemoveChildren(pugi::xml_node element) {
  while (pugi::xml_node c = element.first_child()) RemoveNode(element, c);
}

namespace {

// Bytes of the parsed text that the values of `top` and the nodes below it hold.
uint64_t ParsedTextBytesIn(pugi::xml_node top) {
  const Engine::XmlParsedText &text = NIST.XML_Parsed_Text;
  if (!text.begin) return 0;
  const auto begin = reinterpret_cast<uintptr_t>(text.begin), end = begin + text.size;
  uint64_t bytes = 0;
  for (pugi::xml_node n = top; n;) {
    const char *value = n.value();
    if (const auto at = reinterpret_cast<uintptr_t>(value); at >= begin && at < end) bytes += std::strlen(value);
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != top && !n.next_sibling()) n = n.parent();
    n = n == top ? pugi::xml_node() : n.next_sibling();
  }
  return bytes;
}

}  // namespace

void RemoveNode(pugi::xml_node parent, pugi::xml_node child) {
  NIST.XML_Parsed_Text.removed += ParsedTextBytesIn(child);
  // The DOM library frees a node's children by recursion, a call per level: the nodes below `child` go leaf
  // by leaf, so that no depth of nesting can exhaust the stack.
  for (pugi::xml_node n = child; n != child || n.first_child();) {
    if (const pugi::xml_node below = n.first_child()) {
      n = below;
      continue;
    }
    pugi::xml_node up = n.parent();
    up.remove_child(n);
    n = up;
  }
  parent.remove_child(child);
}

bool ReparseAfterLargeRemovals() {
  Engine &e = NIST;
  const Engine::XmlParsedText held = e.XML_Parsed_Text;
  constexpr uint64_t kKeptBytes = uint64_t{1} << 20;
  if (!e.NIST_XML_Doc || held.removed <= kKeptBytes || held.removed < held.size / 4) return false;
  std::unique_ptr<pugi::xml_document> doc;
  std::string_view text;
  try {
    ByteBlock bytes;
    if (!SerialiseXmlDocument(*e.NIST_XML_Doc, bytes, static_cast<uint64_t>(e.XML_Size_Limit))) return false;
    XmlInput input;
    if (DecodeXmlInput(bytes.data(), bytes.size(), e.XML_Memory_Limit, input) != XmlInputStatus::Ok ||
        ParseXmlDocument(input, doc, &text) != XmlParseStatus::Ok)
      return false;
  } catch (const std::bad_alloc &) {
    return false;
  }
  const ReleaseWatch watch;  // the old text goes back to the system
  e.NIST_XML_Doc.swap(doc);
  e.TYPE_RECORD_NODE.fill(nullptr);
  e.Buffer_Length_XML = 0;
  // The held document's estimate, scaled to the text that replaces its own.
  if (held.size > 0)
    e.XML_Document_Bytes = static_cast<int64_t>(static_cast<double>(e.XML_Document_Bytes) *
                                                (static_cast<double>(text.size()) / static_cast<double>(held.size)));
  e.XML_Parsed_Text = {text.data(), text.size(), 0};
  doc.reset();
  HandBackFreePages();
  return true;
}

namespace {

constexpr std::string_view kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

// The namespace `prefix` is bound to where `element` stands, as its own and its ancestors' declarations say.
std::string_view PrefixNamespace(pugi::xml_node element, std::string_view prefix) {
  const std::string declaration = "xmlns:" + std::string(prefix);
  for (pugi::xml_node e = element; e; e = e.parent())
    if (const pugi::xml_attribute a = e.attribute(declaration.c_str())) return a.value();
  return {};
}

// Removes the element's nil attributes: those named "nil" under a prefix bound to the schema-instance namespace.
void RemoveNil(pugi::xml_node element) {
  for (pugi::xml_attribute a = element.first_attribute(); a;) {
    const pugi::xml_attribute next = a.next_attribute();
    const std::string_view name = a.name();
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos && name.substr(colon + 1) == "nil") {
      // "xsi" bound nowhere is taken as the prefix it usually is.
      const std::string_view bound = PrefixNamespace(element, name.substr(0, colon));
      if (bound == kSchemaInstance || (bound.empty() && name == "xsi:nil")) element.remove_attribute(a);
    }
    a = next;
  }
}

}  // namespace

void SetTextContent(pugi::xml_node element, std::string_view value) {
  RemoveChildren(element);
  if (value.empty()) return;
  if (element.first_attribute()) RemoveNil(element);
  AppendText(element, value);
}

void ReReadXml() {
  const ReleaseWatch watch;  // the pictures of the records the edit replaced or removed give back their blocks
  NIST.Buffer_Length_XML = 0;
  // What the re-read finds (a content summary that disagrees with the records) is the document's, found by
  // the read before, so the summary is not checked again; the edit's result and last error stay its own.
  struct Quiet {
    std::string message = NIST.NIST_Last_Error_Message;
    int32_t mode = std::exchange(NIST.NIST_Error_Handler, 0);
    ~Quiet() {
      NIST.NIST_Error_Handler = mode;
      NIST.NIST_Last_Error_Message = std::move(message);
    }
  } quiet;
  NISTDecodeXML(false);
}

// ---- Serialiser ----

namespace {

// Appends to a byte block as to a text, or only counts what it would append.
class Sink {
 public:
  explicit Sink(ByteBlock *out) : out_(out) {}
  void append(const char *p, size_t n) {
    size_ += n;
    if (out_) out_->insert(out_->end(), p, p + n);
  }
  void append(size_t n, char c) {
    size_ += n;
    if (out_) out_->insert(out_->end(), n, static_cast<uint8_t>(c));
  }
  Sink &operator+=(char c) {
    append(1, c);
    return *this;
  }
  Sink &operator+=(std::string_view s) {
    append(s.data(), s.size());
    return *this;
  }
  uint64_t size() const { return size_; }

 private:
  ByteBlock *out_;
  uint64_t size_ = 0;
};

bool IsCharacterData(pugi::xml_node n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// An empty text node writes nothing, so it decides nothing about the layout either.
bool Visible(pugi::xml_node n) { return !(n.type() == pugi::node_pcdata && *n.value() == '\0'); }

bool HoldsText(pugi::xml_node element) {
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
    if (IsCharacterData(c) && *c.value() != '\0') return true;
  return false;
}

bool HoldsElement(pugi::xml_node element) {
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return true;
  return false;
}

bool HasVisibleChild(pugi::xml_node element) {
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
    if (Visible(c)) return true;
  return false;
}

// Where the next byte from `at` on that may need escaping lies, found 16 bytes at a time; the last few bytes
// are left to the caller's walk.
size_t PlainRunEnd(std::string_view text, size_t at, bool attribute) {
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), cr = _mm_set1_epi8('\r');
  const __m128i quot = _mm_set1_epi8('"'), lf = _mm_set1_epi8('\n'), tab = _mm_set1_epi8('\t');
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, cr)));
    if (attribute)
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, quot), _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, tab))));
    if (const int mask = _mm_movemask_epi8(hit)) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#else
  (void)text;
  (void)attribute;
#endif
  return at;
}

// Escapes what would end or change character data when read again: markup characters, and CR, which a
// reader turns into LF.
void AppendEscaped(Sink &out, std::string_view text, bool attribute) {
  size_t from = 0;
  for (size_t i = PlainRunEnd(text, 0, attribute); i < text.size(); ++i) {
    const char *ref = nullptr;
    switch (text[i]) {
      case '&': ref = "&amp;"; break;
      case '<': ref = "&lt;"; break;
      case '>': ref = "&gt;"; break;
      case '\r': ref = "&#13;"; break;
      case '"': ref = attribute ? "&quot;" : nullptr; break;
      case '\n': ref = attribute ? "&#10;" : nullptr; break;
      case '\t': ref = attribute ? "&#9;" : nullptr; break;
      default: break;
    }
    if (!ref) continue;
    out.append(text.data() + from, i - from);
    out += ref;
    from = i + 1;
    i = PlainRunEnd(text, from, attribute) - 1;  // the loop steps to it
  }
  out.append(text.data() + from, text.size() - from);
}

bool AllWhiteSpace(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// A run of adjacent text nodes reads back as one. White space alone would be dropped by a reader, so such
// a run is written as character references.
void AppendTextRun(Sink &out, pugi::xml_node first) {
  std::string joined;
  std::string_view run = first.value();
  if (first.next_sibling().type() == pugi::node_pcdata) {
    for (pugi::xml_node n = first; n.type() == pugi::node_pcdata; n = n.next_sibling()) joined += n.value();
    run = joined;
  }
  if (run.empty()) return;
  if (!AllWhiteSpace(run)) {
    AppendEscaped(out, run, false);
    return;
  }
  for (char c : run) out += c == ' ' ? "&#32;" : c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#13;";
}

// An attribute of the element before `a` has its name. Past the first few attributes the names are looked up
// in `seen`, filled at the first such lookup.
bool NamedBefore(pugi::xml_node element, pugi::xml_attribute a, int index, std::unordered_set<std::string_view> &seen) {
  constexpr int kScanned = 16;
  const std::string_view name = a.name();
  if (index < kScanned) {
    for (pugi::xml_attribute b = element.first_attribute(); b != a; b = b.next_attribute())
      if (name == b.name()) return true;
    return false;
  }
  if (seen.empty())
    for (pugi::xml_attribute b = element.first_attribute(); b != a; b = b.next_attribute()) seen.insert(b.name());
  return !seen.insert(name).second;
}

// An attribute that the element holds twice is written once, with its first value.
void AppendOpenTag(Sink &out, pugi::xml_node element) {
  out += '<';
  out += element.name();
  std::unordered_set<std::string_view> seen;
  int index = 0;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute(), ++index) {
    if (NamedBefore(element, a, index, seen)) continue;
    out += ' ';
    out += a.name();
    out += "=\"";
    AppendEscaped(out, a.value(), true);
    out += '"';
  }
  out += '>';
}

void AppendCloseTag(Sink &out, pugi::xml_node element) {
  out += "</";
  out += element.name();
  out += '>';
}

// A comment may hold neither "--" nor a "-" before its end: a blank goes after each dash that another dash or
// the end follows.
void AppendComment(Sink &out, std::string_view text) {
  out += "<!--";
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-' || (i + 1 < text.size() && text[i + 1] != '-')) continue;
    out.append(text.data() + from, i + 1 - from);
    out += ' ';
    from = i + 1;
  }
  out.append(text.data() + from, text.size() - from);
  out += "-->";
}

// One node as it opens; for an element the result tells whether its children follow.
bool AppendNodeStart(Sink &out, pugi::xml_node n) {
  switch (n.type()) {
    case pugi::node_element:
      AppendOpenTag(out, n);
      return n.first_child() != nullptr;
    case pugi::node_pcdata:
      if (n.previous_sibling().type() != pugi::node_pcdata) AppendTextRun(out, n);
      return false;
    case pugi::node_cdata:
      out += "<![CDATA[";
      out += n.value();
      out += "]]>";
      return false;
    case pugi::node_comment:
      AppendComment(out, n.value());
      return false;
    default:  // declarations, document types and processing instructions are not kept by the parser
      return false;
  }
}

// Elements this deep and deeper are written on one line with all they hold: indentation then adds at most
// 2 * kMaxIndentDepth bytes to a line, however deep a document nests.
constexpr int kMaxIndentDepth = 16;

void Serialise(const pugi::xml_document &doc, Sink &out) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const pugi::xml_node top = doc;
  pugi::xml_node n = top.first_child();
  int depth = 0;            // of n below the document
  pugi::xml_node inlineAt;  // the element written on one line that n lies in, if any
  auto indent = [&](int d) { out.append(static_cast<size_t>(2 * d), ' '); };
  while (n) {
    bool descend = false;
    if (inlineAt) {
      descend = AppendNodeStart(out, n);
      if (!descend && n.type() == pugi::node_element) AppendCloseTag(out, n);
    } else if (Visible(n)) {
      indent(depth);
      if (n.type() == pugi::node_element && (HoldsText(n) || !HoldsElement(n) || depth >= kMaxIndentDepth)) {
        descend = AppendNodeStart(out, n);
        if (descend) inlineAt = n;
      } else if (n.type() == pugi::node_element && !HasVisibleChild(n)) {
        AppendOpenTag(out, n);
      } else {
        descend = AppendNodeStart(out, n);
        if (descend) out += '\n';
      }
      if (!descend && n.type() == pugi::node_element) AppendCloseTag(out, n);
      if (!descend) out += '\n';
    }
    if (descend) {
      n = n.first_child();
      ++depth;
      continue;
    }
    // Close every element whose last child this was.
    while (!n.next_sibling()) {
      n = n.parent();
      --depth;
      if (n == top) return;
      if (!inlineAt) indent(depth);
      AppendCloseTag(out, n);
      if (n == inlineAt) inlineAt = pugi::xml_node();
      if (!inlineAt) out += '\n';
    }
    n = n.next_sibling();
  }
}

}  // namespace

bool SerialiseXmlDocument(const pugi::xml_document &doc, ByteBlock &block, uint64_t limit) {
  block.clear();
  Sink count(nullptr);
  Serialise(doc, count);
  if (count.size() > limit) {
    ByteBlock().swap(block);
    return false;
  }
  const auto size = static_cast<size_t>(count.size()) + 1;
  if (block.capacity() > KeptBlockLimit(size)) ByteBlock().swap(block);  // a larger document's, made before
  block.reserve(size);
  Sink out(&block);
  Serialise(doc, out);
  return true;
}

}  // namespace corvane
