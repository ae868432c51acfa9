// JPEG 2000 bridge: images made here with OpenJPEG's own API, decoded through the bridge.
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "codec_alloc.h"
#include "common/process_memory.h"
#include "common/tool_files.h"
#include "jpeg2000.h"
#include "opj_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ImageDef {
  int width = 32, height = 24, comps = 1, prec = 8;
  OPJ_COLOR_SPACE space = OPJ_CLRSPC_GRAY;
  OPJ_CODEC_FORMAT format = OPJ_CODEC_JP2;
  bool lossless = true;
  unsigned dx_last = 1;  // sampling step of the last component
  int tile = 0;          // square tiles of this size when above 0
  int layers = 1;        // above 1: lossy quality layers at high ratios, over four resolutions (short packets)
};

// Samples per component, row-major, filled with a pattern that uses the whole precision.
std::vector<std::vector<int>> make_samples(const ImageDef &s, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<int>> out(size_t(s.comps));
  for (int c = 0; c < s.comps; ++c) {
    unsigned w = c == s.comps - 1 ? (unsigned(s.width) + s.dx_last - 1) / s.dx_last : unsigned(s.width);
    out[size_t(c)].resize(size_t(w) * size_t(s.height));
    for (size_t i = 0; i < out[size_t(c)].size(); ++i)
      out[size_t(c)][i] = int((i * (37 + 11 * size_t(c)) + rng() % 5) % (1u << s.prec));
  }
  return out;
}

Bytes opj_make(const ImageDef &s, const std::vector<std::vector<int>> &samples) {
  std::vector<opj_image_cmptparm_t> parms(size_t(s.comps));
  for (int c = 0; c < s.comps; ++c) {
    auto &p = parms[size_t(c)];
    std::memset(&p, 0, sizeof p);
    p.dx = c == s.comps - 1 ? s.dx_last : 1;
    p.dy = 1;
    p.w = (unsigned(s.width) + p.dx - 1) / p.dx;
    p.h = unsigned(s.height);
    p.prec = unsigned(s.prec);
  }
  opj_image_t *img = opj_image_create(unsigned(s.comps), parms.data(), s.space);
  img->x1 = unsigned(s.width);
  img->y1 = unsigned(s.height);
  for (int c = 0; c < s.comps; ++c)
    std::copy(samples[size_t(c)].begin(), samples[size_t(c)].end(), img->comps[c].data);
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  params.tcp_numlayers = 1;
  params.cp_disto_alloc = 1;
  params.tcp_rates[0] = s.lossless ? 0 : 8;
  params.irreversible = s.lossless ? 0 : 1;
  params.numresolution = 3;
  if (s.layers > 1) {
    params.tcp_numlayers = s.layers;
    for (int l = 0; l < s.layers; ++l) params.tcp_rates[l] = float(80 << (s.layers - 1 - l));
    params.irreversible = 1;
    params.numresolution = 4;
  }
  if (s.tile > 0) {
    params.tile_size_on = OPJ_TRUE;
    params.cp_tdx = params.cp_tdy = s.tile;
  }
  opj_codec_t *codec = opj_create_compress(s.format);
  opj_memory::Writer out;
  opj_stream_t *st = opj_memory::write_stream(out);
  bool ok = opj_setup_encoder(codec, &params, img) && opj_start_compress(codec, img, st) && opj_encode(codec, st) &&
            opj_end_compress(codec, st);
  opj_stream_destroy(st);
  opj_destroy_codec(codec);
  opj_image_destroy(img);
  EXPECT_TRUE(ok);
  return out.bytes;
}

struct Decoded {
  int rc = -9, width = -9, height = -9;
  Bytes planes;
};

Decoded bridge(const Bytes &stream, const char *format, unsigned char **keep = nullptr) {
  Decoded d;
  unsigned char *px = nullptr;
  unsigned char **var = keep ? keep : &px;
  d.rc = JPEG2000_decode_stream(stream.data(), int(stream.size()), var, &d.width, &d.height, format);
  if (d.rc == 0) d.planes.assign(*var, *var + 3 * size_t(d.width) * size_t(d.height));
  if (!keep) std::free(px);
  return d;
}

uint8_t to8(int v, int prec) { return uint8_t(prec > 8 ? v >> (prec - 8) : v); }

