// Memory running short without an injector: the address space limited (RLIMIT_AS) a little above what the process
// maps, in a child process. A render or a size probe short of memory fails with a message naming it (never the
// picture or size 0 x 0 taken as a success), and gives the true picture and size once the limit is lifted; under a
// lasting shortage a failed edit says so, and an edit taken is written.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <functional>
#include <string>
#include <vector>

#include "allocsweep/sweep_inputs.h"
#include "common/process_memory.h"

using namespace nisttest;

namespace {

#if !defined(CORVANE_TEST_ASAN)
// The margins above VmSize the address space is limited to.
const std::vector<int64_t> kMarginsKiB = {0, 128, 512, 1024, 3072, 12288};

// Runs `body` in a child process; its failed expectations come back as its status.
void InChild(const std::function<void()> &body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Large blocks mapped and unmapped one by one, and the heap's top handed back: what the process maps is what it
    // uses, so that the limit bites at its margin.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024);
    malloc_trim(0);
    const testing::TestResult &result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    const int from = result.total_part_count();
    body();
    bool failed = false;
    for (int i = from; i < result.total_part_count(); ++i) failed |= result.GetTestPartResult(i).failed();
    std::fflush(nullptr);
    _exit(failed ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed (status " << status << ")";
}

// Runs `call` with the address space limited to `marginKiB` above what the process maps now, and the free room
// inside the heap taken first (allocated at the limit of what the process maps until nothing more is given), so
// that the call has that margin and no more; then gives everything back.
template <class F>
void Limited(int64_t marginKiB, F &&call) {
  struct Eaten {
    Eaten *next;
  };
  rlimit before{};
  getrlimit(RLIMIT_AS, &before);
  const int64_t mapped = StatusKiB("VmSize");  // no more is mapped while the heap's room is taken
  rlimit limited = before;
  limited.rlim_cur = static_cast<rlim_t>(mapped * 1024);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
  Eaten *eaten = nullptr;
  for (const size_t size : {size_t{4096}, size_t{256}, size_t{32}})
    while (void *p = std::malloc(size)) eaten = new (p) Eaten{eaten};
  limited.rlim_cur = static_cast<rlim_t>((mapped + marginKiB) * 1024);
  setrlimit(RLIMIT_AS, &limited);
  call();
  setrlimit(RLIMIT_AS, &before);
  while (eaten) {
    Eaten *next = eaten->next;
    std::free(eaten);
    eaten = next;
  }
}

bool NamesTheFailure(const std::string &message) { return message.rfind("Error: internal failure", 0) == 0; }

// The last error, copied where no allocation is needed (the test's own calls run short of memory too).
struct Message {
  char text[512] = {};
  void Take() { std::snprintf(text, sizeof text, "%s", ReadCorvaneLastErrorMessage()); }
  std::string str() const { return text; }
};

struct Drawn {
  int32_t answer = 0, width = 0, height = 0;
  uint64_t hash = 0;
  Message message;
};

Drawn Draw(int32_t type, int32_t idc) {
  Drawn d;
  uint8_t *data = nullptr;
  d.answer = CreateImageFromRecordBinaryField(type, idc, &d.width, &d.height, &data);
  d.message.Take();
  if (d.answer == 1 && data) {
    d.hash = 1469598103934665603ull;
    for (size_t i = 0; i < 3 * size_t(d.width) * size_t(d.height); ++i) d.hash = (d.hash ^ data[i]) * 1099511628211ull;
  }
  return d;
}

struct Large {
  const char *what;
  sweep::Bytes data;
  const char *name;
  int width, height;
};

// A WSQ print of 275 x 400 and a JPEG 2000 picture of 1400 x 1100.
std::vector<Large> LargePictures() {
  return {{"WSQ", sweep::MakeWsq(275, 400), "WSQ20", 275, 400},
          {"JPEG 2000", nisttest::MakeJpeg2000(1400, 1100), "JP2L", 1400, 1100}};
}

// A transaction of the encoding holding the pictures, one Type-14 record each; their IDCs in `idcs`.
std::string Holding(bool xml, const std::vector<Large> &pictures, std::vector<int32_t> &idcs) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2011, xml);
  EXPECT_EQ(CreateNewNISTFile(), 1);
  EXPECT_EQ(InsertRecordTxtField(2, -1, 30, xml ? "NAM_NM2" : nullptr, "DOE"), 0);  // the pictures then IDC 1 on
  idcs.clear();
  for (const Large &p : pictures)
    idcs.push_back(InsertRecordBinaryFieldFromMemory(14, -1, p.data.data(), static_cast<int32_t>(p.data.size()), p.name,
                                                     -1, 0, 0));
  return sweep::Held();
}
#endif

}  // namespace

