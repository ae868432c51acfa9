// What a failed call leaves for the calls after it in the codec layer and the image-file library: the WSQ
// decoder's synthesis plans of the last few picture shapes, the quantisation table of the last stream read and the
// copy of the WSQ comment setting last read. A call made to fail at each of its allocations in turn must leave the
// retry and the next call of its kind answering as a fresh process does, picture for picture, byte for byte. Each
// case runs in a child process of its own.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/tool_files.h"
#include "corvane.h"
#include "corvane_codecs.h"
#include "failalloc.h"
#if __has_include("image_files.h")
#include "image_files.h"
#define HAVE_IMAGE_FILES 1
#endif

namespace {

using namespace nisttest;

// A fingerprint-like grey picture: ridges whose spacing and direction change over the frame, a seed apart.
std::vector<uint8_t> Ridges(int w, int h, int seed) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = x - w * 0.45, v = y - h * 0.55;
      const double phase = 0.21 * std::sqrt(u * u + 1.7 * v * v) + 0.0009 * seed * u * v / (1 + w);
      const double noise = ((x * 73856093u) ^ (y * 19349663u) ^ (seed * 83492791u)) % 23;
      px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(127 + 100 * std::sin(phase) + noise - 11);
    }
  return px;
}

std::vector<uint8_t> Wsq(int w, int h, int seed) {
  const std::vector<uint8_t> px = Ridges(w, h, seed);
  unsigned char *out = nullptr;
  int size = 0;
  if (WSQ_encode_stream(px.data(), w, h, 0.75, 500, nullptr, &out, &size) < 0) return {};
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

// Shared with the children: the pictures a fresh process draws, and what a child found.
constexpr size_t kMaxPicture = 3 * 400 * 400 + 64;
struct Shared {
  int32_t width[2], height[2];
  uint8_t truth[2][kMaxPicture];
  int64_t counted, failed;
  char problem[300];
};

void Note(Shared *s, const std::string &problem) {
  if (!s->problem[0]) snprintf(s->problem, sizeof s->problem, "%s", problem.c_str());
}

// Runs `body` in a child; false when the child ended otherwise than by returning.
bool InChild(const std::function<void()> &body) {
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      body();
    } catch (...) {
      _exit(2);  // never back into the test's own code
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `run` in a child of its own with no allocation failing (k 0), then with its k-th counted allocation
// failing, for every k of that run and one past it; `run` notes what it finds and the count of its failing call.
// The problems found, a line each (the first few).
std::string Sweep(Shared *shared, const std::function<void(int64_t)> &run) {
  shared->problem[0] = '\0';
  shared->counted = 0;
  if (!InChild([&] { run(0); })) return "the process ended without a failure\n";
  if (shared->problem[0]) return std::string("without a failure: ") + shared->problem + "\n";
  const int64_t count = shared->counted;
  if (count < 1) return "nothing allocated\n";
  std::string problems;
  int found = 0;
  for (int64_t k = 1; k <= count + 1; ++k) {
    shared->problem[0] = '\0';
    if (!InChild([&] { run(k); })) Note(shared, "the process ended");
    if (shared->problem[0] && found++ < 6) problems += "at " + std::to_string(k) + ": " + shared->problem + "\n";
  }
  if (found) problems += std::to_string(found) + " of " + std::to_string(count) + " points\n";
  return problems;
}

// Arms the failing allocator for one call (k 0: nothing fails) and records its count.
template <class F>
auto Armed(Shared *shared, int64_t k, F &&call) {
  failalloc_arm(k > 0 ? k : INT64_MAX, 0);
  auto result = call();
  failalloc_disarm();
  shared->counted = failalloc_count();
  shared->failed = failalloc_failed();
  return result;
}

class CodecCachesAfterFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!failalloc_active()) GTEST_SKIP() << "the failing allocator does not serve this process";
    void *p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    shared = static_cast<Shared *>(p);
  }
  void TearDown() override {
    if (shared) munmap(shared, sizeof(Shared));
  }
  Shared *shared = nullptr;
};