TEST(Jpeg2000, LosslessImagesDecodeToTheirSamplesInThreePlanes) {
  struct Case {
    int comps, prec;
    OPJ_COLOR_SPACE space;
    OPJ_CODEC_FORMAT format;
    const char *name;
    int width = 37, height = 21;
  } cases[] = {
      {1, 8, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2, "jp2"},  {1, 8, OPJ_CLRSPC_GRAY, OPJ_CODEC_J2K, "jpc"},
      {3, 8, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2, "jp2"},  {3, 8, OPJ_CLRSPC_SRGB, OPJ_CODEC_J2K, "jpc"},
      {1, 12, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2, "jp2"}, {3, 12, OPJ_CLRSPC_SRGB, OPJ_CODEC_J2K, "jpc"},
      {1, 4, OPJ_CLRSPC_GRAY, OPJ_CODEC_J2K, "jpc"},
      // Many code blocks for OpenJPEG's worker threads, and planes large enough to be expanded in bands of
      // uneven length.
      {1, 8, OPJ_CLRSPC_GRAY, OPJ_CODEC_J2K, "jpc", 1021, 803}, {3, 12, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2, "jp2", 1021, 803},
  };
  uint32_t seed = 1;
  for (const auto &c : cases) {
    ImageDef s;
    s.width = c.width;
    s.height = c.height;
    s.comps = c.comps;
    s.prec = c.prec;
    s.space = c.space;
    s.format = c.format;
    SCOPED_TRACE(std::string(c.name) + " comps " + std::to_string(c.comps) + " prec " + std::to_string(c.prec));
    auto samples = make_samples(s, seed++);
    Decoded d = bridge(opj_make(s, samples), c.name);
    ASSERT_EQ(d.rc, 0);
    ASSERT_EQ(d.width, s.width);
    ASSERT_EQ(d.height, s.height);
    const size_t plane = size_t(s.width * s.height);
    for (size_t p = 0; p < 3; ++p)
      for (size_t i = 0; i < plane; ++i)
        ASSERT_EQ(d.planes[p * plane + i], to8(samples[c.comps == 3 ? p : 0][i], c.prec)) << "plane " << p << " i " << i;
  }
}

TEST(Jpeg2000, LossyImagesMatchOpenJpegsOwnDecoding) {
  ImageDef s;  // several code blocks, so that the bridge's worker threads share them
  s.width = 300;
  s.height = 200;
  s.comps = 3;
  s.space = OPJ_CLRSPC_SRGB;
  s.lossless = false;
  Bytes stream = opj_make(s, make_samples(s, 42));
  // Reference: OpenJPEG's own decoder through its file-less API, on the calling thread alone.
  opj_codec_t *codec = opj_create_decompress(OPJ_CODEC_JP2);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  opj_setup_decoder(codec, &params);
  opj_codec_set_threads(codec, 0);
  opj_memory::Reader in{&stream};
  opj_stream_t *st = opj_memory::read_stream(in);
  opj_image_t *ref = nullptr;
  ASSERT_TRUE(opj_read_header(st, codec, &ref) && opj_decode(codec, st, ref) && opj_end_decompress(codec, st));
  Decoded d = bridge(stream, "jp2");
  ASSERT_EQ(d.rc, 0);
  const size_t plane = size_t(s.width * s.height);
  for (size_t p = 0; p < 3; ++p)
    for (size_t i = 0; i < plane; ++i) ASSERT_EQ(d.planes[p * plane + i], uint8_t(ref->comps[p].data[i]));
  opj_image_destroy(ref);
  opj_stream_destroy(st);
  opj_destroy_codec(codec);
}

TEST(Jpeg2000, DecodesOnSeveralThreadsAtOnceMatchOneDecode) {
  ImageDef s;
  s.width = 700;
  s.height = 400;  // above the size that is expanded in bands
  s.lossless = false;
  s.format = OPJ_CODEC_J2K;
  const Bytes stream = opj_make(s, make_samples(s, 9));
  const Decoded alone = bridge(stream, "jpc");
  ASSERT_EQ(alone.rc, 0);
  std::vector<Decoded> results(4);
  std::vector<std::thread> threads;
  for (auto &r : results) threads.emplace_back([&stream, &r] { r = bridge(stream, "jpc"); });
  for (auto &t : threads) t.join();
  for (const auto &r : results) {
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.planes == alone.planes);
  }
}

