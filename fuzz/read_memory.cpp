// Reads arbitrary bytes as a transaction, then touches every record through the C interface: its IDC, its
// whole-record text, a few fields by number and by mnemonic, and every byte of its binary field.
#include <cstddef>
#include <cstdint>

#include "corvane.h"
#include "touch_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SetCorvaneErrorReportMode(0);
  if (size > 0x7FFFFFFF) return 0;
  if (ReadNISTFromMemory(data, static_cast<int32_t>(size)) != 1) return 0;
  fuzzing::TouchAllRecords({1, 2, 3, 4, 9, 12, 13, 998, 999}, {"IDC", "FGP3", "HPS", "MIN", ""}, false);
  return 0;
}
