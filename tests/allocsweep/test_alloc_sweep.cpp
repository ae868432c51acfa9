// The allocation-failure sweep: every allocation a call makes (malloc, calloc, realloc, the aligned ones and every
// operator new, in the library and in libjpeg, libpng, OpenJPEG, zlib, pugixml and glibc alike) is made to fail in
// turn, once (the k-th alone) and lasting (the k-th and every one after), each case in a process of its own started
// with exec, so that the process's and a thread's first use is swept too. After a failure the call answers its
// failure value with a message naming it, and everything the host holds is as it was: the bytes at the same address
// with the same content, the binary data, the handles, the pictures and every answer; the same call made next,
// with memory back, answers and leaves what it does in a process where nothing failed (the true picture and size
// for the renders and the size probes). A call that succeeds in spite of a failure leaves the same.
//
// The failing allocator cannot serve beside the sanitizers' allocator: under CORVANE_SANITIZE these tests skip.
//
// Running a part: CORVANE_SWEEP_KINDS=<regex> selects kinds by name (the names are printed); CORVANE_SWEEP_POINTS
// sets how many points a call is swept at (every k up to two thirds of them, then evenly spaced; "all" for every k),
// CORVANE_SWEEP_JOBS how many cases run at once.
// A failing case prints its reproducer: test_alloc_sweep --sweep-case '<kind>' <k> <mode> <thread>, mode 1 once and
// 2 lasting, which runs that case alone (making its inputs in a folder of its own).
//
// The next calls (NextCalls*): the renders and size probes of every codec, binary-field reads, exports and reads,
// each both cold (the process's first call of the kind) and warm (its caches made for another shape first), run by
// next_call_host, a C host that loads the library through dlopen as the Python and C# hosts do, linked against none
// of its dependencies; the renders and probes also with an allocator whose aligned functions fail leaving errno as
// it was, JPEG 2000 renders also of streams OpenJPEG warns about (JP2 files and tiled code streams, some of short
// packets) and of one it fails having warned alone. After the failure the same call and one of its kind on other
// data answer, byte for byte and pixel for pixel, as in a fresh process that makes the two calls.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "allocsweep/kept_lookups.h"
#include "allocsweep/sweep_inputs.h"
#include "common/clock_text.h"
#include "common/process_memory.h"

#if !defined(CORVANE_SWEEP_NO_INJECTOR)
#include "failalloc.h"
#endif

using namespace nisttest;

namespace sweep {
namespace {

// ---- What a case starts from ----

struct Context {
  std::string dir;
  Manifest an2, xml;
  std::map<std::string, Bytes> data;  // the pictures' bytes, by label
  std::map<std::string, std::string> files;  // their files, by label
  std::string heldAn2Path, heldXmlPath, writtenAn2, writtenXml;  // made before the failures: the calls allocate nothing
  std::string heldAn2, heldXml;
  bool xmlHeld = false;  // the encoding of the calls
  std::vector<Picture> pictures;
};
Context ctx;

const Entry &At(const std::string &label) { return (ctx.xmlHeld ? ctx.xml : ctx.an2).at(label); }

std::string PathOf(const oracle::TempDir &dir) {
  std::string path = dir.file("");
  path.pop_back();
  return path;
}

int64_t ReadBytes(const std::string &bytes) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

uint64_t Hash(const void *p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t *>(p)[i]) * 1099511628211ull;
  return h;
}

std::string PictureText(int32_t type, int32_t idc) {
  int32_t w = -1, h = -1;
  uint8_t *data = nullptr;
  const int32_t r = CreateImageFromRecordBinaryField(type, idc, &w, &h, &data);
  std::string out = "picture " + std::to_string(type) + "/" + std::to_string(idc) + " " + std::to_string(r);
  if (r == 1)
    out += " " + std::to_string(w) + "x" + std::to_string(h) + " " +
           std::to_string(data ? Hash(data, 3 * size_t(w) * size_t(h)) : 0);
  return out;
}

// Every answer a host can ask of the held transaction, one text.
std::string Answers() {
  const uint8_t *bytes = ReadNISTByteArray();
  const size_t size = static_cast<size_t>(ReadSizeOfNISTByteArray());
  const std::string held = bytes ? nisttest::WithoutClock(std::string(reinterpret_cast<const char *>(bytes), size)) : "";
  std::string out = "bytes " + std::to_string(size) + " " + std::to_string(Hash(held.data(), held.size()));
  for (int32_t type = 1; type <= 99; ++type) {
    if (!CheckIfRecordTypeExists(type)) continue;
    const int32_t n = ReadNumberOfRecords(type);
    out += "\nType-" + std::to_string(type) + ": " + std::to_string(n);
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t idc = type == 1 ? 0 : ReadIDCofRecord(type, i);
      const uint8_t *binary = ReadRecordBinaryField(type, idc);
      const size_t binarySize = static_cast<size_t>(ReadSizeOfRecordBinaryField(type, idc));
      out += "\n " + std::to_string(idc) + " binary " + std::to_string(binarySize) + " " +
             std::to_string(binary ? Hash(binary, binarySize) : 0) + "\n" + nisttest::WithoutClock(Text(ReadRecordExportedTxtFields(type, idc)));
      if (type == 1) break;
    }
  }
  return out;
}

// ---- The kinds of call ----

