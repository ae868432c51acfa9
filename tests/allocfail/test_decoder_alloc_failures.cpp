// Renders and size probes with allocations made to fail, inside the decoders and the libraries they call as well:
// a call short of memory fails with the internal-failure message, keeps no picture or size made under it, never
// ends the process, and once memory is back the picture and the size are the true ones. Each case runs in a
// child process (a crash is seen as one), one allocation failing, or every one from that point on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/image_makers.h"
#include "common/wsq_pattern.h"
#include "common/lossless_jpeg.h"
#include "corvane.h"
#include "codec_alloc.h"
#include "corvane_codecs.h"
#include "failalloc.h"

namespace {

using namespace nisttest;

// What a child found, written to its parent through a pipe.
struct Outcome {
  int64_t failed = 0;  // allocations that failed during the call
  int64_t counted = 0;
  char problem[200] = {};
};

void Note(Outcome &o, const std::string &problem);

// Runs `check` in a child process and returns what it reported; a child that ends otherwise is a problem.
Outcome InChild(const std::function<void(Outcome &)> &check) {
  int fds[2];
  if (pipe(fds) != 0) return {0, 0, "pipe"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Outcome o;
    try {
      check(o);
    } catch (...) {
      Note(o, "an exception in the test");
    }
    (void)!write(fds[1], &o, sizeof o);
    _exit(0);
  }
  close(fds[1]);
  Outcome o;
  const ssize_t got = read(fds[0], &o, sizeof o);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != static_cast<ssize_t>(sizeof o) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {1, 0, "the process ended"};
  return o;
}

void Note(Outcome &o, const std::string &problem) {
  if (!o.problem[0]) snprintf(o.problem, sizeof o.problem, "%s", problem.c_str());
}

// The points swept: every one of the first `each`, then about `spaced` evenly spaced ones, and two past the end.
std::vector<int64_t> Points(int64_t count, int64_t each, int64_t spaced) {
  std::vector<int64_t> points;
  for (int64_t k = 1; k <= count + 2; k += k <= each ? 1 : std::max<int64_t>(1, (count - each) / spaced))
    points.push_back(k);
  return points;
}

// Runs `call` with the k-th allocation failing (lasting: and every one after), in a child each, for every point
// of the call; `call` reports through the outcome. Returns the problems found, one line each.
// `each` points are swept one by one, as many again evenly spaced after them.
std::string Sweep(const std::function<void(Outcome &, int64_t, bool)> &call, int64_t each = 12) {
  const Outcome dry = InChild([&](Outcome &o) { call(o, 0, false); });
  if (dry.problem[0]) return std::string("without a failure: ") + dry.problem + "\n";
  std::string problems;
  int shown = 0;
  for (const bool lasting : {false, true})
    for (const int64_t k : lasting ? Points(dry.counted, 4, 8) : Points(dry.counted, each, each)) {
      const Outcome o = InChild([&](Outcome &out) { call(out, k, lasting); });
      if (o.problem[0] && shown++ < 8)
        problems += (lasting ? "lasting from " : "once at ") + std::to_string(k) + ": " + o.problem + "\n";
    }
  return problems;
}

// Arms the allocator for `call` (k 0: nothing fails) and records what failed.
template <class F>
auto Armed(Outcome &o, int64_t k, bool lasting, F &&call) {
  failalloc_arm(k > 0 ? k : INT64_MAX, lasting);
  auto result = call();
  failalloc_disarm();
  o.failed = failalloc_failed();
  o.counted = failalloc_count();
  return result;
}

bool InternalFailure(const std::string &message) { return message.rfind("Error: internal failure: ", 0) == 0; }

struct Pixels {
  int32_t width = -1, height = -1;
  std::vector<uint8_t> bytes;
  bool operator==(const Pixels &) const = default;
};

// The export's answer, and its three planes when it answered 1.
struct Export {
  int32_t answer = 0, width = -7, height = -7;
  uint8_t *data = nullptr;
};
Export ExportOf(int type, int idc) {
  Export e;
  e.answer = CreateImageFromRecordBinaryField(type, idc, &e.width, &e.height, &e.data);
  return e;
}
std::optional<Pixels> PixelsOf(const Export &e) {
  if (e.answer != 1) return std::nullopt;
  return Pixels{e.width, e.height,
                std::vector<uint8_t>(e.data, e.data + 3 * static_cast<size_t>(e.width) * static_cast<size_t>(e.height))};
}
std::optional<Pixels> Picture(int type, int idc) { return PixelsOf(ExportOf(type, idc)); }


std::vector<uint8_t> LosslessJpeg(int w, int h) {
  return ljpegtest::Encode(ljpegtest::MakePicture(w, h, 1, 8), ljpegtest::EncodeOptions{});
}

std::vector<uint8_t> Group4(int w, int h) {
  std::vector<uint8_t> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.push_back((x / 5 + y / 3) % 4 == 0 || (x * 7 + y * 3) % 29 < 4 ? 0 : 255);
  unsigned char *out = nullptr;
  int size = 0;
  if (CreateNISTType8CompressedBinaryFieldfromImage(px.data(), w, h, &out, &size) != 1) return {};
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

// One picture of each codec the renderer and the probes take, with the record it is drawn from.
struct Case {
  const char *name;
  int type;
  const char *compression;  // the name inserted with code -1; nil for Group 4, inserted by code
  int width, height;
  std::function<std::vector<uint8_t>()> make;
};

// JPEG 2000 apart: OpenJPEG 2.5.0 still ends the process at a few of its allocation points (below).
const std::vector<Case> &JpegTwoThousandCases() {
  static const std::vector<Case> cases = {
      {"JPEG 2000", 14, "JP2", 173, 119, [] { return MakeJpeg2000(173, 119); }},
      {"JPEG 2000 code stream", 14, "JP2", 60, 40, [] { return MakeJpeg2000(60, 40, OPJ_CODEC_J2K, 0, 3); }},
  };
  return cases;
}

const std::vector<Case> &Cases() {
  static const std::vector<Case> cases = {
      {"WSQ", 14, "WSQ20", 64, 48, [] { return WsqPattern(64, 48, 1.5); }},
      {"JPEG", 14, "JPEGB", 40, 24, [] { return MakeJpeg(40, 24); }},
      {"progressive JPEG", 14, "JPEGB", 40, 24, [] { return MakeJpeg(40, 24, JpegCoding::HuffmanProgressive, 3); }},
      {"lossless JPEG", 14, "JPEGL", 40, 30, [] { return LosslessJpeg(40, 30); }},
      {"PNG", 14, "PNG", 7, 5, [] { return MakePng(7, 5); }},
      {"Group 4", 6, nullptr, 64, 48, [] { return Group4(64, 48); }},
  };
  return cases;
}

constexpr const char *kEncodingName[] = {"traditional", "XML"};

// A new transaction of the encoding holding the case's picture in a record of its own (probing on), after a
// record of the type that gets IDC 0, so that its IDC and those written after it are above 0; its IDC.
int32_t Hold(const Case &c, int encoding, const std::vector<uint8_t> &data) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, encoding);
  if (CreateNewNISTFile() != 1) return -1;
  SetCorvaneTryToDecodeBinaryField(1);
  const int32_t size = static_cast<int32_t>(data.size());
  int32_t idc = -1;
  for (int k = 0; k < 2; ++k)
    idc = c.compression ? InsertRecordBinaryFieldFromMemory(c.type, -1, data.data(), size, c.compression, -1, 3, 3)
                        : InsertRecordBinaryFieldFromMemory(c.type, -1, data.data(), size, nullptr, 1, c.width,
                                                            c.height);
  return idc;
}

class DecoderAllocFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!failalloc_active()) GTEST_SKIP() << "the failing allocator does not serve this process";
  }
};

// How a render sweep runs: which picture call is armed, whether the aligned entry points fail leaving errno as it
// was (as an allocator need not set it there), and how many points are swept one by one.
struct RenderSweepKind {
  bool handle = false;  // CreateHBITMAPfromRecordBinaryField, else CreateImageFromRecordBinaryField
  bool alignedKeepsErrno = false;
  int64_t each = 12;
  std::vector<int> encodings = {0, 1};
};

// Fault: a render short of memory answered 1 with an empty picture (JPEG 2000: of the right size, wrong pixels)
// and kept it; Group 4 blamed the data; OpenJPEG ended the process.
void RenderSweep(const std::vector<Case> &cases, RenderSweepKind kind = {}) {
  for (const Case &c : cases)
    for (int encoding : kind.encodings) {
      SCOPED_TRACE(std::string(c.name) + ", " + kEncodingName[encoding] + (kind.handle ? ", bitmap handle" : ""));
      const std::vector<uint8_t> data = c.make();
      ASSERT_FALSE(data.empty());
      const int32_t idc = Hold(c, encoding, data);
      ASSERT_GT(idc, 0) << LastError();
      // The truth is drawn here; a new hold of the same data then leaves the record not drawn.
      const std::optional<Pixels> truth = Picture(c.type, idc);
      ASSERT_TRUE(truth) << LastError();
      ASSERT_EQ(truth->width, c.width);
      ASSERT_EQ(truth->height, c.height);
      ASSERT_EQ(Hold(c, encoding, data), idc);
      const std::string problems = Sweep([&](Outcome &o, int64_t k, bool lasting) {
        failalloc_aligned_keeps_errno(kind.alignedKeepsErrno);
        std::optional<Pixels> drawn;
        if (kind.handle) {
          // A handle answered is a picture made: the planes then read it without another decode.
          if (Armed(o, k, lasting, [&] { return CreateHBITMAPfromRecordBinaryField(c.type, idc); }))
            drawn = Picture(c.type, idc);
        } else {
          drawn = PixelsOf(Armed(o, k, lasting, [&] { return ExportOf(c.type, idc); }));
        }
        const std::string message = LastError();
        if (drawn) {
          if (*drawn != *truth) Note(o, "answered 1 with another picture, " + message);
        } else if (o.failed == 0) {
          Note(o, "failed with nothing failing: " + message);
        } else if (!lasting && !InternalFailure(message)) {
          Note(o, "failed with \"" + message + "\"");
        }
        const auto again = Picture(c.type, idc);
        if (!again || *again != *truth) Note(o, "with memory back, not the true picture: " + LastError());
      }, kind.each);
      EXPECT_EQ(problems, "");
    }
}

