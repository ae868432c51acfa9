// A host may unload the library between calls and load it again (tests/unload/host/unload_host.c, a C host that
// loads it through dlopen): a thread that drew pictures and ends after the unload ends normally, every load
// answers as a fresh library, and load, draw, unload cycles keep the process's memory flat. Two copies run side by
// side, and a host that ends while a call runs ends as it chose.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "allocsweep/sweep_inputs.h"
#include "common/capi_helpers.h"
#include "common/process_memory.h"
#include "common/run_command.h"

namespace {

using testcmd::Outcome;

Outcome RunHost(const std::string &arguments, const std::string &more = "") {
#if defined(CORVANE_TEST_ASAN)
  // The leak checker's walk of the threads' thread-local blocks fails on those of an unloaded library; without
  // it, what the unloads left allocated is still reported (nothing of the library's own is reachable then), as
  // are the system loader's records of the libraries it keeps, which it holds where the checker does not look.
  const std::string environment = "LSAN_OPTIONS=use_tls=0:suppressions=" UNLOAD_LOADER_SUPPRESSIONS " " + more;
#else
  const std::string environment = more;
#endif
  return testcmd::Run(environment + UNLOAD_HOST_PATH + " " + arguments);
}

// Every kind of picture, in a transaction of each encoding made with the library's editors: WSQ in Types 4 and
// 14, each with a Type-9 minutiae record of its IDC drawn over it, JPEG baseline and lossless, JPEG 2000, PNG,
// Group 4, raw grey and bi-level. Gives the two files' names and the number of pictures they hold.
class UnloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(std::filesystem::temp_directory_path() / ("corvane_unload_" + std::to_string(getpid())));
    std::filesystem::create_directories(*dir_);
    SetCorvaneErrorReportMode(0);
    const std::vector<sweep::Picture> pictures = sweep::Pictures(true);
    for (const int xml : {0, 1}) {
      SetAnsiNistItlVersion(2011, xml);
      ASSERT_EQ(CreateNewNISTFile(), 1) << nisttest::LastError();
      int drawn = 0;
      for (const sweep::Picture &p : pictures) {
        ASSERT_FALSE(p.data.empty()) << p.label;
        const int32_t idc = InsertRecordBinaryFieldFromMemory(p.type, -1, p.data.data(), static_cast<int32_t>(p.data.size()),
                                                              p.name, p.code, p.width, p.height);
        ASSERT_EQ(nisttest::LastError(), nisttest::kOk) << p.label;
        ++drawn;
        if (p.label != "wsq4" && p.label != "wsq14") continue;
        // Minutiae in the standard format, a core and their picture's IDC: drawn over the WSQ picture.
        const int32_t idc9 = InsertRecordTxtField(9, idc, 3, nullptr, "0");
        ASSERT_EQ(nisttest::LastError(), nisttest::kOk) << p.label;
        ASSERT_GE(InsertRecordTxtField(9, idc9, 4, nullptr, "S"), 0) << nisttest::LastError();
        if (!xml) {
          ASSERT_GE(InsertRecordTxtField(9, idc9, 8, nullptr, "01000200"), 0) << nisttest::LastError();
        }
        ++drawn;
      }
      const std::string bytes = sweep::Held();
      ASSERT_FALSE(bytes.empty());
      const std::string file = *dir_ + (xml ? "/every.xml" : "/every.an2");
      sweep::Write(file, bytes);
      files_ += " '" + file + "'";
      pictures_ += drawn;
    }
    SetAnsiNistItlVersion(2011, 0);
    // Pictures of each kind a worker is inside when the host ends, a transaction of each kind: a few, each
    // drawn in about a millisecond, so that the worker often passes between the codec and the library's state.
    const sweep::Picture kinds[] = {
        {"wsq", 14, "WSQ20", -1, sweep::MakeWsq(256, 256), 256, 256},
        {"jpeg", 10, "JPEGB", -1, nisttest::MakeJpeg(256, 256), 256, 256},
        {"jp2", 14, "JP2L", -1, nisttest::MakeJpeg2000(48, 48), 48, 48},
    };
    for (const sweep::Picture &p : kinds) {
      ASSERT_FALSE(p.data.empty()) << p.label;
      ASSERT_EQ(CreateNewNISTFile(), 1) << nisttest::LastError();
      for (int k = 0; k < 6; ++k) {
        InsertRecordBinaryFieldFromMemory(p.type, -1, p.data.data(), static_cast<int32_t>(p.data.size()), p.name,
                                          p.code, p.width, p.height);
        ASSERT_EQ(nisttest::LastError(), nisttest::kOk) << p.label;
      }
      const std::string file = *dir_ + "/" + p.label + ".an2";
      sweep::Write(file, sweep::Held());
      kinds_.emplace_back(p.label, file);
    }
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }

  // The count of "drawn N" lines that name every picture.
  static int Drawings(const std::string &output) {
    std::istringstream lines(output);
    int whole = 0;
    for (std::string line; std::getline(lines, line);)
      if (line == "drawn " + std::to_string(pictures_)) ++whole;
    return whole;
  }

  static std::string *dir_;
  static inline std::string files_;
  static inline std::vector<std::pair<std::string, std::string>> kinds_;  // kind, file
  static inline int pictures_ = 0;
};

