// Reading XML transactions beside pugixml's parse of the same bytes alone, timed in the same iterations
// (interleaved); "ratio" is the whole read's time over the bare parse's in the same iteration (the median;
// processor time): pugixml parsing, in place and with the options the reader parses with, a copy made outside
// the timed region. Every benchmark first checks
// that the read gave what it claims to time (records, fields, decoded payloads), and fails otherwise. The
// record-heavy documents (100,000 records) run a few iterations each, so they are repeated and their figure
// is the median over the repetitions ("_median"); they also report the peak memory of one read and of one
// bare parse per input byte.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvane.h"
#include "interleaved.h"
#include "xml/xml_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace xmltest;

// What a read must have given; an empty text when it did.
using Check = std::function<std::string()>;

bool Read(const Bytes &bytes) { return ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())) == 1; }

// The options the reader parses with.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_fragment |
                                   pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype;

// A parse of the host's bytes, which needs a copy of them (for the peak memory of a parse).
void BareParse(const Bytes &bytes) {
  pugi::xml_document doc;
  benchmark::DoNotOptimize(doc.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_utf8));
}

// The parse alone: Prepare, untimed, copies the bytes and lets the last document go; Parse parses the copy in
// place.
struct InPlaceParse {
  Bytes copy;
  pugi::xml_document doc;
  void Prepare(const Bytes &bytes) {
    doc.reset();
    copy.assign(bytes.begin(), bytes.end());
  }
  bool Parse() { return doc.load_buffer_inplace(copy.data(), copy.size(), kParseOptions, pugi::encoding_utf8); }
};

long StatusKb(const char *key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}

// Peak resident memory that `work` adds, per input byte; -1 where the peak cannot be reset.
double PeakPerByte(const Bytes &bytes, const std::function<void()> &work) {
  static const Bytes kTiny = [] {
    const std::string xml = Package(Type1(ContentSummary({})));
    return Bytes(xml.begin(), xml.end());
  }();
  Read(kTiny);  // the held transaction let go
  malloc_trim(0);
  std::ofstream reset("/proc/self/clear_refs");
  if (!(reset << "5" << std::flush)) return -1;
  const long before = StatusKb("VmRSS:");
  work();
  const long peak = StatusKb("VmHWM:");
  return before < 0 || peak < 0 ? -1 : static_cast<double>(peak - before) * 1024.0 / static_cast<double>(bytes.size());
}