// A render short of memory: its failure, never 0 x 0 with "OK. No error"; with the limit lifted, the true picture.
TEST(AddressSpace, RenderShortOfMemoryFailsAndDrawsOnceMemoryIsBack) {
#if defined(CORVANE_TEST_ASAN)
  GTEST_SKIP() << "the sanitizer reserves its shadow memory in the address space";
#else
  InChild([&] {
    const std::vector<Large> pictures = LargePictures();
    for (const Large &p : pictures) ASSERT_FALSE(p.data.empty()) << p.what;
    for (const bool xml : {false, true}) {
      std::vector<int32_t> idcs;
      const std::string held = Holding(xml, pictures, idcs);
      for (size_t i = 0; i < pictures.size(); ++i) {
        const Large &p = pictures[i];
        // Each margin in a process of its own that has drawn nothing yet (no decoder's buffers or pooled pixels
        // kept); it sends back the picture it draws once the limit is lifted.
        std::vector<uint64_t> lifted;
        for (const int64_t margin : kMarginsKiB) {
          const std::string at = std::string(p.what) + (xml ? " XML" : " traditional") + " at VmSize + " +
                                 std::to_string(margin) + " KiB";
          int fds[2];
          ASSERT_EQ(pipe(fds), 0);
          InChild([&] {
            close(fds[0]);
            Drawn limited;
            Limited(margin, [&] { limited = Draw(14, idcs[i]); });
            if (limited.answer == 1) {
              EXPECT_EQ(limited.width, p.width) << at << ": " << limited.message.str();
              EXPECT_EQ(limited.height, p.height) << at;
            } else {
              EXPECT_EQ(limited.answer, 0) << at;
              EXPECT_TRUE(NamesTheFailure(limited.message.str())) << at << ": " << limited.message.str();
            }
            const Drawn after = Draw(14, idcs[i]);
            EXPECT_EQ(after.answer, 1) << at << ": " << after.message.str();
            EXPECT_EQ(after.width, p.width) << at;
            EXPECT_EQ(after.height, p.height) << at;
            const uint64_t hashes[2] = {limited.hash, after.hash};
            EXPECT_EQ(write(fds[1], hashes, sizeof hashes), static_cast<ssize_t>(sizeof hashes));
          });
          close(fds[1]);
          uint64_t hashes[2] = {0, 0};
          EXPECT_EQ(read(fds[0], hashes, sizeof hashes), static_cast<ssize_t>(sizeof hashes)) << at;
          close(fds[0]);
          for (const uint64_t h : hashes)
            if (h) lifted.push_back(h);
        }
        // Every picture drawn is the one drawn here with memory to spare.
        const Drawn truth = Draw(14, idcs[i]);
        ASSERT_EQ(truth.answer, 1) << truth.message.str();
        ASSERT_EQ(truth.width, p.width);
        for (const uint64_t h : lifted) EXPECT_EQ(h, truth.hash) << p.what << (xml ? " XML" : " traditional");
      }
    }
  });
#endif
}

