// Software drawing on a Bitmap: the pen and brush operations the minutiae overlay uses.
// Conventions: a shape's box runs from (x1, y1) to (x2, y2) with the right column and bottom row excluded; the
// pen's outline lies inside the box and the brush fills what is inside the outline; a line is a run of
// pen-width squares centred on its points, its end point excluded; everything is clipped to the bitmap.
#pragma once

#include <cstdint>

#include "bitmap.h"

namespace corvane {

struct Rect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class Canvas {
 public:
  explicit Canvas(Bitmap &target) : bmp_(target) {}

  void SetPenColor(uint32_t color) { pen_color_ = color; }
  void SetPenWidth(int width) { pen_width_ = width < 1 ? 1 : width; }
  void SetBrushSolid(uint32_t color) {
    brush_solid_ = true;
    brush_color_ = color;
  }
  void SetBrushClear() { brush_solid_ = false; }

  void Ellipse(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
  void Rectangle(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
  void MoveTo(int64_t x, int64_t y) {
    pen_x_ = x;
    pen_y_ = y;
  }
  void LineTo(int64_t x, int64_t y);

 private:
  void Stamp(int64_t x, int64_t y);  // one pen square

  Bitmap &bmp_;
  uint32_t pen_color_ = 0;
  int pen_width_ = 1;
  bool brush_solid_ = true;
  uint32_t brush_color_ = RGBToColor(255, 255, 255);
  int64_t pen_x_ = 0, pen_y_ = 0;
};

// Draws `src` scaled into `rect` of `dst` (nearest pixel); the parts of `rect` outside `dst` are left out.
void StretchDraw(Bitmap &dst, const Rect &rect, const Bitmap &src);
// Copies the pixels of `rect` in `src` to the same place in `dst`, within both bitmaps.
void CopyRect(Bitmap &dst, const Rect &rect, const Bitmap &src);

}  // namespace corvane
