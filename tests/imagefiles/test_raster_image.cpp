// The picture record: allocation rules, copying, depth conversions and the error register.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oracle.h"
#include "raster_image.h"

using namespace corvane;

namespace {

// Allocation is checked with EXPECT, so a failed allocation is reported but the record is still
// returned and the test carries on.
RasterImage Make(uint32_t w, uint32_t h, uint8_t bits, int32_t dib = 0) {
  RasterImage r;
  r.Width = w, r.Height = h, r.BitsPerPixel = bits, r.DibLayout = dib;
  EXPECT_EQ(AllocateRasterImage(&r), 0);
  return r;
}

// Copies the register's current message into a string for comparison.
std::string Message() {
  char *text = nullptr;
  GetLastRasterErrorMessage(&text);
  return text;
}

}  // namespace

TEST(RasterImage, AllocationRules) {
  // Each case gives the input and, on success, the expected stride, palette size and entry size.
  // Five 24-bit pixels take 15 bytes, or 16 with DibLayout 1, where rows round up to four bytes.
  // Five 1-bit pixels take one byte with two 3-byte entries, or 4 bytes with 4-byte entries under
  // DibLayout 1. Depth 2 gives code 2, and zero sizes and both oversize pictures give code 4.
  struct Case {
    uint32_t w, h;
    uint8_t bits;
    int32_t dib;
    int code;
    uint32_t stride;
    uint16_t paletteSize;
    uint8_t entry;
  } cases[] = {
      {5, 2, 24, 0, 0, 15, 0, 0},     {5, 2, 24, 1, 0, 16, 0, 0},      {5, 2, 1, 0, 0, 1, 2, 3},
      {5, 2, 1, 1, 0, 4, 2, 4},       {3, 1, 4, 0, 0, 2, 16, 3},       {3, 1, 16, 0, 0, 6, 0, 0},
      {5, 2, 2, 0, 2, 0, 0, 0},       {5, 0, 8, 0, 4, 0, 0, 0},        {0, 5, 8, 0, 4, 0, 0, 0},
      {65535, 65535, 32, 0, 4, 0, 0, 0}, {1u << 28, 2, 8, 0, 4, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.bits));
    RasterImage r;
    r.Width = c.w, r.Height = c.h, r.BitsPerPixel = c.bits, r.DibLayout = c.dib;
    ASSERT_EQ(AllocateRasterImage(&r), c.code);
    EXPECT_EQ(GetLastRasterError(), c.code);
    // A refused allocation leaves both pointers null.
    if (c.code) {
      EXPECT_EQ(r.Pixels, nullptr);
      EXPECT_EQ(r.Palette, nullptr);
      continue;
    }
    EXPECT_EQ(r.RowStride, c.stride);
    EXPECT_EQ(r.PaletteSize, c.paletteSize);
    EXPECT_EQ(r.PaletteEntrySize, c.entry);
    // A successful allocation also resets the register's message.
    EXPECT_EQ(Message(), "No Error");
    FreeRasterImage(&r);
    // Freeing resets DibLayout to 0 and TransparentIndex to -1 as well as releasing the buffers.
    EXPECT_EQ(r.DibLayout, 0);
    EXPECT_EQ(r.TransparentIndex, -1);
  }
  RasterImage bad;
  bad.Width = 5, bad.Height = 2, bad.BitsPerPixel = 2;
  AllocateRasterImage(&bad);
  EXPECT_EQ(Message(), "Invalid bits per pixel for this file format");
  // Preset palette sizes stay.
  RasterImage preset;
  preset.Width = 2, preset.Height = 2, preset.BitsPerPixel = 8, preset.PaletteSize = 16, preset.PaletteEntrySize = 4;
  ASSERT_EQ(AllocateRasterImage(&preset), 0);
  EXPECT_EQ(preset.PaletteSize, 16);
  EXPECT_EQ(preset.PaletteEntrySize, 4);
  // A copy derives its entry size anew and copies no more than both hold.
  preset.Palette[4 * 15 + 2] = 77;
  RasterImage copy;
  ASSERT_EQ(CopyRasterImage(&copy, preset), 0);
  EXPECT_EQ(copy.PaletteEntrySize, 3);
  EXPECT_EQ(copy.Palette[3 * 15 + 2], 77);
  FreeRasterImage(&copy);
  FreeRasterImage(&preset);
}

TEST(RasterImage, RegisterMessages) {
  SetLastRasterError(16);
  EXPECT_EQ(Message(), "Corrupt File");
  // Code 16 has a message; -1, 17 and 1000 all fall to the unknown text.
  for (int code : {-1, 17, 1000}) {
    SetLastRasterError(code);
    EXPECT_EQ(Message(), "Unknown error code");
  }
  // Clears the register so later tests start from no error.
  SetLastRasterError(0);
}

