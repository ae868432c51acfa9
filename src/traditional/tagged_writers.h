// Writers of the tagged records of Types 10 to 22, 98 and 99: three families (records without image data
// and new records, text fields, image-data records) over one table of per-type parameters; the named
// entry points are thin wrappers.
#pragma once

#include <cstdint>

namespace corvane {

// A field of an existing record without image data, or a new record holding one field.
int32_t InsertTaggedTxtFieldWithoutBinaryField(int recordType, int32_t idc, int32_t fieldNumber,
                                               const char *fieldName, const char *value);
// A field of an existing record (spliced), or handed to the writer above for new records and records
// without image data.
int32_t InsertTaggedTxtField(int recordType, int32_t idc, int32_t fieldNumber, const char *fieldName,
                             const char *value);
// A whole record around image data: the listed record replaced, or a new one appended.
int32_t InsertTaggedRecordBinaryFieldFromMemory(int recordType, int32_t idc, const uint8_t *data, int32_t size,
                                                const char *compressionAlgorithm, int32_t hll, int32_t vll);
// Whether the type has an image-data writer that writes (Types 18 and 98 have none).
bool HasTaggedImageWriter(int recordType);

#define CORVANE_TAGGED_WRITERS(N)                                                                               \
  inline int32_t InsertRecord##N##TxtFieldWithoutBinaryField(int32_t idc, int32_t fieldNumber,                  \
                                                             const char *fieldName, const char *value) {        \
    return InsertTaggedTxtFieldWithoutBinaryField(N, idc, fieldNumber, fieldName, value);                       \
  }                                                                                                             \
  inline int32_t InsertRecord##N##TxtField(int32_t idc, int32_t fieldNumber, const char *fieldName,             \
                                           const char *value) {                                                 \
    return InsertTaggedTxtField(N, idc, fieldNumber, fieldName, value);                                         \
  }                                                                                                             \
  inline int32_t InsertType##N##RecordBinaryFieldFromMemory(int32_t idc, const uint8_t *data, int32_t size,     \
                                                            const char *compression, int32_t hll, int32_t vll) { \
    return InsertTaggedRecordBinaryFieldFromMemory(N, idc, data, size, compression, hll, vll);                  \
  }
CORVANE_TAGGED_WRITERS(10)
CORVANE_TAGGED_WRITERS(11)
CORVANE_TAGGED_WRITERS(12)
CORVANE_TAGGED_WRITERS(13)
CORVANE_TAGGED_WRITERS(14)
CORVANE_TAGGED_WRITERS(15)
CORVANE_TAGGED_WRITERS(16)
CORVANE_TAGGED_WRITERS(17)
CORVANE_TAGGED_WRITERS(18)
CORVANE_TAGGED_WRITERS(19)
CORVANE_TAGGED_WRITERS(20)
CORVANE_TAGGED_WRITERS(21)
CORVANE_TAGGED_WRITERS(22)
CORVANE_TAGGED_WRITERS(98)
CORVANE_TAGGED_WRITERS(99)
#undef CORVANE_TAGGED_WRITERS

}  // namespace corvane
