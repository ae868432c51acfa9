#include "splice.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "platform.h"

namespace corvane {

namespace {

constexpr std::array<uint8_t, 256> kByteValues = [] {
  std::array<uint8_t, 256> a{};
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i);
  return a;
}();

}  // namespace

std::string FieldTag(int recordType, int field, bool twoDigitType1) {
  const size_t width = recordType == 1 && twoDigitType1 ? 2 : 3;
  std::string number = std::to_string(field);
  if (number.size() < width) number.insert(0, width - number.size(), '0');
  return std::to_string(recordType) + "." + number + ":";
}

bool TwoDigitIdcs() { return NIST.Type1_Record_1_01_IDC_Double_Digit != 0; }

bool TwoDigitType1Tags() { return NIST.Type1_Record_1_01 != 0 || TwoDigitIdcs(); }

int64_t HighestWrittenIdc() { return TwoDigitIdcs() ? 99 : std::numeric_limits<int32_t>::max(); }

std::string IdcText(int64_t idc) {
  std::string text = std::to_string(idc);
  if (TwoDigitIdcs() && idc >= 0 && idc < 10) text.insert(0, 1, '0');
  return text;
}

std::string EditedIdcText(std::string_view value, int64_t &idc) {
  const size_t most = TwoDigitIdcs() ? 2 : 10;
  idc = 0;
  if (value.empty() || value.size() > most) return "";
  for (const char c : value) {
    if (c < '0' || c > '9') return "";
    idc = idc * 10 + (c - '0');
  }
  if (idc > HighestWrittenIdc()) return "";
  return TwoDigitIdcs() ? IdcText(idc) : std::string(value);
}

std::string EditedIdcRange() {
  return "a decimal number from 0 to " + std::to_string(HighestWrittenIdc()) +
         (TwoDigitIdcs() ? " of two digits at most" : "");
}

int Digits(int64_t value) {
  int d = 1;
  for (value = value < 0 ? -value : value; value >= 10; value /= 10) ++d;
  return d;
}

int64_t LengthCountingItself(int64_t bytes, int64_t count) {
  // The digit count only grows from one try to the next, and settles within a few.
  int d = Digits(bytes);
  int64_t length = bytes + count * d;
  while (Digits(length) != d) {
    d = Digits(length);
    length = bytes + count * d;
  }
  return length;
}

int32_t Type1Length() {
  const T_T1 &h = NIST.T1Header;
  return h.Record_End_Position - h.Record_Begin_Position;
}

int64_t Type1LengthWritten(int64_t change) {
  const T_T1 &h = NIST.T1Header;
  int64_t digits = h.LEN_End_Position - 1 - h.LEN_Begin_Position;
  for (const auto &[begin, end] : h.LEN_Other_Positions) digits += end - 1 - begin;
  return LengthCountingItself(int64_t{Type1Length()} - digits + change,
                              1 + static_cast<int64_t>(h.LEN_Other_Positions.size()));
}

void BlockBuilder::Old(int64_t from, int64_t to) {
  const T_T1 &h = NIST.T1Header;
  if (h.LEN_Untrue || type1Spliced_) {
    // Each 1.001 value copied whole, from its first digit to the separator after it, gets the new length (a
    // Type-1 splice writes the first itself and copies the bytes on either side of it).
    const auto rewrite = [&](int64_t begin, int64_t end) {
      if (begin < from || end > to || begin >= end) return;
      if (type1Length_.empty()) type1Length_ = Keep(std::to_string(Type1LengthWritten(type1Change_)));
      if (begin > from) pieces_.push_back({NIST.Buffer.data() + from, begin - from});
      Text(type1Length_);
      from = end - 1;
    };
    rewrite(h.LEN_Begin_Position, h.LEN_End_Position);
    for (const auto &[begin, end] : h.LEN_Other_Positions) rewrite(begin, end);
  }
  if (to > from) pieces_.push_back({NIST.Buffer.data() + from, to - from});
}

void BlockBuilder::Type1Change(int64_t change) {
  type1Spliced_ = true;
  type1Change_ = change;
  type1Length_ = {};
}

void BlockBuilder::Text(std::string_view text) {
  if (!text.empty()) pieces_.push_back({reinterpret_cast<const uint8_t *>(text.data()), static_cast<int64_t>(text.size())});
}

void BlockBuilder::Own(std::string text) { Text(Keep(std::move(text))); }

std::string_view BlockBuilder::Keep(std::string text) { return owned_.emplace_back(std::move(text)); }

void BlockBuilder::Byte(uint8_t byte) { pieces_.push_back({&kByteValues[byte], 1}); }

