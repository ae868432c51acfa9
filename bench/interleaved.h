// Timing an operation beside its baseline in the same iterations, alternately, so that both see the same
// machine; the benchmark reports "ratio", the median over the iterations of the operation's time over the
// baseline's in the same iteration.
//
// Times are processor time of the whole process (every thread's, with the kernel's work for it, page faults
// included), not wall time: a busy machine's preemption is not counted, so that a figure means the same on a
// loaded machine. Reading that clock costs about half a microsecond, which is measured once and taken off
// every time.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "corvane.h"

namespace bench {

inline double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// What a timing of nothing reads: the cost of the clock itself.
inline double ClockCost() {
  static const double cost = [] {
    std::vector<double> empty;
    for (int i = 0; i < 201; ++i) {
      const double start = ProcessSeconds();
      empty.push_back(ProcessSeconds() - start);
    }
    return Median(empty);
  }();
  return cost;
}

// The processor time `f` takes.
template <class F>
double Seconds(F &&f) {
  const double cost = ClockCost();
  const double start = ProcessSeconds();
  f();
  return std::max(ProcessSeconds() - start - cost, 0.0);
}

struct Untimed {
  void operator()() const {}
};

// For benchmarks registered with UseManualTime(): the operation's time is the benchmark's. The two take turns
// at going first. `prepare` runs, untimed, before each baseline (a fresh copy for a parse in place, say).
template <class Op, class Base, class Prepare = Untimed>
void Interleaved(benchmark::State &state, Op &&op, Base &&baseline, Prepare &&prepare = {}) {
  std::vector<double> bases, ratios;
  bool opFirst = true;
  for (auto _ : state) {
    double t = 0;
    if (opFirst) t = Seconds(op);
    prepare();
    const double base = Seconds(baseline);
    if (!opFirst) t = Seconds(op);
    opFirst = !opFirst;
    state.SetIterationTime(t);
    bases.push_back(base);
    ratios.push_back(base > 0 ? t / base : 0);
  }
  state.counters["ratio"] = Median(ratios);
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
// iteration then times a build and one read of every stage. "ratio" is the median over the iterations of
// the build's time over those reads' time: 1 means an edit costs what reading its result costs, below 1 less.
template <class Build>
void BuildBesideRead(benchmark::State &state, Build &&build, int edits) {
  SetCorvaneErrorReportMode(0);
  Stages stages;
  if (!build([&] { stages.Keep(); }) || stages.bytes.size() != static_cast<size_t>(edits)) {
    state.SkipWithError("the build stopped or did not make its edits");
    return;
  }
  const Bytes result = HeldBytes();
  std::vector<double> builds, stageReads, ratios;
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
    ratios.push_back(stageReads.back() > 0 ? t / stageReads.back() : 0);
  }
  const double reads = Median(stageReads);
  state.counters["ratio"] = Median(ratios);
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
