// Helpers shared by the WSQ tests: sample files, WSQ payloads inside transactions, stream surgery.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/process_memory.h"
#include "wsq.h"

namespace wsqtest {

using Bytes = std::vector<unsigned char>;

inline std::string testdata(const std::string &rel) { return std::string(CORVANE_TESTDATA_DIR) + "/" + rel; }

inline bool read_file(const std::string &path, Bytes &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Offsets of WSQ streams inside a transaction: SOI followed by a table, comment or frame marker.
inline std::vector<size_t> find_wsq_payloads(const Bytes &file) {
  std::vector<size_t> offs;
  for (size_t i = 0; i + 3 < file.size(); i++)
    if (file[i] == 0xFF && file[i + 1] == 0xA0 && file[i + 2] == 0xFF && file[i + 3] >= 0xA2 &&
        file[i + 3] <= 0xA8 && file[i + 3] != 0xA3)
      offs.push_back(i);
  return offs;
}

// The raw pixels of the first uncompressed Type-14 record: the bytes after "14.999:".
inline bool raw_type14(const Bytes &file, size_t npix, Bytes &pixels) {
  static const char tag[] = "14.999:";
  auto it = std::search(file.begin(), file.end(), tag, tag + 7);
  if (it == file.end() || size_t(file.end() - it) < 7 + npix) return false;
  pixels.assign(it + 7, it + 7 + npix);
  return true;
}

// An uncompressed 8-bit grey image of a Type-13 or Type-14 record.
struct RawRecord {
  std::string name;
  int w = 0, h = 0;
  Bytes pixels;
};

// The uncompressed grey Type-13 and Type-14 records of a traditional transaction, found by their tags: the
// text fields between a record's "T.001:" and its "T.999:" give the size, compression and depth.
inline std::vector<RawRecord> raw_grey_records(const Bytes &file, const std::string &label) {
  std::vector<RawRecord> out;
  const std::string text(file.begin(), file.end());
  for (const char *type : {"13", "14"}) {
    const std::string first = std::string(type) + ".001:", data = std::string(type) + ".999:";
    for (size_t at = text.find(data); at != std::string::npos; at = text.find(data, at + 1)) {
      const size_t start = text.rfind(first, at);
      if (start == std::string::npos) continue;
      auto field = [&](const char *num) {
        const std::string tag = std::string(type) + "." + num + ":";
        const size_t f = text.find(tag, start);
        if (f == std::string::npos || f > at) return std::string();
        const size_t v = f + tag.size();
        return text.substr(v, text.find_first_of("\x1d\x1e", v) - v);
      };
      RawRecord r;
      r.w = std::atoi(field("006").c_str());
      r.h = std::atoi(field("007").c_str());
      const std::string comp = field("011");
      if ((comp != "NONE" && comp != "0") || field("012") != "8" || r.w < 1 || r.h < 1) continue;
      const size_t px = at + data.size(), n = (size_t)r.w * (size_t)r.h;
      if (text.size() - px < n) continue;
      r.name = label + " type-" + type + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
      r.pixels.assign(file.begin() + (long)px, file.begin() + (long)(px + n));
      out.push_back(std::move(r));
    }
  }
  return out;
}

// One marker segment of a stream; a block segment includes its entropy-coded data.
struct Segment {
  size_t offset;
  unsigned marker;
  size_t size;
};

inline std::vector<Segment> split_segments(const Bytes &s) {
  std::vector<Segment> segs;
  size_t p = 0;
  while (p + 1 < s.size()) {
    unsigned marker = (s[p] << 8) | s[p + 1];
    size_t size = 2;
    if (marker != SOI_WSQ && marker != EOI_WSQ && p + 3 < s.size()) {
      size = 2 + ((s[p + 2] << 8) | s[p + 3]);
      if (marker == SOB_WSQ) {
        size_t q = p + size;
        while (q + 1 < s.size() && !(s[q] == 0xFF && s[q + 1] != 0)) q += (s[q] == 0xFF) ? 2 : 1;
        size = q - p;
      }
    }
    if (p + size > s.size()) size = s.size() - p;
    segs.push_back({p, marker, size});
    p += size;
    if (marker == EOI_WSQ) break;
  }
  return segs;
}

inline Bytes without_segments(const Bytes &s, unsigned marker) {
  Bytes out;
  for (const auto &seg : split_segments(s))
    if (seg.marker != marker) out.insert(out.end(), s.begin() + seg.offset, s.begin() + seg.offset + seg.size);
  return out;
}

inline const Segment *first_segment(const std::vector<Segment> &segs, unsigned marker) {
  for (const auto &seg : segs)
    if (seg.marker == marker) return &seg;
  return nullptr;
}

inline Bytes com_segment(const std::string &text) {
  Bytes b = {0xFF, 0xA8, (unsigned char)((text.size() + 2) >> 8), (unsigned char)(text.size() + 2)};
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// Inserts bytes right after SOI.
inline Bytes insert_after_soi(const Bytes &s, const Bytes &ins) {
  Bytes out(s.begin(), s.begin() + 2);
  out.insert(out.end(), ins.begin(), ins.end());
  out.insert(out.end(), s.begin() + 2, s.end());
  return out;
}

// A smooth synthetic grey image with ridges, enough detail for every subband.
inline Bytes synthetic_image(int w, int h) {
  Bytes px((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double r = std::sqrt((x - w / 2.0) * (x - w / 2.0) + (y - h / 3.0) * (y - h / 3.0));
      double v = 128 + 90 * std::sin(r / 2.3) * std::exp(-r / (w + h)) + 20 * std::cos(x * 0.7 + y * 0.3);
      px[(size_t)y * w + x] = (unsigned char)std::lround(std::fmin(255.0, std::fmax(0.0, v)));
    }
  return px;
}

// A ridged, noisy grey image made with integer arithmetic only, so that every platform makes the same pixels.
inline Bytes textured_image(int w, int h, uint32_t seed) {
  Bytes px((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const long long d = (3LL * x * x + 5LL * y * y + (long long)x * y) / 64;
      const int t = (int)(d % 18), ridge = t < 9 ? t : 18 - t;
      seed = seed * 1664525u + 1013904223u;
      const int v = 40 + ridge * 14 + (x * 50) / w + (int)(seed >> 28);
      px[(size_t)y * w + x] = (unsigned char)(v > 255 ? 255 : v);
    }
  return px;
}

inline Bytes encode(const Bytes &px, int w, int h, float rate, int ppi = 500, const char *comment = nullptr) {
  unsigned char *out = nullptr;
  int len = 0;
  if (wsq_encode_mem(&out, &len, rate, px.data(), w, h, 8, ppi, comment) != 0) return {};
  Bytes b(out, out + len);
  std::free(out);
  return b;
}

struct Decoded {
  int ret = 0, w = 0, h = 0, depth = 0, ppi = 0, lossy = 0, encoder = 0, software = 0;
  Bytes pixels;
};

inline Decoded decode(const unsigned char *data, size_t len) {
  Decoded d;
  unsigned char *px = nullptr;
  d.ret = wsq_decode_mem(&px, &d.w, &d.h, &d.depth, &d.ppi, &d.lossy, &d.encoder, &d.software, data, (int)len);
  if (d.ret == 0) {
    d.pixels.assign(px, px + (size_t)d.w * d.h);
    std::free(px);
  }
  return d;
}
inline Decoded decode(const Bytes &b) { return decode(b.data(), b.size()); }

inline double psnr(const Bytes &a, const Bytes &b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); i++) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  if (se == 0) return 99.0;
  return 10 * std::log10(255.0 * 255.0 / (se / a.size()));
}

inline uint64_t fnv1a(const Bytes &b) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
  return h;
}

using nisttest::PeakGrowthMiB;

// Lines written to stderr that begin with "ERROR", and all lines.
inline int count_lines(const std::string &s, const char *prefix = nullptr) {
  int n = 0;
  size_t p = 0;
  while (p < s.size()) {
    size_t e = s.find('\n', p);
    if (e == std::string::npos) e = s.size();
    if (!prefix || s.compare(p, std::strlen(prefix), prefix) == 0) n++;
    p = e + 1;
  }
  return n;
}

}  // namespace wsqtest
