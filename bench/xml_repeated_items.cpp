// One XML edit on a document that repeats an item N and 10N times (attributes on the element the edit fills,
// Type-1 records, the vector representations new signature data replaces), beside pugixml's parse of the same
// bytes. Each iteration reads the document (untimed), then times the edit and, in turn first or second, the bare
// parse of a copy made outside the timing; "ratio" is the edit's processor time over the parse's in the same
// iteration (the median). An edit whose cost grows with the document keeps its ratio from N to 10N; one that
// grows with the square of the count multiplies it by about ten. Every iteration checks the edit's answer and
// the value it wrote, and fails otherwise.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <functional>
#include <string>
#include <vector>

#include "corvane.h"
#include "interleaved.h"
#include "xml/xml_builder.h"
#include "xml/xml_repeated_items.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace xmltest;

// The options the reader parses with.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_fragment |
                                   pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype;

struct EditCase {
  std::function<std::string(int)> document;  // of the count
  std::function<int32_t()> edit;
  int32_t answer;
  std::function<bool()> wrote;  // the value the edit wrote reads back
};

void EditBesideParse(benchmark::State &state, const EditCase &c) {
  SetCorvaneErrorReportMode(0);
  const int count = static_cast<int>(state.range(0));
  const std::string xml = c.document(count);
  const Bytes bytes(xml.begin(), xml.end());
  Bytes copy;
  pugi::xml_document doc;
  std::vector<double> edits, parses, ratios;
  bool editFirst = true;
  for (auto _ : state) {
    if (ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())) != 1) {
      state.SkipWithError(ReadCorvaneLastErrorMessage());
      return;
    }
    copy = bytes;
    doc.reset();
    int32_t answer = 0;
    bool parsed = true;
    const auto edit = [&] { answer = c.edit(); };
    const auto parse = [&] { parsed = doc.load_buffer_inplace(copy.data(), copy.size(), kParseOptions, pugi::encoding_utf8); };
    double t = 0, base = 0;
    if (editFirst) {
      t = bench::Seconds(edit);
      base = bench::Seconds(parse);
    } else {
      base = bench::Seconds(parse);
      t = bench::Seconds(edit);
    }
    editFirst = !editFirst;
    if (answer != c.answer || !c.wrote() || !parsed) {
      state.SkipWithError(("the edit answered " + std::to_string(answer) + " (" + ReadCorvaneLastErrorMessage() +
                           "), or its value did not read back, or pugixml did not parse")
                              .c_str());
      return;
    }
    state.SetIterationTime(t);
    edits.push_back(t);
    parses.push_back(base);
    ratios.push_back(base > 0 ? t / base : 0);
  }
  state.counters["ratio"] = bench::Median(ratios);
  state.counters["edit_ms"] = bench::Median(edits) * 1e3;
  state.counters["parse_ms"] = bench::Median(parses) * 1e3;
  state.counters["input_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

bool Reads(int type, int idc, int field, const char *value) {
  const char *p = ReadRecordTxtField(type, idc, field, "");
  return p && std::string(p) == value;
}

// The Type-2 date holding N attributes "pK:nil" (no nil attribute: its prefix is bound nowhere), "xsi:nil"
// (each one goes), or N / 2 declarations "xmlns:pI" and then N / 2 attributes "pI:nil" (each nil goes).
void DateEdit(benchmark::State &state, Shape shape) {
  EditBesideParse(state, {[shape](int n) { return Transaction(1, MakeAttributes(shape, n).text); },
                          [] { return InsertRecordTxtField(2, 1, 4, "", "2021-02-02"); }, 1,
                          [] { return Reads(2, 1, 4, "2021-02-02"); }});
}
void BM_XmlEditDateUnboundNils(benchmark::State &state) { DateEdit(state, Shape::UnboundPrefix); }
void BM_XmlEditDateNils(benchmark::State &state) { DateEdit(state, Shape::Nil); }
void BM_XmlEditDateDeclaredNils(benchmark::State &state) { DateEdit(state, Shape::DeclaredThenNil); }
BENCHMARK(BM_XmlEditDateUnboundNils)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlEditDateNils)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlEditDateDeclaredNils)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The summary's record count holding N attributes "pK:nil": a deletion lowers it.
void BM_XmlDeleteCountOfUnboundNils(benchmark::State &state) {
  EditBesideParse(state, {[](int n) { return Transaction(1, "", MakeAttributes(Shape::UnboundPrefix, n).text); },
                          [] { return DeleteRecord(2, 1); }, 1, [] { return ReadNumberOfRecords(14) == 1; }});
}
BENCHMARK(BM_XmlDeleteCountOfUnboundNils)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The Type-14 line length holding N attributes "pK:nil": new image data sets it.
void BM_XmlImageLengthOfUnboundNils(benchmark::State &state) {
  EditBesideParse(state, {[](int n) { return Transaction(1, "", "", MakeAttributes(Shape::UnboundPrefix, n).text); },
                          [] { return PutImage(2, 8, 2); }, 2, [] { return Reads(14, 2, 6, "8"); }});
}
BENCHMARK(BM_XmlImageLengthOfUnboundNils)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The Type-1 record N times: a Type-1 text edit writes every one.
void BM_XmlEditManyType1Records(benchmark::State &state) {
  EditBesideParse(state, {[](int n) { return Transaction(n); }, [] { return InsertRecordTxtField(1, 0, 9, "", "TCN-NEW"); },
                          1, [] { return Reads(1, 0, 9, "TCN-NEW"); }});
}
BENCHMARK(BM_XmlEditManyType1Records)->Arg(300)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same, each TCN element holding an attribute: the edit notes each element filled once.
void BM_XmlEditManyType1RecordsOfAttributedTcn(benchmark::State &state) {
  EditBesideParse(state, {[](int n) {
                            std::string xml = Transaction(n);
                            const std::string id = "<nc:IdentificationID>TCN-", attributed = "<nc:IdentificationID a=\"1\">TCN-";
                            for (size_t at = xml.find(id); at != std::string::npos; at = xml.find(id, at + attributed.size()))
                              xml.replace(at, id.size(), attributed);
                            return xml;
                          },
                          [] { return InsertRecordTxtField(1, 0, 9, "", "TCN-NEW"); }, 1,
                          [] { return Reads(1, 0, 9, "TCN-NEW"); }});
}
BENCHMARK(BM_XmlEditManyType1RecordsOfAttributedTcn)->Arg(3000)->Arg(30000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A signature image of N other elements and N vector representations: new data replaces the representations.
void BM_XmlSignatureDataOverRepresentations(benchmark::State &state) {
  EditBesideParse(state, {[](int n) { return SignatureTransaction(n); }, [] { return PutSignature(); }, 3,
                          [] { return ReadSizeOfRecordBinaryField(8, 3) == 16; }});
}
BENCHMARK(BM_XmlSignatureDataOverRepresentations)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
