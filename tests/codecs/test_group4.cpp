// Group 4 decoder and encoder, checked against libtiff's codec.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bilevel.h"
#include "test_group4_oracle.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pixels (1 = black) decoded by our decoder into a buffer of exactly the needed size.
Bytes our_decode(const Bytes &stream, int width, int height, int *reported = nullptr) {
  // Sized to width * height bits rounded up to whole bytes, with no per-row padding; e.g. 16 x 2
  // gives 32 bits, so 4 bytes. length starts at -1 so a test can tell whether the decoder wrote
  // it.
  Bytes bits((size_t(width) * size_t(height) + 7) / 8);
  int length = -1;
  grp4deco_grp4decomp(stream.data(), int(stream.size()), width, height, bits.data(), &length);
  if (reported) *reported = length;
  return tiff_oracle::unpack_continuous(bits, width, height);
}

// Our encoding, with a capacity well above any need.
Bytes our_encode(const Bytes &pixels, int width, int height) {
  Bytes bits = tiff_oracle::pack_continuous(pixels, width, height);
  // One byte per pixel, plus 4 per row, plus 16; for 16 x 2 that is 32 + 8 + 16 = 56 bytes. The
  // vector is then trimmed to the reported length, so comparisons see only the written bytes.
  Bytes out(size_t(width) * size_t(height) + 4 * size_t(height) + 16);
  int length = 0;
  EXPECT_EQ(grp4comp_grp4comp(bits.data(), int(bits.size()), width, height, out.data(), int(out.size()), &length), 0);
  out.resize(size_t(length));
  return out;
}

// The order of the enumerators must match the names array in name(), which indexes it by int(p).
enum class Pattern { White, Black, Checker, Random, SparseRandom, LongRuns, Stripes };

// The same seed always gives the same image. run_left and colour are reset on each row, so
// LongRuns runs never cross a row. The first run is black, because colour flips from 0 to 1 before
// it is used, and each run is 1 to 6000 pixels long.
Bytes make_image(Pattern p, int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes px(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    int run_left = 0;
    uint8_t colour = 0;
    for (int x = 0; x < width; ++x) {
      uint8_t &v = px[size_t(y) * size_t(width) + size_t(x)];
      switch (p) {
        case Pattern::White: v = 0; break;
        case Pattern::Black: v = 1; break;
        case Pattern::Checker: v = uint8_t((x + y) & 1); break;
        case Pattern::Random: v = uint8_t(rng() & 1); break;
        // About one pixel in 23 is black.
        case Pattern::SparseRandom: v = rng() % 23 == 0; break;
        case Pattern::LongRuns:
          if (run_left == 0) {
            colour ^= 1;
            run_left = 1 + int(rng() % 6000);
          }
          v = colour;
          --run_left;
          break;
        // Columns 3 pixels wide alternate colour, and the phase shifts every 5 rows.
        case Pattern::Stripes: v = uint8_t(((x / 3) + (y / 5)) % 2); break;
      }
    }
  }
  return px;
}

const char *name(Pattern p) {
  static const char *names[] = {"white", "black", "checker", "random", "sparse", "long-runs", "stripes"};
  return names[int(p)];
}

TEST(Group4, AllWhiteExampleStream) {
  // Two V0 codes, EOFB, six bits of padding.
  const Bytes expected = {0xC0, 0x04, 0x00, 0x40};
  Bytes white(32, 0);
  EXPECT_EQ(our_encode(white, 16, 2), expected);
  int reported = 0;
  EXPECT_EQ(our_decode(expected, 16, 2, &reported), white);
  // The reported length is the number of pixel bytes decoded: here 32 bits give 4 bytes, and 36
  // bits give 5 in LineStartingBlackAndNonByteWidths.
  EXPECT_EQ(reported, 4);
}

