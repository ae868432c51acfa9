// Building a tenprint transaction through the C interface in a plain host: a process of its own that does
// what a host does, outside any benchmark framework's allocation history. Each build (164 edits) is timed
// after a different history: first in the process, right after another build, after reading the result
// back, after reading a larger transaction. "ratio" is the average edit over one read of the result
// (the median of several reads at the end); goal: at most 1 whatever came before.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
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

template <class F>
double Seconds(F &&f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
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

  struct Round {
    const char *after;
    double seconds = 0;
    long faults = 0;
  };
  std::vector<Round> rounds = {{"first in the process"}, {"right after a build"}, {"after reading the result"},
                               {"after reading a larger transaction"}};
  Bytes result;
  for (size_t r = 0; r < rounds.size(); ++r) {
    if (r == 2 && !ReadBack(result)) {
      std::printf("FAILED: the result does not read back\n");
      return 1;
    }
    if (r == 3) {
      if (larger.empty()) {
        rounds.pop_back();
        break;
      }
      if (ReadNISTFromMemory(larger.data(), static_cast<int32_t>(larger.size())) != 1) {
        std::printf("FAILED: %s\n", ReadCorvaneLastErrorMessage());
        return 1;
      }
    }
    int done = 0;
    const long faults = PageFaults();
    rounds[r].seconds = Seconds([&] { done = Build(images, fields); });
    rounds[r].faults = PageFaults() - faults;
    if (done != edits) {
      std::printf("FAILED: build %zu stopped: %s\n", r, ReadCorvaneLastErrorMessage());
      return 1;
    }
    const Bytes built = Held();
    if (r > 0 && built != result) {
      std::printf("FAILED: build %zu made different bytes\n", r);
      return 1;
    }
    result = built;
  }
  std::vector<double> reads;
  for (int i = 0; i < 21; ++i) {
    bool ok = false;
    reads.push_back(Seconds([&] { ok = ReadBack(result); }));
    if (!ok) {
      std::printf("FAILED: the result does not read back\n");
      return 1;
    }
  }
  std::sort(reads.begin(), reads.end());
  const double read = reads[reads.size() / 2];
  double worst = 0;
  std::printf("tenprint build in a plain host: %d edits, %zu bytes, one read %.1f us\n", edits, result.size(),
              read * 1e6);
  for (const Round &r : rounds) {
    const double ratio = r.seconds / edits / read;
    worst = std::max(worst, ratio);
    std::printf("  build %-36s edit %8.1f us  ratio %5.2f  page faults %ld\n", r.after, r.seconds / edits * 1e6, ratio,
                r.faults);
  }
  std::printf("ratio (worst build over one read): %.2f\n", worst);
  return 0;
}
