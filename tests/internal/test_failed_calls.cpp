// A call that fails on an allocation, at any point, leaves everything as it was: the held transaction, its bytes
// at the same address, the binary data and the handles handed out, the pictures drawn, and the answers of the
// calls after it. Each kind of call runs in a child process with the k-th allocation made to fail, for every k
// until the call succeeds.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "bitmap.h"
#include "common/capi_helpers.h"
#include "common/clock_text.h"
#include "common/nist_builder.h"
#include "common/process_memory.h"
#include "corvane.h"
#include "engine.h"

using namespace nisttest;

namespace {

std::string Grey(int count, int seed) {
  std::string grey;
  for (int i = 0; i < count; ++i) grey += static_cast<char>(30 + (i * 7 + seed) % 190);
  return grey;
}

// A raw grey Type-14 picture, and a Type-9 record in the standard format with one core drawn over the image of
// its IDC.
std::string Type14(int idc, int width, int height) {
  return TaggedRecordWithData(14,
                              {{2, std::to_string(idc)}, {6, std::to_string(width)}, {7, std::to_string(height)},
                               {8, "1"}, {9, "500"}, {10, "500"}, {11, "NONE"}},
                              Grey(width * height, idc));
}
std::string Type9(int idc) { return TaggedRecord(9, {{2, std::to_string(idc)}, {3, "0"}, {4, "S"}, {8, "01000200"}}); }

// Two Type-2 records, three pictures (the last deleted before each sweep) and two overlays. The first picture is
// large enough that the blocks its overlay leaves pooled, and the room the deletion leaves in the held block, are
// what memory kept past the transaction is handed back for.
std::string Traditional() {
  return Transaction({{2, "0", Type2("0", {{30, "DOE"}})},
                      {2, "1", Type2("1", {{30, "ROE"}})},
                      {14, "2", Type14(2, 1024, 768)},
                      {14, "3", Type14(3, 20, 12)},
                      {14, "4", Type14(4, 320, 320)},
                      {9, "2", Type9(2)},
                      {9, "3", Type9(3)}});
}

// Another transaction to read over the held one.
std::string OtherTraditional() {
  return Transaction({{2, "5", Type2("5", {{30, "POE"}, {31, "X"}})}, {14, "6", Type14(6, 8, 8)}, {9, "6", Type9(6)}});
}

std::string Path(const char *name) { return testing::TempDir() + "failed_calls_" + std::to_string(getpid()) + name; }

void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string HeldBytes() {
  const uint8_t *p = ReadNISTByteArray();
  return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(ReadSizeOfNISTByteArray())) : "<nil>";
}

// An XML transaction of two Type-2 records (the first deleted before each sweep) and a picture, made by the
// library's own editors from a new transaction.
std::string MakeXml(const std::string &name) {
  SetAnsiNistItlVersion(2011, 1);
  CreateNewNISTFile();
  InsertRecordTxtField(2, -1, 8, nullptr, "GONE");
  InsertRecordTxtField(2, -1, 8, nullptr, name.c_str());
  const std::string grey = Grey(24 * 16, 2);
  InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t *>(grey.data()),
                                    static_cast<int32_t>(grey.size()), "NONE", -1, 24, 16);
  std::string bytes = HeldBytes();
  SetAnsiNistItlVersion(2011, 0);
  return bytes;
}

struct Picture {
  int32_t answer = 0, width = 0, height = 0;
  std::string planes;
  bool operator==(const Picture &) const = default;
};

Picture Draw(int32_t type, int32_t idc) {
  Picture p;
  uint8_t *data = nullptr;
  p.answer = CreateImageFromRecordBinaryField(type, idc, &p.width, &p.height, &data);
  if (p.answer == 1 && data) p.planes.assign(reinterpret_cast<const char *>(data), 3 * size_t(p.width) * size_t(p.height));
  return p;
}

// What the host holds before the call: the bytes, a record's binary data, the handles and pictures of the records
// drawn, each address with a copy of what it showed.
struct Holdings {
  const uint8_t *bytes = nullptr;
  std::string bytesCopy;
  const uint8_t *binary = nullptr;
  std::string binaryCopy;
  struct Drawn {
    int32_t type, idc;
    void *handle;
    Picture picture;
  };
  std::vector<Drawn> drawn;
};

