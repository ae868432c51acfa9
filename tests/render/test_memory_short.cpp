// Image insertion and rendering under an address-space limit a little above what the process maps, with no
// allocator of the test's own: each either fails with nothing kept, or gives the true size and picture; with the
// limit lifted, the true ones follow.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/image_makers.h"
#include "common/wsq_pattern.h"
#include "common/process_memory.h"
#include "corvane.h"
#include "corvane_codecs.h"

namespace {

using namespace nisttest;

struct Drawn {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> planes;
  bool operator==(const Drawn &) const = default;
};

// The export's answer; its picture is copied by Copied, once memory is back.
struct Export {
  int32_t answer = 0, width = 0, height = 0;
  uint8_t *data = nullptr;
};
Export ExportOf(int idc) {
  Export e;
  e.answer = CreateImageFromRecordBinaryField(14, idc, &e.width, &e.height, &e.data);
  return e;
}
std::optional<Drawn> Copied(const Export &e) {
  if (e.answer != 1) return std::nullopt;
  return Drawn{e.width, e.height,
               std::vector<uint8_t>(e.data, e.data + 3 * static_cast<size_t>(e.width) * static_cast<size_t>(e.height))};
}
std::optional<Drawn> Draw(int idc) { return Copied(ExportOf(idc)); }

// The picture drawn in a child process, so that this one keeps no decoder's buffers or freed blocks of it.
std::optional<Drawn> DrawApart(int idc) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::optional<Drawn> d = Draw(idc);
    if (d) {
      const int32_t size[2] = {d->width, d->height};
      (void)!write(fds[1], size, sizeof size);
      for (size_t done = 0; done < d->planes.size();) {
        const ssize_t n = write(fds[1], d->planes.data() + done, d->planes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    }
    _exit(0);
  }
  close(fds[1]);
  Drawn d;
  int32_t size[2] = {-1, -1};
  const bool got = read(fds[0], size, sizeof size) == static_cast<ssize_t>(sizeof size);
  if (got) {
    d.width = size[0];
    d.height = size[1];
    d.planes.resize(3 * static_cast<size_t>(d.width) * static_cast<size_t>(d.height));
    for (size_t done = 0; done < d.planes.size();) {
      const ssize_t n = read(fds[0], d.planes.data() + done, d.planes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return got ? std::optional<Drawn>(d) : std::nullopt;
}


int32_t Insert(const std::vector<uint8_t> &data, const char *name) {
  SetCorvaneTryToDecodeBinaryField(1);
  return InsertRecordBinaryFieldFromMemory(14, -1, data.data(), static_cast<int32_t>(data.size()), name, -1, 3, 3);
}

std::string Size(int32_t idc) {
  return Text(ReadRecordTxtField(14, idc, 6, nullptr)) + "x" + Text(ReadRecordTxtField(14, idc, 7, nullptr));
}

// Fault: under such a limit a WSQ print of 275 x 400 and a JPEG 2000 picture of 1400 x 1100 were stored as 0 x 0
// and drawn as 0 x 0 with "OK. No error", and stayed 0 x 0 once the limit was lifted.
TEST(MemoryShort, AddressSpaceLimitFailsOrGivesTheTrueSizeAndPicture) {
#if defined(CORVANE_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer reserves address space of its own: a limit near the process's size means nothing";
#endif
  struct Case {
    const char *name, *compression;
    int width, height;
    std::vector<uint8_t> data;
  };
  const std::vector<Case> cases = {{"WSQ", "WSQ20", 275, 400, WsqPattern(275, 400, 0.75)},
                                   {"JPEG 2000", "JP2", 1400, 1100, MakeJpeg2000(1400, 1100)}};
  for (const Case &c : cases)
    for (int encoding : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (encoding ? ", XML" : ", traditional"));
      ASSERT_FALSE(c.data.empty());
      SetCorvaneErrorReportMode(0);
      SetAnsiNistItlVersion(2000, encoding);
      ASSERT_EQ(CreateNewNISTFile(), 1);
      Insert(c.data, c.compression);  // IDC 0: those after it are above 0
      const int32_t first = Insert(c.data, c.compression);
      ASSERT_GT(first, 0) << LastError();
      const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
      ASSERT_EQ(Size(first), size);
      const std::optional<Drawn> truth = DrawApart(first);
      ASSERT_TRUE(truth);
      if (std::string(c.name) == "JPEG 2000") {  // lossless: the picture made
        std::vector<uint8_t> grey;
        for (int y = 0; y < c.height; ++y)
          for (int x = 0; x < c.width; ++x) grey.push_back(Pixel(x, y));
        ASSERT_EQ(truth->planes, [&] {
          std::vector<uint8_t> planes = grey;
          planes.insert(planes.end(), grey.begin(), grey.end());
          planes.insert(planes.end(), grey.begin(), grey.end());
          return planes;
        }());
      }
      for (const int64_t marginKiB : {256, 1024, 4096, 12288}) {
        SCOPED_TRACE("limit " + std::to_string(marginKiB) + " KiB above the process's size");
        const int32_t records = ReadNumberOfRecords(14);
        const pid_t pid = fork();
        if (pid == 0) {
          int problems = 0;
          const int64_t vm = StatusKiB("VmSize");
          rlimit limit{static_cast<rlim_t>((vm + marginKiB) * 1024), RLIM_INFINITY};
          rlimit lifted{RLIM_INFINITY, RLIM_INFINITY};
          setrlimit(RLIMIT_AS, &limit);
          // The insertion's size probe under the limit, then the render of a record not drawn yet.
          setrlimit(RLIMIT_AS, &limit);
          const int32_t idc = Insert(c.data, c.compression);
          setrlimit(RLIMIT_AS, &lifted);
          const bool inserted = ReadNumberOfRecords(14) == records + 1;
          if (inserted && (idc <= 0 || Size(idc) != size)) problems |= 1;  // stored another size
          const int32_t held = inserted ? idc : Insert(c.data, c.compression);
          if (held <= 0 || Size(held) != size) problems |= 4;  // not the true size with memory back
          const int64_t now = StatusKiB("VmSize");
          limit.rlim_cur = static_cast<rlim_t>((now + marginKiB) * 1024);
          setrlimit(RLIMIT_AS, &limit);
          const Export under = ExportOf(held);
          setrlimit(RLIMIT_AS, &lifted);
          const std::optional<Drawn> drawn = Copied(under);
          if (drawn && *drawn != *truth) problems |= 2;  // drew another picture
          if (Draw(held) != truth) problems |= 8;        // not the true picture with memory back
          _exit(problems);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the process ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: stored another size, 2: drew another picture, 4 and 8: not the "
                                             "true size or picture once the limit was lifted";
      }
    }
}

}  // namespace
