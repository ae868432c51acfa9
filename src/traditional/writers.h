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

}  // namespace corvane
