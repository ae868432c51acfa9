// Software drawing on a Bitmap.
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace corvane {

namespace {

// A run of pixel indices along one axis; Clip hands back first > last when nothing is left, so
// every loop over a Span then runs zero times, e.g. Clip(-3, 5, 4) gives {0, 3} and Clip(6, 9, 4)
// gives {6, 3}.
struct Span {
  int64_t first, last;  // inclusive; empty when first > last
};

// The pixels of [from, to) that lie in 0 .. size - 1.
Span Clip(int64_t from, int64_t to, int size) { return {std::max<int64_t>(from, 0), std::min<int64_t>(to, size) - 1}; }

// Lets the shapes take their two corners in either order.
void Order(int64_t &a, int64_t &b) {
  if (a > b) std::swap(a, b);
}

}  // namespace

void Canvas::Ellipse(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  Order(x1, x2);
  Order(y1, y2);
  // A zero-width or zero-height box draws nothing; it would also make a or b zero below.
  if (x1 == x2 || y1 == y2) return;
  const Span xs = Clip(x1, x2, bmp_.Width()), ys = Clip(y1, y2, bmp_.Height());
  const double a = static_cast<double>(x2 - x1) / 2, b = static_cast<double>(y2 - y1) / 2;
  const double cx = static_cast<double>(x1) + a, cy = static_cast<double>(y1) + b;
  const double ia = a - pen_width_, ib = b - pen_width_;  // the brush's ellipse, inside the outline
  // Each pixel is tested by its centre: with box 0..10 and pen 1, a = 5 and cx = 5, so column 0
  // has dx = -4.5, inside the outline's ellipse (0.81 <= 1) but outside the brush's (ia = 4, so
  // 1.27 > 1), and takes the pen colour.
  for (int64_t y = ys.first; y <= ys.last; ++y) {
    const double dy = static_cast<double>(y) + 0.5 - cy;
    for (int64_t x = xs.first; x <= xs.last; ++x) {
      const double dx = static_cast<double>(x) + 0.5 - cx;
      if ((dx / a) * (dx / a) + (dy / b) * (dy / b) > 1) continue;
      // A pen as wide as either semi-axis leaves no inner ellipse, so every pixel inside is pen.
      const bool inner = ia > 0 && ib > 0 && (dx / ia) * (dx / ia) + (dy / ib) * (dy / ib) <= 1;
      if (!inner) bmp_.SetPixel(static_cast<int>(x), static_cast<int>(y), pen_color_);
      else if (brush_solid_) bmp_.SetPixel(static_cast<int>(x), static_cast<int>(y), brush_color_);
    }
  }
}

void Canvas::Rectangle(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  Order(x1, x2);
  Order(y1, y2);
  const Span xs = Clip(x1, x2, bmp_.Width()), ys = Clip(y1, y2, bmp_.Height());
  for (int64_t y = ys.first; y <= ys.last; ++y) {
    // With rows 0..10 and pen 2, rows 0, 1, 8 and 9 are outline; row 10 is already excluded by
    // Clip.
    const bool edgeRow = y < y1 + pen_width_ || y >= y2 - pen_width_;
    for (int64_t x = xs.first; x <= xs.last; ++x) {
      const bool edge = edgeRow || x < x1 + pen_width_ || x >= x2 - pen_width_;
      if (edge) bmp_.SetPixel(static_cast<int>(x), static_cast<int>(y), pen_color_);
      else if (brush_solid_) bmp_.SetPixel(static_cast<int>(x), static_cast<int>(y), brush_color_);
    }
  }
}

void Canvas::Stamp(int64_t x, int64_t y) {
  // The square covers pen_width_ pixels from x - pen_width_ / 2: pen 4 at x = 10 covers 8..11, pen
  // 1 covers only x.
  const int64_t x0 = x - pen_width_ / 2, y0 = y - pen_width_ / 2;
  const Span xs = Clip(x0, x0 + pen_width_, bmp_.Width()), ys = Clip(y0, y0 + pen_width_, bmp_.Height());
  for (int64_t py = ys.first; py <= ys.last; ++py)
    for (int64_t px = xs.first; px <= xs.last; ++px) bmp_.SetPixel(static_cast<int>(px), static_cast<int>(py), pen_color_);
}

// The pen moves before any early return, so a zero-length or fully clipped line still moves it.
void Canvas::LineTo(int64_t x, int64_t y) {
  const int64_t x0 = pen_x_, y0 = pen_y_;
  pen_x_ = x;
  pen_y_ = y;
  const double dx = static_cast<double>(x - x0), dy = static_cast<double>(y - y0);
  const double steps = std::max(std::fabs(dx), std::fabs(dy));
  if (steps == 0) return;
  // Only the steps whose points fall within reach of the bitmap are walked: the range of t in [0, 1) over
  // which the line lies inside the bitmap widened by the pen.
  double t0 = 0, t1 = 1;
  // A stamp centred up to a pen width outside the bitmap may still touch it.
  const double reach = pen_width_;
  // Narrows [t0, t1] to where one coordinate lies in [lo, hi]; a coordinate that never changes
  // either keeps the whole range or rejects the line.
  const auto clip = [&](double p, double d, double lo, double hi) {
    if (d == 0) return p >= lo && p <= hi;
    double a = (lo - p) / d, b = (hi - p) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
  };
  if (!clip(static_cast<double>(x0), dx, -reach, bmp_.Width() + reach)) return;
  if (!clip(static_cast<double>(y0), dy, -reach, bmp_.Height() + reach)) return;
  // Flooring and ceiling keep the partly visible end steps, e.g. 100 steps with t0 = 0.255 start
  // at step 25.
  const int64_t first = static_cast<int64_t>(std::floor(t0 * steps));
  // Step `steps` is the end point, which is never stamped.
  const int64_t last = std::min(static_cast<int64_t>(std::ceil(t1 * steps)), static_cast<int64_t>(steps) - 1);
  for (int64_t i = std::max<int64_t>(first, 0); i <= last; ++i) {
    const double t = static_cast<double>(i) / steps;
    Stamp(x0 + std::llround(dx * t), y0 + std::llround(dy * t));
  }
}

void StretchDraw(Bitmap &dst, const Rect &rect, const Bitmap &src) {
  const int64_t rw = int64_t{rect.Right} - rect.Left, rh = int64_t{rect.Bottom} - rect.Top;
  if (rw <= 0 || rh <= 0 || src.Empty()) return;
  const Span xs = Clip(rect.Left, rect.Right, dst.Width()), ys = Clip(rect.Top, rect.Bottom, dst.Height());
  const bool same = rw == src.Width() && rh == src.Height();
  for (int64_t y = ys.first; y <= ys.last; ++y) {
    // Nearest source row, in 64-bit: a rect 10 high over a source 5 high maps y - Top = 7 to row
    // 35 / 10 = 3.
    const int64_t sy = (y - rect.Top) * src.Height() / rh;
    // Reaching the source through Row widens a grey source in place first.
    const uint8_t *from = src.Row(static_cast<int>(sy));
    uint8_t *to = dst.Row(static_cast<int>(y));
    if (same) {
      // How far clipping moved the run right, as a byte offset into the source row.
      const size_t offset = static_cast<size_t>(xs.first - rect.Left) * Bitmap::kBytesPerPixel;
      if (xs.last >= xs.first)
        std::memcpy(to + static_cast<size_t>(xs.first) * Bitmap::kBytesPerPixel, from + offset,
                    static_cast<size_t>(xs.last - xs.first + 1) * Bitmap::kBytesPerPixel);
      continue;
    }
    for (int64_t x = xs.first; x <= xs.last; ++x) {
      const int64_t sx = (x - rect.Left) * src.Width() / rw;
      std::memcpy(to + static_cast<size_t>(x) * Bitmap::kBytesPerPixel, from + static_cast<size_t>(sx) * Bitmap::kBytesPerPixel,
                  Bitmap::kBytesPerPixel);
    }
  }
}

void CopyRect(Bitmap &dst, const Rect &rect, const Bitmap &src) {
  // The right and bottom edges are limited by the source too, so no source row or column past its
  // size is read.
  const Span xs = Clip(rect.Left, std::min(rect.Right, src.Width()), dst.Width());
  const Span ys = Clip(rect.Top, std::min(rect.Bottom, src.Height()), dst.Height());
  if (xs.last < xs.first) return;
  for (int64_t y = ys.first; y <= ys.last; ++y)
    std::memcpy(dst.Row(static_cast<int>(y)) + static_cast<size_t>(xs.first) * Bitmap::kBytesPerPixel,
                src.Row(static_cast<int>(y)) + static_cast<size_t>(xs.first) * Bitmap::kBytesPerPixel,
                static_cast<size_t>(xs.last - xs.first + 1) * Bitmap::kBytesPerPixel);
}

}  // namespace corvane