// The answers of the queries a host asks, one text.
std::string Answers(bool xml) {
  std::string out = HeldBytes() + "|" + LastError();
  for (int type : {1, 2, 9, 14}) {
    const int32_t n = ReadNumberOfRecords(type);
    out += "|" + std::to_string(type) + ":" + std::to_string(n);
    for (int32_t i = 1; i <= n && type != 1; ++i) {
      const int32_t idc = ReadIDCofRecord(type, i);
      out += "," + std::to_string(idc) + "=" + std::to_string(ReadSizeOfRecordBinaryField(type, idc));
      if (type == 2) out += Text(ReadRecordTxtField(2, idc, xml ? 8 : 30, nullptr));
    }
  }
  out += "|1.005:" + Text(ReadRecordTxtField(1, 0, 5, nullptr)) + "|" + Text(ReadRecordTxtField(1, 0, 8, nullptr));
  return nisttest::WithoutClock(out);
}

// The IDCs of the records the calls name, as the held transaction gives them (taken before, so that no query runs
// inside a call whose allocations fail).
int32_t gType2Idc = -1, gType14Idc = -1;

// The call's answer alone: the planes stay in the library, so that the test allocates nothing while a failure is
// armed.
int64_t Render(int32_t type, int32_t idc) {
  int32_t width = 0, height = 0;
  uint8_t *data = nullptr;
  return CreateImageFromRecordBinaryField(type, idc, &width, &height, &data);
}

