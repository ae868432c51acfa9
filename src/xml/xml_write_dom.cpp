#include "xml_write_dom.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine.h"
#include "lasting.h"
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

// The edit in progress, if any (XmlEdit).
XmlEdit *tEdit = nullptr;

}  // namespace

// What an edit changed, to go back or to be let go.
struct XmlEdit::Journal {
  // A node the edit added (`parent` null), or one it removed from `parent`, where it followed `before`.
  struct Step {
    pugi::xml_node_struct *node, *parent, *before;
  };
  std::vector<Step> steps;
  // The nil attributes dropped, and the elements they were found on.
  std::vector<std::pair<pugi::xml_node_struct *, pugi::xml_attribute_struct *>> nils;
  // Looked up in place while few; a hashed copy once an edit fills many (a Type-1 edit writes every Type-1 record).
  std::vector<pugi::xml_node_struct *> nilElements;
  std::unordered_set<pugi::xml_node_struct *> nilElementSet;
  // Where the removed nodes wait: the document node, after the document element, where no walk of the records
  // reaches them.
  pugi::xml_node trash;

  template <class V>
  static void Room(V &v) {
    if (v.size() == v.capacity()) v.reserve(std::max<size_t>(16, 2 * v.capacity()));
  }
  void Added(pugi::xml_node n) noexcept { steps.push_back({n.internal_object(), nullptr, nullptr}); }
};

namespace {

// Makes room to note one more node, so that noting it after the change cannot fail.
XmlEdit::Journal *Noting() {
  if (!tEdit) return nullptr;
  XmlEdit::Journal &j = tEdit->journal();
  XmlEdit::Journal::Room(j.steps);
  return &j;
}

pugi::xml_node NewElement(pugi::xml_node parent, const char *name, bool first) {
  XmlEdit::Journal *j = Noting();
  pugi::xml_node e = Made(first ? parent.prepend_child(pugi::node_element) : parent.append_child(pugi::node_element));
  if (j) j->Added(e);
  if (!e.set_name(name)) throw std::bad_alloc();
  return e;
}

// Frees the nodes below `top` leaf by leaf, then `top`: the DOM library frees a node's children by recursion, a
// call per level, and no depth of nesting may exhaust the stack.
void FreeNode(pugi::xml_node parent, pugi::xml_node top) noexcept {
  for (pugi::xml_node n = top; n != top || n.first_child();) {
    if (const pugi::xml_node below = n.first_child()) {
      n = below;
      continue;
    }
    pugi::xml_node up = n.parent();
    up.remove_child(n);
    n = up;
  }
  parent.remove_child(top);
}

}  // namespace

pugi::xml_node AppendElement(pugi::xml_node parent, const char *name) { return NewElement(parent, name, false); }

pugi::xml_node PrependElement(pugi::xml_node parent, const char *name) { return NewElement(parent, name, true); }

pugi::xml_node AppendElement(pugi::xml_node parent, std::string_view name) {
  return AppendElement(parent, std::string(name).c_str());
}

