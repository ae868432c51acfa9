// Lossless JPEG streams for the tests, from independent coders: dcmtk encodes a picture inside DICOM (the stream
// is taken from the pixel-data fragment) and decodes one wrapped in DICOM; jpeg-lossless-decoder-js (node) decodes
// one too. A small encoder of the tests' own writes what dcmtk cannot be asked for (restart intervals, one scan a
// component, 12-bit and 2-bit precision); its streams are checked with the independent decoders before use.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/tool_files.h"

namespace ljpegtest {

// Samples interleaved a pixel, rows top to bottom.
struct Picture {
  int width = 0, height = 0, components = 1, precision = 8;
  std::vector<uint16_t> samples;
  uint16_t at(int x, int y, int c) const {
    return samples[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                       static_cast<size_t>(components) +
                   static_cast<size_t>(c)];
  }
  // The samples of component c, a plane.
  std::vector<uint16_t> Plane(int c) const {
    std::vector<uint16_t> plane;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) plane.push_back(at(x, y, c));
    return plane;
  }
};

// Gradients, a noisy band, and 0 beside the largest value, so that every difference category is coded.
inline Picture MakePicture(int width, int height, int components, int precision, uint32_t seed = 1) {
  Picture p{width, height, components, precision, {}};
  const uint32_t max = (1u << precision) - 1;
  uint32_t state = seed * 2654435761u + 12345u;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) {
        state = state * 1664525u + 1013904223u;
        uint32_t v;
        if ((x + y) % 11 == 0) v = ((x / 3 + y) & 1) ? max : 0;
        else if (y % 5 == 2) v = (state >> 8) & max;
        else v = static_cast<uint32_t>((x * 37 + y * 91 * (c + 1)) * (max / 255 + 1)) & max;
        p.samples.push_back(static_cast<uint16_t>(v));
      }
  return p;
}

// The picture a point transform of pt bits gives back: each sample's low pt bits cleared.
inline Picture Transformed(Picture p, int pt) {
  for (uint16_t &s : p.samples) s = static_cast<uint16_t>(s >> pt << pt);
  return p;
}

using oracle::ReadFile;
using oracle::Run;
using oracle::TempDir;
using oracle::WriteFile;

// Samples as DICOM stores them: bytes up to 8 bits, little-endian words above.
inline std::vector<uint8_t> StoredSamples(const Picture &p) {
  std::vector<uint8_t> bytes;
  for (uint16_t s : p.samples) {
    bytes.push_back(static_cast<uint8_t>(s));
    if (p.precision > 8) bytes.push_back(static_cast<uint8_t>(s >> 8));
  }
  return bytes;
}

// The frame's fragments of an encapsulated pixel-data element, joined; empty when there are none.
inline std::vector<uint8_t> PixelFragments(const std::vector<uint8_t> &dicom) {
  static const uint8_t kElement[] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  const auto found = std::search(dicom.begin(), dicom.end(), std::begin(kElement), std::end(kElement));
  std::vector<uint8_t> stream;
  if (found == dicom.end()) return stream;
  size_t at = static_cast<size_t>(found - dicom.begin()) + sizeof kElement;
  bool offsets = true;  // the first item is the offset table
  while (at + 8 <= dicom.size()) {
    const uint8_t *item = &dicom[at];
    const size_t length = item[4] | item[5] << 8 | item[6] << 16 | static_cast<size_t>(item[7]) << 24;
    if (item[0] != 0xFE || item[1] != 0xFF || item[2] != 0x00 || item[3] != 0xE0) break;  // sequence end
    at += 8;
    if (length > dicom.size() - at) return {};
    if (!offsets) stream.insert(stream.end(), dicom.begin() + static_cast<std::ptrdiff_t>(at),
                                dicom.begin() + static_cast<std::ptrdiff_t>(at + length));
    offsets = false;
    at += length;
  }
  return stream;
}

// The image attributes of a DICOM dump of the picture, up to its pixel data.
inline std::string DicomAttributes(const Picture &p) {
  const int allocated = p.precision > 8 ? 16 : 8;
  return "(0008,0016) UI =SecondaryCaptureImageStorage\n(0008,0018) UI [1.2.826.0.1.3680043.2.1143.7]\n"
         "(0028,0002) US " + std::to_string(p.components) + "\n(0028,0004) CS " +
         (p.components == 3 ? "RGB\n(0028,0006) US 0\n" : "MONOCHROME2\n") + "(0028,0010) US " +
         std::to_string(p.height) + "\n(0028,0011) US " + std::to_string(p.width) + "\n(0028,0100) US " +
         std::to_string(allocated) + "\n(0028,0101) US " + std::to_string(p.precision) + "\n(0028,0102) US " +
         std::to_string(p.precision - 1) + "\n(0028,0103) US 0\n";
}

