// JPEG and PNG data decoded straight into a bitmap's rows. Both libraries report errors by a long jump back
// here, never by ending the process; the functions that set the jump point hold no objects with destructors.
// Lossless JPEG, which libjpeg-turbo refuses, goes to the codec layer's decoder instead.
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "codec_alloc.h"
#include "jpegl.h"
#include "render.h"

namespace corvane {

namespace {

// A progressive stream of more scans than this is refused: each scan costs a pass over the whole image.
constexpr int kMaxJpegScans = 500;

struct JpegError {
  jpeg_error_mgr pub;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  bool ended;        // the data has ended, and libjpeg read an end-of-image marker after it
  uint32_t scanned;  // the components of the scans read so far, a bit each
};

JpegError &ErrorsOf(j_common_ptr c) { return *reinterpret_cast<JpegError *>(c->err); }
// libjpeg's allocations that fail end here as JERR_OUT_OF_MEMORY: noted as memory running short, not bad data.
[[noreturn]] void JpegErrorExit(j_common_ptr c) {
  if (c->err->msg_code == JERR_OUT_OF_MEMORY) codec_note_alloc_failure();
  std::longjmp(ErrorsOf(c).jump, 1);
}
void JpegQuiet(j_common_ptr) {}
// Data that ends before the image does is a failed decode: libjpeg would only warn and fill the rest of a picture
// of whatever size the header states. A sequential stream is read as if an end-of-image marker followed its data,
// once, so that one whose marker is missing or cut to its FF is drawn when every row is decoded; bits needed past
// that marker are data that ends before its rows do. A progressive stream that ends so may lack its last scans.
void JpegWarning(j_common_ptr c, int level) {
  if (level >= 0) return;
  const int code = c->err->msg_code;
  if (code == JWRN_HIT_MARKER) JpegErrorExit(c);
  if (code != JWRN_JPEG_EOF) return;
  if (ErrorsOf(c).ended || !c->is_decompressor || reinterpret_cast<j_decompress_ptr>(c)->progressive_mode)
    JpegErrorExit(c);
  ErrorsOf(c).ended = true;
}
void JpegProgress(j_common_ptr c) {
  if (!c->is_decompressor) return;
  const auto *d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > kMaxJpegScans) JpegErrorExit(c);
  for (int i = 0; i < d->comps_in_scan; ++i) ErrorsOf(c).scanned |= 1u << d->cur_comp_info[i]->component_index;
}

// Huffman-coded data takes at least one bit for each 8 x 8 block of each component: data after the header that
// is shorter ends before its image does, and fails before the picture is made. Arithmetic coding, which records do
// not use, can code a whole picture in a few bytes: it is refused.
bool HoldsEveryBlock(const jpeg_decompress_struct &c) {
  if (c.arith_code) return false;
  uint64_t blocks = 0;
  for (int i = 0; i < c.num_components; ++i)
    blocks += uint64_t{c.comp_info[i].width_in_blocks} * c.comp_info[i].height_in_blocks;
  return uint64_t{c.src->bytes_in_buffer} * 8 >= blocks;
}

// CMYK as Adobe writes it (inverted) to the pixel layout, in place.
void CmykRowToPixels(uint8_t *row, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x) {
    uint8_t *p = row + size_t{x} * 4;
    const unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    p[0] = 0;
    p[1] = static_cast<uint8_t>(c * k / 255);
    p[2] = static_cast<uint8_t>(m * k / 255);
    p[3] = static_cast<uint8_t>(y * k / 255);
  }
}

// One component is drawn grey, three as red, green and blue; of two, the first is drawn grey.
bool DecodeLosslessJpegToBitmap(const uint8_t *data, size_t size, Bitmap &bmp) {
  unsigned char *planes = nullptr;
  int width = 0, height = 0, components = 0, precision = 0;
  if (jpegl_decode_planes(data, size, 1, &planes, &width, &height, &components, &precision) != 0) return false;
  const std::unique_ptr<unsigned char, decltype(&std::free)> release(planes, &std::free);
  const int64_t n = int64_t{width} * height;
  if (components == 3) CopyPlanarRGBToBitmap(bmp, planes, 3 * n, width, height);
  else CopyGrayPixelsToBitmap(bmp, planes, n, width, height, width);
  return !bmp.Empty();
}