// Whether an expectation failed since the test had `from` results: a child process counts its own.
bool FailedSince(int from) {
  const testing::TestResult &result = *testing::UnitTest::GetInstance()->current_test_info()->result();
  for (int i = from; i < result.total_part_count(); ++i)
    if (result.GetTestPartResult(i).failed()) return true;
  return false;
}
int ResultCount() { return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

// One kind of call: the state it starts from, the call, and the value it answers on failure.
struct Kind {
  const char *name;
  bool xmlHeld;
  std::function<int64_t()> call;
  int64_t failure = 0;
  bool pugi = false;  // XML: pugixml's allocations are failed in turn as well
  bool fault1Only = false;  // XML edits: only what fault 1 covers is checked (the bytes handed out)
  bool render = false;
};

class FailedCalls {
 public:
  explicit FailedCalls(const Kind &kind) : kind_(kind) {}
  const Holdings &Held() const { return h_; }

  // Reads the held transaction, deletes a record, takes the bytes, a binary field, handles and pictures.
  void Hold() {
    SetCorvaneErrorReportMode(0);
    if (kind_.xmlHeld) {
      ASSERT_EQ(Read(xml_), 1) << LastError();
      ASSERT_EQ(DeleteRecord(2, ReadIDCofRecord(2, 1)), 1) << LastError();
    } else {
      SetAnsiNistItlVersion(2011, 0);
      ASSERT_EQ(Read(traditional_), 1) << LastError();
      ASSERT_EQ(DeleteRecord(14, 4), 1) << LastError();
    }
    h_ = {};
    h_.bytes = ReadNISTByteArray();
    h_.bytesCopy = HeldBytes();
    const int32_t imageIdc = ReadIDCofRecord(14, 1);
    h_.binary = ReadRecordBinaryField(14, imageIdc);
    ASSERT_NE(h_.binary, nullptr);
    h_.binaryCopy.assign(reinterpret_cast<const char *>(h_.binary), size_t(ReadSizeOfRecordBinaryField(14, imageIdc)));
    std::vector<std::pair<int32_t, int32_t>> shown = {{14, imageIdc}};
    if (!kind_.xmlHeld) shown.push_back({9, 2});  // the overlay
    for (auto [type, idc] : shown) {
      void *handle = CreateHBITMAPfromRecordBinaryField(type, idc);
      ASSERT_NE(handle, nullptr) << type;
      h_.drawn.push_back({type, idc, handle, Draw(type, idc)});
      ASSERT_GT(h_.drawn.back().picture.width, 0) << type;
    }
    answers_ = Answers(kind_.xmlHeld);
    letGo_ = corvane::NIST.Memory_Let_Go;
    pooled_ = corvane::PooledBitmapBlockBytes();
    pictures_ = corvane::BitmapBlockBytes();
    gType2Idc = ReadIDCofRecord(2, 1);
    gType14Idc = imageIdc;
  }

  // The call and the answers after it, without a failure: what each later success must give.
  void Reference() {
    Hold();
    referenceAnswer_ = kind_.call();
    referenceMessage_ = LastError();
    referenceAfter_ = Answers(kind_.xmlHeld);
  }

  // After a failure: nothing the host holds moved or changed, and every query answers as before.
  void ExpectUnchanged(int64_t answer, const std::string &at) {
    EXPECT_EQ(answer, kind_.failure) << at;
    const std::string message = LastError();
    EXPECT_TRUE(message.rfind("Error: internal failure: ", 0) == 0 || message.rfind("Error: malloc for", 0) == 0)
        << at << ": " << message;
    // The blocks handed out are read where they were, before any call could make them again.
    EXPECT_EQ(std::memcmp(h_.bytes, h_.bytesCopy.data(), h_.bytesCopy.size()), 0) << at;
    if (kind_.fault1Only) return;
    // Nothing was counted as let go, nor a pooled pixel block freed. A render failing part way may keep what it
    // drew (the image under an overlay, drawn whole; a picture drawn in part, drawn again when next asked for).
    EXPECT_EQ(corvane::NIST.Memory_Let_Go, letGo_) << at;
    if (kind_.render) {
      EXPECT_GE(corvane::BitmapBlockBytes(), pictures_) << at;
    } else {
      EXPECT_EQ(corvane::PooledBitmapBlockBytes(), pooled_) << at;
    }
    EXPECT_EQ(std::memcmp(h_.binary, h_.binaryCopy.data(), h_.binaryCopy.size()), 0) << at;
    for (const Holdings::Drawn &d : h_.drawn)
      EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(d.type, d.idc), d.handle) << at << " handle " << d.type;
    EXPECT_EQ(ReadNISTByteArray(), h_.bytes) << at;
    EXPECT_EQ(ReadRecordBinaryField(14, ReadIDCofRecord(14, 1)), h_.binary) << at;
    for (const Holdings::Drawn &d : h_.drawn) EXPECT_TRUE(Draw(d.type, d.idc) == d.picture) << at << " picture " << d.type;
    EXPECT_EQ(Answers(kind_.xmlHeld), answers_) << at;
  }

  // The call succeeded: it answers and leaves what it does without a failure before it.
  void ExpectAsReference(int64_t answer, const std::string &at) {
    EXPECT_EQ(answer, referenceAnswer_) << at;
    EXPECT_EQ(LastError(), referenceMessage_) << at;
    EXPECT_EQ(Answers(kind_.xmlHeld), referenceAfter_) << at;
  }

  // Fails the k-th allocation for every k (evenly spaced past the first few hundred) until the call succeeds.
  void Sweep(bool pugi) {
    Hold();
    if (FailedSince(from_)) return;
    int64_t failures = 0;
    for (int64_t k = 0;; k += k < kEveryPointUpTo ? 1 : kStride) {
      const std::string at = std::string(kind_.name) + (pugi ? " pugixml" : "") + " k=" + std::to_string(k);
      pugi ? allochook::FailPugiAfter(k) : allochook::FailAfter(k);
      const int64_t answer = kind_.call();
      const bool fired = pugi ? allochook::PugiFired() : allochook::Fired();
      allochook::Disarm();
      allochook::FailPugiAfter(-1);
      // A new record of IDC 0 answers 0 as a failure does, with "OK. No error".
      if (answer == kind_.failure && fired && LastError() != kOk) {
        ++failures;
        ExpectUnchanged(answer, at);
        if (FailedSince(from_)) return;
        if (kind_.fault1Only) Hold();  // an XML edit may have changed the document: each point starts afresh
        if (FailedSince(from_)) return;
        continue;
      }
      // A success, whether the failure was met (and overcome) or the call needed fewer allocations.
      ExpectAsReference(answer, at);
      if (FailedSince(from_) || !fired) break;
      Hold();
      if (FailedSince(from_)) return;
    }
    if (!pugi) {
      EXPECT_GT(failures, 0) << kind_.name;
    }
    std::printf("  %s%s: %lld failures\n", kind_.name, pugi ? " (pugixml)" : "", static_cast<long long>(failures));
  }

  static constexpr int64_t kEveryPointUpTo = 300;
#if defined(CORVANE_TEST_ASAN)
  static constexpr int64_t kStride = 97;
#else
  static constexpr int64_t kStride = 13;
#endif

  std::string traditional_, xml_;
  int from_ = 0;  // the test's results before the child's

 private:
  const Kind &kind_;
  Holdings h_;
  std::string answers_;
  int64_t letGo_ = 0;
  size_t pooled_ = 0, pictures_ = 0;
  int64_t referenceAnswer_ = 0;
  std::string referenceMessage_, referenceAfter_;
};

