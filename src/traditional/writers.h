// Editing transactions in the traditional encoding: new transactions, text fields, the content list, and
// the transaction as a file or a byte block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine.h"

namespace corvane {

// New transaction, file and byte block.
int32_t CreateNewNISTFile();
int32_t WriteNISTToFile(const char *fileName);
const uint8_t *ReadNISTByteArray();
int32_t ReadSizeOfNISTByteArray();

// The exported text-field dispatcher and the writers it calls.
int32_t InsertRecordTxtField(int32_t recordType, int32_t idc, int32_t fieldNumber, const char *fieldName,
                             const char *value);
// Reports and answers true when a value holds GS or FS, which would end its field or record early.
bool ValueHoldsSeparators(std::string_view value, int recordType);
int32_t InsertRecord1TxtField(int32_t fieldNumber, const char *fieldName, const char *value);
int32_t InsertRecord2TxtField(int32_t idc, int32_t fieldNumber, const char *fieldName, const char *value);

// Image data from a file or memory, with its width and height probed from the data's header.
int32_t InsertRecordBinaryFieldFromFile(int32_t recordType, int32_t idc, const char *fileName);
int32_t InsertRecordBinaryFieldFromMemory(int32_t recordType, int32_t idc, const uint8_t *data, int32_t size,
                                          const char *compressionName, int32_t compressionCode, int32_t width,
                                          int32_t height);
// New image data for an existing record must hold bytes: nil or empty data is reported and true returned, so
// that the writer (of either encoding) changes nothing; DeleteRecord removes a record.
bool RefusedAsNoImageData(int recordType, int32_t idc, const uint8_t *data, int32_t size);

// Fixed-header image records, Types 3 to 8: the whole record written, or one header item edited in place.
int32_t InsertFixedHeaderRecordBinaryFieldFromMemory(int recordType, int32_t idc, const uint8_t *data, int32_t size,
                                                     int32_t compressionCode, int32_t width, int32_t height);
int32_t InsertFixedHeaderTxtField(int recordType, int32_t idc, int32_t fieldNumber, const char *fieldName,
                                  const char *value);
#define CORVANE_FIXED_HEADER_WRITERS(N)                                                                          \
  inline int32_t InsertType##N##RecordBinaryFieldFromMemory(int32_t idc, const uint8_t *data, int32_t size,     \
                                                            int32_t code, int32_t width, int32_t height) {      \
    return InsertFixedHeaderRecordBinaryFieldFromMemory(N, idc, data, size, code, width, height);               \
  }                                                                                                             \
  inline int32_t InsertRecord##N##TxtField(int32_t idc, int32_t fieldNumber, const char *fieldName,             \
                                           const char *value) {                                                 \
    return InsertFixedHeaderTxtField(N, idc, fieldNumber, fieldName, value);                                    \
  }
CORVANE_FIXED_HEADER_WRITERS(3)
CORVANE_FIXED_HEADER_WRITERS(4)
CORVANE_FIXED_HEADER_WRITERS(5)
CORVANE_FIXED_HEADER_WRITERS(6)
CORVANE_FIXED_HEADER_WRITERS(7)
CORVANE_FIXED_HEADER_WRITERS(8)
#undef CORVANE_FIXED_HEADER_WRITERS

// The Type-9 (minutiae) record writer, and its entry for image data (a new empty record).
int32_t InsertRecord9TxtField(int32_t idc, int32_t fieldNumber, const char *fieldName, const char *value);
int32_t InsertType9RecordBinaryFieldFromMemory(int32_t idc, const uint8_t *data, int32_t size,
                                               const char *compressionName, int32_t width, int32_t height);

// Removes one record and its content-list entry.
int32_t DeleteRecord(int32_t recordType, int32_t idc);

}  // namespace corvane
