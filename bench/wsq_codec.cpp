// WSQ decoding of the 14 tenprint images beside libjpeg-turbo decoding the same pixels stored as baseline
// JPEG of about the same size, and WSQ encoding at 0.75 bits per pixel beside libjpeg-turbo encoding the same
// pixels at quality 90, one thread. Each benchmark times both codecs in every iteration and reports WSQ time /
// JPEG time as "wsq/jpeg".
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "wsq.h"
#include "wsq_internal.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Image {
  Bytes wsq, jpeg, pixels;
  int w = 0, h = 0;
  int quality = 0;  // of the JPEG
};

Bytes jpeg_encode(const Bytes &px, int w, int h, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *out = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &out, &len);
  c.image_width = (JDIMENSION)w;
  c.image_height = (JDIMENSION)h;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char *>(px.data()) + (size_t)c.next_scanline * w;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes b(out, out + len);
  std::free(out);
  return b;
}

size_t jpeg_decode(const Bytes &data, Bytes &px) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data.data(), (unsigned long)data.size());
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  px.resize((size_t)d.output_width * d.output_height * d.output_components);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = px.data() + (size_t)d.output_scanline * d.output_width * d.output_components;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return px.size();
}

// The WSQ payloads of the tenprint transaction, decoded once, and each stored again as a baseline JPEG
// whose quality is chosen to bring it closest to the WSQ stream's size.
const std::vector<Image> &tenprint() {
  static std::vector<Image> images = [] {
    std::vector<Image> out;
    std::ifstream in(std::string(CORVANE_TESTDATA_DIR) + "/traditional/nist-type-14-tpcard.eft", std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<size_t> offs;
    for (size_t i = 0; i + 3 < file.size(); i++)
      if (file[i] == 0xFF && file[i + 1] == 0xA0 && file[i + 2] == 0xFF && file[i + 3] >= 0xA4 && file[i + 3] <= 0xA8)
        offs.push_back(i);
    offs.push_back(file.size());
    for (size_t k = 0; k + 1 < offs.size(); k++) {
      Image im;
      im.wsq.assign(file.begin() + (long)offs[k], file.begin() + (long)offs[k + 1]);
      unsigned char *px = nullptr;
      int d, ppi, lossy, enc, sw;
      if (wsq_decode_mem(&px, &im.w, &im.h, &d, &ppi, &lossy, &enc, &sw, im.wsq.data(), (int)im.wsq.size()) != 0)
        continue;
      im.pixels.assign(px, px + (size_t)im.w * im.h);
      std::free(px);
      int lo = 1, hi = 100;
      while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        if (jpeg_encode(im.pixels, im.w, im.h, mid).size() <= im.wsq.size())
          lo = mid;
        else
          hi = mid - 1;
      }
      im.quality = lo;
      im.jpeg = jpeg_encode(im.pixels, im.w, im.h, lo);
      out.push_back(std::move(im));
    }
    return out;
  }();
  return images;
}

void report(benchmark::State &state, size_t pixels, size_t bytes) {
  state.counters["Mpixel/s"] =
      benchmark::Counter((double)pixels * (double)state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["images"] = (double)tenprint().size();
  state.counters["compressed_bytes"] = (double)bytes;
}

double last_ratio = 0.0;

int decode_fast(const Bytes &s) {
  unsigned char *px = nullptr;
  int w, h, d, ppi, lossy, enc, sw;
  int ret = wsq_decode_mem(&px, &w, &h, &d, &ppi, &lossy, &enc, &sw, s.data(), (int)s.size());
  std::free(px);
  return ret;
}

// The decoder's plain reference path, which is how every decode ran before the fast path existed.
int decode_reference(const Bytes &s) {
  unsigned char *px = nullptr;
  int w, h;
  int ret = wsq_decode_mem_reference(&px, &w, &h, s.data(), (int)s.size());
  std::free(px);
  return ret;
}

// The calling thread's processor time: both codecs run on this one thread, and a busy machine's preemption
// between them does not count against either.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Runs `wsq` as the benchmark's timed work and `jpeg` beside it, untimed, in every iteration; their ratio of
// thread time.
template <class Wsq, class Jpeg>
double TimedBesideJpeg(benchmark::State &state, Wsq &&wsq, Jpeg &&jpeg) {
  double wsq_time = 0, jpeg_time = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    wsq();
    const double t1 = ThreadSeconds();
    state.PauseTiming();
    const double t2 = ThreadSeconds();
    jpeg();
    const double t3 = ThreadSeconds();
    state.ResumeTiming();
    wsq_time += t1 - t0;
    jpeg_time += t3 - t2;
  }
  return wsq_time / jpeg_time;
}