// Fault: a size probe short of memory answered success and stored 0 x 0 (WSQ, JPEG 2000) or the host's size.
void ProbeSweep(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    if (!c.compression) continue;  // bi-level data has no header to probe
    for (int encoding : {0, 1})
      for (const bool replace : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + kEncodingName[encoding] + (replace ? ", replaced" : ", new"));
        const std::vector<uint8_t> data = c.make();
        const int32_t held = Hold(c, encoding, data);
        ASSERT_GT(held, 0) << LastError();
        const auto field = [&](int32_t idc, int number) { return Text(ReadRecordTxtField(c.type, idc, number, nullptr)); };
        ASSERT_EQ(field(held, 6), std::to_string(c.width));
        // The record replaced states another size: 3 x 3, as a host's size stored unprobed would.
        SetCorvaneTryToDecodeBinaryField(0);
        ASSERT_EQ(InsertRecordBinaryFieldFromMemory(c.type, held, data.data(), static_cast<int32_t>(data.size()),
                                                    c.compression, -1, 3, 3),
                  held);
        const std::string before = field(held, 6) + "x" + field(held, 7);
        const int32_t records = ReadNumberOfRecords(c.type);
        const std::string problems = Sweep([&](Outcome &o, int64_t k, bool lasting) {
          SetCorvaneTryToDecodeBinaryField(1);
          const int32_t written = Armed(o, k, lasting, [&] {
            return InsertRecordBinaryFieldFromMemory(c.type, replace ? held : -1, data.data(),
                                                     static_cast<int32_t>(data.size()), c.compression, -1, 3, 3);
          });
          const std::string message = LastError();
          if (written > 0) {
            const std::string size = field(written, 6) + "x" + field(written, 7);
            if (size != std::to_string(c.width) + "x" + std::to_string(c.height))
              Note(o, "answered " + std::to_string(written) + " and stored " + size + ", " + message);
            return;
          }
          if (o.failed == 0) Note(o, "refused with nothing failing: " + message);
          else if (!lasting && !InternalFailure(message)) Note(o, "refused with \"" + message + "\"");
          if (ReadNumberOfRecords(c.type) != records || field(held, 6) + "x" + field(held, 7) != before)
            Note(o, "a refused insertion changed the records");
        }, 12);  // the probe's allocations come first in an insertion
        EXPECT_EQ(problems, "");
      }
  }
}

