// Small grey images made in memory with libjpeg-turbo, libpng and OpenJPEG, for the tests that measure or
// insert compressed image data.
#pragma once

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/opj_memory.h"

namespace nisttest {

using ImageBytes = std::vector<uint8_t>;

inline uint8_t Pixel(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 3) & 0xFF); }

// HuffmanScanEach: sequential, a scan for each component.
enum class JpegCoding { Huffman, HuffmanProgressive, Arithmetic, ArithmeticProgressive, HuffmanScanEach };

// Grey, or RGB of three components (stored as Y sampled 2 x 2, Cb and Cr 1 x 1); component k holds Pixel(x + 9k, y).
// With restart markers every `restartRows` rows of MCUs when above 0.
inline ImageBytes MakeJpeg(int width, int height, JpegCoding coding = JpegCoding::Huffman, int components = 1,
                           int restartRows = 0) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  if (coding == JpegCoding::Arithmetic || coding == JpegCoding::ArithmeticProgressive) c.arith_code = TRUE;
  if (coding == JpegCoding::HuffmanProgressive || coding == JpegCoding::ArithmeticProgressive)
    jpeg_simple_progression(&c);
  jpeg_scan_info scans[3]{};
  if (coding == JpegCoding::HuffmanScanEach) {
    for (int k = 0; k < components; ++k) {
      scans[k].comps_in_scan = 1;
      scans[k].component_index[0] = k;
      scans[k].Se = 63;
    }
    c.scan_info = scans;
    c.num_scans = components;
  }
  c.restart_in_rows = restartRows;
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * static_cast<size_t>(components));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < components; ++k)
        row[static_cast<size_t>(x) * static_cast<size_t>(components) + static_cast<size_t>(k)] = Pixel(x + 9 * k, y);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  ImageBytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

inline ImageBytes MakePng(int width, int height) {
  ImageBytes bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, size_t n) {
        auto *b = static_cast<ImageBytes *>(png_get_io_ptr(p));
        b->insert(b->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = Pixel(x, y);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// An 8-bit image of `components` planes (sRGB for three, else grey) for OpenJPEG to encode, samples unset.
inline opj_image_t *NewJpeg2000Image(int width, int height, int components) {
  opj_image_cmptparm_t parm[3];
  std::memset(parm, 0, sizeof parm);
  for (opj_image_cmptparm_t &p : parm) {
    p.dx = p.dy = 1;
    p.w = static_cast<OPJ_UINT32>(width);
    p.h = static_cast<OPJ_UINT32>(height);
    p.prec = 8;
  }
  opj_image_t *img = opj_image_create(static_cast<OPJ_UINT32>(components), parm,
                                      components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  img->x1 = static_cast<OPJ_UINT32>(width);
  img->y1 = static_cast<OPJ_UINT32>(height);
  return img;
}

// Encodes `img` with `params`, in square tiles of `tile` pixels when it is above 0, and destroys it; empty when
// OpenJPEG refuses.
inline ImageBytes EncodeJpeg2000(opj_image_t *img, opj_cparameters_t &params, OPJ_CODEC_FORMAT format, int tile) {
  if (tile > 0) {
    params.tile_size_on = OPJ_TRUE;
    params.cp_tdx = params.cp_tdy = tile;
  }
  opj_codec_t *codec = opj_create_compress(format);
  opj_memory::Writer out;
  opj_stream_t *st = opj_memory::write_stream(out);
  const bool ok = opj_setup_encoder(codec, &params, img) && opj_start_compress(codec, img, st) &&
                  opj_encode(codec, st) && opj_end_compress(codec, st);
  opj_stream_destroy(st);
  opj_destroy_codec(codec);
  opj_image_destroy(img);
  return ok ? out.bytes : ImageBytes{};
}

// A lossless grey JPEG 2000 image: a JP2 file, or a raw code stream with OPJ_CODEC_J2K; in square tiles of
// `tile` pixels when it is above 0. Of three components (sRGB) when asked, component k holding Pixel(x + 9k, y).
inline ImageBytes MakeJpeg2000(int width, int height, OPJ_CODEC_FORMAT format = OPJ_CODEC_JP2, int tile = 0,
                               int components = 1) {
  opj_image_t *img = NewJpeg2000Image(width, height, components);
  for (int k = 0; k < components; ++k)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) img->comps[k].data[y * width + x] = Pixel(x + 9 * k, y);
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  params.tcp_numlayers = 1;
  params.cp_disto_alloc = 1;
  params.tcp_rates[0] = 0;
  params.numresolution = 3;
  return EncodeJpeg2000(img, params, format, tile);
}

// Offset of the first occurrence of `marker` (two bytes, big-endian) in `bytes`, or npos.
inline size_t FindMarker(const ImageBytes &bytes, uint16_t marker) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == (marker >> 8) && bytes[i + 1] == (marker & 0xFF)) return i;
  return std::string::npos;
}

inline void PutBigEndian(ImageBytes &bytes, size_t at, uint64_t value, int count) {
  for (int i = count - 1; i >= 0; --i, value >>= 8) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value);
}

// Makes the baseline frame header of `jpeg` state `lines` x `samples` (height x width); false when it has none.
inline bool StateJpegSize(ImageBytes &jpeg, uint16_t lines, uint16_t samples) {
  const size_t sof = FindMarker(jpeg, 0xFFC0);
  if (sof == std::string::npos || sof + 9 > jpeg.size()) return false;
  PutBigEndian(jpeg, sof + 5, lines, 2);
  PutBigEndian(jpeg, sof + 7, samples, 2);
  return true;
}

}  // namespace nisttest
