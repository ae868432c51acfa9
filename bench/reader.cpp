// Reading a traditional transaction of a few MB from memory, alone and followed by a read of every text
// field, beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corvane.h"

namespace {

constexpr char US = 0x1F, RS = 0x1E, GS = 0x1D, FS = 0x1C;
constexpr int kRecords = 64;          // Type-2 records
constexpr int kFieldsPerRecord = 500;  // fields 2.003 to 2.502
constexpr int kValueBytes = 120;

std::string Tag(int type, int field) {
  char tag[32];
  std::snprintf(tag, sizeof tag, "%d.%03d:", type, field);
  return tag;
}

// A tagged record with its LEN field prepended.
std::string Record(int type, const std::vector<std::pair<int, std::string>> &fields) {
  std::string rest;
  for (const auto &[number, value] : fields) rest += GS + Tag(type, number) + value;
  rest += FS;
  const std::string head = Tag(type, 1);
  size_t len = head.size() + rest.size() + 1;
  while (head.size() + std::to_string(len).size() + rest.size() != len)
    len = head.size() + std::to_string(len).size() + rest.size();
  return head + std::to_string(len) + rest;
}

const std::vector<uint8_t> &Transaction() {
  static const std::vector<uint8_t> bytes = [] {
    std::string cnt = std::string("1") + US + std::to_string(kRecords);
    for (int k = 1; k <= kRecords; ++k) cnt += RS + std::string("2") + US + std::to_string(k);
    std::string out = Record(1, {{2, "0502"}, {3, cnt}, {4, "BENCH"}, {5, "20240101"}});
    for (int k = 1; k <= kRecords; ++k) {
      std::vector<std::pair<int, std::string>> fields = {{2, std::to_string(k)}};
      for (int f = 3; f < 3 + kFieldsPerRecord; ++f) {
        std::string value;
        for (int i = 0; i < kValueBytes; ++i) value += static_cast<char>('A' + (k * 7 + f * 3 + i) % 26);
        value[kValueBytes / 3] = US;
        value[2 * kValueBytes / 3] = RS;
        fields.emplace_back(f, value);
      }
      out += Record(2, fields);
    }
    return std::vector<uint8_t>(out.begin(), out.end());
  }();
  return bytes;
}

void Load(benchmark::State &state) {
  const std::vector<uint8_t> &bytes = Transaction();
  if (ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())) != 1 ||
      ReadNumberOfRecords(2) != kRecords) {
    state.SkipWithError(ReadCorvaneLastErrorMessage());
  }
}

int64_t ReadEveryTextField() {
  int64_t total = 0;
  for (int f = 1; f <= 18; ++f) total += static_cast<int64_t>(std::strlen(ReadRecordTxtField(1, 0, f, nullptr)));
  for (int k = 1; k <= kRecords; ++k)
    for (int f = 1; f < 3 + kFieldsPerRecord; ++f)
      total += static_cast<int64_t>(std::strlen(ReadRecordTxtField(2, k, f, nullptr)));
  return total;
}

void BM_ReadNISTFromMemory(benchmark::State &state) {
  SetCorvaneErrorReportMode(0);
  const std::vector<uint8_t> &bytes = Transaction();
  for (auto _ : state) Load(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_ReadNISTFromMemory)->Unit(benchmark::kMillisecond);

void BM_ReadAndEveryTextField(benchmark::State &state) {
  SetCorvaneErrorReportMode(0);
  const std::vector<uint8_t> &bytes = Transaction();
  for (auto _ : state) {
    Load(state);
    benchmark::DoNotOptimize(ReadEveryTextField());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["fields"] = 18 + kRecords * (kFieldsPerRecord + 2);
}
BENCHMARK(BM_ReadAndEveryTextField)->Unit(benchmark::kMillisecond);

// The field queries alone, on a transaction read once.
void BM_EveryTextField(benchmark::State &state) {
  SetCorvaneErrorReportMode(0);
  Load(state);
  for (auto _ : state) benchmark::DoNotOptimize(ReadEveryTextField());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Transaction().size()));
}
BENCHMARK(BM_EveryTextField)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State &state) {
  const std::vector<uint8_t> &bytes = Transaction();
  std::vector<uint8_t> target(bytes.size());
  for (auto _ : state) {
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
