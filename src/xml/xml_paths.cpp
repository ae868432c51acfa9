#include "xml_paths.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

#include "base64.h"
#include "dictionary.h"
#include "engine.h"

namespace corvane {

namespace {

// The next '/'-separated step of `path`, removed from it.
std::string_view NextStep(std::string_view &path) {
  const size_t slash = path.find('/');
  const std::string_view step = path.substr(0, slash);
  path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  return step;
}

void AppendPart(std::string &cell, bool first, std::string_view text) {
  if (!first) cell += NIST.SEP;
  cell += text;
}

// Join: every part (a group's parts in its place), separated by SEP.
void JoinParts(const XmlRow &row, XmlNode record, XmlReadContext &ctx, std::string &cell) {
  std::string text;
  bool first = true;
  for (const XmlPart &part : row.parts) {
    if (!part.path) break;
    if (!part.group) {
      AppendPart(cell, first, ReadXmlPart(part, record, ctx, text));
      first = false;
      continue;
    }
    const XmlNode base = record ? FindXMLPath(record, part.path) : XmlNode();
    for (const XmlPart &inner : part.group->parts) {
      if (!inner.path) break;
      AppendPart(cell, first, ReadXmlPart(inner, base, ctx, text));
      first = false;
    }
  }
}

// Repeat: the run of same-named siblings from the first element at parts[0].path.
void RepeatParts(const XmlRow &row, XmlNode record, XmlReadContext &ctx, std::string &cell) {
  const XmlNode firstElement = FindXMLPath(record, row.parts[0].path);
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
  for (const XmlPart &part : row.parts) {
    if (!part.path) break;
    const XmlNode element = FindXMLPath(record, part.path);
    if (!element) continue;
    std::string text;
    const std::string_view value = ReadXmlPart(part, record, ctx, text);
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
  std::string text;
  for (size_t i = 0; i < row.parts.size() && row.parts[i].path; ++i) {
    const XmlPart &part = row.parts[i];
    if (!part.def && !FindXMLPath(record, part.path)) continue;
    const std::string_view value = ReadXmlPart(part, record, ctx, text);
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
  const XmlNode first = FindXMLPath(record, row.parts[0].path);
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
  for (XmlNode n = record.Child(name); n; n = n.NextSibling(), ++target) {
    if (target >= ctx.table.RowCount()) break;
    if (n.IsElement() && n.Named(name)) ctx.table.SetValue(static_cast<int>(target), std::string(ElementText(n, ctx.scratch)));
  }
}

// Item texts of a record of Types 2 to 99 that the rest of the library reads: the IDC, and the finger
// positions of a fingerprint record as read. Other items are not kept (no row reads an item that an
// earlier row of its record filled).
class RecordItems final : public XmlItems {
 public:
  explicit RecordItems(NistRecord &rec) : rec_(rec) {}
  std::string *Item(std::string_view name) override {
    if (name == "IDC_Text") return &rec_.IDC_Text;
    if (name.size() == 9 && name.substr(0, 3) == "FGP" && name.substr(4) == "_Text" && name[3] >= '1' && name[3] <= '6')
      return &rec_.Texts().Item_Texts[std::string(name)];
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
  static std::vector<std::unique_ptr<Made>> made;
  for (const auto &m : made)
    if (m->reader == &reader && m->dict == dict.get() && m->sep == NIST.SEP) return m->values;
  auto m = std::make_unique<Made>(Made{&reader, dict.get(), NIST.SEP, FieldTable(dict)});
  NoItems items;
  XmlReadContext ctx{m->values, items, {}};
  ReadXmlRows(reader.rows, EmptyElement(), ctx);
  m->values.Shrink();
  made.push_back(std::move(m));
  return made.back()->values;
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

std::string_view ReadXmlPart(const XmlPart &part, XmlNode base, XmlReadContext &ctx, std::string &out) {
  std::string *item = part.item ? ctx.items.Item(part.item) : nullptr;
  const XmlNode element = base && part.path != kNoElement ? FindXMLPath(base, part.path) : XmlNode();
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
  out.clear();
  return out;
}

void ReadXmlRows(std::span<const XmlRow> rows, XmlNode record, XmlReadContext &ctx) {
  std::string cell;
  for (const XmlRow &row : rows) {
    if (row.when && !(record && FindXMLPath(record, row.when))) continue;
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
        cell.clear();
        JoinParts(row, record, ctx, cell);
        break;
    }
    if (row.row > 0) ctx.table.SetValue(row.row, cell);
  }
}

void ReadXmlPayload(NistRecord &rec, XmlNode element) {
  RecordDetail &detail = rec.Texts();
  std::string scratch;
  const Base64Result result = DecodeBase64ToStream(detail.Owned_Binary_Data, ElementText(element, scratch));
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
  DictionaryRef dict;
  if (reader.type == 2) {
    e.String_Grid_Internal2_Template_Number = 1;
    Type2FieldNameReload(e.String_Grid_Internal2_Template_Number);
    dict = e.StringGridInternal2_Template;
  } else {
    dict = FieldDictionaryFor(reader.type, 1);
  }

  std::unique_ptr<NistRecord> created;  // owned here until it joins the list
  NistRecord *rec;
  if (t.Binary_Has_Changed == 1 || static_cast<size_t>(t.FileCount) >= t.List.size()) {
    created = std::make_unique<NistRecord>(reader.type);
    created->Field_Grid = FieldTable(dict);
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

  RecordItems items(*rec);
  XmlReadContext ctx{rec->Field_Grid, items, {}};
  ReadXmlRows(reader.rows, record, ctx);
  rec->Field_Grid.KeepDifferencesFrom(&EmptyRecordValues(reader, dict));
  rec->IDC_Text.assign(rec->Field_Grid.Value(2));

  if (created && reader.payload) {
    const XmlNode payload = reader.payload == kFindPayload ? FindAnyPayload(record) : FindXMLPath(record, reader.payload);
    if (payload) ReadXmlPayload(*rec, payload);
  }
  if (created) {
    if (reader.bitmap) created->Record_Bitmap = std::make_unique<Bitmap>();
    t.List.push_back(std::move(created));
  }
  t.FileCount += 1;
}

}  // namespace corvane
