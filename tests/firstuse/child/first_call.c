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
// its size read from its header, answering 1 for a record that states the same size). K 0 fails
// nothing and prints the count of allocations the call made. Output, one line each:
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
  const int held = strcmp(call, "render") == 0 || strcmp(call, "probe") == 0;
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
  if (!readFromMemory || !createNew || !setVersion || !lastError || !setReportMode || !image || !binaryField ||
      !binaryFieldSize || !textField || !insert)
    return 2;
  if (held) {
    // The transaction is held, and the record's data copied, before anything is armed.
    if (readFromMemory(data, (int32_t)dataSize) != 1) return 2;
    pictureSize = binaryFieldSize(14, 1);
    const uint8_t *field = binaryField(14, 1);
    if (pictureSize <= 0 || !field || !(picture = malloc((size_t)pictureSize))) return 2;
    memcpy(picture, field, (size_t)pictureSize);
    SizeOf(1, statedSize, sizeof statedSize);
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
  return 0;
}
