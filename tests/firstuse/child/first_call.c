// A host's first call into the library with memory running short: loads the library through dlopen, as the
// Python and C# hosts do, makes the k-th allocation of that call fail (once or from then on), on the loading
// thread or on a new one, and prints what the call answered and what the same call answers once memory is back.
//
//   first_call LIBRARY CALL K LASTING THREAD [TRANSACTION [WARM]]
//
// WARM: a transaction read before the call, unarmed (the library started, the other encoding's state made).
// CALL: read (the transaction, from memory), new_xml / new_traditional (CreateNewNISTFile) or report_mode
// (SetCorvaneErrorReportMode(0), which starts the library too). K 0 fails
// nothing and prints the count of allocations the call made. Output, one line each:
//   armed <answer> <failed allocations> <last error>
//   again <answer> <last error>
// Exit status 0 once both lines are printed; anything else means the process was ended.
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

static ReadFn readFromMemory;
static NewFn createNew;
static VersionFn setVersion;
static MessageFn lastError;
static SetterFn setReportMode;

static const char *call;
static int64_t failAt;
static int lasting;
static uint8_t *data;
static long dataSize;
static char line[2][256];

static int32_t Call(void) {
  if (strcmp(call, "read") == 0) return readFromMemory(data, (int32_t)dataSize);
  if (strcmp(call, "report_mode") == 0) return setReportMode(0);
  return createNew();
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
  const int32_t armed = Call();
  Keep(line[0], lastError());
  const int64_t count = failalloc_count(), failed = failalloc_failed();
  failalloc_disarm();
  if (failAt > 0) printf("armed %d %lld %s\n", armed, (long long)failed, line[0]);
  else printf("armed %d %lld %s\n", armed, (long long)count, line[0]);
  const int32_t again = Call();
  Keep(line[1], lastError());
  printf("again %d %s\n", again, line[1]);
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
  if (strcmp(call, "read") == 0) {
    FILE *f = argc > 6 ? fopen(argv[6], "rb") : NULL;
    if (!f || fseek(f, 0, SEEK_END) != 0 || (dataSize = ftell(f)) <= 0 || fseek(f, 0, SEEK_SET) != 0) return 2;
    data = malloc((size_t)dataSize);
    if (!data || fread(data, 1, (size_t)dataSize, f) != (size_t)dataSize) return 2;
    fclose(f);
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
  if (!readFromMemory || !createNew || !setVersion || !lastError || !setReportMode) return 2;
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
