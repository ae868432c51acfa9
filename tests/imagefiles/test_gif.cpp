// GIF reader: files written with giflib's own encoder (interlaced and not, transparent, local colour maps,
// rectangles on larger screens, several images) and hostile files.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oracle.h"
#include "readers.h"

using namespace corvane;

namespace {

using Bytes = std::vector<uint8_t>;

struct Image {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlace = false;
  int localColours = 0;  // 0: none
  int gceFlags = -1;     // -1: no graphic control extension
  int transparent = 0;
  int seed = 0;  // indices: (x * 3 + y * 5 + seed) % colours
};

struct GifLayout {
  int screenWidth = 0, screenHeight = 0, background = 0;
  int globalColours = 0;  // 0: none
  std::vector<Image> images;
};

GifColorType GlobalColour(int i) { return {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)}; }
GifColorType LocalColour(int i) { return {uint8_t(i * 3), uint8_t(i), 100}; }

ColorMapObject *MakeMap(int colours, GifColorType (*colour)(int)) {
  if (colours == 0) return nullptr;
  std::vector<GifColorType> c(static_cast<size_t>(colours));
  for (int i = 0; i < colours; ++i) c[static_cast<size_t>(i)] = colour(i);
  return GifMakeMapObject(colours, c.data());
}

int Colours(const GifLayout &s, const Image &im) { return im.localColours ? im.localColours : s.globalColours; }

uint8_t IndexAt(const GifLayout &s, const Image &im, int x, int y) {
  return static_cast<uint8_t>((x * 3 + y * 5 + im.seed) % Colours(s, im));
}

int WriteToBytes(GifFileType *gif, const GifByteType *data, int length) {
  auto *out = static_cast<Bytes *>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// The file giflib's encoder writes for the layout; interlaced rows are handed over in pass order.
Bytes WriteGif(const GifLayout &s) {
  Bytes out;
  int error = 0;
  GifFileType *gif = EGifOpen(&out, WriteToBytes, &error);
  if (!gif) return {};
  EGifSetGifVersion(gif, true);
  ColorMapObject *global = MakeMap(s.globalColours, GlobalColour);
  bool ok = EGifPutScreenDesc(gif, s.screenWidth, s.screenHeight, 8, s.background, global) == GIF_OK;
  GifFreeMapObject(global);
  for (const Image &im : s.images) {
    if (im.gceFlags >= 0) {
      const uint8_t gce[4] = {uint8_t(im.gceFlags), 0, 0, uint8_t(im.transparent)};
      ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) == GIF_OK;
    }
    ColorMapObject *local = MakeMap(im.localColours, LocalColour);
    ok = ok && EGifPutImageDesc(gif, im.left, im.top, im.width, im.height, im.interlace, local) == GIF_OK;
    GifFreeMapObject(local);
    std::vector<int> order;
    const int start[] = {0, 4, 2, 1}, rate[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (im.interlace ? 4 : 1); ++pass)
      for (int y = im.interlace ? start[pass] : 0; y < im.height; y += im.interlace ? rate[pass] : 1) order.push_back(y);
    Bytes line(static_cast<size_t>(im.width));
    for (int y : order) {
      for (int x = 0; x < im.width; ++x) line[static_cast<size_t>(x)] = IndexAt(s, im, x, y);
      ok = ok && EGifPutLine(gif, line.data(), im.width) == GIF_OK;
    }
  }
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) return {};
  return out;
}

// What the first image shows: its colours inside its rectangle (clipped to the screen), the background
// index elsewhere.
oracle::Rgb Expected(const GifLayout &s) {
  const Image &im = s.images[0];
  oracle::Rgb p;
  p.width = s.screenWidth, p.height = s.screenHeight;
  p.rgb.resize(3 * static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const bool inside = x >= im.left && x < im.left + im.width && y >= im.top && y < im.top + im.height;
      const int index = inside ? IndexAt(s, im, x - im.left, y - im.top) : s.background;
      const GifColorType c = index >= Colours(s, im) ? (im.localColours ? LocalColour(0) : GlobalColour(0))
                             : im.localColours       ? LocalColour(index)
                                                     : GlobalColour(index);
      uint8_t *px = &p.rgb[3 * (static_cast<size_t>(y) * p.width + x)];
      px[0] = c.Red, px[1] = c.Green, px[2] = c.Blue;
    }
  return p;
}

int Read(const Bytes &file, RasterImage *record) { return ReadGIFFromBytes(file.data(), file.size(), record); }

}  // namespace

