/* A host built against the installed library alone: reads a small transaction, asks for a field, runs the
 * examples of corvane.h, then reads bytes that are no transaction and checks the error it is given. */
#include <corvane.h>
#include <stdio.h>
#include <string.h>

/* A Type-1 and a Type-2 record in the traditional encoding: GS 0x1D, FS 0x1C, US 0x1F, RS 0x1E. */
static const char kTransaction[] =
    "1.001:116\x1d" "1.002:0502\x1d" "1.003:1\x1f" "1\x1e" "2\x1f" "00\x1d" "1.004:CRM\x1d" "1.005:20261213\x1d"
    "1.006:4\x1d" "1.007:DAI000000\x1d" "1.008:ORI000000\x1d" "1.009:TCN-0001\x1c"
    "2.001:33\x1d" "2.002:00\x1d" "2.030:DOE,JANE\x1c";

/* A PNG file of a 7 x 5 grey picture. */
static const uint8_t png[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x07, 0x00, 0x00, 0x00, 0x05, 0x08, 0x00, 0x00, 0x00, 0x00, 0xAC, 0xF1, 0xA9, 0x04, 0x00, 0x00, 0x00,
    0x27, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x60, 0x90, 0xB3, 0x89, 0xAA, 0x98, 0xB6, 0x85, 0x81, 0x4B,
    0xC3, 0x2D, 0xA5, 0x69, 0xC1, 0x3E, 0x06, 0x11, 0xA3, 0x80, 0xBC, 0x9E, 0x55, 0x27, 0xA0, 0xC2, 0x97, 0x18,
    0x20, 0xC2, 0x77, 0x00, 0x06, 0xB7, 0x0F, 0x0B, 0xB6, 0x7A, 0x93, 0x59, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
    0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

static int fail(const char *what) {
  fprintf(stderr, "host: %s (last error: %s)\n", what, ReadCorvaneLastErrorMessage());
  return 1;
}

static int ok(void) { return strcmp(ReadCorvaneLastErrorMessage(), "OK. No error") == 0; }

static int said(const char *message) { return strcmp(ReadCorvaneLastErrorMessage(), message) == 0; }

/* The Type-14 record `idc` holds this width, height and compression name. */
static int type14_is(int32_t idc, const char *hll, const char *vll, const char *compression) {
  const char *fields[] = {hll, vll, compression};
  const int numbers[] = {6, 7, 11};
  for (int i = 0; i < 3; ++i) {
    const char *value = ReadRecordTxtField(14, idc, numbers[i], NULL);
    if (!value || strcmp(value, fields[i]) != 0) {
      fprintf(stderr, "host: 14.%03d of IDC %d reads \"%s\", not \"%s\"\n", numbers[i], (int)idc,
              value ? value : "(nil)", fields[i]);
      return 0;
    }
  }
  return 1;
}

int main(void) {
  SetCorvaneErrorReportMode(0);
  if (ReadNISTFromMemory((const uint8_t *)kTransaction, (int32_t)(sizeof kTransaction - 1)) != 1)
    return fail("the transaction was not read");
  if (ReadNumberOfRecords(2) != 1 || ReadIDCofRecord(2, 1) != 0) return fail("the Type-2 record is missing");
  const char *name = ReadRecordTxtField(2, 0, 30, NULL);
  if (!name || strcmp(name, "DOE,JANE") != 0) return fail("field 2.030 reads wrong");

  /* A type the transaction lacks: CheckIfRecordTypeExists answers quietly, the other calls with an error. */
  static const char kNoType14[] = "Error: Record Type-14 was not found in NIST file.\nUnable to Read Record";
  if (CheckIfRecordTypeExists(14) != 0 || !ok()) return fail("CheckIfRecordTypeExists(14)");
  if (ReadNumberOfRecords(14) != 0 || !said(kNoType14)) return fail("ReadNumberOfRecords(14)");
  if (ReadIDCofRecord(14, 1) != -1 || !said(kNoType14)) return fail("ReadIDCofRecord(14, 1)");
  if (ReadIDCofRecord(2, 2) != -1 || !ok()) return fail("ReadIDCofRecord past the last record");
  /* IDC -1 asks for a new Type-14 record only once the type has one. */
  if (InsertRecordTxtField(14, -1, 20, NULL, "comment") != 0 || !said(kNoType14))
    return fail("a new Type-14 record by its text field");

  /* The examples of InsertRecordBinaryFieldFromMemory in corvane.h. */
  const int32_t n = (int32_t)sizeof png;
  static uint8_t grey[32 * 24];
  int32_t idc = InsertRecordBinaryFieldFromMemory(14, -1, png, n, "PNG", 0, 0, 0);
  if (idc != 1 || !ok() || !type14_is(idc, "0", "0", "PNG")) return fail("PNG data given code 0");
  idc = InsertRecordBinaryFieldFromMemory(14, -1, png, n, "PNG", -1, 0, 0);
  if (idc != 2 || !ok() || !type14_is(idc, "7", "5", "PNG")) return fail("PNG data given code -1");
  idc = InsertRecordBinaryFieldFromMemory(14, -1, grey, 32 * 24, "NONE", -1, 32, 24);
  if (idc != 3 || !ok() || !type14_is(idc, "32", "24", "NONE")) return fail("raw data");
  SetCorvaneTryToDecodeBinaryField(0);
  idc = InsertRecordBinaryFieldFromMemory(14, -1, png, n, "PNG", -1, 7, 5);
  if (idc != 4 || !ok() || !type14_is(idc, "0", "0", "PNG")) return fail("PNG data with probing off");
  /* That edit ended by decoding its result, which set probing back on. */
  idc = InsertRecordBinaryFieldFromMemory(14, -1, png, n, "PNG", -1, 0, 0);
  if (idc != 5 || !ok() || !type14_is(idc, "7", "5", "PNG")) return fail("probing after an edit");
  if (InsertRecordBinaryFieldFromMemory(14, -1, png, n, "PNG?", -1, 0, 0) != 0 ||
      !said("Error: grayscale compression algorithm is unknown"))
    return fail("an unknown compression name");
  /* Now that Type 14 has records, IDC -1 makes a new one. */
  if (InsertRecordTxtField(14, -1, 20, NULL, "comment") != 6 || !ok() || ReadNumberOfRecords(14) != 6)
    return fail("a new Type-14 record by its text field once the type has one");

  if (DeleteRecord(23, 0) != 0 || !said("Error: Record Type-23 was not found in NIST file.\nUnable to Read Record"))
    return fail("DeleteRecord(23, 0)");

  /* A refused edit and a failed read decode nothing: probing stays off. */
  SetCorvaneTryToDecodeBinaryField(0);
  if (InsertRecordTxtField(2, 0, 30, NULL, "A\x1d" "B") != 0) return fail("a value holding GS was taken");
  static const uint8_t junk[] = "no transaction";
  if (ReadNISTFromMemory(junk, (int32_t)sizeof junk) != 0) return fail("junk was read");
  if (strcmp(ReadCorvaneLastErrorMessage(), "Error: file does not contain valid NIST data.") != 0)
    return fail("wrong message for junk");
  if (ReadNumberOfRecords(14) != 6) return fail("a failed read changed the held transaction");
  idc = InsertRecordBinaryFieldFromMemory(14, -1, png, n, "PNG", -1, 7, 5);
  if (idc != 7 || !ok() || !type14_is(idc, "0", "0", "PNG"))
    return fail("probing after a refused edit and a failed read");

  /* XML: IDC -1 makes a record of any type; an item is named by the field's number and the item. */
  SetAnsiNistItlVersion(2011, 1);
  if (CreateNewNISTFile() != 1) return fail("a new XML transaction");
  if (InsertRecordTxtField(2, -1, 30, "NAM_NM1", "SMITH") != 0 || !ok()) return fail("XML item NAM_NM1");
  if (InsertRecordTxtField(2, 0, 30, NULL, "SMITH,JOHN") != 0 ||
      !said("Error: Type-2 record field 30 has no element of its own in the XML encoding; set its items NAM_NM1, "
            "NAM_NM2, NAM_NM3, NAM_NM4, NAM_NM5, NAM_NM6, NAM_NM7 instead.\nUnable to Insert Type2 Record"))
    return fail("XML field 2.030 by number");
  name = ReadRecordTxtField(2, 0, 30, NULL);
  if (!name || strcmp(name, "SMITH, , , , , , ") != 0) return fail("XML field 2.030 reads wrong");
  if (InsertRecordTxtField(14, -1, 20, NULL, "comment") != 1 || !ok() || CheckIfRecordTypeExists(14) != 1)
    return fail("a first XML Type-14 record by its text field");
  puts("host: ok");
  return 0;
}