bool BlockBuilder::Build(ByteBlock &block, int32_t &length) const {
  int64_t total = 0;
  for (const Piece &p : pieces_) total += p.size;
  // A transaction and its spare byte must stay addressable by 32-bit offsets.
  if (total >= std::numeric_limits<int32_t>::max()) {
    NISTErrorHandler("Error: malloc for buffer_new failed");
    return false;
  }
  try {
    block = TakeSpareBlock(static_cast<size_t>(total) + 1, true);
  } catch (const std::bad_alloc &) {
    NISTErrorHandler("Error: malloc for buffer_new failed");
    return false;
  }
  uint8_t *w = block.data();
  for (const Piece &p : pieces_) {
    std::memcpy(w, p.data, static_cast<size_t>(p.size));
    w += p.size;
  }
  length = static_cast<int32_t>(total);
  return true;
}

uint8_t SeparatorEndingAt(int64_t end) {
  return end > 0 && end <= NIST.Buffer_Length && NIST.Buffer[static_cast<size_t>(end) - 1] == FS ? FS : GS;
}

bool SpliceField(BlockBuilder &out, const FieldSpan &s, std::string_view text, uint8_t separator,
                 int64_t tailEnd, int64_t headBegin) {
  const int64_t bufferLength = NIST.Buffer_Length;
  if (tailEnd < 0) tailEnd = bufferLength;
  const T_T1 &h = NIST.T1Header;
  const bool type1 = s.lenBegin == h.LEN_Begin_Position && s.lenEnd == h.LEN_End_Position;
  const int64_t change = static_cast<int64_t>(text.size()) + 1 - (s.end - s.begin);
  const auto lengthEndsWith = [&](uint8_t separator) {
    return s.lenEnd > 0 && s.lenEnd <= bufferLength && NIST.Buffer[static_cast<size_t>(s.lenEnd) - 1] == separator;
  };
  // The Type-1 record's length field may follow the field spliced (a record whose 1.001 comes after 1.003, or
  // last): the bytes on either side are copied, and the copy writes each 1.001 field with the new length.
  if (type1 && headBegin >= 0 && headBegin <= s.begin && s.begin <= s.end && s.end <= s.lenBegin &&
      s.lenBegin < s.lenEnd && s.lenEnd <= tailEnd && tailEnd <= bufferLength) {
    out.Type1Change(change);
    out.Old(headBegin, s.begin);
    out.Text(text);
    out.Byte(separator);
    out.Old(s.end, tailEnd);
    return true;
  }
  // The length text ends with its GS; the span lies after it (or begins at that GS) and inside the block. The
  // Type-1 record's length may end it with its FS, and a field written after it then takes that FS's place.
  const bool fits = headBegin >= 0 && s.lenBegin >= headBegin && s.lenBegin < s.lenEnd && s.lenEnd <= bufferLength &&
                    (lengthEndsWith(GS) || (type1 && lengthEndsWith(FS) && s.begin == s.lenEnd - 1)) &&
                    s.begin >= s.lenEnd - 1 && s.begin <= s.end && s.end <= tailEnd && tailEnd <= bufferLength;
  if (!fits) {
    NISTErrorHandler(kPositionsDoNotFit);
    return false;
  }
  // The record without its length digits, then the length that counts its own digits; the Type-1 record's
  // counts the digits of each of its 1.001 fields, which all get it.
  int64_t length = 0;
  if (type1) {
    out.Type1Change(change);
    length = Type1LengthWritten(change);
  } else {
    const int64_t oldWidth = s.lenEnd - s.lenBegin - 1;
    length = LengthCountingItself(std::max<int64_t>(0, int64_t{s.lenValue} + change - oldWidth));
  }
  out.Old(headBegin, s.lenBegin);
  out.Own(std::to_string(length));
  // A span that begins at the GS ending the length field carries its own GS in the text.
  if (s.begin >= s.lenEnd) {
    out.Byte(GS);
    out.Old(s.lenEnd, s.begin);
  }
  out.Text(text);
  out.Byte(separator);
  out.Old(s.end, tailEnd);
  return true;
}

bool ReplaceTransaction(const BlockBuilder &out) {
  ByteBlock block;
  int32_t length = 0;
  if (!out.Build(block, length)) return false;
  AdoptBlock(std::move(block), length, false);
  // The decode repeats what the transaction's read reported; the edit itself succeeded.
  NIST.NIST_Last_Error_Message = "OK. No error";
  return true;
}

bool ReplaceTransactionRemaking(const BlockBuilder &out, int recordType) {
  const ChangeMark mark(NIST.Type(recordType).Binary_Has_Changed);
  return ReplaceTransaction(out);
}

}  // namespace corvane
