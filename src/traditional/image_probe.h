// Width and height of compressed images, read from their headers; no pixel is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

// The compressions a record names by code or by name ("1", "WSQ20", "JPEGB", ...): how their data is
// measured, and the extension of a file holding it.
enum class Compression { None, Wsq, Jpeg, Jpeg2000, Png, Unknown };
Compression CompressionOfKey(std::string_view key);
// The grey-scale compression code (0 to 6) a key stands for, or nothing for an unknown key.
std::optional<int32_t> GrayscaleCodeOfKey(std::string_view key);
const char *FileExtensionOf(Compression compression);  // ".bin" for none and unknown ones

struct ImageSize {
  int32_t width;
  int32_t height;
};

// Each gives the size its header states, or nothing when the data cannot be read or its decoder would refuse
// it before drawing the picture (a size above the pixel cap of 2^28 pixels included). WSQ data is read through
// its blocks, without a pixel decoded; JPEG 2000 and PNG up to their image data, with a JP2 file's colour boxes
// judged against its components; JPEG as far as its first row, through every scan of a stream of several.
std::optional<ImageSize> ProbeWsqSize(const uint8_t *data, size_t size);
std::optional<ImageSize> ProbeJpegSize(const uint8_t *data, size_t size);
std::optional<ImageSize> ProbePngSize(const uint8_t *data, size_t size);
// A raw code stream (FF 4F FF 51) is read as one, anything else as a JP2 file.
std::optional<ImageSize> ProbeJpeg2000Size(const uint8_t *data, size_t size);

}  // namespace corvane