void SetUpJpegErrors(jpeg_decompress_struct &c, JpegError &err) {
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  err.pub.output_message = JpegQuiet;
  err.pub.emit_message = JpegWarning;
  err.ended = false;
  err.scanned = 0;
}

// Reads the header with every refusal made before the picture is made: false when refused here, a jump to the
// caller's jump point when refused by libjpeg.
bool ReadAcceptedJpegHeader(jpeg_decompress_struct &c, JpegError &err, const uint8_t *data, size_t size) {
  err.progress.progress_monitor = JpegProgress;
  c.progress = &err.progress;
  jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
  jpeg_read_header(&c, TRUE);
  return PixelCountAllowed(c.image_width, c.image_height) && HoldsEveryBlock(c);
}

// Whether the colour space is drawn from CMYK output; every other one is drawn from XRGB.
bool DrawnFromCmyk(const jpeg_decompress_struct &c) {
  return c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
}

// Reads the stream up to its first row of pixels with every refusal made before a row is drawn: the header's,
// then the tables, sampling factors and colour conversion of the output, and each scan's parameters and tables
// (a stream of several scans is read whole before its first row). False when refused here, a jump to the
// caller's jump point when refused by libjpeg. The size probe and the decoder both start here.
bool StartAcceptedJpeg(jpeg_decompress_struct &c, JpegError &err, const uint8_t *data, size_t size) {
  if (!ReadAcceptedJpegHeader(c, err, data, size)) return false;
  c.out_color_space = DrawnFromCmyk(c) ? JCS_CMYK : JCS_EXT_XRGB;
  jpeg_start_decompress(&c);
  // A stream of several scans, read whole here, that ended without its marker holds every component in a scan.
  if (err.ended && jpeg_has_multiple_scans(&c) && err.scanned != (uint32_t{1} << c.num_components) - 1) return false;
  return c.output_components == 4;
}

}  // namespace

bool ReadJpegSize(const uint8_t *data, size_t size, int32_t &width, int32_t &height) {
  if (!data || size == 0) return false;
  if (jpegl_is_lossless(data, size)) {
    int w = 0, h = 0;
    if (jpegl_read_size(data, size, &w, &h, nullptr, nullptr) != 0 || !PixelCountAllowed(w, h)) return false;
    width = w;
    height = h;
    return true;
  }
  jpeg_decompress_struct c{};
  JpegError err{};
  SetUpJpegErrors(c, err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&c);
    return false;
  }
  jpeg_create_decompress(&c);
  const bool accepted = StartAcceptedJpeg(c, err, data, size);
  width = static_cast<int32_t>(c.output_width);
  height = static_cast<int32_t>(c.output_height);
  jpeg_destroy_decompress(&c);
  return accepted;
}

bool DecodeJpegToBitmap(const uint8_t *data, size_t size, Bitmap &bmp) {
  if (!data || size == 0) return false;
  if (jpegl_is_lossless(data, size)) return DecodeLosslessJpegToBitmap(data, size, bmp);
  jpeg_decompress_struct c;
  JpegError err;
  SetUpJpegErrors(c, err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&c);
    return false;
  }
  jpeg_create_decompress(&c);
  if (!StartAcceptedJpeg(c, err, data, size)) {
    jpeg_destroy_decompress(&c);
    return false;
  }
  const bool cmyk = DrawnFromCmyk(c);
  bool sized = false;
  try {
    sized = bmp.SetSize(static_cast<int>(c.output_width), static_cast<int>(c.output_height));
  } catch (...) {
    jpeg_destroy_decompress(&c);
    throw;
  }
  if (!sized || bmp.Empty()) {
    jpeg_destroy_decompress(&c);
    return false;
  }
  while (c.output_scanline < c.output_height) {
    const int y = static_cast<int>(c.output_scanline);
    JSAMPROW row = bmp.Row(y);
    if (jpeg_read_scanlines(&c, &row, 1) != 1) break;
    if (cmyk) {
      CmykRowToPixels(row, c.output_width);
    } else {
      uint32_t *words = bmp.RowWords(y);
      for (JDIMENSION x = 0; x < c.output_width; ++x) words[x] &= 0xFFFFFF00u;  // the byte without colour
    }
  }
  const bool whole = c.output_scanline == c.output_height;
  if (whole) jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return whole;
}

