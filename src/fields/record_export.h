// Whole-record text and binary fields.
#pragma once

#include <cstdint>

namespace corvane {

const char *ReadRecordExportedTxtFields(int32_t recordType, int32_t idc);
int32_t ReadSizeOfRecordExportedTxtFields(int32_t recordType, int32_t idc);
// A Type-9 record yields the data of its Type-4, else 13, else 14 record of the same IDC; Types 1
// and 2 yield null.
const uint8_t *ReadRecordBinaryField(int32_t recordType, int32_t idc);
int32_t ReadSizeOfRecordBinaryField(int32_t recordType, int32_t idc);

}  // namespace corvane
