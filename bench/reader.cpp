// Reading transactions and their fields, each beside a baseline timed in the same iterations (interleaved):
// a plain copy of the same bytes, or the read that the field queries follow. Each benchmark reports
// "ratio", its time over the baseline's in the same iteration (the median; processor time, bench::Interleaved).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/nist_builder.h"
#include "corvane.h"
#include "interleaved.h"

namespace {

constexpr char US = 0x1F, RS = 0x1E, GS = 0x1D, FS = 0x1C;
using Bytes = std::vector<uint8_t>;
using bench::Interleaved;

std::string Tag(int type, int field) {
  char tag[32];
  std::snprintf(tag, sizeof tag, "%d.%03d:", type, field);
  return tag;
}

// A tagged record with its LEN field prepended.
std::string Record(int type, const std::vector<std::pair<int, std::string>> &fields) {
  std::string rest;
  for (const auto &[number, value] : fields) {
    rest += GS;
    rest += Tag(type, number);
    rest += value;
  }
  rest += FS;
  const std::string head = Tag(type, 1);
  size_t len = head.size() + rest.size() + 1;
  while (head.size() + std::to_string(len).size() + rest.size() != len)
    len = head.size() + std::to_string(len).size() + rest.size();
  return head + std::to_string(len) + rest;
}

Bytes Transaction(const std::vector<std::string> &type2Records) {
  std::string cnt = "1" + std::string(1, US) + std::to_string(type2Records.size());
  for (size_t k = 1; k <= type2Records.size(); ++k) cnt += std::string(1, RS) + "2" + US + std::to_string(k);
  std::string out = Record(1, {{2, "0502"}, {3, cnt}, {4, "BENCH"}, {5, "20240101"}});
  for (const std::string &r : type2Records) out += r;
  return Bytes(out.begin(), out.end());
}

std::string Letters(size_t n, int seed) {
  std::string value(n, 'A');
  for (size_t i = 0; i < n; ++i) value[i] = static_cast<char>('A' + (seed * 7 + static_cast<int>(i) * 3) % 26);
  return value;
}

// 4 MB of text: 64 Type-2 records of 500 fields of 120 bytes.
const Bytes &TextHeavy() {
  static const Bytes bytes = [] {
    std::vector<std::string> records;
    for (int k = 1; k <= 64; ++k) {
      std::vector<std::pair<int, std::string>> fields = {{2, std::to_string(k)}};
      for (int f = 3; f < 503; ++f) {
        std::string value = Letters(120, k + f);
        value[40] = US;
        value[80] = RS;
        fields.emplace_back(f, value);
      }
      records.push_back(Record(2, fields));
    }
    return Transaction(records);
  }();
  return bytes;
}

// Four Type-2 records each holding one value of 1 MB.
const Bytes &LargeValues() {
  static const Bytes bytes = [] {
    std::vector<std::string> records;
    for (int k = 1; k <= 4; ++k) records.push_back(Record(2, {{2, std::to_string(k)}, {3, Letters(1 << 20, k)}}));
    return Transaction(records);
  }();
  return bytes;
}

// 10,000 small Type-2 records of 5 fields.
constexpr int kSmallRecords = 10000;
const Bytes &SmallRecords() {
  static const Bytes bytes = [] {
    std::vector<std::string> records;
    for (int k = 1; k <= kSmallRecords; ++k)
      records.push_back(Record(2, {{2, std::to_string(k)}, {3, "DOE,JOHN"}, {4, "19700101"}, {5, "M"}}));
    return Transaction(records);
  }();
  return bytes;
}

const Bytes &TenPrintCard() {
  static const Bytes bytes = [] {
    std::ifstream in(CORVANE_TESTDATA_DIR "/traditional/nist-type-14-tpcard.eft", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// The 276-byte sample of a Type-1 record alone: what a read costs beyond its bytes, with no picture.
const Bytes &SmallSample() {
  static const Bytes bytes = [] {
    std::ifstream in(CORVANE_TESTDATA_DIR "/traditional/type-1.an2", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

bool Load(const Bytes &bytes) { return ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())) == 1; }

void Copy(const Bytes &bytes, Bytes &target) {
  std::memcpy(target.data(), bytes.data(), bytes.size());
  benchmark::ClobberMemory();
}

// Reading beside a copy of the same bytes.
void ReadBesideCopy(benchmark::State &state, const Bytes &bytes) {
  SetCorvaneErrorReportMode(0);
  if (bytes.empty() || !Load(bytes)) {
    state.SkipWithError("transaction not available");
    return;
  }
  Bytes target(bytes.size());
  Interleaved(state, [&] { Load(bytes); }, [&] { Copy(bytes, target); });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_ReadTextHeavy_vs_memcpy(benchmark::State &state) { ReadBesideCopy(state, TextHeavy()); }
BENCHMARK(BM_ReadTextHeavy_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadLargeValues_vs_memcpy(benchmark::State &state) { ReadBesideCopy(state, LargeValues()); }
BENCHMARK(BM_ReadLargeValues_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadImageHeavy_vs_memcpy(benchmark::State &state) { ReadBesideCopy(state, TenPrintCard()); }
BENCHMARK(BM_ReadImageHeavy_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

// The smallest transaction, read again and again: the fixed costs of a read of a transaction without pictures.
void BM_ReadSmallSample_vs_memcpy(benchmark::State &state) {
  ReadBesideCopy(state, SmallSample());
  if (ReadSizeOfNISTByteArray() != 276 || !ReadRecordTxtField(1, 0, 4, nullptr)) state.SkipWithError("sample not read");
}
BENCHMARK(BM_ReadSmallSample_vs_memcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 10,000 small records read again and again in one process: what a read keeps serves the next one.
void BM_ReadSmallRecords_vs_memcpy(benchmark::State &state) {
  ReadBesideCopy(state, SmallRecords());
  const char *name = ReadRecordTxtField(2, kSmallRecords, 3, nullptr);
  if (ReadNumberOfRecords(2) != kSmallRecords || !name || std::strcmp(name, "DOE,JOHN") != 0)
    state.SkipWithError("records not read");
}
BENCHMARK(BM_ReadSmallRecords_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every field of 10,000 small records by number, beside reading them.
void BM_WalkEveryField_vs_read(benchmark::State &state) {
  SetCorvaneErrorReportMode(0);
  const Bytes &bytes = SmallRecords();
  Load(bytes);
  int64_t total = 0;
  Interleaved(
      state,
      [&] {
        for (int k = 1; k <= kSmallRecords; ++k)
          for (int f = 1; f <= 5; ++f) total += static_cast<int64_t>(std::strlen(ReadRecordTxtField(2, k, f, nullptr)));
      },
      [&] { Load(bytes); });
  benchmark::DoNotOptimize(total);
  state.counters["fields"] = kSmallRecords * 5;
}
BENCHMARK(BM_WalkEveryField_vs_read)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole-record text of a Type-2 record (16,383 lines), beside a copy of as many bytes.
void BM_ExportedTxtFields_vs_memcpy(benchmark::State &state) {
  SetCorvaneErrorReportMode(0);
  Load(TextHeavy());
  const int32_t size = ReadSizeOfRecordExportedTxtFields(2, 7);
  Bytes source(static_cast<size_t>(size)), target(static_cast<size_t>(size));
  Interleaved(
      state, [&] { benchmark::DoNotOptimize(ReadRecordExportedTxtFields(2, 7)); }, [&] { Copy(source, target); });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_ExportedTxtFields_vs_memcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A Type-9 record whose one standard-format minutia "1 US 01000100090 US 5 US A" is followed by `items` one-digit
// items (2 bytes each), as a transaction.
Bytes Type9ManyItems(int items) {
  std::string minutia = std::string("1") + US + "01000100090" + US + "5" + US + "A";
  minutia.reserve(minutia.size() + 2 * static_cast<size_t>(items));
  for (int i = 0; i < items; ++i) {
    minutia += US;
    minutia += static_cast<char>('0' + i % 10);
  }
  const std::string t = nisttest::Transaction(
      {{9, "1", nisttest::TaggedRecord(9, {{2, "1"}, {3, "0"}, {4, "S"}, {10, "1"}, {11, "0"}, {12, minutia}})}});
  return Bytes(t.begin(), t.end());
}

// That record read, at 64,000 and 640,000 items, beside a copy of the same bytes: the ratio stays the same when
// the items are ten times as many, each item's bytes being copied once into the minutiae table.
void BM_ReadType9ManyItems_vs_memcpy(benchmark::State &state) {
  const auto items = static_cast<int>(state.range(0));
  const Bytes bytes = Type9ManyItems(items);
  ReadBesideCopy(state, bytes);
  if (ReadSizeOfRecordTxtField(9, 1, 12, "") != 17 + 2 * items) state.SkipWithError("the minutiae were not read");
  state.counters["items"] = items;
}
BENCHMARK(BM_ReadType9ManyItems_vs_memcpy)->Arg(64000)->Arg(640000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Heap held per small record once read, beside the bytes each takes in the file (reported, not timed).
void BM_MemoryPerSmallRecord(benchmark::State &state) {
  SetCorvaneErrorReportMode(0);
  const Bytes &bytes = SmallRecords();
  const Bytes one = Transaction({Record(2, {{2, "1"}, {3, "DOE,JOHN"}, {4, "19700101"}, {5, "M"}})});
  double perRecord = 0;
  for (auto _ : state) {
    Load(one);
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    Load(bytes);
    const size_t after = mallinfo2().uordblks;
    perRecord = (static_cast<double>(after) - static_cast<double>(before) - static_cast<double>(bytes.size())) / kSmallRecords;
  }
  state.counters["bytes_per_record"] = perRecord;
  state.counters["file_bytes_per_record"] = static_cast<double>(bytes.size()) / kSmallRecords;
  state.counters["ratio"] = (perRecord * kSmallRecords + static_cast<double>(bytes.size())) / static_cast<double>(bytes.size());
}
BENCHMARK(BM_MemoryPerSmallRecord)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
