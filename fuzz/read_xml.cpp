// Reads arbitrary bytes as an XML transaction, then touches every record through the C interface: its IDC,
// its whole-record text, its fields by number and by mnemonic, and every byte of its binary field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "corvane.h"

namespace {

constexpr int32_t kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};
volatile uint32_t sink;

void Touch(const char *text) {
  if (text) sink = sink + static_cast<uint32_t>(std::strlen(text));
}

void TouchRecord(int32_t type, int32_t idc) {
  Touch(ReadRecordExportedTxtFields(type, idc));
  for (int32_t field : {1, 2, 3, 4, 23, 30, 74, 998, 999}) {
    Touch(ReadRecordTxtField(type, idc, field, ""));
    Touch(ReadRecordTxtFieldName(type, idc, field));
  }
  for (const char *name : {"IDC", "CNT", "NAM", "RCC", ""}) Touch(ReadRecordTxtField(type, idc, -1, name));
  const int32_t size = ReadSizeOfRecordBinaryField(type, idc);
  if (const uint8_t *data = ReadRecordBinaryField(type, idc)) {
    uint32_t sum = 0;
    for (int32_t i = 0; i <= size; ++i) sum += data[i];  // the payload and the zero byte after it
    sink = sink + sum;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SetCorvaneErrorReportMode(0);
  if (size > 0x7FFFFFFF) return 0;
  // Read as XML whatever the first bytes are; an exact-size copy so that over-reads are caught.
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.empty() || bytes[0] != '<') bytes.insert(bytes.begin(), '<');
  if (ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())) != 1) return 0;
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