TEST(Gif, ReadsFilesWrittenByGiflib) {
  struct Case {
    const char *name;
    GifLayout layout;
    int depth;
    int transparent;
  } cases[] = {
      {"2 colours", {9, 9, 0, 2, {{0, 0, 9, 9}}}, 1, -1},
      {"16 colours", {13, 7, 0, 16, {{0, 0, 13, 7}}}, 4, -1},
      {"256 colours", {37, 23, 0, 256, {{0, 0, 37, 23}}}, 8, -1},
      {"interlaced", {11, 8, 0, 256, {{0, 0, 11, 8, true}}}, 8, -1},
      {"interlaced, 19 rows", {5, 19, 0, 16, {{0, 0, 5, 19, true}}}, 4, -1},
      {"local colour map", {9, 9, 0, 2, {{0, 0, 9, 9, false, 16}}}, 4, -1},
      {"local map only", {9, 9, 0, 0, {{0, 0, 9, 9, true, 256}}}, 8, -1},
      {"rectangle on a larger screen", {20, 20, 3, 16, {{5, 5, 10, 10}}}, 4, -1},
      {"rectangle past the screen", {8, 8, 1, 16, {{4, 5, 6, 6}}}, 4, -1},
      {"transparent", {6, 6, 0, 256, {{0, 0, 6, 6, false, 0, 0x01, 200}}}, 8, 200},
      {"graphic control without transparency", {6, 6, 0, 256, {{0, 0, 6, 6, false, 0, 0x00, 200}}}, 8, -1},
      {"first of two images", {6, 6, 0, 16, {{0, 0, 6, 6, false, 0, 0x01, 2}, {1, 1, 3, 3, true, 2, 0x00, 0, 7}}}, 4, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = WriteGif(c.layout);
    ASSERT_FALSE(file.empty());
    RasterImage r;
    ASSERT_EQ(Read(file, &r), 0);
    EXPECT_EQ(r.BitsPerPixel, c.depth);
    EXPECT_EQ(r.TransparentIndex, c.transparent);
    EXPECT_EQ(oracle::Differences(oracle::RgbOf(r), Expected(c.layout)), 0u);
    FreeRasterImage(&r);
  }

  // The by-name form reads the same file.
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const GifLayout layout{7, 5, 0, 16, {{0, 0, 7, 5, true}}};
  const std::string path = dir.file("a.gif");
  ASSERT_TRUE(oracle::WriteFile(path, WriteGif(layout)));
  RasterImage r;
  ASSERT_EQ(ReadGIF(path.c_str(), &r), 0);
  EXPECT_EQ(oracle::Differences(oracle::RgbOf(r), Expected(layout)), 0u);
  FreeRasterImage(&r);
  EXPECT_EQ(ReadGIF("/nonexistent/a.gif", &r), kRasterCannotOpen);
}

TEST(Gif, RefusesHostileFiles) {
  // A 1 x 1 screen with a 2-colour map, then the blocks given.
  auto file = [](const Bytes &blocks, uint16_t screen = 1) {
    Bytes f = {'G', 'I', 'F', '8', '9', 'a', uint8_t(screen), uint8_t(screen >> 8), uint8_t(screen), uint8_t(screen >> 8),
               0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    f.insert(f.end(), blocks.begin(), blocks.end());
    return f;
  };
  const Bytes image = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
  struct Case {
    const char *name;
    Bytes file;
    int code;
  } cases[] = {
      {"not a gif", Bytes{'P', '6', '\n', '1', ' ', '1'}, kRasterCorruptFormat},
      {"empty", Bytes{}, kRasterCorruptFormat},
      {"no image", file({0x3B}), kRasterCorruptFormat},
      {"image above the pixel cap", file({0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 0, 0x3B}), kRasterCorruptFormat},
      {"screen above the pixel cap", file(image, 0xFFFF), kRasterBadSize},
      {"unknown block", file({0x99, 0x3B}), kRasterCorruptFormat},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage r;
    EXPECT_EQ(Read(c.file, &r), c.code);
    EXPECT_EQ(r.Pixels, nullptr);
    EXPECT_EQ(GetLastRasterError(), c.code);
  }
  RasterImage r;
  ASSERT_EQ(Read(file(image), &r), 0);
  EXPECT_EQ(r.BitsPerPixel, 1);

  // Without any colour map there is nothing to show the indices with.
  Bytes noMap = file(image);
  noMap[10] = 0;
  noMap.erase(noMap.begin() + 13, noMap.begin() + 19);
  EXPECT_EQ(Read(noMap, &r), kRasterCorruptFormat);
  EXPECT_EQ(ReadGIFFromBytes(image.data(), image.size(), nullptr), kRasterNullImage);
}

TEST(Gif, EveryTruncationFails) {
  const Bytes file = WriteGif({6, 4, 0, 16, {{0, 0, 6, 4, true, 0, 0x01, 3}}});
  RasterImage r;
  ASSERT_EQ(Read(file, &r), 0);
  for (size_t n = 0; n < file.size(); ++n) {
    const Bytes cut(file.begin(), file.begin() + static_cast<long>(n));
    ASSERT_NE(Read(cut, &r), 0) << n;
    ASSERT_EQ(r.Pixels, nullptr);
  }
}
