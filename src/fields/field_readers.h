// Readers of one field of one record: its value, mnemonic and description, each with a size twin.
#pragma once

#include <cstdint>

namespace corvane {

const char *ReadRecordTxtField(int32_t recordType, int32_t idc, int32_t fieldNumber, const char *fieldName);
int32_t ReadSizeOfRecordTxtField(int32_t recordType, int32_t idc, int32_t fieldNumber, const char *fieldName);
const char *ReadRecordTxtFieldName(int32_t recordType, int32_t idc, int32_t fieldNumber);
int32_t ReadSizeOfRecordTxtFieldName(int32_t recordType, int32_t idc, int32_t fieldNumber, const char *fieldName);
const char *ReadRecordTxtFieldDescription(int32_t recordType, int32_t idc, int32_t fieldNumber,
                                          const char *fieldName);
int32_t ReadSizeOfRecordTxtFieldDescription(int32_t recordType, int32_t idc, int32_t fieldNumber,
                                            const char *fieldName);

}  // namespace corvane