// Fault: a render whose allocation of a synthesis plan's paired or dense-edge form failed kept the plan set as
// made without it; every later picture of that shape was then summed in another order, some pixels off by one,
// and answered "OK".
TEST_F(CodecCachesAfterFailure, WsqRenderRetryAndNextPictureAsInAFreshProcess) {
  constexpr int kW = 141, kH = 127;  // odd sizes: nodes of both parities
  const std::vector<uint8_t> warm = Wsq(96, 80, 1), first = Wsq(kW, kH, 2), second = Wsq(kW, kH, 3);
  ASSERT_FALSE(warm.empty() || first.empty() || second.empty());
  for (int encoding : {0, 1}) {
    SCOPED_TRACE(encoding ? "XML" : "traditional");
    SetCorvaneErrorReportMode(0);
    SetAnsiNistItlVersion(2000, encoding);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    SetCorvaneTryToDecodeBinaryField(1);
    // The first record of the type gets IDC 0; those after it are above 0.
    InsertRecordBinaryFieldFromMemory(14, -1, warm.data(), static_cast<int32_t>(warm.size()), "WSQ20", -1, 3, 3);
    int32_t idc[3];
    const std::vector<uint8_t> *data[3] = {&warm, &first, &second};
    for (int i = 0; i < 3; ++i) {
      idc[i] = InsertRecordBinaryFieldFromMemory(14, -1, data[i]->data(), static_cast<int32_t>(data[i]->size()),
                                                 "WSQ20", -1, 3, 3);
      ASSERT_GT(idc[i], 0) << LastError();
    }
    // Draws record i into the shared block's slot, or notes why not; 1 when drawn.
    const auto draw = [&](int i, int32_t &w, int32_t &h, std::vector<uint8_t> &px) {
      uint8_t *planes = nullptr;
      if (CreateImageFromRecordBinaryField(14, idc[i], &w, &h, &planes) != 1) return false;
      px.assign(planes, planes + 3 * static_cast<size_t>(w) * static_cast<size_t>(h));
      return true;
    };
    // The truth: each picture drawn by a process that drew nothing before.
    std::memset(shared, 0, sizeof *shared);
    for (int j = 0; j < 2; ++j)
      ASSERT_TRUE(InChild([&] {
        std::vector<uint8_t> px;
        int32_t w = 0, h = 0;
        if (!draw(1 + j, w, h, px) || px.size() > kMaxPicture) return Note(shared, "no truth: " + LastError());
        shared->width[j] = w;
        shared->height[j] = h;
        std::memcpy(shared->truth[j], px.data(), px.size());
      }));
    ASSERT_STREQ(shared->problem, "");
    ASSERT_EQ(shared->width[0], kW);
    ASSERT_EQ(shared->height[1], kH);
    ASSERT_NE(std::memcmp(shared->truth[0], shared->truth[1], 3 * kW * kH), 0);

    const auto same = [&](int j, int32_t w, int32_t h, const std::vector<uint8_t> &px) {
      return w == shared->width[j] && h == shared->height[j] && std::memcmp(px.data(), shared->truth[j], px.size()) == 0;
    };
    // One case: the caches warmed (or not), the first picture's render with its k-th allocation failing (k 0:
    // none), then the retry and the second picture.
    const auto run = [&](bool warmed, int64_t k) {
      std::vector<uint8_t> px;
      int32_t w = 0, h = 0;
      if (warmed && !draw(0, w, h, px)) return Note(shared, "warming: " + LastError());
      uint8_t *planes = nullptr;
      const bool drawn =
          Armed(shared, k, [&] { return CreateImageFromRecordBinaryField(14, idc[1], &w, &h, &planes); }) == 1;
      if (drawn) px.assign(planes, planes + 3 * static_cast<size_t>(w) * static_cast<size_t>(h));
      const std::string message = LastError();
      if (drawn && !same(0, w, h, px)) return Note(shared, "answered 1 with another picture");
      if (!drawn && message.rfind("Error: internal failure: ", 0) != 0)
        return Note(shared, "failed with \"" + message + "\"");
      if (!draw(1, w, h, px) || !same(0, w, h, px)) return Note(shared, "the retry differs: " + LastError());
      if (!draw(2, w, h, px) || !same(1, w, h, px))
        return Note(shared, "the next picture of the shape differs: " + LastError());
    };
    // Warmed in the traditional encoding, cold in XML: each sweep starts some 500 processes.
    const bool warmed = encoding == 0;
    SCOPED_TRACE(warmed ? "warmed on another shape" : "cold");
    EXPECT_EQ(Sweep(shared, [&](int64_t k) { run(warmed, k); }), "");
  }
}

// Fault: a read of the WSQ decoder's quantisation table (what the crop calls use) that failed left the table of the
// stream it could not read, where a fresh process has none.
TEST_F(CodecCachesAfterFailure, WsqTableOfAFailedReadIsNotKept) {
  const std::vector<uint8_t> first = Wsq(96, 80, 4), second = Wsq(160, 120, 5);
  ASSERT_FALSE(first.empty() || second.empty());
  // The block sizes a process answers after the given stream was read whole (empty: none), as "code a b c".
  const auto sizes = [](int w, int h) {
    int a = 0, b = 0, c = 0;
    const int code = quant_block_sizes2(&a, &b, &c, w, h);
    return std::to_string(code) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
  };
  const auto dehuff = [](const std::vector<uint8_t> &s) {
    int *q = nullptr, w = 0, h = 0, pos = 0, len = 0;
    float shift = 0, scale = 0;
    const int code = wsq_dehuff_mem(&q, &w, &h, &shift, &scale, &pos, &len, s.data(), static_cast<int>(s.size()));
    std::free(q);
    return code;
  };
  std::memset(shared, 0, sizeof *shared);
  std::string fresh, read;
  ASSERT_TRUE(InChild([&] { snprintf(shared->problem, sizeof shared->problem, "%s", sizes(160, 120).c_str()); }));
  fresh = shared->problem;
  ASSERT_TRUE(InChild([&] {
    const int code = dehuff(second);
    snprintf(shared->problem, sizeof shared->problem, "%d %s", code, sizes(160, 120).c_str());
  }));
  read = shared->problem;
  ASSERT_EQ(read.rfind("0 0 ", 0), 0u) << read;
  ASSERT_NE(fresh.rfind("0 ", 0), 0u) << fresh;
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before ? "after another stream" : "first read");
    EXPECT_EQ(Sweep(shared, [&](int64_t k) {
      if (before && dehuff(first) != 0) return Note(shared, "the first stream not read");
      const int code = Armed(shared, k, [&] { return dehuff(second); });
      const std::string now = sizes(160, 120);
      if (code == 0 && "0 " + now != read) return Note(shared, "read, then " + now);
      if (code != 0 && now != fresh) return Note(shared, "failed, then " + now + " where a fresh process has " + fresh);
      if (dehuff(second) != 0 || "0 " + sizes(160, 120) != read) Note(shared, "the retry differs");
    }), "");
  }
}