void ReadBesideParse(benchmark::State &state, const Bytes &bytes, const Check &check, bool memory = false) {
  SetCorvaneErrorReportMode(0);
  if (bytes.empty()) {
    state.SkipWithError("sample transaction not present");
    return;
  }
  if (!Read(bytes)) {
    state.SkipWithError(ReadCorvaneLastErrorMessage());
    return;
  }
  if (const std::string failed = check(); !failed.empty()) {
    state.SkipWithError(failed.c_str());
    return;
  }
  auto inPlace = std::make_unique<InPlaceParse>();
  inPlace->Prepare(bytes);
  if (!inPlace->Parse()) {
    state.SkipWithError("pugixml does not parse the transaction");
    return;
  }
  bench::Interleaved(
      state, [&] { benchmark::DoNotOptimize(Read(bytes)); }, [&] { benchmark::DoNotOptimize(inPlace->Parse()); },
      [&] { inPlace->Prepare(bytes); });
  inPlace.reset();  // its copy and document, before the peaks are measured
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  if (const std::string failed = check(); !failed.empty()) state.SkipWithError(failed.c_str());
  if (!memory) return;
  const double parse = PeakPerByte(bytes, [&] { BareParse(bytes); });
  const double read = PeakPerByte(bytes, [&] { Read(bytes); });
  state.counters["peak_bytes_per_input_byte"] = read;
  state.counters["parse_peak_bytes_per_input_byte"] = parse;
  state.counters["input_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
  if (const std::string failed = check(); !failed.empty()) state.SkipWithError(failed.c_str());
}

Bytes AsBytes(const std::string &xml) { return Bytes(xml.begin(), xml.end()); }

std::string Expect(const std::string &what, const std::string &got, const std::string &wanted) {
  return got == wanted ? std::string() : what + ": read " + got + ", expected " + wanted;
}

Check RecordsAndField(int type, int count, int idc, int field, std::string value) {
  return [=] {
    if (std::string f = Expect("records", std::to_string(ReadNumberOfRecords(type)), std::to_string(count)); !f.empty())
      return f;
    return Expect("field", Field(type, idc, field), value);
  };
}

Bytes Sample(const char *name) {
  std::ifstream in(std::string(CORVANE_TESTDATA_DIR) + "/xml/" + name, std::ios::binary);
  return in ? Bytes(std::istreambuf_iterator<char>(in), {}) : Bytes();
}

// A Type-2 record of the INT-I profile's shape: metadata, activity, offence and subject, with `k` in its texts.
std::string IntIType2(const std::string &idc, int k) {
  const std::string n = std::to_string(k);
  const std::string address =
      El("nc:LocationAddress", El("nc:StructuredAddress", {El("nc:LocationCityName", "Lyon" + n),
                                                           El("nc:LocationCountryISO3166Alpha3Code", "FRA"),
                                                           El("nc:LocationPostalCode", "6900" + n)}));
  return Type2(
      idc,
      El("int-i:RecordMetadata",
         {El("int-i:RecordCreationDate", El("nc:Date", "2020-01-0" + std::to_string(k % 9 + 1))),
          El("int-i:MiscellaneousIdentification",
             {El("int-i:NationalCaseIdentifier", {El("int-i:LocationCountryISO3166Alpha3Code", "FRA"), Id("C" + n)}),
              El("int-i:InterpolReferenceNumber", "2020/" + n)}),
          El("int-i:ContactInformation", {El("nc:OrganizationName", "Bureau " + n), El("nc:PersonFullName", "Officer " + n)})}) +
          El("int-i:RecordOffence", {El("int-i:OffenceDescriptionCode", "0" + n), El("int-i:ArrestLocation", address),
                                     El("int-i:OffenceDescriptionText", "Description of offence " + n)}) +
          El("int-i:RecordSubject",
             {El("int-i:PersonName", {El("nc:PersonGivenName", "JOHN" + n), El("nc:PersonSurName", "DOE" + n)}),
              El("nc:PersonBirthDate", El("nc:Date", "1970-01-01")), El("nc:PersonBirthLocation", address),
              El("nc:PersonCitizenshipISO3166Alpha3Code", "FRA"), El("int-i:PersonSexCode", "M")}));
}

// A small INT-I style transaction: Type-1, `type2s` Type-2 records and two small fingerprint records.
Bytes IntITransaction(int type2s) {
  std::vector<Summary> summary;
  std::string records;
  for (int k = 1; k <= type2s; ++k) {
    summary.push_back({2, std::to_string(k)});
    records += "\n<!-- descriptive record " + std::to_string(k) + " -->\n" + IntIType2(std::to_string(k), k);
  }
  for (int k = type2s + 1; k <= type2s + 2; ++k) {
    summary.push_back({14, std::to_string(k)});
    records += Record("itl:PackageFingerprintImageRecord", 14, std::to_string(k),
                      El("biom:FingerImpressionImage",
                         {El("nc:BinaryBase64Object", Base64(Bytes(300, static_cast<uint8_t>(k)))),
                          El("biom:ImageHorizontalLineLengthPixelQuantity", "500"),
                          El("biom:ImageVerticalLineLengthPixelQuantity", "500"),
                          El("biom:FingerImpressionImagePosition", El("biom:FingerPositionCode", std::to_string(k)))}));
  }
  const std::string transaction =
      El("biom:TransactionMajorVersionValue", "05") + El("biom:TransactionMinorVersionValue", "00") +
      ContentSummary(summary) + El("biom:TransactionDate", El("nc:Date", "2020-02-02")) +
      El("int-i:TransactionDestinationOrganization", {El("nc:OrganizationIdentification", Id("DEST")),
                                                      El("nc:OrganizationName", "Destination")}) +
      El("int-i:TransactionOriginatingOrganization", {El("nc:OrganizationIdentification", Id("ORIG")),
                                                      El("nc:OrganizationName", "Origin")}) +
      El("biom:TransactionControlIdentification", Id("TCN-1")) + El("int-i:TransactionCategoryCode", "CPS");
  return AsBytes(Package(Type1(transaction) + records));
}

// `n` Type-2 records, each holding a name, a birth date and a sex code.
Bytes SmallType2Records(int n) {
  std::vector<Summary> summary;
  std::string records;
  for (int k = 1; k <= n; ++k) {
    summary.push_back({2, std::to_string(k)});
    records += Type2(std::to_string(k),
                     El("int-i:RecordSubject", {El("int-i:PersonName", {El("nc:PersonGivenName", "JOHN"),
                                                                        El("nc:PersonSurName", "DOE" + std::to_string(k))}),
                                                El("nc:PersonBirthDate", El("nc:Date", "1970-01-01")),
                                                El("int-i:PersonSexCode", "M")}));
  }
  return AsBytes(Package(Type1(ContentSummary(summary)) + records));
}

// How the content summary lists the records.
enum class Listed { InDocumentOrder, Reversed, ByType };

// `n` records spread over every type but Type 1 in turn, each with its category and IDC alone, all listed in
// the content summary: in document order, in reverse, or grouped by type (each type's records in order).
Bytes EveryTypeRecords(int n, Listed listed = Listed::InDocumentOrder) {
  static constexpr std::pair<int, const char *> kTypes[] = {
      {2, "itl:PackageDescriptiveTextRecord"},          {3, "itl:PackageLowResolutionGrayscaleImageRecord"},
      {4, "itl:PackageHighResolutionGrayscaleImageRecord"}, {5, "itl:PackageLowResolutionBinaryImageRecord"},
      {6, "itl:PackageHighResolutionBinaryImageRecord"}, {7, "itl:PackageUserDefinedImageRecord"},
      {8, "itl:PackageSignatureImageRecord"},            {9, "itl:PackageMinutiaeRecord"},
      {10, "itl:PackageFacialAndSMTImageRecord"},        {11, "itl:PackageVoiceDataRecord"},
      {12, "itl:PackageForensicDentalDataRecord"},       {13, "itl:PackageLatentImageRecord"},
      {14, "itl:PackageFingerprintImageRecord"},         {15, "itl:PackagePalmprintImageRecord"},
      {16, "itl:PackageUserDefinedTestingImageRecord"},  {17, "itl:PackageIrisImageRecord"},
      {18, "itl:PackageDNARecord"},                      {19, "itl:PackagePlantarImageRecord"},
      {20, "itl:PackageSourceRepresentationRecord"},     {21, "itl:PackageAssociatedContextRecord"},
      {22, "itl:PackageNonPhotographicImageryRecord"},   {98, "itl:PackageInformationAssuranceRecord"},
      {99, "itl:PackageCBEFFBiometricDataRecord"}};
  constexpr int kTypeCount = static_cast<int>(std::size(kTypes));
  std::vector<Summary> summary;
  std::string records;
  for (int k = 1; k <= n; ++k) {
    const auto &[type, element] = kTypes[(k - 1) % kTypeCount];
    summary.push_back({type, std::to_string(k)});
    records += Record(element, type, std::to_string(k));
  }
  if (listed == Listed::Reversed) std::reverse(summary.begin(), summary.end());
  if (listed == Listed::ByType)
    std::stable_sort(summary.begin(), summary.end(), [](const Summary &a, const Summary &b) { return a.type < b.type; });
  return AsBytes(Package(Type1(ContentSummary(summary)) + records));
}

Bytes EmptyType9Records(int n) {
  std::string records;
  records.reserve(static_cast<size_t>(n) * 28);
  for (int k = 0; k < n; ++k) records += "<itl:PackageMinutiaeRecord/>";
  return AsBytes(Package(Type1(ContentSummary({})) + records));
}

// Type 1, Type 2 and four fingerprint records of 3 MB each, their base64 broken into lines of 76.
constexpr int kLargeImageBytes = 3 << 20;
Bytes ImageBytes(int k) {
  Bytes image(kLargeImageBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 131 + static_cast<size_t>(k));
  return image;
}
Bytes LargeTransaction() {
  std::string records = Type1(ContentSummary({{2, "0"}, {14, "1"}, {14, "2"}, {14, "3"}, {14, "4"}})) +
                        Type2("0", El("int-i:RecordSubject", El("int-i:PersonSexCode", "F")));
  for (int k = 1; k <= 4; ++k) {
    const std::string text = Base64(ImageBytes(k));
    std::string lines;
    lines.reserve(text.size() + text.size() / 38);
    for (size_t i = 0; i < text.size(); i += 76) lines += text.substr(i, 76) + "\n";
    records += Record("itl:PackageFingerprintImageRecord", 14, std::to_string(k),
                      El("biom:FingerImpressionImage", El("nc:BinaryBase64Object", lines)));
  }
  return AsBytes(Package(records));
}

void BM_XmlReadSampleMps(benchmark::State &state) {
  static const Bytes bytes = Sample("Sample-MPS-INT-ITransaction.xml");
  ReadBesideParse(state, bytes, [] { return ReadNumberOfRecords(2) == 1 ? "" : "no Type-2 record read"; });
}
BENCHMARK(BM_XmlReadSampleMps)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_XmlReadSampleErr(benchmark::State &state) {
  static const Bytes bytes = Sample("Sample-ERR-INT-ITransaction.xml");
  ReadBesideParse(state, bytes, [] { return ReadNumberOfRecords(2) == 1 ? "" : "no Type-2 record read"; });
}
BENCHMARK(BM_XmlReadSampleErr)->UseManualTime()->Unit(benchmark::kMicrosecond);

// INT-I style transactions of about 7 and 11 KB.
void BM_XmlReadIntI(benchmark::State &state) {
  const int type2s = static_cast<int>(state.range(0));
  const Bytes bytes = IntITransaction(type2s);
  state.counters["KB"] = static_cast<double>(bytes.size()) / 1024;
  ReadBesideParse(state, bytes, [type2s] {
    if (std::string f = RecordsAndField(2, type2s, type2s, 30, ", JOHN" + std::to_string(type2s) + ", , DOE" +
                                                                   std::to_string(type2s) + ", , , ")();
        !f.empty())
      return f;
    return Expect("payload", std::to_string(ReadSizeOfRecordBinaryField(14, type2s + 2)), "300");
  });
}
BENCHMARK(BM_XmlReadIntI)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Repetitions of the record-heavy cases, whose few iterations alone swing from run to run.
constexpr int kRecordHeavyRepetitions = 9;

void BM_XmlReadSmallType2(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const Bytes bytes = SmallType2Records(n);
  ReadBesideParse(state, bytes, RecordsAndField(2, n, n, 39, "M"), n >= 100000);
}
BENCHMARK(BM_XmlReadSmallType2)->Arg(400)->Arg(1600)->Arg(6400)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReadSmallType2)
    ->Arg(100000)
    ->Repetitions(kRecordHeavyRepetitions)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Records of every type, listed in the summary: the read checks each record against its entry.
