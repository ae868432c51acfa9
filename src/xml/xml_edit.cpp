// The XML editor's core: the transaction skeleton, the document as bytes, path insertion, and the text
// writers (the frame of Types 2 to 99, Type-1, the finger-position slots of Types 3 to 6 and the Type-9
// lookup that may link a new minutiae record to an image record).
#include "xml_edit.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "dictionary.h"
#include "edit_rules.h"
#include "engine.h"
#include "platform.h"
#include "xml_edit_records.h"
#include "xml_edit_tables.h"
#include "xml_image_element.h"
#include "xml_input.h"
#include "xml_paths.h"
#include "xml_reader.h"
#include "xml_write_dom.h"

namespace corvane {

bool XmlTransactionLoaded() {
  if (XmlRoot()) return true;
  NISTErrorHandler(kNotLoadedMessage);
  return false;
}

// ---- Records and the content summary ----

pugi::xml_node FindRecordElement(pugi::xml_node root, const char *recordElement, int32_t idc) {
  NIST.Record_Found = 0;
  // The record the readers reach by this IDC (the model holds the type's record elements in document
  // order), so that no IDC text reaches one record for reading and another, or none, for editing.
  const int type = XmlRecordTypeOf(XmlNode(root.child(recordElement).internal_object()));
  int32_t place = type > 1 ? RecordPlaceByIDC(type, idc) : -1;
  if (place < 0) return {};
  for (pugi::xml_node r = root.child(recordElement); r; r = r.next_sibling(recordElement)) {
    if (place-- > 0) continue;
    NIST.Record_Found = 1;
    return r;
  }
  return {};
}

std::string RecordNotFoundMessage(int recordType, int32_t idc) {
  const std::string n = IntToStr(recordType);
  return "Error: Type-" + n + " record with supplied IDC (Image Designation Character) = " + IntToStr(idc) +
         " was not found in NIST file.\nUnable to Read Type-" + n + " Record";
}

void AppendRecordIdentity(pugi::xml_node record, int recordType, int32_t idc) {
  AppendTextElement(record, "biom:RecordCategoryCode", IntToStr(recordType));
  AppendTextElement(AppendElement(record, "biom:ImageReferenceIdentification"), "nc:IdentificationID",
                    IntToStr(idc));
}

namespace {

// The summary gains an entry and its quantity one; a document without a summary gets none.
void ListInSummary(pugi::xml_node root, int recordType, int32_t idc) {
  const pugi::xml_node summary = root.child("itl:PackageInformationRecord")
                                     .child("biom:Transaction")
                                     .child("biom:TransactionContentSummary");
  if (!summary) return;
  if (pugi::xml_node quantity = summary.child("biom:ContentRecordQuantity"))
    SetTextContent(quantity, IntToStr(int64_t{NodeInt(quantity, 0)} + 1));
  const pugi::xml_node entry = AppendElement(summary, "biom:ContentRecordSummary");
  AppendTextElement(AppendElement(entry, "biom:ImageReferenceIdentification"), "nc:IdentificationID",
                    IntToStr(idc));
  AppendTextElement(entry, "biom:RecordCategoryCode", IntToStr(recordType));
}

}  // namespace

pugi::xml_node AppendNewRecord(pugi::xml_node root, const XmlWriterType &type, int32_t idc) {
  NIST.Type(type.type).Binary_Has_Changed = 1;
  const pugi::xml_node record = AppendElement(root, type.recordElement);
  AppendRecordIdentity(record, type.type, idc);
  ListInSummary(root, type.type, idc);
  return record;
}

bool NextIdc(int recordType, int32_t &idc) {
  // Past every IDC the document holds: the summary's (Last_IDC, as read) and every record's, of every type.
  const int64_t next = NewRecordIdc(recordType, std::max<int64_t>(NIST.Last_IDC, HighestHeldIdc()));
  if (next > INT32_MAX) {
    NISTErrorHandler("Error: no IDC is left for a new record.\nUnable to Insert Type-" + IntToStr(recordType) +
                     " Record");
    return false;
  }
  idc = NIST.Last_IDC = static_cast<int32_t>(next);
  return true;
}

namespace {

// One step of a write path: the names the readers look for, in their order, and the name a missing element
// is made under (the one marked '+', else the first). Only a step with a mark is copied, without it.
struct WriteStep {
  std::string_view lookup, make;
  explicit WriteStep(std::string_view step) : lookup(step), make(step.substr(0, step.find('|'))) {
    const size_t mark = step.find('+');
    if (mark == std::string_view::npos) return;
    make = step.substr(mark + 1);
    make = make.substr(0, make.find('|'));
    unmarked_.assign(step.substr(0, mark)).append(step.substr(mark + 1));
    lookup = unmarked_;
  }
  WriteStep(const WriteStep &) = delete;
  WriteStep &operator=(const WriteStep &) = delete;
  pugi::xml_node In(pugi::xml_node parent) const {
    return pugi::xml_node(StepChild(XmlNode(parent.internal_object()), lookup).Raw());
  }
  // The step's other forms that `parent` holds, removed: its children named as one of the step's names (or a
  // name's substitute) other than the name of `kept`, the form written (none: every form goes).
  void RemoveOtherForms(pugi::xml_node parent, pugi::xml_node kept) const {
    const std::string_view keptName = kept ? kept.name() : "";
    for (pugi::xml_node c = parent.first_child(); c;) {
      const pugi::xml_node next = c.next_sibling();
      if (c.type() == pugi::node_element && c != kept && c.name() != keptName && IsForm(c.name())) RemoveNode(parent, c);
      c = next;
    }
  }
  // The step names more than one element: several names, or one with a substitute.
  bool HasForms() const {
    return lookup.find('|') != std::string_view::npos || !XmlSubstituteName(lookup).empty();
  }

