/*
 * Encodes bytes as standard-alphabet Base64 with "=" padding, writing into a string sized up
 * front.
 */
#include "base64_encode.h"

namespace corvane {

std::string EncodeByteArrayToBase64String(const uint8_t *data, size_t length) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Filled with "=" so the padding is already in place; 4 bytes give (4 + 2) / 3 * 4 = 8
  // characters, the last two staying "=".
  std::string out((length + 2) / 3 * 4, '=');
  char *o = out.data();
  size_t i = 0;
  for (; i + 3 <= length; i += 3, o += 4) {
    // Three bytes form one 24-bit value, cut into four 6-bit alphabet indices.
    const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  if (i < length) {  // one or two bytes left: two or three characters, the rest stays "="
    const uint32_t v = uint32_t{data[i]} << 16 | (i + 1 < length ? uint32_t{data[i + 1]} << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    if (i + 1 < length) o[2] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

}  // namespace corvane