TEST(Jpeg2000, RefusedImagesLeaveThePixelVariableAlone) {
  unsigned char *previous = static_cast<unsigned char *>(std::malloc(4));
  unsigned char *var = previous;

  ImageDef ycc;
  ycc.comps = 3;
  ycc.space = OPJ_CLRSPC_SYCC;
  Decoded d = bridge(opj_make(ycc, make_samples(ycc, 1)), "jp2", &var);
  EXPECT_EQ(d.rc, -1);
  EXPECT_EQ(var, previous);

  ImageDef sub;  // blue plane at half width: refused once the size is known
  sub.comps = 3;
  sub.space = OPJ_CLRSPC_SRGB;
  sub.dx_last = 2;
  const Bytes subsampled = opj_make(sub, make_samples(sub, 2));
  d = bridge(subsampled, "jp2", &var);
  EXPECT_EQ(d.rc, -1);
  EXPECT_EQ(d.width, sub.width);
  EXPECT_EQ(d.height, sub.height);
  EXPECT_EQ(var, previous);
  // Refused before decoding: no size is read from it either.
  int rw = -9, rh = -9;
  EXPECT_EQ(JPEG2000_read_size(subsampled.data(), int(subsampled.size()), &rw, &rh, "jp2"), -1);
  EXPECT_EQ(rw, -9);

  ImageDef grey;
  Bytes ok = opj_make(grey, make_samples(grey, 3));
  d = bridge(ok, "png", &var);  // unknown format name
  EXPECT_EQ(d.rc, -1);
  EXPECT_EQ(d.width, -9);
  d = bridge(ok, "jpc", &var);  // a JP2 file is not a raw code stream
  EXPECT_EQ(d.rc, -1);
  EXPECT_EQ(var, previous);

  d = bridge(ok, "jp2", &var);  // success frees the previous buffer
  EXPECT_EQ(d.rc, 0);
  EXPECT_NE(var, nullptr);
  std::free(var);
}

// The rows a decode draws into: `pad` bytes past each row, marked, which must stay as they were.
struct Rows {
  size_t pad = 12;
  bool room_left = true;  // false: answers that it has no memory
  size_t short_by = 0;    // answers a stride this much shorter than a row
  int calls = 0, width = 0, height = 0, grey = -1;
  size_t stride = 0;
  Bytes bytes;

  static unsigned char *room(void *owner, int w, int h, int grey, size_t *stride) {
    Rows &r = *static_cast<Rows *>(owner);
    ++r.calls;
    r.width = w;
    r.height = h;
    r.grey = grey;
    if (!r.room_left) return nullptr;
    r.stride = size_t(w) * (grey ? 1 : 4) + r.pad - r.short_by;
    r.bytes.assign(r.stride * size_t(h) + r.pad, 0xA5);
    *stride = r.stride;
    return r.bytes.data();
  }
  int decode(const Bytes &stream, const char *format) {
    return JPEG2000_decode_into(stream.data(), int(stream.size()), format, &Rows::room, this);
  }
  // Pixel (x, y) as red, green and blue.
  std::array<uint8_t, 3> at(size_t x, size_t y) const {
    const uint8_t *p = bytes.data() + y * stride + x * (grey ? 1 : 4);
    return grey ? std::array<uint8_t, 3>{p[0], p[0], p[0]} : std::array<uint8_t, 3>{p[1], p[2], p[3]};
  }
  bool untouched_past_rows() const {
    const size_t row = stride - pad;
    for (size_t y = 0; y < size_t(height); ++y)
      for (size_t i = row; i < stride; ++i)
        if (bytes[y * stride + i] != 0xA5) return false;
    return std::all_of(bytes.end() - std::ptrdiff_t(pad), bytes.end(), [](uint8_t b) { return b == 0xA5; });
  }
};

// Drawn into the caller's rows: grey one byte a pixel, colour 0, red, green, blue; each pixel the source
// sample brought to 8 bits, nothing written past a row.
TEST(Jpeg2000, DecodesIntoTheCallersRows) {
  constexpr auto kGrey = OPJ_CLRSPC_GRAY, kSrgb = OPJ_CLRSPC_SRGB;
  constexpr auto kJp2 = OPJ_CODEC_JP2, kJpc = OPJ_CODEC_J2K;
  struct Case {
    const char *what;
    ImageDef s;
    bool grey;
  } cases[] = {
      {"grey code stream", {.width = 37, .height = 21, .space = kGrey, .format = kJpc}, true},
      {"sRGB file", {.width = 37, .height = 21, .comps = 3, .space = kSrgb, .format = kJp2}, false},
      {"12-bit grey file", {.width = 37, .height = 21, .prec = 12, .space = kGrey, .format = kJp2}, true},
      {"12-bit colour code stream", {.width = 37, .height = 21, .comps = 3, .prec = 12, .space = kSrgb, .format = kJpc},
       false},
      {"4-bit grey", {.width = 37, .height = 21, .prec = 4, .space = kGrey, .format = kJpc}, true},
      {"grey colour box over three components", {.width = 37, .height = 21, .comps = 3, .space = kGrey, .format = kJp2},
       true},
      {"grey in tiles cut at the edges", {.width = 301, .height = 203, .space = kGrey, .format = kJpc, .tile = 64}, true},
      {"colour in tiles cut at the edges",
       {.width = 301, .height = 203, .comps = 3, .space = kSrgb, .format = kJp2, .tile = 64}, false},
  };
  uint32_t seed = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const ImageDef &s = c.s;
    const auto samples = make_samples(s, seed++);
    Rows rows;
    ASSERT_EQ(rows.decode(opj_make(s, samples), s.format == kJp2 ? "jp2" : "jpc"), 0);
    ASSERT_EQ(rows.calls, 1);
    ASSERT_EQ(rows.width, s.width);
    ASSERT_EQ(rows.height, s.height);
    ASSERT_EQ(rows.grey, c.grey ? 1 : 0);
    for (size_t y = 0; y < size_t(s.height); ++y)
      for (size_t x = 0; x < size_t(s.width); ++x) {
        const size_t i = y * size_t(s.width) + x;
        const std::array<uint8_t, 3> want{to8(samples[0][i], s.prec), to8(samples[c.grey ? 0 : 1][i], s.prec),
                                          to8(samples[c.grey ? 0 : 2][i], s.prec)};
        ASSERT_EQ(rows.at(x, y), want) << "x " << x << " y " << y;
        if (!c.grey) {
          ASSERT_EQ(rows.bytes[y * rows.stride + 4 * x], 0) << "x " << x << " y " << y;
        }
      }
    EXPECT_TRUE(rows.untouched_past_rows());
  }
}

