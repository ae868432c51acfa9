// The table-driven XML record reader; the paths, empty-record values and scratch it keeps for the process
// (docs/life.md).
#include "xml_paths.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base64.h"
#include "dictionary.h"
#include "engine.h"
#include "lasting.h"
#include "xml_dom_walk.h"

namespace corvane {

namespace {

// Whether the `size` bytes at `a` and at `b` are the same: short names compared in place, eight bytes at a time.
inline bool SameBytes(const char *a, const char *b, size_t size) {
  for (; size >= 8; a += 8, b += 8, size -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return false;
  }
  for (; size > 0; ++a, ++b, --size)
    if (*a != *b) return false;
  return true;
}

// The next '/'-separated step of `path`, removed from it.
std::string_view NextStep(std::string_view &path) {
  const size_t slash = path.find('/');
  const std::string_view step = path.substr(0, slash);
  path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  return step;
}

XmlNode Lookup(const XmlReadContext &ctx, XmlNode base, const char *path);
// The element at row.parts[i].path (i < kMaxRowParts) or, for i == kMaxRowParts, at row.when below the
// record element.
XmlNode RowElement(const XmlReadContext &ctx, XmlNode record, const XmlRow &row, size_t i);
// One part's text, its element already looked up (see ReadXmlPart).
std::string_view ReadXmlPartAt(const XmlPart &part, XmlNode element, XmlReadContext &ctx);

inline void AppendPart(std::string &cell, bool first, std::string_view text) {
  if (!first) cell.append(NIST.SEP);
  cell.append(text);
}

// Join, each path looked up (a walk's rows read from its plan instead): every part (a group's parts in its
// place), separated by SEP.
void JoinParts(const XmlRow &row, XmlNode record, XmlReadContext &ctx, std::string &cell) {
  bool first = true;
  for (size_t i = 0; i < row.parts.size() && row.parts[i].path; ++i) {
    const XmlPart &part = row.parts[i];
    if (!part.group) {
      const XmlNode element = record && part.path != kNoElement ? RowElement(ctx, record, row, i) : XmlNode();
      AppendPart(cell, first, ReadXmlPartAt(part, element, ctx));
      first = false;
      continue;
    }
    const XmlNode base = record ? RowElement(ctx, record, row, i) : XmlNode();
    for (const XmlPart &inner : part.group->parts) {
      if (!inner.path) break;
      const XmlNode element = base && inner.path != kNoElement ? FindXMLPath(base, inner.path) : XmlNode();
      AppendPart(cell, first, ReadXmlPartAt(inner, element, ctx));
      first = false;
    }
  }
}

// Repeat: the run of same-named siblings from the first element at parts[0].path.
void RepeatParts(const XmlRow &row, XmlNode record, XmlReadContext &ctx, std::string &cell) {
  const XmlNode firstElement = record ? RowElement(ctx, record, row, 0) : XmlNode();
  XmlNode n = firstElement;
  std::string text;
  bool first = true;
  for (const XmlPart &part : row.parts) {
    if (!part.path) break;
    while (n && !(n.IsElement() && n.Named(firstElement.Name()))) n = n.NextSibling();
    std::string_view value;
    if (n) {
      value = ElementText(n, ctx.scratch);
      if (part.item)
        if (std::string *item = ctx.items.Item(part.item)) *item = value;
      n = n.NextSibling();
    } else {
      value = ReadXmlPart(XmlPart{part.path, part.item, part.def, nullptr}, XmlNode(), ctx, text);
    }
    AppendPart(cell, first, value);
    first = false;
  }
}

// Single: the first part found among the alternatives; the cell only when one is found.
void SingleParts(const XmlRow &row, XmlNode record, XmlReadContext &ctx) {
  for (size_t i = 0; i < row.parts.size() && row.parts[i].path; ++i) {
    const XmlPart &part = row.parts[i];
    const XmlNode element = RowElement(ctx, record, row, i);
    if (!element) continue;
    const std::string_view value = ReadXmlPartAt(part, part.path == kNoElement ? XmlNode() : element, ctx);
    if (row.row > 0) ctx.table.SetValue(row.row, std::string(value));
    return;
  }
  // Nothing found: the defaults reach the items alone.
  for (const XmlPart &part : row.parts) {
    if (!part.path) break;
    if (part.def && part.item)
      if (std::string *item = ctx.items.Item(part.item)) item->assign(part.def);
  }
}

// Append / AppendMore: the parts found, each after SEP (part 1 of Append replacing the cell instead).
void AppendFound(const XmlRow &row, XmlNode record, XmlReadContext &ctx) {
  std::string cell(ctx.table.Value(row.row));
  bool changed = false;
  for (size_t i = 0; i < row.parts.size() && row.parts[i].path; ++i) {
    const XmlPart &part = row.parts[i];
    const XmlNode element = RowElement(ctx, record, row, i);
    if (!part.def && !element) continue;
    const std::string_view value = ReadXmlPartAt(part, part.path == kNoElement ? XmlNode() : element, ctx);
    if (i == 0 && row.kind == XmlRowKind::Append) {
      cell.assign(value);
    } else {
      cell += NIST.SEP;
      cell += value;
    }
    changed = true;
  }
  if (changed && row.row > 0) ctx.table.SetValue(row.row, std::move(cell));
}

// List, ListInto, ListLists: the walk over the run of siblings named as the first element.
void ListWalk(const XmlRow &row, XmlNode record, XmlReadContext &ctx) {
  const XmlNode first = RowElement(ctx, record, row, 0);
  size_t subs = 0;
  while (subs + 1 < row.parts.size() && row.parts[subs + 1].path) ++subs;
  const size_t lists = subs == 0 ? 1 : subs;
  std::array<std::string, kMaxRowParts> list{};
  std::string cell(ctx.table.Value(row.row));
  bool firstSibling = true;
  for (XmlNode n = first; n; n = n.NextSibling()) {
    if (!n.IsElement() || !n.Named(first.Name())) continue;
    for (size_t k = 0; k < lists; ++k) {
      const XmlNode source = subs == 0 ? n : FindXMLPath(n, row.parts[k + 1].path);
      if (!source) continue;
      const std::string_view value = ElementText(source, ctx.scratch);
      if (!firstSibling) list[k] += NIST.SEP;
      list[k] += value;
      if (row.kind == XmlRowKind::ListInto) {
        cell += NIST.SEP;
        cell += value;
      }
    }
    firstSibling = false;
  }
  for (size_t k = 0; k < lists; ++k) {
    const char *name = subs == 0 ? row.parts[0].item : row.parts[k + 1].item;
    if (name && first)
      if (std::string *item = ctx.items.Item(name)) *item = list[k];
  }
  if (row.row <= 0) return;
  switch (row.kind) {
    case XmlRowKind::List:
      if (!first) return;
      cell.clear();
      for (size_t k = 0; k < lists; ++k) AppendPart(cell, k == 0, list[k]);
      break;
    case XmlRowKind::ListLists:
      for (size_t k = 0; k < lists; ++k) AppendPart(cell, false, list[k]);
      break;
    default:
      if (!first) return;
      break;
  }
  ctx.table.SetValue(row.row, std::move(cell));
}

// UserDefined: row base + distance in siblings from the first "itl:UserDefinedFields".
void UserDefinedFields(const XmlRow &row, XmlNode record, XmlReadContext &ctx) {
  const std::string_view name = row.parts[0].path;
  int64_t target = row.row;
  for (XmlNode n = RowElement(ctx, record, row, 0); n; n = n.NextSibling(), ++target) {
    if (target >= ctx.table.RowCount()) break;
    if (n.IsElement() && n.Named(name)) ctx.table.SetValue(static_cast<int>(target), std::string(ElementText(n, ctx.scratch)));
  }
}

// Item texts of a record of Types 2 to 99 that the rest of the library reads: the IDC, and the finger
// positions of a fingerprint record as read. Other items are not kept (no row reads an item that an
// earlier row of its record filled).
bool IsFingerPositionItem(std::string_view name) {
  return name.size() == 9 && name.starts_with("FGP") && name.ends_with("_Text") && name[3] >= '1' && name[3] <= '6';
}

class RecordItems final : public XmlItems {
 public:
  explicit RecordItems(NistRecord &rec) : rec_(rec) {}
  std::string *Item(std::string_view name) override {
    if (name == "IDC_Text") return &rec_.IDC_Text;  // row 2's value in the end
    if (IsFingerPositionItem(name)) return &rec_.Texts().Item_Texts[std::string(name)];
    return nullptr;
  }

