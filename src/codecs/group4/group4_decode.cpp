// Group 4 (ITU-T T.6) decoder: two-dimensional coding into one continuous bit stream, 1 = black.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "bilevel.h"
#include "codec_alloc.h"
#include "codec_report.h"
#include "group4_codes.h"

namespace {

using namespace corvane::g4;

constexpr RunTable kWhiteRuns = make_run_table(kWhiteCodes);
constexpr RunTable kBlackRuns = make_run_table(kBlackCodes);
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

class BitReader {
 public:
  BitReader(const uint8_t *data, size_t length) : data_(data), length_(length), bits_(uint64_t{length} * 8) {}

  // The next n (<= 16) bits, most significant first; bits past the end read as 0.
  uint32_t peek(unsigned n) const {
    size_t byte = static_cast<size_t>(pos_ >> 3);
    uint32_t window = 0;
    for (size_t k = 0; k < 3; ++k) window = (window << 8) | (byte + k < length_ ? data_[byte + k] : 0u);
    return (window >> (24 - (pos_ & 7) - n)) & ((1u << n) - 1);
  }
  bool has(unsigned n) const { return pos_ + n <= bits_; }
  void skip(unsigned n) { pos_ += n; }

 private:
  const uint8_t *data_;
  size_t length_;
  uint64_t bits_;
  uint64_t pos_ = 0;
};

// Sets (black) or clears (white) n bits starting at bit position pos.
void fill_bits(uint8_t *out, uint64_t pos, uint64_t n, bool black) {
  while (n > 0 && (pos & 7) != 0) {
    uint8_t mask = static_cast<uint8_t>(0x80u >> (pos & 7));
    out[pos >> 3] = black ? (out[pos >> 3] | mask) : (out[pos >> 3] & ~mask);
    ++pos;
    --n;
  }
  if (n >= 8) {
    std::memset(out + (pos >> 3), black ? 0xFF : 0x00, static_cast<size_t>(n >> 3));
    pos += n & ~uint64_t{7};
    n &= 7;
  }
  while (n > 0) {
    uint8_t mask = static_cast<uint8_t>(0x80u >> (pos & 7));
    out[pos >> 3] = black ? (out[pos >> 3] | mask) : (out[pos >> 3] & ~mask);
    ++pos;
    --n;
  }
}

enum class Mode { V0, VR1, VR2, VR3, VL1, VL2, VL3, Horizontal, Pass, End };

Mode read_mode(BitReader &in) {
  uint32_t b = in.peek(7);
  Mode m;
  unsigned len;
  if (b & 0x40) {
    m = Mode::V0, len = 1;
  } else if (b & 0x20) {
    m = (b & 0x10) ? Mode::VR1 : Mode::VL1, len = 3;
  } else if (b & 0x10) {
    m = Mode::Horizontal, len = 3;
  } else if (b & 0x08) {
    m = Mode::Pass, len = 4;
  } else if (b & 0x04) {
    m = (b & 0x02) ? Mode::VR2 : Mode::VL2, len = 6;
  } else if (b & 0x02) {
    m = (b & 0x01) ? Mode::VR3 : Mode::VL3, len = 7;
  } else {
    return Mode::End;  // EOFB, an extension code, or garbage: all end the data
  }
  if (!in.has(len)) return Mode::End;
  in.skip(len);
  return m;
}

// One run of a colour: make-up codes summed up to the terminating code. False when the code is invalid,
// the input ends, or the run would pass `limit`.
bool read_run(BitReader &in, bool black, int64_t limit, int64_t &run) {
  const RunTable &table = black ? kBlackRuns : kWhiteRuns;
  run = 0;
  for (;;) {
    const RunEntry &e = table[in.peek(kLookupBits)];
    if (e.length == 0 || !in.has(e.length)) return false;
    in.skip(e.length);
    run += e.run;
    if (run > limit) return false;
    if (e.run < 64) return true;
  }
}

// The number of whole lines decoded: height when the picture is complete.
int32_t decode(BitReader &in, int32_t width, int32_t height, uint8_t *out) {
  const size_t line_size = static_cast<size_t>(width) + 25;
  std::vector<int32_t> ref(line_size), cur(line_size);
  ref[0] = -1;
  ref[1] = ref[2] = ref[3] = width;  // an all-white line before the first

  for (int32_t line = 0; line < height; ++line) {
    const uint64_t base = static_cast<uint64_t>(line) * static_cast<uint64_t>(width);
    size_t n = 0;      // elements in cur[1..n]
    int32_t a0 = 0;    // next pixel to write
    bool start = true; // a0 still stands before the first pixel
    bool black = false;
    size_t b1 = 1;

    // b1: first reference element right of a0 whose colour is opposite to the current one (odd
    // indexes start black runs). The trailing width entries stop the scan inside the array.
    auto seek_b1 = [&](size_t from) {
      size_t i = from < 1 ? 1 : from;
      const int32_t left = start ? -1 : a0;
      for (;; ++i) {
        bool parity = (i & 1) == (black ? 0u : 1u);
        if (parity && (ref[i] > left || ref[i] >= width)) return i;
      }
    };
    auto append = [&](int32_t pos) {
      if (n + 4 >= line_size) return false;
      cur[++n] = pos;
      return true;
    };
    auto write_to = [&](int64_t to) {
      if (to < a0 || to > width) return false;
      fill_bits(out, base + static_cast<uint64_t>(a0), static_cast<uint64_t>(to - a0), black);
      a0 = static_cast<int32_t>(to);
      start = false;
      return true;
    };

    b1 = seek_b1(1);
    while (a0 < width) {
      Mode mode = read_mode(in);
      int d = 0;
      switch (mode) {
        case Mode::End:
          return line;
        case Mode::Pass: {
          if (!write_to(ref[b1 + 1])) return line;
          b1 = seek_b1(b1 - 1);
          continue;
        }
        case Mode::Horizontal: {
          int64_t run;
          if (!read_run(in, black, width - a0, run) || !write_to(a0 + run) || !append(a0)) return line;
          black = !black;
          if (!read_run(in, black, width - a0, run) || !write_to(a0 + run) || !append(a0)) return line;
          black = !black;
          b1 = seek_b1(b1 - 1);
          continue;
        }
        case Mode::V0: d = 0; break;
        case Mode::VR1: d = 1; break;
        case Mode::VR2: d = 2; break;
        case Mode::VR3: d = 3; break;
        case Mode::VL1: d = -1; break;
        case Mode::VL2: d = -2; break;
        case Mode::VL3: d = -3; break;
      }
      if (!write_to(int64_t{ref[b1]} + d) || !append(a0)) return line;
      black = !black;
      b1 = seek_b1(b1 - 1);
    }
    cur[0] = -1;
    cur[n + 1] = cur[n + 2] = cur[n + 3] = width;
    std::swap(ref, cur);
  }
  return height;
}

}  // namespace

extern "C" int grp4deco_decode(const unsigned char *data, int length, int width, int height, unsigned char *output) {
  if (!data || !output || width < 1 || height < 1 || uint64_t(width) * uint64_t(height) > kMaxPixels) return -1;
  try {
    BitReader in(data, length > 0 ? static_cast<size_t>(length) : 0);
    return decode(in, width, height, output);
  } catch (const std::bad_alloc &) {
    codec_note_alloc_failure();
    return -1;  // line arrays could not be had: nothing decoded
  }
}

extern "C" void grp4deco_grp4decomp(const unsigned char *data, int length, int width, int height,
                                    unsigned char *output, int *output_length) {
  if (output_length) *output_length = 0;
  if (!data) {
    codec_fprintf(stderr, "No memory allocated for input data!\n");
    return;
  }
  if (!output) {
    codec_fprintf(stderr, "No memory allocated for decompressed data!\n");
    return;
  }
  if (width < 1 || height < 1 || uint64_t(width) * uint64_t(height) > kMaxPixels) return;
  if (output_length) *output_length = static_cast<int>((uint64_t(width) * uint64_t(height) + 7) / 8);
  grp4deco_decode(data, length, width, height, output);
}
