// JPEG 2000 bridge on OpenJPEG: memory streams in and out, three-plane RGB pixels or the caller's rows.
#include <openjpeg.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "codec_alloc.h"
#include "jpeg2000.h"

namespace {

constexpr uint64_t kMaxSampleBytes = 0x40000000;  // memory limit, checked against the header
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

std::atomic<int> jpeg_2000_initialized{0};  // decodes may run on several threads at once

// OpenJPEG needs no global start; the flag records that the library answered once.
bool set_up() {
  if (!jpeg_2000_initialized.load(std::memory_order_relaxed) && opj_version() != nullptr)
    jpeg_2000_initialized.store(1, std::memory_order_relaxed);
  return jpeg_2000_initialized.load(std::memory_order_relaxed) != 0;
}

// What one call learns of memory running short inside OpenJPEG. OpenJPEG has no allocator of its own to hook, and
// its allocations report a failure in three ways: a message (below); a failed malloc, calloc or realloc on the
// calling thread, which leaves ENOMEM in errno (OpenJPEG sets no other errno; errno is cleared before OpenJPEG is
// called and read after each call); and a failed posix_memalign (its tile, code-block, wavelet and image sample
// blocks), which need not set errno and which OpenJPEG 2.5.0 answers with no message of its own: the decode then
// fails with nothing but the generic "Failed to decode" chain. A fault of the data is known only when OpenJPEG
// names one in an error: a header read or decode that fails with no such error, whatever OpenJPEG warned, is taken
// for memory running short. Warnings are not counted, as OpenJPEG warns about lawful data it goes on to decode, in
// words no list can hold; the rare stream it fails with warnings alone answers a failure at each call.
// Decoding runs on the calling thread alone: each of
// OpenJPEG's decoding threads allocates a block as it starts and uses it unchecked, so that a failure there would
// end the process, unseen by the caller.
// OpenJPEG 2.5.0 goes on when a precinct's inclusion or zero-bit-plane tag tree cannot be allocated (it reports
// "Not enough memory to create Tag-tree", and a failed re-sizing of a kept tree leaves it freed), and then reads
// through the missing tree (SIGSEGV) as it codes or decodes the tile. That report ends the call: a long jump from
// the handler back to the guarded call (which holds no object with a destructor), out of OpenJPEG's tile set-up,
// which runs on the calling thread, where its own failures return; the codec is then destroyed as after any
// failure.
// OpenJPEG 2.5.0 also goes on, silently, when it cannot allocate the component list of the image it decodes into
// (at the start of opj_decode), and reads through the missing list when it moves the decoded samples out. The calling
// thread's ENOMEM is the only sign: a tile header's progress report (an info message, on the calling thread, before
// the tile is decoded) that finds it ends the call the same way.
struct Guard {
  std::jmp_buf jump;
  bool jump_set = false;  // the jump point is live: only within the guarded decode and encode
  pthread_t thread = pthread_self();
  std::atomic<bool> short_of_memory{false};
  std::atomic<bool> fault_named{false};  // an error that names a fault of the data came
  // Reads errno after an OpenJPEG call.
  void check() {
    if (errno == ENOMEM) short_of_memory = true;
  }
};

bool mentions(const char *message, const char *text) { return message && std::strstr(message, text); }

// What OpenJPEG 2.5.0 says when an allocation fails: "Not enough memory ...", "... memory error", "Cannot
// allocate ...", "cannot allocate ...", "Cannot reallocate ...", and "Size of tile data exceeds system limits"
// where a tile's sample block cannot be had (the header's sizes are bounded before decoding, so no size reaches
// those limits).
bool names_memory(const char *message) {
  return mentions(message, "memory") || mentions(message, "allocate") || mentions(message, "exceeds system limits");
}

// Error and warning handlers: every report of memory running short is noted; one of a tag tree ends the call.
// An error other than the generic decode failure names a fault of the data; a warning never does.
void reported(const char *message, Guard &guard, bool error) {
  const bool tree = mentions(message, "Tag-tree") || mentions(message, "tag tree") ||
                    mentions(message, "No incltree") || mentions(message, "No imsbtree");
  if (!tree && !names_memory(message)) {
    if (error && message && std::strncmp(message, "Failed to decode", 16) != 0) guard.fault_named = true;
    return;
  }
  guard.short_of_memory = true;
  if (tree && pthread_equal(pthread_self(), guard.thread)) std::longjmp(guard.jump, 1);
}

void reported_error(const char *message, void *user) { reported(message, *static_cast<Guard *>(user), true); }
void reported_warning(const char *message, void *user) { reported(message, *static_cast<Guard *>(user), false); }

// Info handler: on the calling thread, within the guarded call, ENOMEM seen ends the call.
void progress(const char *, void *user) {
  auto *guard = static_cast<Guard *>(user);
  if (errno != ENOMEM || !guard->jump_set || !pthread_equal(pthread_self(), guard->thread)) return;
  guard->short_of_memory = true;
  std::longjmp(guard->jump, 1);
}

void silence(opj_codec_t *codec, Guard &guard) {
  opj_set_info_handler(codec, progress, &guard);
  opj_set_warning_handler(codec, reported_warning, &guard);
  opj_set_error_handler(codec, reported_error, &guard);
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
  bool short_of_memory = false;
  // Makes room up to `end`; false when memory runs out (no exception may enter OpenJPEG).
  bool reach(uint64_t end) {
    try {
      if (end > bytes.size()) bytes.resize(static_cast<size_t>(end));
      return true;
    } catch (...) {
      short_of_memory = true;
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
  // The colour space the decoded image will state, and the code stream component each of its components will
  // be made from (by a palette and channel definitions): OpenJPEG applies a JP2 file's colour boxes only when
  // decoding.
  OPJ_COLOR_SPACE space = OPJ_CLRSPC_UNSPECIFIED;
  std::vector<OPJ_UINT32> channels;
  ~Session() {
    if (stream) opj_stream_destroy(stream);
    if (codec) opj_destroy_codec(codec);
    if (image) opj_image_destroy(image);
  }
};

// Right shift that brings a component's samples to 8 bits: deeper samples keep their high byte.
unsigned shift_to_8(OPJ_UINT32 precision) { return precision > 8 ? std::min<OPJ_UINT32>(precision - 8, 31) : 0; }

// What is added to a component's samples to make them unsigned: half their range when they are signed, as
// OpenJPEG's own tools write them. Decoded samples lie within their precision, so the sum is below 2^31.
uint32_t unsigned_offset(const opj_image_comp_t &comp) {
  return comp.sgnd && comp.prec > 0 ? uint32_t{1} << std::min<OPJ_UINT32>(comp.prec - 1, 30) : 0;
}

// A component's samples as 8-bit levels: made unsigned, then the low byte after the shift is kept.
struct Level {
  const OPJ_INT32 *samples;
  uint32_t offset;
  unsigned shift;
  explicit Level(const opj_image_comp_t &comp)
      : samples(comp.data), offset(unsigned_offset(comp)), shift(shift_to_8(comp.prec)) {}
  uint8_t operator[](size_t i) const {
    return static_cast<uint8_t>((static_cast<uint32_t>(samples[i]) + offset) >> shift);
  }
};

// The three output planes, in one pass over OpenJPEG's component planes, on the calling thread as the decode
// before it: each sample is read once and written to every plane it feeds (grey: all three).
void expand(const opj_image_t &img, bool rgb, uint8_t *out, size_t plane) {
  uint8_t *r = out, *g = out + plane, *b = out + 2 * plane;
  if (!rgb) {
    const Level y(img.comps[0]);
    for (size_t i = 0; i < plane; ++i) r[i] = g[i] = b[i] = y[i];
    return;
  }
  const Level c0(img.comps[0]), c1(img.comps[1]), c2(img.comps[2]);
  for (size_t i = 0; i < plane; ++i) {
    r[i] = c0[i];
    g[i] = c1[i];
    b[i] = c2[i];
  }
}

// The picture into the caller's rows, `stride` bytes apart: grey one byte a pixel, colour four (0, red, green,
// blue), in one pass over OpenJPEG's component planes.
void draw_rows(const opj_image_t &img, bool rgb, size_t width, size_t height, uint8_t *rows, size_t stride) {
  if (!rgb) {
    const Level y(img.comps[0]);
    for (size_t row = 0; row < height; ++row) {
      uint8_t *out = rows + row * stride;
      const size_t at = row * width;
      for (size_t x = 0; x < width; ++x) out[x] = y[at + x];
    }
    return;
  }
  const Level c0(img.comps[0]), c1(img.comps[1]), c2(img.comps[2]);
  for (size_t row = 0; row < height; ++row) {
    uint8_t *out = rows + row * stride;
    const size_t at = row * width;
    for (size_t x = 0; x < width; ++x) {
      const uint32_t word = uint32_t{c0[at + x]} << 8 | uint32_t{c1[at + x]} << 16 | uint32_t{c2[at + x]} << 24;
      std::memcpy(out + 4 * x, &word, 4);
    }
  }
}

uint64_t big_endian(const unsigned char *p, int count) {
  uint64_t v = 0;
  for (int i = 0; i < count; ++i) v = (v << 8) | p[i];
  return v;
}

// The contents of the first box of this type in the box sequence data holds, as [begin, end), cut at the data's
// end; false when there is none.
bool find_box(const unsigned char *data, uint64_t size, const char *type, uint64_t &begin, uint64_t &end) {
  uint64_t pos = 0;
  while (size - pos >= 8) {
    uint64_t length = big_endian(data + pos, 4), header = 8;
    if (length == 1) {
      if (size - pos < 16) return false;
      length = big_endian(data + pos + 8, 8);
      header = 16;
    } else if (length == 0) {
      length = size - pos;  // the last box runs to the end
    }
    if (length < header) return false;
    if (std::memcmp(data + pos + 4, type, 4) == 0) {
      begin = pos + header;
      end = length > size - pos ? size : pos + length;
      return true;
    }
    if (length >= size - pos) return false;
    pos += length;
  }
  return false;
}

// Whether data is a raw code stream: it starts with SOC and SIZ.
bool is_code_stream(const unsigned char *data, uint64_t size) {
  static const unsigned char kSocSiz[4] = {0xFF, 0x4F, 0xFF, 0x51};
  return data && size >= 4 && std::memcmp(data, kSocSiz, 4) == 0;
}

// The code stream in data, as [begin, end): the data itself when it starts with SOC and SIZ, else the first
// 'jp2c' box of the JP2 box sequence it holds; false when neither is found.
bool find_code_stream(const unsigned char *data, uint64_t size, uint64_t &begin, uint64_t &end) {
  if (is_code_stream(data, size)) {
    begin = 0;
    end = size;
    return true;
  }
  return find_box(data, size, "jp2c", begin, end);
}

// A JP2 file's colour boxes as OpenJPEG reads them: the colour space its first colour box names by number
// (others are unknown), the palette's channel count, its component mapping (cmap: component, mapping type,
// palette column) and channel definitions (cdef: channel, type, association).
struct Jp2Colour {
  OPJ_COLOR_SPACE space = OPJ_CLRSPC_UNKNOWN;
  bool palette = false;  // a palette with its component mapping; OpenJPEG drops one without
  unsigned palette_channels = 0;
  struct Mapping {
    unsigned component, type, column;
  };
  std::vector<Mapping> mapping;
  struct Definition {
    unsigned channel, type, association;
  };
  std::vector<Definition> definitions;
};

// False when a palette, mapping or definition box is too short for what it states; OpenJPEG refuses those when
// it reads the header.
bool read_jp2_colour(const unsigned char *data, uint64_t size, Jp2Colour &colour) {
  uint64_t begin = 0, end = 0;
  if (!find_box(data, size, "jp2h", begin, end)) return true;
  const unsigned char *header = data + begin;
  const uint64_t n = end - begin;
  uint64_t b = 0, e = 0;
  if (find_box(header, n, "colr", b, e) && e - b >= 7 && header[b] == 1) {
    switch (big_endian(header + b + 3, 4)) {
      case 16: colour.space = OPJ_CLRSPC_SRGB; break;
      case 17: colour.space = OPJ_CLRSPC_GRAY; break;
      case 18: colour.space = OPJ_CLRSPC_SYCC; break;
      case 24: colour.space = OPJ_CLRSPC_EYCC; break;
      case 12: colour.space = OPJ_CLRSPC_CMYK; break;
      default: break;
    }
  }
  uint64_t mb = 0, me = 0;
  if (find_box(header, n, "pclr", b, e) && find_box(header, n, "cmap", mb, me)) {
    if (e - b < 3) return false;
    colour.palette = true;
    colour.palette_channels = header[b + 2];
    if ((me - mb) / 4 < colour.palette_channels) return false;
    for (unsigned i = 0; i < colour.palette_channels; ++i) {
      const unsigned char *m = header + mb + 4 * uint64_t{i};
      colour.mapping.push_back({static_cast<unsigned>(big_endian(m, 2)), m[2], m[3]});
    }
  }
  if (find_box(header, n, "cdef", b, e)) {
    if (e - b < 2) return false;
    const uint64_t count = big_endian(header + b, 2);
    if ((e - b - 2) / 6 < count) return false;
    for (uint64_t i = 0; i < count; ++i) {
      const unsigned char *d = header + b + 2 + 6 * i;
      colour.definitions.push_back({static_cast<unsigned>(big_endian(d, 2)), static_cast<unsigned>(big_endian(d + 2, 2)),
                                    static_cast<unsigned>(big_endian(d + 4, 2))});
    }
  }
  return true;
}

// Each of the image's components drawn as itself: no colour box remaps them.
std::vector<OPJ_UINT32> every_component(OPJ_UINT32 components) {
  std::vector<OPJ_UINT32> channels(components);
  for (OPJ_UINT32 c = 0; c < components; ++c) channels[c] = c;
  return channels;
}

// The code stream component each decoded component is made from, judged as OpenJPEG judges the colour boxes
// after decoding: false for a mapping that names a component the stream lacks, a mapping type or palette
// column it does not take (direct use names column 0; a palette column maps only its own channel, once), and
// channel definitions that name a channel or association beyond the channels or leave a channel undefined.
// Colour channels associated elsewhere are swapped, as OpenJPEG swaps them.
bool jp2_channels(const Jp2Colour &colour, OPJ_UINT32 components, std::vector<OPJ_UINT32> &channels) {
  channels.clear();
  if (colour.palette) {
    const unsigned count = colour.palette_channels;
    std::vector<bool> used(count, false);
    for (unsigned i = 0; i < count; ++i) {
      const Jp2Colour::Mapping &m = colour.mapping[i];
      if (m.component >= components || m.type > 1 || m.column >= count) return false;
      if (m.type == 1 && (used[m.column] || m.column != i)) return false;
      if (m.type == 0 && m.column != 0) return false;
      used[m.column] = true;
    }
    for (unsigned i = 0; i < count; ++i) {
      if (!used[i] && colour.mapping[i].type != 0) return false;
      channels.push_back(colour.mapping[i].component);
    }
  } else {
    channels = every_component(components);
  }
  const uint64_t count = channels.size();
  std::vector<Jp2Colour::Definition> defs = colour.definitions;
  for (const Jp2Colour::Definition &d : defs)
    if (d.channel >= count || (d.association != 0 && d.association != 65535 && d.association - 1 >= count))
      return false;
  for (uint64_t c = 0; c < count && !defs.empty(); ++c)
    if (std::none_of(defs.begin(), defs.end(), [&](const Jp2Colour::Definition &d) { return d.channel == c; }))
      return false;
  for (size_t i = 0; i < defs.size(); ++i) {
    const unsigned cn = defs[i].channel, asoc = defs[i].association;
    if (asoc == 0 || asoc == 65535 || cn == asoc - 1 || defs[i].type != 0) continue;
    std::swap(channels[cn], channels[asoc - 1]);
    for (size_t j = i + 1; j < defs.size(); ++j) {
      if (defs[j].channel == cn) defs[j].channel = asoc - 1;
      else if (defs[j].channel == asoc - 1) defs[j].channel = cn;
    }
  }
  return true;
}

// Every tile takes at least a tile-part header (SOT, 12 bytes) and an SOD marker in the code stream. A SIZ
// segment that declares more tiles than the code stream's bytes can hold is refused before OpenJPEG sizes
// them; what else is wrong with a header is left to OpenJPEG.
constexpr uint64_t kMinTileBytes = 14;

bool tile_count_fits(const unsigned char *data, uint64_t size) {
  uint64_t begin = 0, end = 0;
  if (!find_code_stream(data, size, begin, end)) return true;
  const unsigned char *c = data + begin;
  const uint64_t n = end - begin;
  if (n < 40 || std::memcmp(c, "\xFF\x4F\xFF\x51", 4) != 0) return true;
  const uint64_t xsiz = big_endian(c + 8, 4), ysiz = big_endian(c + 12, 4);
  const uint64_t xtsiz = big_endian(c + 24, 4), ytsiz = big_endian(c + 28, 4);
  const uint64_t xtosiz = big_endian(c + 32, 4), ytosiz = big_endian(c + 36, 4);
  if (xtsiz == 0 || ytsiz == 0 || xsiz <= xtosiz || ysiz <= ytosiz) return true;
  const uint64_t across = (xsiz - xtosiz + xtsiz - 1) / xtsiz, down = (ysiz - ytosiz + ytsiz - 1) / ytsiz;
  const uint64_t room = n / kMinTileBytes;  // both counts are below 2^32: the product fits in 64 bits
  return across * down <= room;
}

// Whether the image's colour space is drawn, in colour (`rgb`) or grey; a stream that states none is drawn in
// colour when it has three components or more.
bool drawn_in_colour(OPJ_COLOR_SPACE space, OPJ_UINT32 components, bool &rgb) {
  switch (space) {
    case OPJ_CLRSPC_GRAY: rgb = false; return true;
    case OPJ_CLRSPC_SRGB: rgb = true; return true;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED: rgb = components >= 3; return true;
    default: return false;
  }
}

// The refusals that the header alone decides, made before any sample is decoded: the memory limit and pixel
// cap, a colour space that is not drawn, and fewer components than drawn.
bool header_accepted(const Session &s) {
  const opj_image_t &img = *s.image;
  if (img.numcomps == 0 || !img.comps || img.x1 <= img.x0 || img.y1 <= img.y0) return false;
  const uint64_t w = img.x1 - img.x0, h = img.y1 - img.y0;
  if (w * h > kMaxPixels || uint64_t{img.numcomps} * w * h * 4 > kMaxSampleBytes) return false;
  const auto count = static_cast<OPJ_UINT32>(s.channels.size());
  bool rgb = false;
  return drawn_in_colour(s.space, count, rgb) && count >= (rgb ? 3u : 1u);
}

// Whether the components drawn give one sample for each pixel of the image area, which may start anywhere
// (its first pixel is the picture's first). `channels` names the component each drawn one is made from.
bool components_fit(const opj_image_t &img, OPJ_COLOR_SPACE space, const std::vector<OPJ_UINT32> &channels) {
  bool rgb = false;
  const auto count = static_cast<OPJ_UINT32>(channels.size());
  if (!drawn_in_colour(space, count, rgb)) return false;
  const uint64_t w = img.x1 - img.x0, h = img.y1 - img.y0;
  const unsigned used = std::min(count, rgb ? 3u : 1u);
  for (unsigned c = 0; c < used; ++c) {
    if (channels[c] >= img.numcomps) return false;
    const opj_image_comp_t &comp = img.comps[channels[c]];
    if (comp.dx != 1 || comp.dy != 1 || comp.w != w || comp.h != h || comp.x0 != img.x0 || comp.y0 != img.y0)
      return false;
  }
  return true;
}

// Opens the stream and reads its header with every check that comes before decoding; false when the stream is
// refused. Decoding goes on with the session's codec, stream and image.
bool open_checked(Session &s, MemoryIn &in, OPJ_CODEC_FORMAT fmt, Guard &guard) {
  if (!set_up()) return false;
  if (!tile_count_fits(in.data, in.size)) return false;
  s.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  guard.check();
  if (!s.stream) return false;
  opj_stream_set_user_data(s.stream, &in, nullptr);
  opj_stream_set_user_data_length(s.stream, in.size);
  opj_stream_set_read_function(s.stream, read_in);
  opj_stream_set_skip_function(s.stream, skip_in);
  opj_stream_set_seek_function(s.stream, seek_in);

  s.codec = opj_create_decompress(fmt);
  guard.check();
  if (!s.codec) return false;
  silence(s.codec, guard);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(s.codec, &params)) return false;
  // A stream that ends before its image data fails, rather than decoding to a picture of the stated size.
  if (!opj_decoder_set_strict_mode(s.codec, OPJ_TRUE)) return false;
  // No decoding threads, nor a pool from OpenJPEG's environment (see Guard).
  opj_codec_set_threads(s.codec, 0);
  guard.check();
  const bool read = opj_read_header(s.stream, s.codec, &s.image);
  guard.check();
  if (!read && !guard.fault_named) guard.short_of_memory = true;  // no error named a fault (see Guard)
  if (!read || !s.image) return false;
  s.space = s.image->color_space;
  if (fmt == OPJ_CODEC_JP2) {
    Jp2Colour colour;
    if (!read_jp2_colour(in.data, in.size, colour)) return false;
    s.space = colour.space;
    if (!jp2_channels(colour, s.image->numcomps, s.channels)) return false;
  } else {
    s.channels = every_component(s.image->numcomps);
  }
  return header_accepted(s);
}

// The decode and end of decompression, under the guard's jump point.
bool guarded_decode(Session &s, Guard &guard) {
  if (setjmp(guard.jump)) {
    guard.jump_set = false;
    return false;
  }
  guard.jump_set = true;
  const bool decoded = opj_decode(s.codec, s.stream, s.image) && opj_end_decompress(s.codec, s.stream);
  guard.jump_set = false;
  guard.check();
  if (!decoded && !guard.fault_named) guard.short_of_memory = true;  // no error named a fault (see Guard)
  return decoded;
}

// Decodes on the calling thread and hands the picture to `deliver(image, rgb, width, height)`, which answers
// false when it has no memory for it. Nothing is delivered from a decode that saw an allocation fail. *width and
// *height are set once the picture's size is known, also when it is then refused.
template <class Deliver>
int decode(const unsigned char *data, int length, int *width, int *height, const char *format, Guard &guard,
           Deliver &&deliver) {
  OPJ_CODEC_FORMAT fmt;
  if (!data || length <= 0 || !codec_format(format, fmt)) return -1;
  MemoryIn in{data, static_cast<uint64_t>(length), 0};
  Session s;
  if (!open_checked(s, in, fmt, guard)) return -1;
  const uint64_t w = s.image->x1 - s.image->x0, h = s.image->y1 - s.image->y0;
  // Components that do not fit the picture are refused with its size known, before anything is decoded.
  const auto refuse_sized = [&] {
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return -1;
  };
  if (!components_fit(*s.image, s.space, s.channels)) return refuse_sized();
  if (!guarded_decode(s, guard)) return -1;

  const opj_image_t &img = *s.image;
  bool rgb = false;
  if (!drawn_in_colour(img.color_space, img.numcomps, rgb) || img.numcomps < (rgb ? 3u : 1u)) return -1;
  if (!components_fit(img, img.color_space, every_component(img.numcomps))) return refuse_sized();
  for (unsigned c = 0; c < (rgb ? 3u : 1u); ++c)
    if (!img.comps[c].data) return refuse_sized();
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  if (guard.short_of_memory) return -1;
  if (!deliver(img, rgb, static_cast<size_t>(w), static_cast<size_t>(h))) {
    guard.short_of_memory = true;
    return -1;
  }
  return 0;
}

// The new planes go to *pixels, which holds none.
int decode_planes(const unsigned char *data, int length, unsigned char **pixels, int *width, int *height,
                  const char *format, Guard &guard) {
  if (!pixels || !width || !height) return -1;
  return decode(data, length, width, height, format, guard,
                [&](const opj_image_t &img, bool rgb, size_t w, size_t h) {
                  const size_t plane = w * h;
                  auto *out = static_cast<unsigned char *>(std::malloc(3 * plane));
                  if (!out) return false;
                  expand(img, rgb, out, plane);
                  *pixels = out;
                  return true;
                });
}

// Into the rows `room` gives; a stride too short for a row is refused before anything is written.
int decode_rows(const unsigned char *data, int length, const char *format, JPEG2000_Room room, void *owner,
                Guard &guard) {
  if (!room) return -1;
  int width = 0, height = 0;
  bool fits = true;
  const int result = decode(data, length, &width, &height, format, guard,
                            [&](const opj_image_t &img, bool rgb, size_t w, size_t h) {
                              size_t stride = 0;
                              unsigned char *rows = room(owner, static_cast<int>(w), static_cast<int>(h), !rgb, &stride);
                              if (!rows) return false;
                              fits = stride >= (rgb ? 4 * w : w);
                              if (fits) draw_rows(img, rgb, w, h, rows, stride);
                              return true;
                            });
  return fits ? result : -1;
}

int read_size(const unsigned char *data, int length, int *width, int *height, const char *format, Guard &guard) {
  OPJ_CODEC_FORMAT fmt;
  if (!data || length <= 0 || !width || !height || !codec_format(format, fmt)) return -1;
  MemoryIn in{data, static_cast<uint64_t>(length), 0};
  Session s;
  if (!open_checked(s, in, fmt, guard) || !components_fit(*s.image, s.space, s.channels)) return -1;
  *width = static_cast<int>(s.image->x1 - s.image->x0);
  *height = static_cast<int>(s.image->y1 - s.image->y0);
  return 0;
}

// The option "rate" of the original bridge: the fraction of the raw size the code stream may take.
double encode_rate(uint64_t pixels) {
  if (pixels <= 2500) return 1.0;
  const double n = 3, r = double(pixels) * 3 * n, header = 550 + 142 * (n - 1);
  return (r * 4 / 9 + header) / r;
}

// The encode, under the guard's jump point.
bool guarded_encode(Session &s, Guard &guard) {
  if (setjmp(guard.jump)) {
    guard.jump_set = false;
    return false;
  }
  guard.jump_set = true;
  const bool encoded = opj_start_compress(s.codec, s.image, s.stream) && opj_encode(s.codec, s.stream) &&
                       opj_end_compress(s.codec, s.stream);
  guard.jump_set = false;
  guard.check();
  return encoded;
}

int encode(const unsigned char *planes, int width, int height, unsigned char **stream, int *length,
           const char *format, Guard &guard) {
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
  guard.check();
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
  guard.check();
  if (!s.codec) return -1;
  silence(s.codec, guard);
  const bool set = opj_setup_encoder(s.codec, &params, s.image);
  guard.check();
  if (!set) return -1;

  MemoryOut out;
  s.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  guard.check();
  if (!s.stream) return -1;
  opj_stream_set_user_data(s.stream, &out, nullptr);
  opj_stream_set_write_function(s.stream, write_out);
  opj_stream_set_skip_function(s.stream, skip_out);
  opj_stream_set_seek_function(s.stream, seek_out);

  bool ok = guarded_encode(s, guard);
  opj_stream_destroy(s.stream);  // flushes what is still buffered
  s.stream = nullptr;
  guard.check();
  if (out.short_of_memory) guard.short_of_memory = true;
  if (guard.short_of_memory) return -1;  // what was written is not the picture's stream

  if (out.bytes.size() > size_t{INT32_MAX}) return -1;
  unsigned char *buffer = static_cast<unsigned char *>(std::malloc(out.bytes.empty() ? 1 : out.bytes.size()));
  if (!buffer) {
    guard.short_of_memory = true;
    return -1;
  }
  if (!out.bytes.empty()) std::memcpy(buffer, out.bytes.data(), out.bytes.size());
  *stream = buffer;
  *length = static_cast<int>(out.bytes.size());
  return ok ? 0 : -2;
}


// Runs one bridge call with errno cleared for the guard, and with errno as it was afterwards. The guard learns of
// every allocation failure the call sees, an exception of memory included (no exception leaves the bridge).
template <class F>
int guarded_call(Guard &guard, F &&call) {
  const int saved = errno;
  errno = 0;
  int result = -1;
  try {
    result = call();
  } catch (const std::bad_alloc &) {
    guard.short_of_memory = true;
  } catch (...) {
  }
  errno = saved;
  return result;
}

// A decode that saw an allocation fail gives no picture, even when OpenJPEG answered success (it then leaves code
// blocks undecoded).
int decode_noted(const unsigned char *data, int length, unsigned char **pixels, int *width, int *height,
                 const char *format) {
  if (!pixels || !width || !height) return -1;
  unsigned char *fresh = nullptr;
  int w = *width, h = *height;
  Guard guard;
  const int result = guarded_call(guard, [&] { return decode_planes(data, length, &fresh, &w, &h, format, guard); });
  if (guard.short_of_memory) {
    std::free(fresh);
    codec_note_alloc_failure();
    return -1;
  }
  *width = w;
  *height = h;
  if (result != 0) return result;
  // The caller's buffer is freed only once its replacement exists.
  std::free(*pixels);
  *pixels = fresh;
  return 0;
}

}  // namespace

extern "C" int JPEG2000_decode_stream(const unsigned char *data, int length, unsigned char **pixels, int *width,
                                      int *height, const char *format) {
  return decode_noted(data, length, pixels, width, height, format);
}

extern "C" int JPEG2000_decode_into(const unsigned char *data, int length, const char *format, JPEG2000_Room room,
                                    void *owner) {
  Guard guard;
  const int result = guarded_call(guard, [&] { return decode_rows(data, length, format, room, owner, guard); });
  if (!guard.short_of_memory) return result;
  codec_note_alloc_failure();
  return -1;
}

extern "C" int JPEG2000_read_size(const unsigned char *data, int length, int *width, int *height, const char *format) {
  Guard guard;
  const int result = guarded_call(guard, [&] { return read_size(data, length, width, height, format, guard); });
  if (!guard.short_of_memory) return result;
  codec_note_alloc_failure();
  return -1;
}

extern "C" const char *JPEG2000_format_of(const unsigned char *data, int length) {
  return length > 0 && is_code_stream(data, static_cast<uint64_t>(length)) ? "jpc" : "jp2";
}

extern "C" int JPEG2000_encode_stream(const unsigned char *planes, int width, int height, unsigned char **stream,
                                      int *length, const char *format) {
  Guard guard;
  const int result = guarded_call(guard, [&] { return encode(planes, width, height, stream, length, format, guard); });
  if (!guard.short_of_memory) return result;
  codec_note_alloc_failure();
  return -1;
}
