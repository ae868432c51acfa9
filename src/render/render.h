// Record image rendering: the per-type bitmap builders, the pixel transfers into bitmaps, the JPEG and PNG
// decoders, the minutiae overlay of Type-9 records, and the operations behind the two image exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap.h"
#include "engine.h"

namespace corvane {

// A record's image bytes, whichever encoding it was read from; empty when it has none.
std::span<const uint8_t> ImageData(const NistRecord &rec);

// Pixel transfers. The bitmap becomes width x height pixels (empty when either is 0 or less, or above the pixel
// cap); `available` bytes can be read from the source, and pixels beyond them are black.
// Grey: pixel (x, y) is byte y x stride + x. Planar: three planes of width x height bytes, red, green, blue.
void CopyGrayPixelsToBitmap(Bitmap &bmp, const uint8_t *grey, int64_t available, int32_t width, int32_t height,
                            int32_t stride);
void CopyPlanarRGBToBitmap(Bitmap &bmp, const uint8_t *planes, int64_t available, int32_t width, int32_t height);

// JPEG (libjpeg-turbo) and PNG (libpng) data straight into a bitmap's rows. False, with the bitmap in an
// unspecified state, when the data does not decode or is above the pixel cap.
bool DecodeJpegToBitmap(const uint8_t *data, size_t size, Bitmap &bmp);
bool DecodePngToBitmap(const uint8_t *data, size_t size, Bitmap &bmp);

// The builders: render every record of the type into its Record_Bitmap and mark the type rendered. Types
// without a builder of their own (1, 2, 11, 12, 18, 21, 22, 98, 99) do nothing.
void CreateHBITMAPsForType(int recordType);
inline void CreateHBITMAPsForType3() { CreateHBITMAPsForType(3); }
inline void CreateHBITMAPsForType4() { CreateHBITMAPsForType(4); }
inline void CreateHBITMAPsForType5() { CreateHBITMAPsForType(5); }
inline void CreateHBITMAPsForType6() { CreateHBITMAPsForType(6); }
inline void CreateHBITMAPsForType7() { CreateHBITMAPsForType(7); }
inline void CreateHBITMAPsForType8() { CreateHBITMAPsForType(8); }
inline void CreateHBITMAPsForType9() { CreateHBITMAPsForType(9); }
inline void CreateHBITMAPsForType10() { CreateHBITMAPsForType(10); }
inline void CreateHBITMAPsForType13() { CreateHBITMAPsForType(13); }
inline void CreateHBITMAPsForType14() { CreateHBITMAPsForType(14); }
inline void CreateHBITMAPsForType15() { CreateHBITMAPsForType(15); }
inline void CreateHBITMAPsForType16() { CreateHBITMAPsForType(16); }
inline void CreateHBITMAPsForType17() { CreateHBITMAPsForType(17); }
inline void CreateHBITMAPsForType19() { CreateHBITMAPsForType(19); }
inline void CreateHBITMAPsForType20() { CreateHBITMAPsForType(20); }
inline void CreateHBITMAPsForType99() { CreateHBITMAPsForType(99); }

// The Type-9 overlay (engine's Type-9 builder).
void RenderMinutiaeOverlays();
// Draws the minutiae, cores and deltas of the Type-9 record at `recordIndex` over a copy of `source`, scaled
// by `zoom` (0 counts as 1), into POutputBitmapWithVectorFeatures, which it returns. `rows` counts the
// minutiae table's rows with its heading.
Bitmap &DrawMinutiasForType9(int32_t recordIndex, const Bitmap &source, int32_t units, int32_t horizontalScale,
                             int32_t verticalScale, double zoom, int32_t rows);

// The two exports.
void *CreateHBITMAPfromRecordBinaryField(int32_t recordType, int32_t idc);
int32_t CreateImageFromRecordBinaryField(int32_t recordType, int32_t idc, int32_t *width, int32_t *height,
                                         uint8_t **data);

}  // namespace corvane
