// Size probes: each reads its data as far as its decoder does before drawing the picture, with the same checks,
// through the codec layer (WSQ, JPEG 2000) or the renderer's readers (JPEG, lossless included, and PNG).
#include "image_probe.h"

#include "jpeg2000.h"
#include "render.h"
#include "wsq.h"

namespace corvane {

namespace {

// Each key with the compression it selects and the grey-scale code it stands for in the header of Types 3,
// 4 and 7.
struct CompressionKey {
  const char *key;
  Compression compression;
  int32_t code;
};
// Keys are matched whole and case-sensitively, so "wsq" finds nothing and gives
// Compression::Unknown. "2" and "3" both select Jpeg but keep grey-scale codes 2 and 3, as "4" and
// "5" do for Jpeg2000.
constexpr CompressionKey kKeys[] = {
    {"0", Compression::None, 0},         {"NONE", Compression::None, 0},     {"1", Compression::Wsq, 1},
    {"WSQ20", Compression::Wsq, 1},      {"WSQ", Compression::Wsq, 1},       {"2", Compression::Jpeg, 2},
    {"JPEGB", Compression::Jpeg, 2},     {"3", Compression::Jpeg, 3},        {"JPEGL", Compression::Jpeg, 3},
    {"4", Compression::Jpeg2000, 4},     {"JP2", Compression::Jpeg2000, 4},  {"5", Compression::Jpeg2000, 5},
    {"JP2L", Compression::Jpeg2000, 5},  {"6", Compression::Png, 6},         {"PNG", Compression::Png, 6},
};

// A search in table order; no key appears twice, so the first match is the only one.
const CompressionKey *FindKey(std::string_view key) {
  for (const CompressionKey &k : kKeys)
    if (key == k.key) return &k;
  return nullptr;
}

}  // namespace

Compression CompressionOfKey(std::string_view key) {
  const CompressionKey *k = FindKey(key);
  return k ? k->compression : Compression::Unknown;
}

// An unknown key gives nothing rather than a code, so a caller can tell it apart from key "0" with
// code 0.
std::optional<int32_t> GrayscaleCodeOfKey(std::string_view key) {
  const CompressionKey *k = FindKey(key);
  return k ? std::optional<int32_t>(k->code) : std::nullopt;
}

// Compression::None has no case of its own and gets ".bin", as Unknown does.
const char *FileExtensionOf(Compression compression) {
  switch (compression) {
    case Compression::Wsq: return ".wsq";
    case Compression::Jpeg: return ".jpg";
    case Compression::Jpeg2000: return ".jp2";
    case Compression::Png: return ".png";
    default: return ".bin";
  }
}

namespace {

// 2^28 = 268,435,456 pixels: 16384 x 16384 is exactly the cap and passes, while 16384 x 16385 is
// refused.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

std::optional<ImageSize> Capped(uint64_t width, uint64_t height) {
  // A zero width or height is refused as well as a picture above the cap.
  if (width == 0 || height == 0 || width * height > kMaxPixels) return std::nullopt;
  return ImageSize{static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace

std::optional<ImageSize> ProbeWsqSize(const uint8_t *data, size_t size) {
  // The codec takes its length as an int, so data longer than INT32_MAX is refused here rather
  // than cut short by the cast.
  if (!data || size > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  int width = 0, height = 0;
  // The watch covers only the codec call, and Check runs before the call's result is judged; the
  // other three probes follow the same order.
  const AllocationWatch watch;
  const int result = wsq_read_size(data, static_cast<int>(size), &width, &height);
  watch.Check();
  if (result != 0) return std::nullopt;
  return Capped(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
}

std::optional<ImageSize> ProbeJpegSize(const uint8_t *data, size_t size) {
  int32_t width = 0, height = 0;
  const AllocationWatch watch;
  // No null or length check here: ReadJpegSize gets the pointer and size_t length as given.
  const bool read = ReadJpegSize(data, size, width, height);
  watch.Check();
  if (!read) return std::nullopt;
  return Capped(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
}

std::optional<ImageSize> ProbePngSize(const uint8_t *data, size_t size) {
  int32_t width = 0, height = 0;
  const AllocationWatch watch;
  const bool read = ReadPngSize(data, size, width, height);
  watch.Check();
  if (!read) return std::nullopt;
  return Capped(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
}

std::optional<ImageSize> ProbeJpeg2000Size(const uint8_t *data, size_t size) {
  // Empty data is refused before JPEG2000_format_of looks at it, and the format is judged from the
  // same length that the read is given.
  if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  const int length = static_cast<int>(size);
  int width = 0, height = 0;
  const AllocationWatch watch;
  const int result = JPEG2000_read_size(data, length, &width, &height, JPEG2000_format_of(data, length));
  watch.Check();
  if (result != 0) return std::nullopt;
  return Capped(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
}

}  // namespace corvane
