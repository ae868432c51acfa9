// A host's first call into the library with memory running short: loads the library through dlopen, as the
// Python and C# hosts do, makes the k-th allocation of that call fail (once or from then on), on the loading
// thread or on a new one, and prints what the call answered and what the same call answers once memory is back.
//
//   first_call LIBRARY CALL K LASTING THREAD [TRANSACTION [WARM]]
//
// WARM: a transaction read before the call, unarmed (the library started, the other encoding's state made).
// CALL: read (the transaction, from memory), new_xml / new_traditional (CreateNewNISTFile), report_mode
// (SetCorvaneErrorReportMode(0), which starts the library too), or, with the transaction read unarmed first,
// render (CreateImageFromRecordBinaryField of its Type-14 record IDC 1, answering 1 only for the picture of
// that record's stated width and height) and probe (that record's data inserted into a new Type-14 record with
// its size read from its header, answering 1 for a record that states the same size); on the record of
// FIRST_CALL_RECORD ("TYPE IDC", 14 1 when unset): text (ReadRecordTxtField of its field 1), export
// (ReadRecordExportedTxtFields), size (ReadSizeOfRecordBinaryField), handle (CreateHBITMAPfromRecordBinaryField),
// edit (InsertRecordTxtField of its field 4), delete (DeleteRecord); and bytes (ReadNISTByteArray), bytes_size
// (ReadSizeOfNISTByteArray) and write (WriteNISTToFile, to a file of the process's own in /tmp, removed after).
// Each answers 1 for what it does without a failure. load: the library's dlopen itself is armed, and "armed"
// answers 1 when it loaded (its message "OK", or dlerror's), "again" the same for a load with memory back. K 0
// fails nothing and prints the count of allocations the call made. Output, one line each:
//   armed <answer> <failed allocations> <last error>
//   again <answer> <last error>
// Exit status 0 once both lines are printed; anything else means the process was ended.
// Environment: FIRST_CALL_LOAD_FIRST, libraries (separated by ':') the host loads through dlopen before the
// library, as a host that has them loaded itself does.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "failalloc.h"

typedef int32_t (*ReadFn)(const uint8_t *, int32_t);
typedef int32_t (*NewFn)(void);
typedef int32_t (*VersionFn)(int32_t, int32_t);
typedef const char *(*MessageFn)(void);
typedef int32_t (*SetterFn)(int32_t);
typedef int32_t (*ImageFn)(int32_t, int32_t, int32_t *, int32_t *, uint8_t **);
typedef const uint8_t *(*BinaryFn)(int32_t, int32_t);
typedef int32_t (*BinarySizeFn)(int32_t, int32_t);
typedef const char *(*TextFn)(int32_t, int32_t, int32_t, const char *);
typedef int32_t (*InsertFn)(int32_t, int32_t, const uint8_t *, int32_t, const char *, int32_t, int32_t, int32_t);
typedef const char *(*ExportFn)(int32_t, int32_t);
typedef void *(*HandleFn)(int32_t, int32_t);
typedef int32_t (*EditFn)(int32_t, int32_t, int32_t, const char *, const char *);
typedef int32_t (*DeleteFn)(int32_t, int32_t);
typedef int32_t (*WriteFn)(const char *);
typedef const uint8_t *(*BytesFn)(void);
typedef int32_t (*BytesSizeFn)(void);

static ReadFn readFromMemory;
static NewFn createNew;
static VersionFn setVersion;
static MessageFn lastError;
static SetterFn setReportMode;
static ImageFn image;
static BinaryFn binaryField;
static BinarySizeFn binaryFieldSize;
static TextFn textField;
static InsertFn insert;
static ExportFn exportText;
static HandleFn handle;
static EditFn edit;
static DeleteFn deleteRecord;
static WriteFn writeFile;
static BytesFn bytes;
static BytesSizeFn bytesSize;

static const char *call;
static int64_t failAt;
static int lasting;
static uint8_t *data;
static long dataSize;
static char line[2][256];
static uint8_t *picture;  // the Type-14 record's data, for the probe
static int32_t pictureSize;
static char statedSize[64];  // its record's width and height, "W H"
static int32_t probed;         // the IDC of the probe's record
static int32_t recordType = 14, recordIdc = 1;  // FIRST_CALL_RECORD
static char output[64];                         // the write's file

// The width and height a Type-14 record states, "W H" (each text is valid until the next call).
static void SizeOf(int32_t idc, char *to, size_t room) {
  char width[32];
  const char *w = textField(14, idc, 6, NULL);
  snprintf(width, sizeof width, "%s", w ? w : "(nil)");
  const char *h = textField(14, idc, 7, NULL);
  snprintf(to, room, "%s %s", width, h ? h : "(nil)");
}