// dcmtk's lossless coder (selection value 1 to 7, point transform): the JPEG stream, empty when dcmtk fails or
// is missing (deps.sh installs it).
inline std::vector<uint8_t> DcmtkEncode(const Picture &p, int predictor, int pointTransform) {
  TempDir dir;
  WriteFile(dir.file("pixels.raw"), StoredSamples(p));
  std::ofstream(dir.file("image.dump")) << DicomAttributes(p) << "(7fe0,0010) " << (p.precision > 8 ? "OW" : "OB")
                                        << " =" << dir.file("pixels.raw") << "\n";
  const std::string command = "/usr/bin/dump2dcm " + dir.file("image.dump") + " " + dir.file("plain.dcm") +
                              " && /usr/bin/dcmcjpeg +el +sv " + std::to_string(predictor) + " +pt " +
                              std::to_string(pointTransform) + " " + dir.file("plain.dcm") + " " +
                              dir.file("lossless.dcm");
  if (!Run(command)) return {};
  return PixelFragments(ReadFile(dir.file("lossless.dcm")));
}

// dcmtk's lossless decoder on a stream of the picture's shape: its samples interleaved, or nothing when it fails.
inline std::optional<std::vector<uint16_t>> DcmtkDecode(const std::vector<uint8_t> &stream, const Picture &shape) {
  TempDir dir;
  std::vector<uint8_t> fragment = stream;
  if (fragment.size() % 2) fragment.push_back(0);
  WriteFile(dir.file("stream.jpg"), fragment);
  // Transfer syntax: lossless, non-hierarchical, any selection value.
  std::ofstream(dir.file("image.dump")) << "(0002,0010) UI [1.2.840.10008.1.2.4.57]\n" << DicomAttributes(shape)
                                        << "(7fe0,0010) OB (PixelSequence\n(fffe,e000) pi\n(fffe,e000) pi ="
                                        << dir.file("stream.jpg") << "\n(fffe,e0dd)\n";
  if (!Run("/usr/bin/dump2dcm " + dir.file("image.dump") + " " + dir.file("lossless.dcm") + " && /usr/bin/dcmdjpeg " +
           dir.file("lossless.dcm") + " " + dir.file("plain.dcm")))
    return std::nullopt;
  const std::vector<uint8_t> dicom = ReadFile(dir.file("plain.dcm"));
  for (const char *vr : {"OW", "OB"}) {
    const uint8_t element[] = {0xE0, 0x7F, 0x10, 0x00, static_cast<uint8_t>(vr[0]), static_cast<uint8_t>(vr[1]), 0, 0};
    const auto found = std::search(dicom.begin(), dicom.end(), std::begin(element), std::end(element));
    if (found == dicom.end() || dicom.end() - found < 12) continue;
    const uint8_t *at = &*found + 8;
    const size_t length = at[0] | at[1] << 8 | at[2] << 16 | static_cast<size_t>(at[3]) << 24;
    const size_t count = shape.samples.size(), bytes = shape.precision > 8 ? 2 * count : count;
    if (length < bytes || static_cast<size_t>(dicom.end() - found) - 12 < bytes) return std::nullopt;
    std::vector<uint16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
      samples[i] = shape.precision > 8 ? static_cast<uint16_t>(at[4 + 2 * i] | at[5 + 2 * i] << 8) : at[4 + i];
    return samples;
  }
  return std::nullopt;
}

// jpeg-lossless-decoder-js's samples of a stream (interleaved), or nothing when it fails or is missing.
inline std::optional<std::vector<uint16_t>> NodeDecode(const std::vector<uint8_t> &stream, int precision) {
  TempDir dir;
  WriteFile(dir.file("in.jpg"), stream);
  if (!Run("/usr/bin/node " CORVANE_TEST_NODE_DIR "/decode_lossless.cjs " + dir.file("in.jpg") + " " +
           dir.file("out.raw")))
    return std::nullopt;
  const std::vector<uint8_t> bytes = ReadFile(dir.file("out.raw"));
  std::vector<uint16_t> samples;
  if (precision <= 8) return std::vector<uint16_t>(bytes.begin(), bytes.end());
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) samples.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
  return samples;
}

// ---- The tests' own encoder ----