std::string *UnloadTest::dir_;

// A worker that drew every picture ends after the main thread unloaded the library; so do the loading thread
// that unloaded it and, with pthread_exit, the main thread: each end runs the thread-end handlers, which must
// no longer reach the unloaded library's code.
TEST_F(UnloadTest, ThreadsThatDrewEveryPictureEndAfterTheUnload) {
  const Outcome o = RunHost("threads" + files_);
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(Drawings(o.output), 3) << o.output;
}

// Loaded again while a worker that drew under the first load still runs: the worker and the main thread draw
// under the new load as under the first, every load answers as a fresh library, and the worker ends after both
// are unloaded.
TEST_F(UnloadTest, NextLoadAnswersAsAFreshLibrary) {
  const Outcome o = RunHost("reload" + files_);
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(Drawings(o.output), 3) << o.output;
}

// Loaded, every picture drawn and unloaded again 150 times, in turn by a worker thread that lives through every
// cycle and by the main thread: the resident memory after the last cycle is that after the tenth, within a margin far below what a cycle that kept even the WSQ decoder's state or a
// small picture's block would add up to (40 KiB a cycle are 5.5 MiB). With AddressSanitizer, whose allocator
// keeps freed blocks, the leak checker at the host's end tells instead what the unloads left allocated.
TEST_F(UnloadTest, RepeatedLoadsKeepMemoryFlat) {
#if defined(CORVANE_TEST_ASAN)
  constexpr int kCycles = 10, kWarm = 2;
#else
  constexpr int kCycles = 150, kWarm = 10;
#endif
  const Outcome o = RunHost("cycles " + std::to_string(kCycles) + " " + std::to_string(kWarm) + files_);
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(Drawings(o.output), kCycles) << o.output;
#if !defined(CORVANE_TEST_ASAN)
  long warm = 0, last = 0;
  const size_t at = o.output.find("rss ");
  ASSERT_NE(at, std::string::npos) << o.output;
  ASSERT_EQ(std::sscanf(o.output.c_str() + at, "rss %ld %ld", &warm, &last), 2);
  EXPECT_LT(last - warm, 1024) << "KiB resident after cycle " << kWarm << ": " << warm << ", after " << kCycles << ": "
                               << last;
#endif
}

// Two copies at once, one loaded by dlopen and one by dlmopen in a namespace of its own (each namespace has its own C
// library, whose thread keys share the threads' slots): both draw every picture, WSQ, JPEG and JPEG 2000 among
// them, on the main thread and on workers that end, and the process ends with both loaded, with status 0 and
// every drawing as the first.
TEST_F(UnloadTest, TwoCopiesInTwoNamespacesRunSideBySide) {
#if defined(CORVANE_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer's runtime refuses a second namespace (it must come first among the libraries)";
#endif
  const Outcome o = RunHost("copies" + files_);
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(Drawings(o.output), 8) << o.output;
}

