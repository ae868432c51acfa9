// Building a transaction field by field beside reading the result back. Every edit rebuilds and decodes the
// whole transaction, so one read of the result is the floor of an edit; "ratio" is the median time per edit
// (the whole build over its edits) over the median time of one read of the finished transaction.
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
bool Build() {
  if (CreateNewNISTFile() != 1) return false;
  int done = 0;
  for (int f : kType1Fields) {
    if (InsertRecordTxtField(1, 0, f, "", Value(f).c_str()) != 1) return false;
    ++done;
  }
  for (int f = 3; done < kFields; ++f, ++done) {
    InsertRecordTxtField(2, f == 3 ? -1 : 0, f, "", Value(f).c_str());
    if (std::strcmp(ReadCorvaneLastErrorMessage(), "OK. No error") != 0) return false;
  }
  return true;
}

void BM_BuildBesideRead(benchmark::State &state) { bench::BuildBesideRead(state, Build, kEdits); }
BENCHMARK(BM_BuildBesideRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