static int32_t Call(void) {
  if (strcmp(call, "read") == 0) return readFromMemory(data, (int32_t)dataSize);
  if (strcmp(call, "report_mode") == 0) return setReportMode(0);
  if (strcmp(call, "render") == 0) {
    int32_t width = -1, height = -1;
    uint8_t *planes = NULL;
    const int32_t answer = image(14, 1, &width, &height, &planes);
    char size[64];
    snprintf(size, sizeof size, "%d %d", (int)width, (int)height);
    return answer == 1 ? (planes && strcmp(size, statedSize) == 0 ? 1 : 2) : answer;
  }
  if (strcmp(call, "probe") == 0) {
    probed = insert(14, -1, picture, pictureSize, "JPEGB", -1, 1, 1);
    return probed > 0 ? 1 : probed;
  }
  if (strcmp(call, "text") == 0) return textField(recordType, recordIdc, 1, NULL) != NULL;
  if (strcmp(call, "export") == 0) return exportText(recordType, recordIdc) != NULL;
  if (strcmp(call, "size") == 0) return binaryFieldSize(recordType, recordIdc) > 0;
  if (strcmp(call, "handle") == 0) return handle(recordType, recordIdc) != NULL;
  if (strcmp(call, "edit") == 0) {
    edit(recordType, recordIdc, 4, "", "EDITED");
    return strcmp(lastError(), "OK. No error") == 0;
  }
  if (strcmp(call, "delete") == 0) return deleteRecord(recordType, recordIdc);
  if (strcmp(call, "bytes") == 0) return bytes() != NULL;
  if (strcmp(call, "bytes_size") == 0) return bytesSize() > 0;
  if (strcmp(call, "write") == 0) return writeFile(output);
  return createNew();
}

// A probe's record is checked once memory is back: 2 when it states another size.
static int32_t Checked(int32_t answer) {
  if (strcmp(call, "probe") != 0 || answer != 1) return answer;
  char size[64];
  SizeOf(probed, size, sizeof size);
  return strcmp(size, statedSize) == 0 ? 1 : 2;
}

// Copies the message without allocating: printing happens once memory is back.
static void Keep(char *to, const char *message) {
  snprintf(to, 256, "%s", message ? message : "(nil)");
  for (char *c = to; *c; ++c)
    if (*c == '\n') *c = '|';
}

static void *Run(void *unused) {
  (void)unused;
  if (failAt > 0) failalloc_arm(failAt, lasting);
  else failalloc_arm(INT64_MAX, 0);
  int32_t armed = Call();
  Keep(line[0], lastError());
  const int64_t count = failalloc_count(), failed = failalloc_failed();
  failalloc_disarm();
  armed = Checked(armed);
  if (failAt > 0) printf("armed %d %lld %s\n", armed, (long long)failed, line[0]);
  else printf("armed %d %lld %s\n", armed, (long long)count, line[0]);
  const int32_t again = Call();
  Keep(line[1], lastError());
  const int32_t checked = Checked(again);
  printf("again %d %s\n", checked, line[1]);
  fflush(stdout);
  return NULL;
}

