// Building a tenprint transaction through the C interface in a plain host: a process of its own that does
// what a host does, outside any benchmark framework's allocation history. Each build (164 edits) is timed
// after a different history: truly first in the process (the library unused before it; the images are taken
// from the sample in a child process), first after the library read the 675 KB tenprint sample (in a child
// forked before the library was used), after reading a larger transaction, right after another build, after
// reading the result back. Every edit rebuilds and decodes the whole transaction, so each edit is compared
// with a read of the transaction it leaves: "ratio" is a build's time over the time of reading the
// transaction as it stood after each of its edits, once each (medians of processor time over rounds); goal:
// at most 1 whatever came before. Fails when a build stops or makes other bytes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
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

// What `work` returns, computed in a child process, so that this process's library stays unused.
template <class F>
std::string InChild(F &&work) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const std::string out = work();
    for (size_t done = 0; done < out.size();) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buffer[1 << 16];
  for (ssize_t n; child > 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = -1;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return out;
}

// The images as length-prefixed blocks, and back.
std::string Pack(const std::vector<Image> &images) {
  std::string out;
  for (const Image &i : images) out += std::to_string(i.wsq.size()) + ":" + i.wsq;
  return out;
}
std::vector<Image> Unpack(const std::string &packed) {
  std::vector<Image> images;
  for (size_t at = 0; at < packed.size();) {
    const size_t colon = packed.find(':', at);
    if (colon == std::string::npos) return {};
    const size_t size = std::stoul(packed.substr(at, colon - at));
    if (size > packed.size() - colon - 1) return {};
    images.push_back({packed.substr(colon + 1, size), "", ""});
    at = colon + 1 + size;
  }
  return images;
}

}  // namespace

int main() {
  const std::vector<Image> images = Unpack(InChild([] {
    SetCorvaneErrorReportMode(0);
    return Pack(Images(CORVANE_TESTDATA_DIR));
  }));
  if (images.size() != kImages) {
    std::printf("FAILED: the tenprint sample's %d WSQ images cannot be read\n", kImages);
    return 1;
  }
  const Fields fields{kType1, kType2, Type14Fields, Put};
  const int edits = static_cast<int>(kType1.size() + kType2.size()) + kImages * (1 + 10);
  std::ifstream in(std::string(CORVANE_TESTDATA_DIR) + "/traditional/all-supported-types.an2", std::ios::binary);
  const Bytes larger((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (larger.empty()) {
    std::printf("FAILED: the sample all-supported-types.an2 is missing\n");
    return 1;
  }

  struct History {
    const char *after = "";
    std::vector<double> seconds;
    long faults = 0;
  };
  std::vector<History> histories(5);
  histories[0].after = "first in the process";
  histories[1].after = "first after the library read the tenprint";
  histories[2].after = "after reading a larger transaction";
  histories[3].after = "right after a build";
  histories[4].after = "after reading the result";
  Bytes result;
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

  // The build the earlier figure called first: after Images() has read the tenprint through the library, in a
  // child forked while this process had not used the library yet. It reports its time and page faults.
  {
    const std::string reported = InChild([&] {
      SetCorvaneErrorReportMode(0);
      if (Images(CORVANE_TESTDATA_DIR).size() != kImages) return std::string();
      History h;
      if (!build(h)) return std::string();
      return std::to_string(h.seconds[0]) + " " + std::to_string(h.faults);
    });
    double seconds = 0;
    long faults = 0;
    if (std::sscanf(reported.c_str(), "%lf %ld", &seconds, &faults) != 2) {
      std::printf("FAILED: the build after reading the tenprint did not complete\n");
      return 1;
    }
    histories[1].seconds.push_back(seconds);
    histories[1].faults = faults;
  }
  // The first build of this process: nothing has called the library before it.
  if (!build(histories[0])) return 1;
  SetCorvaneErrorReportMode(0);

  // The transaction after each edit, from a build outside the timing; a build is compared with reading each once.
  std::vector<Bytes> stages;
  if (Build(images, fields, [&] { stages.push_back(Held()); }) != edits || Held() != result) {
    std::printf("FAILED: the build that keeps its stages stopped or made other bytes\n");
    return 1;
  }
  std::vector<double> stageReads;
  auto read_stages = [&] {
    bool ok = true;
    stageReads.push_back(Seconds([&] {
      for (const Bytes &b : stages) ok &= ReadNISTFromMemory(b.data(), static_cast<int32_t>(b.size())) == 1;
    }));
    if (!ok || ReadNumberOfRecords(14) != kImages) std::printf("FAILED: a stage of the build does not read back\n");
    return ok;
  };
  std::vector<double> finals;
  auto read_result = [&] {
    bool ok = false;
    finals.push_back(Seconds([&] {
      ok = ReadNISTFromMemory(result.data(), static_cast<int32_t>(result.size())) == 1 && ReadNumberOfRecords(14) == kImages;
    }));
    if (!ok) std::printf("FAILED: the result does not read back\n");
    return ok;
  };

  // Rounds of: a read of a larger transaction, a build, another build, reads of every stage, a read of the
  // result, a build.
  constexpr int kRounds = 7;
  for (int round = 0; round < kRounds; ++round) {
    if (ReadNISTFromMemory(larger.data(), static_cast<int32_t>(larger.size())) != 1) {
      std::printf("FAILED: %s\n", ReadCorvaneLastErrorMessage());
      return 1;
    }
    if (!build(histories[2]) || !build(histories[3])) return 1;
    if (!read_stages() || !read_result()) return 1;
    if (!build(histories[4])) return 1;
  }
  const double reads = Median(stageReads);
  double worst = 0;
  std::printf("tenprint build in a plain host: %d edits, %zu bytes; a read of the transaction as it stood after each "
              "edit %.1f us on average, one read of the finished transaction %.1f us (medians of %zu)\n",
              edits, result.size(), reads / edits * 1e6, Median(finals) * 1e6, stageReads.size());
  for (const History &h : histories) {
    const double build_seconds = Median(h.seconds), ratio = build_seconds / reads;
    const double slowest = *std::max_element(h.seconds.begin(), h.seconds.end()) / reads;
    worst = std::max(worst, slowest);
    std::printf("  build %-42s %7.2f ms  edit %6.1f us  ratio %5.2f (slowest %5.2f)  page faults %ld in %zu build%s\n",
                h.after, build_seconds * 1e3, build_seconds / edits * 1e6, ratio, slowest, h.faults, h.seconds.size(),
                h.seconds.size() == 1 ? "" : "s");
  }
  // The first build of a process also pays for the library's first use and the new pages of its blocks,
  // which no later build does; it counts here like every other.
  std::printf("ratio (slowest build, the first in the process included, over reading its edits' results): %.2f\n",
              worst);
  return 0;
}