 private:
  NistRecord &rec_;
};

class NoItems final : public XmlItems {
 public:
  std::string *Item(std::string_view) override { return nullptr; }
};

// What every record of a reader's type reads as when its element holds nothing: made once per reader,
// dictionary and separator, and kept for the process's life (records refer to it as their table's base).
const FieldTable &EmptyRecordValues(const XmlRecordReader &reader, const DictionaryRef &dict) {
  struct Made {
    const XmlRecordReader *reader;
    const FieldDictionary *dict;
    std::string sep;
    FieldTable values;
  };
  static Lasting<std::vector<std::unique_ptr<Made>>> madeKept;
  std::vector<std::unique_ptr<Made>> &made = *madeKept;
  static const Made *last = nullptr;  // records of one type mostly come together
  if (last && last->reader == &reader && last->dict == dict.get() && last->sep == NIST.SEP) return last->values;
  for (const auto &m : made)
    if (m->reader == &reader && m->dict == dict.get() && m->sep == NIST.SEP) {
      last = m.get();
      return m->values;
    }
  auto m = std::make_unique<Made>(Made{&reader, dict.get(), NIST.SEP, FieldTable(dict)});
  NoItems items;
  std::string scratch, cell;
  XmlReadContext ctx{m->values, items, scratch, cell};
  ReadXmlRows(reader.rows, EmptyElement(), ctx);
  m->values.Shrink();
  made.push_back(std::move(m));
  last = made.back().get();
  return last->values;
}

// The first "nc:BinaryBase64Object" directly below the record element or below one of its child elements.
XmlNode FindAnyPayload(XmlNode record) {
  constexpr std::string_view kPayload = "nc:BinaryBase64Object";
  if (XmlNode direct = record.Child(kPayload)) return direct;
  for (XmlNode c = record.FirstChild(); c; c = c.NextSibling())
    if (c.IsElement())
      if (XmlNode inner = c.Child(kPayload)) return inner;
  return XmlNode();
}

// The substitutes, sorted by the biom: name.
struct Substitute {
  std::string_view name, substitute;
};
constexpr Substitute kSubstitutes[] = {
    {"biom:CaptureSourceDescriptionText", "itl:CaptureSourceDescriptionText"},
    {"biom:FaceImage", "itl:FaceImage"},
    {"biom:FaceImageAcquisitionSource", "itl:FaceImageAcquisitionSource"},
    {"biom:FingerImpressionImage", "itl:FingerprintImage"},
    {"biom:FingerMissingCode", "itl:FingerMissingCode"},
    {"biom:FingerprintImageFingerMissing", "itl:FingerprintImageFingerMissing"},
    {"biom:FingerprintImageQuality", "itl:FingerprintImageQuality"},
    {"biom:FingerprintImageSegmentPositionPolygon", "itl:FingerprintImageSegmentPositionPolygon"},
    {"biom:FingerprintImageSegmentPositionSquare", "itl:FingerprintImageSegmentPositionSquare"},
    {"biom:IrisDiameterPixelQuantity", "itl:IrisDiameterPixelQuantity"},
    {"biom:IrisImage", "itl:IrisImage"},
    {"biom:PalmprintImage", "itl:PalmprintImage"},
    {"biom:PalmprintImageQuality", "itl:PalmprintImageQuality"},
    {"biom:PositionPolygonVertex", "itl:PositionPolygonVertex"},
    {"biom:PositionPolygonVertexQuantity", "itl:PositionPolygonVertexQuantity"},
    {"biom:RecordMinutiae", "itl:Minutiae"},
    {"biom:TestImage", "itl:TestImage"},
};
static_assert(std::is_sorted(std::begin(kSubstitutes), std::end(kSubstitutes),
                             [](const Substitute &a, const Substitute &b) { return a.name < b.name; }));

// Every path a reader's rows look up below the record element, as a tree of steps, and the rows by field.
// A step's names are matched in its order of choice: each '|'-separated name, then its substitute.
class ReaderPaths {
 public:
  ReaderPaths(std::span<const XmlRow> rows, const char *payload) : table_(rows) {
    nodes_.emplace_back();  // the record element
    for (const XmlRow &row : rows) {
      RowPaths &r = rows_.emplace_back();
      r.always = row.kind == XmlRowKind::Hook;
      r.at.fill(-1);
      r.planBegin = static_cast<int>(plans_.size());
      const bool joined = row.kind == XmlRowKind::Join;
      if (row.when) r.ids.push_back(r.at[kMaxRowParts] = Add(row.when));
      for (size_t i = 0; i < row.parts.size() && row.parts[i].path; ++i) {
        const XmlPart &part = row.parts[i];
        if (part.item && IsFingerPositionItem(part.item)) r.always = true;  // a kept item takes its default
        if (part.path == kNoElement && !part.group) {
          if (joined) plans_.push_back(PartPlan{-1, &part});
          continue;
        }
        const int id = Add(part.path);
        if (id == 0) r.always = true;  // the record element itself: its own text
        r.ids.push_back(id);
        r.at[i] = id;
        if (!part.group) {
          if (joined) plans_.push_back(PartPlan{id, &part});
          continue;
        }
        // A joined row's plan takes a group's parts in its place, each at its node below the group's.
        for (const XmlPart &inner : part.group->parts) {
          if (!inner.path) break;
          int innerId = -1;
          if (inner.path != kNoElement)
            innerId = AddSteps(*part.path ? std::string(part.path) + '/' + inner.path : std::string(inner.path));
          if (joined) plans_.push_back(PartPlan{innerId, &inner});
        }
      }
      r.planEnd = static_cast<int>(plans_.size());
      auto [at, made] = fieldOf_.try_emplace(row.row, static_cast<int>(fieldOf_.size()));
      r.field = at->second;
    }
    fields_ = fieldOf_.size();
    if (payload && payload != kFindPayload) Add(payload);
    // The rows each node makes read (those of the fields whose paths lead to it), and the rows read whatever
    // the record holds.
    std::vector<std::vector<int>> fieldsOf(nodes_.size());
    std::vector<uint8_t> always(fields_, 0);
    for (const RowPaths &r : rows_) {
      if (r.always) always[static_cast<size_t>(r.field)] = 1;
      for (const int id : r.ids) fieldsOf[static_cast<size_t>(id)].push_back(r.field);
    }
    rowsOf_.resize(nodes_.size());
    for (size_t node = 0; node < nodes_.size(); ++node)
      for (size_t i = 0; i < rows_.size(); ++i) {
        const std::vector<int> &f = fieldsOf[node];
        if (std::find(f.begin(), f.end(), rows_[i].field) != f.end()) rowsOf_[node].push_back(static_cast<int>(i));
      }
    for (size_t i = 0; i < rows_.size(); ++i)
      if (always[static_cast<size_t>(rows_[i].field)]) alwaysRows_.push_back(static_cast<int>(i));
  }

