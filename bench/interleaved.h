// Timing an operation beside its baseline in the same iterations, alternately, so that both see the same
// machine; the benchmark reports "ratio", the operation's median time over the baseline's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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

}  // namespace bench
