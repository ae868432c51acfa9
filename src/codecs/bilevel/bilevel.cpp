// Bi-level image conversion: unpacking uncompressed and Group 4 data into one byte per pixel, and packing
// grey images back. Result buffers belong to this module and are replaced by the next call (docs/life.md).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bilevel.h"
#include "codec_alloc.h"
#include "codec_report.h"

namespace {

// At most 2^28 pixels per image; pixel_count turns any larger size into 0, so 16384 x 16384 passes
// and 16385 x 16384 is refused.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// One module-wide state: the colour-inversion flags, the result buffers this module owns, and the
// values the Read getters return.
struct State {
  bool initialized = false;
  int input_uncompressed_type6_image_inverted = 1;
  int output_compressed_type6_image_inverted = 1;
  int input_uncompressed_type8_image_inverted = 0;
  int input_compressed_type8_image_inverted = 0;
  int output_uncompressed_type8_image_inverted = 0;
  int output_compressed_type8_image_inverted = 1;

  unsigned char *type6_output_image_padded = nullptr;
  unsigned char *type6_output_image = nullptr;
  unsigned char *type8_output_image = nullptr;

  int type8_width = 0, type8_height = 0, type8_size = 0, type8_compression = 0;
  bool group4_complete = false;  // the last Group 4 unpack decoded every line
} g;

// Runs the public initializer only on the first call; it sets `initialized`, so later calls skip
// it.
void ensure_initialized() {
  if (!g.initialized) NISTType8_Engine_Initialize();
}

// Taking the pointer by reference and nulling it lets the same result variable be released again
// without a double free.
void release(unsigned char *&p) {
  std::free(p);
  p = nullptr;
}

// Number of pixels for valid sizes (1..65535 each side is not required, but at most 2^28 pixels), else 0.
uint64_t pixel_count(int width, int height) {
  // For example, 0 x 5 gives 0 and 100 x 50 gives 5000.
  if (width < 1 || height < 1) return 0;
  uint64_t total = uint64_t(width) * uint64_t(height);
  return total > kMaxPixels ? 0 : total;
}

unsigned char *allocate(uint64_t bytes, bool zero, const char *name) {
  // A zero-byte request yields null and prints the error line, but only a real failed allocation
  // is reported through codec_note_alloc_failure.
  void *p = bytes == 0 ? nullptr : (zero ? std::calloc(static_cast<size_t>(bytes), 1) : std::malloc(static_cast<size_t>(bytes)));
  if (!p && bytes > 0) codec_note_alloc_failure();
  if (!p) codec_fprintf(stderr, "Error: malloc for %s failed\n", name);
  return static_cast<unsigned char *>(p);
}

// Unpacks up to `total` bits of the continuous bit stream: a set bit gives `one`, a clear bit 255 - one.
// Pixels without data are left as they are.
void unpack_bits(const unsigned char *data, int length, uint64_t total, unsigned char *out, bool inverted) {
  if (!data || length <= 0) return;
  const unsigned char one = inverted ? 0 : 255, zero = static_cast<unsigned char>(255 - one);
  uint64_t bytes = (total + 7) / 8;
  // The input is clamped to `length` bytes, so with short data the trailing pixels keep whatever
  // the caller put there.
  if (uint64_t(length) < bytes) bytes = uint64_t(length);
  uint64_t pos = 0;
  for (uint64_t j = 0; j < bytes; ++j) {
    unsigned v = data[j];
    // Whole bytes fill eight pixels, most significant bit first; the last byte stops at `total`.
    // For example, total 10 takes all eight bits of byte 0 and bits 7 and 6 of byte 1.
    if (pos + 8 <= total) {
      for (int k = 7; k >= 0; --k) out[pos++] = ((v >> k) & 1u) ? one : zero;
    } else {
      for (int k = 7; k >= 0 && pos < total; --k) out[pos++] = ((v >> k) & 1u) ? one : zero;
    }
  }
}

// Group 4 data to width x height bytes, into the result variable `result`.
unsigned char *unpack_group4(const unsigned char *data, int length, int width, int height, unsigned char *&result,
                             bool inverted, const char *result_name) {
  // Releasing first means every failure path below leaves `result` null and `group4_complete`
  // false.
  release(result);
  g.group4_complete = false;
  const uint64_t total = pixel_count(width, height);
  if (total == 0) {
    codec_fprintf(stderr, "Error: malloc for %s failed\n", result_name);
    return nullptr;
  }
  // Left unzeroed because `bits` holds whole bytes, so unpack_bits writes every one of the `total`
  // pixels.
  result = allocate(total, false, result_name);
  if (!result) return nullptr;
  const uint64_t bytes = (total + 7) / 8;
  // Zero-filled so lines the decoder does not reach unpack as clear bits.
  unsigned char *bits = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(bytes), 1));
  if (!bits) {
    codec_note_alloc_failure();
    release(result);
    return nullptr;
  }
  // Null data still produces a full background image rather than null; only a decode that reports
  // all `height` lines counts as complete.
  if (!data) codec_fprintf(stderr, "No memory allocated for input data!\n");
  else g.group4_complete = grp4deco_decode(data, length, width, height, bits) == height;
  // Every pixel comes from the decoded bits; undecoded ones are zero bits, the background.
  unpack_bits(bits, static_cast<int>(bytes), total, result, inverted);
  std::free(bits);
  return result;
}

