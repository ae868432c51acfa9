// Building an XML tenprint transaction through the C interface (Type-1 fields, one Type-2 record, fourteen
// Type-14 records with a WSQ image and ten fields each) beside reading the transaction as it stood after each
// edit. Every edit changes the document and reads the record model again from it, so each edit is compared
// with a read of the document it leaves; "ratio" is the build's time over the time of reading every edit's
// result once, in the same iteration (the median; processor time, bench::BuildBesideRead).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane.h"
#include "interleaved.h"
#include "traditional/tenprint_fixture.h"

namespace {

using tenprint::Image;
using tenprint::kImages;
using tenprint::Set;

// Fields set by number and mnemonic together: the XML rows of compound items test both.
const std::vector<Set> kType1 = {{4, "", "CAR"}, {6, "", "4"}, {-1, "DAI", "DAI000001"}, {8, "", "ORI000001"},
                                 {-1, "TCN", "TCN-0001"}};
const std::vector<Set> kType2 = {{4, "", "2024-01-02T03:04:05Z"}, {30, "NAM_NM2", "JANE"}, {30, "NAM_NM4", "DOE"},
                                 {35, "", "1980-01-01"}};

std::vector<Set> Type14Fields(int fgp) {
  return {{3, "IMP", "1"},    {4, "SRC", "ORI000001"}, {-1, "FCD", "2024-01-02"}, {8, "", "1"},
          {-1, "THPS", "500"}, {10, "", "500"},         {12, "BPX", "8"},          {13, "FGP", std::to_string(fgp)},
          {20, "COM", "rolled " + std::to_string(fgp)}, {15, "PPC_FVC", "1"}};
}

int32_t Put(int type, int idc, const Set &s) { return InsertRecordTxtField(type, idc, s.number, s.name, s.value.c_str()); }

void BM_XmlTenprintBuildBesideRead(benchmark::State &state) {
  SetCorvaneErrorReportMode(0);
  const std::vector<Image> images = tenprint::Images(CORVANE_TESTDATA_DIR);
  if (images.size() != kImages) {
    state.SkipWithError("no WSQ sample images");
    return;
  }
  const int edits = static_cast<int>(kType1.size() + kType2.size()) + kImages * 11;
  const tenprint::Fields fields{kType1, kType2, Type14Fields, Put};
  SetAnsiNistItlVersion(2000, 1);
  if (tenprint::Build(images, fields) != edits) {
    state.SkipWithError(ReadCorvaneLastErrorMessage());
    return;
  }
  const std::vector<uint8_t> built(ReadNISTByteArray(), ReadNISTByteArray() + ReadSizeOfNISTByteArray());
  if (ReadNISTFromMemory(built.data(), static_cast<int32_t>(built.size())) != 1) {
    state.SkipWithError("the XML transaction cannot be read back by this build");
    return;
  }
  bench::BuildBesideRead(
      state,
      [&](const auto &afterEdit) {
        SetAnsiNistItlVersion(2000, 1);
        return tenprint::Build(images, fields, afterEdit) == edits;
      },
      edits);
  SetAnsiNistItlVersion(2000, 0);
}
BENCHMARK(BM_XmlTenprintBuildBesideRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