  // Finds the element at every path of the tree below `record`: each element of the record's tree that
  // a path leads into is visited once.
  void Resolve(XmlNode record, XmlFoundPaths &found) const;

  int IdOf(const char *path) const {
    const auto at = idOf_.find(path);
    return at == idOf_.end() ? -1 : at->second;
  }

  // The node of a row's part (kMaxRowParts: of its `when`), -1 when the row is not of this table or the
  // part names no element.
  int RowNode(const XmlRow &row, size_t i) const {
    if (&row < table_.data() || &row >= table_.data() + table_.size()) return -1;
    return rows_[static_cast<size_t>(&row - table_.data())].at[i];
  }

  // One part of a joined row: the node its element is found at (-1 when it names none), and the part.
  struct PartPlan {
    int node;
    const XmlPart *part;
  };
  // The parts of row `k` of the table when it is joined (a group's parts in its place); none otherwise.
  std::span<const PartPlan> JoinPlan(size_t k) const {
    const RowPaths &r = rows_[k];
    return {plans_.data() + r.planBegin, static_cast<size_t>(r.planEnd - r.planBegin)};
  }

  struct RowPaths {
    std::array<int, kMaxRowParts + 1> at;  // the node of each part, then of `when`
    int planBegin = 0, planEnd = 0;        // its parts in plans_, when joined
    std::vector<int> ids;  // the nodes of its paths
    bool always = false;   // read whatever the record holds (its own text, or items the record keeps)
    int field = 0;         // rows of one field number share it
  };
  const std::vector<RowPaths> &Rows() const { return rows_; }
  // Makes every row of the table one to read.
  void ReadAll(XmlFoundPaths &found) const;

