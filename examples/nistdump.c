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

/* What the first bytes of a binary field say it holds. */
static const char *data_kind(const unsigned char *p, int size) {
  if (size >= 2 && p[0] == 0xFF && p[1] == 0xA0) return "WSQ";
  if (size >= 4 && p[0] == 0xFF && p[1] == 0x4F && p[2] == 0xFF && p[3] == 0x51) return "JPEG 2000 code stream";
  if (size >= 12 && memcmp(p, "\0\0\0\x0CjP  ", 8) == 0) return "JPEG 2000 (JP2)";
  if (size >= 2 && p[0] == 0xFF && p[1] == 0xD8) return "JPEG";
  if (size >= 4 && memcmp(p, "\x89PNG", 4) == 0) return "PNG";
  return "raw";
}

struct field {
  int number;
  const char *value;
};

/* Appends one tagged record ("T.001:LEN<GS>T.nnn:value...<FS>") with its length computed; returns the new end. */
static int put_record(unsigned char *out, int at, int cap, int type, const struct field *fields, int count) {
  char body[400];
  int n = 0;
  for (int i = 0; i < count && n < (int)sizeof body; ++i)
    n += snprintf(body + n, sizeof body - (size_t)n, "\x1d%d.%03d:%s", type, fields[i].number, fields[i].value);
  if (n >= (int)sizeof body) return -1;
  char head[16];
  const int head_len = snprintf(head, sizeof head, "%d.001:", type);
  int len = head_len + n + 1;
  while (head_len + snprintf(NULL, 0, "%d", len) + n + 1 != len) len = head_len + snprintf(NULL, 0, "%d", len) + n + 1;
  if (at + len > cap) return -1;
  at += snprintf((char *)out + at, (size_t)(cap - at), "%s%d%s", head, len, body);
  out[at++] = 0x1C;
  return at;
}

/* A transaction of a Type-1 and a Type-2 record, in the traditional encoding. */
static int build_sample(unsigned char *out, int cap) {
  const struct field type1[] = {{2, "0502"}, {3, "1\x1f" "1\x1e" "2\x1f" "00"}, {4, "CRM"}, {5, "20261213"},
                                {6, "4"}, {7, "DAI000000"}, {8, "ORI000000"}, {9, "TCN-0001"}};
  const struct field type2[] = {{2, "00"}, {30, "DOE,JANE"}, {35, "19800101"}, {39, "F"}};
  const int at = put_record(out, 0, cap, 1, type1, 8);
  return at < 0 ? -1 : put_record(out, at, cap, 2, type2, 4);
}

static int table_rows(int type) {
  switch (type) {
    case 1: return 1025;
    case 2: return 16384;
    case 3: case 4: case 5: case 6: return 9;
    case 7: return 10;
    case 8: return 8;
    default: return 999;
  }
}

int main(int argc, char **argv) {
  SetCorvaneErrorReportMode(0);
  int read;
  if (argc < 2) {
    printf("usage: %s TRANSACTION\n", argv[0]);
    printf("Prints the record types of an ANSI/NIST-ITL transaction with their counts and IDCs,\n"
           "then every record with its fields and the size and kind of its binary data.\n\n");
    printf("No transaction given: reading a small one built in memory.\n");
    unsigned char sample[512];
    const int size = build_sample(sample, sizeof sample);
    read = size > 0 && ReadNISTFromMemory(sample, size);
  } else {
    read = ReadNISTFromFile(argv[1]);
  }
  if (!read) {
    fprintf(stderr, "%s\n", ReadCorvaneLastErrorMessage());
    return 1;
  }
  const char *last = ReadCorvaneLastErrorMessage();
  if (strcmp(last, "OK. No error") != 0 && *last) printf("warning while reading: %s\n", last);
  printf("%s\n", argc < 2 ? "(built in memory)" : argv[1]);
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
  for (size_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i) {
    const int type = kTypes[i];
    if (!CheckIfRecordTypeExists(type)) continue;
    const int count = type == 1 ? 1 : ReadNumberOfRecords(type);
    for (int r = 1; r <= count; ++r) {
      const int idc = type == 1 ? 0 : ReadIDCofRecord(type, r);
      if (type == 1) printf("Type-1 record:\n");
      else printf("Type-%d record, IDC %d:\n", type, idc);
      print_fields(type, idc, table_rows(type));
      if (type > 2) {
        const int size = ReadSizeOfRecordBinaryField(type, idc);
        const unsigned char *data = ReadRecordBinaryField(type, idc);
        if (data && size > 0) printf("  binary field: %d bytes, %s\n", size, data_kind(data, size));
      }
    }
  }
  return 0;
}
