// Rendering the 14 WSQ prints of the ten-print sample through the C interface (read, then every image as planes)
// beside the bare WSQ decodes of the same 14 images, timed in the same iterations. "ratio" is the rendering's
// time over the decodes' (the median; processor time, bench::Interleaved); the goal is at most 1.2.
// Then the render of a kept picture whose render left a message, in report mode 1, beside the render of a kept
// picture of the same size without one: "ratio" is the cost of showing the message again (the goal: at most 1.1).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvane.h"
#include "interleaved.h"
#include "wsq.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes &TenPrintCard() {
  static const Bytes bytes = [] {
    std::ifstream in(CORVANE_TESTDATA_DIR "/traditional/nist-type-14-tpcard.eft", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

void BM_RenderTenPrintCard(benchmark::State &state) {
  const Bytes &card = TenPrintCard();
  SetCorvaneErrorReportMode(0);
  if (card.empty() || ReadNISTFromMemory(card.data(), static_cast<int32_t>(card.size())) != 1) {
    state.SkipWithError("sample data absent");
    return;
  }
  const int count = ReadNumberOfRecords(14);
  std::vector<int> idcs;
  std::vector<Bytes> streams;
  for (int i = 1; i <= count; ++i) {
    const int idc = ReadIDCofRecord(14, i);
    const uint8_t *data = ReadRecordBinaryField(14, idc);
    idcs.push_back(idc);
    streams.emplace_back(data, data + ReadSizeOfRecordBinaryField(14, idc));
  }
  int64_t pixels = 0;
  bench::Interleaved(
      state,
      [&] {
        // A fresh read renders the type again on its first request.
        ReadNISTFromMemory(card.data(), static_cast<int32_t>(card.size()));
        for (int idc : idcs) {
          int32_t w = 0, h = 0;
          uint8_t *planes = nullptr;
          CreateImageFromRecordBinaryField(14, idc, &w, &h, &planes);
          pixels += int64_t{w} * h;
          benchmark::DoNotOptimize(planes);
        }
      },
      [&] {
        for (const Bytes &s : streams) {
          unsigned char *out = nullptr;
          char *comment = nullptr;
          int w = 0, h = 0, ppi = 0;
          WSQ_decode_stream(s.data(), static_cast<int>(s.size()), &out, &w, &h, &ppi, &comment);
          benchmark::DoNotOptimize(out);
          std::free(out);
          std::free(comment);
        }
      });
  state.counters["images"] = count;
  if (pixels == 0) state.SkipWithError("nothing rendered");
}
BENCHMARK(BM_RenderTenPrintCard)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

// Bi-level Type-6 pictures of side x side pixels, one with its data 64 bytes longer than the picture (the size
// message), rendered once and then asked for again, `kCalls` times each, with standard error sent to /dev/null.
void BM_RenderKeptPictureWithMessage(benchmark::State &state) {
  constexpr int kCalls = 200;
  const int side = static_cast<int>(state.range(0));
  SetCorvaneErrorReportMode(1);
  SetAnsiNistItlVersion(2011, 0);
  CreateNewNISTFile();
  const Bytes exact(static_cast<size_t>((side + 7) / 8) * static_cast<size_t>(side), 0x5A);
  Bytes longer = exact;
  longer.resize(exact.size() + 64, 0x5A);
  const int plain = InsertRecordBinaryFieldFromMemory(6, -1, exact.data(), static_cast<int32_t>(exact.size()), "NONE",
                                                      0, side, side);
  const int noted = InsertRecordBinaryFieldFromMemory(6, -1, longer.data(), static_cast<int32_t>(longer.size()), "NONE",
                                                      0, side, side);
  std::fflush(stderr);
  const int kept = dup(STDERR_FILENO), null = open("/dev/null", O_WRONLY);
  if (kept < 0 || null < 0) {
    state.SkipWithError("standard error not redirected");
    return;
  }
  dup2(null, STDERR_FILENO);
  close(null);
  int64_t pixels = 0, messages = 0;
  const auto render = [&](int idc) {
    for (int i = 0; i < kCalls; ++i) {
      int32_t w = 0, h = 0;
      uint8_t *planes = nullptr;
      CreateImageFromRecordBinaryField(6, idc, &w, &h, &planes);
      pixels += int64_t{w} * h;
      messages += std::strstr(ReadCorvaneLastErrorMessage(), "larger than expected") != nullptr;
      benchmark::DoNotOptimize(planes);
    }
  };
  render(plain);
  render(noted);
  pixels = messages = 0;
  bench::Interleaved(state, [&] { render(noted); }, [&] { render(plain); });
  std::fflush(stderr);
  dup2(kept, STDERR_FILENO);
  close(kept);
  SetCorvaneErrorReportMode(0);
  state.counters["side"] = side;
  if (pixels != 2 * int64_t{kCalls} * side * side * static_cast<int64_t>(state.iterations()) ||
      messages != int64_t{kCalls} * static_cast<int64_t>(state.iterations()))
    state.SkipWithError("a picture or its message missing");
}
BENCHMARK(BM_RenderKeptPictureWithMessage)->Arg(64)->Arg(800)->UseManualTime()->Iterations(41)->Unit(
    benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
