/* A first program: reads a transaction and prints its type and its records, with each picture's size. */
#include <stdio.h>
#include <string.h>

#include "corvane.h"

static int fail(void) { /* the reason the last call failed */
  fprintf(stderr, "%s\n", ReadCorvaneLastErrorMessage());
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: first TRANSACTION\n");
    return 2;
  }
  SetCorvaneErrorReportMode(0); /* messages only through ReadCorvaneLastErrorMessage() */
  const char *tot = ReadNISTFromFile(argv[1]) ? ReadRecordTxtField(1, 0, -1, "TOT") : NULL;
  if (!tot) return fail();
  printf("Type of transaction: %s\n", tot);
  for (int32_t type = 2; type <= 99; ++type) {
    int32_t count = CheckIfRecordTypeExists(type) ? ReadNumberOfRecords(type) : 0;
    for (int32_t i = 1; i <= count; ++i) { /* records are counted from 1 */
      int32_t idc = ReadIDCofRecord(type, i), width = 0, height = 0;
      uint8_t *planes; /* red, green, blue: the library's until its next such call */
      /* 0 with "OK. No error" is "no picture here"; with any other message, a failure */
      if (!CreateImageFromRecordBinaryField(type, idc, &width, &height, &planes) &&
          strcmp(ReadCorvaneLastErrorMessage(), "OK. No error") != 0)
        return fail();
      printf("Type-%d record, IDC %d", type, idc);
      if (width > 0) printf(": picture of %d x %d", width, height);
      printf("\n");
    }
  }
  return 0;
}
