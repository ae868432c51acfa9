// A host's first calls with memory running short, each in a fresh process that loads the library through
// dlopen (tests/firstuse/child/first_call.c): whatever allocation fails, once or from then on, the call answers
// its failure with a message naming it, the process goes on, and the same call made again with memory back
// answers as without the failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "common/image_makers.h"
#include "common/nist_builder.h"
#include "common/run_command.h"

namespace {

const std::string kData = CORVANE_TESTDATA_DIR;
const std::string kXml = kData + "/xml/Sample-ERR-INT-ITransaction.xml";
const std::string kTraditional = kData + "/traditional/type-1.an2";
constexpr const char *kOutOfMemory = "Error: internal failure: std::bad_alloc";

using testcmd::Outcome;

struct Case {
  const char *host;  // first_call: the C++ runtime comes with the library; first_call_cxx: loaded at start
  std::string call, transaction, warm;
  int thread;
  std::string environment = "";  // assignments put before the command
};

Outcome RunChild(const Case &c, int64_t k, int lasting) {
  std::string command = c.environment + " " + c.host + " " CORVANE_LIBRARY_PATH " " + c.call + " " + std::to_string(k) +
                        " " + std::to_string(lasting) + " " + std::to_string(c.thread);
  if (!c.transaction.empty()) command += " '" + c.transaction + "'";
  if (!c.warm.empty()) command += " '" + c.warm + "'";
  return testcmd::Run(command);
}

// The lines the child prints: "armed <answer> <n> <message>" and "again <answer> <message>".
std::string Line(const std::string &output, const char *tag) {
  const size_t at = output.find(std::string(tag) + " ");
  return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
}

struct Armed {
  int answer = -1;
  long long count = -1;  // allocations failed (made, without a failure)
  std::string message;
};

Armed ParseArmed(const std::string &output) {
  Armed a;
  const std::string line = Line(output, "armed");
  int used = 0;
  if (std::sscanf(line.c_str(), "armed %d %lld %n", &a.answer, &a.count, &used) == 2) a.message = line.substr(used);
  return a;
}

// Runs every point (in parallel) and checks each against the run without a failure.
void Sweep(const Case &c, const std::vector<int64_t> &points) {
  const Outcome clean = RunChild(c, 0, 0);
  ASSERT_EQ(clean.status, 0) << clean.output;
  const Armed expected = ParseArmed(clean.output);
  ASSERT_EQ(expected.answer, 1) << clean.output;
  const std::string again = Line(clean.output, "again");
  ASSERT_FALSE(again.empty()) << clean.output;
  std::vector<std::future<std::pair<std::string, Outcome>>> runs;
  for (const int64_t k : points)
    for (int lasting = 0; lasting <= 1; ++lasting)
      runs.push_back(std::async(std::launch::async, [&c, k, lasting] {
        return std::make_pair(std::to_string(k) + (lasting ? " from then on" : " once"), RunChild(c, k, lasting));
      }));
  for (auto &run : runs) {
    const auto [point, o] = run.get();
    SCOPED_TRACE(c.call + " " + c.host + (c.thread ? " on a new thread" : "") + ", allocation " + point);
    ASSERT_EQ(o.status, 0) << o.output;
    const Armed a = ParseArmed(o.output);
    // A call that took the failure answers 0 and names it; one that did not answers as without it.
    if (a.answer == 0) {
      EXPECT_EQ(a.message, kOutOfMemory) << o.output;
    } else {
      EXPECT_EQ(a.answer, expected.answer) << o.output;
      EXPECT_EQ(a.message, expected.message) << o.output;
    }
    EXPECT_EQ(Line(o.output, "again"), again);
  }
}

// The first few allocations, then `count` evenly spaced up to the call's last.
std::vector<int64_t> Points(const Case &c, int count) {
  const int64_t total = ParseArmed(RunChild(c, 0, 0).output).count;
  std::vector<int64_t> points{1, 2, 3, 5, 8};
  for (int i = 1; i <= count; ++i) points.push_back(8 + (total - 8) * i / count);
  return points;
}

}  // namespace

