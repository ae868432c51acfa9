/* The public header compiles as C and its functions link from a C translation unit. */
#include "corvane.h"

int corvane_c_header_smoke(void) {
  SetCorvaneErrorReportMode(0);
  const char *message = ReadCorvaneLastErrorMessage();
  return message != 0 && CheckIfRecordTypeExists(1) == 0;
}
