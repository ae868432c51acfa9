// The XML encoding's record elements and field tables: for each record type, the rows that take a field
// number or mnemonic to an element path. Data only; the editor walks them (xml_edit.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

enum class XmlTest : uint8_t {
  Or,         // a whole field: its number `field`, or with -1 the upper-cased item equal to `item` or `item2`
  And,        // an item: the field number equals `field` and the upper-cased item equals `item`
  ItemExact,  // an item: the item as given equals `item`, with the field number `field` or -1
};

// Where a row's path begins: below the type's start path, or at the record element itself.
enum class XmlFrom : uint8_t { Start, Record };

// The finger-position row of field 4 whole (FGP): one to six positions, the slots not given "255".
inline constexpr uint8_t kAllFingerPositions = 7;

// Path of a row whose field the editor keeps itself (the Type-1 content summary): accepted, nothing written.
inline constexpr char kKeptByEditor[] = "";

struct XmlFieldRow {
  int16_t field;
  XmlTest test;
  const char *item;
  const char *item2;  // a second mnemonic of an or-test, or nullptr
  const char *path;   // element names joined by '/'; nullptr: the encoding has no element for the field
  XmlFrom from = XmlFrom::Start;
  uint8_t fingerPosition = 0;  // 1 to 6: the slot among the finger-position codes of Types 3 to 6; 7: all six
};

// What a binary write puts into the image element after the base64 text.
enum class XmlImageForm : uint8_t {
  None,         // no image element at all (Type 9)
  DataOnly,     // the base64 text alone
  Full,         // line lengths and the compression name as text
  Fingerprint,  // impression, finger position and resolution "0", line lengths, compression code (3 to 6)
  Coded,        // line lengths and the compression code (7)
  Signature,    // by the signature representation code (8)
};

struct XmlWriterType {
  int type;
  const char *recordElement;
  const char *start;         // path below the record element where the rows begin; "" for the record itself
  const char *imageElement;  // where binary data goes; "" for the record element itself
  XmlImageForm form;
  std::span<const XmlFieldRow> (*rows)();  // nullptr while the type has no table
  // The capture detail below the image element, for types whose reader takes either of two: the step that
  // replaces a row's first step when that is the name marked '+' (or the first name); nullptr for the others.
  const char *captureStep = nullptr;
};

// The type's entry; nullptr for a number that is no record type.
const XmlWriterType *XmlWriterTypeOf(int type);

// The row a request chooses by the rule both encodings share (ChooseRow): the first item row it names, else the
// first whole-field row, else nullptr. `upperItem` is the item with ASCII letters upper-cased; or-tests and
// and-tests compare it, item-exact rows the item as given. `needsNumber`, when given, receives the first
// and-test row that the item names without its field number.
const XmlFieldRow *SelectXmlFieldRow(std::span<const XmlFieldRow> rows, int32_t field, std::string_view upperItem,
                                     std::string_view item, const XmlFieldRow **needsNumber = nullptr);

// The field that a name in any case of ASCII letters chooses whole in the type's table by the editors' rule
// (either mnemonic of an or-test row, compared upper-cased), or 0.
int XmlFieldNamed(int type, std::string_view item);

// The text with its ASCII letters upper-cased: how the editors compare a mnemonic.
std::string UpperAscii(std::string_view s);

// One table per type, each in its own source file.
std::span<const XmlFieldRow> XmlFieldRows1();
std::span<const XmlFieldRow> XmlFieldRows2();
std::span<const XmlFieldRow> XmlFieldRowsGrayscaleFingerprint();  // Types 3 and 4
std::span<const XmlFieldRow> XmlFieldRowsBinaryFingerprint();     // Types 5 and 6
std::span<const XmlFieldRow> XmlFieldRows7();
std::span<const XmlFieldRow> XmlFieldRows8();
std::span<const XmlFieldRow> XmlFieldRows9();
std::span<const XmlFieldRow> XmlFieldRows10();
std::span<const XmlFieldRow> XmlFieldRows11();
std::span<const XmlFieldRow> XmlFieldRows12();
std::span<const XmlFieldRow> XmlFieldRows13();
std::span<const XmlFieldRow> XmlFieldRows14();
std::span<const XmlFieldRow> XmlFieldRows15();
std::span<const XmlFieldRow> XmlFieldRows16();
std::span<const XmlFieldRow> XmlFieldRows17();
std::span<const XmlFieldRow> XmlFieldRows18();
std::span<const XmlFieldRow> XmlFieldRows19();
std::span<const XmlFieldRow> XmlFieldRows20();
std::span<const XmlFieldRow> XmlFieldRows21();
std::span<const XmlFieldRow> XmlFieldRows22();
std::span<const XmlFieldRow> XmlFieldRows98();
std::span<const XmlFieldRow> XmlFieldRows99();

}  // namespace corvane