// The first read and the first new transaction, in each encoding, on the thread that loaded the library: the
// start, the dictionaries, the XML caches and the first exception thrown in the process.
TEST(FirstUse, FirstCallsShortOfMemoryFailAndLeaveTheNextAsWithout) {
  const std::vector<Case> cases = {{FIRST_CALL_PATH, "read", kXml, "", 0},
                                   {FIRST_CALL_PATH, "read", kTraditional, "", 0},
                                   {FIRST_CALL_PATH, "new_xml", "", "", 0},
                                   {FIRST_CALL_PATH, "new_traditional", "", "", 0}};
  for (const Case &c : cases) Sweep(c, Points(c, 10));
}

// A setter that starts the library answers 1 and "OK. No error" whatever the start runs short of.
TEST(FirstUse, ASetterThatStartsTheLibraryShortOfMemoryAnswersOne) {
  const Case c{FIRST_CALL_PATH, "report_mode", "", "", 0};
  for (const int64_t k : Points(c, 10))
    for (int lasting = 0; lasting <= 1; ++lasting) {
      SCOPED_TRACE(std::to_string(k) + (lasting ? " from then on" : " once"));
      const Outcome o = RunChild(c, k, lasting);
      ASSERT_EQ(o.status, 0) << o.output;
      EXPECT_EQ(Line(o.output, "armed").substr(0, 8), "armed 1 ") << o.output;
      EXPECT_EQ(ParseArmed(o.output).message, "OK. No error") << o.output;
      EXPECT_EQ(Line(o.output, "again"), "again 1 OK. No error");
    }
}

// A thread's first call, in a host that has the C++ runtime among the libraries loaded at its start (linked
// here; LD_PRELOAD does the same): its block, as the library's own thread-locals, is made with each thread, so
// the call needs nothing the loader allocates. (Where the C++ runtime comes with the library through dlopen, as in
// a Python or Mono host, its block is made at load for the loading thread only; on another thread it is made at
// the first call, and the loader ends the process when it cannot: see the preloaded host below.)
TEST(FirstUse, AThreadsFirstCallShortOfMemoryFails) {
  const std::vector<Case> cases = {{FIRST_CALL_CXX_PATH, "read", kXml, "", 1},
                                   {FIRST_CALL_CXX_PATH, "read", kTraditional, "", 1},
                                   {FIRST_CALL_CXX_PATH, "new_xml", "", "", 1},
                                   {FIRST_CALL_CXX_PATH, "new_traditional", "", "", 1}};
  for (const Case &c : cases) Sweep(c, Points(c, 6));
}

// The allocations the C library makes for itself on a thread's first XML read (registering a thread-local's
// destructor, whose failure glibc answers by ending the process): only those counted, every one failed in turn.
TEST(FirstUse, AThreadsFirstXmlReadNeedsNothingTheCLibraryAllocates) {
  const Case c{FIRST_CALL_CXX_PATH, "read", kXml, "", 1, "FAILALLOC_CALLERS=libc.so"};
  Sweep(c, {1, 2, 3, 4});
}

// The first XML read after the library has started: its reader's first walk (near the 495th allocation) sizes
// the scratch it keeps for the process's life, and a failure there must not leave it named as made.
TEST(FirstUse, AFailedFirstXmlWalkLeavesNoHalfMadeScratch) {
  const Case c{FIRST_CALL_CXX_PATH, "read", kXml, kTraditional, 0};
  std::vector<int64_t> points;
  for (int64_t k = 488; k <= 506; ++k) points.push_back(k);
  Sweep(c, points);
}

namespace {

// A traditional transaction holding a 40 x 24 picture in Type-14 record IDC 1, written to a file of the test's own.
std::string PictureTransactionFile(const nisttest::ImageBytes &picture, const std::string &compression) {
  using namespace nisttest;
  const std::string bytes = Transaction(
      {{14, "1",
        TaggedRecordWithData(14, {{2, "1"}, {3, "0"}, {4, "TEST"}, {5, "20260101"}, {6, "40"}, {7, "24"}, {8, "1"},
                                  {9, "1"}, {10, "1"}, {11, compression}, {12, "8"}, {13, "1"}},
                             std::string(picture.begin(), picture.end()))}});
  const std::string path = (testing::TempDir().empty() ? std::string("/tmp/") : testing::TempDir()) +
                           "first_use_" + compression + "_" + std::to_string(getpid()) + ".an2";
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written ? path : "";
}

std::string JpegTransactionFile() { return PictureTransactionFile(nisttest::MakeJpeg(40, 24), "JPEGB"); }

}  // namespace