struct EncodeOptions {
  int predictor = 1;
  int pointTransform = 0;
  int restartInterval = 0;  // in MCUs; 0 for none
  bool interleaved = true;  // one scan of every component, else a scan for each
};

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t> &out) : out_(out) {}
  void Put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc_ = acc_ << 1 | ((bits >> i) & 1);
      if (++n_ == 8) Byte();
    }
  }
  void Flush() {  // pad with ones to the byte
    while (n_) Put(1, 1);
  }

 private:
  void Byte() {
    out_.push_back(static_cast<uint8_t>(acc_));
    if (acc_ == 0xFF) out_.push_back(0);
    acc_ = 0;
    n_ = 0;
  }
  std::vector<uint8_t> &out_;
  uint32_t acc_ = 0;
  int n_ = 0;
};

// Code lengths of difference categories 0 to 16; lengths above 9 bits included.
inline constexpr int kCategoryLengths[17] = {2, 3, 3, 3, 3, 4, 5, 5, 7, 7, 7, 7, 10, 10, 10, 10, 10};

inline std::vector<uint8_t> Encode(const Picture &p, const EncodeOptions &o) {
  // Canonical codes: categories are already in order of length.
  uint32_t codes[17];
  uint8_t counts[16] = {};
  for (int len = 1, code = 0, k = 0; len <= 16; ++len, code <<= 1)
    for (int c = 0; c < 17; ++c)
      if (kCategoryLengths[c] == len) {
        codes[c] = static_cast<uint32_t>(code++);
        ++counts[len - 1];
        ++k;
      }
  std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xC4, 0, 2 + 1 + 16 + 17, 0x00};
  out.insert(out.end(), counts, counts + 16);
  for (int c = 0; c < 17; ++c) out.push_back(static_cast<uint8_t>(c));
  const auto be16 = [&](int v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  };
  out.insert(out.end(), {0xFF, 0xC3});
  be16(8 + 3 * p.components);
  out.push_back(static_cast<uint8_t>(p.precision));
  be16(p.height);
  be16(p.width);
  out.push_back(static_cast<uint8_t>(p.components));
  for (int c = 0; c < p.components; ++c) out.insert(out.end(), {static_cast<uint8_t>(c + 1), 0x11, 0});
  if (o.restartInterval) {
    out.insert(out.end(), {0xFF, 0xDD, 0, 4});
    be16(o.restartInterval);
  }
  std::vector<std::vector<int>> scans;
  if (o.interleaved) {
    scans.emplace_back();
    for (int c = 0; c < p.components; ++c) scans.back().push_back(c);
  } else {
    for (int c = 0; c < p.components; ++c) scans.push_back({c});
  }
  const int pt = o.pointTransform;
  for (const std::vector<int> &scan : scans) {
    out.insert(out.end(), {0xFF, 0xDA});
    be16(6 + 2 * static_cast<int>(scan.size()));
    out.push_back(static_cast<uint8_t>(scan.size()));
    for (int c : scan) out.insert(out.end(), {static_cast<uint8_t>(c + 1), 0x00});
    out.insert(out.end(), {static_cast<uint8_t>(o.predictor), 0, static_cast<uint8_t>(pt)});
    BitWriter bits(out);
    int x0 = 0, y0 = 0, restarts = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const int mcu = y * p.width + x;
        if (o.restartInterval && mcu > 0 && mcu % o.restartInterval == 0) {
          bits.Flush();
          out.insert(out.end(), {0xFF, static_cast<uint8_t>(0xD0 + (restarts++ & 7))});
          x0 = x;
          y0 = y;
        }
        for (int c : scan) {
          const auto s = [&](int sx, int sy) { return p.at(sx, sy, c) >> pt; };
          int pred;
          if (x == x0 && y == y0) pred = 1 << (p.precision - pt - 1);
          else if (y == y0) pred = s(x - 1, y);
          else if (x == 0) pred = s(x, y - 1);
          else {
            const int ra = s(x - 1, y), rb = s(x, y - 1), rc = s(x - 1, y - 1);
            const int table[8] = {0, ra, rb, rc, ra + rb - rc, ra + (rb - rc) / 2 - ((rb - rc) < 0 && (rb - rc) % 2 ? 1 : 0),
                                  rb + (ra - rc) / 2 - ((ra - rc) < 0 && (ra - rc) % 2 ? 1 : 0), (ra + rb) / 2};
            pred = table[o.predictor];
          }
          int diff = (s(x, y) - pred) & 0xFFFF;
          if (diff > 32768) diff -= 65536;
          int category = 0;
          for (int m = diff < 0 ? -diff : diff; m; m >>= 1) ++category;
          bits.Put(codes[category], kCategoryLengths[category]);
          if (category && category < 16)
            bits.Put(static_cast<uint32_t>(diff < 0 ? diff + (1 << category) - 1 : diff), category);
        }
      }
    bits.Flush();
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

}  // namespace ljpegtest