TEST(RasterImage, CompressPacksSmallPalettes) {
  // Rows are nine pixels wide. Two entries pack to 1 bit, two bytes a row or four with DibLayout
  // 1; sixteen pack to 4 bits, five bytes; seventeen stay at 8 bits, nine bytes.
  struct Case {
    uint16_t paletteSize;
    int32_t dib;
    uint8_t bits;
    uint32_t stride;
  } cases[] = {{2, 0, 1, 2}, {2, 1, 1, 4}, {16, 0, 4, 5}, {17, 0, 8, 9}};
  for (const Case &c : cases) {
    RasterImage r;
    r.Width = 9, r.Height = 2, r.BitsPerPixel = 8, r.PaletteSize = c.paletteSize, r.DibLayout = c.dib;
    ASSERT_EQ(AllocateRasterImage(&r), 0);
    for (unsigned i = 0; i < c.paletteSize; ++i) r.Palette[i * r.PaletteEntrySize] = static_cast<uint8_t>(i * 9);
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 9; ++x) RasterRow(r, y)[x] = static_cast<uint8_t>((x + y) % c.paletteSize);
    RasterRow(r, 1)[8] = 200;  // out of range: entry 0
    // Taken after the out-of-range pixel is set, so that pixel must still show entry 0's colour
    // after packing.
    oracle::Rgb before = oracle::RgbOf(r);
    ASSERT_EQ(CompressRasterImage(&r), 0);
    EXPECT_EQ(r.BitsPerPixel, c.bits);
    EXPECT_EQ(r.RowStride, c.stride);
    EXPECT_EQ(oracle::RgbOf(r), before);
    FreeRasterImage(&r);
  }
}

TEST(RasterImage, PaletteToTrueColour) {
  RasterImage r = Make(4, 2, 4);
  for (unsigned i = 0; i < 16; ++i) r.Palette[3 * i] = static_cast<uint8_t>(i), r.Palette[3 * i + 2] = static_cast<uint8_t>(100 + i);
  // With two bytes a row, row 0 holds indices 0 0 1 3 and row 1 holds 2 6 3 9; the high nibble is
  // the left pixel.
  for (unsigned i = 0; i < 4; ++i) r.Pixels[i] = static_cast<uint8_t>(i * 0x13);
  // A transparent index makes the result 32 bits, with alpha 0 wherever index 3 appears and 255
  // elsewhere.
  r.TransparentIndex = 3;
  RasterImage rgb;
  ASSERT_EQ(ConvertPaletteToRGB(&rgb, r), 0);
  EXPECT_EQ(rgb.BitsPerPixel, 32);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      const unsigned shift = x % 2 ? 0 : 4;
      const unsigned index = (RasterRow(r, y)[x / 2] >> shift) & 0xF;
      const uint8_t *p = RasterRow(rgb, y) + 4 * x;
      EXPECT_EQ(p[0], index);
      EXPECT_EQ(p[2], 100 + index);
      EXPECT_EQ(p[3], index == 3 ? 0 : 255);
    }
  FreeRasterImage(&rgb);
  // A 16-bit source is widened; a 1-bit source with an index past a short palette reads entry 0.
  RasterImage words = Make(1, 1, 16);
  // The little-endian word 0x7C1F has 31 in its top and bottom five-bit fields and 0 between them,
  // which widens to 248 0 248.
  words.Pixels[0] = 0x1F, words.Pixels[1] = 0x7C;
  ASSERT_EQ(ConvertPaletteToRGB(&rgb, words), 0);
  EXPECT_EQ(rgb.BitsPerPixel, 24);
  EXPECT_EQ(std::vector<uint8_t>(rgb.Pixels, rgb.Pixels + 3), (std::vector<uint8_t>{248, 0, 248}));
  FreeRasterImage(&rgb);
  RasterImage mono;
  mono.Width = 8, mono.Height = 1, mono.BitsPerPixel = 1, mono.PaletteSize = 1;
  ASSERT_EQ(AllocateRasterImage(&mono), 0);
  mono.Palette[0] = 42;
  mono.Pixels[0] = 0xFF;
  ASSERT_EQ(ConvertPaletteToRGB(&rgb, mono), 0);
  // All eight pixels are index 1, past the one-entry palette, so each reads entry 0. Byte 21 is
  // the first byte of the eighth 24-bit pixel.
  EXPECT_EQ(rgb.Pixels[21], 42);
  FreeRasterImage(&rgb);
  RasterImage empty;
  // A record never allocated has zero size and is refused.
  EXPECT_EQ(ConvertPaletteToRGB(&rgb, empty), kRasterBadSize);
  for (RasterImage *x : {&r, &words, &mono}) FreeRasterImage(x);
}

