// JPEG 2000 bridge on OpenJPEG: memory streams in and out, three-plane RGB pixels.
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "jpeg2000.h"

namespace {

constexpr uint64_t kMaxSampleBytes = 0x40000000;  // memory limit, checked against the header
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

int jpeg_2000_initialized = 0;

// OpenJPEG needs no global start; the flag records that the library answered once.
bool set_up() {
  if (!jpeg_2000_initialized && opj_version() != nullptr) jpeg_2000_initialized = 1;
  return jpeg_2000_initialized != 0;
}

void quiet(const char *, void *) {}

void silence(opj_codec_t *codec) {
  opj_set_info_handler(codec, quiet, nullptr);
  opj_set_warning_handler(codec, quiet, nullptr);
  opj_set_error_handler(codec, quiet, nullptr);
}

bool codec_format(const char *format, OPJ_CODEC_FORMAT &out) {
  if (!format) return false;
  if (std::strcmp(format, "jp2") == 0) {
    out = OPJ_CODEC_JP2;
    return true;
  }
  if (std::strcmp(format, "jpc") == 0) {
    out = OPJ_CODEC_J2K;
    return true;
  }
  return false;
}

struct MemoryIn {
  const uint8_t *data;
  uint64_t size;
  uint64_t pos;
};

OPJ_SIZE_T read_in(void *buffer, OPJ_SIZE_T n, void *user) {
  auto *m = static_cast<MemoryIn *>(user);
  if (m->pos >= m->size) return static_cast<OPJ_SIZE_T>(-1);
  uint64_t count = std::min<uint64_t>(n, m->size - m->pos);
  std::memcpy(buffer, m->data + m->pos, static_cast<size_t>(count));
  m->pos += count;
  return static_cast<OPJ_SIZE_T>(count);
}

OPJ_OFF_T skip_in(OPJ_OFF_T n, void *user) {
  auto *m = static_cast<MemoryIn *>(user);
  if (n < 0) {
    uint64_t back = std::min<uint64_t>(static_cast<uint64_t>(-n), m->pos);
    m->pos -= back;
    return -static_cast<OPJ_OFF_T>(back);
  }
  uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), m->size - m->pos);
  m->pos += count;
  return static_cast<OPJ_OFF_T>(count);
}

OPJ_BOOL seek_in(OPJ_OFF_T n, void *user) {
  auto *m = static_cast<MemoryIn *>(user);
  if (n < 0 || static_cast<uint64_t>(n) > m->size) return OPJ_FALSE;
  m->pos = static_cast<uint64_t>(n);
  return OPJ_TRUE;
}

struct MemoryOut {
  std::vector<uint8_t> bytes;
  uint64_t pos = 0;
  // Makes room up to `end`; false when memory runs out (no exception may enter OpenJPEG).
  bool reach(uint64_t end) {
    try {
      if (end > bytes.size()) bytes.resize(static_cast<size_t>(end));
      return true;
    } catch (...) {
      return false;
    }
  }
};

OPJ_SIZE_T write_out(void *buffer, OPJ_SIZE_T n, void *user) {
  auto *m = static_cast<MemoryOut *>(user);
  if (!m->reach(m->pos + n)) return static_cast<OPJ_SIZE_T>(-1);
  std::memcpy(m->bytes.data() + m->pos, buffer, n);
  m->pos += n;
  return n;
}

OPJ_OFF_T skip_out(OPJ_OFF_T n, void *user) {
  auto *m = static_cast<MemoryOut *>(user);
  if (n < 0 && static_cast<uint64_t>(-n) > m->pos) return -1;
  uint64_t end = m->pos + static_cast<uint64_t>(n);
  if (!m->reach(end)) return -1;
  m->pos = end;
  return n;
}

OPJ_BOOL seek_out(OPJ_OFF_T n, void *user) {
  auto *m = static_cast<MemoryOut *>(user);
  if (n < 0 || !m->reach(static_cast<uint64_t>(n))) return OPJ_FALSE;
  m->pos = static_cast<uint64_t>(n);
  return OPJ_TRUE;
}

// Owns the OpenJPEG objects of one call.
struct Session {
  opj_stream_t *stream = nullptr;
  opj_codec_t *codec = nullptr;
  opj_image_t *image = nullptr;
  ~Session() {
    if (stream) opj_stream_destroy(stream);
    if (codec) opj_destroy_codec(codec);
    if (image) opj_image_destroy(image);
  }
};

inline uint8_t to_byte(OPJ_INT32 sample, OPJ_UINT32 precision) {
  uint32_t v = static_cast<uint32_t>(sample);
  if (precision > 8) v >>= std::min<OPJ_UINT32>(precision - 8, 31);
  return static_cast<uint8_t>(v & 0xFFu);
}

