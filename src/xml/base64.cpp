#include "base64.h"

#include <array>
#include <cstring>

namespace corvane {

namespace {

constexpr uint8_t kSkip = 0x80;  // outside the alphabet

constexpr std::array<uint8_t, 256> MakeTable() {
  std::array<uint8_t, 256> t{};
  for (auto &v : t) v = kSkip;
  const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (uint8_t i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = i;
  return t;
}
constexpr std::array<uint8_t, 256> kTable = MakeTable();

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

Base64Result DecodeBase64ToStream(ByteBlock &out, std::string_view text) {
  out.clear();
  if (text.empty()) {
    out.assign(1, 0);
    return Base64Result::Empty;
  }
  const std::string_view s = Significant(text);
  // Decoded into a block of the bound; a bound past the limit is checked exactly first.
  const int64_t bound = static_cast<int64_t>(s.size() / 4 * 3 + 2);
  if (bound > kMaxPayload && SizeOf(s) < 0) {
    out.shrink_to_fit();
    return Base64Result::Failed;
  }
  out.resize(static_cast<size_t>(bound) + 1);
  uint8_t *dst = out.data();
  uint8_t *const end = dst + bound;
  const auto *p = reinterpret_cast<const uint8_t *>(s.data());
  const uint8_t *const stop = p + s.size();
  uint32_t acc = 0;
  int held = 0;
  while (p < stop) {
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
    if (v & kSkip) continue;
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

}  // namespace corvane