struct Kind {
  std::string name;
  char scene;  // 'N' nothing held (the call is the process's first), 'S' nothing held after the library's start,
               // 'T' the traditional transaction, 'X' the XML one
  std::function<int64_t()> call;
  std::string draws = {};  // the label of the record whose picture the call makes, checked after it
  std::function<void()> prepare = nullptr;  // set-up that the call takes for granted, before the failures
  int64_t everyUpTo = 0;  // once: every k up to this, whatever the budget (the process-wide caches a call makes)
};

int64_t Pointer(const void *p) { return p != nullptr; }

int64_t InsertPicture(const std::string &label, int32_t idc, bool probe) {
  const Picture &p = *std::find_if(ctx.pictures.begin(), ctx.pictures.end(), [&](const Picture &q) { return q.label == label; });
  const Bytes &d = ctx.data.at(label);
  // The compressed data is given no size: its header gives it (the probe).
  const bool compressed = p.name ? std::string(p.name) != "NONE" : p.type == 4;
  return InsertRecordBinaryFieldFromMemory(p.type, idc, d.data(), static_cast<int32_t>(d.size()), p.name, p.code,
                                           probe && compressed ? 0 : p.width, probe && compressed ? 0 : p.height);
}

std::vector<Kind> Kinds() {
  if (ctx.pictures.empty()) ctx.pictures = Pictures(false);
  std::vector<Kind> kinds;
  for (const bool xml : {false, true}) {
    const std::string enc = xml ? "xml" : "an2";
    const std::string other = xml ? "an2" : "xml";
    const char scene = xml ? 'X' : 'T';
    const char otherScene = xml ? 'T' : 'X';
    const auto bytes = [xml]() -> const std::string & { return xml ? ctx.heldXml : ctx.heldAn2; };
    const auto file = [xml] { return (xml ? ctx.heldXmlPath : ctx.heldAn2Path).c_str(); };
    // Reads from memory and from a file, as the process's first call and over a transaction of the other encoding.
    for (const char s : {'N', otherScene}) {
      const std::string where = s == 'N' ? " first" : " over " + other;
      kinds.push_back({"read " + enc + " memory" + where, s, [bytes] { return ReadBytes(bytes()); }});
      kinds.push_back({"read " + enc + " file" + where, s, [file] { return int64_t{ReadNISTFromFile(file())}; }});
    }
    // New transactions: the first call, and over one of the same encoding.
    const auto choose = [xml] { SetAnsiNistItlVersion(2011, xml); };
    kinds.push_back({"new " + enc + " first", 'N', [] { return int64_t{CreateNewNISTFile()}; }, "", choose});
    kinds.push_back({"new " + enc + " over " + enc, scene, [] { return int64_t{CreateNewNISTFile()}; }});
    // The library started (a setter), nothing held: the new transaction makes the encoding's caches.
    kinds.push_back({"new " + enc + " after the start", 'S', [] { return int64_t{CreateNewNISTFile()}; }, "", choose});

    // Text edits: a Type-2 field, a new Type-2 record, a Type-1 field, the fixed-header items of Types 3 to 5.
    const char *item = xml ? "NAM_NM2" : nullptr;
    kinds.push_back({enc + " edit text", scene,
                     [item] { return int64_t{InsertRecordTxtField(2, At("name0").idc, 30, item, "LONGER NAME")}; }});
    kinds.push_back({enc + " edit new text record", scene,
                     [item] { return int64_t{InsertRecordTxtField(2, -1, 30, item, "NEW")}; }});
    kinds.push_back({enc + " edit Type-1", scene, [] { return int64_t{InsertRecordTxtField(1, -1, 8, nullptr, "ORIGIN")}; }});
    kinds.push_back({enc + " edit Type-4 positions", scene,
                     [] { return int64_t{InsertRecordTxtField(4, At("wsq4").idc, 4, nullptr, "2,3")}; }});
    kinds.push_back({enc + " edit Type-3 position", scene,
                     [] { return int64_t{InsertRecordTxtField(3, At("raw3").idc, 4, nullptr, "7")}; }});
    kinds.push_back({enc + " edit Type-5 position", scene,
                     [] { return int64_t{InsertRecordTxtField(5, At("bits5").idc, 4, nullptr, "2")}; }});

    // Image data: a new record of each picture (compressed data probed for its size), data replaced, from files.
    for (const Picture &p : ctx.pictures) {
      const std::string label = p.label;
      kinds.push_back({enc + " image new " + label, scene, [label] { return InsertPicture(label, -1, true); }});
    }
    kinds.push_back({enc + " image replace png13 into jpegl14", scene,
                     [] { return InsertPicture("png13", At("jpegl14").idc, true); }});  // a PNG into a Type-14 record
    kinds.push_back({enc + " image replace wsq4", scene, [] { return InsertPicture("wsq4", At("wsq4").idc, true); }});
    for (const char *label : {"wsq14", "png13"}) {
      const std::string l = label;
      kinds.push_back({enc + " image file " + l, scene, [l] {
                         return int64_t{InsertRecordBinaryFieldFromFile(At(l).type, -1, ctx.files.at(l).c_str())};
                       }});
    }
    // Deletions: a tagged image record, a fixed-header record, a text record.
    kinds.push_back({enc + " delete Type-14", scene, [] { return int64_t{DeleteRecord(14, At("jpegl14").idc)}; }});
    kinds.push_back({enc + " delete Type-4", scene, [] { return int64_t{DeleteRecord(4, At("wsq4").idc)}; }});
    kinds.push_back({enc + " delete Type-2", scene, [] { return int64_t{DeleteRecord(2, At("name1").idc)}; }});

    // Renders of every picture (raw3 is drawn before each call), the overlay, and the handle call.
    for (const Picture &p : ctx.pictures) {
      if (p.label == "raw3") continue;
      const std::string label = p.label;
      kinds.push_back({enc + " render " + label, scene,
                       [label] {
                         int32_t w = 0, h = 0;
                         uint8_t *data = nullptr;
                         return int64_t{CreateImageFromRecordBinaryField(At(label).type, At(label).idc, &w, &h, &data)};
                       },
                       label});
    }
    if (!xml)  // the XML encoding draws no overlay
      kinds.push_back({enc + " render overlay", scene,
                     [] {
                       int32_t w = 0, h = 0;
                       uint8_t *data = nullptr;
                       return int64_t{CreateImageFromRecordBinaryField(9, At("overlay").idc, &w, &h, &data)};
                     },
                     "overlay"});
    kinds.push_back({enc + " handle jp2_14", scene,
                     [] { return Pointer(CreateHBITMAPfromRecordBinaryField(14, At("jp2_14").idc)); }, "jp2_14"});
    kinds.push_back({enc + " handle g4_6", scene,
                     [] { return Pointer(CreateHBITMAPfromRecordBinaryField(6, At("g4_6").idc)); }, "g4_6"});

    // Exports and queries that allocate.
    kinds.push_back({enc + " export fields", scene, [] { return Pointer(ReadRecordExportedTxtFields(2, At("name0").idc)); }});
    kinds.push_back({enc + " export Type-4 fields", scene,
                     [] { return Pointer(ReadRecordExportedTxtFields(4, At("wsq4").idc)); }});
    kinds.push_back({enc + " export description", scene,
                     [] { return Pointer(ReadRecordTxtFieldDescription(14, At("raw14").idc, 6, nullptr)); }});
    kinds.push_back({enc + " export field", scene,
                     [item] { return Pointer(ReadRecordTxtField(2, At("name0").idc, 30, item)); }});
    kinds.push_back({enc + " export write file", scene,
                     [xml] { return int64_t{WriteNISTToFile((xml ? ctx.writtenXml : ctx.writtenAn2).c_str())}; }});
  }
  return kinds;
}

