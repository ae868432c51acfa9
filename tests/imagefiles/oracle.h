// Test helpers for the image-file library: independent tools (netpbm, ImageMagick, giflib) run on files
// in a temporary folder, netpbm P5/P6 files read and written here, and a record's pixels as plain RGB.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/tool_files.h"
#include "raster_image.h"

namespace oracle {

// ImageMagick by absolute path: /usr/local/bin/convert is not ImageMagick.
inline const char *const kConvert = "/usr/bin/convert";

inline bool HaveTool(const std::string &path) { return ::access(path.c_str(), X_OK) == 0; }
// A netpbm tool by name, looked for in /usr/bin.
inline std::string Netpbm(const std::string &name) { return "/usr/bin/" + name; }

// A picture as red, green, blue bytes a pixel, rows top to bottom; alpha only when hasAlpha.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;    // 3 x width x height
  std::vector<uint8_t> alpha;  // width x height when present
  const uint8_t *at(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
  bool operator==(const Rgb &o) const { return width == o.width && height == o.height && rgb == o.rgb; }
};

// A deterministic colour pattern; grey makes red = green = blue; levels limits the number of values.
inline Rgb Pattern(int width, int height, bool grey = false, int levels = 256) {
  Rgb p;
  p.width = width;
  p.height = height;
  p.rgb.resize(3 * static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t *px = &p.rgb[3 * (static_cast<size_t>(y) * width + x)];
      for (int c = 0; c < 3; ++c) {
        const int v = (x * 37 + y * 91 + (grey ? 0 : c * 73) + x * y * 13) % levels;
        px[c] = static_cast<uint8_t>(levels >= 256 ? v : v * 255 / (levels - 1));
      }
    }
  return p;
}

// Reads a binary netpbm file (P4, P5 or P6, maxval up to 255) as RGB.
inline bool ReadPnm(const std::string &path, Rgb *out) {
  const std::vector<uint8_t> f = ReadFile(path);
  size_t pos = 0;
  auto token = [&](long *value) {
    while (pos < f.size()) {
      if (f[pos] == '#') {
        while (pos < f.size() && f[pos] != '\n') ++pos;
      } else if (f[pos] == ' ' || f[pos] == '\t' || f[pos] == '\n' || f[pos] == '\r') {
        ++pos;
      } else {
        break;
      }
    }
    long v = 0;
    bool any = false;
    while (pos < f.size() && f[pos] >= '0' && f[pos] <= '9') v = v * 10 + (f[pos++] - '0'), any = true;
    *value = v;
    return any;
  };
  if (f.size() < 3 || f[0] != 'P' || (f[1] != '4' && f[1] != '5' && f[1] != '6')) return false;
  const char kind = static_cast<char>(f[1]);
  pos = 2;
  long w, h, maxval = 1;
  if (!token(&w) || !token(&h) || (kind != '4' && !token(&maxval)) || maxval < 1 || maxval > 255) return false;
  ++pos;
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  out->alpha.clear();
  out->rgb.assign(3 * static_cast<size_t>(w) * h, 0);
  const size_t rowBytes = kind == '4' ? static_cast<size_t>((w + 7) / 8) : static_cast<size_t>(w) * (kind == '5' ? 1 : 3);
  if (f.size() < pos + rowBytes * h) return false;
  for (long y = 0; y < h; ++y)
    for (long x = 0; x < w; ++x) {
      const uint8_t *row = &f[pos + rowBytes * y];
      uint8_t *px = &out->rgb[3 * (static_cast<size_t>(y) * w + x)];
      if (kind == '4') {
        px[0] = px[1] = px[2] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      } else if (kind == '5') {
        px[0] = px[1] = px[2] = static_cast<uint8_t>(row[x] * 255 / maxval);
      } else {
        for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(row[3 * x + c] * 255 / maxval);
      }
    }
  return true;
}

// Writes P6, or P5 (from the red bytes) when grey.
inline bool WritePnm(const std::string &path, const Rgb &image, bool grey = false) {
  std::string header = std::string(grey ? "P5\n" : "P6\n") + std::to_string(image.width) + " " +
                       std::to_string(image.height) + "\n255\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  if (grey) {
    for (size_t i = 0; i < image.rgb.size(); i += 3) bytes.push_back(image.rgb[i]);
  } else {
    bytes.insert(bytes.end(), image.rgb.begin(), image.rgb.end());
  }
  return WriteFile(path, bytes);
}

