// Run-time switches and the last error. A setter never fails, so it leaves "OK. No error" like every call
// that succeeds.
#include "engine.h"
#include "settings.h"

namespace corvane {

namespace {

int32_t Succeeded() {
  NIST.NIST_Last_Error_Message = "OK. No error";
  return 1;
}

}  // namespace

int32_t SetAnsiNistItlVersion(int32_t year, int32_t mode) {
  NIST.ANSI_NIST_ITL_Version_Binary_Or_XML = mode;
  NIST.Type1_Record_1_01_IDC_Double_Digit = (year == 1986 || year == 1993 || year == 1997) ? 1 : 0;
  return Succeeded();
}

int32_t SetCorvaneErrorReportMode(int32_t mode) {
  StartEngine();
  NIST.NIST_Error_Handler = mode;
  return Succeeded();
}

const char *ReadCorvaneLastErrorMessage() { return NIST.NIST_Last_Error_Message.c_str(); }

int32_t SetCorvaneTryToDecodeBinaryField(int32_t value) {
  StartEngine();
  NIST.Corvane_Try_To_Decode_Binary_Field = value;
  return Succeeded();
}

}  // namespace corvane