// A JPEG render and a JPEG size probe on the thread that loaded the library, in a host without a C++ runtime or
// libjpeg of its own, at every allocation of the call, once and from then on: libjpeg's thread-local block, which
// the loader allocates at a thread's first use and ends the process (status 127) when it cannot, is made at load.
TEST(FirstUse, TheLoadingThreadsFirstJpegUseNeedsNothingTheLoaderAllocates) {
  const std::string file = JpegTransactionFile();
  ASSERT_FALSE(file.empty());
  for (const char *call : {"render", "probe"}) {
    const Case c{FIRST_CALL_PATH, call, file, "", 0};
    const long long total = ParseArmed(RunChild(c, 0, 0).output).count;
    ASSERT_GT(total, 0) << call;
    std::vector<int64_t> points;
    for (int64_t k = 1; k <= total + 1; ++k) points.push_back(k);
    Sweep(c, points);
  }
  std::remove(file.c_str());
}

namespace {

// The libraries the library needs that have a thread-local block the loader makes at a thread's first use of
// them, when they come with the library through dlopen (the C library's sits in each thread's first block).
constexpr const char *kDependenciesWithABlock = "libjpeg.so.62:libstdc++.so.6";

Outcome RunLoadBeside(int limitMiB) {
  const std::string command = std::string(LOAD_BESIDE_PATH) + " " LARGE_BLOCK_PATH " " CORVANE_LIBRARY_PATH " " +
                              std::to_string(limitMiB);
  return testcmd::Run(command);
}

}  // namespace

// A host that has loaded a library of its own with a 64 MiB thread-local block, which it never uses, then loads
// this one through dlopen: the load makes the blocks of this library's dependencies for the loading thread and
// leaves the host's alone, so the load costs no 64 MiB of resident memory, and under an address-space limit too
// small for that block the library still loads, where the loader would end the process (status 127).
TEST(FirstUse, TheLoadMakesTheBlocksOfTheLibrarysDependenciesOnly) {
  const Outcome o = RunLoadBeside(0);
  ASSERT_EQ(o.status, 0) << o.output;
  long long rise = -1;
  ASSERT_EQ(std::sscanf(Line(o.output, "loaded").c_str(), "loaded %lld", &rise), 1) << o.output;
  EXPECT_LT(rise, 16 << 10) << "KiB resident added by the load";
  EXPECT_NE(o.output.find("block liblarge_block.so 0\n"), std::string::npos) << o.output;
  // Every block made by the load beside the C library's, the library's own and the host's.
  std::string made;
  for (size_t at = o.output.find("block "); at != std::string::npos; at = o.output.find("block ", at + 1)) {
    char name[256];
    int done = 0;
    if (std::sscanf(o.output.c_str() + at, "block %255s %d", name, &done) != 2) continue;
    const std::string n = name;
    if (n == "libc.so.6" || n.rfind("libcorvane.so", 0) == 0 || n == "liblarge_block.so") continue;
    EXPECT_EQ(done, 1) << n << "'s block was not made at load";
    made += (made.empty() ? "" : ":") + n;
  }
  EXPECT_EQ(made, kDependenciesWithABlock);
  EXPECT_FALSE(Line(o.output, "call").empty()) << o.output;
  // The library and its dependencies need some 7 MiB of address space to load.
  for (const int limit : {16, 32, 48}) {
    SCOPED_TRACE("address space limited to " + std::to_string(limit) + " MiB more");
    const Outcome limited = RunLoadBeside(limit);
    ASSERT_EQ(limited.status, 0) << limited.output;
    EXPECT_FALSE(Line(limited.output, "loaded").empty()) << limited.output;
    EXPECT_NE(limited.output.find("block liblarge_block.so 0\n"), std::string::npos) << limited.output;
    EXPECT_FALSE(Line(limited.output, "call").empty()) << limited.output;
  }
}

