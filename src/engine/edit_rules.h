// The checks an edit passes before it is written, one set for both encodings: the traditional editor and the
// XML editor call these and differ only in where they write. Each check that refuses reports its reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fixed_layout.h"
#include "image_probe.h"

namespace corvane {

// ---- Image data ----

// A size below 0 for data that is there.
bool ImageSizeRefused(const uint8_t *data, int32_t size);

// The compression of image data: the code, or with -1 the name, must be one of the table's (probing on or
// off); Types 3 to 8 then hold the code in their header, so -1 becomes the code the name stands for, and
// Types 5, 6 and 8 take only 0 (raw) or 1 (Group 4), with -1 the name "NONE". What the record then stores (the
// code in Types 3 to 8, the name as given, whatever the code, in Types 10, 13 to 17, 19 and 20) must pass
// CheckStoredCompression. Sets `code` to what the record stores and `probe` to how the data is measured. False
// after a refusal.
bool CheckImageCompression(int recordType, const char *name, int32_t &code, Compression &probe);

// The one rule for a compression a record stores, which both the image call and a text edit of the field ask:
// a value of the image call's table that the type draws, a name where the type stores a name (Types 10, 13 to
// 17, 19 and 20: "WSQ" only in Types 15 to 17, 19 and 20), a code in the header of Types 3 to 8. `stored` as
// DrawnFieldText reads it. Reports the unknown compression's message otherwise.
bool CheckStoredCompression(int recordType, std::string_view stored);

// Types 3 to 8: the code, width and height must fit the header items that hold them. False after a refusal.
bool CheckFixedHeaderSources(int recordType, int32_t code, int32_t width, int32_t height);

// The tagged types whose records take image data: 10 to 17, 19 to 22 and 99.
bool TaggedImageType(int32_t recordType);
// The width and height an image record stores: in Types 3 to 8 with the code as CheckFixedHeaderSources, in
// the tagged types with line-length fields (10, 13 to 17, 19 and 20) from 0 to 99999, their five digits. Other
// types store none (Types 11, 12, 21, 22 and 99 hold their data alone). False after a refusal.
bool CheckImageSources(int recordType, int32_t code, int32_t width, int32_t height);

// The text fields of Types 10 to 99 that pictures are drawn from take only what the image call takes for
// them, with its message: the line lengths (HLL, VLL) from 0 to 99999 in at most five digits, the compression
// a name of the image call's table that the type draws (the record stores names, not codes); the bits per
// pixel of uncompressed data (BPX) at most three decimal digits, as it is read. Each is judged as
// DrawnFieldText reads it. Other fields take any value. False after a refusal.
bool CheckDrawnFieldValue(int recordType, int field, std::string_view value);

// ---- Record type ----

// A text edit's record type: a number that is no record type is refused with the type's not-found message, and
// so is a type the transaction holds no record of, unless the edit makes the type's first record
// (`makesRecord`). False after a refusal.
bool CheckTextEditType(int recordType, bool makesRecord);
// A record of Type 4, 13, 14, 15 or 19 has the IDC: a new minutiae record may describe it.
bool ImageRecordForMinutiae(int32_t idc);

// ---- Field choice ----

// How a request (field number, name) meets one row of a type's field table. A number other than -1 chooses
// the field and the name then only one of that field's items; with -1 the name chooses, except an item that
// is named together with its field's number.
enum class RowKind {
  Field,         // a whole field: its number or its mnemonic
  Item,          // one item of a field, chosen by its name (FGP1 to FGP6)
  NumberedItem,  // one item of a field, chosen by the field's number and its name (NAM_NM1)
};
enum class RowChoice { None, Field, Item, NeedsNumber };
// `nameMatches`: the request's name is the row's mnemonic, in the encoding's comparison. An editor takes the
// first row giving Item, else the first giving Field; NeedsNumber is refused with NeedsFieldNumberMessage.
RowChoice ChooseRow(int32_t fieldNumber, int rowField, RowKind kind, bool nameMatches);
std::string NeedsFieldNumberMessage(int recordType, std::string_view item, int field);
// The refusal of a field the type's edits do not take, naming what the host gave: the number (both encodings
// refuse a number below 1, -1 aside, so), or the name of a listed field (LEN, the IDC, the content list). In the
// traditional editor's words for Type 1, for Types 3 to 8 and for the others.
std::string FieldNumberRefusal(int recordType, int32_t number);
std::string FieldNameRefusal(int recordType, std::string_view name);

// ---- Header items of Types 3 to 8 ----

// The item a request chooses: FGP1 to FGP6 by name, the others by number or mnemonic (the IDC never).
// Nil after reporting that none is chosen (the refusal names the name with -1, else the number). Mnemonics are
// compared exactly.
const FixedHeaderItem *ChooseFixedHeaderItem(int recordType, int32_t fieldNumber, std::string_view name);
// The layout's item of a field (and finger position, 1 to 6, or 0), or nil.
const FixedHeaderItem *FixedHeaderItemOf(int recordType, int field, int part);
// Whether the value may be written into the item: the whole FGP one to six finger positions from 0 to 255
// joined by commas (blanks allowed after a comma), PCN and IMR up to their width of digits, the compression a
// code the image call stores there and the type draws (refused with the image call's message), every other
// item a decimal number its bytes hold. Every number (each finger position too; not PCN and IMR) is judged as
// DrawnFieldText reads it. Reports when not.
bool CheckFixedHeaderValue(int recordType, const FixedHeaderItem &item, std::string_view value);

// Finger positions of a whole-FGP value, each read as DrawnFieldText reads it, the positions not given 255;
// false for a value of another form.
bool ParseFingerPositions(std::string_view value, uint8_t (&positions)[6]);
bool DigitsOnly(std::string_view text);

}  // namespace corvane
