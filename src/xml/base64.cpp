#include "base64.h"

#include "base64_encode.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform.h"

namespace corvane {

namespace {

constexpr uint8_t kSkip = 0x80;  // outside the alphabet
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<uint8_t, 256> MakeTable() {
  std::array<uint8_t, 256> t{};
  for (auto &v : t) v = kSkip;
  for (uint8_t i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = i;
  return t;
}
constexpr std::array<uint8_t, 256> kTable = MakeTable();

#if defined(__x86_64__)
// The runs below decode sixteen, thirty-two or sixty-four characters at a step, each step writing as many
// bytes while there is room for them before `end`, and advance `p` and `dst` past what they decoded. A
// character outside the alphabet ends a step after the whole groups of four before it (each group's three
// bytes depend on its own four characters alone, so those come out right); when it falls between groups
// (a line break), it and the others outside the alphabet after it are passed over and the run goes on,
// otherwise the run stops there. Characters are checked by their nibbles: a byte is in the alphabet exactly
// when its low-nibble class and high-nibble class share no bit.
alignas(16) constexpr int8_t kLowNibbleClass[16] = {0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                     0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A};
alignas(16) constexpr int8_t kHighNibbleClass[16] = {0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                                      0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};
// Character to value: an offset chosen by the high nibble, '/' set apart from '+'.
alignas(16) constexpr int8_t kOffset[16] = {0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0};
// Four 6-bit values to three bytes: pairs into 12 bits, pairs of those into 24, then the bytes in order.
alignas(16) constexpr int8_t kByteOrder[16] = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1};

__m128i Table(const int8_t (&t)[16]) {
  return _mm_load_si128(reinterpret_cast<const __m128i *>(t));
}

// After a step whose first character outside the alphabet, `at` characters into it, is now at `p`: true when
// it falls between groups, with `p` moved past it and the others outside the alphabet that follow.
inline bool PassOutside(const uint8_t *&p, const uint8_t *stop, uint32_t at) {
  if (at & 3) return false;
  while (p < stop && (kTable[*p] & kSkip)) ++p;
  return true;
}

__attribute__((target("ssse3"))) void DecodeRun16(const uint8_t *&p, const uint8_t *stop, uint8_t *&dst,
                                                   const uint8_t *end) {
  const __m128i loTable = Table(kLowNibbleClass), hiTable = Table(kHighNibbleClass);
  const __m128i offsetTable = Table(kOffset), byteOrder = Table(kByteOrder);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  while (stop - p >= 16 && end - dst >= 16) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i hi = _mm_and_si128(_mm_srli_epi32(chars, 4), nibble);
    const __m128i lo = _mm_and_si128(chars, nibble);
    const __m128i classes = _mm_and_si128(_mm_shuffle_epi8(loTable, lo), _mm_shuffle_epi8(hiTable, hi));
    const uint32_t outside = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(classes, _mm_setzero_si128())));
    const __m128i slash = _mm_cmpeq_epi8(chars, _mm_set1_epi8('/'));
    const __m128i values = _mm_add_epi8(chars, _mm_shuffle_epi8(offsetTable, _mm_add_epi8(slash, hi)));
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i words = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_shuffle_epi8(words, byteOrder));
    const int n = outside == 0 ? 16 : __builtin_ctz(outside) & ~3;
    p += n;
    dst += n / 4 * 3;
    if (outside != 0 && !PassOutside(p, stop, static_cast<uint32_t>(__builtin_ctz(outside)))) return;
  }
}

// Output byte j of a step is byte 2 - j % 3 of the step's 32-bit word j / 3 (as kByteOrder, for all 48).
constexpr std::array<uint8_t, 64> kPackOrder = [] {
  std::array<uint8_t, 64> a{};
  for (int j = 0; j < 48; ++j) a[static_cast<size_t>(j)] = static_cast<uint8_t>(j / 3 * 4 + 2 - j % 3);
  return a;
}();

// Sixty-four 6-bit values (one per byte) to the 48 bytes they stand for, stored at `dst` with room for 64.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void StoreGroups64(uint8_t *dst, __m512i values,
                                                                                 __m512i packOrder) {
  const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
  const __m512i words = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
  _mm512_storeu_si512(dst, _mm512_maskz_permutexvar_epi8((uint64_t{1} << 48) - 1, packOrder, words));
}