int decode(const unsigned char *data, int length, unsigned char **pixels, int *width, int *height,
           const char *format) {
  OPJ_CODEC_FORMAT fmt;
  if (!data || length <= 0 || !pixels || !width || !height || !codec_format(format, fmt)) return -1;
  if (!set_up()) return -1;

  MemoryIn in{data, static_cast<uint64_t>(length), 0};
  Session s;
  s.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  if (!s.stream) return -1;
  opj_stream_set_user_data(s.stream, &in, nullptr);
  opj_stream_set_user_data_length(s.stream, in.size);
  opj_stream_set_read_function(s.stream, read_in);
  opj_stream_set_skip_function(s.stream, skip_in);
  opj_stream_set_seek_function(s.stream, seek_in);

  s.codec = opj_create_decompress(fmt);
  if (!s.codec) return -1;
  silence(s.codec);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(s.codec, &params)) return -1;
  if (!opj_read_header(s.stream, s.codec, &s.image) || !s.image) return -1;

  // Memory limit and pixel cap, from the header alone.
  if (s.image->numcomps == 0 || s.image->x1 <= s.image->x0 || s.image->y1 <= s.image->y0) return -1;
  const uint64_t w = s.image->x1 - s.image->x0, h = s.image->y1 - s.image->y0;
  if (w * h > kMaxPixels || uint64_t{s.image->numcomps} * w * h * 4 > kMaxSampleBytes) return -1;

  if (!opj_decode(s.codec, s.stream, s.image) || !opj_end_decompress(s.codec, s.stream)) return -1;

  // Components by colour-space family; a code stream without one is RGB with three or more components.
  const opj_image_t &img = *s.image;
  bool rgb;
  switch (img.color_space) {
    case OPJ_CLRSPC_GRAY: rgb = false; break;
    case OPJ_CLRSPC_SRGB: rgb = true; break;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED: rgb = img.numcomps >= 3; break;
    default: return -1;
  }
  const unsigned used = rgb ? 3 : 1;
  if (img.numcomps < used) return -1;

  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  for (unsigned c = 0; c < used; ++c) {
    const opj_image_comp_t &comp = img.comps[c];
    if (comp.w != w || comp.h != h || comp.x0 != 0 || comp.y0 != 0 || comp.dx != 1 || comp.dy != 1 ||
        comp.sgnd != 0 || !comp.data)
      return -1;
  }

  std::free(*pixels);
  const size_t plane = static_cast<size_t>(w * h);
  *pixels = static_cast<unsigned char *>(std::malloc(3 * plane));
  if (!*pixels) return -1;
  unsigned char *out = *pixels;
  for (unsigned p = 0; p < 3; ++p) {
    const opj_image_comp_t &comp = img.comps[rgb ? p : 0];
    for (size_t i = 0; i < plane; ++i) out[p * plane + i] = to_byte(comp.data[i], comp.prec);
  }
  return 0;
}

// The option "rate" of the original bridge: the fraction of the raw size the code stream may take.
double encode_rate(uint64_t pixels) {
  if (pixels <= 2500) return 1.0;
  const double n = 3, r = double(pixels) * 3 * n, header = 550 + 142 * (n - 1);
  return (r * 4 / 9 + header) / r;
}

int encode(const unsigned char *planes, int width, int height, unsigned char **stream, int *length,
           const char *format) {
  OPJ_CODEC_FORMAT fmt;
  if (!planes || !stream || !length || width < 1 || height < 1 || !codec_format(format, fmt)) return -1;
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  if (pixels > kMaxPixels) return -1;
  if (!set_up()) return -1;

  Session s;
  opj_image_cmptparm_t parms[3];
  std::memset(parms, 0, sizeof parms);
  for (auto &p : parms) {
    p.dx = p.dy = 1;
    p.w = static_cast<OPJ_UINT32>(width);
    p.h = static_cast<OPJ_UINT32>(height);
    p.prec = 8;
    p.sgnd = 0;
  }
  s.image = opj_image_create(3, parms, OPJ_CLRSPC_SRGB);
  if (!s.image) return -1;
  s.image->x0 = s.image->y0 = 0;
  s.image->x1 = static_cast<OPJ_UINT32>(width);
  s.image->y1 = static_cast<OPJ_UINT32>(height);
  for (unsigned c = 0; c < 3; ++c) {
    const unsigned char *src = planes + c * pixels;
    OPJ_INT32 *dst = s.image->comps[c].data;
    for (uint64_t i = 0; i < pixels; ++i) dst[i] = src[i];
  }

  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  const double rate = encode_rate(pixels);
  params.tcp_numlayers = 1;
  params.cp_disto_alloc = 1;
  params.tcp_rates[0] = rate >= 1.0 ? 0.0f : static_cast<float>(1.0 / rate);  // 0: lossless
  params.tcp_mct = 1;
  const int smallest = std::min(width, height);
  params.numresolution = std::min(6, 1 + static_cast<int>(std::floor(std::log2(double(smallest)))));

  s.codec = opj_create_compress(fmt);
  if (!s.codec) return -1;
  silence(s.codec);
  if (!opj_setup_encoder(s.codec, &params, s.image)) return -1;

  MemoryOut out;
  s.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  if (!s.stream) return -1;
  opj_stream_set_user_data(s.stream, &out, nullptr);
  opj_stream_set_write_function(s.stream, write_out);
  opj_stream_set_skip_function(s.stream, skip_out);
  opj_stream_set_seek_function(s.stream, seek_out);

  bool ok = opj_start_compress(s.codec, s.image, s.stream) && opj_encode(s.codec, s.stream) &&
            opj_end_compress(s.codec, s.stream);
  opj_stream_destroy(s.stream);  // flushes what is still buffered
  s.stream = nullptr;

  if (out.bytes.size() > size_t{INT32_MAX}) return -1;
  unsigned char *buffer = static_cast<unsigned char *>(std::malloc(out.bytes.empty() ? 1 : out.bytes.size()));
  if (!buffer) return -1;
  if (!out.bytes.empty()) std::memcpy(buffer, out.bytes.data(), out.bytes.size());
  *stream = buffer;
  *length = static_cast<int>(out.bytes.size());
  return ok ? 0 : -2;
}

}  // namespace

extern "C" int JPEG2000_decode_stream(const unsigned char *data, int length, unsigned char **pixels, int *width,
                                      int *height, const char *format) {
  try {
    return decode(data, length, pixels, width, height, format);
  } catch (...) {
    return -1;
  }
}

extern "C" int JPEG2000_encode_stream(const unsigned char *planes, int width, int height, unsigned char **stream,
                                      int *length, const char *format) {
  try {
    return encode(planes, width, height, stream, length, format);
  } catch (...) {
    return -1;
  }
}
