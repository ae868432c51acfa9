// Every kind of edit of a held transaction beside a read of it, with the library loaded as a host loads it:
// alone in the process. The library is opened at run time, so that the same cases time any build: by default
// this build's; CORVANE_BENCH_LIBRARIES names others (paths separated by ':'). With one library the process
// holds that build alone; with several, the builds share the process and its heap, and their cases run one
// after the other.
//
// A transaction of N Type-2 records and one small Type-14 record, in the traditional and the XML encoding.
// Each iteration reads the transaction and then makes kEdits edits of one kind in a row: a field, a new
// record, new image data for the Type-14 record, or a deletion. "ratio" is the median over the iterations of
// an edit's mean time over the read's in the same iteration (processor time, bench::Seconds): 1 means an edit
// costs what a read of its transaction costs. After each iteration the edits' result is checked through the
// library: the field holds the last value, the records counted, the image data read back. "edit_faults" and
// "read_faults" count the pages the process faulted in during an edit and a read (the median): a heap that
// gives its top back and takes it again at each edit faults in its pages again each time.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/nist_builder.h"
#include "corvane.h"
#include "interleaved.h"
#include "xml/xml_builder.h"

namespace {

// The entry points a case calls, from one library.
struct Library {
  std::string path;
  void *handle = nullptr;
  decltype(&::ReadNISTFromMemory) Read = nullptr;
  decltype(&::InsertRecordTxtField) InsertText = nullptr;
  decltype(&::InsertRecordBinaryFieldFromMemory) InsertImage = nullptr;
  decltype(&::DeleteRecord) Delete = nullptr;
  decltype(&::ReadRecordTxtField) ReadText = nullptr;
  decltype(&::ReadNumberOfRecords) Records = nullptr;
  decltype(&::ReadRecordBinaryField) ReadBinary = nullptr;
  decltype(&::ReadSizeOfRecordBinaryField) ReadBinarySize = nullptr;
  decltype(&::SetCorvaneErrorReportMode) ReportMode = nullptr;
  decltype(&::ReadCorvaneLastErrorMessage) LastError = nullptr;

  template <class F>
  bool Bind(F &f, const char *name) {
    f = reinterpret_cast<F>(dlsym(handle, name));
    return f != nullptr;
  }
  // Opens the library apart from every other one (its own symbols, its own engine); false when it cannot.
  bool Open(const std::string &file) {
    path = file;
    handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle && Bind(Read, "ReadNISTFromMemory") && Bind(InsertText, "InsertRecordTxtField") &&
           Bind(InsertImage, "InsertRecordBinaryFieldFromMemory") && Bind(Delete, "DeleteRecord") &&
           Bind(ReadText, "ReadRecordTxtField") && Bind(Records, "ReadNumberOfRecords") &&
           Bind(ReadBinary, "ReadRecordBinaryField") && Bind(ReadBinarySize, "ReadSizeOfRecordBinaryField") &&
           Bind(ReportMode, "SetCorvaneErrorReportMode") && Bind(LastError, "ReadCorvaneLastErrorMessage");
  }
};

enum class Encoding { Traditional, Xml };
enum class Kind { Field, NewRecord, ImageData, Deletion };
constexpr int kEdits = 6;  // edits of one kind after each read
constexpr int kWarmUps = 2;  // untimed iterations first: the heap grows to what the case holds

// Pages the process has faulted in so far: each one a page the heap took from the system, or took again.
long PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}
constexpr int kImageSide = 10;
constexpr int kImageBytes = kImageSide * kImageSide;

// The Type-2 field edited: one each encoding writes and reads back as written.
int EditedField(Encoding e) { return e == Encoding::Xml ? 39 : 18; }
std::string FieldValue(Encoding e, int k) {
  if (e == Encoding::Xml) return k % 2 ? "F" : "M";
  return "SMITH, JOHN " + std::to_string(k);
}