// Runs the sweep of one kind in a child process; the child's failures come back as its status and output.
void SweepInChild(const Kind &kind, const std::string &traditional, const std::string &xml) {
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool failed = true;
    try {
      FailedCalls calls(kind);
      calls.traditional_ = traditional;
      calls.xml_ = xml;
      calls.from_ = ResultCount();
      calls.Reference();
      calls.Sweep(false);
      if (kind.pugi && !FailedSince(calls.from_)) calls.Sweep(true);
      failed = FailedSince(calls.from_);
    } catch (const std::exception &ex) {
      std::fprintf(stderr, "%s: %s thrown to the test\n", kind.name, ex.what());
    }
    fflush(nullptr);
    _exit(failed ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << kind.name << ": the child failed (status " << status << "; its failures are printed above)";
}

}  // namespace

TEST(FailedCalls, EveryAllocationFailureLeavesEverythingAsItWas) {
  const std::string traditional = Traditional(), other = OtherTraditional();
  SetCorvaneErrorReportMode(0);
  const std::string xml = MakeXml("HELD"), otherXml = MakeXml("OTHER");
  ASSERT_NE(xml, "<nil>");
  const std::string traditionalFile = Path(".an2"), xmlFile = Path(".xml");
  WriteFile(traditionalFile, other);
  WriteFile(xmlFile, otherXml);
  const std::string sample = TestData("traditional/type-9-10-14.an2");
  ASSERT_TRUE(HaveTestData("traditional/type-9-10-14.an2")) << sample;
  const std::string xmlSample = TestData("xml/Sample-MPS-INT-ITransaction.xml");
  ASSERT_TRUE(HaveTestData("xml/Sample-MPS-INT-ITransaction.xml")) << xmlSample;
  const std::string grey = Grey(10 * 6, 9);
  const auto *greyData = reinterpret_cast<const uint8_t *>(grey.data());
  const auto read = [](const std::string &bytes) {
    return [copy = std::vector<uint8_t>(bytes.begin(), bytes.end())] {
      return int64_t{ReadNISTFromMemory(copy.data(), static_cast<int32_t>(copy.size()))};
    };
  };
  const auto readFile = [](const std::string &path) { return [path] { return int64_t{ReadNISTFromFile(path.c_str())}; }; };

  const std::vector<Kind> kinds = {
      // Reads over a traditional transaction.
      {"read from memory", false, read(other)},
      {"read from a file", false, readFile(traditionalFile)},
      {"read of a sample file", false, readFile(sample)},
      {"XML read from memory over a traditional transaction", false, read(otherXml), 0, true},
      {"XML read from a file over a traditional transaction", false, readFile(xmlFile), 0, true},
      {"read of an XML sample file", false, readFile(xmlSample), 0, true},
      // A new transaction, and each kind of traditional edit.
      {"new transaction", false, [] { return int64_t{CreateNewNISTFile()}; }},
      {"text field", false, [] { return int64_t{InsertRecordTxtField(2, 0, 30, nullptr, "LONGER NAME")}; }},
      {"new text record", false, [] { return int64_t{InsertRecordTxtField(2, -1, 30, nullptr, "NEW")}; }},
      {"Type-1 field", false, [] { return int64_t{InsertRecordTxtField(1, -1, 8, nullptr, "ORIGIN")}; }},
      {"new image record", false,
       [greyData] { return int64_t{InsertRecordBinaryFieldFromMemory(14, -1, greyData, 60, "NONE", -1, 10, 6)}; }},
      {"image data", false,
       [greyData] { return int64_t{InsertRecordBinaryFieldFromMemory(14, 3, greyData, 60, "NONE", -1, 10, 6)}; }},
      {"deletion", false, [] { return int64_t{DeleteRecord(14, 3)}; }},
      // Renders of a record and of an overlay not drawn yet.
      {"render", false, [] { return Render(14, 3); }, 0, false, false, true},
      {"overlay", false, [] { return Render(9, 3); }, 0, false, false, true},
      // Over an XML transaction: reads, a new transaction, and the edits (as far as the blocks handed out go).
      {"traditional read over an XML transaction", true, read(other)},
      {"XML read over an XML transaction", true, read(otherXml), 0, true},
      {"new XML transaction", true, [] { return int64_t{CreateNewNISTFile()}; }, 0, true},
      {"XML text field", true, [] { return int64_t{InsertRecordTxtField(2, gType2Idc, 8, nullptr, "LONGER")}; },
       0, true},
      {"XML new text record", true, [] { return int64_t{InsertRecordTxtField(2, -1, 8, nullptr, "NEW")}; }, 0, true},
      {"XML image data", true,
       [greyData] {
         return int64_t{InsertRecordBinaryFieldFromMemory(14, gType14Idc, greyData, 60, "NONE", -1, 10, 6)};
       },
       0, true},
      {"XML deletion", true, [] { return int64_t{DeleteRecord(14, gType14Idc)}; }, 0, true},
  };
  for (const Kind &kind : kinds) {
    SCOPED_TRACE(kind.name);
    SweepInChild(kind, traditional, xml);
  }
  std::remove(traditionalFile.c_str());
  std::remove(xmlFile.c_str());
}