// ---- One case, in a process of its own ----

// A check that failed: "X <check>: <detail>" on standard output, read by the sweep.
int gFailures = 0;
void Fail(const std::string &check, const std::string &detail) {
  std::printf("X %s: %s\n", check.c_str(), detail.c_str());
  std::fflush(stdout);
  ++gFailures;
}

std::string Oneline(std::string s) {
  for (char &c : s)
    if (c == '\n') c = '|';
  return s.size() > 160 ? s.substr(0, 160) + "..." : s;
}

// Where two answer texts part, with a little of each.
std::string Parting(const std::string &got, const std::string &want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  const size_t from = i > 40 ? i - 40 : 0;
  return "at " + std::to_string(i) + ": got \"" + Oneline(got.substr(from, 120)) + "\" want \"" +
         Oneline(want.substr(from, 120)) + "\"";
}

struct Holdings {
  const uint8_t *bytes = nullptr;
  std::string bytesCopy;
  const uint8_t *binary = nullptr;
  std::string binaryCopy;
  int32_t binaryType = 0, binaryIdc = 0;
  struct Drawn {
    int32_t type, idc;
    void *handle;
    std::string picture;
  };
  std::vector<Drawn> drawn;
  std::string answers;
};

// Reads the scene's transaction and takes what a host holds: the bytes, a binary field, handles and pictures.
bool Hold(const Kind &kind, Holdings &h) {
  if (kind.scene == 'S') SetCorvaneErrorReportMode(0);
  if (kind.scene == 'T' || kind.scene == 'X') {
    SetCorvaneErrorReportMode(0);
    ctx.xmlHeld = kind.scene == 'X';
    if (ReadBytes(ctx.xmlHeld ? ctx.heldXml : ctx.heldAn2) != 1) {
      Fail("set-up", "the held transaction does not read: " + LastError());
      return false;
    }
    h.bytes = ReadNISTByteArray();
    h.bytesCopy.assign(reinterpret_cast<const char *>(h.bytes), static_cast<size_t>(ReadSizeOfNISTByteArray()));
    h.binaryType = 14;
    h.binaryIdc = At("raw14").idc;
    h.binary = ReadRecordBinaryField(h.binaryType, h.binaryIdc);
    h.binaryCopy.assign(reinterpret_cast<const char *>(h.binary),
                        static_cast<size_t>(ReadSizeOfRecordBinaryField(h.binaryType, h.binaryIdc)));
    std::vector<std::string> shown = {"raw3"};
    if (!ctx.xmlHeld && kind.draws != "overlay") shown.push_back("overlay");
    for (const std::string &label : shown) {
      const Entry &e = At(label);
      h.drawn.push_back({e.type, e.idc, CreateHBITMAPfromRecordBinaryField(e.type, e.idc), PictureText(e.type, e.idc)});
    }
  }
  if (kind.prepare) kind.prepare();
  h.answers = Answers();
  return true;
}

std::string After(const Kind &kind) {
  std::string out = Answers();
  if (!kind.draws.empty()) out += "\n" + PictureText(At(kind.draws).type, At(kind.draws).idc);
  return out;
}

struct Reference {
  int64_t answer = 0;
  std::string message, after;
};

