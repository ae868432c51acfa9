// Element paths of the XML encoding and the one table-driven reader that every record type's XML reader
// is written in.
//
// Paths. A path is one to eight qualified element names joined by '/', looked up below a base element (the
// record element): "biom:Transaction/biom:TransactionDate/nc:Date". Each step takes the FIRST direct child
// element whose name equals the step byte for byte, prefix included (namespace URIs are never consulted);
// a later sibling of the same name is never followed. A step may list names joined by '|': the first of
// them that is a child at that level is followed ("nc:DateTime|nc:Date", a date group). A biom: name that
// the schema lets a deprecated itl: element replace is followed to that element when the biom: one is
// missing (XmlSubstituteName). The document does not change during a walk, so looking every path up from
// the record element gives what continuing from an earlier lookup would.
//
// Tables. A record type's reader is an `XmlRecordReader`: its rows (`XmlRow`, in row order) and its
// frame (payload path, bitmap). A row fills the Value cell of one field from its parts (`XmlPart`):
//   - Join (the default): the cell is the parts' texts joined by SEP (", "), every part always present,
//     empty or not, so a row of n parts holds n - 1 separators; a row of one part is that part's text.
//     A joined row takes no `when`: a field none of whose elements is present reads as its separators
//     alone whatever else the record holds (a parent element that other fields share included).
//   - Repeat: parts[0].path leads to the first element of a run; that element and each following sibling
//     of the same name (other nodes skipped, not counted) give part 1, 2, ... in turn; occurrences beyond the
//     row's parts are passed over; parts without an occurrence take their default. Joined as above.
//   - Hook: the row's function reads the row itself (Type-1 content summary and the like).
//   - Single: the first part whose path finds an element (the parts are alternatives, in order); the cell
//     gets its text only when one is found, so a missing element leaves the cell as it was.
//   - Append: part 1, when found, replaces the cell; every later part found adds SEP + its text to it.
//   - AppendMore: every part found adds SEP + its text to the cell.
//     In both, a part with a `def` counts as found: when its element is missing it adds SEP + def (an
//     always-present part of a joined field that continues after a list).
//   - List: parts[0].path leads to the first element E of a run; E and each following sibling of its name
//     (other nodes skipped) are read in turn. Without further parts the value of a sibling is its text;
//     with them, the text of each of parts[1..] found below the sibling, each part keeping a list of its
//     own. A list is its first sibling's value (when that has one) followed by SEP + value for each later
//     value. The cell becomes the lists joined by SEP, and is written only when E exists.
//   - ListInto: the same walk; every value found adds SEP + value to the cell, in document order.
//   - ListLists: the same walk; the cell gets SEP + list for each part after the walk, whenever the row's
//     condition holds (E need not exist).
//   - UserDefined: every "itl:UserDefinedFields" among the record element's children from the first one
//     writes its text into row (row + distance in siblings from the first one), inside the table only.
// A row with a `when` path is read only when that path finds an element below the record element.
// A part's text is the element text (ElementText) of the element its path finds. When the path finds
// nothing: the part's `def` when it has one, else the current text of its item, else "". A part with an
// `item` stores what it read (or its `def`) into the record's named item texts where the store keeps that
// name (for records other than Type-1: IDC_Text, and the finger positions FGP1_Text to FGP6_Text in
// Detail->Item_Texts), where the rest of the library can find the parts of a composite field. A part with
// a `group` stands for the group's parts, looked up below the element its own path finds (all of them
// absent when that element is absent): the address of eight parts, the date group and the like are written
// once and used by many rows.
//
// Writing a reader: build the rows with Row / RepeatRow / HookRow and the parts with Part, GroupPart; list
// the reader in XmlReaderFor (xml_reader.cpp). Row 0 writes no cell (parts read for their items only).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "xml_dom.h"

namespace corvane {

class FieldTable;
struct NistRecord;

// Element at the end of `path` below `base`, or none when a step is missing.
XmlNode FindXMLPath(XmlNode base, std::string_view path);

// The deprecated itl: name that the exchange schema lets stand in place of a biom: element
// ("itl:FingerprintImage" for "biom:FingerImpressionImage"), or "" when the element has none.
std::string_view XmlSubstituteName(std::string_view name);

// The child element one step of a path leads to: the first of the step's '|'-separated names that `node`
// holds as a direct child, each name looked for first as written and then as its substitute. The readers'
// lookups and the editor's writes both resolve their steps here, so that an edit goes into the element that
// is read.
XmlNode StepChild(XmlNode node, std::string_view step);

// Where a reader keeps the named item texts it reads.
class XmlItems {
 public:
  // The item's text, made when absent; nullptr for a name the store does not keep.
  virtual std::string *Item(std::string_view name) = 0;

