// The Type-1 content list (field 1.003): finding a record's entry, and giving a new record its IDC and
// entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "splice.h"

namespace corvane {

// Digits of a content-list item as a number, large values kept at the 32-bit limit.
int64_t ItemNumber(const std::string &digits);
// A record type that the content list names with an IDC: 2 to 22, 98, 99.
bool ListedType(int64_t type);

// One entry of the content list as written: its text (without the RS), the digits before its last US (the
// type) and those after it (the IDC), other bytes skipped.
struct ContentEntry {
  std::string_view text;
  std::string typeDigits, idcDigits;
  int64_t type = -1;  // typeDigits as a number; -1 when the entry has no US or no type digits
  // The type the reader reads the entry's record as (`type`, or for an entry without a US the type before it,
  // as the reader keeps it), and, when that is a listed type, the entry's place among the entries read as
  // that type: the place in the type's list of the record the entry names, whatever IDCs the two give.
  int64_t readType = -1;
  int32_t place = -1;
  // The IDC as written after the last US ("AB" stays "AB"), and the IDC number it stands for (IdcNumber),
  // by which an entry is matched to the record of that number.
  std::string_view IdcText() const;
  int32_t Idc() const;
  // The IDC is written as digits alone: a rebuilt list may write it again from its digits.
  bool IdcIsDigits() const;
  // A record type and an IDC, one US between (ContentItemFault): only such an entry names a record. The read
  // stops at any other.
  bool Whole() const { return ContentItemFault(text).empty(); }
};
// Calls `visit` for each entry of `cnt` in order, until it answers false.
void ForEachContentEntry(std::string_view cnt, const std::function<bool(const ContentEntry &)> &visit);

struct ContentListPlan {
  // A record of the type is reached by the IDC (HeldRecordByIDC), or an entry of the type gives it: the
  // record is edited, or looked for and not found.
  bool listed = false;
  bool refused = false;   // reported: no IDC is left, the transaction is cut short or read in part, or `unlinked`
  bool unlinked = false;  // Type-9: the IDC belongs to no record that a minutiae record may describe
  int32_t newIdc = 0;    // the IDC a new record gets
  ListText rebuilt;  // the list with the count raised and the new entry appended
  int32_t typeCount = 0, typeLargestIdc = -1;  // the listed records of the requested type
};

// The pair test (a record reached by the IDC, whatever IDC its entry gives, or an entry giving it) and, for
// Type-9, the link test;
// reports what it finds (unknown types in the list, a Type-9 IDC without its image record) and refuses a new
// record when no IDC is left or the transaction is cut short or was read only in part. Changes nothing else.
// Entries of unknown types are kept as they stand. A new record's IDC passes every IDC of the list and every
// held record of its type, each counted as the number it stands for (IdcNumber).
ContentListPlan PlanNewRecord(int recordType, int32_t idc);

// Reports and answers true when the read stopped before the end of the last listed record (with the read's
// own reason), or a record runs past the end of the transaction: a record added would not be read back, or
// would lie inside a stated length, and a removal would cut at positions that do not hold.
bool RefusedAsIncomplete();

// Reports the read's warning and answers true when the Type-1 record has no length field (1.001): an edit that
// changes the record would leave it without its length.
bool RefusedAsUnmeasured();

// Reports the read's reason and answers true when (type, idc) names the record the read stopped in: the record
// a lookup by that IDC finds, or, where no record has it, the one the content list lists with it. That record was
// not taken whole, so no edit of it (a field, its image data) is made; the records read whole still take edits.
// Callers for which IDC -1 asks for a new record do not ask with it.
bool RefusedAsUnread(int recordType, int32_t idc);

// Reports the read's reason and answers true when (type, idc) names a record whose length may be wrong, which an
// edit changing the record's length (new image data, a text of another size, its deletion) would carry over the
// bytes after it. Wherever the read found bytes other than the content list says (a record with another IDC,
// an unknown type's record missing) and went on, and where it stopped: the record read just before that place
// when it is of Types 3 to 8 or holds image data, and the records of Types 3 to 8 whose lengths alone placed
// what was found there. The first place's reason is given where several name the record.
bool RefusedAsPlacedByLength(int recordType, int32_t idc);
bool RefusedAsPlacedByLength(const NistRecord &rec);

// Field 1.003 as a span of the Type-1 record, and the separator that ended it (FS when it is the record's
// last field), which a rewritten list keeps. False after reporting when the Type-1 record has no 1.003.
bool ContentListSpan(FieldSpan &span, uint8_t &separator);

// Where a new record goes: right after the last record the content list names, ahead of any bytes that no
// entry names (the end of the transaction when the decode did not reach that far).
int32_t NewRecordPlace();

// Adds to `out` the held transaction up to the new record's place, with the content list of `plan` (and the
// true length of a last record whose LEN falls short of its FS); the caller appends the new record's bytes
// after it and makes the block the transaction with AddRecord.
bool AddContentListEntry(BlockBuilder &out, const ContentListPlan &plan);
// Adds the held bytes after the new record's place, makes the block the transaction, the type's record
// objects made anew; then keeps Last_IDC and the type's counters. False, with nothing changed, when the
// block cannot be had.
bool AddRecord(BlockBuilder &out, int recordType, const ContentListPlan &plan);

}  // namespace corvane