 private:
  struct Choice {
    int node;
    int rank;  // lower is preferred
  };
  // Scanned in place up to this many names (compared by length first); beyond it, hashed.
  static constexpr size_t kScannedNames = 64;
  struct Node {
    std::string_view step;                // as written
    std::vector<std::string_view> names;  // in order of choice
    std::vector<int> children;
    // The children's names with the choices each makes; looked up by hash when there are many. The names'
    // lengths are also kept apart, where a scan reads them close together.
    std::vector<std::pair<std::string_view, std::vector<Choice>>> names_of_children;
    std::vector<size_t> lengths;
    std::unordered_map<std::string_view, size_t> byName;  // into names_of_children, when many

    // The choices of the NUL-terminated `name`, or none.
    const std::vector<Choice> *Find(const char *name) const {
      const size_t size = std::strlen(name);
      if (names_of_children.size() > kScannedNames) {
        const auto at = byName.find(std::string_view(name, size));
        return at == byName.end() ? nullptr : &names_of_children[at->second].second;
      }
      // Names of one parent mostly share their prefix and differ in length.
      for (size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i] == size && SameBytes(names_of_children[i].first.data(), name, size))
          return &names_of_children[i].second;
      return nullptr;
    }
  };

  int Add(const char *path) {
    if (const int known = IdOf(path); known >= 0) return known;
    const int node = AddSteps(path);
    idOf_.emplace(path, node);
    return node;
  }