// A stream refused, a stride shorter than a row and a room without memory: -1 and nothing written; only the
// last counts as memory running short.
TEST(Jpeg2000, RowsAreNotWrittenWhenTheDecodeFails) {
  ImageDef ycc;
  ycc.comps = 3;
  ycc.space = OPJ_CLRSPC_SYCC;
  Rows refused;
  EXPECT_EQ(refused.decode(opj_make(ycc, make_samples(ycc, 1)), "jp2"), -1);
  EXPECT_EQ(refused.calls, 0);

  ImageDef grey;
  const Bytes ok = opj_make(grey, make_samples(grey, 3));
  Rows misnamed;  // a JP2 file read as a raw code stream
  EXPECT_EQ(misnamed.decode(ok, "jpc"), -1);
  EXPECT_EQ(misnamed.calls, 0);
  EXPECT_EQ(JPEG2000_decode_into(ok.data(), int(ok.size()), "jp2", nullptr, nullptr), -1);

  const unsigned long failures = codec_alloc_failures();
  Rows narrow;
  narrow.short_by = narrow.pad + 1;
  EXPECT_EQ(narrow.decode(ok, "jp2"), -1);
  EXPECT_EQ(narrow.calls, 1);
  EXPECT_TRUE(std::all_of(narrow.bytes.begin(), narrow.bytes.end(), [](uint8_t b) { return b == 0xA5; }));
  EXPECT_EQ(codec_alloc_failures(), failures);

  Rows full;
  full.room_left = false;
  EXPECT_EQ(full.decode(ok, "jp2"), -1);
  EXPECT_EQ(full.calls, 1);
  EXPECT_EQ(codec_alloc_failures(), failures + 1);
}

