// JPEG 2000 decoding of a palm-print-sized grey code stream (2750 x 2750, lossy 9/7) through the bridge,
// beside a plain OpenJPEG decode on all online CPUs in the same run (processor time), and in elapsed time beside
// OpenJPEG on one thread and on all online CPUs; and of a large tiled one (4000 x 4000 in 1024 x 1024 tiles),
// decoded and rendered, beside OpenJPEG on one thread, in processor time and page faults, with the machine's load
// ("load", the one-minute average as the case ends). The bridge also expands grey to its three output planes, and a
// render to the picture and the planes the picture call hands out; the baseline stops at OpenJPEG's own component
// planes.
#include <benchmark/benchmark.h>
#include <openjpeg.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "codecs/opj_memory.h"
#include "interleaved.h"
#include "jpeg2000.h"

namespace {

constexpr int kSide = 2750;
constexpr int kTiledSide = 4000, kTile = 1024;

using Bytes = std::vector<uint8_t>;

// Ridges whose direction and spacing drift across the print, under uneven pressure, with sensor noise.
Bytes make_palm(int side) {
  std::mt19937 rng(2750);
  std::normal_distribution<double> noise(0.0, 6.0);
  Bytes px(size_t(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double u = double(x) / side, v = double(y) / side;
      const double angle = 1.2 * std::sin(3.1 * u + 1.7 * v) + 0.8 * v;
      const double period = 9.0 + 3.0 * std::cos(4.0 * u - 2.0 * v);
      const double t = (x * std::cos(angle) + y * std::sin(angle)) / period;
      const double pressure = 0.55 + 0.45 * std::sin(3.14159 * u) * std::sin(3.14159 * v);
      const double value = 200.0 - 150.0 * pressure * (0.5 + 0.5 * std::sin(6.28318 * t)) + noise(rng);
      px[size_t(y) * side + size_t(x)] = uint8_t(std::clamp(value, 0.0, 255.0));
    }
  return px;
}

// Lossy 9/7 at 0.8 bits a pixel; in square tiles of `tile` pixels when above 0.
Bytes encode_palm(int side = kSide, int tile = 0) {
  const Bytes px = make_palm(side);
  opj_image_cmptparm_t parm;
  std::memset(&parm, 0, sizeof parm);
  parm.dx = parm.dy = 1;
  parm.w = parm.h = side;
  parm.prec = 8;
  opj_image_t *img = opj_image_create(1, &parm, OPJ_CLRSPC_GRAY);
  img->x1 = img->y1 = side;
  std::copy(px.begin(), px.end(), img->comps[0].data);
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  params.tcp_numlayers = 1;
  params.cp_disto_alloc = 1;
  params.tcp_rates[0] = 10;  // 10:1, 0.8 bits per pixel
  params.irreversible = 1;
  params.numresolution = 6;
  if (tile > 0) {
    params.tile_size_on = OPJ_TRUE;
    params.cp_tdx = params.cp_tdy = tile;
  }
  opj_codec_t *codec = opj_create_compress(OPJ_CODEC_J2K);
  opj_memory::Writer out;
  opj_stream_t *st = opj_memory::write_stream(out);
  bool ok = opj_setup_encoder(codec, &params, img);
  if (ok) opj_codec_set_threads(codec, int(sysconf(_SC_NPROCESSORS_ONLN)));  // only to build the input faster
  ok = ok && opj_start_compress(codec, img, st) && opj_encode(codec, st) && opj_end_compress(codec, st);
  opj_stream_destroy(st);
  opj_destroy_codec(codec);
  opj_image_destroy(img);
  return ok ? out.bytes : Bytes{};
}

// OpenJPEG on its own: header, decode on `threads` threads (0: the calling thread alone; by default every online
// CPU), component planes left in OpenJPEG's image.
bool openjpeg_decode(const Bytes &stream, int threads = int(sysconf(_SC_NPROCESSORS_ONLN))) {
  opj_codec_t *codec = opj_create_decompress(OPJ_CODEC_J2K);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  opj_setup_decoder(codec, &params);
  opj_codec_set_threads(codec, threads);
  opj_memory::Reader in{&stream};
  opj_stream_t *st = opj_memory::read_stream(in);
  opj_image_t *img = nullptr;
  const bool ok = opj_read_header(st, codec, &img) && opj_decode(codec, st, img) && opj_end_decompress(codec, st);
  if (img) benchmark::DoNotOptimize(img->comps[0].data);
  opj_image_destroy(img);
  opj_stream_destroy(st);
  opj_destroy_codec(codec);
  return ok;
}

bool bridge_decode(const Bytes &stream, int side = kSide) {
  unsigned char *pixels = nullptr;
  int width = 0, height = 0;
  const int rc = JPEG2000_decode_stream(stream.data(), int(stream.size()), &pixels, &width, &height, "jpc");
  benchmark::DoNotOptimize(pixels);
  std::free(pixels);
  return rc == 0 && width == side && height == side;
}

// The tiled picture's code stream, encoded once for both benchmarks that use it.
const Bytes &tiled_stream() {
  static const Bytes stream = encode_palm(kTiledSide, kTile);
  return stream;
}

// The one-minute load average, 0 where the system gives none.
double load() {
  double average = 0;
  return getloadavg(&average, 1) == 1 ? average : 0;
}

long page_faults() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return use.ru_minflt + use.ru_majflt;
}

// Each iteration decodes once each way, the order alternating (bench::Interleaved); the times are processor
// time, every thread's, so the ratio compares the work of the two decodes on all CPUs.
void BM_Jpeg2000DecodePalmGrey(benchmark::State &state) {
  static const Bytes stream = encode_palm();
  if (stream.empty()) {
    state.SkipWithError("encoding failed");
    return;
  }
  bool decoded = true;
  bench::Interleaved(
      state, [&] { decoded &= bridge_decode(stream); }, [&] { decoded &= openjpeg_decode(stream); });
  if (!decoded) state.SkipWithError("decoding failed");
  state.counters["threads"] = double(sysconf(_SC_NPROCESSORS_ONLN));
  state.counters["stream_bytes"] = double(stream.size());
}
BENCHMARK(BM_Jpeg2000DecodePalmGrey)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);

