// Every image-file reader on the same bytes; whatever a reader accepts goes through the conversions and
// the writers, and what the writers make must read back.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "image_files.h"
#include "readers.h"

using namespace corvane;

namespace {

// Pictures above this many pixels are read but not converted: the conversions take no other paths on
// them, and GIF screens and FLIC frames of that size come from a few header bytes (their background is
// the picture), so converting them would spend the run on filling memory.
constexpr uint64_t kMaxExercisedPixels = uint64_t{1} << 22;

void Exercise(RasterImage &record) {
  RasterImage rgb;
  if (ConvertPaletteToRGB(&rgb, record) == 0) FreeRasterImage(&rgb);
  int width = 0, height = 0;
  unsigned char *rgba = nullptr;
  if (CreateRGBAArray(&width, &height, &rgba, 0, record) == 0) FreeRasterMemory(rgba);
  uint8_t *bytes = nullptr;
  size_t length = 0;
  if (WriteTGAToBytes(record, &bytes, &length) == 0) {
    RasterImage back;
    if (ReadTGAFromBytes(bytes, length, &back) != 0) std::abort();
    FreeRasterImage(&back);
    FreeRasterMemory(bytes);
  }
  if (WriteRGBToBytes(record, "fuzz", &bytes, &length) == 0) {
    RasterImage back;
    if (ReadRGBFromBytes(bytes, length, &back) != 0) std::abort();
    FreeRasterImage(&back);
    FreeRasterMemory(bytes);
  }
  RasterImage copy;
  if (CopyRasterImage(&copy, record) == 0) {
    CompressRasterImage(&copy);
    ConvertToGrayScale(&copy);
    FreeRasterImage(&copy);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const RasterFromBytes kReaders[] = {ReadTGAFromBytes, ReadRGBFromBytes, ReadPCXFromBytes, ReadPSDFromBytes,
                                             ReadCELFromBytes, ReadIFFFromBytes, ReadGIFFromBytes};
  for (RasterFromBytes read : kReaders) {
    RasterImage record;
    record.DibLayout = size % 2;  // both row layouts
    if (read(data, size, &record) == 0 && uint64_t{record.Width} * record.Height <= kMaxExercisedPixels) Exercise(record);
    FreeRasterImage(&record);
  }
  using Decoder = int (*)(const unsigned char *, int, unsigned char **, int *, int *);
  for (Decoder decode : {PBM_decode_stream, PGM_decode_stream, PPM_decode_stream}) {
    unsigned char *planes = nullptr;
    int width = 0, height = 0;
    if (size < (1u << 30) && decode(data, static_cast<int>(size), &planes, &width, &height) == 0) std::free(planes);
  }
  return 0;
}
