/* A host built against the installed library alone: reads a small transaction, asks for a field, then
 * reads bytes that are no transaction and checks the error it is given. */
#include <corvane.h>
#include <stdio.h>
#include <string.h>

/* A Type-1 and a Type-2 record in the traditional encoding: GS 0x1D, FS 0x1C, US 0x1F, RS 0x1E. */
static const char kTransaction[] =
    "1.001:116\x1d" "1.002:0502\x1d" "1.003:1\x1f" "1\x1e" "2\x1f" "00\x1d" "1.004:CRM\x1d" "1.005:20261213\x1d"
    "1.006:4\x1d" "1.007:DAI000000\x1d" "1.008:ORI000000\x1d" "1.009:TCN-0001\x1c"
    "2.001:33\x1d" "2.002:00\x1d" "2.030:DOE,JANE\x1c";

static int fail(const char *what) {
  fprintf(stderr, "host: %s (last error: %s)\n", what, ReadCorvaneLastErrorMessage());
  return 1;
}

int main(void) {
  SetCorvaneErrorReportMode(0);
  if (ReadNISTFromMemory((const uint8_t *)kTransaction, (int32_t)(sizeof kTransaction - 1)) != 1)
    return fail("the transaction was not read");
  if (ReadNumberOfRecords(2) != 1 || ReadIDCofRecord(2, 1) != 0) return fail("the Type-2 record is missing");
  const char *name = ReadRecordTxtField(2, 0, 30, NULL);
  if (!name || strcmp(name, "DOE,JANE") != 0) return fail("field 2.030 reads wrong");

  static const uint8_t junk[] = "no transaction";
  if (ReadNISTFromMemory(junk, (int32_t)sizeof junk) != 0) return fail("junk was read");
  if (strcmp(ReadCorvaneLastErrorMessage(), "Error: file does not contain valid NIST data.") != 0)
    return fail("wrong message for junk");
  if (ReadNumberOfRecords(2) != 1) return fail("a failed read changed the held transaction");
  puts("host: ok");
  return 0;
}
