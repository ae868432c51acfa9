/* Writes the same small transaction in both encodings, through the editing calls alone, for the client
 * tests: DIR/built.an2 (traditional) and DIR/built.xml (2011 XML). Type-1 and Type-2 fields, a grey
 * Type-14 image and its Type-9 minutiae record. Also DIR/idcs.an2 and DIR/idcs.xml, written as bytes: Type-2
 * records whose IDCs are "00" and one that is no number, each with a field of its own; DIR/links.an2 and
 * DIR/links.xml (below); and DIR/latin1.an2, whose content list gives its Type-2 record the IDC "A" 0xE9
 * (Latin-1, no UTF-8): the read warns that the record's own IDC differs, quoting those bytes; and
 * DIR/same_idcs.an2, DIR/undrawn_idcs.an2, DIR/long_text.an2 and DIR/large_text.an2 (below). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "corvane.h"

/* An XML package up to its content summary's record count. */
#define PACKAGE_OPEN                                                                                                 \
  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                                                                     \
  "<itl:NISTBiometricInformationExchangePackage xmlns:itl=\"http://biometrics.nist.gov/standard/2011\" "             \
  "xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\" xmlns:nc=\"http://niem.gov/niem/niem-core/2.0\" "         \
  "xmlns:int-i=\"http://interpol.gov/int-i/1.0\">\n"                                                             \
  "<itl:PackageInformationRecord><biom:RecordCategoryCode>1</biom:RecordCategoryCode><biom:Transaction>"             \
  "<biom:TransactionContentSummary><biom:ContentFirstRecordCategoryCode>1</biom:ContentFirstRecordCategoryCode>"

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

/* A tagged record: "T.001:" and its length, then `fields` (each begins with GS), then FS. */
static size_t tagged(char *out, size_t room, int type, const char *fields) {
  char head[32];
  size_t len = 0;
  for (;;) {
    const int n = snprintf(head, sizeof head, "%d.001:%zu", type, len);
    const size_t total = (size_t)n + strlen(fields) + 1;
    if (total == len) break;
    len = total;
  }
  return (size_t)snprintf(out, room, "%s%s\x1c", head, fields);
}

static int write_bytes(const char *path, const char *bytes, size_t size) {
  FILE *f = fopen(path, "wb");
  if (!f) return 1;
  const int ok = fwrite(bytes, 1, size, f) == size;
  return fclose(f) != 0 || !ok;
}

static int write_idcs(const char *dir) {
  char path[4096], bytes[1024];
  size_t n = tagged(bytes, sizeof bytes, 1, "\x1d" "1.002:0502\x1d" "1.003:1\x1f" "2\x1e" "2\x1f" "00\x1e" "2\x1f" "AB");
  n += tagged(bytes + n, sizeof bytes - n, 2, "\x1d" "2.002:00\x1d" "2.018:X00");
  n += tagged(bytes + n, sizeof bytes - n, 2, "\x1d" "2.002:AB\x1d" "2.018:XAB");
  snprintf(path, sizeof path, "%s/idcs.an2", dir);
  if (write_bytes(path, bytes, n)) return 1;
  static const char xml[] =
      PACKAGE_OPEN
      "<biom:ContentRecordQuantity>2</biom:ContentRecordQuantity>"
      "<biom:ContentRecordSummary><biom:ImageReferenceIdentification><nc:IdentificationID>00</nc:IdentificationID>"
      "</biom:ImageReferenceIdentification><biom:RecordCategoryCode>2</biom:RecordCategoryCode></biom:ContentRecordSummary>"
      "<biom:ContentRecordSummary><biom:ImageReferenceIdentification><nc:IdentificationID>abc</nc:IdentificationID>"
      "</biom:ImageReferenceIdentification><biom:RecordCategoryCode>2</biom:RecordCategoryCode></biom:ContentRecordSummary>"
      "</biom:TransactionContentSummary>"
      "</biom:Transaction></itl:PackageInformationRecord>\n"
      "<itl:PackageDescriptiveTextRecord><biom:RecordCategoryCode>2</biom:RecordCategoryCode>"
      "<biom:ImageReferenceIdentification><nc:IdentificationID>00</nc:IdentificationID></biom:ImageReferenceIdentification>"
      "<itl:UserDefinedDescriptiveDetail><itl:DomainDefinedDescriptiveDetail><int-i:RecordSubject>"
      "<int-i:PersonSexCode>F</int-i:PersonSexCode></int-i:RecordSubject></itl:DomainDefinedDescriptiveDetail>"
      "</itl:UserDefinedDescriptiveDetail></itl:PackageDescriptiveTextRecord>\n"
      "<itl:PackageDescriptiveTextRecord><biom:RecordCategoryCode>2</biom:RecordCategoryCode>"
      "<biom:ImageReferenceIdentification><nc:IdentificationID>abc</nc:IdentificationID></biom:ImageReferenceIdentification>"
      "<itl:UserDefinedDescriptiveDetail><itl:DomainDefinedDescriptiveDetail><int-i:RecordSubject>"
      "<int-i:PersonSexCode>M</int-i:PersonSexCode></int-i:RecordSubject></itl:DomainDefinedDescriptiveDetail>"
      "</itl:UserDefinedDescriptiveDetail></itl:PackageDescriptiveTextRecord>\n"
      "</itl:NISTBiometricInformationExchangePackage>\n";
  snprintf(path, sizeof path, "%s/idcs.xml", dir);
  return write_bytes(path, xml, sizeof xml - 1);
}