// A host that ends (returning from main, or calling exit) while a worker is inside a call drawing a WSQ, JPEG or
// JPEG 2000 picture ends with its own status and its buffered output: the library's end frees nothing under the
// running call. The host ends at delays spread over a drawing, many runs of each.
TEST_F(UnloadTest, HostThatEndsDuringACallEndsAsItChose) {
#if defined(CORVANE_TEST_ASAN)
  constexpr int kRuns = 2;  // each process starts slowly under the sanitizers; the Release build runs them all
#else
  constexpr int kRuns = 12;  // of each way to end, for each kind
#endif
  constexpr long kSpreadMicroseconds = 3000;  // about a drawing of the transaction
  for (const auto &[kind, file] : kinds_)
    for (const char *how : {"return", "exit"}) {
      int ownEnds = 0;
      std::string first;
      for (int run = 0; run < kRuns; ++run) {
        const long delay = run * kSpreadMicroseconds / kRuns;
        const Outcome o = RunHost(std::string("exit ") + how + " " + std::to_string(delay) + " '" + file + "'");
        if (o.status == 7 && o.output.find("bye\n") != std::string::npos) ++ownEnds;
        else if (first.empty()) first = "status " + std::to_string(o.status) + ": " + o.output;
      }
      EXPECT_EQ(ownEnds, kRuns) << kind << ", " << how << "; the first other end: " << first;
    }
}

// A child forked while a worker is inside a call (reading, drawing WSQ, JPEG and JPEG 2000 pictures of both
// encodings, editing) never waits for that worker, which does not exist in the child: the state the worker was
// changing is not whole there, so every call of that copy answers its failure with the message that names the
// fork, while a copy the worker was not in answers truly. A child forked while the worker waits between calls
// answers every call as the parent's first drawing did.
TEST_F(UnloadTest, ChildForkedDuringACallAnswersEveryCall) {
  std::string files = files_;
  for (const auto &kind : kinds_) files += " '" + kind.second + "'";
  const std::string small = "'" CORVANE_TESTDATA_DIR "/traditional/type-1.an2' ";
#if defined(CORVANE_TEST_ASAN)
  const std::vector<std::string> hows = {"dlopen"};  // the sanitizer's runtime refuses a second namespace
  constexpr int kChildren = 4;
#else
  const std::vector<std::string> hows = {"dlopen", "dlmopen"};
  constexpr int kChildren = 14;
#endif
  for (const std::string &how : hows) {
    const Outcome o = RunHost("fork " + how + " " + std::to_string(kChildren) + " 4000 " + small + files);
    EXPECT_EQ(o.status, 0) << how << "\n" << o.output;
    EXPECT_EQ(o.output.find("X "), std::string::npos) << how << "\n" << o.output;
    EXPECT_NE(o.output.find("child " + std::to_string(kChildren) + " answered"), std::string::npos)
        << how << "\n" << o.output;
  }
}

// A worker cancelled (pthread_cancel) while it reads, draws, writes a file, fails a call in report mode 1 and
// edits ends cancelled, and the process goes on: the call it was in finishes first, the file it wrote is whole
// with no temporary file beside it, and the next calls draw every picture as the process's first drawing did.
TEST_F(UnloadTest, CancelledWorkerEndsAndTheProcessGoesOn) {
  const std::string folder = *dir_ + "/cancel";
  std::filesystem::create_directories(folder);
#if defined(CORVANE_TEST_ASAN)
  constexpr int kWorkers = 6;
#else
  constexpr int kWorkers = 24;
#endif
#if defined(CORVANE_TEST_ASAN)
  // A cancelled thread's unwinding leaves the poison of the frames it passed on its stack, which the sanitizer's
  // own clean-up of the thread's alternate signal stack then reports; the host's own errors are still reported.
  const std::string more = "ASAN_OPTIONS=detect_leaks=1:use_sigaltstack=0 ";
#else
  const std::string more;
#endif
  const Outcome o =
      RunHost("cancel " + std::to_string(kWorkers) + " 60000 '" + folder + "/out.an2'" + files_, more);
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(o.output.find("X "), std::string::npos) << o.output;
  EXPECT_EQ(Drawings(o.output), kWorkers + 1) << o.output;
}

}  // namespace