// N Type-2 records with IDCs 1 to N and one Type-14 record (IDC N + 1) holding kImageBytes of raw data.
std::string Transaction(Encoding e, int n) {
  const std::string image(kImageBytes, '\x55'), imageIdc = std::to_string(n + 1);
  if (e == Encoding::Traditional) {
    using namespace nisttest;
    std::vector<Record> records;
    records.reserve(static_cast<size_t>(n) + 1);
    for (int k = 1; k <= n; ++k) {
      const std::string idc = std::to_string(k);
      records.push_back({2, idc, Type2(idc, {{18, "DOE, JOHN " + idc}, {22, "19700101"}, {24, "M"}})});
    }
    records.push_back(
        {14, imageIdc,
         TaggedRecordWithData(14, {{2, imageIdc}, {3, "AGENCY"}, {4, "CASE"}, {5, "20240101"}, {6, "10"}, {7, "10"},
                                   {8, "1"}, {9, "500"}, {10, "500"}, {11, "NONE"}, {12, "8"}, {13, "1"}},
                              image)});
    return Transaction(records);
  }
  using namespace xmltest;
  std::vector<Summary> summary;
  std::string records;
  for (int k = 1; k <= n; ++k) {
    const std::string idc = std::to_string(k);
    summary.push_back({2, idc});
    records += Type2(idc, El("int-i:RecordSubject", {El("int-i:PersonName", {El("nc:PersonGivenName", "JOHN"),
                                                                             El("nc:PersonSurName", "DOE " + idc)}),
                                                     El("int-i:PersonSexCode", "M")}));
  }
  summary.push_back({14, imageIdc});
  records += Record("itl:PackageFingerprintImageRecord", 14, imageIdc,
                    El("biom:FingerImpressionImage",
                       {El("nc:BinaryBase64Object", Base64(std::vector<uint8_t>(image.begin(), image.end()))),
                        El("biom:ImageHorizontalLineLengthPixelQuantity", std::to_string(kImageSide)),
                        El("biom:ImageVerticalLineLengthPixelQuantity", std::to_string(kImageSide))}));
  return Package(Type1(ContentSummary(summary)) + records);
}

// The transaction's bytes, made in a child process and mapped from a file: the bytes a host hands over, made
// without this process's allocator, whose thresholds the large blocks freed while building them would
// otherwise raise (a host that reads a file has freed no such blocks). Empty when they cannot be made.
struct MappedBytes {
  const uint8_t *data = nullptr;
  size_t size = 0;
  MappedBytes(Encoding e, int n) {
    char path[] = "/tmp/corvane_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    unlink(path);
    const pid_t child = fork();
    if (child == 0) {
      const std::string text = Transaction(e, n);
      size_t done = 0;
      while (done < text.size()) {
        const ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w <= 0) _exit(1);
        done += static_cast<size_t>(w);
      }
      _exit(0);
    }
    int status = 0;
    struct stat st {};
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        fstat(fd, &st) == 0 && st.st_size > 0) {
      void *p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (p != MAP_FAILED) {
        data = static_cast<const uint8_t *>(p);
        size = static_cast<size_t>(st.st_size);
      }
    }
    close(fd);
  }
  ~MappedBytes() {
    if (data) munmap(const_cast<uint8_t *>(data), size);
  }
  MappedBytes(const MappedBytes &) = delete;
  MappedBytes &operator=(const MappedBytes &) = delete;
};

struct Case {
  const Library *lib;
  Encoding encoding;
  Kind kind;
  int records;
};

