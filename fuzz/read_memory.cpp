// Reads arbitrary bytes as a transaction, then touches every record through the C interface: its IDC, its
// whole-record text, a few fields by number and by mnemonic, and every byte of its binary field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "corvane.h"

namespace {

constexpr int32_t kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};
volatile uint32_t sink;

void Touch(const char *text, int32_t size) {
  uint32_t sum = 0;
  if (text) {
    for (int32_t i = 0; i < size; ++i) sum += static_cast<uint8_t>(text[i]);
    sum += static_cast<uint32_t>(std::strlen(text));
  }
  sink = sink + sum;
}

void TouchRecord(int32_t type, int32_t idc) {
  const int32_t textSize = ReadSizeOfRecordExportedTxtFields(type, idc);
  Touch(ReadRecordExportedTxtFields(type, idc), textSize);
  for (int32_t field : {1, 2, 3, 4, 9, 12, 13, 998, 999}) {
    const char *value = ReadRecordTxtField(type, idc, field, "");
    Touch(value, value ? ReadSizeOfRecordTxtField(type, idc, field, "") : 0);
    Touch(ReadRecordTxtFieldName(type, idc, field), 0);
  }
  for (const char *name : {"IDC", "FGP3", "HPS", "MIN", ""}) Touch(ReadRecordTxtField(type, idc, -1, name), 0);
  const int32_t size = ReadSizeOfRecordBinaryField(type, idc);
  const uint8_t *data = ReadRecordBinaryField(type, idc);
  if (data) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < size; ++i) sum += data[i];
    sink = sink + sum;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SetCorvaneErrorReportMode(0);
  if (size > 0x7FFFFFFF) return 0;
  if (ReadNISTFromMemory(data, static_cast<int32_t>(size)) != 1) return 0;
  for (int32_t type : kTypes) {
    if (CheckIfRecordTypeExists(type) != 1) continue;
    if (type == 1) {
      TouchRecord(1, 0);
      continue;
    }
    const int32_t count = ReadNumberOfRecords(type);
    for (int32_t i = 1; i <= count; ++i) TouchRecord(type, ReadIDCofRecord(type, i));
  }
  return 0;
}
