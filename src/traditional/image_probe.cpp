// Header-only size probes: WSQ and lossless JPEG through the codec layer, other JPEG through libjpeg-turbo, PNG
// through libpng (the IHDR chunk alone), JPEG 2000 through the bridge's header check.
#include "image_probe.h"

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "jpeg2000.h"
#include "jpegl.h"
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
constexpr CompressionKey kKeys[] = {
    {"0", Compression::None, 0},         {"NONE", Compression::None, 0},     {"1", Compression::Wsq, 1},
    {"WSQ20", Compression::Wsq, 1},      {"WSQ", Compression::Wsq, 1},       {"2", Compression::Jpeg, 2},
    {"JPEGB", Compression::Jpeg, 2},     {"3", Compression::Jpeg, 3},        {"JPEGL", Compression::Jpeg, 3},
    {"4", Compression::Jpeg2000, 4},     {"JP2", Compression::Jpeg2000, 4},  {"5", Compression::Jpeg2000, 5},
    {"JP2L", Compression::Jpeg2000, 5},  {"6", Compression::Png, 6},         {"PNG", Compression::Png, 6},
};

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

std::optional<int32_t> GrayscaleCodeOfKey(std::string_view key) {
  const CompressionKey *k = FindKey(key);
  return k ? std::optional<int32_t>(k->code) : std::nullopt;
}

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

constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

std::optional<ImageSize> Capped(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0 || width * height > kMaxPixels) return std::nullopt;
  return ImageSize{static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

// ---- JPEG ----

struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors *>(cinfo->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}
void JpegQuietOutput(j_common_ptr) {}

// Kept apart from its caller so that nothing with a destructor lives across the jump.
bool ReadJpegHeader(jpeg_decompress_struct &cinfo, JpegErrors &errors, const uint8_t *data, size_t size) {
  if (setjmp(errors.jump)) return false;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  return jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
}

// ---- PNG ----

constexpr size_t kPngHeaderEnd = 8 + 8 + 13 + 4;  // signature, IHDR chunk header, IHDR data, CRC

struct PngSource {
  const uint8_t *data;
  size_t size;
  size_t pos;
  bool headerAccepted;  // libpng asked for the chunk after IHDR: the IHDR passed its checks
};

void PngRead(png_structp png, png_bytep out, size_t count) {
  auto *src = static_cast<PngSource *>(png_get_io_ptr(png));
  if (src->pos >= kPngHeaderEnd) {
    src->headerAccepted = true;
    png_error(png, "header read");
  }
  const size_t limit = std::min(src->size, kPngHeaderEnd);
  if (count > limit - src->pos) png_error(png, "header truncated");
  std::memcpy(out, src->data + src->pos, count);
  src->pos += count;
}

[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}

void ReadPngHeader(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return;
  png_read_info(png, info);
}

}  // namespace

std::optional<ImageSize> ProbeWsqSize(const uint8_t *data, size_t size) {
  if (!data || size > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  int width = 0, height = 0, ppi = -1;
  char *comment = nullptr;
  const int status = Fast_WSQ_decode_stream(data, static_cast<int>(size), &width, &height, &ppi, &comment);
  std::free(comment);
  if (status < 0) return std::nullopt;
  return Capped(static_cast<uint64_t>(std::max(width, 0)), static_cast<uint64_t>(std::max(height, 0)));
}

std::optional<ImageSize> ProbeJpegSize(const uint8_t *data, size_t size) {
  if (!data || size == 0) return std::nullopt;
  if (jpegl_is_lossless(data, size)) {
    int width = 0, height = 0;
    if (jpegl_read_size(data, size, &width, &height, nullptr, nullptr) != 0) return std::nullopt;
    return Capped(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  }
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = JpegFail;
  errors.mgr.emit_message = JpegQuiet;
  errors.mgr.output_message = JpegQuietOutput;
  jpeg_create_decompress(&cinfo);
  const bool read = ReadJpegHeader(cinfo, errors, data, size);
  const uint64_t width = cinfo.image_width, height = cinfo.image_height;
  jpeg_destroy_decompress(&cinfo);
  if (!read) return std::nullopt;
  return Capped(width, height);
}

std::optional<ImageSize> ProbePngSize(const uint8_t *data, size_t size) {
  if (!data || size < kPngHeaderEnd) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  PngSource src{data, size, 0, false};
  png_set_read_fn(png, &src, PngRead);
  ReadPngHeader(png, info);
  std::optional<ImageSize> result;
  if (src.headerAccepted) result = Capped(png_get_image_width(png, info), png_get_image_height(png, info));
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

std::optional<ImageSize> ProbeJpeg2000Size(const uint8_t *data, size_t size) {
  if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  const int length = static_cast<int>(size);
  int width = 0, height = 0;
  if (JPEG2000_read_size(data, length, &width, &height, JPEG2000_format_of(data, length)) != 0) return std::nullopt;
  return Capped(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
}

}  // namespace corvane