// A JP2 file's colour space, which OpenJPEG states only once it has decoded, is judged from the file's colour
// box before decoding: a size is read exactly when the decoder draws the picture.
TEST(Jpeg2000, JP2ColourSpacesAreJudgedBeforeDecoding) {
  struct Case {
    const char *what;
    int comps;
    OPJ_COLOR_SPACE space;
    unsigned dx_last;
    bool drawn;
  };
  const Case cases[] = {
      {"YCC", 3, OPJ_CLRSPC_SYCC, 1, false},
      {"sRGB with one component", 1, OPJ_CLRSPC_SRGB, 1, false},
      {"sRGB with two components", 2, OPJ_CLRSPC_SRGB, 1, false},
      {"grey with a subsampled third component", 3, OPJ_CLRSPC_GRAY, 2, true},
      {"sRGB", 3, OPJ_CLRSPC_SRGB, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ImageDef def;
    def.comps = c.comps;
    def.space = c.space;
    def.dx_last = c.dx_last;
    const auto samples = make_samples(def, 7);
    const Bytes file = opj_make(def, samples);
    int rw = -9, rh = -9;
    const int read = JPEG2000_read_size(file.data(), int(file.size()), &rw, &rh, "jp2");
    const Decoded d = bridge(file, "jp2");
    EXPECT_EQ(d.rc, c.drawn ? 0 : -1);
    EXPECT_EQ(read, d.rc);
    EXPECT_EQ(rw, c.drawn ? def.width : -9);
    EXPECT_EQ(rh, c.drawn ? def.height : -9);
    if (!c.drawn) continue;
    const size_t plane = size_t(def.width) * size_t(def.height);
    ASSERT_EQ(d.planes.size(), 3 * plane);
    for (size_t i = 0; i < plane; ++i)
      for (size_t p = 0; p < 3; ++p)
        ASSERT_EQ(d.planes[p * plane + i], to8(samples[c.space == OPJ_CLRSPC_GRAY ? 0 : p][i], def.prec)) << i;
  }
}

// Offsets of the SIZ segment's Xsiz (and Ysiz after it) in a raw code stream.
size_t siz_offset(const Bytes &j2k) {
  for (size_t i = 0; i + 1 < j2k.size(); ++i)
    if (j2k[i] == 0xFF && j2k[i + 1] == 0x51) return i + 6;
  return 0;
}

void put32(Bytes &b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
}

TEST(Jpeg2000, HeaderAskingForTooMuchFailsBeforeDecoding) {
  ImageDef s;
  s.comps = 3;
  s.space = OPJ_CLRSPC_SRGB;
  s.format = OPJ_CODEC_J2K;
  Bytes stream = opj_make(s, make_samples(s, 4));
  size_t at = siz_offset(stream);
  ASSERT_GT(at, 0u);
  // 16384 x 16384 in one tile: within the pixel cap, but 3 components x 4 bytes pass 1 GiB.
  for (const size_t field : {0, 4, 16, 20}) put32(stream, at + field, 16384);
  // Refused from the header: the 3 GiB of samples are never touched.
  Decoded d;
  const int64_t growth = nisttest::PeakGrowthMiB([&] { d = bridge(stream, "jpc"); });
  EXPECT_EQ(d.rc, -1);
  EXPECT_EQ(d.width, -9);
  if (growth >= 0) {
    EXPECT_LT(growth, 16);
  }
}

TEST(Jpeg2000, StreamsCutAtEveryMarkerFailCleanlyOrDecode) {
  for (auto [format, name] : {std::pair{OPJ_CODEC_JP2, "jp2"}, std::pair{OPJ_CODEC_J2K, "jpc"}}) {
    ImageDef s;
    s.comps = 3;
    s.space = OPJ_CLRSPC_SRGB;
    s.format = format;
    Bytes stream = opj_make(s, make_samples(s, 5));
    int cuts = 0;
    for (size_t i = 0; i + 1 < stream.size(); ++i) {
      if (stream[i] != 0xFF || stream[i + 1] < 0x4F) continue;
      for (size_t cut : {i, i + 1, i + 2, i + 4}) {
        if (cut > stream.size()) continue;
        Bytes part(stream.begin(), stream.begin() + long(cut));
        Decoded d = bridge(part, name);
        EXPECT_TRUE(d.rc == 0 || d.rc == -1);
        if (d.rc == 0) {
          EXPECT_EQ(d.planes.size(), 3u * size_t(d.width) * size_t(d.height));
        }
        ++cuts;
      }
    }
    EXPECT_GT(cuts, 8);
  }
}

// A PGM or PPM file as opj_decompress writes it (a comment line after the magic, samples of one or two bytes),
// as the bridge's three planes with samples brought to 8 bits as the bridge brings them; empty when unreadable.
Decoded read_pnm(const std::string &path, int prec) {
  const Bytes b = oracle::ReadFile(path);
  Decoded d;
  size_t at = 2;
  std::vector<long> items;
  while (items.size() < 3 && at < b.size()) {
    if (b[at] == '#') {
      while (at < b.size() && b[at] != '\n') ++at;
    } else if (b[at] >= '0' && b[at] <= '9') {
      long v = 0;
      while (at < b.size() && b[at] >= '0' && b[at] <= '9') v = v * 10 + (b[at++] - '0');
      items.push_back(v);
      continue;
    }
    ++at;
  }
  if (b.size() < 2 || b[0] != 'P' || items.size() < 3) return d;
  ++at;  // the one white-space byte before the samples
  const size_t channels = b[1] == '6' ? 3 : 1, bytes = items[2] > 255 ? 2 : 1;
  const size_t n = size_t(items[0]) * size_t(items[1]);
  if (b.size() - at < n * channels * bytes) return d;
  d.rc = 0;
  d.width = int(items[0]);
  d.height = int(items[1]);
  d.planes.resize(3 * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t p = 0; p < 3; ++p) {
      const size_t k = at + (i * channels + (channels == 3 ? p : 0)) * bytes;
      const int v = bytes == 2 ? (b[k] << 8) | b[k + 1] : b[k];
      d.planes[p * n + i] = to8(v, prec);
    }
  return d;
}

// Lawful streams that opj_compress makes from raw and PNM input: an image area that does not start at the
// origin, and signed samples. Each decodes to what opj_decompress writes for it.
TEST(Jpeg2000, OffsetAndSignedStreamsDecodeAsOpenJpegsToolDoes) {
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const int w = 71, h = 53;
  struct Case {
    const char *name;
    int comps, prec;
    bool sgnd;
    const char *options;
  } cases[] = {
      {"grey image area at 10,7", 1, 8, false, "-d 10,7"},
      {"colour image area at 3,250", 3, 8, false, "-d 3,250"},
      {"signed 8-bit grey", 1, 8, true, ""},
      {"signed 12-bit grey", 1, 12, true, ""},
      {"signed 8-bit colour, image area at 5,5", 3, 8, true, "-d 5,5"},
  };
  std::mt19937 rng(9);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Raw samples, big-endian when deeper than 8 bits, component after component.
    const size_t bytes = c.prec > 8 ? 2 : 1;
    Bytes raw(size_t(w * h * c.comps) * bytes);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t((i * 7 + rng() % 23) & 0xFF);
    ASSERT_TRUE(oracle::WriteFile(dir.file("in.raw"), raw));
    const std::string format = std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(c.comps) + "," +
                               std::to_string(c.prec) + "," + (c.sgnd ? "s" : "u");
    ASSERT_TRUE(oracle::Run("opj_compress -i " + dir.file("in.raw") + " -o " + dir.file("in.j2k") + " -F " +
                            format + " -n 3 " + c.options))
        << "opj_compress failed or is missing: run deps.sh";
    // Colour goes through PNG: opj_decompress writes signed colour samples to PPM unshifted, cut at 0, unlike
    // its grey PGM and its PNG and TIFF files.
    const std::string decoded = dir.file("out.pnm");
    if (c.comps == 1) {
      ASSERT_TRUE(oracle::Run("opj_decompress -i " + dir.file("in.j2k") + " -o " + dir.file("out.pgm") + " && mv " +
                              dir.file("out.pgm") + " " + decoded));
    } else {
      ASSERT_TRUE(oracle::Run("opj_decompress -i " + dir.file("in.j2k") + " -o " + dir.file("out.png") +
                              " && pngtopnm " + dir.file("out.png") + " > " + decoded));
    }
    const Decoded expected = read_pnm(decoded, c.prec);
    ASSERT_EQ(expected.rc, 0);
    ASSERT_EQ(expected.width, w);
    const Decoded d = bridge(oracle::ReadFile(dir.file("in.j2k")), "jpc");
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_TRUE(d.planes == expected.planes);
    int rw = 0, rh = 0;
    const Bytes stream = oracle::ReadFile(dir.file("in.j2k"));
    EXPECT_EQ(JPEG2000_read_size(stream.data(), int(stream.size()), &rw, &rh, "jpc"), 0);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
  }
}

