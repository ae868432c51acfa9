// OpenJPEG streams over memory, for making and reading code streams in tests and benchmarks.
#pragma once

#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace opj_memory {

using Bytes = std::vector<uint8_t>;

// A write stream into `bytes`; the object must outlive the stream.
struct Writer {
  Bytes bytes;
  size_t pos = 0;
};

// A read stream over `*bytes`; the object and the bytes must outlive the stream.
struct Reader {
  const Bytes *bytes;
  size_t pos = 0;
};

inline opj_stream_t *write_stream(Writer &w) {
  opj_stream_t *st = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  opj_stream_set_user_data(st, &w, nullptr);
  opj_stream_set_write_function(st, [](void *b, OPJ_SIZE_T n, void *u) -> OPJ_SIZE_T {
    auto *m = static_cast<Writer *>(u);
    if (m->pos + n > m->bytes.size()) m->bytes.resize(m->pos + n);
    std::memcpy(m->bytes.data() + m->pos, b, n);
    m->pos += n;
    return n;
  });
  opj_stream_set_skip_function(st, [](OPJ_OFF_T n, void *u) -> OPJ_OFF_T {
    auto *m = static_cast<Writer *>(u);
    m->pos += size_t(n);
    if (m->pos > m->bytes.size()) m->bytes.resize(m->pos);
    return n;
  });
  opj_stream_set_seek_function(st, [](OPJ_OFF_T n, void *u) -> OPJ_BOOL {
    static_cast<Writer *>(u)->pos = size_t(n);
    return OPJ_TRUE;
  });
  return st;
}

inline opj_stream_t *read_stream(Reader &r) {
  opj_stream_t *st = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  opj_stream_set_user_data(st, &r, nullptr);
  opj_stream_set_user_data_length(st, r.bytes->size());
  opj_stream_set_read_function(st, [](void *buf, OPJ_SIZE_T n, void *u) -> OPJ_SIZE_T {
    auto *m = static_cast<Reader *>(u);
    if (m->pos >= m->bytes->size()) return OPJ_SIZE_T(-1);
    n = std::min(n, m->bytes->size() - m->pos);
    std::memcpy(buf, m->bytes->data() + m->pos, n);
    m->pos += n;
    return n;
  });
  opj_stream_set_skip_function(st, [](OPJ_OFF_T n, void *u) -> OPJ_OFF_T {
    static_cast<Reader *>(u)->pos += size_t(n);
    return n;
  });
  opj_stream_set_seek_function(st, [](OPJ_OFF_T n, void *u) -> OPJ_BOOL {
    static_cast<Reader *>(u)->pos = size_t(n);
    return OPJ_TRUE;
  });
  return st;
}

// What OpenJPEG itself says of a stream, decoded as the bridge decodes it (strict, on the calling thread):
// whether it decoded, and its warnings and errors.
struct Report {
  bool decoded = false;
  std::string warnings, errors;
  // An error outside the generic "Failed to decode" chain came.
  bool names_a_fault() const {
    for (size_t at = 0; at < errors.size();) {
      if (errors.compare(at, 16, "Failed to decode") != 0) return true;
      at = errors.find('\n', at);
      if (at != std::string::npos) ++at;
    }
    return false;
  }
};

inline Report decode_report(const Bytes &stream, OPJ_CODEC_FORMAT format) {
  Report r;
  opj_codec_t *codec = opj_create_decompress(format);
  opj_set_info_handler(codec, [](const char *, void *) {}, nullptr);
  opj_set_warning_handler(codec, [](const char *m, void *u) { static_cast<Report *>(u)->warnings += m; }, &r);
  opj_set_error_handler(codec, [](const char *m, void *u) { static_cast<Report *>(u)->errors += m; }, &r);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  opj_setup_decoder(codec, &params);
  opj_decoder_set_strict_mode(codec, OPJ_TRUE);
  opj_codec_set_threads(codec, 0);
  Reader in{&stream};
  opj_stream_t *st = read_stream(in);
  opj_image_t *img = nullptr;
  r.decoded = opj_read_header(st, codec, &img) && opj_decode(codec, st, img) && opj_end_decompress(codec, st);
  opj_stream_destroy(st);
  opj_destroy_codec(codec);
  opj_image_destroy(img);
  return r;
}

}  // namespace opj_memory
