/* UTF-8 and UTF-16 decoding and encoding, one code point at a time. */
#include "corvane_utf.h"

#define REPLACEMENT 0xFFFDu

/* Per sequence length 1..4: lead pattern in the high byte, the mask selecting it in the low byte. */
static const uint16_t utf8_leading_bytes[4] = {0x0080, 0xC0E0, 0xE0F0, 0xF0F8};

/* Surrogates count as 3 bytes, and values past U+10FFFF still count as 4. */
size_t calculate_utf8_len(uint32_t code_point) {
  if (code_point < 0x80) return 1;
  if (code_point < 0x800) return 2;
  if (code_point > 0xFFFF) return 4;
  return 3;
}

/* Code points above U+FFFF take a surrogate pair. */
size_t calculate_utf16_len(uint32_t code_point) { return code_point > 0xFFFF ? 2 : 1; }

uint32_t decode_utf16(const uint16_t *source, size_t length, size_t *index) {
  uint16_t unit = source[*index];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  /* A low surrogate first, or a high one in the last unit, gives one replacement and uses only
     that unit. */
  if (unit >= 0xDC00 || *index + 1 >= length) return REPLACEMENT;
  uint16_t low = source[*index + 1];
  if (low < 0xDC00 || low > 0xDFFF) return REPLACEMENT;
  /* *index ends on the last unit used; the caller's loop increment steps past it. */
  ++*index;
  return ((((uint32_t)unit & 0x3FF) << 10) | ((uint32_t)low & 0x3FF)) + 0x10000;
}

uint32_t decode_utf8(const unsigned char *source, size_t length, size_t *index) {
  unsigned char lead = source[*index];
  size_t n = 0;
  for (size_t i = 0; i < 4; ++i) {
    unsigned pattern = utf8_leading_bytes[i] >> 8, mask = utf8_leading_bytes[i] & 0xFF;
    if ((lead & mask) == pattern) {
      n = i + 1;
      break;
    }
  }
  if (n == 0) return REPLACEMENT;
  uint32_t value = lead & ~(utf8_leading_bytes[n - 1] & 0xFFu) & 0xFFu;
  for (size_t k = 1; k < n; ++k) {
    /* On a missing or bad continuation byte, *index stays on the last accepted byte. The caller
       resumes at the byte that broke the sequence, so a three-byte lead followed by a letter gives
       U+FFFD and then the letter. */
    if (*index + 1 >= length) return REPLACEMENT;
    unsigned char c = source[*index + 1];
    if (c < 0x80 || c > 0xBF) return REPLACEMENT;
    ++*index;
    value = (value << 6) | (c & 0x3Fu);
  }
  /* Refuses overlong forms (a value below 0x80 held in two bytes measures 1, not 2), surrogates
     and values past U+10FFFF. */
  if (calculate_utf8_len(value) != n || (value >= 0xD800 && value <= 0xDFFF) || value >= 0x110000)
    return REPLACEMENT;
  return value;
}

size_t encode_utf8(uint32_t code_point, char *destination, size_t size, size_t position) {
  size_t n = calculate_utf8_len(code_point);
  /* Writes nothing and returns 0 when the sequence does not fit; the converter then adds 0 and
     goes on with the next code point. */
  if (position > size || n > size - position) return 0;
  uint32_t v = code_point;
  /* Fills continuation bytes from the last, six bits each; what remains of v goes into the lead
     byte. */
  for (size_t k = n - 1; k > 0; --k) {
    destination[position + k] = (char)((v & 0x3F) | 0x80);
    v >>= 6;
  }
  unsigned pattern = utf8_leading_bytes[n - 1] >> 8, mask = utf8_leading_bytes[n - 1] & 0xFF;
  destination[position] = (char)((v & ~mask & 0xFFu) | pattern);
  return n;
}

size_t encode_utf16(uint32_t code_point, uint16_t *destination, size_t size, size_t index) {
  if (index >= size) return 0;
  if (code_point <= 0xFFFF) {
    destination[index] = (uint16_t)code_point;
    return 1;
  }
  /* A pair is written whole or not at all. */
  if (index + 1 >= size) return 0;
  destination[index] = (uint16_t)(0xD800 | (((code_point - 0x10000) >> 10) & 0x3FF));
  destination[index + 1] = (uint16_t)(0xDC00 | (code_point & 0x3FF));
  return 2;
}

size_t utf16_to_utf8(const uint16_t *source, size_t source_length, char *destination, size_t destination_size) {
  size_t out = 0;
  for (size_t i = 0; i < source_length; ++i) {
    uint32_t cp = decode_utf16(source, source_length, &i);
    /* With no destination, each code point's length is summed instead, giving the size the output
       needs. */
    out += destination ? encode_utf8(cp, destination, destination_size, out) : calculate_utf8_len(cp);
  }
  return out;
}

size_t utf8_to_utf16(const unsigned char *source, size_t source_length, uint16_t *destination,
                     size_t destination_size) {
  size_t out = 0;
  for (size_t i = 0; i < source_length; ++i) {
    uint32_t cp = decode_utf8(source, source_length, &i);
    out += destination ? encode_utf16(cp, destination, destination_size, out) : calculate_utf16_len(cp);
  }
  return out;
}