 private:
  bool IsForm(std::string_view name) const {
    for (std::string_view rest = lookup;;) {
      const size_t bar = rest.find('|');
      const std::string_view one = rest.substr(0, bar);
      if (name == one || name == XmlSubstituteName(one)) return true;
      if (bar == std::string_view::npos) return false;
      rest.remove_prefix(bar + 1);
    }
  }
  std::string unmarked_;
};

}  // namespace

void WriteXMLPath(pugi::xml_node parent, std::string_view value, std::string_view path) {
  pugi::xml_node e = parent;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const WriteStep step(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    pugi::xml_node c = step.In(e);
    const std::string name(step.make);
    if (path.empty()) {
      if (!c) c = AppendElement(e, name.c_str());
      c = SetTextContent(c, value);
      if (step.HasForms()) step.RemoveOtherForms(e, c);
    } else if (!c) {
      c = AppendElement(e, name.c_str());
    }
    e = c;
  }
}

// ---- The skeleton and the document as bytes ----

namespace {

struct Attribute {
  const char *name;
  const char *value;
};
constexpr const char *kItlNamespace = "http://biometrics.nist.gov/standard/2011";
constexpr Attribute kPackageAttributes[] = {
    {"xmlns:s", "http://niem.gov/niem/structures/2.0"},
    {"xmlns:i", "http://niem.gov/niem/appinfo/2.0"},
    {"xmlns:itl", kItlNamespace},
    {"xmlns:biom", "http://niem.gov/niem/biometrics/1.0"},
    {"xmlns:nc", "http://niem.gov/niem/niem-core/2.0"},
    {"xmlns:niem-xsd", "http://niem.gov/niem/proxy/xsd/2.0"},
    {"xmlns:iso_3166", "http://niem.gov/niem/iso_3166/2.0"},
    {"xmlns:iso_639-3", "http://niem.gov/niem/iso_639-3/2.0"},
    {"xmlns:genc", "http://niem.gov/niem/codes/nga_genc/3.0"},
    {"xmlns:fbi", "http://niem.gov/niem/fbi/2.0"},
    {"xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance"},
    {"xmlns:int-i", "http://interpol.gov/int-i/1.0"},  // the INT-I profile's Type-1 and Type-2 elements
};

std::unique_ptr<pugi::xml_document> NewSkeleton() {
  auto doc = std::make_unique<pugi::xml_document>();
  pugi::xml_node root = AppendElement(*doc, "itl:NISTBiometricInformationExchangePackage");
  for (const Attribute &a : kPackageAttributes)
    if (!root.append_attribute(a.name).set_value(a.value)) throw std::bad_alloc();
  const std::string location = std::string(kItlNamespace) + " ..\\XMLschemas\\exchange\\itl.xsd";
  if (!root.append_attribute("xsi:schemaLocation").set_value(location.c_str())) throw std::bad_alloc();

  const pugi::xml_node record = AppendElement(root, "itl:PackageInformationRecord");
  AppendTextElement(record, "biom:RecordCategoryCode", "1");
  const pugi::xml_node transaction = AppendElement(record, "biom:Transaction");
  AppendTextElement(transaction, "biom:TransactionMajorVersionValue", "05");
  AppendTextElement(transaction, "biom:TransactionMinorVersionValue", "00");
  const pugi::xml_node summary = AppendElement(transaction, "biom:TransactionContentSummary");
  AppendTextElement(summary, "biom:ContentFirstRecordCategoryCode", "1");
  AppendTextElement(summary, "biom:ContentRecordQuantity", "0");

  // Both dates from one reading of the clock, in UTC.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char date[32], dateTime[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
  std::strftime(dateTime, sizeof dateTime, "%Y-%m-%dT%H:%M:%SZ", &utc);
  AppendTextElement(AppendElement(transaction, "biom:TransactionDate"), "nc:Date", date);
  AppendTextElement(AppendElement(transaction, "biom:TransactionUTCDate"), "nc:DateTime", dateTime);
  const pugi::xml_node resolution = AppendElement(transaction, "biom:TransactionImageResolutionDetails");
  AppendTextElement(resolution, "biom:NativeScanningResolutionValue", "19.69");
  AppendTextElement(resolution, "biom:NominalTransmittingResolutionValue", "19.69");
  return doc;
}

}  // namespace

int32_t CreateNewNISTFileXML() {
  Engine &e = NIST;
  std::unique_ptr<pugi::xml_document> doc = NewSkeleton();  // made before anything held is let go
  e.NIST_Last_Error_Message = "OK. No error";
  // Read beside the held transaction, which stays, mode and document included, if that fails; a skeleton
  // holds little.
  AdoptXmlDocument(std::move(doc), 0, {});
  e.TYPE_RECORD_NODE.fill(nullptr);
  e.Summary_Check_Storage.reset();
  return 1;
}

const uint8_t *XmlTransactionBytes() {
  Engine &e = NIST;
  if (!XmlTransactionLoaded()) return nullptr;
  if (e.Buffer_Length_XML == 0) {
    const ReleaseWatch watch;  // the block of a larger document, serialised before, may go
    // Below 2 GiB with the spare byte, as a traditional transaction.
    bool made = false;
    try {
      made = SerialiseXmlDocument(*e.NIST_XML_Doc, e.Buffer_XML, static_cast<uint64_t>(e.XML_Size_Limit));
    } catch (const std::bad_alloc &) {
      NISTErrorHandler("Error: malloc for buffer failed");
      return nullptr;
    }
    if (!made) {
      NISTErrorHandler("Error: the XML document would pass the size limit of " + IntToStr(e.XML_Size_Limit) +
                       " bytes.");
      return nullptr;
    }
    e.Buffer_Length_XML = static_cast<int32_t>(e.Buffer_XML.size());
    e.Buffer_XML.push_back(0);  // a spare zero byte, as after the traditional bytes
    ReleaseWatch::Taken();
  }
  return e.Buffer_XML.data();
}

// ---- Text fields ----

bool XmlCanHold(std::string_view text) {
  return ScanXmlChars(reinterpret_cast<const uint8_t *>(text.data()), text.size(), nullptr) != XmlChars::Forbidden;
}

namespace {

std::span<const XmlFieldRow> RowsOf(const XmlWriterType &t) {
  return t.rows ? t.rows() : std::span<const XmlFieldRow>();
}

// The element at the end of `path` below `parent` (each step the first child of its names), when all of
// the path is there; none otherwise. Nothing is made.
pugi::xml_node PathEnd(pugi::xml_node parent, std::string_view path) {
  pugi::xml_node e = parent;
  while (e && !path.empty()) {
    const size_t slash = path.find('/');
    e = WriteStep(path.substr(0, slash)).In(e);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return e;
}

// One path of a row below the record element. Rows that start at the image element go into the image element
// the record holds (the one its reader reads), or into the type's own when it holds none; the capture detail
// goes into whichever of its names the image holds.
std::string FullPath(const XmlWriterType &t, const XmlFieldRow &row, std::string_view path, pugi::xml_node record) {
  if (row.from == XmlFrom::Record || !*t.start) return std::string(path);
  std::string start = XmlImageElementName(t.type, XmlNode(record.internal_object()));
  if (start.empty()) start = t.start;
  if (t.captureStep) {
    const std::string own = std::string(WriteStep(t.captureStep).make) + '/';
    if (path.starts_with(own)) return start + '/' + t.captureStep + '/' + std::string(path.substr(own.size()));
  }
  return start + '/' + std::string(path);
}

// A row's path below the record element. A row whose reader takes the first of several elements lists their
// paths joined by ';' in the reader's order: the value goes to the first the record holds, else to the path
// marked '+' (else the first).
std::string PathOf(const XmlWriterType &t, const XmlFieldRow &row, pugi::xml_node record) {
  const std::string_view paths = row.path;
  if (paths.find(';') == std::string_view::npos) return FullPath(t, row, paths, record);
  std::string made;
  for (size_t at = 0; at <= paths.size();) {
    size_t end = paths.find(';', at);
    if (end == std::string_view::npos) end = paths.size();
    const std::string_view one = paths.substr(at, end - at);
    std::string full = FullPath(t, row, one, record);
    if (PathEnd(record, full)) return full;
    if (made.empty() || one.starts_with('+')) made = std::move(full);
    at = end + 1;
  }
  return made;
}

// The row's value written at `path` (PathOf's), and the row's other paths (those joined by ';') kept by no
// element: the record then holds the value in one form, the one its reader reads. The record model is not
// read again.
void WriteRowValue(const XmlWriterType &t, const XmlFieldRow &row, pugi::xml_node record, const std::string &path,
                   std::string_view value) {
  const std::string_view paths = row.path;
  if (paths.find(';') != std::string_view::npos) {
    const pugi::xml_node written = PathEnd(record, path);
    for (size_t at = 0; at <= paths.size();) {
      size_t end = paths.find(';', at);
      if (end == std::string_view::npos) end = paths.size();
      const std::string other = FullPath(t, row, paths.substr(at, end - at), record);
      at = end + 1;
      const size_t slash = other.rfind('/');
      const pugi::xml_node parent = slash == std::string::npos ? record : PathEnd(record, std::string_view(other).substr(0, slash));
      if (other == path || !parent) continue;
      const WriteStep leaf(std::string_view(other).substr(slash == std::string::npos ? 0 : slash + 1));
      // Under the written element's own parent its name stays (a list of it); elsewhere every form goes.
      leaf.RemoveOtherForms(parent, parent == written.parent() ? written : pugi::xml_node());
    }
  }
  WriteXMLPath(record, value, path);
}

// An element that holds child elements (a person's mother with her given and maiden names), with or without
// text beside them, holds a structured value that one text cannot set: text beside the elements would be a
// value the host did not give, in a document that the schema refuses, and replacing the text would drop the
// elements. Reported; the document stays as it is.
bool RefusedAsStructured(int recordType, int field, pugi::xml_node element) {
  bool elements = false;
  for (pugi::xml_node c = element.first_child(); c && !elements; c = c.next_sibling())
    elements = c.type() == pugi::node_element;
  if (!elements) return false;
  const std::string n = IntToStr(recordType);
  NISTErrorHandler("Error: Type-" + n + " record field " + IntToStr(field) +
                   " is made of elements and cannot be set as one text.\nUnable to Insert Type" + n + " Record");
  return true;
}

// A finger position goes into the record's fingerprint image, which a record made by a text edit lacks.
void ReportNoFingerprintImage(int recordType, const XmlFieldRow &row) {
  const std::string n = IntToStr(recordType);
  NISTErrorHandler("Error: Type-" + n + " record field " + IntToStr(row.field) + " item " + row.item +
                   " has no element to go into: the record holds no fingerprint image.\nUnable to Insert Type" + n +
                   " Record");
}

// The n-th finger-position code of a fingerprint record (image / position / code, as the row's path names
// them); the codes before it are made empty when missing, and the image element when the record holds none (a
// record without image data), as the record's other header items make it. A slot after the first takes "255"
// as "none". False after a refusal.
bool WriteFingerPosition(int recordType, pugi::xml_node record, const XmlFieldRow &row, std::string_view value) {
  const std::string_view path = row.path;
  const size_t a = path.find('/'), b = path.find('/', a + 1);
  const std::string image(path.substr(0, a)), position(path.substr(a + 1, b - a - 1)), code(path.substr(b + 1));
  pugi::xml_node imageElement = record.child(image.c_str());
  pugi::xml_node positions = imageElement.child(position.c_str());
  const int n = row.fingerPosition;
  int count = 0;
  for (pugi::xml_node c = positions.child(code.c_str()); c; c = c.next_sibling(code.c_str()))
    if (++count == n && RefusedAsStructured(recordType, row.field, c)) return false;
  if (value == "255" && count < n && n > 1) return true;  // a slot the record lacks reads as "255" already
  if (!imageElement) imageElement = AppendElement(record, image.c_str());
  if (!positions) positions = AppendElement(imageElement, position.c_str());
  if (n == 1) {
    if (count == 0) AppendElement(positions, code.c_str());
    WriteXMLPath(positions, value, code);
    return true;
  }
  // The slots before it that the record lacks are made as they read: the first "0", the others "255".
  for (; count < n - 1; ++count) AppendTextElement(positions, code.c_str(), count == 0 ? "0" : "255");
  if (count < n) AppendElement(positions, code.c_str());
  pugi::xml_node slot = positions.child(code.c_str());
  for (int i = 1; i < n; ++i) slot = slot.next_sibling(code.c_str());
  SetTextContent(slot, value);
  return true;
}

// Field 4 whole: the positions the value gives (checked before), the others "255". Every slot the record holds
// is looked at before any is written.
bool WriteFingerPositions(int recordType, pugi::xml_node record, const XmlFieldRow &row, std::string_view value) {
  uint8_t positions[6];
  ParseFingerPositions(value, positions);
  const std::string_view path = row.path;
  const size_t a = path.find('/'), b = path.find('/', a + 1);
  const std::string image(path.substr(0, a)), position(path.substr(a + 1, b - a - 1)), code(path.substr(b + 1));
  const pugi::xml_node positionsElement = record.child(image.c_str()).child(position.c_str());
  for (pugi::xml_node c = positionsElement.child(code.c_str()); c; c = c.next_sibling(code.c_str()))
    if (RefusedAsStructured(recordType, row.field, c)) return false;
  XmlFieldRow slot = row;
  for (uint8_t n = 1; n <= 6; ++n) {
    slot.fingerPosition = n;
    if (!WriteFingerPosition(recordType, record, slot, std::to_string(positions[n - 1]))) return false;
  }
  return true;
}

// A row that puts the value into an element (not one the editor keeps itself).
bool Writes(const XmlFieldRow *row) { return row && row->path && *row->path; }

// The items of a composite field that do write: those of `field`, or, without a field number that has any,
// those whose mnemonic continues the main mnemonic `upperItem` ("NAM" for NAM_NM1, "FGP" for FGP1), of the first
// field that has such items (Type-9 MRC_ names items of fields 12 and 333).
std::vector<const XmlFieldRow *> WritingItems(std::span<const XmlFieldRow> rows, int32_t field,
                                               std::string_view upperItem) {
  std::vector<const XmlFieldRow *> items;
  for (const XmlFieldRow &r : rows)
    if (r.test != XmlTest::Or && r.field == field && Writes(&r)) items.push_back(&r);
  if (!items.empty() || upperItem.empty()) return items;
  for (const XmlFieldRow &r : rows) {
    if (r.test == XmlTest::Or || !Writes(&r) || (!items.empty() && r.field != items.front()->field)) continue;
    const std::string_view name = r.item;
    if (!name.starts_with(upperItem) || name.size() == upperItem.size()) continue;
    const char next = name[upperItem.size()];
    if (next == '_' || (r.test == XmlTest::ItemExact && next >= '0' && next <= '9')) items.push_back(&r);
  }
  return items;
}

// An edit that would write nothing is refused, so that no value the host gave is dropped without a sign:
// a number below 1 (-1 aside), in the words of the traditional editor, a field the encoding has no element for,
// one the selection finds no row for, and a composite field named without one of its items (the message lists
// those that write). `field` and `upperItem` are the request as chosen (a name the readers take stands for its
// field's number); the message names the field as the host gave it (`given`, `givenName`): the name with -1,
// else the number. Reports and returns true then.
bool RefusedAsUnwritten(const XmlWriterType &type, const XmlFieldRow *row, int32_t field, std::string_view upperItem,
                        int32_t given, std::string_view givenName) {
  if (row && row->path) return false;
  if (given < 1 && given != -1) {
    NISTErrorHandler(FieldNumberRefusal(type.type, given));
    return true;
  }
  const std::string n = IntToStr(type.type);
  const std::span<const XmlFieldRow> rows = RowsOf(type);
  const bool byName = given == -1 && !givenName.empty();
  std::string label = byName ? std::string(givenName) : IntToStr(given);
  std::string reason = "has no element of its own in the XML encoding.";
  if (!row && type.type != 1 && field == 2) {
    reason = "is the record's IDC, which the XML encoding gives when the record is made.";
  } else if (!row) {
    // Beside a number, a name chooses only an item of that field: another field's items are not offered.
    const auto items = WritingItems(rows, field, byName ? upperItem : std::string_view());
    if (!items.empty()) {
      reason = "has no element of its own in the XML encoding; set its items";
      for (const XmlFieldRow *r : items) reason += std::string(r == items.front() ? " " : ", ") + r->item;
      reason += " instead.";
    }
  }
  NISTErrorHandler("Error: Type-" + n + " record field " + label + " " + reason + "\nUnable to Insert Type" + n +
                   " Record");
  return true;
}

// An item of a field named with the number -1 chooses nothing: refused, saying that it needs the number.
bool RefusedAsNamedWithoutNumber(const XmlWriterType &type, const XmlFieldRow *row, const XmlFieldRow *needsNumber,
                                 std::string_view item) {
  if (row || !needsNumber) return false;
  NISTErrorHandler(NeedsFieldNumberMessage(type.type, item, needsNumber->field));
  return true;
}

bool ListHoldsIdc(int recordType, int32_t idc) { return HeldRecordByIDC(recordType, idc) != nullptr; }

// The field a name stands for in the type's field dictionary of this encoding (the held Type-1 table's for
// Type 1), as the readers take it: the first row whose code is the name upper-cased (codes hold no lower
// case); 0 for none.
int DictionaryFieldNamed(int recordType, std::string_view upperItem) {
  DictionaryRef kept;
  const FieldDictionary *dict = nullptr;
  if (recordType == 1) {
    dict = NIST.StringGridInternal1.Dictionary();
  } else {
    kept = FieldDictionaryFor(recordType, 1);
    dict = kept.get();
  }
  if (!dict || upperItem.empty()) return 0;
  return std::max(dict->FindCode(upperItem, 1), 0);
}

// The row a request chooses. A name that chooses none is the field the readers take it for ("PLP" for
// 15.013, "RCC" for field 1): the request then stands for that number, without a name, and is taken or
// refused as the edit by the number is.
const XmlFieldRow *ChooseXmlFieldRow(const XmlWriterType &type, int32_t &fieldNumber, std::string &upperItem,
                                     std::string_view &item, const XmlFieldRow *&needsNumber) {
  const std::span<const XmlFieldRow> rows = RowsOf(type);
  const XmlFieldRow *row = SelectXmlFieldRow(rows, fieldNumber, upperItem, item, &needsNumber);
  if (row || needsNumber || fieldNumber != -1) return row;
  const int named = DictionaryFieldNamed(type.type, upperItem);
  if (named <= 0) return nullptr;
  fieldNumber = named;
  upperItem.clear();
  item = {};
  return SelectXmlFieldRow(rows, fieldNumber, upperItem, item, &needsNumber);
}

// Refuses, with the value's reason, a value that the document cannot carry.
bool RefusedAsUnholdable(int recordType, std::string_view value) {
  if (XmlCanHold(value)) return false;
  const std::string n = IntToStr(recordType);
  NISTErrorHandler("Error: Type-" + n + " record field value contains characters that XML cannot hold.\nUnable to Insert Type" +
                   n + " Record");
  return true;
}

// The record element an edit of an existing record goes to: the one the readers reach by the IDC. A Type-9
// record bears the IDC of the image record whose minutiae it holds: an IDC that names no Type-9 record but an
// image record of Type 4, 13, 14, 15 or 19 sets `link`, and the caller makes the new record under that IDC
// once the edit is checked. None after reporting.
pugi::xml_node FindEditedRecord(pugi::xml_node root, const XmlWriterType &type, int32_t idc, bool &link) {
  Engine &e = NIST;
  link = false;
  if (type.type == 9) {
    e.Record_Found = ListHoldsIdc(9, idc) ? 1 : 0;
    e.LINKED_RECORD_FOUND = !e.Record_Found && ImageRecordForMinutiae(idc) ? 1 : 0;
    if (e.LINKED_RECORD_FOUND) {
      link = true;
      return {};
    }
    if (!e.Record_Found) {
      NISTErrorHandler(
          "Error: Type-4 or Type-9 or Type-13 or Type-14 or Type-15 or Type-19\nrecord with supplied IDC (Image "
          "Designation Character) = " +
          IntToStr(idc) + " was not found in NIST file.\nUnable to Read Type-9 Record");
      return {};
    }
  }
  const pugi::xml_node record = FindRecordElement(root, type.recordElement, idc);
  if (!record) NISTErrorHandler(RecordNotFoundMessage(type.type, idc));
  return record;
}

}  // namespace

int32_t WriteXmlTextField(int recordType, int32_t idc, int32_t fieldNumber, const char *itemArg,
                          const char *valueArg) {
  const XmlWriterType &type = *XmlWriterTypeOf(recordType);
  std::string_view item = itemArg ? itemArg : "";
  std::string_view value = valueArg ? valueArg : "";
  std::string upperItem = UpperAscii(item);
  const pugi::xml_node root = XmlRoot();
  // The record first, then the field, then the value, as in the traditional encoding.
  pugi::xml_node record;
  bool link = false;
  if (idc != -1) {
    record = FindEditedRecord(root, type, idc, link);
    if (!record && !link) return -1;
  }
  const int32_t given = fieldNumber;
  const std::string_view givenName = item;
  const XmlFieldRow *needsNumber = nullptr;
  const XmlFieldRow *row = ChooseXmlFieldRow(type, fieldNumber, upperItem, item, needsNumber);
  if (RefusedAsNamedWithoutNumber(type, row, needsNumber, item) ||
      RefusedAsUnwritten(type, row, fieldNumber, upperItem, given, givenName))
    return 0;
  // A new record holds no fingerprint image for a finger position to go into.
  if (row->fingerPosition && !record) {
    ReportNoFingerprintImage(recordType, *row);
    return 0;
  }
  // A header item of Types 3 to 8 takes the values the traditional header holds.
  const int part = row->fingerPosition == kAllFingerPositions ? 0 : row->fingerPosition;
  const FixedHeaderItem *header =
      recordType >= 3 && recordType <= 8 ? FixedHeaderItemOf(recordType, row->field, part) : nullptr;
  if (header && !CheckFixedHeaderValue(recordType, *header, value)) return 0;
  if (!CheckDrawnFieldValue(recordType, row->field, value) || RefusedAsUnholdable(recordType, value)) return 0;
  // A numeric item holds the number, as the header does ("007" is 7, and so is a line length " +7 ").
  std::string number;
  if (header && header->source != FixedSource::Parts && header->item != FixedItem::PCN &&
      header->item != FixedItem::IMR) {
    number = std::to_string(ToInt32Def(DrawnFieldText(value), 0));
    value = number;
  }
  int32_t result = idc;
  if (idc == -1 && !NextIdc(recordType, result)) return 0;
  if (!record) record = AppendNewRecord(root, type, result);
  NIST.TYPE_RECORD_NODE[static_cast<size_t>(TypeSlot(recordType))] = record.internal_object();

  if (row->fingerPosition == kAllFingerPositions) {
    if (!WriteFingerPositions(recordType, record, *row, value)) return 0;
  } else if (row->fingerPosition) {
    if (!WriteFingerPosition(recordType, record, *row, value)) return 0;
  } else {
    const std::string path = PathOf(type, *row, record);
    if (RefusedAsStructured(recordType, row->field, PathEnd(record, path))) return 0;
    WriteRowValue(type, *row, record, path, value);
  }
  KeepXmlEdit();
  return result;
}

int32_t InsertRecord1TxtFieldXML(int32_t fieldNumber, const char *itemArg, const char *valueArg) {
  const XmlWriterType &type = *XmlWriterTypeOf(1);
  std::string_view item = itemArg ? itemArg : "";
  const std::string_view value = valueArg ? valueArg : "";
  std::string upperItem = UpperAscii(item);
  const pugi::xml_node root = XmlRoot();
  const int32_t given = fieldNumber;
  const std::string_view givenName = item;
  const XmlFieldRow *needsNumber = nullptr;
  const XmlFieldRow *row = ChooseXmlFieldRow(type, fieldNumber, upperItem, item, needsNumber);
  const pugi::xml_node first = root.child(type.recordElement);
  if (!first) return 0;
  if (RefusedAsNamedWithoutNumber(type, row, needsNumber, item) ||
      RefusedAsUnwritten(type, row, fieldNumber, upperItem, given, givenName) || RefusedAsUnholdable(1, value))
    return 0;
  // Every record element is looked at before any is changed. A document holds one; where it holds more, each
  // gets the write, and the record model is read again once they all have it.
  if (Writes(row))
    for (pugi::xml_node r = first; r; r = r.next_sibling(type.recordElement))
      if (RefusedAsStructured(1, row->field, PathEnd(r, PathOf(type, *row, r)))) return 0;
  for (pugi::xml_node r = first; r; r = r.next_sibling(type.recordElement)) {
    NIST.TYPE_RECORD_NODE[0] = r.internal_object();
    if (!r.child("biom:RecordCategoryCode")) {
      AppendTextElement(r, "biom:RecordCategoryCode", "1");
      if (!r.child("biom:Transaction")) AppendElement(r, "biom:Transaction");
    }
    if (Writes(row)) WriteRowValue(type, *row, r, PathOf(type, *row, r), value);
  }
  KeepXmlEdit();
  return 1;
}

int32_t InsertRecordTxtFieldXML(int32_t recordType, int32_t idc, int32_t fieldNumber, const char *item,
                                const char *value) {
  if (!XmlTransactionLoaded()) return 0;
  const ReleaseWatch watch;  // over the reparse and the re-read: it ends once the old records' payloads went
  NIST.NIST_Last_Error_Message = "OK. No error";
  // IDC -1 makes a record of any type, and Type 9 one under the IDC of an image record (FindEditedRecord refuses
  // another IDC); Type 1 is always there.
  const bool makesRecord = idc == -1 || recordType == 1 || recordType == 9;
  if (!CheckTextEditType(recordType, makesRecord)) return 0;
  const ChangeMark mark(NIST.Type(recordType).Txt_Has_Changed);
  int32_t result;
  {
    XmlEdit edit;  // kept where the writer succeeds, undone otherwise
    result = recordType == 1 ? InsertRecord1TxtFieldXML(fieldNumber, item, value)
                             : WriteXmlTextField(recordType, idc, fieldNumber, item, value);
  }
  ReparseAfterLargeRemovals();  // the model read from the document stays true of the one made again
  return result;
}

}  // namespace corvane