void ReadEveryType(benchmark::State &state, Listed listed) {
  const int n = static_cast<int>(state.range(0));
  const Bytes bytes = EveryTypeRecords(n, listed);
  ReadBesideParse(state, bytes, [n] {
    if (std::string f = Expect("records of Type 99", std::to_string(ReadNumberOfRecords(99)), std::to_string(n / 23));
        !f.empty())
      return f;
    if (std::string f = Expect("IDC of the last Type-2 record", std::to_string(ReadIDCofRecord(2, ReadNumberOfRecords(2))),
                               std::to_string((ReadNumberOfRecords(2) - 1) * 23 + 1));
        !f.empty())
      return f;
    return Expect("last error", ReadCorvaneLastErrorMessage(), "OK. No error");
  });
}
void BM_XmlReadEveryTypeWithSummary(benchmark::State &state) { ReadEveryType(state, Listed::InDocumentOrder); }
BENCHMARK(BM_XmlReadEveryTypeWithSummary)->Arg(2300)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
// The summary out of document order: each record's entry is looked up.
void BM_XmlReadEveryTypeReversedSummary(benchmark::State &state) { ReadEveryType(state, Listed::Reversed); }
BENCHMARK(BM_XmlReadEveryTypeReversedSummary)->Arg(2300)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_XmlReadEveryTypeSummaryByType(benchmark::State &state) { ReadEveryType(state, Listed::ByType); }
BENCHMARK(BM_XmlReadEveryTypeSummaryByType)->Arg(2300)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_XmlReadEmptyType9(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const Bytes bytes = EmptyType9Records(n);
  ReadBesideParse(state, bytes, RecordsAndField(9, n, 1, 1, ""), true);
}
BENCHMARK(BM_XmlReadEmptyType9)
    ->Arg(100000)
    ->Repetitions(kRecordHeavyRepetitions)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_XmlReadLargeImages(benchmark::State &state) {
  static const Bytes bytes = LargeTransaction();
  ReadBesideParse(state, bytes, [] {
    for (int k = 1; k <= 4; ++k)
      if (Binary(14, k) != ImageBytes(k)) return "payload of fingerprint record " + std::to_string(k) + " not decoded";
    return std::string();
  });
}
BENCHMARK(BM_XmlReadLargeImages)->UseManualTime()->Unit(benchmark::kMillisecond);

