// A 24-bit image held in memory; the handle given to hosts is the object's address.
#pragma once

#include <cstdint>
#include <vector>

namespace corvane {

class Bitmap {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;  // rows top to bottom, 3 bytes a pixel
};

}  // namespace corvane
