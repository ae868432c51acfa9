// Group 4 decoder on arbitrary data; whatever it decodes must survive an encode and decode unchanged, and the
// re-encoded picture must decode whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bilevel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  // Width 1..2048, height 1..256 from the first three bytes; the rest is the code stream.
  const int width = 1 + ((data[0] << 8 | data[1]) & 0x7FF);
  const int height = 1 + data[2];
  data += 3;
  size -= 3;
  const size_t bytes = (size_t(width) * size_t(height) + 7) / 8;
  std::vector<uint8_t> bits(bytes);  // exact size: the decoder must stay inside it
  int length = 0;
  grp4deco_grp4decomp(size ? data : bits.data(), int(size), width, height, bits.data(), &length);
  if (size_t(length) != bytes) std::abort();
  std::vector<uint8_t> scratch(bytes);
  const int lines = grp4deco_decode(size ? data : scratch.data(), int(size), width, height, scratch.data());
  if (lines < 0 || lines > height || scratch != bits) std::abort();

  std::vector<uint8_t> stream(size_t(width) * size_t(height) + 4 * size_t(height) + 16);
  int stream_length = 0;
  if (grp4comp_grp4comp(bits.data(), int(bytes), width, height, stream.data(), int(stream.size()), &stream_length) != 0)
    std::abort();
  std::vector<uint8_t> again(bytes);
  if (grp4deco_decode(stream.data(), stream_length, width, height, again.data()) != height) std::abort();
  // Bits past width x height in the last byte are never written.
  if (std::memcmp(again.data(), bits.data(), bytes) != 0) std::abort();

  // The unpack of the same data: never null for valid sizes, complete exactly when every line decoded.
  if (!CreateImageFromNISTType8CompressedBinaryField(size ? data : bits.data(), int(size), width, height)) std::abort();
  if (ReadGroup4DecodeComplete() != (lines == height ? 1 : 0)) std::abort();
  return 0;
}