/* DIR/links.an2 and DIR/links.xml: a Type-2 record listed as IDC 1 whose own IDC is 2, two Type-14 images of
 * IDCs 0 (2x2) and 1 (3x2), and a Type-9 record whose IDC "AB" is no number, which reaches as 1. */
static int write_links(const char *dir) {
  char path[4096], bytes[1024];
  size_t n = tagged(bytes, sizeof bytes, 1,
                    "\x1d" "1.002:0502\x1d" "1.003:1\x1f" "4\x1e" "2\x1f" "1\x1e" "14\x1f" "0\x1e" "14\x1f" "1\x1e" "9\x1f" "AB");
  n += tagged(bytes + n, sizeof bytes - n, 2, "\x1d" "2.002:2\x1d" "2.018:XTWO");
  n += tagged(bytes + n, sizeof bytes - n, 14,
              "\x1d" "14.002:0\x1d" "14.006:2\x1d" "14.007:2\x1d" "14.011:NONE\x1d" "14.999:abcd");
  n += tagged(bytes + n, sizeof bytes - n, 14,
              "\x1d" "14.002:1\x1d" "14.006:3\x1d" "14.007:2\x1d" "14.011:NONE\x1d" "14.999:abcdef");
  n += tagged(bytes + n, sizeof bytes - n, 9, "\x1d" "9.002:AB\x1d" "9.003:0\x1d" "9.004:U");
  snprintf(path, sizeof path, "%s/links.an2", dir);
  if (write_bytes(path, bytes, n)) return 1;
#define ID(idc) "<biom:ImageReferenceIdentification><nc:IdentificationID>" idc "</nc:IdentificationID></biom:ImageReferenceIdentification>"
#define ENTRY(type, idc) "<biom:ContentRecordSummary>" ID(idc) "<biom:RecordCategoryCode>" type "</biom:RecordCategoryCode></biom:ContentRecordSummary>"
#define IMAGE(idc, w, data)                                                                                   \
  "<itl:PackageFingerprintImageRecord><biom:RecordCategoryCode>14</biom:RecordCategoryCode>" ID(idc)                 \
  "<biom:FingerImpressionImage><nc:BinaryBase64Object>" data "</nc:BinaryBase64Object>"                              \
  "<biom:ImageHorizontalLineLengthPixelQuantity>" w "</biom:ImageHorizontalLineLengthPixelQuantity>"                 \
  "<biom:ImageVerticalLineLengthPixelQuantity>2</biom:ImageVerticalLineLengthPixelQuantity>"                         \
  "<biom:ImageCompressionAlgorithmText>NONE</biom:ImageCompressionAlgorithmText></biom:FingerImpressionImage>"       \
  "</itl:PackageFingerprintImageRecord>\n"
  static const char xml[] =
      PACKAGE_OPEN
      "<biom:ContentRecordQuantity>4</biom:ContentRecordQuantity>" ENTRY("2", "1") ENTRY("14", "0") ENTRY("14", "1")
      ENTRY("9", "AB") "</biom:TransactionContentSummary></biom:Transaction></itl:PackageInformationRecord>\n"
      "<itl:PackageDescriptiveTextRecord><biom:RecordCategoryCode>2</biom:RecordCategoryCode>" ID("2")
      "<itl:UserDefinedDescriptiveDetail><itl:DomainDefinedDescriptiveDetail><int-i:RecordSubject>"
      "<int-i:PersonSexCode>M</int-i:PersonSexCode></int-i:RecordSubject></itl:DomainDefinedDescriptiveDetail>"
      "</itl:UserDefinedDescriptiveDetail></itl:PackageDescriptiveTextRecord>\n"
      IMAGE("0", "2", "YWJjZA==") IMAGE("1", "3", "YWJjZGVm")
      "<itl:PackageMinutiaeRecord><biom:RecordCategoryCode>9</biom:RecordCategoryCode>" ID("AB")
      "</itl:PackageMinutiaeRecord>\n"
      "</itl:NISTBiometricInformationExchangePackage>\n";
#undef ID
#undef ENTRY
#undef IMAGE
  snprintf(path, sizeof path, "%s/links.xml", dir);
  return write_bytes(path, xml, sizeof xml - 1);
}

static int write_latin1(const char *dir) {
  char path[4096], bytes[512];
  size_t n = tagged(bytes, sizeof bytes, 1, "\x1d" "1.002:0502\x1d" "1.003:1\x1f" "1\x1e" "2\x1f" "A\xe9");
  n += tagged(bytes + n, sizeof bytes - n, 2, "\x1d" "2.002:00\x1d" "2.018:caf\xe9");
  snprintf(path, sizeof path, "%s/latin1.an2", dir);
  return write_bytes(path, bytes, n);
}