// Grey pixels to packed bits: 1 above 128, complemented when the flag is 1, nothing packed for other flags.
void pack_bits(const unsigned char *pixels, uint64_t total, int flag, unsigned char *out) {
  // For other flags `out` is left untouched, which after pack_start means all zero bytes.
  if (flag != 0 && flag != 1) return;
  const unsigned char invert = flag == 1 ? 0xFF : 0x00;
  uint64_t full = total / 8;
  for (uint64_t j = 0; j < full; ++j) {
    const unsigned char *p = pixels + 8 * j;
    unsigned v = 0;
    // The threshold is strict, so a pixel of exactly 128 packs as 0.
    for (int k = 0; k < 8; ++k) v = (v << 1) | (p[k] > 128 ? 1u : 0u);
    out[j] = static_cast<unsigned char>(v ^ invert);
  }
  if (total % 8) {
    unsigned v = 0;
    for (uint64_t i = full * 8; i < total; ++i) v |= (pixels[i] > 128 ? 1u : 0u) << (7 - (i % 8));
    // Complement only the bits that hold pixels; the rest of the byte stays zero.
    unsigned used = (0xFF00u >> (total % 8)) & 0xFFu;
    out[full] = static_cast<unsigned char>((v ^ invert) & used);
  }
}

// Shared start of both packers: checks, getters, the zero-filled packed buffer of padded width x height bits.
unsigned char *pack_start(const unsigned char *pixels, int width, int height, int flag, uint64_t &size) {
  ensure_initialized();
  // Width and height are recorded and the size cleared before any check, so after a failure the
  // getters show the attempted size and a size of 0.
  g.type8_width = width;
  g.type8_height = height;
  g.type8_size = 0;
  const uint64_t total = pixel_count(width, height);
  if (!pixels || total == 0) {
    codec_fprintf(stderr, "Error: malloc for type8_uncompressed_bytes failed\n");
    return nullptr;
  }
  // ceil(width / 8) bytes per line: width 10, height 2 gives 4 bytes. pack_bits writes the 20 bits
  // continuously across lines, into the first 3 bytes, and the rest stay zero.
  size = (uint64_t(width + 7) / 8) * 8 * uint64_t(height) / 8;
  unsigned char *packed = allocate(size, true, "type8_uncompressed_bytes");
  if (packed) pack_bits(pixels, total, flag, packed);
  return packed;
}

void release_all() {
  release(g.type6_output_image_padded);
  release(g.type6_output_image);
  release(g.type8_output_image);
}

}  // namespace