template <int (*Decode)(const Bytes &)>
void BM_WsqDecodeTenprint(benchmark::State &state) {
  const auto &images = tenprint();
  if (images.empty()) {
    state.SkipWithError("sample data not present");
    return;
  }
  size_t pixels = 0, bytes = 0;
  for (const auto &im : images) {
    pixels += im.pixels.size();
    bytes += im.wsq.size();
  }
  Bytes jpx;
  const double ratio = TimedBesideJpeg(
      state, [&] { for (const auto &im : images) benchmark::DoNotOptimize(Decode(im.wsq)); },
      [&] { for (const auto &im : images) benchmark::DoNotOptimize(jpeg_decode(im.jpeg, jpx)); });
  report(state, pixels, bytes);
  if (Decode == decode_fast) last_ratio = ratio;
  state.counters["wsq/jpeg"] = ratio;
}
BENCHMARK(BM_WsqDecodeTenprint<decode_fast>)->Name("BM_WsqDecodeTenprint")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WsqDecodeTenprint<decode_reference>)
    ->Name("BM_WsqDecodeTenprintReference")
    ->Unit(benchmark::kMillisecond);

void BM_JpegDecodeTenprint(benchmark::State &state) {
  const auto &images = tenprint();
  if (images.empty()) {
    state.SkipWithError("sample data not present");
    return;
  }
  size_t pixels = 0, bytes = 0;
  for (const auto &im : images) {
    pixels += im.pixels.size();
    bytes += im.jpeg.size();
  }
  Bytes px;
  for (auto _ : state)
    for (const auto &im : images) benchmark::DoNotOptimize(jpeg_decode(im.jpeg, px));
  report(state, pixels, bytes);
}
BENCHMARK(BM_JpegDecodeTenprint)->Unit(benchmark::kMillisecond);

// Encodes every print at 0.75 bits per pixel; the number of streams made and their bytes.
size_t encode_all(const std::vector<Image> &images, std::vector<Bytes> *streams) {
  size_t bytes = 0;
  for (const auto &im : images) {
    unsigned char *out = nullptr;
    int len = 0;
    if (wsq_encode_mem(&out, &len, 0.75f, im.pixels.data(), im.w, im.h, 8, 500, nullptr) == 0) {
      bytes += (size_t)len;
      if (streams) streams->emplace_back(out, out + len);
    }
    std::free(out);
  }
  return bytes;
}

// Beside libjpeg-turbo storing the same pixels at quality 90. Fails unless every print was encoded into a
// stream that decodes to its size, and the timed encodes made streams of the same bytes.
void BM_WsqEncode075(benchmark::State &state) {
  const auto &images = tenprint();
  if (images.empty()) {
    state.SkipWithError("sample data not present");
    return;
  }
  std::vector<Bytes> streams;
  const size_t expected = encode_all(images, &streams);
  for (size_t k = 0; k < images.size(); k++) {
    unsigned char *px = nullptr;
    int w = 0, h = 0, d, ppi, lossy, enc, sw;
    const bool ok = k < streams.size() &&
                    wsq_decode_mem(&px, &w, &h, &d, &ppi, &lossy, &enc, &sw, streams[k].data(), (int)streams[k].size()) == 0 &&
                    w == images[k].w && h == images[k].h;
    std::free(px);
    if (!ok) {
      state.SkipWithError("a print was not encoded");
      return;
    }
  }
  size_t pixels = 0, bytes = 0;
  const double ratio = TimedBesideJpeg(
      state, [&] { bytes = encode_all(images, nullptr); },
      [&] { for (const auto &im : images) benchmark::DoNotOptimize(jpeg_encode(im.pixels, im.w, im.h, 90)); });
  if (bytes != expected) {
    state.SkipWithError("the timed encodes made other streams");
    return;
  }
  for (const auto &im : images) pixels += im.pixels.size();
  report(state, pixels, bytes);
  state.counters["wsq/jpeg"] = ratio;
}
BENCHMARK(BM_WsqEncode075)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (last_ratio > 0.0) std::printf("wsq/jpeg ratio: %.2f\n", last_ratio);
  return 0;
}