size_t find_marker(const Bytes &b, uint8_t code) {
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code) return i;
  return b.size();
}

// A marker segment put into the main header, before COD; a JP2 file's code stream box grows by it.
Bytes with_segment(Bytes s, const Bytes &segment) {
  const size_t soc = find_marker(s, 0x4F), cod = find_marker(s, 0x52);
  if (cod >= s.size()) return {};
  s.insert(s.begin() + long(cod), segment.begin(), segment.end());
  if (soc >= 8) {  // a JP2 file
    uint32_t box = uint32_t(s[soc - 8]) << 24 | uint32_t(s[soc - 7]) << 16 | uint32_t(s[soc - 6]) << 8 | s[soc - 5];
    box += uint32_t(segment.size());
    for (int i = 0; i < 4; ++i) s[soc - 8 + size_t(i)] = uint8_t(box >> (24 - 8 * i));
  }
  return s;
}

// Lawful data OpenJPEG warns about and decodes: a coding style that allows SOP markers where the stream has none,
// and with `unknown` a marker segment of a code it does not know in the main header.
Bytes with_warnings(Bytes s, bool unknown) {
  const size_t cod = find_marker(s, 0x52);
  if (cod + 5 > s.size()) return {};
  s[cod + 4] |= 0x02;
  return unknown ? with_segment(s, {0xFF, 0x6F, 0x00, 0x06, 'c', 'o', 'r', 'v'}) : s;
}

using OpenJpegReport = opj_memory::Report;
constexpr auto openjpeg_says = opj_memory::decode_report;