std::string RefPath(const Kind &kind, int thread) {
  std::string name = kind.name;
  for (char &c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return ctx.dir + "/ref_" + name + "_" + std::to_string(thread);
}

bool ReadReference(const std::string &path, Reference &ref) {
  const std::string text = Slurp(path);
  const size_t a = text.find('\0'), b = a == std::string::npos ? a : text.find('\0', a + 1);
  if (b == std::string::npos) return false;
  ref.answer = std::stoll(text.substr(0, a));
  ref.message = text.substr(a + 1, b - a - 1);
  ref.after = text.substr(b + 1);
  return true;
}

bool NamesTheFailure(const std::string &message) {
  return message.rfind("Error: internal failure", 0) == 0 || message.find("memory") != std::string::npos ||
         message.find("malloc") != std::string::npos;
}

int64_t gK = 0;
int gLasting = 0;
int64_t gAnswer = 0, gCounted = 0, gFailed = 0;
const Kind *gKind = nullptr;

void ArmedCall() {
#if !defined(CORVANE_SWEEP_NO_INJECTOR)
  failalloc_arm(gK > 0 ? gK : INT64_MAX, gLasting);  // counted from here, failing only when asked
  gAnswer = gKind->call();
  failalloc_disarm();
  gCounted = failalloc_count();
  gFailed = failalloc_failed();
#endif
}

void *ArmedCallOnThread(void *) {
  ArmedCall();
  return nullptr;
}

int Spawn(const std::vector<std::string> &args, const std::string &out);

// mode 0: the call without a failure, written as the reference; 1: the k-th allocation fails; 2: it and every one
// after it.
int RunCase(const std::string &name, int64_t k, int mode, int thread) {
  alarm(60);
  const char *dir = std::getenv("CORVANE_SWEEP_DIR");
  std::optional<oracle::TempDir> own;
  if (dir && *dir) {
    ctx.dir = dir;
  } else {  // a reproducer run alone: the inputs and the reference are made here
    own.emplace();
    ctx.dir = PathOf(*own);
    if (Spawn({"--sweep-inputs", ctx.dir}, own->file("inputs.log")) != 0) {
      std::fprintf(stderr, "the inputs could not be made: %s\n", Slurp(own->file("inputs.log")).c_str());
      return 2;
    }
    setenv("CORVANE_SWEEP_DIR", ctx.dir.c_str(), 1);
  }
  ctx.an2 = ReadManifest(ctx.dir + "/manifest_an2");
  ctx.xml = ReadManifest(ctx.dir + "/manifest_xml");
  ctx.heldAn2 = Slurp(ctx.dir + "/held.an2");
  ctx.heldXml = Slurp(ctx.dir + "/held.xml");
  ctx.pictures = Pictures(false);
  for (const Picture &p : ctx.pictures) {
    ctx.files[p.label] = FileOf(ctx.dir, p);
    ctx.data[p.label] = nisttest::ReadFile(ctx.files[p.label]);
  }
  ctx.heldAn2Path = ctx.dir + "/held.an2";
  ctx.heldXmlPath = ctx.dir + "/held.xml";
  mkdir((ctx.dir + "/written").c_str(), 0700);
  ctx.writtenAn2 = ctx.dir + "/written/" + std::to_string(getpid()) + ".an2";
  ctx.writtenXml = ctx.dir + "/written/" + std::to_string(getpid()) + ".xml";
  const std::vector<Kind> kinds = Kinds();
  const auto found = std::find_if(kinds.begin(), kinds.end(), [&](const Kind &kd) { return kd.name == name; });
  if (found == kinds.end()) {
    std::fprintf(stderr, "no kind named '%s'\n", name.c_str());
    return 2;
  }
  const Kind &kind = *found;
  Reference ref;
  const std::string refPath = RefPath(kind, thread);
  if (mode != 0 && !ReadReference(refPath, ref)) {
    if (Spawn({"--sweep-case", name, "0", "0", std::to_string(thread)}, own ? own->file("ref.log") : "/dev/null") != 0 ||
        !ReadReference(refPath, ref)) {
      std::fprintf(stderr, "the reference could not be made\n");
      return 2;
    }
  }

  Holdings h;
  if (!Hold(kind, h)) return 1;
  gKind = &kind;
  gK = mode == 0 ? 0 : k;
  gLasting = mode == 2;
  if (thread) {
    pthread_t t;
    if (pthread_create(&t, nullptr, ArmedCallOnThread, nullptr) != 0) return 2;
    pthread_join(t, nullptr);
  } else {
    ArmedCall();
  }
  const int64_t answer = gAnswer;
  const std::string message = LastError();
  const std::string at = kind.name + " k=" + std::to_string(k) + " mode=" + std::to_string(mode);

  if (mode == 0) {
    const std::string after = After(kind);
    std::ofstream(refPath, std::ios::binary) << answer << '\0' << message << '\0' << after;
    std::printf("COUNT %lld\n", static_cast<long long>(gCounted));
    // The picture drawn has the size it was made with.
    if (!kind.draws.empty()) {
      const Entry &e = At(kind.draws);
      const std::string size = " " + std::to_string(e.width) + "x" + std::to_string(e.height) + " ";
      if (after.find(size) == std::string::npos) Fail("reference picture", Oneline(after.substr(after.rfind('\n') + 1)));
    }
    return gFailures ? 1 : 0;
  }

  if (answer == ref.answer && message == ref.message) {
    // Taken, whether the failure was overcome or never came: as without it.
    const std::string after = After(kind);
    if (after != ref.after)
      Fail(gFailed ? "success under failure differs" : "success differs", Parting(after, ref.after));
    return gFailures ? 1 : 0;
  }
  if (!gFailed) Fail("answer without a failure", std::to_string(answer) + " " + Oneline(message));
  if (answer != 0) Fail("failure value", std::to_string(answer) + " (message " + Oneline(message) + ")");
  if (!NamesTheFailure(message)) Fail("message", "\"" + Oneline(message) + "\"");
  // What the host holds, read where it was before any other call.
  if (h.bytes && std::memcmp(h.bytes, h.bytesCopy.data(), h.bytesCopy.size()) != 0) Fail("held bytes changed", at);
  if (h.binary && std::memcmp(h.binary, h.binaryCopy.data(), h.binaryCopy.size()) != 0) Fail("binary data changed", at);
  if (h.bytes) {
    if (ReadNISTByteArray() != h.bytes) Fail("held bytes moved", at);
    if (ReadRecordBinaryField(h.binaryType, h.binaryIdc) != h.binary) Fail("binary data moved", at);
  }
  for (const Holdings::Drawn &d : h.drawn) {
    if (CreateHBITMAPfromRecordBinaryField(d.type, d.idc) != d.handle) Fail("handle changed", std::to_string(d.type));
    const std::string picture = PictureText(d.type, d.idc);
    if (picture != d.picture) Fail("picture changed", picture + " want " + d.picture);
  }
  const std::string answers = Answers();
  if (answers != h.answers) Fail("answers changed", Parting(answers, h.answers));
  // With memory back the same call answers as without the failure.
  const int64_t again = kind.call();
  const std::string againMessage = LastError();
  if (again != ref.answer || againMessage != ref.message)
    Fail("retry", std::to_string(again) + " \"" + Oneline(againMessage) + "\" want " + std::to_string(ref.answer) +
                      " \"" + Oneline(ref.message) + "\"");
  const std::string after = After(kind);
  if (after != ref.after) Fail("retry differs", Parting(after, ref.after));
  return gFailures ? 1 : 0;
}

// ---- The sweep, in the test process ----

std::string Self() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

// Starts `program` (this test's own executable by default) with `args`, its output to the file `out`.
pid_t Start(const std::vector<std::string> &args, const std::string &out, const std::string &program = Self()) {
  const std::string &self = program;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const rlimit noCore{0, 0};  // a case that ends the process writes no core
  setrlimit(RLIMIT_CORE, &noCore);
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  std::vector<char *> argv = {const_cast<char *>(self.c_str())};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  execv(self.c_str(), argv.data());
  _exit(127);
}

int Spawn(const std::vector<std::string> &args, const std::string &out) {
  const pid_t pid = Start(args, out);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Case {
  const Kind *kind;
  int64_t k;
  int mode, thread;
  std::string out = {};
  int status = 0;
  std::string output = {};
};

// Runs the cases, several processes at once: `args` gives a case's arguments for `program`; each case's `out`,
// `status` and `output` are set.
template <class C, class Args>
void RunProcesses(std::vector<C> &cases, const std::string &dir, Args args, const std::string &program = Self()) {
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  if (const char *jobs = std::getenv("CORVANE_SWEEP_JOBS")) cpus = std::atol(jobs);  // processes at once
  const size_t slots = static_cast<size_t>(std::max(1L, cpus > 0 ? cpus : 4));
  std::map<pid_t, size_t> running;
  size_t next = 0;
  while (next < cases.size() || !running.empty()) {
    while (next < cases.size() && running.size() < slots) {
      C &c = cases[next];
      c.out = dir + "/out_" + std::to_string(next);
      const pid_t pid = Start(args(c), c.out, program);
      if (pid < 0) {
        c.status = -1;
      } else {
        running[pid] = next;
      }
      ++next;
    }
    int status = 0;
    const pid_t done = waitpid(-1, &status, 0);
    if (done < 0) break;
    const auto it = running.find(done);
    if (it == running.end()) continue;
    C &c = cases[it->second];
    running.erase(it);
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    c.output = Slurp(c.out);
    std::remove(c.out.c_str());
  }
}

[[maybe_unused]] void RunAll(std::vector<Case> &cases, const std::string &dir) {
  RunProcesses(cases, dir, [](const Case &c) -> std::vector<std::string> {
    return {"--sweep-case", c.kind->name, std::to_string(c.k), std::to_string(c.mode), std::to_string(c.thread)};
  });
}

// The points a call of `count` allocations is swept at: every k up to two thirds of the budget, then evenly
// spaced ones up to the last. The budget keeps the whole sweep within about two minutes on eight cores (each case
// is a process started with exec, which costs far more than the call); CORVANE_SWEEP_POINTS sets it ("all").
[[maybe_unused]] std::vector<int64_t> Points(int64_t count, int mode, int64_t everyUpTo) {
  int64_t budget = mode == 1 ? 24 : 12;  // once; lasting failures part less from one k to the next
  if (const char *p = std::getenv("CORVANE_SWEEP_POINTS")) budget = std::string(p) == "all" ? INT64_MAX : std::atoll(p);
  if (mode == 1 && budget != INT64_MAX) budget = std::max(budget, everyUpTo * 3 / 2);
  std::vector<int64_t> points;
  const int64_t every = std::min(count, budget == INT64_MAX ? count : budget * 2 / 3);
  for (int64_t k = 1; k <= every; ++k) points.push_back(k);
  if (count > every) {
    const int64_t rest = budget - every;
    for (int64_t i = 1; i <= rest; ++i) points.push_back(every + (count - every) * i / rest);
    points.erase(std::unique(points.begin(), points.end()), points.end());
  }
  return points;
}

[[maybe_unused]] std::string Quote(const std::string &s) { return "'" + s + "'"; }

// Sweeps the kinds whose names match `select` (and CORVANE_SWEEP_KINDS), on the main thread or a new one.
void Sweep(const std::string &select, int thread) {
#if defined(CORVANE_SWEEP_NO_INJECTOR)
  (void)select;
  (void)thread;
  GTEST_SKIP() << "the failing allocator cannot serve beside the sanitizers' allocator: the sweep runs in the Release build";
#else
  ASSERT_TRUE(failalloc_active()) << "the failing allocator does not serve this process";
  for (const char *sample : {"wsq/fp.wsq"}) ASSERT_TRUE(HaveTestData(sample)) << sample;
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string dirPath = PathOf(dir);
  ASSERT_EQ(Spawn({"--sweep-inputs", dirPath}, dir.file("inputs.log")), 0) << Slurp(dir.file("inputs.log"));
  setenv("CORVANE_SWEEP_DIR", dirPath.c_str(), 1);
  const std::vector<Kind> all = Kinds();
  std::vector<const Kind *> kinds;
  const char *chosen = std::getenv("CORVANE_SWEEP_KINDS");
  for (const Kind &k : all)
    if (std::regex_search(k.name, std::regex(select)) && (!chosen || std::regex_search(k.name, std::regex(chosen))))
      kinds.push_back(&k);
  if (kinds.empty()) GTEST_SKIP() << "no kind chosen";

  std::vector<Case> refs;
  for (const Kind *k : kinds) refs.push_back({k, 0, 0, thread});
  RunAll(refs, dirPath);
  std::vector<Case> cases;
  for (const Case &r : refs) {
    const size_t at = r.output.find("COUNT ");
    if (r.status != 0 || at == std::string::npos) {
      ADD_FAILURE() << r.kind->name << ": the call without a failure: status " << r.status << "\n" << r.output;
      continue;
    }
    const int64_t count = std::atoll(r.output.c_str() + at + 6);
    for (const int mode : {1, 2})
      for (const int64_t k : Points(count, mode, r.kind->everyUpTo)) cases.push_back({r.kind, k, mode, thread});
  }
  RunAll(cases, dirPath);

  // The failures, grouped by kind, mode and the first check that failed.
  struct Group {
    int64_t cases = 0, firstK = 0, lastK = 0;
    std::string output;
  };
  std::map<std::string, Group> groups;
  std::map<std::string, std::pair<int64_t, int64_t>> perKind;  // cases, failed
  for (const Case &c : cases) {
    ++perKind[c.kind->name].first;
    if (c.status == 0) continue;
    ++perKind[c.kind->name].second;
    std::string first;
    if (c.status > 128) {
      first = "ended by signal " + std::to_string(c.status - 128);
    } else {
      const size_t x = c.output.find("\nX ") != std::string::npos && c.output.rfind("X ", 0) != 0
                           ? c.output.find("\nX ") + 1
                           : c.output.find("X ");
      first = x == std::string::npos ? "status " + std::to_string(c.status)
                                     : c.output.substr(x, c.output.find(':', x) - x);
    }
    Group &g = groups[c.kind->name + " | " + (c.mode == 1 ? "once" : "lasting") + " | " + first];
    if (!g.cases++) {
      g.firstK = c.k;
      g.output = c.output.size() > 1500 ? c.output.substr(0, 1500) + "..." : c.output;
      g.output += "  reproduce: " + Self() + " --sweep-case " + Quote(c.kind->name) + " " + std::to_string(c.k) + " " +
                  std::to_string(c.mode) + " " + std::to_string(c.thread) + "\n";
    }
    g.lastK = c.k;
  }
  int64_t failed = 0;
  for (const auto &[name, n] : perKind) {
    std::printf("  %-44s %5lld cases, %5lld failed\n", name.c_str(), static_cast<long long>(n.first),
                static_cast<long long>(n.second));
    failed += n.second;
  }
  for (const auto &[key, g] : groups)
    ADD_FAILURE() << key << ": " << g.cases << " cases, k " << g.firstK << " to " << g.lastK << "\n" << g.output;
  std::printf("  %zu cases, %lld failed\n", cases.size(), static_cast<long long>(failed));
#endif
}

// ---- The next calls: cold and warm, in a host that loads the library through dlopen ----

#if !defined(CORVANE_SWEEP_NO_INJECTOR)
// The kinds of the next-call host: "<family> <encoding> [<codec>]".
std::vector<std::string> NextKinds() {
  std::vector<std::string> kinds;
  for (const std::string enc : {"an2", "xml"}) {
    for (const char *codec : {"wsq", "jpeg", "jpegl", "jp2", "png", "g4"}) kinds.push_back("render " + enc + " " + codec);
    for (const char *codec : {"wsq", "jp2"}) kinds.push_back("handle " + enc + " " + codec);
    // JPEG 2000 that OpenJPEG warns about: a JP2 file (jp2w) and a tiled code stream (j2kw) as the failing call's;
    // short packets in a Type-13 JP2 file (jp2s) and a tiled Type-16 code stream (j2ks); and a stream OpenJPEG
    // fails having warned alone (j2kf), which answers a failure at every call.
    for (const char *codec : {"jp2w", "j2kw", "jp2s", "j2ks", "j2kf"}) kinds.push_back("render " + enc + " " + codec);
    kinds.push_back("handle " + enc + " jp2s");
    for (const char *codec : {"wsq", "jpeg", "jpegl", "jp2", "png"}) kinds.push_back("probe " + enc + " " + codec);
    for (const char *family : {"binary", "read", "export"}) kinds.push_back(std::string(family) + " " + enc);
  }
  return kinds;
}

struct HostCase {
  std::string kind, temperature;
  int keeps;
  int64_t k = 0;
  int mode = 0;
  std::string out = {};
  int status = 0;
  std::string output = {};
};

void RunHosts(std::vector<HostCase> &cases, const std::string &dir) {
  RunProcesses(
      cases, dir,
      [&dir](const HostCase &c) -> std::vector<std::string> {
        return {dir, c.kind, c.temperature, std::to_string(c.k), std::to_string(c.mode), std::to_string(c.keeps)};
      },
      NEXT_CALL_HOST_PATH);
}
#endif

// Sweeps the next-call kinds matching `select` (and CORVANE_SWEEP_KINDS): each cold and warm, with the usual
// allocator and with one whose aligned functions leave errno as it was. At each point the failing call answers
// its failure (or as without it), and the next two calls answer as in a fresh process.
void SweepNextCalls(const std::string &select) {
#if defined(CORVANE_SWEEP_NO_INJECTOR)
  (void)select;
  GTEST_SKIP() << "the failing allocator cannot serve beside the sanitizers' allocator: the sweep runs in the Release build";
#else
  for (const char *sample : {"traditional/type-1.an2", "xml/Sample-ERR-INT-ITransaction.xml"})
    ASSERT_TRUE(HaveTestData(sample)) << "sample missing: " << sample;
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string dirPath = PathOf(dir);
  ASSERT_EQ(Spawn({"--next-inputs", dirPath}, dir.file("inputs.log")), 0) << Slurp(dir.file("inputs.log"));
  const char *chosen = std::getenv("CORVANE_SWEEP_KINDS");
  std::vector<HostCase> refs;
  for (const std::string &kind : NextKinds()) {
    if (!std::regex_search(kind, std::regex(select)) || (chosen && !std::regex_search(kind, std::regex(chosen)))) continue;
    // The allocator that leaves errno as it was, for the decoders, cold; for JPEG 2000 (OpenJPEG's allocations
    // are the aligned ones) warm too.
    const bool decodes = kind.rfind("read ", 0) != 0 && kind.rfind("binary ", 0) != 0 && kind.rfind("export ", 0) != 0;
    const bool jp2 = kind.find(" jp2") != std::string::npos;
    // Streams OpenJPEG warns about: only with the allocator that leaves errno as it was.
    const bool warned = std::regex_search(kind, std::regex(" (jp2w|j2kw|jp2s|j2ks|j2kf)$"));
    // The handle call of short packets and the stream OpenJPEG fails: cold only.
    const bool coldOnly = kind.starts_with("handle ") ? kind.ends_with(" jp2s") : kind.ends_with(" j2kf");
    for (const std::string temperature : {"cold", "warm"})
      for (const int keeps : {0, 1})
        if ((warned ? keeps : !keeps || (decodes && (temperature == "cold" || jp2))) &&
            !(coldOnly && temperature == "warm"))
          refs.push_back({kind, temperature, keeps});
  }
  if (refs.empty()) GTEST_SKIP() << "no kind chosen";
  RunHosts(refs, dirPath);
  std::vector<HostCase> cases;
  for (const HostCase &r : refs) {
    const size_t at = r.output.find("COUNT ");
    if (r.status != 0 || at == std::string::npos) {
      ADD_FAILURE() << r.kind << " " << r.temperature << ": the calls without a failure: status " << r.status << "\n"
                    << r.output;
      continue;
    }
    const int64_t count = std::atoll(r.output.c_str() + at + 6);
    // At every point, once: a warm WSQ render of the traditional encoding (the decoder's plans are made of many
    // small allocations, and one left unmade may change a pixel or two of later pictures, not the answer; the XML
    // encoding hands the decoder the same bytes), and JPEG 2000 with the allocator that leaves errno as it was.
    const bool every = (!r.keeps && r.temperature == "warm" && r.kind == "render an2 wsq") ||
                       (r.keeps && r.kind.rfind("probe ", 0) != 0 && r.kind.find(" jp2") != std::string::npos);
    // The tiled code stream that draws warnings makes some 700 allocations, those of a tile repeating: every fifth
    // point reaches each tile's run of aligned ones. The short packets and the stream OpenJPEG fails having warned
    // are swept once at every third point (the JP2 file: some 180 allocations, its aligned ones a few within 20) or
    // every 15th (the code streams: up to some 950, in runs a tile), lasting at the usual points.
    const bool sampled = !std::getenv("CORVANE_SWEEP_POINTS");
    const bool fifth = sampled && r.kind.find(" j2kw") != std::string::npos;
    int64_t stride = 0;
    if (sampled && r.kind.ends_with(" jp2s")) stride = 3;
    else if (sampled && std::regex_search(r.kind, std::regex(" j2k[sf]$"))) stride = 15;
    for (const int mode : {1, 2}) {
      std::vector<int64_t> points = Points(count, mode, every && !stride ? count : 0);
      if (fifth || (stride && mode == 1)) {
        points.clear();
        for (int64_t k = 1; k <= count; k += fifth ? 5 : stride) points.push_back(k);
      }
      for (const int64_t k : points) cases.push_back({r.kind, r.temperature, r.keeps, k, mode});
    }
  }
  RunHosts(cases, dirPath);

  struct Group {
    int64_t cases = 0, firstK = 0, lastK = 0;
    std::string output;
  };
  std::map<std::string, Group> groups;
  int64_t failed = 0;
  for (const HostCase &c : cases) {
    if (c.status == 0) continue;
    ++failed;
    std::string first = c.status > 128 ? "ended by signal " + std::to_string(c.status - 128) : "status " + std::to_string(c.status);
    const size_t x = c.output.rfind("X ", 0) == 0 ? 0 : c.output.find("\nX ");
    if (c.status <= 128 && x != std::string::npos) {
      const size_t from = x == 0 ? 0 : x + 1;
      first = c.output.substr(from, c.output.find(':', from) - from);
    }
    const std::string key = c.kind + " | " + c.temperature + (c.keeps ? " | aligned keep errno" : "") + " | " +
                            (c.mode == 1 ? "once" : "lasting") + " | " + first;
    Group &g = groups[key];
    if (!g.cases++) {
      g.firstK = c.k;
      g.output = c.output.size() > 1500 ? c.output.substr(0, 1500) + "..." : c.output;
      const std::string host = std::string(NEXT_CALL_HOST_PATH) + " DIR " + Quote(c.kind) + " " + c.temperature + " ";
      g.output += "  reproduce: " + Self() + " --next-inputs DIR && " + host + "0 0 " + std::to_string(c.keeps) + " && " +
                  host + std::to_string(c.k) + " " + std::to_string(c.mode) + " " + std::to_string(c.keeps) + "\n";
    }
    g.lastK = c.k;
  }
  for (const auto &[key, g] : groups)
    ADD_FAILURE() << key << ": " << g.cases << " cases, k " << g.firstK << " to " << g.lastK << "\n" << g.output;
  std::printf("  %zu kinds, %zu cases, %lld failed\n", refs.size(), cases.size(), static_cast<long long>(failed));
#endif
}

}  // namespace
}  // namespace sweep

