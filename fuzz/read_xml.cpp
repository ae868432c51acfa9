// Reads arbitrary bytes as an XML transaction, then touches every record through the C interface: its IDC,
// its whole-record text, its fields by number and by mnemonic, and every byte of its binary field.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvane.h"
#include "touch_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SetCorvaneErrorReportMode(0);
  if (size > 0x7FFFFFFF) return 0;
  // Read as XML whatever the first bytes are (those that may begin a byte-order mark or another encoding's
  // "<?" are left for the reader to tell); an exact-size copy so that over-reads are caught.
  std::vector<uint8_t> bytes(data, data + size);
  const auto first = bytes.empty() ? 0 : bytes[0];
  if (bytes.empty() || (first != '<' && first != 0x00 && first != 0xEF && first != 0xFE && first != 0xFF && first != 0x4C))
    bytes.insert(bytes.begin(), '<');
  if (ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())) != 1) return 0;
  fuzzing::TouchAllRecords({1, 2, 3, 4, 23, 30, 74, 998, 999}, {"IDC", "CNT", "NAM", "RCC", ""}, true);
  return 0;
}