// A field read by its name in another case of ASCII letters beside the same field read by its exact name, in the
// same iterations, 1,000 reads each: the case costs nothing. Each pair is checked to give the same value first.
void BM_XmlReadByNameAnyCase_vs_exact(benchmark::State &state) {
  struct Case {
    int type;
    const char *exact, *other;
  };
  static constexpr Case kCases[] = {{1, "TCN", "tcn"}, {2, "NAM", "nam"}, {2, "NAM", "nAm"},
                                    {9, "FQM", "fqm"}, {9, "IMP", "Imp"}, {13, "CGA", "cga"}};
  const Case &c = kCases[state.range(0)];
  state.SetLabel(std::to_string(c.type) + " " + c.other + " beside " + c.exact);
  static const Bytes bytes = Sample("Sample-MPS-INT-ITransaction.xml");
  SetCorvaneErrorReportMode(0);
  if (bytes.empty() || !Read(bytes)) {
    state.SkipWithError("sample transaction not read");
    return;
  }
  const int idc = c.type == 1 ? 0 : ReadIDCofRecord(c.type, 1);
  const char *exact = ReadRecordTxtField(c.type, idc, -1, c.exact);
  const std::string exactValue = exact ? exact : "";
  const char *other = ReadRecordTxtField(c.type, idc, -1, c.other);
  if (!exact || !other || exactValue != other) {
    state.SkipWithError("the two names do not read the same field");
    return;
  }
  constexpr int kReads = 1000;
  int64_t answered = 0;
  size_t bytesRead = 0;
  const auto reads = [&](const char *name) {
    for (int i = 0; i < kReads; ++i)
      if (const char *value = ReadRecordTxtField(c.type, idc, -1, name)) {
        ++answered;
        bytesRead += std::strlen(value);
      }
  };
  bench::Interleaved(state, [&] { reads(c.other); }, [&] { reads(c.exact); });
  const int64_t expected = 2 * static_cast<int64_t>(state.iterations()) * kReads;
  if (answered != expected || bytesRead != static_cast<size_t>(expected) * exactValue.size())
    state.SkipWithError("a read did not give the field");
}
BENCHMARK(BM_XmlReadByNameAnyCase_vs_exact)->DenseRange(0, 5)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