// A host that loads the library through dlopen, started with the libraries that have a block named in
// LD_PRELOAD: a new thread's first read, JPEG render and JPEG size probe, with each allocation failing in turn,
// once and from then on, answer the failure and go on, since those blocks are made with each thread. Without
// them, and with them loaded through dlopen before the library, the same thread's first read ends the process
// when the loader cannot make the C++ runtime's block.
TEST(FirstUse, ANewThreadsFirstCallsWithTheLibrariesPreloadedNeedNothingTheLoaderAllocates) {
  const std::string preload = std::string("LD_PRELOAD=") + kDependenciesWithABlock;
  const std::string loadFirst = std::string("FIRST_CALL_LOAD_FIRST=") + kDependenciesWithABlock;
  for (const std::string &environment : {std::string(), loadFirst}) {
    const Outcome o = RunChild({FIRST_CALL_PATH, "read", kTraditional, "", 1, environment}, 1, 1);
    EXPECT_EQ(o.status, 127) << environment << "\n" << o.output;
    EXPECT_NE(o.output.find("cannot allocate memory for thread-local data"), std::string::npos) << o.output;
  }
  const std::string file = JpegTransactionFile();
  ASSERT_FALSE(file.empty());
  const std::vector<Case> cases = {{FIRST_CALL_PATH, "read", kTraditional, "", 1, preload},
                                   {FIRST_CALL_PATH, "render", file, "", 1, preload},
                                   {FIRST_CALL_PATH, "probe", file, "", 1, preload}};
  for (const Case &c : cases) {
    const long long total = ParseArmed(RunChild(c, 0, 0).output).count;
    ASSERT_GT(total, 0) << c.call;
    std::vector<int64_t> points;
    for (int64_t k = 1; k <= total + 1; ++k) points.push_back(k);
    Sweep(c, points);
  }
  // The XML read's allocations, the first of them each and the rest evenly spaced.
  const Case xml{FIRST_CALL_PATH, "read", kXml, "", 1, preload};
  std::vector<int64_t> points = Points(xml, 60);
  for (int64_t k = 9; k <= 64; ++k) points.push_back(k);
  Sweep(xml, points);
  std::remove(file.c_str());
}

namespace {

constexpr const char *kThreadLocalData = "cannot allocate memory for thread-local data";

struct FirstCall {
  const char *call;
  std::string transaction;
  const char *record;  // FIRST_CALL_RECORD
  bool needsLoader;    // what corvane.h says of its first call on a new thread, memory not running short
};

}  // namespace

