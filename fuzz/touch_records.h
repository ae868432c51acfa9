// Touches every record of the held transaction through the C interface: its whole-record text, the given
// fields by number and by mnemonic, and every byte of its binary field, so that a read outside what the
// library hands out is caught.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "corvane.h"

namespace fuzzing {

inline volatile uint32_t sink;

inline void Touch(const char *text, int32_t size) {
  uint32_t sum = 0;
  if (text) {
    for (int32_t i = 0; i < size; ++i) sum += static_cast<uint8_t>(text[i]);
    sum += static_cast<uint32_t>(std::strlen(text));
  }
  sink = sink + sum;
}

// `zeroAfterPayload`: the payload is followed by a zero byte, which is touched too.
inline void TouchRecord(int32_t type, int32_t idc, std::initializer_list<int32_t> fields,
                        std::initializer_list<const char *> names, bool zeroAfterPayload) {
  Touch(ReadRecordExportedTxtFields(type, idc), ReadSizeOfRecordExportedTxtFields(type, idc));
  for (int32_t field : fields) {
    const char *value = ReadRecordTxtField(type, idc, field, "");
    Touch(value, value ? ReadSizeOfRecordTxtField(type, idc, field, "") : 0);
    Touch(ReadRecordTxtFieldName(type, idc, field), 0);
  }
  for (const char *name : names) Touch(ReadRecordTxtField(type, idc, -1, name), 0);
  const int32_t size = ReadSizeOfRecordBinaryField(type, idc);
  if (const uint8_t *data = ReadRecordBinaryField(type, idc)) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < size + (zeroAfterPayload ? 1 : 0); ++i) sum += data[i];
    sink = sink + sum;
  }
}

inline void TouchAllRecords(std::initializer_list<int32_t> fields, std::initializer_list<const char *> names,
                            bool zeroAfterPayload) {
  static constexpr int32_t kTypes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                       13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};
  for (int32_t type : kTypes) {
    if (CheckIfRecordTypeExists(type) != 1) continue;
    const int32_t count = type == 1 ? 1 : ReadNumberOfRecords(type);
    for (int32_t i = 1; i <= count; ++i)
      TouchRecord(type, type == 1 ? 0 : ReadIDCofRecord(type, i), fields, names, zeroAfterPayload);
  }
}

}  // namespace fuzzing
