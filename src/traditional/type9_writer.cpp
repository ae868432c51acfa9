// The Type-9 record writer: to be written.
#include "writers.h"

namespace corvane {
int32_t InsertRecord9TxtField(int32_t, int32_t, const char *, const char *) {
  NISTErrorHandler("Error: not yet available.");
  return 0;
}
int32_t InsertType9RecordBinaryFieldFromMemory(int32_t, const uint8_t *, int32_t, const char *, int32_t, int32_t) {
  NISTErrorHandler("Error: not yet available.");
  return 0;
}
}  // namespace corvane
