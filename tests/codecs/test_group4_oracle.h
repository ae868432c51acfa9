// libtiff as an independent Group 4 codec for the tests, working on memory only.
#ifndef CORVANE_TEST_TIFF_ORACLE_H
#define CORVANE_TEST_TIFF_ORACLE_H

#include <cstdint>
#include <vector>

namespace tiff_oracle {

// Packs width x height pixels (1 = black) as a continuous bit stream, rows not padded.
std::vector<uint8_t> pack_continuous(const std::vector<uint8_t> &pixels, int width, int height);
std::vector<uint8_t> unpack_continuous(const std::vector<uint8_t> &bits, int width, int height);

// Group 4 code stream of the image, as libtiff encodes it.
std::vector<uint8_t> encode_g4(const std::vector<uint8_t> &pixels, int width, int height);
// Pixels (1 = black) libtiff decodes from a raw Group 4 code stream; empty on failure.
std::vector<uint8_t> decode_g4(const std::vector<uint8_t> &stream, int width, int height);

// A one-strip TIFF file in memory holding the raw Group 4 code stream; empty on failure.
std::vector<uint8_t> tiff_of_g4(const std::vector<uint8_t> &stream, int width, int height);
// Decodes the strip of such a file into rows of (width + 7) / 8 bytes; false on failure.
bool read_g4_strip(const std::vector<uint8_t> &tiff, std::vector<uint8_t> &rows);

}  // namespace tiff_oracle

#endif