TEST(Group4, AgreesWithLibtiffBothWays) {
  // The widths include 1, widths that are not a multiple of 8, and 5137. That last width lets
  // LongRuns produce runs above 2560 pixels, which need more than one make-up code.
  const int widths[] = {1, 5, 8, 12, 13, 64, 100, 1728, 2560, 5120 + 17};
  const int heights[] = {1, 3, 17};
  const Pattern patterns[] = {Pattern::White,        Pattern::Black,    Pattern::Checker, Pattern::Random,
                              Pattern::SparseRandom, Pattern::LongRuns, Pattern::Stripes};
  // The seed rises with each image, so every combination gets different data, and the same data on
  // every run.
  uint32_t seed = 1;
  for (int w : widths)
    for (int h : heights)
      for (Pattern p : patterns) {
        SCOPED_TRACE(std::string(name(p)) + " " + std::to_string(w) + "x" + std::to_string(h));
        Bytes px = make_image(p, w, h, seed++);
        Bytes theirs = tiff_oracle::encode_g4(px, w, h);
        ASSERT_FALSE(theirs.empty());
        ASSERT_EQ(our_decode(theirs, w, h), px) << "decoding libtiff's stream";
        Bytes bits((size_t(w) * size_t(h) + 7) / 8);
        // Reports the number of whole lines decoded; a complete libtiff stream must give all h.
        ASSERT_EQ(grp4deco_decode(theirs.data(), int(theirs.size()), w, h, bits.data()), h) << "a whole picture";
        Bytes ours = our_encode(px, w, h);
        ASSERT_EQ(tiff_oracle::decode_g4(ours, w, h), px) << "libtiff decoding our stream";
        ASSERT_EQ(our_decode(ours, w, h), px) << "round trip";
      }
}

TEST(Group4, ExactRunOf2560UsesExtendedMakeUpAndZeroTerminator) {
  // One line: 2560 white, then black to the end. White 2560 = 000000011111, white 0 = 00110101.
  const int w = 2600;
  Bytes px(w, 0);
  for (int x = 2560; x < w; ++x) px[size_t(x)] = 1;
  Bytes s = our_encode(px, w, 1);
  // 001 (horizontal) 000000011111 (2560) 00110101 (0) 0 (black 40 begins) = 00100000 00111110 01101010
  ASSERT_GE(s.size(), 3u);
  EXPECT_EQ(s[0], 0x20);
  EXPECT_EQ(s[1], 0x3E);
  EXPECT_EQ(s[2], 0x6A);
  EXPECT_EQ(tiff_oracle::decode_g4(s, w, 1), px);
}

TEST(Group4, EncoderFailsCleanlyWhenCapacityIsShort) {
  const int w = 37, h = 9;
  Bytes px = make_image(Pattern::Random, w, h, 7);
  Bytes bits = tiff_oracle::pack_continuous(px, w, h);
  // The size of a successful encode with ample room. Every smaller capacity below must fail, and
  // this size must succeed.
  const size_t needed = our_encode(px, w, h).size();
  for (size_t cap = 0; cap < needed; ++cap) {
    Bytes out(cap);  // exact size: any write past it is caught by ASan
    int length = 123;
    EXPECT_EQ(grp4comp_grp4comp(bits.data(), int(bits.size()), w, h, out.data(), int(cap), &length), -1);
    // A failed encode must also reset length from 123 to 0.
    EXPECT_EQ(length, 0);
  }
  Bytes out(needed);
  int length = 0;
  EXPECT_EQ(grp4comp_grp4comp(bits.data(), int(bits.size()), w, h, out.data(), int(needed), &length), 0);
  EXPECT_EQ(size_t(length), needed);
}

TEST(Group4, EncoderRefusesBadArguments) {
  Bytes bits(8, 0), out(64);
  int length = 0;
  EXPECT_EQ(grp4comp_grp4comp(bits.data(), 8, 0, 1, out.data(), 64, &length), -1);
  EXPECT_EQ(grp4comp_grp4comp(bits.data(), 8, 8, 0, out.data(), 64, &length), -1);
  EXPECT_EQ(grp4comp_grp4comp(bits.data(), 8, 65535, 65535, out.data(), 64, &length), -1);
  // 8 x 8 needs 64 bits, which is 8 bytes, so 7 is one byte short.
  EXPECT_EQ(grp4comp_grp4comp(bits.data(), 7, 8, 8, out.data(), 64, &length), -1);  // input too short
  EXPECT_EQ(grp4comp_grp4comp(bits.data(), 8, 8, 8, out.data(), 64, &length), 0);
}

