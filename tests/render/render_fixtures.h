// Records with image data, and pictures read back through the image exports, for the rendering tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"

namespace rendertest {

using namespace nisttest;

// The two encodings, as SetAnsiNistItlVersion takes them, and a new transaction held in one.
constexpr int kTraditional = 0, kXml = 1;
inline const char *const kEncodingName[] = {"traditional", "XML"};
inline void Start(int encoding) {
  SetCorvaneErrorReportMode(0);
  SetCorvaneTryToDecodeBinaryField(1);
  SetAnsiNistItlVersion(2000, encoding);
  ASSERT_EQ(CreateNewNISTFile(), 1) << LastError();
}

inline bool BiLevel(int type) { return type == 5 || type == 6 || type == 8; }
inline bool FixedHeader(int type) { return type >= 3 && type <= 8; }
// The compression field of a drawn type.
inline int CompressionField(int type) { return type <= 6 ? 8 : type == 7 ? 9 : type == 8 ? 4 : 11; }

// A picture as three planes.
struct Planes {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> r, g, b;
  bool operator==(const Planes &) const = default;
};

// The export's picture of a record; `ok` false when the export returned 0.
struct Picture {
  bool ok = false;
  Planes planes;
  uint8_t last = 0xFF;  // the byte after the planes
};

inline Picture Export(int type, int idc) {
  Picture p;
  int32_t w = -7, h = -7;
  uint8_t *data = nullptr;
  if (CreateImageFromRecordBinaryField(type, idc, &w, &h, &data) != 1) return p;
  p.ok = true;
  p.planes.width = w;
  p.planes.height = h;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  p.planes.r.assign(data, data + n);
  p.planes.g.assign(data + n, data + 2 * n);
  p.planes.b.assign(data + 2 * n, data + 3 * n);
  p.last = data[3 * n];
  return p;
}

inline Planes GreyPlanes(int32_t w, int32_t h, const std::vector<uint8_t> &grey) {
  return {w, h, grey, grey, grey};
}

inline std::string Str(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

// Fixed-header items after LEN of Types 3 to 6: IDC, IMP, FGP (6 bytes), ISR, HLL, VLL, compression.
inline std::string FingerprintItems(int idc, int width, int height, int code) {
  std::string items = {static_cast<char>(idc), 1, 0, '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', 0};
  return items + BigEndian(static_cast<uint64_t>(width), 2) + BigEndian(static_cast<uint64_t>(height), 2) +
         static_cast<char>(code);
}

// Type-8 items after LEN: IDC, SIG, SRT (the compression), ISR, HLL, VLL.
inline std::string SignatureItems(int idc, int width, int height, int code) {
  return std::string{static_cast<char>(idc), 0, static_cast<char>(code), 0} +
         BigEndian(static_cast<uint64_t>(width), 2) + BigEndian(static_cast<uint64_t>(height), 2);
}

// A tagged image record (Types 10, 13 to 17, 19, 20): HLL, VLL, SLC, THPS, TVPS, compression, and the data.
inline std::string TaggedImage(int type, int idc, int width, int height, const std::string &code, const std::string &data,
                               const std::string &slc = "1", const std::string &thps = "500",
                               const std::string &tvps = "500") {
  std::vector<Field> fields = {{2, std::to_string(idc)}, {6, std::to_string(width)}, {7, std::to_string(height)},
                               {8, slc},  {9, thps}, {10, tvps}, {11, code}};
  if (type == 10) fields.push_back({3, "FACE"});
  return TaggedRecordWithData(type, fields, data);
}

// Reads the transaction through an exact-size copy, with silent reporting.
inline void Load(const std::string &transaction) {
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(Read(transaction), 1) << LastError();
}

// Runs `call` with report mode 1 and returns what it reported.
template <class F>
std::string Reported(F &&call) {
  SetCorvaneErrorReportMode(1);
  testing::internal::CaptureStderr();
  call();
  std::string messages = testing::internal::GetCapturedStderr();
  SetCorvaneErrorReportMode(0);
  return messages;
}

// The next number of a PNM header, past blanks and comments; -1 when there is none.
inline int PnmNumber(std::FILE *f) {
  int c = std::fgetc(f);
  while (c == '#' || std::isspace(c)) {
    if (c == '#')
      while (c != '\n' && c != EOF) c = std::fgetc(f);
    c = std::fgetc(f);
  }
  int n = -1;
  for (; c >= '0' && c <= '9' && n < 100000; c = std::fgetc(f)) n = (n < 0 ? 0 : n * 10) + (c - '0');
  return n;  // the blank after the number is read with it
}

// A PNM file (P5 or P6, 8-bit; comments in its header allowed) as planes; width 0 when it cannot be read.
inline Planes ReadPnm(const std::string &path) {
  Planes p;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return p;
  char magic[3] = {};
  magic[0] = static_cast<char>(std::fgetc(f));
  magic[1] = static_cast<char>(std::fgetc(f));
  const int w = PnmNumber(f), h = PnmNumber(f), max = PnmNumber(f);
  if ((std::string(magic) == "P5" || std::string(magic) == "P6") && w > 0 && h > 0 && max == 255) {
    const int channels = std::string(magic) == "P6" ? 3 : 1;
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(channels));
    if (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) {
      p.width = w;
      p.height = h;
      const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
      p.r.resize(n);
      p.g.resize(n);
      p.b.resize(n);
      for (size_t i = 0; i < n; ++i) {
        const uint8_t *px = &bytes[i * static_cast<size_t>(channels)];
        p.r[i] = px[0];
        p.g[i] = px[channels == 3 ? 1 : 0];
        p.b[i] = px[channels == 3 ? 2 : 0];
      }
    }
  }
  std::fclose(f);
  return p;
}

// A scratch folder of the test's own, removed with its files.
struct TempDir {
  std::string path;
  TempDir() {
    char name[] = "/tmp/corvane-render-XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~TempDir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string File(const std::string &name) const { return path + "/" + name; }
};

inline bool WriteBytes(const std::string &path, const uint8_t *data, size_t size) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// The picture a tool writes as PNM from `data`: `command` runs with the input and output file names (`in` and
// `out` in a scratch folder) appended; width 0 when it fails.
inline Planes RunTool(const std::string &command, const std::string &in, const std::string &out,
                      const std::string &data) {
  TempDir dir;
  if (!WriteBytes(dir.File(in), reinterpret_cast<const uint8_t *>(data.data()), data.size())) return {};
  const std::string line = command + " '" + dir.File(in) + "' '" + dir.File(out) + "' >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) return {};
  return ReadPnm(dir.File(out));
}

}  // namespace rendertest