// corvane.h's list of the first calls on a new thread that need the loader's allocation in a host that loads the
// library and its dependencies through dlopen (the C++ runtime's block, libjpeg's for JPEG), checked against the
// library: with only the loader's first allocation made to fail, each call named ends the process (status 127,
// the loader's message), and every other answers as without it, the loader having allocated nothing; each of
// those others that allocates meets an exception when memory stays short, and then ends the process too.
TEST(FirstUse, TheHeaderNamesEveryFirstCallOnANewThreadThatNeedsTheLoader) {
  const std::string wsq = kData + "/traditional/nist-type-14-tpcard.eft";
  const std::string jpeg = JpegTransactionFile();
  const std::string jpeg2000 = PictureTransactionFile(nisttest::MakeJpeg2000(40, 24), "JP2L");
  ASSERT_FALSE(jpeg.empty());
  ASSERT_FALSE(jpeg2000.empty());
  const std::vector<FirstCall> calls = {
      // Named: a read, a new transaction, an edit, a deletion, the call that makes an XML transaction's bytes,
      // and a JPEG render or size probe.
      {"read", kXml, "14 1", true},
      {"read", kTraditional, "14 1", true},
      {"new_xml", "", "14 1", true},
      {"new_traditional", "", "14 1", true},
      {"edit", kXml, "2 0", true},
      {"edit", wsq, "14 1", true},
      {"delete", kXml, "2 0", true},
      {"delete", wsq, "14 1", true},
      {"bytes", kXml, "1 0", true},
      {"bytes_size", kXml, "1 0", true},
      {"write", kXml, "1 0", true},
      {"render", jpeg, "14 1", true},
      {"probe", jpeg, "14 1", true},
      // Not named: a field, a text export, a binary field's size, a handle, a WSQ or JPEG 2000 render, and a
      // traditional transaction's bytes and write.
      {"text", kXml, "2 0", false},
      {"text", wsq, "14 1", false},
      {"export", kXml, "2 0", false},
      {"export", wsq, "14 1", false},
      {"size", wsq, "14 1", false},
      {"handle", wsq, "14 1", false},
      {"render", wsq, "14 1", false},
      {"render", jpeg2000, "14 1", false},
      {"bytes", wsq, "1 0", false},
      {"bytes_size", wsq, "1 0", false},
      {"write", wsq, "1 0", false}};
  std::vector<std::future<std::string>> runs;
  for (const FirstCall &f : calls)
    runs.push_back(std::async(std::launch::async, [&f]() -> std::string {
      const std::string record = std::string("FIRST_CALL_RECORD='") + f.record + "'";
      const Case plain{FIRST_CALL_PATH, f.call, f.transaction, "", 1, record};
      const Outcome clean = RunChild(plain, 0, 0);
      const Armed made = ParseArmed(clean.output);
      if (clean.status != 0 || made.answer != 1) return "does not answer 1 without a failure: " + clean.output;
      const Case loaderOnly{FIRST_CALL_PATH, f.call, f.transaction, "", 1, record + " FAILALLOC_CALLERS=ld-linux"};
      const Outcome o = RunChild(loaderOnly, 1, 0);
      const bool ended = o.status == 127 && o.output.find(kThreadLocalData) != std::string::npos;
      if (f.needsLoader)
        return ended ? "" : "is named, but went on when the loader's allocation failed: status " +
                                std::to_string(o.status) + "\n" + o.output;
      const Armed a = ParseArmed(o.output);
      if (o.status != 0 || a.answer != 1 || a.count != 0)
        return "is not named, but needed the loader: status " + std::to_string(o.status) + "\n" + o.output;
      if (made.count == 0) return "";
      const Outcome lasting = RunChild(plain, 1, 1);
      return lasting.status == 127 && lasting.output.find(kThreadLocalData) != std::string::npos
                 ? ""
                 : "met no exception with memory short from its first allocation: status " +
                       std::to_string(lasting.status) + "\n" + lasting.output;
    }));
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string fault = runs[i].get();
    EXPECT_TRUE(fault.empty()) << calls[i].call << " of " << calls[i].transaction << " (" << calls[i].record
                               << ") on a new thread " << fault;
  }
  std::remove(jpeg.c_str());
  std::remove(jpeg2000.c_str());
}

// The library's load (its dlopen, in a host without the C++ runtime) with each of its allocations failing in
// turn: the loader answers NULL with its message and the next load succeeds, but for those whose failure it ends
// the process for (status 127), with one of the two messages corvane.h and the README give: for the blocks of the
// two dependencies that have one, "cannot allocate memory for thread-local data"; for its table of the C++
// runtime's unique symbols, which it grows as it binds them, "out of memory" (which allocations those are was
// found by their backtraces).
TEST(FirstUse, TheLoadEndsTheProcessOnlyForTheBlocksAndTheUniqueSymbolTable) {
  const Case load{FIRST_CALL_PATH, "load", "", "", 0};
  const long long total = ParseArmed(RunChild(load, 0, 0).output).count;
  ASSERT_GT(total, 0);
  std::vector<std::future<Outcome>> runs;
  for (int64_t k = 1; k <= total + 1; ++k)
    runs.push_back(std::async(std::launch::async, [&load, k] { return RunChild(load, k, 0); }));
  int blocks = 0, uniqueTable = 0;
  for (int64_t k = 1; k <= total + 1; ++k) {
    const Outcome o = runs[static_cast<size_t>(k - 1)].get();
    SCOPED_TRACE("the load's allocation " + std::to_string(k) + " failing");
    if (o.status == 127) {
      const bool block = o.output.find(kThreadLocalData) != std::string::npos;
      const bool table = o.output.rfind("out of memory", 0) == 0;
      EXPECT_TRUE(block || table) << o.output;
      blocks += block;
      uniqueTable += table;
      continue;
    }
    ASSERT_EQ(o.status, 0) << o.output;
    EXPECT_EQ(Line(o.output, "again"), "again 1 OK") << o.output;
  }
  EXPECT_EQ(blocks, 2) << "libjpeg's block and the C++ runtime's";
  EXPECT_GT(uniqueTable, 0);
  std::printf("the load: %lld allocations; the process ended for %d blocks and %d of the unique symbol table\n", total,
              blocks, uniqueTable);
}
