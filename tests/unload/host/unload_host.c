// A host that loads the library through dlopen and unloads it again, as plug-in hosts do:
//
//   unload_host threads FILE...   (1) the main thread loads the library, a worker draws every picture of the
//                                 FILEs and waits, the main thread unloads the library, then the worker ends;
//                                 (2) a worker loads, draws, unloads and ends; (3) the main thread loads, draws,
//                                 unloads and ends with pthread_exit, which ends the process with status 0.
//   unload_host reload FILE...    a worker draws under one load, the library is unloaded and loaded again, the
//                                 worker and the main thread draw under the new load, which is unloaded before
//                                 the worker ends.
//   unload_host cycles N WARM FILE...  N cycles of load, draw, unload, drawn in turn by a worker that lives through
//                                 them all and by the main thread; prints "rss WARM LAST", the resident KiB after
//                                 cycle WARM and after the last.
//   unload_host copies FILE...    two copies at once, one loaded by dlopen and one by dlmopen in a namespace of its
//                                 own (as hosts that isolate their plug-ins load them): both draw every picture on
//                                 the main thread and on workers that end, and the process then ends by returning
//                                 from main with both loaded.
//   unload_host fork HOW N SPREAD SMALL FILE...  a worker reads, draws and edits the FILEs again and again under a copy
//                                 loaded as HOW says ("dlopen", or "dlmopen": a second copy, by dlopen, stays idle);
//                                 the main thread forks N children at delays spread over SPREAD microseconds, and
//                                 one more while the worker waits between calls. Each child reads SMALL and draws
//                                 every picture of the FILEs under the worker's copy, then under the idle one, with
//                                 an alarm: it answers as the parent's first drawing did (prints "child K
//                                 answered"), or every call answers its failure with the message that names the
//                                 fork (prints "child K refused"). The child forked between calls must answer.
//   unload_host cancel N SPREAD OUT FILE...  N workers, one after another, each reading, drawing, writing OUT,
//                                 making a failing call (in report mode 1, standard error sent to /dev/null) and
//                                 editing again and again, cancelled at delays spread over SPREAD microseconds; each
//                                 must end cancelled, and the main thread then draws every picture as the first
//                                 drawing did and finds OUT whole and alone in its folder. Standard error stays
//                                 where it is when UNLOAD_HOST_KEEP_STDERR is set (to see a sanitizer's report).
//   unload_host exit HOW DELAY FILE...  a worker draws every picture again and again; once it has drawn them, the
//                                 main thread waits DELAY microseconds, puts "bye" into its buffered output and ends
//                                 the process with status 7 while the worker is inside a call, by returning from main
//                                 (HOW "return") or by calling exit (HOW "exit").
//
// Every load must answer as a fresh library (no message yet, no transaction held) and draw every picture as the
// process's first load did. Prints "drawn COUNT" for each drawing; each check that fails prints "X <check>" and
// the status is then 1. UNLOAD_HOST_LIBRARY, when set, names another build of the library to load.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CORVANE_LIBRARY_PATH
#error "CORVANE_LIBRARY_PATH names the library to load"
#endif

typedef int32_t (*ReadFileFn)(const char *);
typedef int32_t (*TypeFn)(int32_t);
typedef int32_t (*TypeIndexFn)(int32_t, int32_t);
typedef int32_t (*ImageFn)(int32_t, int32_t, int32_t *, int32_t *, uint8_t **);
typedef const char *(*MessageFn)(void);

static char **files;
static int nFiles;
static int failed;
static uint64_t firstSum;  // the pictures of the process's first drawing
static int firstCount = -1;
static int quiet;  // no "drawn" lines

static void Fail(const char *what, const char *detail) {
  printf("X %s: %s\n", what, detail);
  fflush(stdout);
  failed = 1;
}

static const char *LibraryPath(void) {
  const char *path = getenv("UNLOAD_HOST_LIBRARY");
  return path ? path : CORVANE_LIBRARY_PATH;
}

