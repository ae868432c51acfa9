// Timing an operation beside its baseline in the same iterations, alternately, so that both see the same
// machine; the benchmark reports "ratio", the operation's median time over the baseline's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "corvane.h"

namespace bench {

template <class F>
double Seconds(F &&f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// For benchmarks registered with UseManualTime(): the operation's time is the benchmark's.
template <class Op, class Base>
void Interleaved(benchmark::State &state, Op &&op, Base &&baseline) {
  std::vector<double> ops, bases;
  for (auto _ : state) {
    const double t = Seconds(op);
    state.SetIterationTime(t);
    ops.push_back(t);
    bases.push_back(Seconds(baseline));
  }
  state.counters["ratio"] = Median(bases) > 0 ? Median(ops) / Median(bases) : 0;
  state.counters["baseline_ms"] = Median(bases) * 1e3;
}

// Building a transaction through `build` (which answers whether all its `edits` succeeded) beside reading the
// finished transaction back; "ratio" is the median build time per edit over the median time of one read.
template <class Build>
void BuildBesideRead(benchmark::State &state, Build &&build, int edits) {
  SetCorvaneErrorReportMode(0);
  if (!build()) {
    state.SkipWithError(ReadCorvaneLastErrorMessage());
    return;
  }
  const std::vector<uint8_t> result(ReadNISTByteArray(), ReadNISTByteArray() + ReadSizeOfNISTByteArray());
  std::vector<double> builds, reads;
  for (auto _ : state) {
    bool built = false;
    const double t = Seconds([&] { built = build(); });
    if (!built) {
      state.SkipWithError(ReadCorvaneLastErrorMessage());
      return;
    }
    state.SetIterationTime(t);
    builds.push_back(t);
    reads.push_back(
        Seconds([&] { benchmark::DoNotOptimize(ReadNISTFromMemory(result.data(), static_cast<int32_t>(result.size()))); }));
  }
  const double read = Median(reads);
  state.counters["ratio"] = read > 0 ? Median(builds) / edits / read : 0;
  state.counters["edit_us"] = Median(builds) / edits * 1e6;
  state.counters["read_us"] = read * 1e6;
  state.counters["edits"] = edits;
  state.counters["bytes"] = static_cast<double>(result.size());
}

}  // namespace bench