// A stream cut anywhere keeps the lines decoded before the cut, and reports how many it finished: all of them
// only when the cut lies in the 24-bit EOFB and its padding, which follow the last code (the last three bytes).
TEST(Group4, TruncatedStreamsReportTheWholeLinesDecoded) {
  for (Pattern p : {Pattern::Random, Pattern::Stripes}) {
    const int w = 61, h = 12;
    Bytes px = make_image(p, w, h, 99);
    Bytes s = our_encode(px, w, h);
    for (size_t cut = 0; cut <= s.size(); ++cut) {
      SCOPED_TRACE(std::string(name(p)) + " cut " + std::to_string(cut));
      Bytes part(s.begin(), s.begin() + long(cut));
      Bytes bits((size_t(w) * h + 7) / 8);
      const uint8_t none = 0;
      // When cut is 0, a pointer to a local byte is passed instead of the empty vector's data(); a
      // null stream is refused outright, as shown below.
      const int lines = grp4deco_decode(part.empty() ? &none : part.data(), int(cut), w, h, bits.data());
      Bytes got = tiff_oracle::unpack_continuous(bits, w, h);
      int y = 0;
      while (y < h && std::equal(got.begin() + y * w, got.begin() + (y + 1) * w, px.begin() + y * w)) ++y;
      EXPECT_LE(lines, y);  // every line reported is right
      // All h lines are reported exactly when the cut falls within the last 3 bytes.
      EXPECT_EQ(lines == h, cut + 3 >= s.size());
      // If libtiff cannot rebuild the full image from the cut stream, our decoder must not claim
      // every line either.
      if (!part.empty() && tiff_oracle::decode_g4(part, w, h) != px) {
        EXPECT_LT(lines, h);
      }
    }
  }
  uint8_t out = 0;
  EXPECT_EQ(grp4deco_decode(nullptr, 4, 8, 1, &out), -1);
  EXPECT_EQ(grp4deco_decode(&out, 1, 0, 1, &out), -1);
}

TEST(Group4, HostileStreamsStayInsideTheBuffer) {
  std::mt19937 rng(5);
  // The sizes include one-pixel-wide and one-pixel-tall images of 65535 pixels.
  const int sizes[][2] = {{1, 1}, {1, 65535}, {65535, 1}, {8, 8}, {13, 7}, {300, 40}};
  for (const auto &wh : sizes) {
    for (int trial = 0; trial < 200; ++trial) {
      Bytes junk(1 + rng() % 400);
      // Every third trial uses bytes 0 to 15, whose high four bits are zero.
      for (auto &b : junk) b = uint8_t(trial % 3 == 0 ? (rng() & 0x0F) : rng());  // mix of zero-heavy data
      // The result is ignored: the buffer is exactly sized, so only an out-of-bounds write, caught
      // by the sanitizer, fails the test.
      our_decode(junk, wh[0], wh[1]);
    }
  }
}

TEST(Group4, InvalidSizesDecodeNothing) {
  const Bytes s = {0xC0, 0x04, 0x00, 0x40};
  // A single byte serves as the output; none of these sizes may write to it.
  uint8_t guard = 0xAA;
  // The sizes cover a zero width, a zero height, a negative width and 65535 x 65535.
  for (auto wh : {std::pair{0, 2}, std::pair{16, 0}, std::pair{-1, 5}, std::pair{65535, 65535}}) {
    int length = 77;
    grp4deco_grp4decomp(s.data(), 4, wh.first, wh.second, &guard, &length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(guard, 0xAA);
  }
}

TEST(Group4, LineStartingBlackAndNonByteWidths) {
  // Width 12: the second line starts at bit 12 of the output; every line starts with black.
  const int w = 12, h = 3;
  Bytes px(size_t(w * h), 0);
  // Row y is black at x = 0 and at x = 1 + y: x 0,1 in row 0, x 0,2 in row 1 and x 0,3 in row 2.
  for (int y = 0; y < h; ++y) px[size_t(y * w)] = px[size_t(y * w + 1 + y)] = 1;
  Bytes theirs = tiff_oracle::encode_g4(px, w, h);
  int reported = 0;
  EXPECT_EQ(our_decode(theirs, w, h, &reported), px);
  EXPECT_EQ(reported, 5);  // all 36 bits
}

}  // namespace
