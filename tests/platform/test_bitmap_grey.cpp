// Bitmaps holding a grey picture as one byte a pixel until its raw layout is reached.
#include <gtest/gtest.h>

#include <vector>

#include "bitmap.h"

namespace {

using corvane::Bitmap;

uint8_t Level(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + 1); }

void FillGrey(Bitmap &bmp, int w, int h) {
  ASSERT_TRUE(bmp.SetSize(w, h));
  uint8_t *rows = bmp.GreyRows();
  ASSERT_NE(rows, nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rows[y * w + x] = Level(x, y);
}

// Every pixel in the raw layout: bytes 0, then the level as red, green and blue.
void ExpectRaw(const Bitmap &bmp, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const uint8_t *row = bmp.Row(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t v = Level(x, y);
      ASSERT_EQ(std::vector<uint8_t>(row + 4 * x, row + 4 * x + 4), (std::vector<uint8_t>{0, v, v, v}))
          << w << "x" << h << " at " << x << "," << y;
      ASSERT_EQ(bmp.Pixel(x, y), corvane::RGBToColor(v, v, v));
    }
  }
}

}  // namespace

// Widened in place, whatever the row stride: widths that fill their rows and widths that leave padding, single
// rows and single columns.
TEST(BitmapGrey, WidenedInPlaceOnFirstAccess) {
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {3, 2}, {4, 4}, {5, 7}, {17, 3}, {64, 1}, {1, 9}, {101, 37}, {804, 20}};
  for (const auto &s : sizes) {
    Bitmap bmp;
    FillGrey(bmp, s.w, s.h);
    const uint8_t *grey = bmp.Grey();
    ASSERT_NE(grey, nullptr);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) ASSERT_EQ(grey[y * s.w + x], Level(x, y));
    ExpectRaw(bmp, s.w, s.h);
    EXPECT_EQ(bmp.Grey(), nullptr);
  }
}

// Copies, exchanges and resizes keep the picture; a new size drops the grey bytes.
TEST(BitmapGrey, CopiesExchangesAndSizes) {
  Bitmap a, b, c;
  FillGrey(a, 9, 5);
  b.Assign(a);
  ExpectRaw(b, 9, 5);
  ExpectRaw(a, 9, 5);

  FillGrey(a, 9, 5);
  c.Swap(a);
  EXPECT_EQ(a.Grey(), nullptr);
  ASSERT_NE(c.Grey(), nullptr);
  ASSERT_TRUE(c.SetSize(9, 5));  // an unchanged size keeps the picture
  ExpectRaw(c, 9, 5);

  FillGrey(c, 9, 5);
  ASSERT_TRUE(c.SetSize(10, 5));
  EXPECT_EQ(c.Grey(), nullptr);
  c.Clear();
  EXPECT_EQ(c.GreyRows(), nullptr);
  EXPECT_EQ(c.Grey(), nullptr);
}