  int AddSteps(std::string_view rest) {
    int node = 0;
    while (!rest.empty()) {
      const std::string_view step = NextStep(rest);
      int child = -1;
      for (const int c : nodes_[static_cast<size_t>(node)].children)
        if (nodes_[static_cast<size_t>(c)].step == step) child = c;
      if (child < 0) child = AddChild(node, step);
      node = child;
    }
    return node;
  }

  int AddChild(int parent, std::string_view step) {
    const int id = static_cast<int>(nodes_.size());
    Node node;
    node.step = texts_.emplace_back(step);
    while (true) {
      const size_t bar = step.find('|');
      const std::string_view name = step.substr(0, bar);
      node.names.push_back(texts_.emplace_back(name));
      if (const std::string_view substitute = XmlSubstituteName(name); !substitute.empty())
        node.names.push_back(substitute);
      if (bar == std::string_view::npos) break;
      step.remove_prefix(bar + 1);
    }
    nodes_.push_back(std::move(node));
    Node &p = nodes_[static_cast<size_t>(parent)];
    p.children.push_back(id);
    const Node &made = nodes_[static_cast<size_t>(id)];
    for (size_t rank = 0; rank < made.names.size(); ++rank) {
      const std::string_view name = made.names[rank];
      auto [at, added] = p.byName.try_emplace(name, p.names_of_children.size());
      if (added) {
        p.names_of_children.emplace_back(name, std::vector<Choice>());
        p.lengths.push_back(name.size());
      }
      p.names_of_children[at->second].second.push_back(Choice{id, static_cast<int>(rank)});
    }
    return id;
  }

  std::span<const XmlRow> table_;
  std::deque<std::string> texts_;  // the steps and names the nodes view, kept in place
  std::vector<Node> nodes_;
  std::unordered_map<const char *, int> idOf_;  // by the address of the path text
  std::vector<PartPlan> plans_;
  std::vector<RowPaths> rows_;
  std::unordered_map<int, int> fieldOf_;
  size_t fields_ = 0;
  std::vector<std::vector<int>> rowsOf_;  // by node
  std::vector<int> alwaysRows_;
};

}  // namespace

// The elements found for one record element, kept from record to record.
struct XmlFoundPaths {
  const ReaderPaths *paths = nullptr;
  XmlNode record;
  std::vector<XmlNode> element;  // by node of the tree; none where nothing was found
  std::vector<int> rank;         // of the name that found it, in its step's order of choice
  std::vector<int> reached;      // the nodes found, the record element first
  std::vector<uint8_t> liveRow;  // by row of the table: whether it is read
  std::vector<int> liveRows;     // the rows read, in table order
};