void AppendText(pugi::xml_node element, std::string_view value) {
  XmlEdit::Journal *j = Noting();
  pugi::xml_node text = Made(element.append_child(pugi::node_pcdata));
  if (j) j->Added(text);
  if (!text.set_value(value.data(), value.size())) throw std::bad_alloc();
  constexpr size_t kCounted = size_t{64} << 10;
  if (j && value.size() >= kCounted) {
    NIST.XML_Added_Values.emplace_back(text.internal_object(), value.size());
    NIST.XML_Added_Text += value.size();
  }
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

// Bytes of the parsed text that the values of `top` and the nodes below it hold; the values edits wrote among
// them (XML_Added_Values) are no longer counted as held.
uint64_t ParsedTextBytesLeaving(pugi::xml_node top) {
  Engine &e = NIST;
  const Engine::XmlParsedText &text = e.XML_Parsed_Text;
  auto &added = e.XML_Added_Values;
  if (!text.begin && added.empty()) return 0;
  const auto begin = reinterpret_cast<uintptr_t>(text.begin), end = begin + text.size;
  uint64_t bytes = 0;
  for (pugi::xml_node n = top; n;) {
    const char *value = n.value();
    if (const auto at = reinterpret_cast<uintptr_t>(value); at >= begin && at < end) {
      bytes += std::strlen(value);
    } else if (!added.empty() && *value) {
      const auto own =
          std::find_if(added.begin(), added.end(), [&](const auto &a) { return a.first == n.internal_object(); });
      if (own != added.end()) {
        e.XML_Added_Text -= std::min(e.XML_Added_Text, own->second);
        *own = added.back();
        added.pop_back();
      }
    }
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
  if (XmlEdit::Journal *j = Noting()) {
    // Moved out of the document element, to go back or to be freed with the edit.
    if (!j->trash) j->trash = NIST.NIST_XML_Doc ? pugi::xml_node(*NIST.NIST_XML_Doc) : child.root();
    const pugi::xml_node before = child.previous_sibling();
    Made(j->trash.append_move(child));
    j->steps.push_back({child.internal_object(), parent.internal_object(), before.internal_object()});
  }
  NIST.XML_Parsed_Text.removed += ParsedTextBytesLeaving(child);
  if (!tEdit) FreeNode(parent, child);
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
  e.XML_Type1_Read = {};  // its element went with the document: the next edit reads the record again
  e.Buffer_Length_XML = 0;
  // The held document's estimate, scaled to the text that replaces its own, and the values edits wrote, which
  // the new text holds.
  const uint64_t added = std::min<uint64_t>(e.XML_Added_Text, text.size());
  if (held.size > 0)
    e.XML_Document_Bytes =
        static_cast<int64_t>(static_cast<double>(e.XML_Document_Bytes) *
                             (static_cast<double>(text.size() - added) / static_cast<double>(held.size)));
  e.XML_Document_Bytes += static_cast<int64_t>(added / 4 * 7);
  e.XML_Parsed_Text = {text.data(), text.size(), 0};
  e.XML_Added_Text = 0;
  e.XML_Added_Values.clear();
  ReleaseWatch::Taken();
  doc.reset();
  HandBackFreePages();
  return true;
}

namespace {

constexpr std::string_view kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

// The prefix of an attribute named "prefix:nil"; nullopt for any other name.
std::optional<std::string_view> NilPrefix(std::string_view name) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos || name.substr(colon + 1) != "nil") return std::nullopt;
  return name.substr(0, colon);
}

// An attribute removed, or, during an edit, noted to go when the edit is kept: the record readers do not look
// at it, and an attribute cannot be put back without memory.
void DropAttribute(pugi::xml_node element, pugi::xml_attribute a) {
  if (!tEdit) {
    element.remove_attribute(a);
    return;
  }
  XmlEdit::Journal &j = tEdit->journal();
  XmlEdit::Journal::Room(j.nils);
  j.nils.emplace_back(element.internal_object(), a.internal_object());
}

// During an edit, whether the element's nil attributes were noted already (and noting it when not), so that
// none goes twice.
bool NilsNoted(pugi::xml_node element) {
  if (!tEdit) return false;
  XmlEdit::Journal &j = tEdit->journal();
  std::vector<pugi::xml_node_struct *> &seen = j.nilElements;
  pugi::xml_node_struct *const e = element.internal_object();
  constexpr size_t kInPlace = 16;
  if (seen.size() < kInPlace) {
    if (std::find(seen.begin(), seen.end(), e) != seen.end()) return true;
    XmlEdit::Journal::Room(seen);
    seen.push_back(e);
    return false;
  }
  if (j.nilElementSet.empty()) j.nilElementSet.insert(seen.begin(), seen.end());
  return !j.nilElementSet.insert(e).second;
}

// A prefix's namespace, once a declaration of it is found.
struct Binding {
  bool declared = false;
  std::string_view space;
};

// The namespaces of the prefixes looked for, each as its nearest declaration binds it (the first, where one
// element declares it twice); "" for a prefix bound nowhere. Kept in place while few, hashed beyond.
class PrefixBindings {
 public:
  void Want(std::string_view prefix) {
    if (Find(prefix)) return;
    if (many_.empty() && few_ < kInPlace) {
      inPlace_[few_++] = {prefix, {}};
      return;
    }
    for (size_t i = 0; i < few_; ++i) many_.insert(inPlace_[i]);
    few_ = 0;
    many_.emplace(prefix, Binding{});
  }
  size_t Size() const { return many_.empty() ? few_ : many_.size(); }
  // One pass over the declarations of `element` and its ancestors, nearest first.
  void Resolve(pugi::xml_node element) {
    constexpr std::string_view kDeclaration = "xmlns:";
    size_t open = Size();
    for (pugi::xml_node e = element; e && open > 0; e = e.parent())
      for (pugi::xml_attribute a = e.first_attribute(); a && open > 0; a = a.next_attribute()) {
        const std::string_view name = a.name();
        if (!name.starts_with(kDeclaration)) continue;
        Binding *b = Find(name.substr(kDeclaration.size()));
        if (!b || b->declared) continue;
        *b = {true, a.value()};
        --open;
      }
  }
  std::string_view Space(std::string_view prefix) { return Find(prefix)->space; }

 private:
  Binding *Find(std::string_view prefix) {
    for (size_t i = 0; i < few_; ++i)
      if (inPlace_[i].first == prefix) return &inPlace_[i].second;
    const auto at = many_.find(prefix);
    return at == many_.end() ? nullptr : &at->second;
  }
  static constexpr size_t kInPlace = 8;
  std::array<std::pair<std::string_view, Binding>, kInPlace> inPlace_{};
  size_t few_ = 0;
  std::unordered_map<std::string_view, Binding> many_;
};

// Removes the element's nil attributes: those named "nil" under a prefix bound to the schema-instance namespace
// where the element stands, "xsi" bound nowhere taken as the prefix it usually is. The element, which holds no
// children, is given back, or the element that now stands in its place. The prefixes are resolved in one pass
// over the declarations of the element and its ancestors, and an attribute the DOM library removes is found by
// a walk from the element's first attribute: where the removals would walk past many kept attributes, the
// element is made again with the kept ones instead. A failed allocation throws std::bad_alloc, the element
// unchanged.
pugi::xml_node RemoveNil(pugi::xml_node element) {
  // The attributes named "prefix:nil", with their places; in place while few.
  struct Nil {
    pugi::xml_attribute attribute;
    std::string_view prefix;
    uint64_t place = 0;
    bool removed = false;
  };
  constexpr size_t kInPlace = 8;
  std::array<Nil, kInPlace> inPlace;
  std::vector<Nil> beyond;
  size_t nils = 0;
  const auto nil = [&](size_t i) -> Nil & { return i < kInPlace ? inPlace[i] : beyond[i - kInPlace]; };
  PrefixBindings bindings;
  uint64_t attributes = 0;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute(), ++attributes) {
    const auto prefix = NilPrefix(a.name());
    if (!prefix) continue;
    const Nil n{a, *prefix, attributes};
    if (nils < kInPlace) inPlace[nils] = n;
    else beyond.push_back(n);
    ++nils;
    bindings.Want(*prefix);
  }
  if (nils == 0) return element;
  bindings.Resolve(element);
  // The steps the removals' walks take: the kept attributes before each one removed.
  uint64_t steps = 0, removed = 0;
  for (size_t i = 0; i < nils; ++i) {
    Nil &n = nil(i);
    const std::string_view space = bindings.Space(n.prefix);
    n.removed = space == kSchemaInstance || (space.empty() && std::string_view(n.attribute.name()) == "xsi:nil");
    if (!n.removed) continue;
    steps += n.place - removed;
    ++removed;
  }
  if (removed == 0) return element;
  if (steps <= attributes) {
    for (size_t i = 0; i < nils; ++i)
      if (nil(i).removed) DropAttribute(element, nil(i).attribute);
    return element;
  }
  pugi::xml_node parent = element.parent();
  XmlEdit::Journal *j = Noting();
  pugi::xml_node made = parent.insert_child_before(pugi::node_element, element);
  if (j && made) j->Added(made);
  bool whole = made && made.set_name(element.name());
  size_t next = 0;
  for (pugi::xml_attribute a = element.first_attribute(); whole && a; a = a.next_attribute()) {
    if (next < nils && nil(next).attribute == a && nil(next++).removed) continue;
    whole = static_cast<bool>(made.append_copy(a));
  }
  if (!whole) {
    if (made) RemoveNode(parent, made);
    throw std::bad_alloc();
  }
  RemoveNode(parent, element);
  return made;
}

}  // namespace