// The same with no injector: a lawful transaction of 400,000 Type-2 records read from memory while the address
// space is limited some tens of MiB above what the process holds.
TEST(FailedCalls, ReadOutOfAddressSpaceKeepsTheBlocksHandedOut) {
#if defined(CORVANE_TEST_ASAN)
  GTEST_SKIP() << "the sanitizer reserves its shadow memory in the address space";
#else
  std::vector<Record> records;
  records.reserve(400000);
  for (int i = 0; i < 400000; ++i) records.push_back({2, std::to_string(i), Type2(std::to_string(i), {{30, "DOE"}})});
  const std::string large = Transaction(records);
  records = {};
  ASSERT_GT(large.size(), size_t{12} << 20);
  const std::vector<uint8_t> host(large.begin(), large.end());
  const Kind kind{"read", false, [] { return int64_t{0}; }};

  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool failed = true;
    FailedCalls calls(kind);
    calls.traditional_ = Traditional();
    calls.from_ = ResultCount();
    calls.Hold();
    const Holdings &h = calls.Held();
    rlimit before{};
    getrlimit(RLIMIT_AS, &before);
    const int64_t held = StatusKiB("VmSize") * 1024;
    rlimit limited = before;
    limited.rlim_cur = static_cast<rlim_t>(held + (int64_t{64} << 20));
    if (held > 0 && setrlimit(RLIMIT_AS, &limited) == 0) {
      const int32_t r = ReadNISTFromMemory(host.data(), static_cast<int32_t>(host.size()));
      const std::string message = LastError();
      setrlimit(RLIMIT_AS, &before);
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(message.rfind("Error: internal failure: ", 0) == 0 || message.rfind("Error: malloc for", 0) == 0)
          << message;
      EXPECT_EQ(std::memcmp(h.bytes, h.bytesCopy.data(), h.bytesCopy.size()), 0);
      EXPECT_EQ(std::memcmp(h.binary, h.binaryCopy.data(), h.binaryCopy.size()), 0);
      EXPECT_EQ(ReadNISTByteArray(), h.bytes);
      EXPECT_EQ(ReadRecordBinaryField(14, 2), h.binary);
      for (const Holdings::Drawn &d : h.drawn) EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(d.type, d.idc), d.handle);
      // With the limit gone the same read succeeds.
      EXPECT_EQ(ReadNISTFromMemory(host.data(), static_cast<int32_t>(host.size())), 1) << LastError();
      EXPECT_EQ(ReadNumberOfRecords(2), 400000);
      failed = FailedSince(calls.from_);
    } else {
      std::fprintf(stderr, "the address space could not be limited\n");
    }
    fflush(nullptr);
    _exit(failed ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed (status " << status << ")";
#endif
}
