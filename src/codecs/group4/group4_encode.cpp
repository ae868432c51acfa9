// Group 4 (ITU-T T.6) encoder: one continuous bit stream in (1 = black), two-dimensional coding out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "bilevel.h"
#include "codec_report.h"
#include "group4_codes.h"

namespace {

using namespace corvane::g4;

constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// Writes bits most significant first into the caller's buffer; the first write that would pass
// `capacity_` clears `ok_`, and every later put then writes nothing.
class BitWriter {
 public:
  BitWriter(uint8_t *out, size_t capacity) : out_(out), capacity_(capacity) {}

  void put(uint32_t bits, unsigned length) {
    for (unsigned i = length; ok_ && i-- > 0;) {
      size_t byte = static_cast<size_t>(pos_ >> 3);
      if (byte >= capacity_) {
        ok_ = false;
        return;
      }
      // Each byte is zeroed when its first bit is written, so the output buffer need not be
      // cleared, and unwritten bits of the last byte stay 0, which `bytes()` counts by rounding
      // up.
      if ((pos_ & 7) == 0) out_[byte] = 0;
      if ((bits >> i) & 1u) out_[byte] = static_cast<uint8_t>(out_[byte] | (0x80u >> (pos_ & 7)));
      ++pos_;
    }
  }
  void put(const Code &c) { put(c.bits, c.length); }
  bool ok() const { return ok_; }
  uint64_t bytes() const { return (pos_ + 7) / 8; }

 private:
  uint8_t *out_;
  size_t capacity_;
  uint64_t pos_ = 0;
  bool ok_ = true;
};

// A run is coded as 2560-pixel make-up codes, one make-up code for a multiple of 64, then a
// terminating code: n = 2700 gives 2560, then 128 (rest 140), then 12; n = 0 gives terminating(0)
// alone.
void put_run(BitWriter &w, int64_t n, bool black) {
  const EncodeTable &t = black ? kBlackEncode : kWhiteEncode;
  for (int64_t k = n / 2560; k > 0; --k) w.put(t.makeup(2560));
  int rest = static_cast<int>(n % 2560);
  if (rest >= 64) w.put(t.makeup(rest - rest % 64));
  w.put(t.terminating(rest % 64));
}

// Positions in one line where the colour changes (white before the first pixel), then three widths.
size_t changing_elements(const uint8_t *data, size_t nbytes, uint64_t base, int32_t width,
                         std::vector<int32_t> &line) {
  size_t n = 0;
  unsigned prev = 0;
  for (int32_t x = 0; x < width; x += 8) {
    uint64_t bit = base + static_cast<uint64_t>(x);
    size_t byte = static_cast<size_t>(bit >> 3);
    unsigned shift = static_cast<unsigned>(bit & 7);
    // Lines are packed without padding, so a line can start at any bit; two bytes are joined to
    // cut out 8 pixels at that offset. Past the data's end, zero bits are used.
    unsigned pair = (unsigned{data[byte]} << 8) | (byte + 1 < nbytes ? data[byte + 1] : 0u);
    unsigned v = (pair >> (8 - shift)) & 0xFFu;
    // Sets a bit where a pixel differs from the one to its left, carrying the previous window's
    // last pixel (white at the line's start): v = 00111000 gives changes at k = 2 and 5.
    unsigned diff = (v ^ ((v >> 1) | (prev << 7))) & 0xFFu;
    while (diff) {
      int k = __builtin_clz(diff) - 24;  // 0 = most significant bit of the byte
      // Changes are found left to right, so once one lies past the width, the rest in this window
      // do too.
      if (x + k >= width) break;
      line[++n] = x + k;
      diff &= ~(0x80u >> k);
    }
    prev = v & 1u;
  }
  line[0] = -1;
  // Sentinels: -1 before the first change, and the width repeated three times, so the reads at b1
  // + 1, a1 + 1 and the scan in seek_b1 always stop inside the array.
  line[n + 1] = line[n + 2] = line[n + 3] = width;
  return n;
}

bool encode(const uint8_t *data, size_t nbytes, int32_t width, int32_t height, BitWriter &w) {
  const size_t line_size = static_cast<size_t>(width) + 25;
  std::vector<int32_t> ref(line_size), cur(line_size);
  ref[0] = -1;
  // The first line is coded against an all-white reference line.
  ref[1] = ref[2] = ref[3] = width;

  for (int32_t line = 0; line < height && w.ok(); ++line) {
    changing_elements(data, nbytes, static_cast<uint64_t>(line) * static_cast<uint64_t>(width), width, cur);
    int32_t a0 = -1;
    bool black = false;
    size_t a1 = 1;  // index into cur
    auto seek_b1 = [&](size_t from) {
      size_t i = from < 1 ? 1 : from;
      for (;; ++i) {
        // Odd indices are white-to-black changes and even ones black-to-white, so b1 must be a
        // change to the colour opposite a0's.
        bool parity = (i & 1) == (black ? 0u : 1u);
        if (parity && (ref[i] > a0 || ref[i] >= width)) return i;
      }
    };
    size_t b1 = seek_b1(1);
    while (a0 < width && w.ok()) {
      const int32_t pa1 = cur[a1], pb1 = ref[b1], pb2 = ref[b1 + 1];
      if (pb2 < pa1) {
        w.put(0x1, 4);  // pass
        a0 = pb2;
      } else if (pa1 - pb1 > 3 || pb1 - pa1 > 3) {
        const int32_t pa2 = cur[a1 + 1];
        w.put(0x1, 3);  // horizontal
        put_run(w, pa1 - (a0 < 0 ? 0 : a0), black);
        put_run(w, pa2 - pa1, !black);
        a0 = pa2;
        a1 += 2;
      } else {
        static constexpr Code kVertical[7] = {{0x02, 7}, {0x02, 6}, {0x2, 3}, {0x1, 1},
                                              {0x3, 3},  {0x03, 6}, {0x03, 7}};
        w.put(kVertical[pa1 - pb1 + 3]);
        a0 = pa1;
        black = !black;
        ++a1;
      }
      // Scanning restarts one before the old b1, because a vertical step flips the colour and so
      // the parity b1 needs.
      b1 = seek_b1(b1 - 1);
    }
    std::swap(ref, cur);
  }
  w.put(0x001001, 24);  // EOFB
  return w.ok();
}

}  // namespace

extern "C" int grp4comp_grp4comp(const unsigned char *data, int length, int width, int height,
                                 unsigned char *output, int capacity, int *output_length) {
  if (output_length) *output_length = 0;
  if (!data) {
    codec_fprintf(stderr, "No memory allocated for input data!\n");
    return -1;
  }
  if (!output) {
    codec_fprintf(stderr, "Memory allocation error for compressed output data.\n");
    return -1;
  }
  if (width < 1 || height < 1 || uint64_t(width) * uint64_t(height) > kMaxPixels || capacity < 0) return -1;
  // Bits run on across lines: 10 × 3 pixels is 30 bits, so 4 bytes.
  const uint64_t nbytes = (uint64_t(width) * uint64_t(height) + 7) / 8;
  if (length < 0 || uint64_t(length) < nbytes) return -1;
  try {
    BitWriter w(output, static_cast<size_t>(capacity));
    if (!encode(data, static_cast<size_t>(nbytes), width, height, w)) return -1;
    if (output_length) *output_length = static_cast<int>(w.bytes());
    return 0;
  } catch (const std::bad_alloc &) {
    return -1;
  }
}