namespace {

void ReaderPaths::Resolve(XmlNode record, XmlFoundPaths &found) const {
  if (found.paths != this) {
    // The scratch names these paths only once it is sized for them.
    found.paths = nullptr;
    found.reached.clear();
    found.element.assign(nodes_.size(), XmlNode());
    found.rank.assign(nodes_.size(), 0);
    found.paths = this;
  } else {
    for (const int id : found.reached) found.element[static_cast<size_t>(id)] = XmlNode();
  }
  XmlNode *element = found.element.data();
  int *rank = found.rank.data();
  std::vector<int> &reached = found.reached;
  found.record = record;
  element[0] = record;
  reached.assign(1, 0);
  for (size_t next = 0; next < reached.size(); ++next) {
    const int id = reached[next];
    const Node &node = nodes_[static_cast<size_t>(id)];
    if (node.names_of_children.empty()) continue;
    // The first child of each name; among a step's names, the one first in its order of choice.
    for (XmlNode c = xmlwalk::FirstChild(element[id]); c; c = xmlwalk::NextSibling(c)) {
      // Nodes other than elements mostly have no name: the name is looked at first.
      const char *name = xmlwalk::Name(c);
      if (!*name) continue;
      const std::vector<Choice> *choices = node.Find(name);
      if (!choices || !xmlwalk::IsElement(c)) continue;
      for (const Choice &choice : *choices) {
        XmlNode &slot = element[choice.node];
        if (!slot) {
          reached.push_back(choice.node);
        } else if (choice.rank >= rank[choice.node]) {
          continue;
        }
        slot = c;
        rank[choice.node] = choice.rank;
      }
    }
  }
  // A field is read when one of its rows finds an element (or reads whatever the record holds): its rows, in
  // table order.
  found.liveRow.assign(rows_.size(), 0);
  uint8_t *live = found.liveRow.data();
  std::vector<int> &rows = found.liveRows;
  rows.clear();
  auto add = [&](int r) {
    if (live[r]) return;
    live[r] = 1;
    rows.push_back(r);
  };
  for (const int r : alwaysRows_) add(r);
  for (size_t i = 1; i < reached.size(); ++i)
    for (const int r : rowsOf_[static_cast<size_t>(reached[i])]) add(r);
  if (rows.size() <= 8) {
    // Few rows: sorted in place.
    for (size_t i = 1; i < rows.size(); ++i)
      for (size_t j = i; j > 0 && rows[j - 1] > rows[j]; --j) std::swap(rows[j - 1], rows[j]);
    return;
  }
  rows.clear();
  for (size_t r = 0; r < rows_.size(); ++r)
    if (live[r]) rows.push_back(static_cast<int>(r));
}

void ReaderPaths::ReadAll(XmlFoundPaths &found) const {
  found.liveRow.assign(rows_.size(), 1);
  found.liveRows.resize(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) found.liveRows[i] = static_cast<int>(i);
}

// The paths of a table of rows (and a payload path), made at the table's first record and kept for the
// process's life.
const ReaderPaths &PathsOf(std::span<const XmlRow> rows, const char *payload) {
  static Lasting<std::unordered_map<const XmlRow *, std::unique_ptr<ReaderPaths>>> made;
  static std::pair<const XmlRow *, const ReaderPaths *> last{};  // records of one type mostly come together
  if (last.first == rows.data() && last.second) return *last.second;
  std::unique_ptr<ReaderPaths> &paths = (*made)[rows.data()];
  if (!paths) paths = std::make_unique<ReaderPaths>(rows, payload);
  last = {rows.data(), paths.get()};
  return *paths;
}

// The elements found for the record being read, kept from record to record.
XmlFoundPaths &FoundScratch() {
  static Lasting<XmlFoundPaths> found;
  return *found;
}

XmlNode Lookup(const XmlReadContext &ctx, XmlNode base, const char *path) {
  if (ctx.found && base == ctx.found->record)
    if (const int id = ctx.found->paths->IdOf(path); id >= 0) return ctx.found->element[static_cast<size_t>(id)];
  return FindXMLPath(base, path);
}

XmlNode RowElement(const XmlReadContext &ctx, XmlNode record, const XmlRow &row, size_t i) {
  if (const XmlFoundPaths *found = ctx.found; found && record == found->record)
    if (const int id = found->paths->RowNode(row, i); id >= 0) return found->element[static_cast<size_t>(id)];
  return Lookup(ctx, record, i == kMaxRowParts ? row.when : row.parts[i].path);
}


}  // namespace

std::string_view XmlSubstituteName(std::string_view name) {
  if (!name.starts_with("biom:")) return {};
  const auto at = std::lower_bound(std::begin(kSubstitutes), std::end(kSubstitutes), name,
                                   [](const Substitute &s, std::string_view n) { return s.name < n; });
  return at != std::end(kSubstitutes) && at->name == name ? at->substitute : std::string_view();
}

XmlNode StepChild(XmlNode node, std::string_view step) {
  while (true) {
    const size_t bar = step.find('|');
    const std::string_view name = step.substr(0, bar);
    if (XmlNode c = node.Child(name)) return c;
    if (const std::string_view substitute = XmlSubstituteName(name); !substitute.empty())
      if (XmlNode c = node.Child(substitute)) return c;
    if (bar == std::string_view::npos) return XmlNode();
    step.remove_prefix(bar + 1);
  }
}