// Short packets in a coding style that allows SOP markers, none used: OpenJPEG warns "Not enough space for
// expected SOP marker" as it decodes them, and the bridge draws what opj_decompress writes.
TEST(Jpeg2000, ShortPacketsDecodeAsOpenJpegsToolDoes) {
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  struct Shape {
    OPJ_CODEC_FORMAT format;
    int width, height, comps, tile;
  };
  for (const Shape &shape : {Shape{OPJ_CODEC_JP2, 40, 28, 1, 0}, Shape{OPJ_CODEC_JP2, 44, 36, 1, 0},
                             Shape{OPJ_CODEC_J2K, 40, 32, 3, 16}, Shape{OPJ_CODEC_J2K, 24, 20, 3, 8}}) {
    ImageDef s;
    s.format = shape.format;
    s.width = shape.width;
    s.height = shape.height;
    s.comps = shape.comps;
    s.space = shape.comps == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
    s.tile = shape.tile;
    s.layers = 4;
    const bool jp2 = shape.format == OPJ_CODEC_JP2;
    SCOPED_TRACE(std::string(jp2 ? "jp2 " : "jpc ") + std::to_string(s.width) + "x" + std::to_string(s.height));
    const Bytes stream = with_warnings(opj_make(s, make_samples(s, 93)), false);
    const OpenJpegReport r = openjpeg_says(stream, shape.format);
    ASSERT_TRUE(r.decoded) << r.errors;
    ASSERT_NE(r.warnings.find("Not enough space for expected SOP marker"), std::string::npos) << r.warnings;
    const std::string in = dir.file(jp2 ? "in.jp2" : "in.j2k"), out = dir.file(s.comps == 3 ? "out.ppm" : "out.pgm");
    ASSERT_TRUE(oracle::WriteFile(in, stream));
    ASSERT_TRUE(oracle::Run("opj_decompress -i " + in + " -o " + out));
    const Decoded want = read_pnm(out, 8);
    ASSERT_EQ(want.rc, 0);
    const unsigned long failures = codec_alloc_failures();
    const Decoded got = bridge(stream, jp2 ? "jp2" : "jpc");
    EXPECT_EQ(codec_alloc_failures(), failures);
    ASSERT_EQ(got.rc, 0);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.planes, want.planes);
  }
}

// A stream OpenJPEG fails having warned alone (a region of interest shifted beyond the bit planes it decodes): no
// error names a fault of the data, so each call answers a failure of the call (noted as memory running short), not
// data that cannot be decoded. Its header still gives its size.
TEST(Jpeg2000, StreamFailedWithWarningsAloneFailsEachCall) {
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  for (const OPJ_CODEC_FORMAT format : {OPJ_CODEC_JP2, OPJ_CODEC_J2K}) {
    ImageDef s;
    s.format = format;
    s.comps = format == OPJ_CODEC_J2K ? 3 : 1;
    s.space = s.comps == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
    s.tile = format == OPJ_CODEC_J2K ? 16 : 0;
    const bool jp2 = format == OPJ_CODEC_JP2;
    SCOPED_TRACE(jp2 ? "jp2" : "jpc");
    const Bytes stream = with_segment(opj_make(s, make_samples(s, 31)), {0xFF, 0x5E, 0x00, 0x05, 0x00, 0x00, 30});
    const OpenJpegReport r = openjpeg_says(stream, format);
    ASSERT_FALSE(r.decoded);
    ASSERT_FALSE(r.names_a_fault()) << r.errors;
    ASSERT_NE(r.warnings.find("bpno_plus_one"), std::string::npos) << r.warnings;
    const std::string in = dir.file(jp2 ? "in.jp2" : "in.j2k");
    ASSERT_TRUE(oracle::WriteFile(in, stream));
    EXPECT_FALSE(oracle::Run("opj_decompress -i " + in + " -o " + dir.file("out.pgm")));
    for (int call = 0; call < 2; ++call) {
      const unsigned long failures = codec_alloc_failures();
      const Decoded d = bridge(stream, jp2 ? "jp2" : "jpc");
      EXPECT_EQ(d.rc, -1);
      EXPECT_EQ(d.width, -9);  // outputs untouched
      EXPECT_EQ(codec_alloc_failures(), failures + 1) << "call " << call;
    }
    int width = 0, height = 0;
    EXPECT_EQ(JPEG2000_read_size(stream.data(), int(stream.size()), &width, &height, jp2 ? "jp2" : "jpc"), 0);
    EXPECT_EQ(width, s.width);
    EXPECT_EQ(height, s.height);
  }
}

