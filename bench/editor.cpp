// Building a transaction field by field beside reading the transaction as it stood after each edit. Every
// edit rebuilds and decodes the whole transaction, so each edit is compared with a read of the transaction
// it leaves; "ratio" is the build's time over the time of reading every edit's result once, in the same
// iteration (the median; processor time, bench::BuildBesideRead). New image data for a record that holds a
// large text field, beside a read of the transaction.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/nist_builder.h"
#include "corvane.h"
#include "interleaved.h"

namespace {

constexpr int kFields = 200;             // insertions after the new transaction
constexpr int kEdits = kFields + 1;      // the new transaction counts as one
constexpr int kType1Fields[] = {4, 6, 7, 8, 9, 10, 13, 14};

// A value of 24 letters that differs from field to field.
std::string Value(int field) {
  std::string v(24, 'A');
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<char>('A' + (field * 7 + static_cast<int>(i) * 3) % 26);
  return v;
}

// One Type-1 record with a few more fields and one Type-2 record with the rest: 200 insertions in all.
template <class AfterEdit>
bool Build(const AfterEdit &afterEdit) {
  if (CreateNewNISTFile() != 1) return false;
  afterEdit();
  int done = 0;
  for (int f : kType1Fields) {
    if (InsertRecordTxtField(1, 0, f, "", Value(f).c_str()) != 1) return false;
    ++done;
    afterEdit();
  }
  for (int f = 3; done < kFields; ++f, ++done) {
    InsertRecordTxtField(2, f == 3 ? -1 : 0, f, "", Value(f).c_str());
    if (std::strcmp(ReadCorvaneLastErrorMessage(), "OK. No error") != 0) return false;
    afterEdit();
  }
  return true;
}

void BM_BuildBesideRead(benchmark::State &state) {
  bench::BuildBesideRead(state, [](const auto &afterEdit) { return Build(afterEdit); }, kEdits);
}
BENCHMARK(BM_BuildBesideRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

constexpr size_t kLargeField = size_t{4} << 20;
constexpr int32_t kWidth = 40, kHeight = 50;

std::string LargeFieldValue() { return Value(20) + std::string(kLargeField - 24, 'X'); }

// A Type-14 record whose comment field 14.020 holds 4 MB of letters, with 1,000 bytes of image data.
const bench::Bytes &LargeFieldTransaction() {
  static const bench::Bytes bytes = [] {
    using namespace nisttest;
    const std::string record = TaggedRecordWithData(
        14, {{2, "1"}, {3, "AGENCY"}, {4, "CASE"}, {5, "20240101"}, {6, "10"}, {7, "10"}, {8, "1"}, {9, "500"},
             {10, "500"}, {11, "NONE"}, {12, "8"}, {13, "1"}, {20, LargeFieldValue()}},
        std::string(1000, '\x55'));
    const std::string t = Transaction({{14, "1", record}});
    return bench::Bytes(t.begin(), t.end());
  }();
  return bytes;
}

bool LoadLargeField() {
  const bench::Bytes &b = LargeFieldTransaction();
  return ReadNISTFromMemory(b.data(), static_cast<int32_t>(b.size())) == 1;
}

// The record holds the new image and its line lengths, and keeps the large field whole.
bool ImageReplaced(const std::vector<uint8_t> &image) {
  auto text = [](int field) { return std::string(ReadRecordTxtField(14, 1, field, nullptr)); };
  const uint8_t *data = ReadRecordBinaryField(14, 1);
  return ReadSizeOfRecordBinaryField(14, 1) == static_cast<int32_t>(image.size()) && data &&
         std::equal(image.begin(), image.end(), data) && text(6) == std::to_string(kWidth) &&
         text(7) == std::to_string(kHeight) && text(20) == LargeFieldValue();
}

// New image data for the record with the 4 MB field, beside reading the transaction (which puts the old record
// back for the next replacement). "ratio" is the replacement's median time over the read's.
void BM_ImageDataBesideLargeField_vs_read(benchmark::State &state) {
  SetCorvaneErrorReportMode(0);
  std::vector<uint8_t> image(static_cast<size_t>(kWidth * kHeight));
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  auto replace = [&] {
    return InsertRecordBinaryFieldFromMemory(14, 1, image.data(), static_cast<int32_t>(image.size()), "NONE", 0, kWidth,
                                             kHeight) == 1;
  };
  if (!LoadLargeField() || !replace() || !ImageReplaced(image) || !LoadLargeField()) {
    state.SkipWithError("the image data was not replaced");
    return;
  }
  int32_t replaced = 0;
  bench::Interleaved(state, [&] { replaced += replace() ? 1 : 0; }, [&] { LoadLargeField(); });
  if (replaced != static_cast<int32_t>(state.iterations())) state.SkipWithError("a replacement failed");
  state.counters["field_bytes"] = static_cast<double>(kLargeField);
}
BENCHMARK(BM_ImageDataBesideLargeField_vs_read)->UseManualTime()->Unit(benchmark::kMillisecond);

// A Type-9 record whose one standard-format minutia "1 US 01000100090 US 5 US A" is followed by `items` one-digit
// items (2 bytes each), as a transaction.
bench::Bytes Type9ManyItems(int items) {
  using namespace nisttest;
  std::string minutia = std::string("1") + US + "01000100090" + US + "5" + US + "A";
  minutia.reserve(minutia.size() + 2 * static_cast<size_t>(items));
  for (int i = 0; i < items; ++i) {
    minutia += US;
    minutia += static_cast<char>('0' + i % 10);
  }
  const std::string t =
      Transaction({{9, "1", TaggedRecord(9, {{2, "1"}, {3, "0"}, {4, "S"}, {10, "1"}, {11, "0"}, {12, minutia}})}});
  return bench::Bytes(t.begin(), t.end());
}

// An edit of that record's field 9.011, at 64,000 and 640,000 items, beside a read of the transaction: every
// edit decodes the record again, so the ratio stays the same when the items are ten times as many.
void BM_EditType9ManyItems_vs_read(benchmark::State &state) {
  SetCorvaneErrorReportMode(0);
  const auto items = static_cast<int>(state.range(0));
  const bench::Bytes bytes = Type9ManyItems(items);
  auto load = [&] { return ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())) == 1; };
  int k = 0, edited = 0;
  auto edit = [&] {
    const char *value = ++k % 2 ? "1" : "0";
    if (InsertRecordTxtField(9, 1, 11, "", value) == 1 && std::strcmp(ReadRecordTxtField(9, 1, 11, ""), value) == 0 &&
        ReadSizeOfRecordTxtField(9, 1, 12, "") == 17 + 2 * items)
      ++edited;
  };
  if (!load()) {
    state.SkipWithError("the transaction was not read");
    return;
  }
  bench::Interleaved(state, edit, [&] { load(); });
  if (edited != static_cast<int>(state.iterations())) state.SkipWithError("an edit failed");
  state.counters["items"] = items;
}
BENCHMARK(BM_EditType9ManyItems_vs_read)->Arg(64000)->Arg(640000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Calls on small transactions without pictures, each beside a read of its transaction (the 276-byte Type-1
// sample and a new transaction of one Type-2 record; the 7 KB XML sample): an edit of field 1.009, a new
// transaction, and a read followed by the deletion of the Type-2 record. What every call pays at its end, whatever
// it did, shows here.
void BM_SmallWithoutPictures_vs_read(benchmark::State &state) {
  SetCorvaneErrorReportMode(0);
  const int kind = static_cast<int>(state.range(0));
  const bool xml = kind % 2 != 0;
  bench::Bytes bytes;
  if (xml) {
    bytes = nisttest::ReadFile(CORVANE_TESTDATA_DIR "/xml/Sample-ERR-INT-ITransaction.xml");
  } else if (kind == 4) {  // one Type-2 record to delete
    SetAnsiNistItlVersion(2011, 0);
    if (CreateNewNISTFile() == 1 && InsertRecordTxtField(2, -1, 3, "", "x") == 0) bytes = bench::HeldBytes();
  } else {
    bytes = nisttest::ReadFile(CORVANE_TESTDATA_DIR "/traditional/type-1.an2");
  }
  auto load = [&] { return ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())) == 1; };
  if (bytes.empty() || !load()) {
    state.SkipWithError("the transaction was not read");
    return;
  }
  SetAnsiNistItlVersion(2011, xml);
  int k = 0, done = 0;
  auto call = [&] {
    bool ok = false;
    if (kind < 2) {
      const char *value = ++k % 2 ? "TCN0001" : "TCN0002";
      ok = InsertRecordTxtField(1, 0, 9, "", value) == 1 && std::strcmp(ReadRecordTxtField(1, 0, 9, ""), value) == 0;
    } else if (kind < 4) {
      ok = CreateNewNISTFile() == 1 && CheckIfRecordTypeExists(2) == 0;
    } else {
      ok = load() && DeleteRecord(2, 0) == 1 && CheckIfRecordTypeExists(2) == 0;
    }
    done += ok;
  };
  bench::Interleaved(state, call, [&] { load(); });
  if (done != static_cast<int>(state.iterations())) state.SkipWithError("a call failed");
  SetAnsiNistItlVersion(2011, 0);
}
BENCHMARK(BM_SmallWithoutPictures_vs_read)
    ->ArgName("edit_new_delete_x_encoding")
    ->DenseRange(0, 5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
