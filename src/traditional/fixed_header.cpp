// Fixed-header image records, Types 3 to 8: to be written.
#include "writers.h"

namespace corvane {
int32_t InsertFixedHeaderRecordBinaryFieldFromMemory(int, int32_t, const uint8_t *, int32_t, int32_t, int32_t, int32_t) {
  NISTErrorHandler("Error: not yet available.");
  return 0;
}
int32_t InsertFixedHeaderTxtField(int, int32_t, int32_t, const char *, const char *) {
  NISTErrorHandler("Error: not yet available.");
  return 0;
}
}  // namespace corvane
