// OpenJPEG streams over memory, for making and reading code streams in tests and benchmarks.
#pragma once

#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

}  // namespace opj_memory
