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

using Bytes = std::vector<uint8_t>;

inline Bytes HeldBytes() { return Bytes(ReadNISTByteArray(), ReadNISTByteArray() + ReadSizeOfNISTByteArray()); }

// The transaction as it stood after each edit of a build, kept by the build's per-edit callback.
struct Stages {
  std::vector<Bytes> bytes;
  void Keep() { bytes.push_back(HeldBytes()); }
  // Reads each stage once; false when one does not read.
  bool ReadAll() const {
    bool ok = true;
    for (const Bytes &b : bytes) ok &= ReadNISTFromMemory(b.data(), static_cast<int32_t>(b.size())) == 1;
    return ok;
  }
};

// Building a transaction beside reading it as it stood at each edit. Every edit rebuilds and decodes the
// whole transaction, so each edit is compared with one read of the transaction that edit leaves; the
// transaction grows during a build, so that read is each edit's own, not one read of the finished
// transaction. `build(afterEdit)` makes the transaction, calls afterEdit() once each edit has succeeded,
// and answers whether all its `edits` succeeded. A build outside the timing keeps every stage; each
// iteration then times a build and one read of every stage. "ratio" is the build's median time over the
// median time of those reads: 1 means an edit costs what reading its result costs, below 1 less.
template <class Build>
void BuildBesideRead(benchmark::State &state, Build &&build, int edits) {
  SetCorvaneErrorReportMode(0);
  Stages stages;
  if (!build([&] { stages.Keep(); }) || stages.bytes.size() != static_cast<size_t>(edits)) {
    state.SkipWithError("the build stopped or did not make its edits");
    return;
  }
  const Bytes result = HeldBytes();
  std::vector<double> builds, stageReads;
  for (auto _ : state) {
    bool built = false;
    const double t = Seconds([&] { built = build([] {}); });
    // The same size: an XML transaction's bytes also hold the time of day it was made.
    if (!built || ReadSizeOfNISTByteArray() != static_cast<int32_t>(result.size())) {
      state.SkipWithError("a build stopped or made a transaction of another size");
      return;
    }
    state.SetIterationTime(t);
    builds.push_back(t);
    bool read = false;
    stageReads.push_back(Seconds([&] { read = stages.ReadAll(); }));
    if (!read) {
      state.SkipWithError("a stage of the build does not read back");
      return;
    }
  }
  const double reads = Median(stageReads);
  state.counters["ratio"] = reads > 0 ? Median(builds) / reads : 0;
  state.counters["edit_us"] = Median(builds) / edits * 1e6;
  state.counters["read_at_edit_us"] = reads / edits * 1e6;  // the mean read of an edit's result
  std::vector<double> finalReads;
  for (int i = 0; i < 5; ++i)
    finalReads.push_back(Seconds([&] { ReadNISTFromMemory(result.data(), static_cast<int32_t>(result.size())); }));
  state.counters["final_read_us"] = Median(finalReads) * 1e6;  // one read of the finished transaction
  state.counters["edits"] = edits;
  state.counters["bytes"] = static_cast<double>(result.size());
}

}  // namespace bench