// Elapsed (wall) time of the bridge, which decodes and expands on the calling thread alone, beside OpenJPEG on the
// calling thread alone ("ratio_one_thread") and on every online CPU ("ratio"): what a host waits for on a machine
// of many cores. Medians over the iterations, the three decodes taking turns in each.
void BM_Jpeg2000DecodePalmGreyElapsed(benchmark::State &state) {
  static const Bytes stream = encode_palm();
  if (stream.empty()) {
    state.SkipWithError("encoding failed");
    return;
  }
  const auto elapsed = [](auto &&f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  bool decoded = true;
  std::vector<double> one, all;
  for (auto _ : state) {
    const double bridge = elapsed([&] { decoded &= bridge_decode(stream); });
    const double single = elapsed([&] { decoded &= openjpeg_decode(stream, 0); });
    const double threaded = elapsed([&] { decoded &= openjpeg_decode(stream); });
    state.SetIterationTime(bridge);
    one.push_back(single > 0 ? bridge / single : 0);
    all.push_back(threaded > 0 ? bridge / threaded : 0);
  }
  if (!decoded) state.SkipWithError("decoding failed");
  state.counters["ratio"] = bench::Median(all);
  state.counters["ratio_one_thread"] = bench::Median(one);
  state.counters["threads"] = double(sysconf(_SC_NPROCESSORS_ONLN));
}
BENCHMARK(BM_Jpeg2000DecodePalmGreyElapsed)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

// The tiled picture through the bridge beside OpenJPEG on the calling thread alone, both in processor time
// ("ratio"), with the page faults a decode takes each way ("faults", "faults_openjpeg"; medians).
void BM_Jpeg2000DecodeTiledGrey(benchmark::State &state) {
  const Bytes &stream = tiled_stream();
  if (stream.empty()) {
    state.SkipWithError("encoding failed");
    return;
  }
  bool decoded = true;
  std::vector<double> faults, faultsOpenjpeg;
  const auto counted = [](std::vector<double> &to, auto &&f) {
    const long before = page_faults();
    f();
    to.push_back(double(page_faults() - before));
  };
  bench::Interleaved(
      state, [&] { counted(faults, [&] { decoded &= bridge_decode(stream, kTiledSide); }); },
      [&] { counted(faultsOpenjpeg, [&] { decoded &= openjpeg_decode(stream, 0); }); });
  if (!decoded) state.SkipWithError("decoding failed");
  state.counters["faults"] = bench::Median(faults);
  state.counters["faults_openjpeg"] = bench::Median(faultsOpenjpeg);
  state.counters["stream_bytes"] = double(stream.size());
  state.counters["load"] = load();
}
BENCHMARK(BM_Jpeg2000DecodeTiledGrey)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

// OpenJPEG's own samples of the tiled picture, 8 bits each, for the renders to be checked against.
const Bytes &tiled_samples() {
  static const Bytes samples = [] {
    const Bytes &stream = tiled_stream();
    Bytes out;
    opj_codec_t *codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_setup_decoder(codec, &params);
    opj_memory::Reader in{&stream};
    opj_stream_t *st = opj_memory::read_stream(in);
    opj_image_t *img = nullptr;
    if (opj_read_header(st, codec, &img) && opj_decode(codec, st, img) && opj_end_decompress(codec, st) &&
        img->numcomps == 1 && img->comps[0].w == kTiledSide && img->comps[0].h == kTiledSide)
      out.assign(img->comps[0].data, img->comps[0].data + size_t(kTiledSide) * kTiledSide);
    opj_image_destroy(img);
    opj_stream_destroy(st);
    opj_destroy_codec(codec);
    return out;
  }();
  return samples;
}

// The same picture rendered through the picture call, a record of its own each time (inserted and deleted
// untimed), beside OpenJPEG on the calling thread alone: processor time ("ratio") and page faults, medians. Each
// picture is checked, untimed, against OpenJPEG's samples in all three planes.
void BM_Jpeg2000RenderTiledGrey(benchmark::State &state) {
  const Bytes &stream = tiled_stream();
  const Bytes &samples = tiled_samples();
  if (stream.empty() || samples.empty() || CreateNewNISTFile() != 1) {
    state.SkipWithError("no input");
    return;
  }
  const size_t n = samples.size();
  bool done = true;
  std::vector<double> ratios, faults, faultsOpenjpeg;
  for (auto _ : state) {
    const int32_t idc = InsertRecordBinaryFieldFromMemory(14, -1, stream.data(), int32_t(stream.size()), "JP2L", -1, 0, 0);
    int32_t width = 0, height = 0;
    uint8_t *planes = nullptr;
    long before = page_faults();
    const double render = bench::Seconds([&] { done &= CreateImageFromRecordBinaryField(14, idc, &width, &height, &planes) == 1; });
    faults.push_back(double(page_faults() - before));
    done &= width == kTiledSide && height == kTiledSide && planes != nullptr;
    for (size_t p = 0; done && p < 3; ++p) done &= std::memcmp(planes + p * n, samples.data(), n) == 0;
    before = page_faults();
    const double base = bench::Seconds([&] { done &= openjpeg_decode(stream, 0); });
    faultsOpenjpeg.push_back(double(page_faults() - before));
    done &= DeleteRecord(14, idc) == 1;
    state.SetIterationTime(render);
    ratios.push_back(base > 0 ? render / base : 0);
  }
  if (!done) state.SkipWithError("rendering failed or drew another picture");
  state.counters["ratio"] = bench::Median(ratios);
  state.counters["faults"] = bench::Median(faults);
  state.counters["faults_openjpeg"] = bench::Median(faultsOpenjpeg);
  state.counters["load"] = load();
}
BENCHMARK(BM_Jpeg2000RenderTiledGrey)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
