// GIF: the first image of the file, decoded by giflib from memory and placed on its screen, read into a
// palette record packed to 1 or 4 bits when its colour map is small.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "reader_helpers.h"
#include "readers.h"

namespace corvane {
namespace {

constexpr int kGraphicControl = 0xF9;
constexpr uint8_t kGraphicControlTransparent = 0x01;
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kColourTableFlag = 0x80;

// giflib's input: the file's bytes up to `end`, then one trailer byte when the file was cut there.
struct GifSource {
  ByteReader in;
  bool trailer;
};

int ReadFromSource(GifFileType *gif, GifByteType *buffer, int length) {
  auto *source = static_cast<GifSource *>(gif->UserData);
  if (length <= 0) return 0;
  const size_t wanted = static_cast<size_t>(length);
  size_t done = std::min(wanted, source->in.remaining());
  source->in.read(buffer, done);
  if (done < wanted && source->trailer) {
    buffer[done++] = kTrailer;
    source->trailer = false;
  }
  return static_cast<int>(done);
}

bool SkipSubBlocks(ByteReader &in) {
  for (uint8_t n = in.u8(); n != 0 && in.ok(); n = in.u8()) in.skip(n);
  return in.ok();
}

bool SkipColourTable(ByteReader &in, uint8_t flags) {
  return !(flags & kColourTableFlag) || in.skip(3u << ((flags & 7) + 1));
}

// Walks the block structure up to the end of the first image. giflib is then given only those bytes,
// so it never holds more than one image, and the image's size is checked against the pixel cap before
// giflib allocates it. Returns false for an image above the cap; *end stays at the file's size when
// the structure cannot be followed (giflib then reports what is wrong).
bool FindFirstImageEnd(const uint8_t *data, size_t size, size_t *end) {
  *end = size;
  ByteReader in(data, size);
  in.skip(6 + 4);  // signature and version, screen size
  const uint8_t screenFlags = in.u8();
  in.skip(2);
  if (!SkipColourTable(in, screenFlags)) return true;
  while (in.ok()) {
    const uint8_t block = in.u8();
    if (block == kExtensionIntroducer) {
      in.u8();
      if (!SkipSubBlocks(in)) return true;
    } else if (block == kImageSeparator) {
      in.skip(4);
      const uint64_t width = in.le16();
      const uint64_t height = in.le16();
      const uint8_t flags = in.u8();
      if (!in.ok()) return true;
      if (width * height > kRasterMaxPixels) return false;
      if (!SkipColourTable(in, flags)) return true;
      in.u8();  // LZW minimum code size
      if (SkipSubBlocks(in)) *end = in.position();
      return true;
    } else {
      return true;
    }
  }
  return true;
}

// The first graphic control block of the image that marks a colour transparent, or -1.
int16_t TransparentIndexOf(const SavedImage &image) {
  for (int i = 0; i < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock &e = image.ExtensionBlocks[i];
    if (e.Function == kGraphicControl && e.ByteCount >= 4 && (e.Bytes[0] & kGraphicControlTransparent))
      return static_cast<int16_t>(static_cast<uint8_t>(e.Bytes[3]));
  }
  return -1;
}

// The image's rectangle clipped to the screen; empty when it lies off the screen.
struct Clip {
  int left = 0, top = 0, columns = 0, rows = 0;
};

Clip ClipToScreen(const GifFileType &gif, const GifImageDesc &d) {
  Clip c;
  if (d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0 || d.Left >= gif.SWidth || d.Top >= gif.SHeight) return c;
  c.left = d.Left, c.top = d.Top;
  c.columns = std::min(d.Width, gif.SWidth - d.Left);
  c.rows = std::min(d.Height, gif.SHeight - d.Top);
  return c;
}

const GifColorType &MapColour(const ColorMapObject &map, int index) {
  return map.Colors[index < map.ColorCount ? index : 0];
}

// The screen's background index names an entry of the global map. Under an image with its own map that
// leaves part of the screen uncovered, that colour is found in the image's map (not at its transparent
// index) or added after its entries; *added is set when it was added. False when neither can be done.
bool BackgroundIndexInLocalMap(const GifFileType &gif, const ColorMapObject &local, int16_t transparent, int *index,
                               bool *added) {
  const GifColorType &c = MapColour(*gif.SColorMap, gif.SBackGroundColor);
  *added = false;
  for (int i = 0; i < local.ColorCount; ++i)
    if (i != transparent && local.Colors[i].Red == c.Red && local.Colors[i].Green == c.Green &&
        local.Colors[i].Blue == c.Blue) {
      *index = i;
      return true;
    }
  // An added entry must not take the place of an out-of-map index that the pixels or the transparent
  // index may hold: those pixels are mapped to entry 0 when copied.
  if (local.ColorCount >= 256 || transparent >= local.ColorCount) return false;
  *index = local.ColorCount;
  *added = true;
  return true;
}

// The first image on its screen as blue, green, red (and alpha when a colour is transparent): for the
// rare image whose own full map leaves no room for the screen's background colour.
int PlaceAsColour(const GifFileType &gif, const SavedImage &image, RasterImage *record) {
  const ColorMapObject &local = *image.ImageDesc.ColorMap;
  const int16_t transparent = TransparentIndexOf(image);
  record->BitsPerPixel = transparent >= 0 ? 32 : 24;
  if (int code = AllocateRasterImage(record)) return code;
  const size_t step = record->BitsPerPixel / 8u;
  const GifColorType &background = MapColour(*gif.SColorMap, gif.SBackGroundColor);
  const auto put = [step](uint8_t *px, const GifColorType &c, uint8_t alpha) {
    px[0] = c.Blue, px[1] = c.Green, px[2] = c.Red;
    if (step == 4) px[3] = alpha;
  };
  for (uint32_t y = 0; y < record->Height; ++y)
    for (uint32_t x = 0; x < record->Width; ++x) put(RasterRow(*record, y) + x * step, background, 255);
  const Clip c = ClipToScreen(gif, image.ImageDesc);
  for (int k = 0; k < c.rows; ++k) {
    const GifByteType *src = image.RasterBits + static_cast<size_t>(k) * static_cast<size_t>(image.ImageDesc.Width);
    uint8_t *dst = RowFromTop(*record, static_cast<uint32_t>(c.top + k)) + static_cast<size_t>(c.left) * step;
    for (int x = 0; x < c.columns; ++x)
      put(dst + static_cast<size_t>(x) * step, MapColour(local, src[x]), src[x] == transparent ? 0 : 255);
  }
  return 0;
}

// Fills the record from the slurped file: the first image on a screen of the background colour, its
// rectangle clipped to the screen, rows turned over into the record's bottom-up order.
int Place(const GifFileType &gif, RasterImage *record) {
  if (gif.ImageCount < 1 || !gif.SavedImages[0].RasterBits) return kRasterCorruptFormat;
  const SavedImage &image = gif.SavedImages[0];
  // The image's own colour map stands before the screen's.
  const ColorMapObject *map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif.SColorMap;
  if (!map || map->ColorCount < 1 || map->ColorCount > 256 || !map->Colors) return kRasterCorruptFormat;
  const ColorMapObject *global = gif.SColorMap;
  if (global && (global->ColorCount < 1 || global->ColorCount > 256 || !global->Colors)) return kRasterCorruptFormat;
  if (gif.SWidth <= 0 || gif.SHeight <= 0) return kRasterBadSize;

  record->Width = static_cast<uint32_t>(gif.SWidth);
  record->Height = static_cast<uint32_t>(gif.SHeight);
  record->TransparentIndex = TransparentIndexOf(image);
  const Clip c = ClipToScreen(gif, image.ImageDesc);
  const bool uncovered = c.columns < gif.SWidth || c.rows < gif.SHeight;
  int background = gif.SBackGroundColor;
  bool added = false;
  if (uncovered && global && map != global &&
      !BackgroundIndexInLocalMap(gif, *map, record->TransparentIndex, &background, &added)) {
    record->TransparentIndex = -1;
    return PlaceAsColour(gif, image, record);
  }

  record->BitsPerPixel = 8;
  record->PaletteSize = static_cast<uint16_t>(map->ColorCount + (added ? 1 : 0));
  if (int code = AllocateRasterImage(record)) return code;
  for (int i = 0; i < map->ColorCount; ++i)
    SetPaletteEntry(record, static_cast<unsigned>(i), map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
  if (added) {
    const GifColorType &bg = MapColour(*global, gif.SBackGroundColor);
    SetPaletteEntry(record, static_cast<unsigned>(map->ColorCount), bg.Red, bg.Green, bg.Blue);
  }

  for (uint32_t y = 0; y < record->Height; ++y)
    std::memset(RasterRow(*record, y), static_cast<uint8_t>(background), record->Width);
  // giflib has already put the rows of an interlaced image in display order.
  for (int k = 0; k < c.rows; ++k) {
    const GifByteType *src = image.RasterBits + static_cast<size_t>(k) * static_cast<size_t>(image.ImageDesc.Width);
    uint8_t *dst = RowFromTop(*record, static_cast<uint32_t>(c.top + k)) + c.left;
    std::memcpy(dst, src, static_cast<size_t>(c.columns));
    if (added)
      for (int x = 0; x < c.columns; ++x)
        if (dst[x] >= map->ColorCount) dst[x] = 0;
  }
  return 0;
}

}  // namespace

int ReadGIFFromBytes(const uint8_t *data, size_t size, RasterImage *record) {
  LastRasterError = 0;
  if (!record) return RaiseRasterError(kRasterNullImage);
  ResetRasterImage(record);
  size_t end = 0;
  if (!FindFirstImageEnd(data, size, &end)) return FailRead(record, kRasterCorruptFormat);
  GifSource source{ByteReader(data, end), end < size};
  int error = 0;
  GifFileType *gif = DGifOpen(&source, ReadFromSource, &error);
  if (!gif) return FailRead(record, kRasterCorruptFormat);
  int code = DGifSlurp(gif) == GIF_OK ? Place(*gif, record) : kRasterCorruptFormat;
  // A failed close has released the handle all the same.
  if (DGifCloseFile(gif, &error) != GIF_OK && code == 0) code = kRasterCorruptFormat;
  if (code == 0) code = CompressRasterImage(record);
  return code ? FailRead(record, code) : 0;
}

int ReadGIF(const char *fileName, RasterImage *record) { return ReadImageFile(fileName, record, ReadGIFFromBytes); }

}  // namespace corvane
