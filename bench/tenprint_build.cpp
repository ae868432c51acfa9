// Building a tenprint transaction through the C interface (Type-1 fields, one Type-2 record, fourteen Type-14
// records with a WSQ image and ten fields each) beside reading the finished transaction back. Every edit rebuilds
// and decodes the whole transaction, so one read of the result is the floor of an edit; "ratio" is the median
// build time per edit (one per field and image) over the median time of one read. Goal: at most 3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvane.h"
#include "interleaved.h"

namespace {

struct Set {
  int number;
  const char *name;  // when not empty, the field is set by this mnemonic
  std::string value;
};

const std::vector<Set> kType1 = {{4, "", "CAR"},       {6, "", "4"},        {7, "", "DAI000001"},
                                 {8, "", "ORI000001"}, {9, "", "TCN-0001"}, {13, "", "NORAM\x1F" "1.0"}};
const std::vector<Set> kType2 = {{5, "", "N"}, {18, "", "DOE,JANE"}, {22, "", "19800101"}, {24, "", "F"}};

std::vector<Set> Type14Fields(int fgp) {
  return {{3, "IMP", "1"},      {4, "SRC", "ORI000001"}, {5, "TCD", "20240102"},  {8, "", "1"},
          {9, "THPS", "500"},   {10, "TVPS", "500"},     {12, "BPX", "8"},        {13, "FGP", std::to_string(fgp)},
          {20, "COM", "rolled " + std::to_string(fgp)},  {24, "", "1\x1F" "80\x1E" "2\x1F" "75"}};
}

constexpr int kImages = 14;
constexpr int kFieldsPerImage = 10;

bool Ok() { return std::strcmp(ReadCorvaneLastErrorMessage(), "OK. No error") == 0; }

bool Put(int type, int idc, const Set &s) {
  InsertRecordTxtField(type, idc, s.name[0] ? -1 : s.number, s.name, s.value.c_str());
  return Ok();
}

// Fourteen WSQ images: those of the tenprint sample, else the loose WSQ files taken in turn.
std::vector<std::string> Images() {
  std::vector<std::string> images;
  const std::string dir = CORVANE_TESTDATA_DIR;
  if (ReadNISTFromFile((dir + "/traditional/nist-type-14-tpcard.eft").c_str()) == 1) {
    for (int i = 1; i <= ReadNumberOfRecords(14) && images.size() < kImages; ++i) {
      const int idc = ReadIDCofRecord(14, i);
      const uint8_t *p = ReadRecordBinaryField(14, idc);
      const int32_t size = ReadSizeOfRecordBinaryField(14, idc);
      if (p && size > 0) images.emplace_back(reinterpret_cast<const char *>(p), static_cast<size_t>(size));
    }
    if (images.size() == kImages) return images;
  }
  images.clear();
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(dir + "/wsq", ec))
    if (entry.path().extension() == ".wsq") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  for (size_t i = 0; !files.empty() && i < kImages; ++i) {
    std::ifstream in(files[i % files.size()], std::ios::binary);
    images.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return images;
}

// The whole transaction; the number of edits it took (fields and images), 0 on failure.
int Build(const std::vector<std::string> &images) {
  if (CreateNewNISTFile() != 1) return 0;
  int edits = 0;
  for (const Set &s : kType1) {
    if (!Put(1, 0, s)) return 0;
    ++edits;
  }
  for (const Set &s : kType2) {
    if (!Put(2, &s == &kType2.front() ? -1 : 0, s)) return 0;
    ++edits;
  }
  for (int i = 0; i < kImages; ++i) {
    const std::string &wsq = images[static_cast<size_t>(i)];
    const int32_t idc = InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t *>(wsq.data()),
                                                          static_cast<int32_t>(wsq.size()), "WSQ20", -1, 0, 0);
    if (idc != i + 1) return 0;
    ++edits;
    for (const Set &s : Type14Fields(i + 1)) {
      if (!Put(14, idc, s)) return 0;
      ++edits;
    }
  }
  return edits;
}

void BM_TenprintBuildBesideRead(benchmark::State &state) {
  SetCorvaneErrorReportMode(0);
  const std::vector<std::string> images = Images();
  if (images.size() != kImages) {
    state.SkipWithError("no WSQ sample images");
    return;
  }
  const int edits = Build(images);
  if (edits != static_cast<int>(kType1.size() + kType2.size()) + kImages * (1 + kFieldsPerImage)) {
    state.SkipWithError(ReadCorvaneLastErrorMessage());
    return;
  }
  const std::vector<uint8_t> result(ReadNISTByteArray(), ReadNISTByteArray() + ReadSizeOfNISTByteArray());
  std::vector<double> builds, reads;
  for (auto _ : state) {
    int built = 0;
    const double build = bench::Seconds([&] { built = Build(images); });
    if (built != edits) {
      state.SkipWithError(ReadCorvaneLastErrorMessage());
      return;
    }
    state.SetIterationTime(build);
    builds.push_back(build);
    reads.push_back(bench::Seconds(
        [&] { benchmark::DoNotOptimize(ReadNISTFromMemory(result.data(), static_cast<int32_t>(result.size()))); }));
  }
  const double read = bench::Median(reads);
  state.counters["ratio"] = read > 0 ? bench::Median(builds) / edits / read : 0;
  state.counters["edit_us"] = bench::Median(builds) / edits * 1e6;
  state.counters["read_us"] = read * 1e6;
  state.counters["edits"] = edits;
  state.counters["bytes"] = static_cast<double>(result.size());
}
BENCHMARK(BM_TenprintBuildBesideRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