TEST(RasterImage, GreyScaleAndSmallConversions) {
  const uint8_t red[] = {0, 0, 255}, white[] = {255, 255, 255};
  // Pixels are given blue, green, red, so this is pure red.
  EXPECT_EQ(CreateGrayScale(red), 76);
  EXPECT_EQ(CreateGrayScale(white), 255);
  // Alpha 255 keeps the first value and 0 gives the second; 128 gives 150, about halfway between
  // 200 and 100.
  EXPECT_EQ(AlphaComp(200, 128, 100), 150);
  EXPECT_EQ(AlphaComp(9, 0, 33), 33);
  EXPECT_EQ(AlphaComp(9, 255, 33), 9);
  EXPECT_EQ(InverseAlphaComp(9, 0, 33), 33);
  EXPECT_EQ(InverseAlphaComp(0, 10, 255), 0);

  // Three 24-bit pixels fill 9 bytes, rounded up to 12 with DibLayout 1.
  RasterImage r = Make(3, 2, 24, 1);
  for (unsigned i = 0; i < r.RowStride * 2; ++i) r.Pixels[i] = static_cast<uint8_t>(i * 20);
  // Taken before conversion from the second pixel of row 1, which becomes byte 1 of that row.
  const uint8_t expect = CreateGrayScale(RasterRow(r, 1) + 3);
  ASSERT_EQ(ConvertToGrayScale(&r), 0);
  EXPECT_EQ(r.BitsPerPixel, 8);
  // Three 8-bit pixels round up to 4 bytes in the DIB layout.
  EXPECT_EQ(r.RowStride, 4u);
  EXPECT_EQ(r.PaletteSize, 256);
  EXPECT_EQ(r.PaletteEntrySize, 4);
  EXPECT_EQ(RasterRow(r, 1)[1], expect);
  FreeRasterImage(&r);

  RasterImage words = Make(2, 1, 16);
  // Pixel 1 is the word 0x03E0, green 31 alone, which widens to 248 at byte 4 of the 24-bit row.
  words.Pixels[2] = 0xE0, words.Pixels[3] = 0x03;
  EXPECT_EQ(Convert16to24(&words), 0);
  EXPECT_EQ(words.BitsPerPixel, 24);
  EXPECT_EQ(words.Pixels[4], 248);
  // The record is 24 bits now, so a second conversion is refused.
  EXPECT_EQ(Convert16to24(&words), kRasterBadBitsPerPixel);
  EXPECT_EQ(ConvertToPseudoGrayScale(&words), 0);
  EXPECT_EQ(words.Pixels[3], words.Pixels[4]);
  FreeRasterImage(&words);
  RasterImage small = Make(2, 1, 8);
  // Pseudo grey is refused for an 8-bit record.
  EXPECT_EQ(ConvertToPseudoGrayScale(&small), kRasterBadBitsPerPixel);
  FreeRasterImage(&small);

  BitmapInfo bmi = CreateBMI(10, 5, 3, 0);
  EXPECT_EQ(bmi.bmiHeader.biBitCount, 4);
  // Ten 4-bit pixels take 5 bytes, rounded to 8; five rows give 40.
  EXPECT_EQ(bmi.bmiHeader.biSizeImage, 40u);
  EXPECT_EQ(bmi.bmiHeader.biClrUsed, 16u);
  // A third argument of 33, above the 3 that gave 4 bits, selects 8 bits.
  EXPECT_EQ(CreateBMI(10, 5, 33, 0).bmiHeader.biBitCount, 8);
  EXPECT_EQ(SwapUShort(0x1234), 0x3412);
  EXPECT_EQ(SwapULong(0x12345678u), 0x78563412u);
  EXPECT_EQ(SwapLong(SwapLong(-5)), -5);

  InitBackground();
  EXPECT_EQ(GetBackgroundColor()[0], 255);
  RasterImage mono = Make(2, 2, 1);
  // A 1-bit record becomes a 24-bit background image, which the test frees itself.
  ASSERT_EQ(SetRasterBackgroundImage(mono), 0);
  EXPECT_EQ(GetBackgroundImage()->BitsPerPixel, 24);
  FreeRasterImage(GetBackgroundImage());
  FreeRasterImage(&mono);
}