pugi::xml_node SetTextContent(pugi::xml_node element, std::string_view value) {
  RemoveChildren(element);
  if (value.empty()) return element;
  if (element.first_attribute() && !NilsNoted(element)) element = RemoveNil(element);
  AppendText(element, value);
  return element;
}

void ReReadXml(bool type1Unchanged) {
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
  ReReadXmlModel(type1Unchanged);
  ReleaseWatch::Taken();
}

namespace {

// The journal the last edit left, emptied, for the next one: an edit then takes no memory for it.
Lasting<std::unique_ptr<XmlEdit::Journal>> tSpareJournal;

std::unique_ptr<XmlEdit::Journal> TakeJournal() {
  if (*tSpareJournal) return std::move(*tSpareJournal);
  return std::make_unique<XmlEdit::Journal>();
}

// Empties the journal and keeps it for the next edit, unless a large edit grew it.
void KeepJournal(std::unique_ptr<XmlEdit::Journal> &journal) noexcept {
  constexpr size_t kKeptEntries = 64;
  XmlEdit::Journal &j = *journal;
  if (j.steps.capacity() > kKeptEntries || j.nils.capacity() > kKeptEntries ||
      j.nilElements.capacity() > kKeptEntries || !j.nilElementSet.empty())
    return;  // goes with the edit
  j.steps.clear();
  j.nils.clear();
  j.nilElements.clear();
  j.trash = pugi::xml_node();
  if (!*tSpareJournal) *tSpareJournal = std::move(journal);
}

}  // namespace

