// Reading XML transactions beside pugixml's parse of the same bytes alone, timed in the same iterations
// (interleaved); "ratio" is the whole read's median time over the bare parse's.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvane.h"
#include "interleaved.h"
#include "xml/xml_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void ReadBesideParse(benchmark::State &state, const Bytes &bytes) {
  SetCorvaneErrorReportMode(0);
  if (bytes.empty()) {
    state.SkipWithError("sample transaction not present");
    return;
  }
  if (ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())) != 1) {
    state.SkipWithError(ReadCorvaneLastErrorMessage());
    return;
  }
  bench::Interleaved(
      state, [&] { benchmark::DoNotOptimize(ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()))); },
      [&] {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(
            doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_comments, pugi::encoding_utf8));
      });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

Bytes SampleMps() {
  std::ifstream in(std::string(CORVANE_TESTDATA_DIR) + "/xml/Sample-MPS-INT-ITransaction.xml", std::ios::binary);
  return in ? Bytes(std::istreambuf_iterator<char>(in), {}) : Bytes();
}

// Type 1, Type 2 and four fingerprint records of 3 MB each, their base64 broken into lines of 76.
Bytes LargeTransaction() {
  using namespace xmltest;
  std::string records = Type1(ContentSummary({{2, "0"}, {14, "1"}, {14, "2"}, {14, "3"}, {14, "4"}})) +
                        Type2("0", El("int-i:RecordSubject", El("int-i:PersonSexCode", "F")));
  for (int k = 1; k <= 4; ++k) {
    Bytes image(3 << 20);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 131 + k);
    const std::string text = Base64(image);
    std::string lines;
    lines.reserve(text.size() + text.size() / 38);
    for (size_t i = 0; i < text.size(); i += 76) lines += text.substr(i, 76) + "\n";
    records += Record("itl:PackageFingerprintImageRecord", 14, std::to_string(k),
                      El("biom:FingerprintImage", El("nc:BinaryBase64Object", lines)));
  }
  const std::string xml = Package(records);
  return Bytes(xml.begin(), xml.end());
}

void BM_XmlReadSampleMps(benchmark::State &state) {
  static const Bytes bytes = SampleMps();
  ReadBesideParse(state, bytes);
}
BENCHMARK(BM_XmlReadSampleMps)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_XmlReadLargeImages(benchmark::State &state) {
  static const Bytes bytes = LargeTransaction();
  ReadBesideParse(state, bytes);
}
BENCHMARK(BM_XmlReadLargeImages)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