extern "C" {

// Frees the three result buffers but leaves the flags and the `initialized` mark as they are.
void bilevel_end(void) { release_all(); }

// Resets every flag to its default and frees all results, so pointers returned earlier must not be
// used afterwards.
void NISTType8_Engine_Initialize(void) {
  g.input_uncompressed_type6_image_inverted = 1;
  g.output_compressed_type6_image_inverted = 1;
  g.input_uncompressed_type8_image_inverted = 0;
  g.input_compressed_type8_image_inverted = 0;
  g.output_uncompressed_type8_image_inverted = 0;
  g.output_compressed_type8_image_inverted = 1;
  release_all();
  g.type8_width = g.type8_height = g.type8_size = 0;
  g.initialized = true;
}

// Stores the values unchecked. Any nonzero input flag means inverted, and output flags other than
// 0 or 1 make the packers pack nothing. This does not mark the state initialized, so if it runs
// before any other call, the first ensure_initialized puts the defaults back.
void SetNISTType8ImageColorInversion(int input_uncompressed, int output_uncompressed, int input_compressed,
                                     int output_compressed) {
  g.input_uncompressed_type8_image_inverted = input_uncompressed;
  g.output_uncompressed_type8_image_inverted = output_uncompressed;
  g.input_compressed_type8_image_inverted = input_compressed;
  g.output_compressed_type8_image_inverted = output_compressed;
}

unsigned char *CreateImageFromNISTType6UncompressedBinaryField(const unsigned char *data, int length, int width,
                                                               int height) {
  ensure_initialized();
  release(g.type6_output_image_padded);
  release(g.type6_output_image);
  const uint64_t total = pixel_count(width, height);
  if (total == 0) {
    codec_fprintf(stderr, "Error: malloc for type6_output_image_padded failed\n");
    return nullptr;
  }
  // Each line is padded to a multiple of 8 bytes and the buffer zeroed. For width 10 and height 2
  // that is 32 bytes, of which the first 20 get pixels continuously and the rest stay 0.
  const uint64_t padded = uint64_t(width + 7) / 8 * 8 * uint64_t(height);
  g.type6_output_image_padded = allocate(padded, true, "type6_output_image_padded");
  if (!g.type6_output_image_padded) return nullptr;
  unpack_bits(data, length, total, g.type6_output_image_padded, g.input_uncompressed_type6_image_inverted != 0);
  return g.type6_output_image_padded;
}

unsigned char *CreateImageFromNISTType8UncompressedBinaryField(const unsigned char *data, int length, int width,
                                                               int height) {
  ensure_initialized();
  release(g.type8_output_image);
  const uint64_t total = pixel_count(width, height);
  if (total == 0) {
    codec_fprintf(stderr, "Error: malloc for type8_output_image failed\n");
    return nullptr;
  }
  // Zeroed so pixels beyond short data come out as 0.
  g.type8_output_image = allocate(total, true, "type8_output_image");
  if (!g.type8_output_image) return nullptr;
  unpack_bits(data, length, total, g.type8_output_image, g.input_uncompressed_type8_image_inverted != 0);
  return g.type8_output_image;
}

unsigned char *CreateImageFromNISTType8CompressedBinaryField(const unsigned char *data, int length, int width,
                                                             int height) {
  ensure_initialized();
  // Shares `type8_output_image` with the uncompressed unpack, so each call replaces the other's
  // result.
  return unpack_group4(data, length, width, height, g.type8_output_image,
                       g.output_compressed_type8_image_inverted != 0, "type8_output_image");
}

unsigned char *CreateImageFromNISTType6CompressedBinaryField(const unsigned char *data, int length, int width,
                                                             int height) {
  ensure_initialized();
  // The padded type6 buffer is freed too, so at most one type6 result is alive at a time.
  release(g.type6_output_image_padded);
  return unpack_group4(data, length, width, height, g.type6_output_image,
                       g.output_compressed_type6_image_inverted != 0, "type6_output_image");
}

// These report the state left by the last pack_start and by the last packer that succeeded.
int ReadType8DataCompressionType(void) { return g.type8_compression; }
int ReadType8DataWidth(void) { return g.type8_width; }
int ReadType8DataHeight(void) { return g.type8_height; }
int ReadSizeOfNISTType8BinaryField(void) { return g.type8_size; }
int ReadGroup4DecodeComplete(void) { return g.group4_complete ? 1 : 0; }

int CreateNISTType8UncompressedBinaryFieldfromImage(const unsigned char *pixels, int width, int height,
                                                    unsigned char **output, int *size) {
  // Null pointers return 0 without touching any state.
  if (!output || !size) return 0;
  uint64_t packed_size = 0;
  unsigned char *packed = pack_start(pixels, width, height, g.output_uncompressed_type8_image_inverted, packed_size);
  if (!packed) return 0;
  // The caller's previous buffer is freed only after the new one exists, so `*output` must be null
  // or come from malloc; the result then belongs to the caller.
  std::free(*output);
  *output = packed;
  *size = g.type8_size = static_cast<int>(packed_size);
  return 1;
}

int CreateNISTType8CompressedBinaryFieldfromImage(const unsigned char *pixels, int width, int height,
                                                  unsigned char **output, int *size) {
  if (!output || !size) return 0;
  uint64_t packed_size = 0;
  unsigned char *packed = pack_start(pixels, width, height, g.output_compressed_type8_image_inverted, packed_size);
  if (!packed) return 0;
  // Twice the packed size suffices for ordinary images; busy ones get a second try with room for
  // eight bits per pixel and four bytes per line, more than any coding of them can take.
  const uint64_t capacities[2] = {2 * packed_size + 16,
                                  uint64_t(width) * uint64_t(height) + 4 * uint64_t(height) + 16};
  int compressed_length = 0;
  unsigned char *compressed = nullptr;
  for (uint64_t capacity : capacities) {
    // Clamped because grp4comp_grp4comp takes the capacity as an int.
    if (capacity > uint64_t{INT32_MAX}) capacity = INT32_MAX;
    compressed = allocate(capacity, false, "output_type8_bytes");
    if (!compressed) break;
    // On success the loop stops and keeps `compressed`; on failure the buffer is freed before the
    // next try. If both tries fail, or an allocation fails, `compressed` ends null.
    if (grp4comp_grp4comp(packed, static_cast<int>(packed_size), width, height, compressed,
                          static_cast<int>(capacity), &compressed_length) == 0)
      break;
    release(compressed);
  }
  std::free(packed);
  if (!compressed) {
    g.type8_size = 0;
    return 0;
  }
  // The result is copied into a buffer of exactly the coded length (at least 1 byte), so the
  // caller gets no slack.
  unsigned char *out = allocate(uint64_t(compressed_length) > 0 ? uint64_t(compressed_length) : 1, false,
                                "output_type8_bytes");
  if (!out) {
    std::free(compressed);
    g.type8_size = 0;
    return 0;
  }
  std::memcpy(out, compressed, static_cast<size_t>(compressed_length));
  std::free(compressed);
  std::free(*output);
  *output = out;
  *size = g.type8_size = compressed_length;
  return 1;
}

}  // extern "C"