XmlNode FindXMLPath(XmlNode base, std::string_view path) {
  XmlNode node = base;
  while (node && !path.empty()) node = StepChild(node, NextStep(path));
  return node;
}

std::string_view ReadXmlPart(const XmlPart &part, XmlNode base, XmlReadContext &ctx, std::string &) {
  return ReadXmlPartAt(part, base && part.path != kNoElement ? Lookup(ctx, base, part.path) : XmlNode(), ctx);
}

namespace {

std::string_view ReadXmlPartAt(const XmlPart &part, XmlNode element, XmlReadContext &ctx) {
  std::string *item = part.item ? ctx.items.Item(part.item) : nullptr;
  if (element) {
    const std::string_view text = ElementText(element, ctx.scratch);
    if (!item) return text;
    item->assign(text);
    return *item;
  }
  if (part.def) {
    if (item) item->assign(part.def);
    return part.def;
  }
  if (item) return *item;
  return {};
}

}  // namespace

void ReadXmlRows(std::span<const XmlRow> rows, XmlNode record, XmlReadContext &ctx) {
  std::string &cell = ctx.cell;
  const XmlFoundPaths *found = ctx.found;
  const size_t count = found ? found->liveRows.size() : rows.size();
  for (size_t n = 0; n < count; ++n) {
    const size_t k = found ? static_cast<size_t>(found->liveRows[n]) : n;
    const XmlRow &row = rows[k];
    if (row.when && !(record && RowElement(ctx, record, row, kMaxRowParts))) continue;
    switch (row.kind) {
      case XmlRowKind::Hook:
        if (row.hook) row.hook(ctx, record);
        continue;
      case XmlRowKind::Single:
        if (record) SingleParts(row, record, ctx);
        continue;
      case XmlRowKind::Append:
      case XmlRowKind::AppendMore:
        if (record) AppendFound(row, record, ctx);
        continue;
      case XmlRowKind::List:
      case XmlRowKind::ListInto:
      case XmlRowKind::ListLists:
        if (record && row.parts[0].path) ListWalk(row, record, ctx);
        continue;
      case XmlRowKind::UserDefined:
        if (record && row.parts[0].path) UserDefinedFields(row, record, ctx);
        continue;
      case XmlRowKind::Repeat:
        cell.clear();
        RepeatParts(row, record, ctx, cell);
        break;
      case XmlRowKind::Join:
        if (ctx.found && record == ctx.found->record) {
          // The parts' elements as the walk found them.
          const auto plan = ctx.found->paths->JoinPlan(k);
          const XmlNode *elements = ctx.found->element.data();
          if (plan.size() == 1) {
            const auto [node, part] = plan[0];
            const std::string_view value = ReadXmlPartAt(*part, node >= 0 ? elements[node] : XmlNode(), ctx);
            if (row.row > 0) ctx.table.SetValue(row.row, value);
            continue;
          }
          cell.clear();
          for (size_t j = 0; j < plan.size(); ++j) {
            if (j > 0) cell.append(NIST.SEP);
            const XmlPart &part = *plan[j].part;
            const XmlNode element = plan[j].node >= 0 ? elements[plan[j].node] : XmlNode();
            if (element || part.def || part.item) cell.append(ReadXmlPartAt(part, element, ctx));
          }
          break;
        }
        cell.clear();
        JoinParts(row, record, ctx, cell);
        break;
    }
    if (row.row > 0) ctx.table.SetValue(row.row, cell);
  }
}

void ReadXmlRowsInOneWalk(std::span<const XmlRow> rows, XmlNode record, XmlReadContext &ctx) {
  if (!record) {
    ReadXmlRows(rows, record, ctx);
    return;
  }
  XmlFoundPaths &found = FoundScratch();
  const ReaderPaths &paths = PathsOf(rows, nullptr);
  paths.Resolve(record, found);
  paths.ReadAll(found);
  ctx.found = &found;
  ReadXmlRows(rows, record, ctx);
  ctx.found = nullptr;
}

void ReadXmlPayload(NistRecord &rec, XmlNode element) {
  RecordDetail &detail = rec.Texts();
  std::string scratch;
  const char *leaf = ElementLeafText(element);  // a large payload is passed over once less unmeasured
  const Base64Result result = leaf ? DecodeBase64CString(detail.Owned_Binary_Data, leaf)
                                   : DecodeBase64ToStream(detail.Owned_Binary_Data, ElementText(element, scratch));
  if (result == Base64Result::Failed) {
    rec.Binary_Data_Pointer = nullptr;
    rec.Binary_Data_Size = 0;
    return;
  }
  rec.Binary_Data_Pointer = detail.Owned_Binary_Data.data();
  rec.Binary_Data_Size = static_cast<int32_t>(detail.Owned_Binary_Data.size() - 1);
}

