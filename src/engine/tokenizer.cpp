// Tokenizer of the traditional encoding: values up to a separator, and tags "type.field:".
#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine.h"
#include "platform.h"

namespace corvane {

namespace {

// Byte at an offset; offsets outside the transaction read as 0 (the block's terminating byte).
inline uint8_t ByteAt(int64_t pos) {
  return pos >= 0 && pos < NIST.Buffer_Length ? NIST.Buffer[static_cast<size_t>(pos)] : 0;
}

// First offset in [pos, limit) holding a or b, else limit.
int64_t FindEither(const uint8_t *p, int64_t pos, int64_t limit, uint8_t a, uint8_t b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
  for (; pos + 16 <= limit; pos += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + pos));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
    if (mask) return pos + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (pos < limit && p[pos] != a && p[pos] != b) ++pos;
  return pos;
}

}  // namespace

std::string_view NextWord(uint8_t firstDelimiter, uint8_t lastDelimiter, int32_t maxCount) {
  Engine &e = NIST;
  e.Position_Start_Word = e.Position_In_Buffer;
  if (maxCount <= 0 || e.Position_In_Buffer < 0 || e.Position_In_Buffer >= e.Buffer_Length) return {};
  const uint8_t *p = e.Buffer.data();
  const int64_t start = e.Position_In_Buffer;
  const int64_t limit = std::min<int64_t>(e.Buffer_Length, start + maxCount);
  const int64_t pos = FindEither(p, start, limit, firstDelimiter, lastDelimiter);
  e.Position_In_Buffer = static_cast<int32_t>(pos);
  return {reinterpret_cast<const char *>(p + start), static_cast<size_t>(pos - start)};
}

int32_t GetTagInfo(TAG &tag) {
  Engine &e = NIST;
  if (int64_t{e.Position_In_Buffer} + 2 >= e.Buffer_Length || e.Position_In_Buffer < 0) {
    tag.Tag_Record_Type = -1;
    tag.Tag_Field_Number = -1;
    return 1;
  }
  // Common case "<digits>.<digits>:" read in one pass, with the cursor and word start the two words
  // below would leave; anything else takes the general path.
  const uint8_t *p = e.Buffer.data();
  const int64_t length = e.Buffer_Length, start = e.Position_In_Buffer;
  int64_t q = start;
  int32_t type = 0, field = 0;
  while (q < length && q < start + 2 && p[q] >= '0' && p[q] <= '9') type = type * 10 + (p[q++] - '0');
  if (q > start && q < length && p[q] == '.') {
    const int64_t fieldStart = q + 1;
    int64_t r = fieldStart;
    while (r < length && r < fieldStart + 9 && p[r] >= '0' && p[r] <= '9') field = field * 10 + (p[r++] - '0');
    if (r > fieldStart && r < length && p[r] == ':') {
      tag.Tag_Record_Type = type;
      tag.Tag_Field_Number = field;
      e.Position_Start_Word = static_cast<int32_t>(fieldStart);
      e.Position_In_Buffer = static_cast<int32_t>(r + 1);
      return 1;
    }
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
