// Building a transaction's new bytes: one field of a tagged record replaced or inserted, with the record's
// length field recomputed; a record appended; the result made the transaction.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"

namespace corvane {

// Refusals shared by the editors.
inline constexpr const char *kPositionsDoNotFit = "Error: the record's field positions do not fit the transaction.";

// "T.NNN:": the field number with at least three digits, or for the Type-1 record in the two-digit mode
// with at least two.
std::string FieldTag(int recordType, int field, bool twoDigitType1 = false);
// The two-digit modes, in one place: each setting is on at any value other than 0. The IDCs the editors write
// are decimal, two digits in the two-digit IDC mode; the Type-1 field numbers have two digits in either mode.
bool TwoDigitIdcs();
bool TwoDigitType1Tags();
// The largest IDC an editor writes: 99 in the two-digit IDC mode, else 2147483647. A new record whose IDC the
// counter would take past it is refused.
int64_t HighestWrittenIdc();
// An IDC as written into a record or the content list: decimal, and below 10 with a leading zero in the
// two-digit IDC mode.
std::string IdcText(int64_t idc);
// Field 2 as an edit writes it into the record and its content-list entry: `value` must be digits alone, two at
// most in the two-digit IDC mode (written as IdcText writes its number there) and ten at most otherwise (written
// as given), standing for at most HighestWrittenIdc(). The text, its number in `idc`; "" when refused.
std::string EditedIdcText(std::string_view value, int64_t &idc);
// What EditedIdcText takes, for its refusal: "a decimal number from 0 to 2147483647" and the like.
std::string EditedIdcRange();
int Digits(int64_t value);
// The length L of a record of `bytes` bytes besides the digits of its `count` length fields, each holding L:
// L = bytes + count * Digits(L).
int64_t LengthCountingItself(int64_t bytes, int64_t count = 1);

// The Type-1 record's length as its bytes to its FS give it, which edits write whatever 1.001 says.
int32_t Type1Length();
// The length an edit writes into every 1.001 field of the Type-1 record when the record gains `change` bytes
// besides the digits of those fields.
int64_t Type1LengthWritten(int64_t change);

// Where a tagged record's length field and one of its fields lie in the transaction (offsets of the last
// decode): the length's first digit and the byte after the GS that ends it, the length as read, and the
// field's value with its separator, [begin, end); begin == end when the record lacks the field, which is
// then inserted after the field before it.
struct FieldSpan {
  int32_t lenBegin, lenEnd, lenValue;
  int32_t begin, end;
};

// The bytes of a new transaction, assembled from pieces of the old one and new texts.
class BlockBuilder {
 public:
  // Bytes of the held transaction; the Type-1 record's 1.001 fields among them are written true when one of
  // them contradicts its record or the record is spliced.
  void Old(int64_t from, int64_t to);
  // The Type-1 record gains `change` bytes besides its length digits (one of its fields is spliced): every
  // 1.001 field is written with the new length. Called before any bytes are added.
  void Type1Change(int64_t change);
  void Text(std::string_view text);    // referred to until Build
  void Own(std::string text);          // kept by the builder
  std::string_view Keep(std::string text);  // kept by the builder until Build, not added
  void Byte(uint8_t byte);
  // The block (with the spare byte), or false after reporting when it cannot be had.
  bool Build(ByteBlock &block, int32_t &length) const;

 private:
  struct Piece {
    const uint8_t *data;
    int64_t size;
  };
  std::vector<Piece> pieces_;
  std::deque<std::string> owned_;
  bool type1Spliced_ = false;
  int64_t type1Change_ = 0;
  std::string_view type1Length_;  // the text written into each 1.001 field, made on first use
};

// The separator a field written over the span ending at `end` takes: FS when the separator it replaces, the
// byte before `end`, is the record's FS (the field ends the record, whatever the order of its fields), GS
// otherwise.
uint8_t SeparatorEndingAt(int64_t end);

// Adds to `out` the held transaction from `headBegin` up to `tailEnd` (its end when -1) with field span `s`
// replaced by `text` and `separator`, and the record's length field rewritten to count the record's bytes
// exactly. False when the span does not lie inside those bytes after the length field.
bool SpliceField(BlockBuilder &out, const FieldSpan &s, std::string_view text, uint8_t separator,
                 int64_t tailEnd = -1, int64_t headBegin = 0);

// Makes the block the transaction and decodes it (objects of types whose binary flag is 0 are kept); the
// last error is then "OK. No error", whatever the decode repeated of the transaction's own faults.
bool ReplaceTransaction(const BlockBuilder &out);
// The same for an edit that adds, replaces or removes a whole record of `recordType`: that type's record
// objects are made anew. Its binary flag is put back when the block cannot be had.
bool ReplaceTransactionRemaking(const BlockBuilder &out, int recordType);

}  // namespace corvane