void ReadXmlRecord(const XmlRecordReader &reader, XmlNode record) {
  if (!record) return;
  Engine &e = NIST;
  TypeState &t = e.Type(reader.type);
  // Each type's dictionary in this encoding is built once and kept by the dictionary module: it is looked up
  // once per type here.
  static Lasting<std::array<DictionaryRef, kTypeCount>> dictionaries;
  DictionaryRef &known = (*dictionaries)[static_cast<size_t>(TypeSlot(reader.type))];
  if (!known) known = FieldDictionaryFor(reader.type, 1);
  const DictionaryRef &dict = known;
  if (reader.type == 2) {
    e.String_Grid_Internal2_Template_Number = 1;  // the template Type2FieldNameReload gives in this encoding
    if (e.StringGridInternal2_Template != dict) e.StringGridInternal2_Template = dict;
  }

  std::unique_ptr<NistRecord> created;  // owned here until it joins the list
  NistRecord *rec;
  if (t.Binary_Has_Changed == 1 || static_cast<size_t>(t.FileCount) >= t.List.size()) {
    // An object an edit's re-read let go, when one is kept (ReReadXmlModel).
    if (e.Spare_Storage_Held) created = TakeSpareRecord(reader.type, static_cast<size_t>(t.FileCount), dict);
    if (created) created->Minutiae.Clear(0);  // kept from a traditional record: this reader makes no table
    if (!created) {
      created = std::make_unique<NistRecord>(reader.type);
      created->Field_Grid = FieldTable(dict);
    }
    rec = created.get();
  } else {
    // A kept object reads as a new one would; its payload and bitmap stay.
    rec = t.List[static_cast<size_t>(t.FileCount)].get();
    if (rec->Field_Grid.Dictionary() != dict.get()) {
      rec->Field_Grid = FieldTable(dict);
    } else {
      rec->Field_Grid.ClearValues(false);
      rec->Field_Grid.ClearPositions();
    }
    rec->IDC_Text.clear();
    if (rec->Detail) rec->Detail->Item_Texts.clear();
  }
  t.Headers = rec;
  rec->LEN_Value = 0;
  rec->Field_Grid.SetValue(0, "Value");

  // Read into a table kept from record to record, which gives the record only what differs from the base.
  static Lasting<FieldTable> valuesKept;
  FieldTable &values = *valuesKept;
  values.Reuse(dict);
  XmlFoundPaths &found = FoundScratch();
  PathsOf(reader.rows, reader.payload).Resolve(record, found);
  RecordItems items(*rec);
  // The text buffers are kept from record to record too.
  static Lasting<std::string> scratchKept, cellKept;
  std::string &scratch = *scratchKept, &cell = *cellKept;
  XmlReadContext ctx{values, items, scratch, cell, &found};
  ReadXmlRows(reader.rows, record, ctx);
  values.MoveDifferencesTo(rec->Field_Grid, &EmptyRecordValues(reader, dict));
  // A large value's buffers go once its record is read, not kept for the next reads.
  constexpr size_t kKeptBytes = size_t{1} << 20;
  values.ReleaseTextsOver(kKeptBytes);
  if (scratch.capacity() > kKeptBytes) std::string().swap(scratch);
  if (cell.capacity() > kKeptBytes) std::string().swap(cell);
  // The IDC is a number: blanks around it do not make it another one.
  const std::string_view idc = rec->Field_Grid.Value(2);
  rec->IDC_Text.assign(TrimXmlBlanks(idc));
  if (rec->IDC_Text.size() != idc.size()) rec->Field_Grid.SetValue(2, rec->IDC_Text);

  if (created && reader.payload) {
    const XmlNode payload = reader.payload == kFindPayload ? FindAnyPayload(record) : Lookup(ctx, record, reader.payload);
    if (payload) ReadXmlPayload(*rec, payload);
  }
  if (created) {
    if (reader.bitmap) created->Record_Bitmap = std::make_unique<Bitmap>();
    t.List.push_back(std::move(created));
  }
  t.FileCount += 1;
}

}  // namespace corvane