TEST(AllocSweep, Reads) { sweep::Sweep("^read ", 0); }
TEST(AllocSweep, NewTransactions) { sweep::Sweep("^new ", 0); }
TEST(AllocSweep, TextEdits) { sweep::Sweep(" edit ", 0); }
TEST(AllocSweep, ImageData) { sweep::Sweep(" image ", 0); }
TEST(AllocSweep, Deletions) { sweep::Sweep(" delete ", 0); }
TEST(AllocSweep, Renders) { sweep::Sweep(" (render|handle) ", 0); }
TEST(AllocSweep, Exports) { sweep::Sweep(" export ", 0); }
// A thread's first call: the reads and new transactions of both encodings, an edit and a render, each on a thread
// made before the failures.
TEST(AllocSweep, OnANewThread) {
  sweep::Sweep("^(read (an2|xml) memory first|new (an2|xml) first|xml edit text|an2 render jp2_14|xml render png13)$", 1);
}

// The next two calls after a failure, cold and warm, in a host loading the library through dlopen.
TEST(AllocSweep, NextCallsRenders) { sweep::SweepNextCalls("^(render|handle) "); }
TEST(AllocSweep, NextCallsProbes) { sweep::SweepNextCalls("^probe "); }
TEST(AllocSweep, NextCallsReadsAndQueries) { sweep::SweepNextCalls("^(read|binary|export) "); }

