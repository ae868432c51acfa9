// UTF-8 and UTF-16 converters.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvane_utf.h"

namespace {

using U8 = std::vector<uint8_t>;
using U16 = std::vector<uint16_t>;

U8 to8(const U16 &in) {
  U8 out(utf16_to_utf8(in.data(), in.size(), nullptr, 0));
  EXPECT_EQ(utf16_to_utf8(in.data(), in.size(), reinterpret_cast<char *>(out.data()), out.size()), out.size());
  return out;
}

U16 to16(const U8 &in) {
  U16 out(utf8_to_utf16(in.data(), in.size(), nullptr, 0));
  EXPECT_EQ(utf8_to_utf16(in.data(), in.size(), out.data(), out.size()), out.size());
  return out;
}

TEST(Utf, ConvertsBothWays) {
  EXPECT_EQ(to8({0x20AC}), (U8{0xE2, 0x82, 0xAC}));
  EXPECT_EQ(to8({0xD83D, 0xDE00}), (U8{0xF0, 0x9F, 0x98, 0x80}));
  EXPECT_EQ(to16({0xF0, 0x9F, 0x98, 0x80}), (U16{0xD83D, 0xDE00}));
  EXPECT_EQ(to16({'a', 0xC3, 0xA9, 0}), (U16{'a', 0xE9, 0}));  // the source's zero is kept
  EXPECT_EQ(to8({'a', 0x7FF, 0x800, 0xFFFF, 0}), (U8{'a', 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF, 0}));
}

TEST(Utf, InvalidInputBecomesReplacementCharacters) {
  const U8 fffd8 = {0xEF, 0xBF, 0xBD};
  EXPECT_EQ(to8({0xD800}), fffd8);                                   // lone high surrogate at the end
  EXPECT_EQ(to8({0xDC00, 'x'}), (U8{0xEF, 0xBF, 0xBD, 'x'}));        // lone low surrogate
  EXPECT_EQ(to8({0xD800, 'x'}), (U8{0xEF, 0xBF, 0xBD, 'x'}));        // high surrogate, next unit kept
  const U16 fffd = {0xFFFD};
  EXPECT_EQ(to16({0xC0, 0x80}), fffd);             // overlong zero
  EXPECT_EQ(to16({0xED, 0xA0, 0x80}), fffd);       // encoded surrogate
  EXPECT_EQ(to16({0xF4, 0x90, 0x80, 0x80}), fffd); // above U+10FFFF
  EXPECT_EQ(to16({0xE2, 0x82}), fffd);             // cut short at the end
  EXPECT_EQ(to16({0xE2, 'A'}), (U16{0xFFFD, 'A'}));  // a non-continuation byte is not consumed
  EXPECT_EQ(to16({0x80, 0xF8}), (U16{0xFFFD, 0xFFFD}));
}

TEST(Utf, BoundedOutputSkipsWhatNoLongerFits) {
  const U16 src = {'a', 0x20AC};
  EXPECT_EQ(utf16_to_utf8(src.data(), src.size(), nullptr, 0), 4u);
  char out[2] = {0, 0};
  EXPECT_EQ(utf16_to_utf8(src.data(), src.size(), out, 2), 1u);
  EXPECT_EQ(out[0], 'a');
  // A pair that does not fit is skipped, a later single unit still written.
  const U8 pair_then_b = {0xF0, 0x9F, 0x98, 0x80, 'b'};
  uint16_t units[2] = {0, 0};
  EXPECT_EQ(utf8_to_utf16(pair_then_b.data(), pair_then_b.size(), units + 1, 1), 1u);
  EXPECT_EQ(units[1], 'b');
}

}  // namespace
