// Run-time switches and the last error. A setter never fails, short of memory too, so it leaves "OK. No error"
// like every call that succeeds.
#include "engine.h"
#include "settings.h"

namespace corvane {

namespace {

int32_t Succeeded() {
  NIST.NIST_Last_Error_Message = "OK. No error";
  return 1;
}

// A setter's value is taken even when the start runs short of memory: the next call starts the library.
void StartForSetter() noexcept {
  try {
    StartEngine();
  } catch (...) {
  }
}

}  // namespace

int32_t SetAnsiNistItlVersion(int32_t year, int32_t mode) {
  NIST.ANSI_NIST_ITL_Version_Binary_Or_XML = mode;
  NIST.Type1_Record_1_01_IDC_Double_Digit = (year == 1986 || year == 1993 || year == 1997) ? 1 : 0;
  return Succeeded();
}

int32_t SetCorvaneErrorReportMode(int32_t mode) {
  StartForSetter();
  NIST.NIST_Error_Handler = mode;
  NIST.Report_Mode_Chosen = true;
  return Succeeded();
}

const char *ReadCorvaneLastErrorMessage() { return NIST.NIST_Last_Error_Message.c_str(); }

int32_t SetCorvaneTryToDecodeBinaryField(int32_t value) {
  StartForSetter();
  NIST.Corvane_Try_To_Decode_Binary_Field = value;
  return Succeeded();
}

}  // namespace corvane