// The process's first call a new XML transaction (the choice made before the library started), failing at its
// first allocations: the next call makes the XML transaction, as the first would have, not a traditional one.
TEST(AllocSweep, FirstNewXmlTransactionThatFailsKeepsTheXmlChoice) {
#if defined(CORVANE_SWEEP_NO_INJECTOR)
  GTEST_SKIP() << "the failing allocator cannot serve beside the sanitizers' allocator";
#else
  oracle::TempDir dir;
  const std::string path = sweep::PathOf(dir);
  ASSERT_EQ(sweep::Spawn({"--sweep-inputs", path}, dir.file("inputs.log")), 0) << sweep::Slurp(dir.file("inputs.log"));
  setenv("CORVANE_SWEEP_DIR", path.c_str(), 1);
  ASSERT_EQ(sweep::Spawn({"--sweep-case", "new xml first", "0", "0", "0"}, dir.file("ref.log")), 0)
      << sweep::Slurp(dir.file("ref.log"));
  for (const char *k : {"1", "2", "3", "40", "400"}) {
    EXPECT_EQ(sweep::Spawn({"--sweep-case", "new xml first", k, "1", "0"}, dir.file("case.log")), 0)
        << "k=" << k << "\n" << sweep::Slurp(dir.file("case.log"));
  }
  unsetenv("CORVANE_SWEEP_DIR");
#endif
}

int main(int argc, char **argv) {
  if (const int status = lookup::Main(argc, argv); status >= 0) return status;
  if (argc == 6 && std::string(argv[1]) == "--sweep-case")
    return sweep::RunCase(argv[2], std::atoll(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  if (argc == 3 && std::string(argv[1]) == "--next-inputs") {
    const std::string problem = sweep::MakeNextInputs(argv[2]);
    if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
    return problem.empty() ? 0 : 1;
  }
  if (argc == 3 && std::string(argv[1]) == "--sweep-inputs") {
    const std::string problem = sweep::MakeInputs(argv[2]);
    if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
    return problem.empty() ? 0 : 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
