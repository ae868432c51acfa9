// Group 4 decoding of a page-size bi-level image (A4 at 300 ppi), text-like content, beside libtiff
// decoding the same code stream from a TIFF file in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bilevel.h"
#include "codecs/test_group4_oracle.h"
#include "interleaved.h"

namespace {

// 2480 is a multiple of 8, so each row packs into exactly 310 bytes with no padding; that is why
// `bits` and the row-padded `rows` buffer come out the same size.
constexpr int kWidth = 2480, kHeight = 3508;

// Lines of "text": short black strokes of random length in bands, white margins and gaps.
std::vector<uint8_t> make_page() {
  // A fixed seed draws the same page on every run, so stream length and times can be compared
  // between runs.
  std::mt19937 rng(2024);
  std::vector<uint8_t> bits((size_t(kWidth) * kHeight + 7) / 8);
  for (int y = 200; y < kHeight - 200; ++y) {
    // Bands are 40 rows tall and alternate: y = 200 gives band 5 (odd, left blank), and rows 240
    // to 279 (band 6) get strokes.
    if ((y / 40) % 2) continue;  // blank band between text lines
    int x = 150;
    while (x < kWidth - 150) {
      // Each stroke follows a white gap of 2 to 13 pixels and is 1 to 6 pixels long, and none goes
      // into the 150-pixel right margin.
      x += 2 + int(rng() % 12);
      int run = 1 + int(rng() % 6);
      for (int k = 0; k < run && x < kWidth - 150; ++k, ++x) {
        size_t i = size_t(y) * kWidth + size_t(x);
        // Pixels are packed most significant bit first: pixel i sits in byte i / 8, under mask
        // 0x80 >> (i % 8).
        bits[i / 8] |= uint8_t(0x80u >> (i % 8));
      }
    }
  }
  return bits;
}

void BM_Group4DecodePage(benchmark::State &state) {
  std::vector<uint8_t> bits = make_page();
  std::vector<uint8_t> stream(size_t(kWidth) * kHeight + 4 * kHeight + 16);
  int length = 0;
  if (grp4comp_grp4comp(bits.data(), int(bits.size()), kWidth, kHeight, stream.data(), int(stream.size()), &length)) {
    state.SkipWithError("encoding failed");
    return;
  }
  // Trims the buffer to the coded length, so the TIFF wrapper and the decoders see only the
  // stream.
  stream.resize(size_t(length));
  const std::vector<uint8_t> tiff = tiff_oracle::tiff_of_g4(stream, kWidth, kHeight);
  std::vector<uint8_t> out(bits.size()), rows(size_t(kWidth + 7) / 8 * kHeight);
  if (tiff.empty() || !tiff_oracle::read_g4_strip(tiff, rows)) {
    state.SkipWithError("libtiff cannot read the stream");
    return;
  }
  // The output is checked once here, before timing, because the timed loop does not check what it
  // decodes.
  if (grp4deco_decode(stream.data(), length, kWidth, kHeight, out.data()) != kHeight || out != bits) {
    state.SkipWithError("the decode does not give the page back");
    return;
  }
  bench::Interleaved(
      state,
      [&] {
        int out_length = 0;
        grp4deco_grp4decomp(stream.data(), length, kWidth, kHeight, out.data(), &out_length);
        benchmark::DoNotOptimize(out.data());
      },
      [&] { tiff_oracle::read_g4_strip(tiff, rows); });
  // Throughput counts coded stream bytes, not the unpacked page.
  state.SetBytesProcessed(int64_t(state.iterations()) * length);
  state.counters["stream_bytes"] = length;
}
BENCHMARK(BM_Group4DecodePage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Group4UnpackPage(benchmark::State &state) {
  std::vector<uint8_t> bits = make_page();
  std::vector<uint8_t> stream(size_t(kWidth) * kHeight + 4 * kHeight + 16);
  int length = 0;
  if (grp4comp_grp4comp(bits.data(), int(bits.size()), kWidth, kHeight, stream.data(), int(stream.size()), &length)) {
    state.SkipWithError("encoding failed");
    return;
  }
  stream.resize(size_t(length));
  const std::vector<uint8_t> tiff = tiff_oracle::tiff_of_g4(stream, kWidth, kHeight);
  std::vector<uint8_t> rows(size_t(kWidth + 7) / 8 * kHeight);
  if (!CreateImageFromNISTType8CompressedBinaryField(stream.data(), length, kWidth, kHeight) ||
      !ReadGroup4DecodeComplete()) {
    state.SkipWithError("the unpack does not give the whole page");
    return;
  }
  bench::Interleaved(
      state,
      [&] {
        benchmark::DoNotOptimize(CreateImageFromNISTType8CompressedBinaryField(stream.data(), length, kWidth, kHeight));
      },
      [&] { tiff_oracle::read_g4_strip(tiff, rows); });
}
BENCHMARK(BM_Group4UnpackPage)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