// A copy in the namespace of its own when `isolated`.
static void *LoadCopy(int isolated) {
  void *lib = isolated ? dlmopen(LM_ID_NEWLM, LibraryPath(), RTLD_NOW | RTLD_LOCAL)
                       : dlopen(LibraryPath(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    printf("X dlopen: %s\n", dlerror());
    exit(2);
  }
  MessageFn lastError = (MessageFn)dlsym(lib, "ReadCorvaneLastErrorMessage");
  TypeFn records = (TypeFn)dlsym(lib, "ReadNumberOfRecords");
  if (!lastError || !records) {
    printf("X dlsym\n");
    exit(2);
  }
  // A fresh library has no message and holds no transaction.
  if (strcmp(lastError(), "") != 0) Fail("fresh message", lastError());
  if (records(2) != 0 || strncmp(lastError(), "Error: NIST file is not yet created or read.", 44) != 0)
    Fail("fresh transaction", lastError());
  return lib;
}

static void *Load(void) { return LoadCopy(0); }

static void Unload(void *lib) {
  if (dlclose(lib) != 0) Fail("dlclose", dlerror());
}

// Reads each file and draws every record of the types that have pictures; checks the count and the pixels
// against the first drawing.
static void DrawAll(void *lib) {
  ReadFileFn read = (ReadFileFn)dlsym(lib, "ReadNISTFromFile");
  TypeFn records = (TypeFn)dlsym(lib, "ReadNumberOfRecords");
  TypeFn exists = (TypeFn)dlsym(lib, "CheckIfRecordTypeExists");
  TypeIndexFn idcOf = (TypeIndexFn)dlsym(lib, "ReadIDCofRecord");
  ImageFn image = (ImageFn)dlsym(lib, "CreateImageFromRecordBinaryField");
  MessageFn lastError = (MessageFn)dlsym(lib, "ReadCorvaneLastErrorMessage");
  int count = 0;
  uint64_t sum = 1469598103934665603ull;  // FNV-1a over every picture's size and planes
  for (int f = 0; f < nFiles; ++f) {
    if (read(files[f]) != 1) {
      Fail("read", lastError());
      continue;
    }
    for (int type = 3; type <= 17; ++type) {
      if (type == 11 || type == 12 || !exists(type)) continue;
      for (int i = 1, n = records(type); i <= n; ++i) {
        int32_t width = 0, height = 0;
        uint8_t *planes = NULL;
        if (image(type, idcOf(type, i), &width, &height, &planes) != 1) {
          Fail("render", lastError());
          continue;
        }
        if (width > 0 && height > 0) ++count;
        const size_t bytes = 3 * (size_t)width * (size_t)height;
        const uint8_t size[8] = {(uint8_t)width, (uint8_t)(width >> 8), (uint8_t)height, (uint8_t)(height >> 8),
                                 (uint8_t)type};
        for (size_t k = 0; k < sizeof size; ++k) sum = (sum ^ size[k]) * 1099511628211ull;
        for (size_t k = 0; k < bytes; ++k) sum = (sum ^ planes[k]) * 1099511628211ull;
      }
    }
  }
  if (quiet) return;
  printf("drawn %d\n", count);
  fflush(stdout);
  if (firstCount < 0) {
    firstCount = count;
    firstSum = sum;
  } else if (count != firstCount || sum != firstSum) {
    Fail("pictures", "differ from the first load's");
  }
}

static long ResidentKiB(void) {
  FILE *f = fopen("/proc/self/statm", "r");
  long size = 0, resident = 0;
  if (f) {
    if (fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * 4;
}

// ---- Threads ----

// A worker that draws under the library `lib` (or loads its own when nil), then waits for `go` to go on.
typedef struct {
  void *lib;
  int rounds;  // drawings, each after the main thread says go
  int go, done;
  pthread_mutex_t mutex;
  pthread_cond_t cond;
} Worker;

static void WaitFor(Worker *w, int *flag, int value) {
  pthread_mutex_lock(&w->mutex);
  while (*flag < value) pthread_cond_wait(&w->cond, &w->mutex);
  pthread_mutex_unlock(&w->mutex);
}

static void Raise(Worker *w, int *flag) {
  pthread_mutex_lock(&w->mutex);
  ++*flag;
  pthread_cond_broadcast(&w->cond);
  pthread_mutex_unlock(&w->mutex);
}

static void *DrawingWorker(void *arg) {
  Worker *w = (Worker *)arg;
  for (int round = 1; round <= w->rounds; ++round) {
    WaitFor(w, &w->go, round);
    DrawAll(w->lib);
    Raise(w, &w->done);
  }
  WaitFor(w, &w->go, w->rounds + 1);  // ends only once told
  return NULL;
}

static void *LoadingWorker(void *arg) {
  (void)arg;
  void *lib = Load();
  DrawAll(lib);
  Unload(lib);
  return NULL;
}

static pthread_t Start(void *(*body)(void *), void *arg) {
  pthread_t t;
  if (pthread_create(&t, NULL, body, arg) != 0) {
    printf("X pthread_create\n");
    exit(2);
  }
  return t;
}

static void Join(pthread_t t) { pthread_join(t, NULL); }

static Worker *NewWorker(int rounds) {
  static Worker w;
  memset(&w, 0, sizeof w);
  w.rounds = rounds;
  pthread_mutex_init(&w.mutex, NULL);
  pthread_cond_init(&w.cond, NULL);
  return &w;
}

static int Threads(void) {
  // (1) drawn on a worker, which ends after the unload
  Worker *w = NewWorker(1);
  w->lib = Load();
  pthread_t t = Start(DrawingWorker, w);
  Raise(w, &w->go);
  WaitFor(w, &w->done, 1);
  Unload(w->lib);
  Raise(w, &w->go);
  Join(t);
  // (2) the loading thread itself
  Join(Start(LoadingWorker, NULL));
  // (3) the main thread, whose end runs the thread-end handlers as any other thread's
  void *lib = Load();
  DrawAll(lib);
  Unload(lib);
  fflush(stdout);
  if (failed) return 1;
  pthread_exit(NULL);
}

static int Reload(void) {
  Worker *w = NewWorker(2);
  w->lib = Load();
  pthread_t t = Start(DrawingWorker, w);
  Raise(w, &w->go);
  WaitFor(w, &w->done, 1);
  Unload(w->lib);
  w->lib = Load();
  Raise(w, &w->go);
  WaitFor(w, &w->done, 2);
  DrawAll(w->lib);
  Unload(w->lib);
  Raise(w, &w->go);
  Join(t);
  return failed;
}

// Odd cycles draw on a worker that lives through them all, even ones on the main thread, which loads and unloads.
static int Cycles(int n, int warm) {
  Worker *w = NewWorker((n + 1) / 2);
  pthread_t t = Start(DrawingWorker, w);
  long warmKiB = 0;
  for (int cycle = 1; cycle <= n; ++cycle) {
    void *lib = Load();
    if (cycle % 2) {
      w->lib = lib;
      Raise(w, &w->go);
      WaitFor(w, &w->done, (cycle + 1) / 2);
    } else {
      DrawAll(lib);
    }
    Unload(lib);
    if (cycle == warm) warmKiB = ResidentKiB();
  }
  printf("rss %ld %ld\n", warmKiB, ResidentKiB());
  Raise(w, &w->go);
  Join(t);
  return failed;
}

// ---- Two copies ----

static void *DrawingWithBoth(void *arg) {
  void **copies = (void **)arg;
  DrawAll(copies[0]);
  DrawAll(copies[1]);
  return NULL;
}

static int Copies(void) {
  void *copies[2] = {LoadCopy(0), LoadCopy(1)};
  DrawingWithBoth(copies);
  for (int k = 0; k < 2; ++k) Join(Start(DrawingWithBoth, copies));
  DrawingWithBoth(copies);
  return failed;
}

// ---- A fork or a cancellation during a call ----

typedef int32_t (*VoidFn)(void);
typedef int32_t (*VersionFn)(int32_t, int32_t);
typedef int32_t (*TextEditFn)(int32_t, int32_t, int32_t, const char *, const char *);
typedef int32_t (*DeleteFn)(int32_t, int32_t);
typedef const char *(*TextFn)(int32_t, int32_t, int32_t, const char *);

// A new transaction of each encoding: a Type-2 record inserted, the Type-1 TCN edited, the Type-2 record deleted.
static void EditSome(void *lib) {
  VersionFn version = (VersionFn)dlsym(lib, "SetAnsiNistItlVersion");
  VoidFn create = (VoidFn)dlsym(lib, "CreateNewNISTFile");
  TextEditFn edit = (TextEditFn)dlsym(lib, "InsertRecordTxtField");
  DeleteFn remove = (DeleteFn)dlsym(lib, "DeleteRecord");
  MessageFn lastError = (MessageFn)dlsym(lib, "ReadCorvaneLastErrorMessage");
  for (int xml = 0; xml <= 1; ++xml) {
    version(2011, xml);
    if (create() != 1) Fail("new transaction", lastError());
    const int32_t idc = edit(2, -1, xml ? 5 : 3, NULL, "x");
    if (edit(1, 0, 9, NULL, "TCN1") != 1) Fail("edit", lastError());
    if (remove(2, idc) != 1) Fail("deletion", lastError());
  }
  version(2011, 0);
}

static volatile int drawnOnce, pauseAsked, paused;

static void *WorkingForEver(void *lib) {
  for (;;) {
    DrawAll(lib);
    EditSome(lib);
    drawnOnce = 1;
    while (pauseAsked) paused = 1;
    paused = 0;
  }
  return NULL;
}

// The child's calls under `lib`: 0 when they answer as the parent's first drawing did, 3 when every one answers
// its failure with the fork's message, 1 otherwise (printed).
static int ChildCalls(void *lib, const char *small, const char *which) {
  static const char kForked[] = "Error: this process was forked while another thread was inside a call";
  ReadFileFn read = (ReadFileFn)dlsym(lib, "ReadNISTFromFile");
  TextFn text = (TextFn)dlsym(lib, "ReadRecordTxtField");
  MessageFn lastError = (MessageFn)dlsym(lib, "ReadCorvaneLastErrorMessage");
  const int32_t readSmall = read(small);
  if (readSmall != 1) {
    if (readSmall == 0 && strncmp(lastError(), kForked, sizeof kForked - 1) == 0 && text(1, 0, 2, NULL) == NULL &&
        strncmp(lastError(), kForked, sizeof kForked - 1) == 0)
      return 3;
    printf("X %s read: %d, %s\n", which, readSmall, lastError());
    return 1;
  }
  const char *version = text(1, 0, 2, NULL);
  if (!version || strcmp(lastError(), "OK. No error") != 0) {
    printf("X %s field 1.002: %s\n", which, lastError());
    return 1;
  }
  const int before = failed;
  DrawAll(lib);
  return failed != before ? 1 : 0;
}

static int Fork(const char *how, int n, long spread, const char *small) {
  const int isolated = strcmp(how, "dlmopen") == 0;
  void *idle = isolated ? Load() : NULL;
  void *lib = LoadCopy(isolated);
  DrawAll(lib);  // the first drawing, which every child that answers must match
  if (idle) DrawAll(idle);
  quiet = 1;
  Start(WorkingForEver, lib);
  while (!drawnOnce) usleep(100);
  int answered = 0, refused = 0;
  for (int k = 0; k <= n; ++k) {
    const int between = k == n;  // the last child: forked while the worker waits between calls
    if (between) {
      pauseAsked = 1;
      while (!paused) usleep(50);
    } else {
      usleep((useconds_t)(spread * (k % 7 + 1) / 7));
    }
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      alarm(20);  // a child that waits for ever ends by this signal
      quiet = 0;
      int status = ChildCalls(lib, small, "child");
      if (idle && ChildCalls(idle, small, "idle copy") != 0) status = 1;
      fflush(stdout);
      _exit(status);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
      printf("X fork\n");
      return 1;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      ++answered;
      printf("child %d answered\n", k);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 3 && !between) {
      ++refused;
      printf("child %d refused\n", k);
    } else {
      printf("X child %d: %s %d\n", k, WIFSIGNALED(status) ? "signal" : "status",
             WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
      failed = 1;
    }
  }
  printf("answered %d refused %d\n", answered, refused);
  fflush(stdout);
  _exit(failed);  // the worker is inside a call
}

typedef int32_t (*WriteFileFn)(const char *);

static const char *outFile;

static void *CancelledWorker(void *lib) {
  WriteFileFn write = (WriteFileFn)dlsym(lib, "WriteNISTToFile");
  ReadFileFn read = (ReadFileFn)dlsym(lib, "ReadNISTFromFile");
  TypeIndexFn binary = (TypeIndexFn)dlsym(lib, "ReadSizeOfRecordBinaryField");
  for (;;) {
    DrawAll(lib);
    read(files[0]);
    write(outFile);
    binary(17, 999);  // no such record: its message goes to standard error
    EditSome(lib);
  }
  return NULL;
}

// The bytes of a file; *size is set; null when it cannot be read.
static unsigned char *Slurp(const char *name, long *size) {
  FILE *f = fopen(name, "rb");
  if (!f) return NULL;
  unsigned char *bytes = NULL;
  *size = 0;
  if (fseek(f, 0, SEEK_END) == 0 && (*size = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0 &&
      (bytes = (unsigned char *)malloc((size_t)*size + 1)) != NULL && fread(bytes, 1, (size_t)*size, f) != (size_t)*size) {
    free(bytes);
    bytes = NULL;
  }
  fclose(f);
  return bytes;
}

static int Cancel(int n, long spread, const char *out) {
  outFile = out;
  const int devNull = open("/dev/null", O_WRONLY);
  if (devNull < 0 || (!getenv("UNLOAD_HOST_KEEP_STDERR") && dup2(devNull, 2) < 0)) return 2;
  void *lib = Load();
  DrawAll(lib);
  ReadFileFn read = (ReadFileFn)dlsym(lib, "ReadNISTFromFile");
  WriteFileFn write = (WriteFileFn)dlsym(lib, "WriteNISTToFile");
  long wholeSize = 0;
  unsigned char *whole = NULL;
  if (read(files[0]) != 1 || write(out) != 1 || !(whole = Slurp(out, &wholeSize))) Fail("first write", out);
  for (int k = 0; k < n; ++k) {
    quiet = 1;
    pthread_t t = Start(CancelledWorker, lib);
    usleep((useconds_t)(spread * k / n));
    alarm(20);  // a worker that never ends, or a join that waits for ever
    if (pthread_cancel(t) != 0) Fail("cancel", "refused");
    void *result = NULL;
    pthread_join(t, &result);
    alarm(0);
    if (result != PTHREAD_CANCELED) Fail("worker", "did not end cancelled");
    quiet = 0;
    DrawAll(lib);
    long size = 0;
    unsigned char *now = Slurp(out, &size);
    if (!now || size != wholeSize || memcmp(now, whole, (size_t)size) != 0) Fail("written file", "not whole");
    free(now);
    // The folder holds the written file alone: no temporary file was left.
    const char *slash = strrchr(out, '/');
    char folder[4096];
    snprintf(folder, sizeof folder, "%.*s", slash ? (int)(slash - out) : 1, slash ? out : ".");
    DIR *dir = opendir(folder);
    int entries = 0;
    for (struct dirent *e; dir && (e = readdir(dir));)
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++entries;
    if (dir) closedir(dir);
    if (entries != 1) Fail("folder", "holds more than the written file");
  }
  free(whole);
  Unload(lib);
  return failed;
}

// ---- The process's end during a call ----

static void *DrawingForEver(void *lib) {
  for (;;) {
    DrawAll(lib);
    drawnOnce = 1;
  }
  return NULL;
}

static int ExitDuringCall(const char *how, long delay) {
  setvbuf(stdout, NULL, _IOFBF, 1 << 16);
  quiet = 1;
  Start(DrawingForEver, Load());
  while (!drawnOnce) usleep(100);
  usleep((useconds_t)delay);
  printf("bye\n");  // flushed by the process's end only
  if (strcmp(how, "exit") == 0) exit(7);
  return 7;
}

int main(int argc, char **argv) {
  setvbuf(stdout, NULL, _IOLBF, 0);
  if (argc >= 3 && strcmp(argv[1], "threads") == 0) {
    files = argv + 2;
    nFiles = argc - 2;
    return Threads();
  }
  if (argc >= 3 && strcmp(argv[1], "reload") == 0) {
    files = argv + 2;
    nFiles = argc - 2;
    return Reload();
  }
  if (argc >= 5 && strcmp(argv[1], "cycles") == 0) {
    files = argv + 4;
    nFiles = argc - 4;
    return Cycles(atoi(argv[2]), atoi(argv[3]));
  }
  if (argc >= 3 && strcmp(argv[1], "copies") == 0) {
    files = argv + 2;
    nFiles = argc - 2;
    return Copies();
  }
  if (argc >= 7 && strcmp(argv[1], "fork") == 0) {
    files = argv + 6;
    nFiles = argc - 6;
    return Fork(argv[2], atoi(argv[3]), atol(argv[4]), argv[5]);
  }
  if (argc >= 6 && strcmp(argv[1], "cancel") == 0) {
    files = argv + 5;
    nFiles = argc - 5;
    return Cancel(atoi(argv[2]), atol(argv[3]), argv[4]);
  }
  if (argc >= 5 && strcmp(argv[1], "exit") == 0) {
    files = argv + 4;
    nFiles = argc - 4;
    return ExitDuringCall(argv[2], atol(argv[3]));
  }
  fprintf(stderr, "usage: unload_host threads|reload|copies FILE... | cycles N WARM FILE... | exit HOW DELAY FILE...\n");
  return 2;
}