// Sixty-four characters at a step, translated by the table itself (its first 128 entries in two registers;
// a byte of 128 or more is outside the alphabet by its own high bit).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void DecodeRun64(const uint8_t *&from, const uint8_t *stop,
                                                                        uint8_t *&to, const uint8_t *end) {
  const __m512i low = _mm512_loadu_si512(kTable.data()), high = _mm512_loadu_si512(kTable.data() + 64);
  const __m512i packOrder = _mm512_loadu_si512(kPackOrder.data());
  const uint8_t *p = from;
  uint8_t *dst = to;
  while (stop - p >= 64 && end - dst >= 64) {
    const __m512i chars = _mm512_loadu_si512(p);
    const __m512i values = _mm512_permutex2var_epi8(low, chars, high);
    const uint64_t outside = _mm512_movepi8_mask(_mm512_or_si512(values, chars));
    StoreGroups64(dst, values, packOrder);
    const int n = outside == 0 ? 64 : __builtin_ctzll(outside) & ~3;
    p += n;
    dst += n / 4 * 3;
    if (outside != 0 && !PassOutside(p, stop, static_cast<uint32_t>(__builtin_ctzll(outside)))) break;
  }
  from = p;
  to = dst;
}

// Where bytes can be gathered by a mask: the alphabet characters' values of each window of sixty-four
// characters are packed into `values`, and every sixty-four of them gathered are decoded once the block is
// full or the text ends. No window waits for the one before to find where it starts, and no decoding reads
// values just written. The values left over are decoded after the windows: the whole groups, then the last
// one or two or three values into `acc` and `held` for the caller to finish.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) void DecodeWindows64(
    const uint8_t *&from, const uint8_t *stop, uint8_t *&to, const uint8_t *end, uint32_t &acc, int &held) {
  const __m512i low = _mm512_loadu_si512(kTable.data()), high = _mm512_loadu_si512(kTable.data() + 64);
  const __m512i packOrder = _mm512_loadu_si512(kPackOrder.data());
  constexpr int64_t kBlock = 4096;
  alignas(64) uint8_t values[kBlock + 64];
  int64_t have = 0;
  const uint8_t *p = from;
  uint8_t *dst = to;
  bool more = true;
  while (more) {
    while (have <= kBlock - 64 && stop - p >= 64) {
      const __m512i chars = _mm512_loadu_si512(p);
      p += 64;
      const __m512i translated = _mm512_permutex2var_epi8(low, chars, high);
      const uint64_t keep = ~static_cast<uint64_t>(_mm512_movepi8_mask(_mm512_or_si512(translated, chars)));
      _mm512_storeu_si512(values + have, _mm512_maskz_compress_epi8(keep, translated));
      have += __builtin_popcountll(keep);
    }
    more = stop - p >= 64;
    int64_t used = 0;
    for (; have - used >= 64 && end - dst >= 64; used += 64, dst += 48)
      StoreGroups64(dst, _mm512_load_si512(values + used), packOrder);
    if (have - used >= 64) more = false;  // no room for a whole step: the rest one group at a time
    if (more) {
      std::memmove(values, values + used, static_cast<size_t>(have - used));
      have -= used;
      continue;
    }
    int64_t i = used;
    for (; i + 4 <= have; i += 4) {
      const uint32_t v =
          uint32_t{values[i]} << 18 | uint32_t{values[i + 1]} << 12 | uint32_t{values[i + 2]} << 6 | values[i + 3];
      dst[0] = static_cast<uint8_t>(v >> 16);
      dst[1] = static_cast<uint8_t>(v >> 8);
      dst[2] = static_cast<uint8_t>(v);
      dst += 3;
    }
    for (; i < have; ++i) acc = acc << 6 | values[i];
    held = static_cast<int>((have - used) % 4);
  }
  from = p;
  to = dst;
}