#ifdef HAVE_IMAGE_FILES
// Faults: a WSQ file written when the copy of the comment setting could not be made carried the comment set
// before, and answered 1; a WSQ file read when its comment could not be allocated answered 1 without taking its
// comment as the setting, and a read that failed after taking it left it. Each run's files are compared with the
// files a fresh process writes.
TEST_F(CodecCachesAfterFailure, WsqFileCommentAsInAFreshProcess) {
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  constexpr int kW = 48, kH = 40;
  std::vector<uint8_t> planes(3 * kW * kH);
  for (size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<uint8_t>((i * 13 + i / kW * 5) % 241);
  // The paths are made before any allocation is made to fail.
  std::map<std::string, std::string> paths;
  for (const char *name : {"commented.wsq", "second.wsq", "mine.wsq", "after-read.wsq", "first.wsq", "run.wsq"})
    paths[name] = dir.file(name);
  // A C++ library: short of memory it may also throw, which counts as a failure here.
  const auto save = [&](const char *name) {
    try {
      return corvane::SaveImageToFile(paths.at(name).c_str(), corvane::kFormatWSQ, kW, kH, planes.data());
    } catch (const std::bad_alloc &) {
      return -3;
    }
  };
  const auto load = [&](const char *name) {
    int w = 0, h = 0;
    unsigned char *p = nullptr;
    try {
      return corvane::ReadImageFromFile(paths.at(name).c_str(), &w, &h, &p);
    } catch (const std::bad_alloc &) {
      return -3;
    }
  };
  // What fresh processes write: with each setting, and after reading the file with a comment of its own.
  ASSERT_TRUE(InChild([&] {
    WriteWSQ_comment("the file's own comment");
    save("commented.wsq");
    WriteWSQ_comment("the second setting");
    save("second.wsq");
    WriteWSQ_comment("mine");
    save("mine.wsq");
  }));
  ASSERT_TRUE(InChild([&] {
    load("commented.wsq");
    save("after-read.wsq");
  }));
  const std::vector<uint8_t> second = oracle::ReadFile(dir.file("second.wsq")),
                             mine = oracle::ReadFile(dir.file("mine.wsq")),
                             afterRead = oracle::ReadFile(dir.file("after-read.wsq"));
  ASSERT_FALSE(second.empty() || mine.empty() || afterRead.empty());
  ASSERT_NE(second, mine);
  ASSERT_NE(afterRead, mine);
  const auto holds = [&](const char *name, const std::vector<uint8_t> &truth) {
    return oracle::ReadFile(paths.at(name)) == truth;
  };

  // A save after the copy of an older setting was made.
  EXPECT_EQ(Sweep(shared, [&](int64_t k) {
    WriteWSQ_comment("the first setting");
    if (save("first.wsq") != 1) return Note(shared, "the first save failed");
    WriteWSQ_comment("the second setting");
    std::remove(paths.at("run.wsq").c_str());
    const int saved = Armed(shared, k, [&] { return save("run.wsq"); });
    if (saved == 1 && !holds("run.wsq", second)) return Note(shared, "answered 1 with another file");
    if (saved != 1 && saved >= 0) return Note(shared, "failed with " + std::to_string(saved));
    if (save("run.wsq") != 1 || !holds("run.wsq", second)) Note(shared, "the retry differs");
  }), "");

  // A read of the file with a comment, then a save.
  EXPECT_EQ(Sweep(shared, [&](int64_t k) {
    WriteWSQ_comment("mine");
    if (save("first.wsq") != 1) return Note(shared, "the first save failed");
    const int read = Armed(shared, k, [&] { return load("commented.wsq"); });
    if (save("run.wsq") != 1) return Note(shared, "the save after the read failed");
    if (read == 1 && !holds("run.wsq", afterRead)) return Note(shared, "read, then another file written");
    if (read != 1 && !holds("run.wsq", mine)) return Note(shared, "a failed read changed the file written");
    if (load("commented.wsq") != 1 || save("run.wsq") != 1 || !holds("run.wsq", afterRead))
      Note(shared, "the retry differs");
  }), "");
}
#endif

}  // namespace
