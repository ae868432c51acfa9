// Reads arbitrary bytes as a transaction (either encoding) and renders every record image through the C
// interface: each record's planes, every byte of them and the zero after them, and its bitmap handle.
#include <cstddef>
#include <cstdint>

#include "corvane.h"

namespace {

volatile uint32_t sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SetCorvaneErrorReportMode(0);
  if (size > 0x7FFFFFFF) return 0;
  if (ReadNISTFromMemory(data, static_cast<int32_t>(size)) != 1) return 0;
  static constexpr int32_t kTypes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                       13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};
  for (int32_t type : kTypes) {
    if (CheckIfRecordTypeExists(type) != 1) continue;
    const int32_t count = ReadNumberOfRecords(type);
    for (int32_t i = 1; i <= count; ++i) {
      const int32_t idc = ReadIDCofRecord(type, i);
      int32_t width = 0, height = 0;
      uint8_t *planes = nullptr;
      if (CreateImageFromRecordBinaryField(type, idc, &width, &height, &planes) == 1) {
        const int64_t n = 3 * int64_t{width} * height + 1;
        uint32_t sum = 0;
        for (int64_t k = 0; k < n; ++k) sum += planes[k];
        sink = sink + sum;
      }
      sink = sink + (CreateHBITMAPfromRecordBinaryField(type, idc) != nullptr);
    }
  }
  return 0;
}