/* DIR/same_idcs.an2: three Type-14 images whose IDCs "1", "01" and "-3" all reach as 1, of 2x2, 3x2 and 4x2
 * pixels. */
static int write_same_idcs(const char *dir) {
  char path[4096], bytes[1024];
  size_t n = tagged(bytes, sizeof bytes, 1,
                    "\x1d" "1.002:0502\x1d" "1.003:1\x1f" "3\x1e" "14\x1f" "1\x1e" "14\x1f" "01\x1e" "14\x1f" "-3");
  n += tagged(bytes + n, sizeof bytes - n, 14,
              "\x1d" "14.002:1\x1d" "14.006:2\x1d" "14.007:2\x1d" "14.011:NONE\x1d" "14.999:abcd");
  n += tagged(bytes + n, sizeof bytes - n, 14,
              "\x1d" "14.002:01\x1d" "14.006:3\x1d" "14.007:2\x1d" "14.011:NONE\x1d" "14.999:abcdef");
  n += tagged(bytes + n, sizeof bytes - n, 14,
              "\x1d" "14.002:-3\x1d" "14.006:4\x1d" "14.007:2\x1d" "14.011:NONE\x1d" "14.999:abcdefgh");
  snprintf(path, sizeof path, "%s/same_idcs.an2", dir);
  return write_bytes(path, bytes, n);
}

/* DIR/undrawn_idcs.an2: two Type-14 records whose IDCs "1" and "01" both reach as 1; the first holds 3 bytes
 * where its 2x2 picture needs 4 and draws nothing, the second a 2x2 picture. */
static int write_undrawn_idcs(const char *dir) {
  char path[4096], bytes[1024];
  size_t n = tagged(bytes, sizeof bytes, 1, "\x1d" "1.002:0502\x1d" "1.003:1\x1f" "2\x1e" "14\x1f" "1\x1e" "14\x1f" "01");
  n += tagged(bytes + n, sizeof bytes - n, 14,
              "\x1d" "14.002:1\x1d" "14.006:2\x1d" "14.007:2\x1d" "14.011:NONE\x1d" "14.999:abc");
  n += tagged(bytes + n, sizeof bytes - n, 14,
              "\x1d" "14.002:01\x1d" "14.006:2\x1d" "14.007:2\x1d" "14.011:NONE\x1d" "14.999:abcd");
  snprintf(path, sizeof path, "%s/undrawn_idcs.an2", dir);
  return write_bytes(path, bytes, n);
}

/* DIR/long_text.an2: a Type-2 record whose last field holds 6000 letters, so that a dump's last line passes
 * the first 4096 bytes of its output: a disk that fills at 4096 bytes fills inside the last write. */
static int write_long_text(const char *dir) {
  char path[4096], field[6100], bytes[8192];
  int length = snprintf(field, sizeof field, "\x1d" "2.002:00\x1d" "2.030:");
  memset(field + length, 'A', 6000);
  field[length + 6000] = '\0';
  size_t n = tagged(bytes, sizeof bytes, 1, "\x1d" "1.002:0502\x1d" "1.003:1\x1f" "1\x1e" "2\x1f" "00");
  n += tagged(bytes + n, sizeof bytes - n, 2, field);
  snprintf(path, sizeof path, "%s/long_text.an2", dir);
  return write_bytes(path, bytes, n);
}

/* DIR/large_text.an2: a Type-2 record whose last field holds 512 KiB of letters, which a host copies whole,
 * and more than once, as it prints the field. */
static int write_large_text(const char *dir) {
  enum { kLetters = 512 << 10 };
  char path[4096], head[64];
  const int length = snprintf(head, sizeof head, "\x1d" "2.002:00\x1d" "2.030:");
  char *field = malloc((size_t)length + kLetters + 1), *bytes = malloc((size_t)kLetters + 256);
  int failed = !field || !bytes;
  if (!failed) {
    memcpy(field, head, (size_t)length);
    memset(field + length, 'A', kLetters);
    field[length + kLetters] = '\0';
    size_t n = tagged(bytes, 256, 1, "\x1d" "1.002:0502\x1d" "1.003:1\x1f" "1\x1e" "2\x1f" "00");
    n += tagged(bytes + n, (size_t)kLetters + 256 - n, 2, field);
    snprintf(path, sizeof path, "%s/large_text.an2", dir);
    failed = write_bytes(path, bytes, n);
  }
  free(field);
  free(bytes);
  return failed;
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
  if (build(1, path)) return 1;
  return write_idcs(argv[1]) || write_links(argv[1]) || write_latin1(argv[1]) || write_same_idcs(argv[1]) ||
         write_undrawn_idcs(argv[1]) || write_long_text(argv[1]) || write_large_text(argv[1]);
}