namespace {

// The edit changed nothing in the Type-1 element the held record was read from, and no record element came or
// went (so that element is still the first of its type): every node added or removed, and every element whose
// nil attributes went, lies inside another record. A parent found nowhere below a record (removed later in the
// edit, or the document element itself) answers no.
bool Type1Unchanged(const XmlEdit::Journal &j) {
  const pugi::xml_node_struct *const type1 = NIST.XML_Type1_Read.element;
  if (!type1) return false;
  const pugi::xml_node_struct *const root = XmlRoot().internal_object();
  const pugi::xml_node_struct *found = nullptr;  // the last parent found inside another record
  const auto parentOf = [](pugi::xml_node_struct *n) { return pugi::xml_node(n).parent().internal_object(); };
  const auto elsewhere = [&](pugi::xml_node_struct *start) {
    if (start == found) return true;  // most steps share their parent with the one before
    if (!start || start == root) return false;
    pugi::xml_node_struct *n = start;
    for (pugi::xml_node_struct *up = parentOf(n); up != root; up = parentOf(n)) {
      if (!up || up == type1) return false;
      n = up;
    }
    if (n == type1) return false;
    found = start;
    return true;
  };
  for (const XmlEdit::Journal::Step &step : j.steps)
    if (!elsewhere(step.parent ? step.parent : parentOf(step.node))) return false;
  for (const auto &[element, attribute] : j.nils)
    if (!elsewhere(element)) return false;
  return true;
}

}  // namespace

XmlEdit::XmlEdit() : journal_(TakeJournal()) {
  Engine &e = NIST;
  lastIdc_ = e.Last_IDC;
  bytesLength_ = e.Buffer_Length_XML;
  removed_ = e.XML_Parsed_Text.removed;
  added_ = e.XML_Added_Text;
  if (!e.XML_Added_Values.empty()) addedValues_ = e.XML_Added_Values;
  for (size_t slot = 0; slot < e.Types.size(); ++slot)
    flags_[slot] = {e.Types[slot].Binary_Has_Changed, e.Types[slot].Txt_Has_Changed};
  nodes_ = e.TYPE_RECORD_NODE;
  outer_ = std::exchange(tEdit, this);
}

void XmlEdit::Keep() {
  if (tEdit != this) return;
  Journal &j = *journal_;
  // An edit that changed nothing leaves the model as it is.
  if (!j.steps.empty() || !j.nils.empty()) ReReadXml(Type1Unchanged(j));
  // Nothing below allocates.
  for (const auto &[element, attribute] : j.nils)
    pugi::xml_node(element).remove_attribute(pugi::xml_attribute(attribute));
  for (const Journal::Step &step : j.steps)
    if (step.parent) FreeNode(j.trash, pugi::xml_node(step.node));
  tEdit = outer_;
}

XmlEdit::~XmlEdit() {
  struct Recycle {
    std::unique_ptr<Journal> &journal;
    ~Recycle() { KeepJournal(journal); }
  } recycle{journal_};
  if (tEdit != this) return;
  tEdit = outer_;
  Journal &j = *journal_;
  for (auto step = j.steps.rbegin(); step != j.steps.rend(); ++step) {
    const pugi::xml_node node(step->node);
    if (!step->parent) {
      FreeNode(node.parent(), node);
    } else if (step->before) {
      pugi::xml_node(step->parent).insert_move_after(node, pugi::xml_node(step->before));
    } else {
      pugi::xml_node(step->parent).prepend_move(node);
    }
  }
  Engine &e = NIST;
  e.Last_IDC = lastIdc_;
  e.Buffer_Length_XML = bytesLength_;
  e.XML_Parsed_Text.removed = removed_;
  e.XML_Added_Text = added_;
  e.XML_Added_Values.swap(addedValues_);
  for (size_t slot = 0; slot < e.Types.size(); ++slot) {
    e.Types[slot].Binary_Has_Changed = flags_[slot].first;
    e.Types[slot].Txt_Has_Changed = flags_[slot].second;
  }
  e.TYPE_RECORD_NODE = nodes_;
}

void KeepXmlEdit() {
  if (tEdit) tEdit->Keep();
  else ReReadXml();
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