__attribute__((target("avx2"))) void DecodeRun32(const uint8_t *&from, const uint8_t *stop, uint8_t *&to,
                                                  const uint8_t *end) {
  const uint8_t *p = from;
  uint8_t *dst = to;
  const __m256i loTable = _mm256_broadcastsi128_si256(Table(kLowNibbleClass));
  const __m256i hiTable = _mm256_broadcastsi128_si256(Table(kHighNibbleClass));
  const __m256i offsetTable = _mm256_broadcastsi128_si256(Table(kOffset));
  const __m256i byteOrder = _mm256_broadcastsi128_si256(Table(kByteOrder));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  while (stop - p >= 32 && end - dst >= 32) {
    const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(chars, 4), nibble);
    const __m256i lo = _mm256_and_si256(chars, nibble);
    const __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(loTable, lo), _mm256_shuffle_epi8(hiTable, hi));
    const uint32_t outside =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(classes, _mm256_setzero_si256())));
    const __m256i slash = _mm256_cmpeq_epi8(chars, _mm256_set1_epi8('/'));
    const __m256i values = _mm256_add_epi8(chars, _mm256_shuffle_epi8(offsetTable, _mm256_add_epi8(slash, hi)));
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    // Twelve bytes at the start of each half, then the halves' bytes brought together.
    const __m256i bytes = _mm256_shuffle_epi8(words, byteOrder);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst),
                        _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7)));
    const int n = outside == 0 ? 32 : __builtin_ctz(outside) & ~3;
    p += n;
    dst += n / 4 * 3;
    if (outside != 0 && !PassOutside(p, stop, static_cast<uint32_t>(__builtin_ctz(outside)))) break;
  }
  from = p;
  to = dst;
}

const bool kHaveAvx512 = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
const bool kHaveCompress = kHaveAvx512 && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
const bool kHaveSsse3 = __builtin_cpu_supports("ssse3");
#endif
int gVectorLimit = 4;

constexpr int64_t kMaxPayload = int64_t{0x7FFFFFFF} - 1;

// The text decoding takes part in: up to the first "=".
std::string_view Significant(std::string_view text) {
  const void *pad = std::memchr(text.data(), '=', text.size());
  return pad ? text.substr(0, static_cast<size_t>(static_cast<const char *>(pad) - text.data())) : text;
}

int64_t SizeOf(std::string_view s) {
  int64_t count = 0;
  for (const char c : s) count += kTable[static_cast<uint8_t>(c)] != kSkip;
  if (count % 4 == 1) return -1;
  const int64_t bytes = count / 4 * 3 + (count % 4 == 0 ? 0 : count % 4 - 1);
  return bytes == 0 || bytes > kMaxPayload ? -1 : bytes;
}

}  // namespace

int64_t Base64DecodedSize(std::string_view text) { return text.empty() ? 0 : SizeOf(Significant(text)); }

void SetBase64VectorLimit(int widest) { gVectorLimit = widest; }

namespace {

// Decodes `s`, the significant part of a text that is not empty.
Base64Result DecodeSignificant(ByteBlock &out, std::string_view s) {
  // Decoded into a block of the bound; a bound past the limit is checked exactly first.
  const int64_t bound = static_cast<int64_t>(s.size() / 4 * 3 + 2);
  if (bound > kMaxPayload && SizeOf(s) < 0) {
    out.shrink_to_fit();
    return Base64Result::Failed;
  }
  const bool made = out.capacity() < static_cast<size_t>(bound) + 1;
  out.resize(static_cast<size_t>(bound) + 1);
  if (made) PrefaultNewBlock(out.data(), static_cast<size_t>(bound));
  uint8_t *dst = out.data();
  uint8_t *const end = dst + bound;
  const auto *p = reinterpret_cast<const uint8_t *>(s.data());
  const uint8_t *const stop = p + s.size();
  uint32_t acc = 0;
  int held = 0;
#if defined(__x86_64__)
  const int limit = gVectorLimit;
  if (kHaveCompress && limit >= 4) DecodeWindows64(p, stop, dst, end, acc, held);
#endif
  while (p < stop) {
#if defined(__x86_64__)
    // Sixty-four, thirty-two or sixteen characters at a time, up to the first one outside the alphabet
    // within a group.
    if (held == 0 && kHaveAvx512 && limit >= 3) DecodeRun64(p, stop, dst, end);
    if (held == 0 && kHaveAvx2 && limit >= 2) DecodeRun32(p, stop, dst, end);
    if (held == 0 && kHaveSsse3 && limit >= 1) DecodeRun16(p, stop, dst, end);
#endif
    // Whole groups of four alphabet characters: the usual case between line breaks.
    while (held == 0 && stop - p >= 4 && end - dst >= 3) {
      const uint32_t a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
      if ((a | b | c | d) & kSkip) break;
      const uint32_t v = a << 18 | b << 12 | c << 6 | d;
      dst[0] = static_cast<uint8_t>(v >> 16);
      dst[1] = static_cast<uint8_t>(v >> 8);
      dst[2] = static_cast<uint8_t>(v);
      dst += 3;
      p += 4;
    }
    if (p >= stop) break;
    const uint8_t v = kTable[*p++];
    if (v & kSkip) {  // a line break and the indentation after it, passed over at once
      while (p < stop && (kTable[*p] & kSkip)) ++p;
      continue;
    }
    acc = acc << 6 | v;
    if (++held == 4) {
      dst[0] = static_cast<uint8_t>(acc >> 16);
      dst[1] = static_cast<uint8_t>(acc >> 8);
      dst[2] = static_cast<uint8_t>(acc);
      dst += 3;
      acc = 0;
      held = 0;
    }
  }
  // The last group of 2 or 3 characters: 1 or 2 bytes; a single one is no byte.
  if (held == 1) {
    out.clear();
    out.shrink_to_fit();
    return Base64Result::Failed;
  }
  if (held == 2) {
    *dst++ = static_cast<uint8_t>(acc >> 4);
  } else if (held == 3) {
    *dst++ = static_cast<uint8_t>(acc >> 10);
    *dst++ = static_cast<uint8_t>(acc >> 2);
  }
  const int64_t size = dst - out.data();
  if (size == 0 || size > kMaxPayload) {
    out.clear();
    out.shrink_to_fit();
    return Base64Result::Failed;
  }
  out.resize(static_cast<size_t>(size) + 1);
  out[static_cast<size_t>(size)] = 0;
  return Base64Result::Decoded;
}

Base64Result EmptyText(ByteBlock &out) {
  out.assign(1, 0);
  return Base64Result::Empty;
}

}  // namespace