// A size probe short of memory: the image call fails with its message and writes nothing, or writes the true size;
// never 0 x 0 (WSQ, JPEG 2000) nor the host's (PNG) as a success.
TEST(AddressSpace, ProbeShortOfMemoryFailsOrWritesTheTrueSize) {
#if defined(CORVANE_TEST_ASAN)
  GTEST_SKIP() << "the sanitizer reserves its shadow memory in the address space";
#else
  InChild([&] {
    std::vector<Large> pictures = LargePictures();
    pictures.push_back({"PNG", nisttest::MakePng(7, 5), "PNG", 7, 5});
    for (const bool xml : {false, true}) {
      std::vector<int32_t> idcs;
      const std::string held = Holding(xml, {}, idcs);
      for (const Large &p : pictures) {
        for (const int64_t margin : kMarginsKiB) {
          const std::string at = std::string(p.what) + (xml ? " XML" : " traditional") + " at VmSize + " +
                                 std::to_string(margin) + " KiB";
          ASSERT_EQ(Read(held), 1) << LastError();
          int32_t idc = 0;
          Message taken;
          Limited(margin, [&] {
            idc = InsertRecordBinaryFieldFromMemory(14, -1, p.data.data(), static_cast<int32_t>(p.data.size()), p.name,
                                                    -1, 3, 2);
            taken.Take();
          });
          const std::string message = taken.str();
          if (message == kOk) {
            EXPECT_GE(idc, 1) << at;
            EXPECT_EQ(Text(ReadRecordTxtField(14, idc, 6, nullptr)), std::to_string(p.width)) << at;
            EXPECT_EQ(Text(ReadRecordTxtField(14, idc, 7, nullptr)), std::to_string(p.height)) << at;
          } else {
            EXPECT_EQ(idc, 0) << at;
            EXPECT_TRUE(NamesTheFailure(message)) << at << ": " << message;
            EXPECT_EQ(sweep::Held(), held) << at;
            // With the limit lifted the call writes the true size.
            idc = InsertRecordBinaryFieldFromMemory(14, -1, p.data.data(), static_cast<int32_t>(p.data.size()), p.name,
                                                    -1, 3, 2);
            EXPECT_GE(idc, 1) << at << ": " << LastError();
            EXPECT_EQ(Text(ReadRecordTxtField(14, idc, 6, nullptr)), std::to_string(p.width)) << at;
            EXPECT_EQ(Text(ReadRecordTxtField(14, idc, 7, nullptr)), std::to_string(p.height)) << at;
          }
        }
      }
    }
  });
#endif
}

// A lasting shortage over a lawful document of some 9 MB: a text edit of the Type-2 record of IDC 0 (which answers
// 0 when taken) either is taken, written and "OK. No error", or fails with its message and writes nothing.
TEST(AddressSpace, EditUnderLastingShortageSaysWhetherItWasTaken) {
#if defined(CORVANE_TEST_ASAN)
  GTEST_SKIP() << "the sanitizer reserves its shadow memory in the address space";
#else
  InChild([&] {
    const sweep::Bytes grey = sweep::GreyPixels(2600, 2600, 5);
    for (const bool xml : {true, false}) {
      SetCorvaneErrorReportMode(0);
      SetAnsiNistItlVersion(2011, xml);
      ASSERT_EQ(CreateNewNISTFile(), 1);
      const char *item = xml ? "NAM_NM2" : nullptr;
      ASSERT_EQ(InsertRecordTxtField(2, -1, 30, item, "OLD"), 0) << LastError();
      ASSERT_EQ(LastError(), kOk);
      ASSERT_GE(InsertRecordBinaryFieldFromMemory(14, -1, grey.data(), static_cast<int32_t>(grey.size()), "NONE", -1, 2600,
                                                  2600),
                1)
          << LastError();
      const std::string held = sweep::Held();
      ASSERT_GT(held.size(), size_t{6} << 20);
      for (const int64_t margin : kMarginsKiB) {
        const std::string at = std::string(xml ? "XML" : "traditional") + " at VmSize + " + std::to_string(margin) + " KiB";
        ASSERT_EQ(Read(held), 1) << LastError();
        int32_t answer = -2;
        Message taken;
        Limited(margin, [&] {
          answer = InsertRecordTxtField(2, 0, 30, item, "NEW");
          taken.Take();
        });
        const std::string message = taken.str();
        const std::string value = Text(ReadRecordTxtField(2, 0, 30, item));
        EXPECT_EQ(answer, 0) << at;
        if (message == kOk) {
          EXPECT_NE(value.find("NEW"), std::string::npos) << at << ": answered as taken, " << value;
        } else {
          EXPECT_TRUE(NamesTheFailure(message)) << at << ": " << message;
          EXPECT_NE(value.find("OLD"), std::string::npos) << at << ": " << value;
          EXPECT_EQ(sweep::Held(), held) << at;
        }
      }
    }
  });
#endif
}
