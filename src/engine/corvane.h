/* Corvane: ANSI/NIST-ITL biometric transactions through a plain C interface.
 *
 * The library holds one transaction at a time in process-wide state; call it from one thread at a time.
 * Texts and byte blocks it returns are owned by the library and stay valid until the next call.
 * Status results: 1 success, 0 failure (the text of ReadCorvaneLastErrorMessage tells why), -1 where a
 * record does not exist. */
#ifndef CORVANE_H
#define CORVANE_H

#include <stdint.h>

#if defined(CORVANE_BUILDING)
#define CORVANE_API __attribute__((visibility("default")))
#else
#define CORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Reading a transaction */
CORVANE_API int32_t ReadNISTFromFile(const char *FileName);
CORVANE_API int32_t ReadNISTFromMemory(const uint8_t *Data, int32_t Size);
CORVANE_API int32_t CheckIfRecordTypeExists(int32_t RecordType);
CORVANE_API int32_t ReadNumberOfRecords(int32_t RecordType);
CORVANE_API int32_t ReadIDCofRecord(int32_t RecordType, int32_t RecordIndex);

/* Field access; FieldNumber -1 selects the field by its mnemonic FieldName */
CORVANE_API const char *ReadRecordTxtField(int32_t RecordType, int32_t IDC, int32_t FieldNumber,
                                           const char *FieldName);
CORVANE_API int32_t ReadSizeOfRecordTxtField(int32_t RecordType, int32_t IDC, int32_t FieldNumber,
                                             const char *FieldName);
CORVANE_API const char *ReadRecordTxtFieldName(int32_t RecordType, int32_t IDC, int32_t FieldNumber);
CORVANE_API int32_t ReadSizeOfRecordTxtFieldName(int32_t RecordType, int32_t IDC, int32_t FieldNumber,
                                                 const char *FieldName);
CORVANE_API const char *ReadRecordTxtFieldDescription(int32_t RecordType, int32_t IDC, int32_t FieldNumber,
                                                      const char *FieldName);
CORVANE_API int32_t ReadSizeOfRecordTxtFieldDescription(int32_t RecordType, int32_t IDC, int32_t FieldNumber,
                                                        const char *FieldName);

/* Whole records: the record as text (one "mnemonic,value" line per field), and its binary field */
CORVANE_API const char *ReadRecordExportedTxtFields(int32_t RecordType, int32_t IDC);
CORVANE_API int32_t ReadSizeOfRecordExportedTxtFields(int32_t RecordType, int32_t IDC);
CORVANE_API const uint8_t *ReadRecordBinaryField(int32_t RecordType, int32_t IDC);
CORVANE_API int32_t ReadSizeOfRecordBinaryField(int32_t RecordType, int32_t IDC);

/* Settings and errors */
CORVANE_API int32_t SetAnsiNistItlVersion(int32_t Year, int32_t Mode);
CORVANE_API int32_t SetCorvaneErrorReportMode(int32_t Mode);
CORVANE_API const char *ReadCorvaneLastErrorMessage(void);
CORVANE_API int32_t SetCorvaneTryToDecodeBinaryField(int32_t Value);

#ifdef __cplusplus
}
#endif

#endif
