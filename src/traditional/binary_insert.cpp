// Binary-field insertion: to be written.
#include "writers.h"

namespace corvane {
int32_t InsertRecordBinaryFieldFromFile(int32_t, int32_t, const char *) {
  NISTErrorHandler("Error: not yet available.");
  return 0;
}
int32_t InsertRecordBinaryFieldFromMemory(int32_t, int32_t, const uint8_t *, int32_t, const char *, int32_t, int32_t,
                                          int32_t) {
  NISTErrorHandler("Error: not yet available.");
  return 0;
}
}  // namespace corvane