TEST_F(DecoderAllocFailures, RenderFailsAndTheTruePictureFollows) { RenderSweep(Cases()); }
TEST_F(DecoderAllocFailures, ProbeFailsAndChangesNothing) { ProbeSweep(Cases()); }

TEST_F(DecoderAllocFailures, JpegTwoThousandRender) { RenderSweep(JpegTwoThousandCases()); }
TEST_F(DecoderAllocFailures, JpegTwoThousandProbe) { ProbeSweep(JpegTwoThousandCases()); }

// Fault: where posix_memalign failed inside OpenJPEG leaving errno as it was (its tile, code-block, wavelet and
// image sample blocks), the render answered 1 with a 0 x 0 picture and kept it. Every allocation of both picture
// calls, each failing in turn; in one encoding (the bridge's call is the same in both).
TEST_F(DecoderAllocFailures, JpegTwoThousandAlignedFailuresLeavingErrno) {
  for (const bool handle : {false, true}) RenderSweep(JpegTwoThousandCases(), {handle, true, INT64_MAX / 2, {0}});
}

class JpegTwoThousandCodec : public DecoderAllocFailures {
 protected:
  void SetUp() override {
    DecoderAllocFailures::SetUp();
    if (IsSkipped()) return;
    const std::vector<uint8_t> made = MakeJpeg2000(173, 119);
    stream.assign(made.begin(), made.end());
    unsigned char *truth = nullptr;
    ASSERT_EQ(JPEG2000_decode_stream(stream.data(), static_cast<int>(stream.size()), &truth, &width, &height, "jp2"), 0);
    planes.assign(truth, truth + 3 * static_cast<size_t>(width) * static_cast<size_t>(height));
    std::free(truth);
  }
  std::vector<uint8_t> stream, planes;
  int width = 0, height = 0;
};

// Fault: OpenJPEG ended the process when an allocation failed inside it (its decoding threads' blocks, a tag
// tree, the decoded image's component list).
TEST_F(JpegTwoThousandCodec, DecodeNeverEndsTheProcess) {
  const std::string decoding = Sweep([&](Outcome &o, int64_t k, bool lasting) {
    unsigned char *px = nullptr;
    int w = 0, h = 0;
    const unsigned long before = codec_alloc_failures();
    const int rc = Armed(o, k, lasting, [&] {
      return JPEG2000_decode_stream(stream.data(), static_cast<int>(stream.size()), &px, &w, &h, "jp2");
    });
    if (rc == 0 && std::vector<uint8_t>(px, px + planes.size()) != planes) Note(o, "decoded other pixels");
    if (rc != 0 && codec_alloc_failures() == before) Note(o, "a failure not noted as memory running short");
    std::free(px);
  });
  EXPECT_EQ(decoding, "");
}

// The encoder, which no export reaches, still ends the process at a few points inside OpenJPEG 2.5.0's
// opj_start_compress (a component list it cannot copy) and where a code-block coder cannot be allocated while a
// tile is coded: disabled until those are kept from.
TEST_F(JpegTwoThousandCodec, DISABLED_EncodeNeverEndsTheProcess) {
  const std::string encoding = Sweep([&](Outcome &o, int64_t k, bool lasting) {
    unsigned char *out = nullptr;
    int length = 0;
    const int rc = Armed(o, k, lasting, [&] { return JPEG2000_encode_stream(planes.data(), width, height, &out, &length, "jp2"); });
    if (rc == 0 && o.failed == 0 && length <= 0) Note(o, "no stream");
    std::free(out);
  });
  EXPECT_EQ(encoding, "");
}

}  // namespace
