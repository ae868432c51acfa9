// GIF reader: files written with giflib's own encoder (interlaced and not, transparent, local colour maps,
// rectangles on larger screens, several images), a screen background checked against giftopnm and
// ImageMagick, and hostile files.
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

// What the first image shows: its colours inside its rectangle (clipped to the screen); elsewhere the
// background index's entry of the global map (of the image's map when the file has no global map).
oracle::Rgb Expected(const GifLayout &s) {
  const Image &im = s.images[0];
  oracle::Rgb p;
  p.width = s.screenWidth, p.height = s.screenHeight;
  p.rgb.resize(3 * static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const bool inside = x >= im.left && x < im.left + im.width && y >= im.top && y < im.top + im.height;
      const int index = inside ? IndexAt(s, im, x - im.left, y - im.top) : s.background;
      const bool local = im.localColours && (inside || !s.globalColours);
      const int colours = local ? im.localColours : s.globalColours;
      const GifColorType c = local ? LocalColour(index < colours ? index : 0) : GlobalColour(index < colours ? index : 0);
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
      // A local map under part of the screen: the global background colour joins the image's map, or,
      // when the map is full, the record takes the colours themselves (alpha for a transparent index).
      {"local map on a larger screen", {20, 20, 3, 16, {{5, 5, 10, 10, false, 16}}}, 8, -1},
      {"local map of 2, background past the global map", {9, 7, 40, 16, {{2, 2, 4, 4, false, 2}}}, 4, -1},
      {"transparent local map on a larger screen", {9, 7, 1, 16, {{2, 2, 4, 4, false, 8, 0x01, 3}}}, 4, 3},
      {"full local map on a larger screen", {20, 20, 3, 16, {{5, 5, 10, 10, false, 256}}}, 24, -1},
      {"full transparent local map", {20, 20, 3, 16, {{5, 5, 10, 10, false, 256, 0x01, 9}}}, 32, -1},
      {"local map only, on a larger screen", {20, 20, 3, 0, {{5, 5, 10, 10, false, 16}}}, 4, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = WriteGif(c.layout);
    ASSERT_FALSE(file.empty());
    RasterImage r;
    ASSERT_EQ(Read(file, &r), 0);
    EXPECT_EQ(r.BitsPerPixel, c.depth);
    EXPECT_EQ(r.TransparentIndex, c.transparent);
    const oracle::Rgb got = oracle::RgbOf(r);
    EXPECT_EQ(oracle::Differences(got, Expected(c.layout)), 0u);
    if (c.depth == 32) {
      // Alpha 0 exactly where the image holds its transparent index.
      const Image &im = c.layout.images[0];
      for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x) {
          const bool inside = x >= im.left && x < im.left + im.width && y >= im.top && y < im.top + im.height;
          const bool clear = inside && IndexAt(c.layout, im, x - im.left, y - im.top) == im.transparent;
          ASSERT_EQ(got.alpha[static_cast<size_t>(y) * got.width + x], clear ? 0 : 255) << x << "," << y;
        }
    }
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

TEST(Gif, BackgroundOutsideALocallyMappedImageAgreesWithTheTools) {
  // An 8 x 6 screen whose global entry 3 is the background, under a 4 x 5 image at (2, 1) with a map of
  // its own. The expected picture is made by the tools: ImageMagick flattens the same screen (over an
  // image that uses the global map, where it applies the background index), and giftopnm's decoding of
  // the image is laid over it at its place.
  const char *screen = "screen width 8\nscreen height 6\nscreen colors 4\nscreen background 3\npixel aspect byte 0\n"
                       "screen map\n rgb 000 000 000 is w\n rgb 255 000 000 is x\n rgb 000 255 000 is y\n"
                       " rgb 010 020 200 is z\nend\nimage # 1\nimage left 2\nimage top 1\n";
  const char *local = "image map\n rgb 200 200 200 is a\n rgb 100 050 000 is b\n rgb 050 100 150 is c\n"
                      " rgb 255 255 000 is d\nend\nimage bits 4 by 5\nabcd\ndcba\naabb\nccdd\nabab\n";
  const char *global = "image bits 4 by 5\nwxyz\nzyxw\nwwxx\nyyzz\nwxwx\n";
  const std::string gifbuild = "/usr/bin/gifbuild", giftopnm = oracle::Netpbm("giftopnm");
  if (!oracle::HaveTool(gifbuild) || !oracle::HaveTool(giftopnm) || !oracle::HaveTool(oracle::kConvert))
    GTEST_SKIP() << "no tools";
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string text(std::string(screen) + local), screenText(std::string(screen) + global);
  ASSERT_TRUE(oracle::WriteFile(dir.file("local.txt"), Bytes(text.begin(), text.end())));
  ASSERT_TRUE(oracle::WriteFile(dir.file("global.txt"), Bytes(screenText.begin(), screenText.end())));
  ASSERT_TRUE(oracle::Run(gifbuild + " " + dir.file("local.txt") + " > " + dir.file("local.gif")));
  ASSERT_TRUE(oracle::Run(gifbuild + " " + dir.file("global.txt") + " > " + dir.file("global.gif")));
  ASSERT_TRUE(oracle::Run(giftopnm + " " + dir.file("local.gif") + " > " + dir.file("image.ppm")));
  ASSERT_TRUE(oracle::Run(std::string(oracle::kConvert) + " " + dir.file("global.gif") + " -flatten " + dir.file("image.ppm") +
                          " -geometry +2+1 -composite " + dir.file("expected.ppm")));
  oracle::Rgb expected;
  ASSERT_TRUE(oracle::ReadPnm(dir.file("expected.ppm"), &expected));
  ASSERT_EQ(expected.width, 8);
  const uint8_t globalEntry3[] = {10, 20, 200};
  ASSERT_EQ(Bytes(expected.at(0, 0), expected.at(0, 0) + 3), Bytes(globalEntry3, globalEntry3 + 3));

  RasterImage r;
  ASSERT_EQ(ReadGIF(dir.file("local.gif").c_str(), &r), 0);
  EXPECT_EQ(oracle::RgbOf(r), expected);
  FreeRasterImage(&r);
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