namespace {

#if defined(__x86_64__)
// Twenty-four bytes to thirty-two characters at a step, while `from` has at least 28 bytes (each half loads
// sixteen and uses twelve). Each group of three bytes is spread over a 32-bit word, its four 6-bit values
// moved to a byte each by two multiplies, and the values turned into characters by an offset chosen from
// their range.
__attribute__((target("avx2"))) void EncodeRun32(const uint8_t *&from, const uint8_t *stop, char *&to) {
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  const __m256i offsets = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                           '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                                           'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                           '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  const uint8_t *p = from;
  char *o = to;
  while (stop - p >= 28) {
    const __m256i bytes = _mm256_shuffle_epi8(
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 12)), 1),
        spread);
    // Per word, bytes b a c b of the group a b c: values 0 and 2 by the high halves of one multiply, 1 and 3
    // by the low halves of another.
    const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(bytes, _mm256_set1_epi32(0x0FC0FC00)),
                                            _mm256_set1_epi32(0x04000040));
    const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(bytes, _mm256_set1_epi32(0x003F03F0)),
                                           _mm256_set1_epi32(0x01000010));
    const __m256i values = _mm256_or_si256(high, low);
    // 0-25 take entry 13, 26-51 entry 0, 52-63 entries 1 to 12.
    __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    range = _mm256_or_si256(range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), values),
                                                    _mm256_set1_epi8(13)));
    const __m256i chars = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), chars);
    p += 24;
    o += 32;
  }
  from = p;
  to = o;
}
#endif

}  // namespace

std::string EncodeByteArrayToBase64String(const uint8_t *data, size_t length) {
  std::string out((length + 2) / 3 * 4, '=');
  char *o = out.data();
  const uint8_t *p = data, *const stop = data + length;
#if defined(__x86_64__)
  if (kHaveAvx2 && gVectorLimit >= 2) EncodeRun32(p, stop, o);
#endif
  for (; stop - p >= 3; p += 3, o += 4) {
    const uint32_t v = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  if (p < stop) {  // one or two bytes left: two or three characters, the rest stays "="
    const uint32_t v = uint32_t{p[0]} << 16 | (stop - p > 1 ? uint32_t{p[1]} << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    if (stop - p > 1) o[2] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

Base64Result DecodeBase64ToStream(ByteBlock &out, std::string_view text) {
  out.clear();
  return text.empty() ? EmptyText(out) : DecodeSignificant(out, Significant(text));
}

Base64Result DecodeBase64CString(ByteBlock &out, const char *text) {
  out.clear();
  if (*text == '\0') return EmptyText(out);
  return DecodeSignificant(out, std::string_view(text, static_cast<size_t>(strchrnul(text, '=') - text)));
}

}  // namespace corvane