// A record's pixels as RGB, rows top to bottom, computed here from the record's conventions; alpha is
// filled for 32-bit records and for palette records with a transparent index.
inline Rgb RgbOf(const corvane::RasterImage &r) {
  Rgb out;
  out.width = static_cast<int>(r.Width);
  out.height = static_cast<int>(r.Height);
  out.rgb.assign(3 * static_cast<size_t>(r.Width) * r.Height, 0);
  const bool hasAlpha = r.BitsPerPixel == 32 || (r.BitsPerPixel <= 8 && r.TransparentIndex >= 0);
  if (hasAlpha) out.alpha.assign(static_cast<size_t>(r.Width) * r.Height, 255);
  if (!r.Pixels) return out;
  for (uint32_t y = 0; y < r.Height; ++y) {
    const uint8_t *row = r.Pixels + static_cast<size_t>(r.Height - 1 - y) * r.RowStride;
    for (uint32_t x = 0; x < r.Width; ++x) {
      uint8_t *px = &out.rgb[3 * (static_cast<size_t>(y) * r.Width + x)];
      const size_t at = static_cast<size_t>(y) * r.Width + x;
      uint8_t b = 0, g = 0, red = 0, a = 255;
      if (r.BitsPerPixel <= 8) {
        unsigned index = r.BitsPerPixel == 8   ? row[x]
                         : r.BitsPerPixel == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF
                                               : (row[x / 8] >> (7 - x % 8)) & 1;
        if (r.TransparentIndex >= 0 && index == static_cast<unsigned>(r.TransparentIndex)) a = 0;
        if (index >= r.PaletteSize) index = 0;
        const uint8_t *e = r.Palette + static_cast<size_t>(index) * r.PaletteEntrySize;
        b = e[0], g = e[1], red = e[2];
      } else if (r.BitsPerPixel == 16) {
        const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
        b = static_cast<uint8_t>((w & 0x1F) << 3);
        g = static_cast<uint8_t>((w & 0x3E0) >> 2);
        red = static_cast<uint8_t>((w & 0x7C00) >> 7);
      } else {
        const uint8_t *p = row + static_cast<size_t>(x) * (r.BitsPerPixel / 8);
        b = p[0], g = p[1], red = p[2];
        if (r.BitsPerPixel == 32) a = p[3];
      }
      px[0] = red, px[1] = g, px[2] = b;
      if (hasAlpha) out.alpha[at] = a;
    }
  }
  return out;
}

// A size in kB from /proc/self/status ("VmRSS:", "VmHWM:"), or -1.
inline long long StatusKb(const std::string &key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, key.size(), key) == 0) return std::atoll(line.c_str() + key.size());
  return -1;
}

// How far the process's peak resident memory rises above its resident memory during the call, in bytes;
// -1 when the peak cannot be reset (no /proc/self/clear_refs).
inline long long PeakMemoryGrowth(const std::function<void()> &call) {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
  const bool reset = fd >= 0 && ::write(fd, "5", 1) == 1;
  if (fd >= 0) ::close(fd);
  const long long before = StatusKb("VmRSS:");
  if (!reset || before < 0) return -1;
  call();
  const long long peak = StatusKb("VmHWM:");
  return peak < 0 ? -1 : (peak - before) * 1024;
}

// Number of bytes that differ by more than tolerance (for formats that drop low bits).
inline size_t Differences(const Rgb &a, const Rgb &b, int tolerance = 0) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return SIZE_MAX;
  size_t n = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) n += std::abs(int{a.rgb[i]} - int{b.rgb[i]}) > tolerance;
  return n;
}

}  // namespace oracle
