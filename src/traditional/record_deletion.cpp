// Record deletion: to be written.
#include "writers.h"

namespace corvane {
int32_t DeleteRecord(int32_t, int32_t) {
  NISTErrorHandler("Error: not yet available.");
  return 0;
}
}  // namespace corvane
