// The process's resident memory as the kernel counts it (/proc/self/status), and how far its peak rises
// while a call runs.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// CORVANE_TEST_ASAN: built with AddressSanitizer, whose allocator pads and keeps blocks, so memory figures mean little.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_TEST_ASAN 1
#endif

namespace nisttest {

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1 when it cannot be read.
inline int64_t StatusKiB(const char *key) {
  std::ifstream status("/proc/self/status");
  const std::string want = std::string(key) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, want.size(), want) == 0) return std::stoll(line.substr(want.size()));
  return -1;
}

// Starts the peak resident figure again from what is resident now; false where the kernel cannot.
inline bool ResetPeak() {
  std::ofstream reset("/proc/self/clear_refs");
  reset << "5" << std::flush;
  return reset.good() && StatusKiB("VmHWM") >= 0;
}

// How far the peak resident memory rises while `call` runs, in MiB; -1 where the kernel cannot reset the peak.
template <class F>
int64_t PeakGrowthMiB(F &&call) {
  const bool reset = ResetPeak();
  const int64_t before = StatusKiB("VmRSS");
  if (!reset || before < 0 || StatusKiB("VmHWM") > before + 1024) return -1;
  call();
  return (StatusKiB("VmHWM") - before) / 1024;
}

}  // namespace nisttest
