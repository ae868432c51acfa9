/* nistdump: prints what a transaction holds, through the library's C interface. */
#include <stdio.h>
#include <string.h>

#include "corvane.h"

static const int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};

static void print_fields(int type, int idc, int rows) {
  for (int f = 1; f < rows; ++f) {
    const char *value = ReadRecordTxtField(type, idc, f, NULL);
    if (!value || !*value) continue;
    const char *name = ReadRecordTxtFieldName(type, idc, f);
    char mnemonic[64];
    snprintf(mnemonic, sizeof mnemonic, "%s", name ? name : "");
    const char *description = ReadRecordTxtFieldDescription(type, idc, f, NULL);
    char desc[256];
    snprintf(desc, sizeof desc, "%s", description ? description : "");
    value = ReadRecordTxtField(type, idc, f, NULL);
    printf("  %d.%03d %-5s ", type, f, mnemonic);
    for (const unsigned char *p = (const unsigned char *)value; *p; ++p) {
      if (*p == 0x1F) fputs("<US>", stdout);
      else if (*p == 0x1E) fputs("<RS>", stdout);
      else if (*p < 0x20) printf("<%02X>", *p);
      else putchar(*p);
    }
    printf("   (%s)\n", desc);
  }
}

int main(int argc, char **argv) {
  SetCorvaneErrorReportMode(0);
  if (argc < 2) {
    printf("usage: %s TRANSACTION\n", argv[0]);
    printf("Prints the record types of an ANSI/NIST-ITL transaction with their counts and IDCs,\n"
           "and the fields of its Type-1 and Type-2 records.\n");
    return 2;
  }
  if (!ReadNISTFromFile(argv[1])) {
    fprintf(stderr, "%s\n", ReadCorvaneLastErrorMessage());
    return 1;
  }
  const char *last = ReadCorvaneLastErrorMessage();
  if (strcmp(last, "OK. No error") != 0 && *last) printf("warning while reading: %s\n", last);
  printf("%s\n", argv[1]);
  for (size_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i) {
    const int type = kTypes[i];
    if (!CheckIfRecordTypeExists(type)) continue;
    const int count = ReadNumberOfRecords(type);
    printf("Type-%d: %d record%s", type, count, count == 1 ? "" : "s");
    if (type != 1) {
      printf(", IDC");
      for (int r = 1; r <= count; ++r) printf(" %d", ReadIDCofRecord(type, r));
    }
    printf("\n");
  }
  printf("Type-1 fields:\n");
  print_fields(1, 0, 1025);
  if (CheckIfRecordTypeExists(2)) {
    const int count = ReadNumberOfRecords(2);
    for (int r = 1; r <= count; ++r) {
      const int idc = ReadIDCofRecord(2, r);
      printf("Type-2 record, IDC %d:\n", idc);
      print_fields(2, idc, 1000);
    }
  }
  return 0;
}