 protected:
  ~XmlItems() = default;
};

struct XmlReadContext;
using XmlRowHook = void (*)(XmlReadContext &ctx, XmlNode record);

struct XmlGroup;

struct XmlPart {
  const char *path = nullptr;       // below the record element (below the group's element inside a group)
  const char *item = nullptr;       // named item text it fills, or none
  const char *def = nullptr;        // text when the element is absent, or none
  const XmlGroup *group = nullptr;  // the group's parts below the element at `path`
};

constexpr int kMaxRowParts = 8;
constexpr int kMaxGroupParts = 16;

struct XmlGroup {
  std::array<XmlPart, kMaxGroupParts> parts{};  // ends at the first part without a path
};

enum class XmlRowKind : uint8_t { Join, Repeat, Hook, Single, Append, AppendMore, List, ListInto, ListLists, UserDefined };

struct XmlRow {
  int16_t row = 0;
  XmlRowKind kind = XmlRowKind::Join;
  std::array<XmlPart, kMaxRowParts> parts{};  // ends at the first part without a path
  XmlRowHook hook = nullptr;
  const char *when = nullptr;  // read only when this path finds an element below the record element
};

constexpr XmlPart Part(const char *path, const char *item = nullptr, const char *def = nullptr) {
  return XmlPart{path, item, def, nullptr};
}
constexpr XmlPart GroupPart(const char *path, const XmlGroup &group) { return XmlPart{path, nullptr, nullptr, &group}; }

constexpr XmlGroup Group(std::initializer_list<XmlPart> parts) {
  XmlGroup g{};
  size_t i = 0;
  for (const XmlPart &p : parts) g.parts[i++] = p;
  return g;
}
constexpr XmlRow Row(int row, std::initializer_list<XmlPart> parts, XmlRowKind kind = XmlRowKind::Join) {
  XmlRow r{};
  r.row = static_cast<int16_t>(row);
  r.kind = kind;
  size_t i = 0;
  for (const XmlPart &p : parts) r.parts[i++] = p;
  return r;
}
constexpr XmlRow RepeatRow(int row, std::initializer_list<XmlPart> parts) { return Row(row, parts, XmlRowKind::Repeat); }
constexpr XmlRow SingleRow(int row, std::initializer_list<XmlPart> parts) { return Row(row, parts, XmlRowKind::Single); }
constexpr XmlRow AppendRow(int row, std::initializer_list<XmlPart> parts) { return Row(row, parts, XmlRowKind::Append); }
constexpr XmlRow ListRow(int row, std::initializer_list<XmlPart> parts) { return Row(row, parts, XmlRowKind::List); }
constexpr XmlRow UserDefinedRow(int base) { return Row(base, {Part("itl:UserDefinedFields")}, XmlRowKind::UserDefined); }
// `row` read only when `path` finds an element below the record element.
constexpr XmlRow When(const char *path, XmlRow row) {
  row.when = path;
  return row;
}
constexpr XmlRow HookRow(int row, XmlRowHook hook) {
  XmlRow r{};
  r.row = static_cast<int16_t>(row);
  r.kind = XmlRowKind::Hook;
  r.hook = hook;
  return r;
}

struct XmlFoundPaths;

// What a row reads into, for the rows and their hooks.
struct XmlReadContext {
  FieldTable &table;
  XmlItems &items;
  // Text buffers, kept by the caller from read to read: element texts that are not one text node, and the
  // joined value of a row.
  std::string &scratch;
  std::string &cell;
  // The elements at the rows' paths below the record element, found in one walk of its tree, and the fields
  // to read; none when each lookup walks its path.
  const XmlFoundPaths *found = nullptr;
};

// Reads `rows` in order below `record` into ctx's table and items. With ctx.found (a walk of `record` for
// these rows), lookups below the record element take the elements the walk found, and the rows of a field
// the walk found none of the paths of are passed over (such a field reads as on an element that holds
// nothing).
void ReadXmlRows(std::span<const XmlRow> rows, XmlNode record, XmlReadContext &ctx);
// The same with every path looked up in one walk of the record's element tree (made for the table of rows
// at its first use), every field read.
void ReadXmlRowsInOneWalk(std::span<const XmlRow> rows, XmlNode record, XmlReadContext &ctx);
// One part's text (see above), stored into its item when it has one. The view is valid until the next read.
std::string_view ReadXmlPart(const XmlPart &part, XmlNode base, XmlReadContext &ctx, std::string &out);

// The reader of one record type (2 to 99): the shared frame around its rows.
struct XmlRecordReader {
  int type = 0;
  std::span<const XmlRow> rows;
  // Path of the record's "nc:BinaryBase64Object", or none when the type has no payload; kFindPayload takes
  // the first such element directly below the record element or below one of its child elements.
  const char *payload = nullptr;
  bool bitmap = true;  // a new object gets its empty Record_Bitmap
};
inline constexpr char kFindPayload[] = "*";  // compared by address
// Path of a part that names no element: it always reads as its default, or "" (a fixed empty part).
inline constexpr char kNoElement[] = "";  // compared by address

// The shared frame, one record element into one record object of reader.type:
//  1. The object: a new one while the type's Binary change flag is 1, or when the list holds no object at
//     position T<n>FileCount; otherwise the object at that position, whose Value cells and item texts are
//     emptied first (its payload, bitmap and labels stay), so that it reads as a new one would.
//  2. LEN_Value 0; the table's labels are the type's dictionary in the XML encoding (row 1 "RCC").
//  3. The rows, every path looked up in one walk of the record's element tree; the table keeps the values
//     that differ from what a record element that holds nothing reads as (its base); IDC_Text is row 2's value.
//  4. The payload, for a new object only: the element text decoded into Detail->Owned_Binary_Data (payload
//     and one zero byte), Binary_Data_Pointer/Binary_Data_Size pointing at it. A failed decode leaves no
//     payload and is not reported; an empty element gives a payload of length 0.
//  5. A new object gets an empty bitmap and joins the list; T<n>FileCount and T<n>Headers follow.
void ReadXmlRecord(const XmlRecordReader &reader, XmlNode record);

// Payload step alone: decodes the element text of `element` into rec's own block.
void ReadXmlPayload(NistRecord &rec, XmlNode element);

}  // namespace corvane
