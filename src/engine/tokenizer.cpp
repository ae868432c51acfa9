// Tokenizer of the traditional encoding: values up to a separator, and tags "type.field:".
#include <algorithm>
#include <cstdint>
#include <exception>

#include "engine.h"
#include "platform.h"

namespace corvane {

namespace {
// Byte at an offset; offsets outside the transaction read as 0 (the block's terminating byte).
inline uint8_t ByteAt(int64_t pos) {
  return pos >= 0 && pos < NIST.Buffer_Length ? NIST.Buffer[static_cast<size_t>(pos)] : 0;
}
}  // namespace

std::string NextWord(uint8_t firstDelimiter, uint8_t lastDelimiter, int32_t maxCount) {
  Engine &e = NIST;
  e.Position_Start_Word = e.Position_In_Buffer;
  if (maxCount <= 0 || e.Position_In_Buffer < 0 || e.Position_In_Buffer >= e.Buffer_Length) return {};
  const uint8_t *p = e.Buffer.data();
  int64_t pos = e.Position_In_Buffer;
  const int64_t limit = std::min<int64_t>(e.Buffer_Length, pos + maxCount);
  while (pos < limit && p[pos] != firstDelimiter && p[pos] != lastDelimiter) ++pos;
  std::string word;
  try {
    word.assign(reinterpret_cast<const char *>(p + e.Position_In_Buffer), static_cast<size_t>(pos - e.Position_In_Buffer));
  } catch (const std::exception &) {
    NISTErrorHandler("NIST extraction Error: nextWord failed.");
    return {};
  }
  e.Position_In_Buffer = static_cast<int32_t>(pos);
  return word;
}

int32_t GetTagInfo(TAG &tag) {
  Engine &e = NIST;
  if (int64_t{e.Position_In_Buffer} + 2 >= e.Buffer_Length || e.Position_In_Buffer < 0) {
    tag.Tag_Record_Type = -1;
    tag.Tag_Field_Number = -1;
    return 1;
  }
  tag.Tag_Record_Type = ToInt32Def(NextWord('.', '.', 2), -1);
  if (tag.Tag_Record_Type == -1) return 0;
  e.Position_In_Buffer += 1;  // over the full stop
  tag.Tag_Field_Number = ToInt32Def(NextWord(':', ':', 10), -1);
  e.Position_In_Buffer += 1;  // over the colon
  return tag.Tag_Field_Number != -1 ? 1 : 0;
}

std::string ConvertHexStringToDecimalString(const std::string &hex) {
  uint32_t value = 0, weight = 1;
  for (auto it = hex.rbegin(); it != hex.rend(); ++it) {
    char c = *it;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const uint32_t code = static_cast<uint8_t>(c);
    const uint32_t digit = code <= '9' ? code - 48u : code - 87u;
    value += weight * digit;
    weight *= 16u;
  }
  return IntToStr(static_cast<int32_t>(value));
}

bool AtFieldSeparatorFS() { return ByteAt(NIST.Position_In_Buffer) == FS; }

}  // namespace corvane
