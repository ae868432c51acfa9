// Rendering the 14 WSQ prints of the ten-print sample through the C interface (read, then every image as planes)
// beside the bare WSQ decodes of the same 14 images, timed in the same iterations. "ratio" is the rendering's
// time over the decodes' (the median; processor time, bench::Interleaved); the goal is at most 1.2.
#include <benchmark/benchmark.h>

#include <cstdlib>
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

}  // namespace

BENCHMARK_MAIN();
