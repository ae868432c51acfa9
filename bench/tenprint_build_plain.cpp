// Building a tenprint transaction through the C interface in a plain host: a process of its own that does
// what a host does, outside any benchmark framework's allocation history. Each build (164 edits) is timed
// after a different history: first in the process, after reading a larger transaction, right after another
// build, after reading the result back. "ratio" is the average edit over one read of the result (medians of
// processor time over rounds); goal: at most 1 whatever came before. Fails when a build stops or makes other bytes.
#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvane.h"
#include "traditional/tenprint_fixture.h"

namespace {

using namespace tenprint;
using Bytes = std::vector<uint8_t>;

// The thread's processor time (with the kernel's work for it, page faults included): on a busy machine a build
// of milliseconds is preempted far more often than a read of microseconds, which wall time would count
// against the build.
template <class F>
double Seconds(F &&f) {
  const auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  const double start = now();
  f();
  return now() - start;
}

long PageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

Bytes Held() { return Bytes(ReadNISTByteArray(), ReadNISTByteArray() + ReadSizeOfNISTByteArray()); }

bool ReadBack(const Bytes &b) {
  return ReadNISTFromMemory(b.data(), static_cast<int32_t>(b.size())) == 1 && ReadNumberOfRecords(14) == kImages;
}

}  // namespace

int main() {
  SetCorvaneErrorReportMode(0);
  const std::vector<Image> images = Images(CORVANE_TESTDATA_DIR);
  if (images.size() != kImages) {
    std::printf("skipped: no WSQ sample images\n");
    return 0;
  }
  const Fields fields{kType1, kType2, Type14Fields, Put};
  const int edits = static_cast<int>(kType1.size() + kType2.size()) + kImages * (1 + 10);
  std::ifstream in(std::string(CORVANE_TESTDATA_DIR) + "/traditional/all-supported-types.an2", std::ios::binary);
  const Bytes larger((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // The first build of the process, then rounds of: a read of a larger transaction, a build, another build,
  // a read of the result, a build; and reads of the result timed between rounds.
  struct History {
    const char *after = "";
    std::vector<double> seconds;
    long faults = 0;
  };
  std::vector<History> histories(4);
  histories[0].after = "first in the process";
  histories[1].after = "after reading a larger transaction";
  histories[2].after = "right after a build";
  histories[3].after = "after reading the result";
  if (larger.empty()) std::printf("no larger sample: its builds are made after a read of the result\n");
  Bytes result;
  std::vector<double> reads;
  auto build = [&](History &h) {
    int done = 0;
    const long faults = PageFaults();
    h.seconds.push_back(Seconds([&] { done = Build(images, fields); }));
    h.faults += PageFaults() - faults;
    const Bytes built = Held();
    if (done != edits || (!result.empty() && built != result)) {
      std::printf("FAILED: a build stopped or made other bytes: %s\n", ReadCorvaneLastErrorMessage());
      return false;
    }
    result = built;
    return true;
  };
  auto read_result = [&] {
    bool ok = false;
    reads.push_back(Seconds([&] { ok = ReadBack(result); }));
    if (!ok) std::printf("FAILED: the result does not read back\n");
    return ok;
  };
  if (!build(histories[0])) return 1;
  constexpr int kRounds = 7;
  for (int round = 0; round < kRounds; ++round) {
    const bool larger_read = larger.empty() ? ReadBack(result)
                                            : ReadNISTFromMemory(larger.data(), static_cast<int32_t>(larger.size())) == 1;
    if (!larger_read) {
      std::printf("FAILED: %s\n", ReadCorvaneLastErrorMessage());
      return 1;
    }
    if (!build(histories[1]) || !build(histories[2])) return 1;
    for (int i = 0; i < 3; ++i)
      if (!read_result()) return 1;
    if (!build(histories[3])) return 1;
  }
  const double read = Median(reads);
  double worst = 0;
  std::printf("tenprint build in a plain host: %d edits, %zu bytes, one read %.1f us (median of %zu)\n", edits,
              result.size(), read * 1e6, reads.size());
  for (size_t i = 0; i < histories.size(); ++i) {
    const History &h = histories[i];
    const double edit = Median(h.seconds) / edits, ratio = edit / read;
    const double slowest = *std::max_element(h.seconds.begin(), h.seconds.end()) / edits / read;
    worst = std::max(worst, slowest);
    std::printf("  build %-36s edit %8.1f us  ratio %5.2f (slowest %5.2f)  page faults %ld in %zu build%s\n", h.after,
                edit * 1e6, ratio, slowest, h.faults, h.seconds.size(), h.seconds.size() == 1 ? "" : "s");
  }
  // The first build of a process also pays for the new pages of its blocks (and the library's first use),
  // which no later build does; it counts here like every other.
  std::printf("ratio (slowest build, the first in the process included, over one read): %.2f\n", worst);
  return 0;
}