namespace {

struct PngSource {
  const uint8_t *next;
  size_t left;
};

void PngRead(png_structp png, png_bytep out, size_t count) {
  auto *src = static_cast<PngSource *>(png_get_io_ptr(png));
  if (count > src->left) png_error(png, "truncated");
  std::memcpy(out, src->next, count);
  src->next += count;
  src->left -= count;
}
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}
// libpng's allocator, zlib's included: each failure is noted as memory running short, not bad data.
png_voidp PngAllocate(png_structp, png_alloc_size_t size) {
  void *p = std::malloc(size);
  if (!p) codec_note_alloc_failure();
  return p;
}
void PngFree(png_structp, png_voidp p) { std::free(p); }

// Reads the chunks up to the image data with every refusal made before the picture is made (each a jump to
// the caller's jump point), and sets the rows up as they are read: colours as stored, no gamma, alpha dropped
// without compositing, 16-bit samples keeping their high byte. Returns the number of passes.
int ReadAcceptedPngHeader(png_structp png, png_infop info) {
  png_read_info(png, info);
  if (!PixelCountAllowed(png_get_image_width(png, info), png_get_image_height(png, info))) png_error(png, "too large");
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{png_get_image_width(png, info)} * 3) png_error(png, "unexpected row layout");
  return passes;
}

// The read structures of one PNG stream; null when they cannot be made.
bool CreatePngRead(const uint8_t *data, size_t size, png_structp &png, png_infop &info) {
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning, nullptr, PngAllocate,
                                 PngFree);
  if (!png) return false;
  info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  return true;
}

}  // namespace

bool ReadPngSize(const uint8_t *data, size_t size, int32_t &width, int32_t &height) {
  png_structp png = nullptr;
  png_infop info = nullptr;
  if (!CreatePngRead(data, size, png, info)) return false;
  PngSource src{data, size};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, PngRead);
  ReadAcceptedPngHeader(png, info);
  width = static_cast<int32_t>(png_get_image_width(png, info));
  height = static_cast<int32_t>(png_get_image_height(png, info));
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool DecodePngToBitmap(const uint8_t *data, size_t size, Bitmap &bmp) {
  png_structp png = nullptr;
  png_infop info = nullptr;
  if (!CreatePngRead(data, size, png, info)) return false;
  PngSource src{data, size};
  uint8_t *volatile rows = nullptr;  // the decoded rows, 3 bytes a pixel
  if (setjmp(png_jmpbuf(png))) {
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, PngRead);
  const int passes = ReadAcceptedPngHeader(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // An interlaced image is gathered whole; otherwise one row at a time.
  const size_t held = passes > 1 ? size_t{height} : 1;
  rows = static_cast<uint8_t *>(std::malloc(rowBytes * held));
  if (!rows) {
    codec_note_alloc_failure();
    png_error(png, "out of memory");
  }
  bool sized = false;
  try {
    sized = bmp.SetSize(static_cast<int>(width), static_cast<int>(height));
  } catch (...) {
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  if (!sized) png_error(png, "too large");
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) {
      uint8_t *in = rows + (held > 1 ? y * rowBytes : 0);
      png_read_row(png, in, nullptr);
      if (pass + 1 < passes) continue;
      uint32_t *out = bmp.RowWords(static_cast<int>(y));
      for (png_uint_32 x = 0; x < width; ++x, in += 3)
        out[x] = (uint32_t{in[0]} << 8) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 24);
    }
  std::free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace corvane
