// Building a transaction field by field beside reading the transaction as it stood after each edit. Every
// edit rebuilds and decodes the whole transaction, so each edit is compared with a read of the transaction
// it leaves; "ratio" is the build's time over the time of reading every edit's result once, in the same
// iteration (the median; processor time, bench::BuildBesideRead).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corvane.h"
#include "interleaved.h"

namespace {

constexpr int kFields = 200;             // insertions after the new transaction
constexpr int kEdits = kFields + 1;      // the new transaction counts as one
constexpr int kType1Fields[] = {4, 6, 7, 8, 9, 10, 13, 14};

// A value of 24 letters that differs from field to field.
std::string Value(int field) {
  std::string v(24, 'A');
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<char>('A' + (field * 7 + static_cast<int>(i) * 3) % 26);
  return v;
}

// One Type-1 record with a few more fields and one Type-2 record with the rest: 200 insertions in all.
template <class AfterEdit>
bool Build(const AfterEdit &afterEdit) {
  if (CreateNewNISTFile() != 1) return false;
  afterEdit();
  int done = 0;
  for (int f : kType1Fields) {
    if (InsertRecordTxtField(1, 0, f, "", Value(f).c_str()) != 1) return false;
    ++done;
    afterEdit();
  }
  for (int f = 3; done < kFields; ++f, ++done) {
    InsertRecordTxtField(2, f == 3 ? -1 : 0, f, "", Value(f).c_str());
    if (std::strcmp(ReadCorvaneLastErrorMessage(), "OK. No error") != 0) return false;
    afterEdit();
  }
  return true;
}

void BM_BuildBesideRead(benchmark::State &state) {
  bench::BuildBesideRead(state, [](const auto &afterEdit) { return Build(afterEdit); }, kEdits);
}
BENCHMARK(BM_BuildBesideRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
