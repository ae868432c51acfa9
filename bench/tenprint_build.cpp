// Building a tenprint transaction through the C interface (Type-1 fields, one Type-2 record, fourteen Type-14
// records with a WSQ image and ten fields each) beside reading the transaction as it stood after each edit.
// Every edit rebuilds and decodes the whole transaction, so each edit is compared with a read of the
// transaction it leaves; "ratio" is the build's time over the time of reading every edit's result once, in
// the same iteration (the median; processor time, bench::BuildBesideRead). Goal: at most 3.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane.h"
#include "interleaved.h"
#include "traditional/tenprint_fixture.h"

namespace {

using namespace tenprint;

constexpr int kFieldsPerImage = 10;

void BM_TenprintBuildBesideRead(benchmark::State &state) {
  SetCorvaneErrorReportMode(0);
  const std::vector<Image> images = Images(CORVANE_TESTDATA_DIR);
  if (images.size() != kImages) {
    state.SkipWithError("no WSQ sample images");
    return;
  }
  const int edits = static_cast<int>(kType1.size() + kType2.size()) + kImages * (1 + kFieldsPerImage);
  const Fields fields{kType1, kType2, Type14Fields, Put};
  bench::BuildBesideRead(
      state, [&](const auto &afterEdit) { return Build(images, fields, afterEdit) == edits; }, edits);
}
BENCHMARK(BM_TenprintBuildBesideRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
