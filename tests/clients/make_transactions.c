/* Writes the same small transaction in both encodings, through the editing calls alone, for the client
 * tests: DIR/built.an2 (traditional) and DIR/built.xml (2011 XML). Type-1 and Type-2 fields, a grey
 * Type-14 image and its Type-9 minutiae record. */
#include <stdio.h>
#include <string.h>

#include "corvane.h"

struct field {
  int type, number;
  const char *mnemonic, *value;
};

static int fail(const char *what) {
  fprintf(stderr, "make_transactions: %s: %s\n", what, ReadCorvaneLastErrorMessage());
  return 1;
}

static int ok(void) { return strcmp(ReadCorvaneLastErrorMessage(), "OK. No error") == 0; }

static int build(int mode, const char *path) {
  static const struct field fields[] = {
      {1, 4, "", "CRM"},          {1, -1, "DAI", "DAI000000"}, {1, 8, "", "ORI000000"}, {1, -1, "TCN", "TCN-0001"},
      {2, -1, "DOB", "19800101"}, {9, 3, "", "0"},             {9, -1, "FMT", "S"},
  };
  unsigned char grey[32 * 24];
  for (size_t i = 0; i < sizeof grey; ++i) grey[i] = (unsigned char)(i * 7);
  SetAnsiNistItlVersion(2011, mode);
  if (CreateNewNISTFile() != 1) return fail("new transaction");
  /* The first record of a transaction gets IDC 0: the results are IDCs, so success is read from the message. */
  InsertRecordTxtField(2, -1, 39, "", "F");
  if (!ok()) return fail("Type-2 record");
  const int idc = InsertRecordBinaryFieldFromMemory(14, -1, grey, (int32_t)sizeof grey, "NONE", 0, 32, 24);
  if (idc != 1 || !ok()) return fail("Type-14 record");
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    const struct field *f = &fields[i];
    InsertRecordTxtField(f->type, f->type == 9 ? idc : 0, f->number, f->mnemonic, f->value);
    if (!ok()) return fail(f->mnemonic[0] ? f->mnemonic : "field");
  }
  if (WriteNISTToFile(path) != 1) return fail(path);
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  SetCorvaneErrorReportMode(0);
  char path[4096];
  snprintf(path, sizeof path, "%s/built.an2", argv[1]);
  if (build(0, path)) return 1;
  snprintf(path, sizeof path, "%s/built.xml", argv[1]);
  return build(1, path);
}