int main(int argc, char **argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: first_call LIBRARY CALL K LASTING THREAD [TRANSACTION]\n");
    return 2;
  }
  call = argv[2];
  failAt = atoll(argv[3]);
  lasting = atoi(argv[4]);
  static const char *const kHeld[] = {"render", "probe", "text", "export", "size", "handle", "edit", "delete", "bytes",
                                       "bytes_size", "write"};
  int held = 0;
  for (size_t i = 0; i < sizeof kHeld / sizeof kHeld[0]; ++i) held |= strcmp(call, kHeld[i]) == 0;
  const char *record = getenv("FIRST_CALL_RECORD");
  if (record && sscanf(record, "%d %d", &recordType, &recordIdc) != 2) return 2;
  snprintf(output, sizeof output, "/tmp/first_call_%ld.out", (long)getpid());
  if (strcmp(call, "read") == 0 || held) {
    FILE *f = argc > 6 ? fopen(argv[6], "rb") : NULL;
    if (!f || fseek(f, 0, SEEK_END) != 0 || (dataSize = ftell(f)) <= 0 || fseek(f, 0, SEEK_SET) != 0) return 2;
    data = malloc((size_t)dataSize);
    if (!data || fread(data, 1, (size_t)dataSize, f) != (size_t)dataSize) return 2;
    fclose(f);
  }
  const char *first = getenv("FIRST_CALL_LOAD_FIRST");
  while (first && *first) {
    char name[256];
    const size_t length = strcspn(first, ":");
    if (length >= sizeof name) return 2;
    memcpy(name, first, length);
    name[length] = '\0';
    if (length && !dlopen(name, RTLD_NOW | RTLD_GLOBAL)) {
      fprintf(stderr, "%s\n", dlerror());
      return 2;
    }
    first += length + (first[length] == ':');
  }
  // The load itself, armed: whether dlopen answered, then the same load with memory back.
  if (strcmp(call, "load") == 0) {
    failalloc_arm(failAt > 0 ? failAt : INT64_MAX, failAt > 0 && lasting);
    void *loaded = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const int64_t count = failalloc_count(), failed = failalloc_failed();
    failalloc_disarm();
    Keep(line[0], loaded ? "OK" : dlerror());
    printf("armed %d %lld %s\n", loaded != NULL, (long long)(failAt > 0 ? failed : count), line[0]);
    if (!loaded) loaded = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    Keep(line[1], loaded ? "OK" : dlerror());
    printf("again %d %s\n", loaded != NULL, line[1]);
    fflush(stdout);
    return 0;
  }
  void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  readFromMemory = (ReadFn)dlsym(library, "ReadNISTFromMemory");
  createNew = (NewFn)dlsym(library, "CreateNewNISTFile");
  setVersion = (VersionFn)dlsym(library, "SetAnsiNistItlVersion");
  lastError = (MessageFn)dlsym(library, "ReadCorvaneLastErrorMessage");
  setReportMode = (SetterFn)dlsym(library, "SetCorvaneErrorReportMode");
  image = (ImageFn)dlsym(library, "CreateImageFromRecordBinaryField");
  binaryField = (BinaryFn)dlsym(library, "ReadRecordBinaryField");
  binaryFieldSize = (BinarySizeFn)dlsym(library, "ReadSizeOfRecordBinaryField");
  textField = (TextFn)dlsym(library, "ReadRecordTxtField");
  insert = (InsertFn)dlsym(library, "InsertRecordBinaryFieldFromMemory");
  exportText = (ExportFn)dlsym(library, "ReadRecordExportedTxtFields");
  handle = (HandleFn)dlsym(library, "CreateHBITMAPfromRecordBinaryField");
  edit = (EditFn)dlsym(library, "InsertRecordTxtField");
  deleteRecord = (DeleteFn)dlsym(library, "DeleteRecord");
  writeFile = (WriteFn)dlsym(library, "WriteNISTToFile");
  bytes = (BytesFn)dlsym(library, "ReadNISTByteArray");
  bytesSize = (BytesSizeFn)dlsym(library, "ReadSizeOfNISTByteArray");
  if (!readFromMemory || !createNew || !setVersion || !lastError || !setReportMode || !image || !binaryField ||
      !binaryFieldSize || !textField || !insert || !exportText || !handle || !edit || !deleteRecord || !writeFile ||
      !bytes || !bytesSize)
    return 2;
  if (held) {
    // The transaction is held, and the picture's data copied, before anything is armed.
    if (readFromMemory(data, (int32_t)dataSize) != 1) return 2;
    if (strcmp(call, "render") == 0 || strcmp(call, "probe") == 0) {
      pictureSize = binaryFieldSize(14, 1);
      const uint8_t *field = binaryField(14, 1);
      if (pictureSize <= 0 || !field || !(picture = malloc((size_t)pictureSize))) return 2;
      memcpy(picture, field, (size_t)pictureSize);
      SizeOf(1, statedSize, sizeof statedSize);
    }
  }
  // The encoding of the new transaction is chosen before the library starts, as a host does first.
  if (strcmp(call, "new_xml") == 0) setVersion(2011, 1);
  if (argc > 7) {
    FILE *f = fopen(argv[7], "rb");
    static uint8_t warm[1 << 16];
    const size_t n = f ? fread(warm, 1, sizeof warm, f) : 0;
    if (f) fclose(f);
    if (n == 0 || n == sizeof warm || readFromMemory(warm, (int32_t)n) != 1) return 2;
  }
  if (atoi(argv[5])) {
    pthread_t thread;
    if (pthread_create(&thread, NULL, Run, NULL) != 0 || pthread_join(thread, NULL) != 0) return 2;
  } else {
    Run(NULL);
  }
  remove(output);
  return 0;
}
