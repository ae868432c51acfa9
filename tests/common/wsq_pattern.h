// A WSQ print of a grey pattern, coded at `rate` by the codec layer (for tests that link it).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corvane_codecs.h"

namespace nisttest {

inline std::vector<uint8_t> WsqPattern(int w, int h, double rate) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 7 + i / static_cast<size_t>(w) * 3) % 251);
  unsigned char *out = nullptr;
  int size = 0;
  if (WSQ_encode_stream(px.data(), w, h, rate, 500, nullptr, &out, &size) < 0) return {};
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

}  // namespace nisttest
