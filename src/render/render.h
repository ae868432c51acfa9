// Record image rendering: the per-type bitmap builders, the pixel transfers into bitmaps, the JPEG and PNG
// decoders, the minutiae overlay of Type-9 records, and the operations behind the two image exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "bitmap.h"
#include "codec_alloc.h"
#include "engine.h"

namespace corvane {

// Watches the allocation failures the codecs and the decoders' libraries note from its making: Check throws
// std::bad_alloc when one failed since, so that memory running short inside a decoder or a size probe fails the call
// (with the internal-failure message) instead of passing for data that does not decode.
class AllocationWatch {
 public:
  void Check() const {
    if (codec_alloc_failures() != before_) throw std::bad_alloc();
  }

 private:
  unsigned long before_ = codec_alloc_failures();
};

// A record's image bytes, whichever encoding it was read from; empty when it has none.
std::span<const uint8_t> ImageData(const NistRecord &rec);

// Pixel transfers. The bitmap becomes width x height pixels (empty when either is 0 or less, or above the pixel
// cap); `available` bytes can be read from the source, and pixels beyond them are black.
// Grey: pixel (x, y) is byte y x stride + x. Planar: three planes of width x height bytes, red, green, blue.
void CopyGrayPixelsToBitmap(Bitmap &bmp, const uint8_t *grey, int64_t available, int32_t width, int32_t height,
                            int32_t stride);
void CopyPlanarRGBToBitmap(Bitmap &bmp, const uint8_t *planes, int64_t available, int32_t width, int32_t height);
// Interleaved: `step` bytes a pixel, grey from the first (1: 8-bit; 2: 16-bit big-endian by its high byte) or
// red, green and blue (3). The whole picture must be available: else the bitmap is empty.
void CopyInterleavedPixelsToBitmap(Bitmap &bmp, const uint8_t *data, int64_t available, int32_t width,
                                   int32_t height, int step);

// JPEG (libjpeg-turbo; lossless JPEG by the codec layer) and PNG (libpng) data straight into a bitmap's rows. False, with the bitmap in an
// unspecified state, when the data does not decode or is above the pixel cap.
bool DecodeJpegToBitmap(const uint8_t *data, size_t size, Bitmap &bmp);
bool DecodePngToBitmap(const uint8_t *data, size_t size, Bitmap &bmp);
// The width and height of JPEG (lossless included) and PNG data, with every refusal its decoder above makes
// before it draws a row: PNG and lossless JPEG are read up to their image data, other JPEG as far as its first
// row (a stream of several scans, progressive ones, through all of them); false when refused.
bool ReadJpegSize(const uint8_t *data, size_t size, int32_t &width, int32_t &height);
bool ReadPngSize(const uint8_t *data, size_t size, int32_t &width, int32_t &height);

// Draws one record's picture into its Record_Bitmap unless it already shows the record as it is now; the other
// records of its type are drawn when they are asked for. A type marked not rendered (HBitmaps_Created 0) has
// every picture drawn again. Types without a builder (1, 2, 11, 12, 18, 21, 22, 98, 99) draw nothing.
void RenderRecord(NistRecord &rec);
// The field whose bits per pixel a type's uncompressed data is drawn by; 0 where the type states none there.
int DrawnBitsPerPixelField(int recordType);
// Whether the type draws image data of the compression `code` (a name or code as its field holds it, read as
// DrawnFieldText reads it).
bool CompressionDrawn(int recordType, std::string_view code);

// The Type-9 overlay of one record (RenderRecord's builder for Type 9): the picture of the image record with its
// IDC, drawn when needed, with the record's minutiae over it; an empty picture when no image record matches.
void RenderMinutiaeOverlay(NistRecord &rec);
// Whether the picture of `rec` was drawn from `inputs` since its type was last marked not rendered; MarkDrawn
// records a new picture drawn from them.
bool PictureCurrent(const NistRecord &rec, const std::string &inputs);
void MarkDrawn(NistRecord &rec, std::string inputs);
// Draws the minutiae, cores and deltas of the Type-9 record at `recordIndex` over a copy of `source`, scaled
// by `zoom` (0 counts as 1), into POutputBitmapWithVectorFeatures, which it returns. `rows` counts the
// minutiae table's rows with its heading.
Bitmap &DrawMinutiasForType9(int32_t recordIndex, const Bitmap &source, int32_t units, int32_t horizontalScale,
                             int32_t verticalScale, double zoom, int32_t rows);

// Records of the held transaction that the exports render (each may hold a picture).
size_t RenderedRecordCount();
// The block sizes (Bitmap::BlockWords) of the pictures of those records not drawn now, as the records state their
// width and height, largest first (a drawn picture is drawn again in its own block); a Type-9 overlay is drawn
// at the size of an image record's picture.
std::vector<size_t> PictureBlockWords();
// Pixels of the largest WSQ-coded picture the held records hold: drawn, as drawn; else as its record states it.
size_t LargestWsqPicturePixels();

// The two exports.
void *CreateHBITMAPfromRecordBinaryField(int32_t recordType, int32_t idc);
int32_t CreateImageFromRecordBinaryField(int32_t recordType, int32_t idc, int32_t *width, int32_t *height,
                                         uint8_t **data);

}  // namespace corvane
