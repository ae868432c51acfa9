// Building a tenprint transaction through the C interface (Type-1 fields, one Type-2 record, fourteen Type-14
// records with a WSQ image and ten fields each) beside reading the finished transaction back. Every edit rebuilds
// and decodes the whole transaction, so one read of the result is the floor of an edit; "ratio" is the median
// build time per edit (one per field and image) over the median time of one read. Goal: at most 3.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "corvane.h"
#include "interleaved.h"
#include "traditional/tenprint_fixture.h"

namespace {

using namespace tenprint;

constexpr int kFieldsPerImage = 10;

bool Ok() { return std::strcmp(ReadCorvaneLastErrorMessage(), "OK. No error") == 0; }

bool PutOk(int type, int idc, const Set &s) {
  Put(type, idc, s);
  return Ok();
}

// The whole transaction; the number of edits it took (fields and images), 0 on failure.
int Build(const std::vector<Image> &images) {
  if (CreateNewNISTFile() != 1) return 0;
  int edits = 0;
  for (const Set &s : kType1) {
    if (!PutOk(1, 0, s)) return 0;
    ++edits;
  }
  for (const Set &s : kType2) {
    if (!PutOk(2, &s == &kType2.front() ? -1 : 0, s)) return 0;
    ++edits;
  }
  for (int i = 0; i < kImages; ++i) {
    const std::string &wsq = images[static_cast<size_t>(i)].wsq;
    const int32_t idc = InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t *>(wsq.data()),
                                                          static_cast<int32_t>(wsq.size()), "WSQ20", -1, 0, 0);
    if (idc != i + 1) return 0;
    ++edits;
    for (const Set &s : Type14Fields(i + 1)) {
      if (!PutOk(14, idc, s)) return 0;
      ++edits;
    }
  }
  return edits;
}

void BM_TenprintBuildBesideRead(benchmark::State &state) {
  SetCorvaneErrorReportMode(0);
  const std::vector<Image> images = Images(CORVANE_TESTDATA_DIR);
  if (images.size() != kImages) {
    state.SkipWithError("no WSQ sample images");
    return;
  }
  const int edits = static_cast<int>(kType1.size() + kType2.size()) + kImages * (1 + kFieldsPerImage);
  bench::BuildBesideRead(state, [&] { return Build(images) == edits; }, edits);
}
BENCHMARK(BM_TenprintBuildBesideRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