// Corruptions of streams OpenJPEG warns about answer as OpenJPEG names them: a decode that fails with an error
// naming a fault of the data fails as data (nothing noted); one noted as a failure of the call is one OpenJPEG
// failed naming none. CORVANE_JPEG2000_CORRUPTIONS sets the corruptions of each stream (one in 25 a cut) and
// prints the counts.
TEST(Jpeg2000, CorruptionsAnswerAsOpenJpegNamesThem) {
  const char *asked = std::getenv("CORVANE_JPEG2000_CORRUPTIONS");
  const int each = asked ? std::atoi(asked) : 50;
  std::mt19937 rng(89);
  int corruptions = 0, decoded = 0, data = 0, call = 0;
  for (int shape = 0; shape < 6; ++shape) {
    ImageDef s;
    s.width = 40;
    s.height = 28;
    s.format = shape % 2 ? OPJ_CODEC_J2K : OPJ_CODEC_JP2;
    s.comps = shape >= 2 && shape != 4 ? 3 : 1;
    s.space = s.comps == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
    s.tile = shape == 1 || shape == 2 || shape == 5 ? 16 : 0;
    s.layers = shape >= 4 ? 4 : 1;  // short packets, with SOP markers allowed only
    const char *name = shape % 2 ? "jpc" : "jp2";
    const Bytes plain = opj_make(s, make_samples(s, 89 + unsigned(shape)));
    const Decoded want = bridge(plain, name);
    ASSERT_EQ(want.rc, 0);
    for (const int warnings : {0, 1, 2}) {  // none; SOP markers allowed; and an unknown segment
      if (s.layers > 1 && warnings != 1) continue;
      SCOPED_TRACE(std::string(name) + " shape " + std::to_string(shape) + " warnings " + std::to_string(warnings));
      const Bytes warned = warnings ? with_warnings(plain, warnings == 2) : plain;
      const Decoded got = bridge(warned, name);
      ASSERT_EQ(got.rc, 0);
      EXPECT_EQ(got.planes, want.planes);
      for (int i = 0; i < each; ++i) {
        Bytes bad = warned;
        const size_t at = rng() % bad.size();
        bad[at] = uint8_t(bad[at] ^ (1 + rng() % 255));
        if (i % 25 == 24) bad.resize(at);  // and some cut short
        const unsigned long before = codec_alloc_failures();
        const Decoded d = bridge(bad, name);
        const bool noted = codec_alloc_failures() != before;
        ++corruptions;
        decoded += d.rc == 0;
        call += noted;
        data += d.rc != 0 && !noted;
        ASSERT_TRUE(d.rc == 0 || d.rc == -1);
        if (!noted) continue;
        const OpenJpegReport r = openjpeg_says(bad, shape % 2 ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
        EXPECT_FALSE(r.decoded || r.names_a_fault()) << "byte " << at << ": failed as the call, though OpenJPEG "
                                                     << (r.decoded ? "decodes it" : "names an error: " + r.errors);
        if (asked)
          std::printf("  failed as the call: %s byte %zu of %zu; OpenJPEG: %s%s\n", name, at, warned.size(),
                      r.warnings.c_str(), r.errors.c_str());
      }
    }
  }
  if (asked)
    std::printf("  %d corruptions: %d decoded, %d failed as data, %d failed as the call (OpenJPEG named no fault)\n",
                corruptions, decoded, data, call);
  EXPECT_GT(data, corruptions / 10);  // the sample reaches failed decodes
}

TEST(Jpeg2000, EncoderRoundTrips) {
  std::mt19937 rng(8);
  for (auto [w, h] : {std::pair{50, 50}, std::pair{1, 1}, std::pair{64, 40}}) {
    Bytes planes(3 * size_t(w * h));
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = uint8_t((i / 3 + (i % 97)) & 0xFF);
    for (const char *format : {"jp2", "jpc"}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + format);
      unsigned char *stream = nullptr;
      int length = 0;
      ASSERT_EQ(JPEG2000_encode_stream(planes.data(), w, h, &stream, &length, format), 0);
      ASSERT_GT(length, 0);
      Decoded d = bridge(Bytes(stream, stream + length), format);
      std::free(stream);
      ASSERT_EQ(d.rc, 0);
      ASSERT_EQ(d.width, w);
      ASSERT_EQ(d.height, h);
      if (w * h <= 2500) {
        EXPECT_EQ(d.planes, planes);  // rate 1: lossless
      } else {
        double err = 0;
        for (size_t i = 0; i < planes.size(); ++i) err += std::abs(int(d.planes[i]) - int(planes[i]));
        EXPECT_LT(err / double(planes.size()), 12.0);
      }
    }
  }
  unsigned char *stream = nullptr;
  int length = 0;
  Bytes planes(12);
  EXPECT_EQ(JPEG2000_encode_stream(planes.data(), 0, 4, &stream, &length, "jp2"), -1);
  EXPECT_EQ(JPEG2000_encode_stream(planes.data(), 2, 2, &stream, &length, "bmp"), -1);
  EXPECT_EQ(JPEG2000_encode_stream(nullptr, 2, 2, &stream, &length, "jp2"), -1);
  EXPECT_EQ(stream, nullptr);
}

}  // namespace
