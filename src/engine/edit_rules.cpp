/*
 * Checks each value an edit of an image record would write, and reports every refusal through
 * NISTErrorHandler with the type's "Unable to Insert" line. Image calls pass their compression
 * through CheckImageCompression and their sizes through CheckImageSources. Text edits of Types 10
 * and up pass CheckDrawnFieldValue. Header edits of Types 3 to 8 pick an item with
 * ChooseFixedHeaderItem, then pass CheckFixedHeaderValue. Both compression paths end in
 * CheckStoredCompression, so the image call and a text edit share one rule for what a record
 * stores.
 */
#include "edit_rules.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "engine.h"
#include "platform.h"
#include "render.h"

namespace corvane {

namespace {

constexpr const char *kUnknownCompression = "Error: grayscale compression algorithm is unknown";

// Starts with a newline so the suffix sits on its own line under the error sentence.
std::string Unable(int recordType) { return "\nUnable to Insert Type" + IntToStr(recordType) + " Record"; }

// The decimal number `text` names if it is one from 0 to `max`, else -1.
int64_t DecimalUpTo(std::string_view text, int64_t max) {
  // The ten-character cap keeps the text within the digits an int32 can have. Leading zeros still
  // count, so "0000000255" passes with max 255 while "256" gives -1.
  if (text.empty() || text.size() > 10 || !DigitsOnly(text)) return -1;
  const int32_t number = ToInt32Def(text, -1);  // -1 past the int32 range
  return number <= max ? number : -1;
}

// The largest number a numeric item's bytes hold.
int64_t ItemMax(const FixedHeaderItem &item) { return (int64_t{1} << (8 * item.bytes)) - 1; }

// PCN and IMR are checked as digit strings up to the item's byte width, not as numbers.
bool DigitItem(const FixedHeaderItem &item) { return item.item == FixedItem::PCN || item.item == FixedItem::IMR; }

void ReportValueRefused(int recordType, const FixedHeaderItem &item) {
  // The wording follows the same three-way split as CheckFixedHeaderValue, so the message names
  // the form that was tested.
  const std::string what =
      item.source == FixedSource::Parts ? "one to six decimal numbers from 0 to 255 separated by commas"
      : DigitItem(item)                 ? "at most " + IntToStr(item.bytes) + " decimal digits"
                                        : "a decimal number from 0 to " + IntToStr(ItemMax(item));
  NISTErrorHandler("Error: Type-" + IntToStr(recordType) + " record header item " + item.mnemonic + " takes " + what +
                   "." + Unable(recordType));
}

// The bi-level types, which CheckImageCompression limits to codes 0 and 1.
bool BiLevel(int recordType) { return recordType == 5 || recordType == 6 || recordType == 8; }

constexpr int32_t kLineLengthMax = 99999;  // the five digits of the tagged line-length fields
constexpr size_t kLineLengthDigits = 5;

void ReportLineLengthRefused(int recordType, const char *mnemonic) {
  NISTErrorHandler("Error: Type-" + IntToStr(recordType) + " record field " + mnemonic +
                   " takes a decimal number from 0 to " + IntToStr(kLineLengthMax) + "." + Unable(recordType));
}

// Types 3 to 8 hold the code of their compression in the header: a code the image call stores there and the
// type draws. A value the image call refuses, as a code or else as a name, gets its message; a name the image
// call takes is still refused, since the header holds a code.
bool CheckHeaderCompression(int recordType, std::string_view value) {
  // A numeric value becomes the code; anything else goes in with code -1, so the image call reads
  // it as a name. A name the table knows passes the image call but is still refused below, since
  // the header holds only codes.
  const int64_t number = DecimalUpTo(value, INT32_MAX);
  int32_t code = number < 0 ? -1 : static_cast<int32_t>(number);
  Compression probe = Compression::None;
  // `probe` is only a scratch output here, and the `code` the call may rewrite is not used
  // afterwards.
  if (!CheckImageCompression(recordType, std::string(value).c_str(), code, probe)) return false;
  if (number >= 0) return true;
  NISTErrorHandler(kUnknownCompression);
  return false;
}

// Types 10, 13 to 17, 19 and 20 store their compression as a name; Types 3 to 8 as a code in their header.
bool StoresCompressionName(int recordType) {
  // A tagged type with no compression field gets 0 from NamedTextField and so stores no name.
  return recordType >= 10 && NamedTextField(recordType, RecordText::Compression_Algorithm) != 0;
}

}  // namespace

// An empty text counts as all digits, since all_of holds on an empty range.
bool DigitsOnly(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ParseFingerPositions(std::string_view value, uint8_t (&positions)[6]) {
  // Positions not given stay 255, so "3, 7" yields {3, 7, 255, 255, 255, 255}.
  std::fill(std::begin(positions), std::end(positions), uint8_t{255});
  for (size_t i = 0;; ++i) {
    // Blanks may follow a comma: the XML reader joins the positions with ", ".
    if (i > 0) value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    const size_t comma = value.find(',');
    const int64_t number = DecimalUpTo(DrawnFieldText(value.substr(0, comma)), 255);
    // The count check comes before the store, so a seventh value returns false instead of writing
    // past the array.
    if (i == std::size(positions) || number < 0) return false;
    positions[i] = static_cast<uint8_t>(number);
    if (comma == std::string_view::npos) return true;
    value.remove_prefix(comma + 1);
  }
}

bool ImageSizeRefused(const uint8_t *data, int32_t size) {
  // Null data is never refused, whatever the size, and a size of 0 passes.
  if (!data || size >= 0) return false;
  NISTErrorHandler("Error: image data size " + IntToStr(size) + " is invalid.");
  return true;
}

bool CheckImageCompression(int recordType, const char *name, int32_t &code, Compression &probe) {
  // The table key is the name when code is -1, else the code's decimal text; a null name becomes
  // the empty key.
  const std::string key = code == -1 ? std::string(name ? name : "") : IntToStr(code);
  // `probe` is set before any refusal, so it is written even when false comes back.
  probe = CompressionOfKey(key);
  const std::optional<int32_t> stands = GrayscaleCodeOfKey(key);
  if (!stands) {
    NISTErrorHandler(kUnknownCompression);
    return false;
  }
  // Outside Types 3 to 8, `code` is left as given, and only a type that stores a name checks it.
  if (recordType < 3 || recordType > 8) {
    // The name is stored as given, whatever the code.
    return !StoresCompressionName(recordType) || CheckStoredCompression(recordType, DrawnFieldText(name ? name : ""));
  }
  // With code -1 only the key "NONE" passes; with a code only 0 and 1 pass. So Type 6 with code 2
  // is refused before the table's code replaces `code`.
  if (BiLevel(recordType) && (code == -1 ? key != "NONE" : code > 1)) {
    NISTErrorHandler("Error: Type-" + IntToStr(recordType) +
                     " record takes the compression code 0 (none) or 1 (Group 4); with the code -1 only the name "
                     "NONE." +
                     Unable(recordType));
    return false;
  }
  // From here on `code` is the table's code for the key, checked as the header would hold it.
  code = *stands;
  return CheckStoredCompression(recordType, IntToStr(code));
}

// Names must not be all digits where the type stores names, and codes must be all digits in Types
// 3 to 8. Either mismatch falls to the unknown-compression message.
bool CheckStoredCompression(int recordType, std::string_view stored) {
  // A name where the type stores names, a code where it stores codes; of those, the ones the type draws.
  if (DigitsOnly(stored) != StoresCompressionName(recordType) && GrayscaleCodeOfKey(stored) &&
      CompressionDrawn(recordType, stored))
    return true;
  NISTErrorHandler(kUnknownCompression);
  return false;
}

bool CheckFixedHeaderSources(int recordType, int32_t code, int32_t width, int32_t height) {
  // Only items fed from the code, width or height are tested, and the first one out of range ends
  // the check. A width of 300 in a one-byte item exceeds its 255 and is refused.
  for (const FixedHeaderItem &hi : FixedLayoutFor(recordType).items) {
    int64_t value = 0;
    switch (hi.source) {
      case FixedSource::Code: value = code; break;
      case FixedSource::Width: value = width; break;
      case FixedSource::Height: value = height; break;
      default: continue;
    }
    if (value < 0 || value > ItemMax(hi)) {
      ReportValueRefused(recordType, hi);
      return false;
    }
  }
  return true;
}

bool TaggedImageType(int32_t recordType) {
  return (recordType >= 10 && recordType <= 22 && recordType != 18) || recordType == 99;
}

bool CheckImageSources(int recordType, int32_t code, int32_t width, int32_t height) {
  if (recordType >= 3 && recordType <= 8) return CheckFixedHeaderSources(recordType, code, width, height);
  for (const auto &[which, mnemonic, value] :
       {std::tuple{RecordText::HLL, "HLL", width}, std::tuple{RecordText::VLL, "VLL", height}}) {
    // A type without the line-length field skips it, so any width passes there. A width below 0 or
    // above 99999 is refused only where the field exists.
    if (NamedTextField(recordType, which) == 0 || (value >= 0 && value <= kLineLengthMax)) continue;
    ReportLineLengthRefused(recordType, mnemonic);
    return false;
  }
  return true;
}

bool CheckDrawnFieldValue(int recordType, int field, std::string_view value) {
  if (recordType < 10 || field <= 0) return true;  // Types 3 to 8 hold these in their header
  value = DrawnFieldText(value);
  for (const auto &[which, mnemonic] : {std::pair{RecordText::HLL, "HLL"}, std::pair{RecordText::VLL, "VLL"}}) {
    if (field != NamedTextField(recordType, which)) continue;
    // The five-character cap refuses padded text that DecimalUpTo alone would take: "012345" is
    // within 99999 as a number but six characters long.
    if (value.size() <= kLineLengthDigits && DecimalUpTo(value, kLineLengthMax) >= 0) return true;
    ReportLineLengthRefused(recordType, mnemonic);
    return false;
  }
  if (field == NamedTextField(recordType, RecordText::Compression_Algorithm))
    return CheckStoredCompression(recordType, value);
  // Only three characters are allowed, so "008" passes while "1000" does not.
  if (field == DrawnBitsPerPixelField(recordType)) {
    constexpr size_t kDigits = 3;  // the most the renderer reads
    if (value.size() <= kDigits && DigitsOnly(value)) return true;
    NISTErrorHandler("Error: Type-" + IntToStr(recordType) + " record field BPX takes at most " + IntToStr(kDigits) +
                     " decimal digits." + Unable(recordType));
    return false;
  }
  return true;
}

bool CheckTextEditType(int recordType, bool makesRecord) {
  // A number with no slot is refused outright. A known type needs a held record unless the edit
  // makes its first one.
  if (TypeSlot(recordType) >= 0 && (makesRecord || NIST.Type(recordType).Record != 0)) return true;
  NISTErrorHandler(RecordTypeNotFoundMessage(recordType));
  return false;
}

bool ImageRecordForMinutiae(int32_t idc) {
  for (int type : {4, 13, 14, 15, 19})
    if (HeldRecordByIDC(type, idc)) return true;
  return false;
}

RowChoice ChooseRow(int32_t fieldNumber, int rowField, RowKind kind, bool nameMatches) {
  // With -1 the name alone chooses: a matching Field or Item row is taken, and a NumberedItem row
  // returns NeedsNumber so the caller can refuse it with NeedsFieldNumberMessage.
  if (fieldNumber == -1) {
    if (!nameMatches) return RowChoice::None;
    return kind == RowKind::Field ? RowChoice::Field : kind == RowKind::Item ? RowChoice::Item : RowChoice::NeedsNumber;
  }
  // With a number, the row's field must match. A Field row is then taken whatever the name, while
  // an item row is taken only when its name matches too.
  if (fieldNumber != rowField) return RowChoice::None;
  if (kind == RowKind::Field) return RowChoice::Field;
  return nameMatches ? RowChoice::Item : RowChoice::None;
}

std::string NeedsFieldNumberMessage(int recordType, std::string_view item, int field) {
  return "Error: Type-" + IntToStr(recordType) + " record item " + std::string(item) + " needs its field number (" +
         IntToStr(field) + "); the field number -1 chooses no item." + Unable(recordType);
}

std::string FieldNumberRefusal(int recordType, int32_t number) {
  const std::string n = IntToStr(recordType), given = IntToStr(number);
  // The wording differs by type: Type 1 carries its own suffix, Types 3 to 8 add none, and the
  // rest take Unable.
  if (recordType == 1)
    return "Error: Type-1 record with record_field_number := " + given + " is invalid.\nUnable to Insert Type-1 Record";
  if (recordType >= 3 && recordType <= 8)
    return "Error: Type-" + n + " record supplied record_field_number " + given + " is invalid";
  return "Error: Type-" + n + " record with supplied record_field_number " + given + " number is invalid." +
         Unable(recordType);
}

std::string FieldNameRefusal(int recordType, std::string_view name) {
  const std::string n = IntToStr(recordType), given(name);
  if (recordType >= 3 && recordType <= 8)
    return "Error: Type-" + n + " record supplied record_field_name " + given + " is invalid";
  return "Error: Type-" + n + " record with supplied record_field_name " + given + " is invalid." + Unable(recordType);
}

const FixedHeaderItem *ChooseFixedHeaderItem(int recordType, int32_t fieldNumber, std::string_view name) {
  const FixedHeaderItem *field = nullptr;
  for (const FixedHeaderItem &hi : FixedLayoutFor(recordType).items) {
    // The IDC row is skipped, so no request can choose it.
    if (hi.item == FixedItem::IDC) continue;
    // Rows with a nonzero part are items. An Item choice returns at once, while a Field choice is
    // only remembered, so a matching item wins over its field wherever it sits in the layout.
    const RowChoice c = ChooseRow(fieldNumber, hi.field, hi.part ? RowKind::Item : RowKind::Field, name == hi.mnemonic);
    if (c == RowChoice::Item) return &hi;
    if (c == RowChoice::Field && !field) field = &hi;
  }
  // Only a request that chose nothing is reported; with -1 the refusal names the name, else the
  // number.
  if (!field)
    NISTErrorHandler(fieldNumber == -1 ? FieldNameRefusal(recordType, name)
                                       : FieldNumberRefusal(recordType, fieldNumber));
  return field;
}

const FixedHeaderItem *FixedHeaderItemOf(int recordType, int field, int part) {
  for (const FixedHeaderItem &hi : FixedLayoutFor(recordType).items)
    if (hi.field == field && hi.part == part) return &hi;
  return nullptr;
}

bool CheckFixedHeaderValue(int recordType, const FixedHeaderItem &item, std::string_view value) {
  // A number takes a value in the forms the encoding's reader reads it in (each finger position too).
  if (!DigitItem(item) && item.source != FixedSource::Parts) value = DrawnFieldText(value);
  // The compression check reports its own message, so it returns before the shared refusal below.
  if (item.source == FixedSource::Code) return CheckHeaderCompression(recordType, value);
  bool fits = false;
  if (item.source == FixedSource::Parts) {
    // Scratch space, since only whether the text parses matters here.
    uint8_t positions[6];
    fits = ParseFingerPositions(value, positions);
  } else if (DigitItem(item)) {
    // Length, not value, bounds these: an item of n bytes takes up to n digits, leading zeros
    // included.
    fits = value.size() <= static_cast<size_t>(item.bytes) && DigitsOnly(value);
  } else {
    // A two-byte item takes 0 to 65535, since ItemMax gives 2^16 - 1.
    fits = DecimalUpTo(value, ItemMax(item)) >= 0;
  }
  if (!fits) ReportValueRefused(recordType, item);
  return fits;
}

}  // namespace corvane
