// The WSQ decoder's fast paths against its reference path, and decodes on several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "test_wsq_util.h"
#include "wsq_internal.h"

using namespace wsqtest;

namespace {

struct Named {
  std::string name;
  Bytes stream;
};

// Real payloads of the samples, and synthetic streams of awkward sizes and rates always.
std::vector<Named> streams() {
  std::vector<Named> out;
  for (const char *f : {"traditional/nist-type-14-tpcard.eft", "traditional/nist-type-4-14-flats.eft"}) {
    Bytes file;
    if (!read_file(testdata(f), file)) {
      ADD_FAILURE() << "sample missing: " << f;
      continue;
    }
    for (size_t off : find_wsq_payloads(file))
      out.push_back({std::string(f) + "+" + std::to_string(off), Bytes(file.begin() + (long)off, file.end())});
  }
  const struct {
    int w, h;
    float rate;
  } synth[] = {{65, 65, 3.0f}, {101, 77, 0.75f}, {320, 241, 1.5f}, {257, 64, 2.25f}, {1000, 37, 0.75f}};
  for (const auto &s : synth)
    out.push_back({std::to_string(s.w) + "x" + std::to_string(s.h),
                   encode(synthetic_image(s.w, s.h), s.w, s.h, s.rate)});
  return out;
}

Bytes decode_reference(const Bytes &s) {
  unsigned char *px = nullptr;
  int w = 0, h = 0;
  if (wsq_decode_mem_reference(&px, &w, &h, s.data(), (int)s.size()) != 0) return {};
  Bytes b(px, px + (size_t)w * h);
  std::free(px);
  return b;
}

int max_difference(const Bytes &a, const Bytes &b) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// Stream with the quantisation table segment repeated between the first and the second block: the fast
// path reads such streams' coefficients whole before it unquantises them.
Bytes with_late_table(const Bytes &s) {
  auto segs = split_segments(s);
  const Segment *dqt = first_segment(segs, DQT_WSQ);
  size_t second_sob = 0;
  int sobs = 0;
  for (const auto &seg : segs)
    if (seg.marker == SOB_WSQ && ++sobs == 2) second_sob = seg.offset;
  if (dqt == nullptr || second_sob == 0) return {};
  Bytes out(s.begin(), s.begin() + (long)second_sob);
  out.insert(out.end(), s.begin() + (long)dqt->offset, s.begin() + (long)(dqt->offset + dqt->size));
  out.insert(out.end(), s.begin() + (long)second_sob, s.end());
  return out;
}

}  // namespace

// The vector and portable paths give the reference path's pixels within one grey level (the order of the
// sums differs), with the same sizes.
TEST(WsqDecodePaths, MatchTheReference) {
  auto all = streams();
  Bytes late = with_late_table(all.back().stream);
  ASSERT_FALSE(late.empty());
  all.push_back({"late quantisation table", late});
  for (const auto &s : all) {
    SCOPED_TRACE(s.name);
    ASSERT_FALSE(s.stream.empty());
    const Bytes ref = decode_reference(s.stream);
    ASSERT_FALSE(ref.empty());
    for (int level : {-1, 0}) {
      wsq_set_simd(level);
      Decoded d = decode(s.stream);
      ASSERT_EQ(d.ret, 0);
      ASSERT_EQ(d.pixels.size(), ref.size());
      EXPECT_LE(max_difference(d.pixels, ref), 1) << "simd " << wsq_simd_in_use();
    }
    wsq_set_simd(-1);
  }
  // A table repeated after the first block changes nothing: the same pixels as the stream without it.
  EXPECT_EQ(decode(late).pixels, decode(all[all.size() - 2].stream).pixels);
}

// More frame shapes than the decoder keeps synthesis plans for, decoded round after round: plans evicted,
// rebuilt and reused give the reference pixels every time, including odd sizes whose halves differ.
TEST(WsqDecodePaths, ShapesBeyondThePlanCache) {
  std::vector<Bytes> in, ref;
  for (int i = 0; i < PLAN_SHAPES + 3; i++) {
    const int w = 40 + 7 * i, h = 33 + 5 * (i % 4);
    in.push_back(encode(synthetic_image(w, h), w, h, 1.5f));
    ref.push_back(decode_reference(in.back()));
    ASSERT_FALSE(ref.back().empty()) << w << "x" << h;
  }
  std::vector<Bytes> first(in.size());
  for (int round = 0; round < 3; round++)
    for (size_t i = 0; i < in.size(); i++) {
      // Forwards, then backwards, then every second one: hits and misses in every order.
      const size_t k = round == 1 ? in.size() - 1 - i : round == 2 ? (2 * i) % in.size() : i;
      Decoded d = decode(in[k]);
      ASSERT_EQ(d.ret, 0);
      EXPECT_LE(max_difference(d.pixels, ref[k]), 1) << "image " << k << " round " << round;
      if (first[k].empty())
        first[k] = d.pixels;
      else
        EXPECT_EQ(d.pixels, first[k]) << "image " << k << " round " << round;
    }
}