void BM_EditBesideRead(benchmark::State &state, Case c) {
  const Library &lib = *c.lib;
  lib.ReportMode(0);
  const MappedBytes bytes(c.encoding, c.records);
  if (!bytes.data) {
    state.SkipWithError("the transaction could not be made");
    return;
  }
  const int32_t imageIdc = c.records + 1;
  const int field = EditedField(c.encoding);
  auto read = [&] { return lib.Read(bytes.data, static_cast<int32_t>(bytes.size)) == 1; };
  std::vector<uint8_t> image(kImageBytes);
  int serial = 0;  // makes each edit's value or data differ from the one before
  std::string lastValue;
  // One edit of the case's kind; the k-th after the read. False when the library refused it.
  auto edit = [&](int k) {
    ++serial;
    switch (c.kind) {
      case Kind::Field:
        lastValue = FieldValue(c.encoding, serial);
        return lib.InsertText(2, c.records / 2, field, "", lastValue.c_str()) > 0;
      case Kind::NewRecord: return lib.InsertText(2, -1, field, "", FieldValue(c.encoding, serial).c_str()) > 0;
      case Kind::ImageData:
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(serial));
        return lib.InsertImage(14, imageIdc, image.data(), kImageBytes, "NONE", 0, kImageSide, kImageSide) > 0;
      case Kind::Deletion: return lib.Delete(2, c.records / 2 + k) == 1;
    }
    return false;
  };
  // What the edits of an iteration leave, read back through the library; "" when it is what they made.
  auto check = [&]() -> std::string {
    const int32_t type2 = lib.Records(2);
    switch (c.kind) {
      case Kind::Field: {
        const char *v = lib.ReadText(2, c.records / 2, field, "");
        return v && lastValue == v ? "" : "the field does not hold the value written";
      }
      case Kind::NewRecord: return type2 == c.records + kEdits ? "" : "the new records are not all there";
      case Kind::Deletion: return type2 == c.records - kEdits ? "" : "the records deleted are still there";
      case Kind::ImageData: {
        const uint8_t *data = lib.ReadBinary(14, imageIdc);
        return lib.ReadBinarySize(14, imageIdc) == kImageBytes && data &&
                       std::memcmp(data, image.data(), image.size()) == 0
                   ? ""
                   : "the record does not hold the new image data";
      }
    }
    return "unknown edit";
  };
  if (!read() || lib.Records(2) != c.records) {
    state.SkipWithError("the transaction does not read");
    return;
  }
  std::vector<double> reads, edits, ratios, readFaults, editFaults;
  // A read and its edits: their times (an edit's, the mean) and page faults; "" when all went as they should.
  auto iteration = [&]() -> std::string {
    bool ok = true;
    long faults = PageFaults();
    const double readTime = bench::Seconds([&] { ok = read(); });
    readFaults.push_back(static_cast<double>(PageFaults() - faults));
    faults = PageFaults();
    double editTime = 0;
    for (int k = 0; k < kEdits && ok; ++k) editTime += bench::Seconds([&] { ok = edit(k); });
    editFaults.push_back(static_cast<double>(PageFaults() - faults) / kEdits);
    if (!ok) return lib.LastError();
    if (std::string failed = check(); !failed.empty()) return failed;
    editTime /= kEdits;
    reads.push_back(readTime);
    edits.push_back(editTime);
    ratios.push_back(readTime > 0 ? editTime / readTime : 0);
    return "";
  };
  for (int i = 0; i < kWarmUps; ++i)
    if (const std::string failed = iteration(); !failed.empty()) {
      state.SkipWithError(failed.c_str());
      return;
    }
  reads.clear();
  edits.clear();
  ratios.clear();
  readFaults.clear();
  editFaults.clear();
  for (auto _ : state) {
    if (const std::string failed = iteration(); !failed.empty()) {
      state.SkipWithError(failed.c_str());
      return;
    }
    state.SetIterationTime(edits.back());
  }
  state.counters["ratio"] = bench::Median(ratios);
  state.counters["edit_ms"] = bench::Median(edits) * 1e3;
  state.counters["read_ms"] = bench::Median(reads) * 1e3;
  // Pages taken from the system again, per edit and per read (the median over the iterations).
  state.counters["edit_faults"] = bench::Median(editFaults);
  state.counters["read_faults"] = bench::Median(readFaults);
  state.counters["bytes"] = static_cast<double>(bytes.size);
}

std::vector<std::string> LibraryPaths() {
  const char *named = std::getenv("CORVANE_BENCH_LIBRARIES");
  std::vector<std::string> paths;
  std::string list = named && *named ? named : CORVANE_LIBRARY_FILE;
  for (size_t from = 0; from <= list.size();) {
    const size_t end = std::min(list.find(':', from), list.size());
    if (end > from) paths.push_back(list.substr(from, end - from));
    from = end + 1;
  }
  return paths;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::unique_ptr<Library>> libraries;
  for (const std::string &path : LibraryPaths()) {
    auto lib = std::make_unique<Library>();
    if (!lib->Open(path)) {
      std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), dlerror());
      return 1;
    }
    libraries.push_back(std::move(lib));
  }
  static constexpr std::pair<Kind, const char *> kKinds[] = {
      {Kind::Field, "field"},
      {Kind::NewRecord, "new_record"},
      {Kind::ImageData, "image_data"},
      {Kind::Deletion, "deletion"}};
  for (Encoding encoding : {Encoding::Traditional, Encoding::Xml})
    for (int records : {1000, 10000, 100000})
      for (const auto &[kind, kindName] : kKinds)
        for (size_t l = 0; l < libraries.size(); ++l) {
          std::string name = std::string("BM_EditBesideRead/") + (encoding == Encoding::Xml ? "xml" : "traditional") +
                             "/" + kindName + "/" + std::to_string(records);
          if (libraries.size() > 1) name += "/library:" + std::to_string(l);
          // Fewer iterations where a read takes long: the figure is a median over them.
          const int iterations = records >= 100000 ? (encoding == Encoding::Xml ? 5 : 9) : records >= 10000 ? 21 : 51;
          const Case c{libraries[l].get(), encoding, kind, records};
          benchmark::RegisterBenchmark(name.c_str(), BM_EditBesideRead, c)
              ->UseManualTime()
              ->Iterations(iterations)
              ->Unit(benchmark::kMillisecond);
        }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