// Decodes on several threads at once, of different images and of the same image, give the pixels,
// frame fields and comments of single-threaded decodes (the codec calls wait for one another's hold on the
// state); each crop uses the table of the stream it read, whatever the other threads read meanwhile.
TEST(WsqThreads, ConcurrentDecodesMatchSingleThreaded) {
  std::vector<Named> all = streams();
  if (all.size() > 8) all.resize(8);
  struct Expected {
    Decoded d;
    Bytes crop;
    std::string comment;
  };
  // The text of the last comment before the first block, as the stream interface leaves it.
  auto comment_of = [](const Bytes &s, int *software) {
    unsigned char *px = nullptr;
    int w = 0, h = 0, ppi = 0;
    char *comment = nullptr;
    std::string text = "(failed)";
    if (WSQ_decode_stream(s.data(), (int)s.size(), &px, &w, &h, &ppi, &comment) == 1)
      text = comment != nullptr ? comment : "(none)";
    *software = ReadWSQ_implementation_number();
    std::free(px);
    std::free(comment);
    return text;
  };
  auto crop_of = [](const Bytes &s) {
    unsigned char *out = nullptr;
    int len = 0, cw = 0, ch = 0, w = 0, h = 0, hgt = 0, hdr = 0, *q = nullptr;
    Bytes b;
    if (wsq_cropcoeff_mem(&out, &len, &cw, &ch, 32, 32, 64, 64, &w, &h, s.data(), (int)s.size(), &q, &hgt, &hdr) ==
            0 &&
        out != nullptr)
      b.assign(out, out + len);
    std::free(out);
    std::free(q);
    return b;
  };
  std::vector<Expected> expected;
  int software = 0;
  for (size_t i = 0; i < all.size(); i++) {
    // A comment of its own in every stream, after the encoder's.
    auto segs = split_segments(all[i].stream);
    const Segment *sof = first_segment(segs, SOF_WSQ);
    ASSERT_NE(sof, nullptr);
    const Bytes com = com_segment("image " + std::to_string(i));
    all[i].stream.insert(all[i].stream.begin() + (long)sof->offset, com.begin(), com.end());
    expected.push_back({decode(all[i].stream), crop_of(all[i].stream), comment_of(all[i].stream, &software)});
    EXPECT_EQ(expected.back().comment, "image " + std::to_string(i));
  }

  const int kThreads = 6, kRounds = 3;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; r++)
        for (size_t k = 0; k < all.size(); k++) {
          // Half the threads walk the list, the others stay on image 0 or 1: the same image at once.
          const size_t i = t % 2 == 0 ? (k + (size_t)t) % all.size() : (size_t)(t / 2) % 2;
          const Bytes &s = all[i].stream;
          Decoded d = decode(s);
          if (d.ret != 0 || d.pixels != expected[i].d.pixels || d.w != expected[i].d.w ||
              d.software != expected[i].d.software)
            failures++;
          int sw = -1;
          if (comment_of(s, &sw) != expected[i].comment || sw != expected[i].d.software) failures++;
          if (crop_of(s) != expected[i].crop) failures++;
          WriteWSQ_comment(all[i].name.c_str());
        }
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // The setting is the last one written, whichever thread wrote it.
  const char *c = ReadWSQ_comment();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [c](const Named &n) { return n.name == c; })) << c;
  WriteWSQ_comment(nullptr);
}

// The state is the process's, not a thread's (no thread key, which a second copy of the library could share):
// the quantisation table the crop operations use is the last stream's read, on whichever thread, and a thread
// that ends takes nothing with it.
TEST(WsqThreads, LastTableIsProcessWide) {
  const Bytes a = encode(synthetic_image(96, 96), 96, 96, 0.75f);
  const Bytes b = encode(synthetic_image(96, 96), 96, 96, 3.0f);
  ASSERT_EQ(decode(b).ret, 0);
  const DQT_TABLE theirs = *wsq_last_dqt();
  ASSERT_EQ(decode(a).ret, 0);
  ASSERT_NE(std::memcmp(wsq_last_dqt()->q_bin, theirs.q_bin, sizeof theirs.q_bin), 0) << "two rates, two tables";
  std::thread([&] { EXPECT_EQ(decode(b).ret, 0); }).join();
  EXPECT_EQ(std::memcmp(wsq_last_dqt()->q_bin, theirs.q_bin, sizeof theirs.q_bin), 0);
  EXPECT_GT(wsq_kept_pixels(), 0u) << "the ended thread's work planes stay for the next decode";
}
