// A host of the next-call sweep: loads the library through dlopen, as the Python and C# hosts do, in a process not
// linked against libjpeg, libpng, OpenJPEG or the C++ runtime, makes one allocation of a call fail (the k-th alone
// or every one from the k-th on), then makes the next two calls (the same call again, and a call of the same kind
// on other data) and compares what they answer, section by section and byte for byte, with what a fresh process
// making the same two calls wrote (the reference).
//
//   next_call_host DIR KIND TEMPERATURE K MODE KEEPS
//
// DIR: the inputs (the next-call inputs of sweep_inputs.h). KIND: "<family> <encoding> <codec>", the family
// render (the picture call), handle (the handle call, its bitmap then read by the picture call), probe (a new record
// whose size the decoder finds), binary, read or export. TEMPERATURE: cold (the process's first call of the kind) or warm (made
// first for another shape: the third picture of the codec drawn or probed, another record's binary field read,
// another transaction read and its records exported). MODE 0: no failure; writes the reference and prints
// "COUNT <allocations of the call>". MODE 1: the K-th allocation fails; 2: it and every one after. KEEPS 1: the
// aligned allocation functions fail leaving errno as it was.
// Each check that fails prints "X <check>: <detail>"; the exit status is 1 then, 0 when all hold.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "failalloc.h"

typedef int32_t (*ReadMemoryFn)(const uint8_t *, int32_t);
typedef int32_t (*TypeFn)(int32_t);
typedef int32_t (*TypeIndexFn)(int32_t, int32_t);
typedef const char *(*TextFn)(int32_t, int32_t);
typedef const char *(*FieldFn)(int32_t, int32_t, int32_t, const char *);
typedef const uint8_t *(*BinaryFn)(int32_t, int32_t);
typedef int32_t (*InsertFn)(int32_t, int32_t, const uint8_t *, int32_t, const char *, int32_t, int32_t, int32_t);
typedef int32_t (*ImageFn)(int32_t, int32_t, int32_t *, int32_t *, uint8_t **);
typedef void *(*HandleFn)(int32_t, int32_t);
typedef const char *(*MessageFn)(void);
typedef int32_t (*SetterFn)(int32_t);

static ReadMemoryFn readFromMemory;
static TypeFn typeExists, numberOfRecords;
static TypeIndexFn idcOfRecord, sizeOfBinary;
static TextFn exported;
static FieldFn field;
static BinaryFn binary;
static InsertFn insert;
static ImageFn image;
static HandleFn handle;
static MessageFn lastError;
static SetterFn reportMode;

static void *Symbol(void *lib, const char *name) {
  void *f = dlsym(lib, name);
  if (!f) {
    fprintf(stderr, "no symbol %s\n", name);
    exit(2);
  }
  return f;
}

// ---- Inputs ----

typedef struct {
  char enc[4], label[16], name[16], file[512];
  int type, idc, width, height, code;
} Entry;

static Entry entries[128];
static int nEntries;
static const char *dir;

static const Entry *At(const char *enc, const char *label) {
  for (int i = 0; i < nEntries; ++i)
    if (strcmp(entries[i].enc, enc) == 0 && strcmp(entries[i].label, label) == 0) return &entries[i];
  fprintf(stderr, "no record %s %s\n", enc, label);
  exit(2);
}

typedef struct {
  uint8_t *data;
  size_t size;
} Buffer;

static Buffer Slurp(const char *path) {
  Buffer b = {NULL, 0};
  FILE *f = fopen(path, "rb");
  if (!f) return b;
  fseek(f, 0, SEEK_END);
  const long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  b.data = malloc(n > 0 ? (size_t)n : 1);
  b.size = fread(b.data, 1, n > 0 ? (size_t)n : 0, f);
  fclose(f);
  return b;
}

static Buffer InputFile(const char *name) {
  char path[600];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  Buffer b = Slurp(path);
  if (!b.data) {
    fprintf(stderr, "no input %s\n", path);
    exit(2);
  }
  return b;
}

// ---- Transcripts: sections of a name and bytes ----

typedef struct {
  char *data;
  size_t size, cap;
} Transcript;

static void Append(Transcript *t, const void *p, size_t n) {
  if (t->size + n > t->cap) {
    t->cap = (t->size + n) * 2 + 256;
    t->data = realloc(t->data, t->cap);
  }
  memcpy(t->data + t->size, p, n);
  t->size += n;
}

static void Section(Transcript *t, const char *name, const void *p, size_t n) {
  char head[128];
  const int h = snprintf(head, sizeof head, "%s\n%zu\n", name, n);
  Append(t, head, (size_t)h);
  if (n) Append(t, p, n);
}

static void Text(Transcript *t, const char *name, const char *text) { Section(t, name, text ? text : "(nil)", text ? strlen(text) : 5); }

static void Number(Transcript *t, const char *name, long long v) {
  char text[32];
  snprintf(text, sizeof text, "%lld", v);
  Text(t, name, text);
}

// The next section of `t` from `*at`: its name and bytes; 0 at the end.
static int NextSection(const Transcript *t, size_t *at, char *name, const char **bytes, size_t *size) {
  if (*at >= t->size) return 0;
  const char *nl = memchr(t->data + *at, '\n', t->size - *at);
  if (!nl) return 0;
  snprintf(name, 128, "%.*s", (int)(nl - (t->data + *at)), t->data + *at);
  *size = strtoull(nl + 1, NULL, 10);
  const char *nl2 = memchr(nl + 1, '\n', (size_t)(t->data + t->size - (nl + 1)));
  if (!nl2) return 0;
  *bytes = nl2 + 1;
  *at = (size_t)(nl2 + 1 - t->data) + *size;
  return 1;
}

static int failures;

static void Fail(const char *check, const char *detail) {
  printf("X %s: %s\n", check, detail);
  fflush(stdout);
  ++failures;
}

static void Shown(char *to, size_t cap, const char *p, size_t n) {
  size_t o = 0;
  for (size_t i = 0; i < n && o + 5 < cap && i < 100; ++i) {
    const unsigned char c = (unsigned char)p[i];
    if (c >= 32 && c < 127)
      to[o++] = (char)c;
    else
      o += (size_t)snprintf(to + o, cap - o, "\\x%02x", c);
  }
  to[o] = 0;
}

// Compares `got` with `want`, section by section; the first three that differ are told. Returns 1 when equal.
static int Compare(const char *check, const Transcript *got, const Transcript *want) {
  size_t a = 0, b = 0;
  char ga[128], wa[128];
  const char *gp, *wp;
  size_t gn, wn;
  long width = 0;
  int differing = 0;
  for (;;) {
    const int g = NextSection(got, &a, ga, &gp, &gn), w = NextSection(want, &b, wa, &wp, &wn);
    char detail[1400];
    if (!g && !w) return differing == 0;
    if (!g || !w || strcmp(ga, wa) != 0) {
      snprintf(detail, sizeof detail, "section \"%s\" where a fresh process has \"%s\"", g ? ga : "(end)", w ? wa : "(end)");
      Fail(check, detail);
      return 0;
    }
    if (strcmp(ga, "width") == 0) width = strtol(gp, NULL, 10);
    if (gn == wn && memcmp(gp, wp, gn) == 0) continue;
    if (strcmp(ga, "pixels") == 0 && gn == wn && width > 0) {  // the three planes: the pixels that differ
      const size_t plane = gn / 3;
      size_t differ = 0, first = 0;
      int most = 0;
      for (size_t i = 0; i < plane; ++i) {
        int by = 0;
        for (int c = 0; c < 3; ++c) {
          const int d = abs((int)(uint8_t)gp[c * plane + i] - (int)(uint8_t)wp[c * plane + i]);
          by = d > by ? d : by;
        }
        if (!by) continue;
        if (!differ++) first = i;
        most = by > most ? by : most;
      }
      snprintf(detail, sizeof detail, "pixels: %zu of %zu differ from a fresh process's, by up to %d, the first at x %ld y %ld",
               differ, plane, most, (long)(first % (size_t)width), (long)(first / (size_t)width));
    } else if (gn > 200 || wn > 200) {  // data: how many bytes differ, and where first
      size_t differ = 0, first = SIZE_MAX;
      for (size_t i = 0; i < gn && i < wn; ++i)
        if (gp[i] != wp[i]) {
          ++differ;
          if (first == SIZE_MAX) first = i;
        }
      snprintf(detail, sizeof detail, "%s: %zu bytes where a fresh process has %zu; %zu bytes differ, the first at %zu",
               ga, gn, wn, differ, first == SIZE_MAX ? (size_t)0 : first);
    } else {
      char gs[512], ws[512];
      Shown(gs, sizeof gs, gp, gn);
      Shown(ws, sizeof ws, wp, wn);
      snprintf(detail, sizeof detail, "%s: \"%s\" where a fresh process has \"%s\"", ga, gs, ws);
    }
    Fail(check, detail);
    if (++differing == 3) return 0;
  }
}

// ---- The kinds ----

static const char *family, *enc, *codec;
static Buffer held, other, third;

// What a call answered, taken without allocating (memory may still be short).
typedef struct {
  int64_t answer;
  char message[400];  // a copy: the library's text changes at its next call
  const uint8_t *data;  // the planes drawn, the binary field, the text exported
  int32_t width, height, type, idc;
} Result;

static const Entry *Data(int which) {
  static const char *const binaries[3] = {"wsq_a", "wsq_c", "jpeg_a"};  // Types 14, 4 and 10
  static const char *const names[3] = {"name_DOE", "name_ROE", "name_POE"};
  if (strcmp(family, "binary") == 0) return At(enc, binaries[which]);
  if (strcmp(family, "export") == 0) return At(enc, names[which]);
  if (strcmp(family, "read") == 0) return NULL;
  char label[16];
  snprintf(label, sizeof label, "%s_%c", codec, 'a' + which);
  return At(enc, label);
}

static Buffer probed[3];  // the data of the probe kinds, read before the failures

// The call of the kind: which 0 on the data of the call that fails (a), 1 the next call's (b), 2 the warm-up's (c).
static Result Do(int which) {
  const Entry *e = Data(which);
  Result r = {0, "", NULL, -1, -1, e ? e->type : 0, e ? e->idc : 0};
  if (strcmp(family, "render") == 0) {
    uint8_t *planes = NULL;
    r.answer = image(e->type, e->idc, &r.width, &r.height, &planes);
    r.data = planes;
  } else if (strcmp(family, "handle") == 0) {
    r.answer = handle(e->type, e->idc) != NULL;
  } else if (strcmp(family, "probe") == 0) {
    // A new record of the picture's data, its size left to the probe (the compressed data's header gives it).
    const int named = strcmp(e->name, "-") != 0;
    const int compressed = named ? strcmp(e->name, "NONE") != 0 : 1;
    r.answer = insert(e->type, -1, probed[which].data, (int32_t)probed[which].size, named ? e->name : NULL, e->code,
                      compressed ? 0 : e->width, compressed ? 0 : e->height);
    r.idc = (int32_t)r.answer;
  } else if (strcmp(family, "binary") == 0) {
    r.data = binary(e->type, e->idc);
    r.answer = r.data != NULL;
  } else if (strcmp(family, "export") == 0) {
    r.data = (const uint8_t *)exported(e->type, e->idc);
    r.answer = r.data != NULL;
  } else {
    const Buffer *b = which == 0 ? &held : which == 1 ? &other : &third;
    r.answer = readFromMemory(b->data, (int32_t)b->size);
  }
  snprintf(r.message, sizeof r.message, "%s", lastError());
  return r;
}

// Every record's fields and binary data.
static void Records(Transcript *t) {
  for (int32_t type = 1; type <= 99; ++type) {
    if (!typeExists(type)) continue;
    const int32_t n = numberOfRecords(type);
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t idc = type == 1 ? 0 : idcOfRecord(type, i);
      char name[64];
      snprintf(name, sizeof name, "Type-%d %d fields", type, idc);
      Text(t, name, exported(type, idc));
      const uint8_t *p = binary(type, idc);
      const int32_t size = sizeOfBinary(type, idc);
      snprintf(name, sizeof name, "Type-%d %d binary field", type, idc);
      Section(t, name, p, p && size > 0 ? (size_t)size : 0);
      if (type == 1) break;
    }
  }
}

// The transcript of a call: its answer and message, what it drew, then what the further queries answer.
static void Describe(Transcript *t, const Result *r) {
  Number(t, "answer", r->answer);
  Text(t, "message", r->message);
  if (strcmp(family, "render") == 0) {
    if (r->answer != 1) return;
    Number(t, "width", r->width);
    Number(t, "height", r->height);
    Section(t, "pixels", r->data, r->data ? 3 * (size_t)r->width * (size_t)r->height : 0);
  } else if (strcmp(family, "handle") == 0) {  // the bitmap of the handle, read through the picture call
    int32_t w = -1, h = -1;
    uint8_t *planes = NULL;
    const int32_t a = image(r->type, r->idc, &w, &h, &planes);
    Number(t, "picture answer", a);
    if (a != 1) return;
    Number(t, "width", w);
    Number(t, "height", h);
    Section(t, "pixels", planes, planes ? 3 * (size_t)w * (size_t)h : 0);
  } else if (strcmp(family, "probe") == 0) {
    if (r->answer > 0) Text(t, "fields", exported(r->type, r->idc));
  } else if (strcmp(family, "binary") == 0) {
    const int32_t n = sizeOfBinary(r->type, r->idc);
    Section(t, "binary field", r->data, r->data && n > 0 ? (size_t)n : 0);
    Number(t, "size", n);
  } else if (strcmp(family, "export") == 0) {
    Text(t, "fields", (const char *)r->data);
    Text(t, "field", field(r->type, r->idc, 30, strcmp(enc, "xml") == 0 ? "NAM_NM2" : NULL));
  } else if (r->answer == 1) {
    Records(t);
  }
}

static void Call(Transcript *t, int which) {
  const Result r = Do(which);
  Describe(t, &r);
}

static int NamesTheFailure(const char *message) {
  return strncmp(message, "Error: internal failure", 23) == 0 || strstr(message, "memory") != NULL;
}

// The length of the part of a transcript the call itself answers (its answer, message and what it drew).
static size_t Primary(const Transcript *t) {
  size_t at = 0, end = 0, size;
  char name[128];
  const char *bytes;
  while (NextSection(t, &at, name, &bytes, &size)) {
    if (strcmp(name, "answer") && strcmp(name, "message") && strcmp(name, "width") && strcmp(name, "height") &&
        strcmp(name, "pixels") && strcmp(name, "binary field") && strcmp(name, "fields"))
      break;
    end = at;
  }
  return end;
}

int main(int argc, char **argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: next_call_host DIR KIND TEMPERATURE K MODE KEEPS\n");
    return 2;
  }
  alarm(60);
  dir = argv[1];
  const char *kind = argv[2];
  const int warm = strcmp(argv[3], "warm") == 0;
  const int64_t k = atoll(argv[4]);
  const int mode = atoi(argv[5]), keeps = atoi(argv[6]);
  static char kindCopy[64];
  snprintf(kindCopy, sizeof kindCopy, "%s", kind);
  family = strtok(kindCopy, " ");
  enc = strtok(NULL, " ");
  codec = strtok(NULL, " ");
  if (!family || !enc) return 2;
  if (!codec) codec = "";

  char path[700];
  snprintf(path, sizeof path, "%s/next_manifest", dir);
  FILE *m = fopen(path, "r");
  if (!m) return 2;
  while (nEntries < 128 && fscanf(m, "%3s %15s %d %d %d %d %15s %d %511s", entries[nEntries].enc, entries[nEntries].label,
                                 &entries[nEntries].type, &entries[nEntries].idc, &entries[nEntries].width,
                                 &entries[nEntries].height, entries[nEntries].name, &entries[nEntries].code,
                                 entries[nEntries].file) == 9)
    ++nEntries;
  fclose(m);
  const int xml = strcmp(enc, "xml") == 0;
  held = InputFile(xml ? "next.xml" : "next.an2");
  other = InputFile(xml ? "other.xml" : "other.an2");
  // A third transaction for a warm read: a real sample.
  snprintf(path, sizeof path, "%s/%s", CORVANE_TESTDATA_DIR, xml ? "xml/Sample-ERR-INT-ITransaction.xml" : "traditional/type-1.an2");
  third = Slurp(path);
  if (!third.data) {
    fprintf(stderr, "sample missing: %s\n", path);
    return 2;
  }

  void *lib = dlopen(CORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  readFromMemory = (ReadMemoryFn)Symbol(lib, "ReadNISTFromMemory");
  typeExists = (TypeFn)Symbol(lib, "CheckIfRecordTypeExists");
  numberOfRecords = (TypeFn)Symbol(lib, "ReadNumberOfRecords");
  idcOfRecord = (TypeIndexFn)Symbol(lib, "ReadIDCofRecord");
  sizeOfBinary = (TypeIndexFn)Symbol(lib, "ReadSizeOfRecordBinaryField");
  exported = (TextFn)Symbol(lib, "ReadRecordExportedTxtFields");
  field = (FieldFn)Symbol(lib, "ReadRecordTxtField");
  binary = (BinaryFn)Symbol(lib, "ReadRecordBinaryField");
  insert = (InsertFn)Symbol(lib, "InsertRecordBinaryFieldFromMemory");
  image = (ImageFn)Symbol(lib, "CreateImageFromRecordBinaryField");
  handle = (HandleFn)Symbol(lib, "CreateHBITMAPfromRecordBinaryField");
  lastError = (MessageFn)Symbol(lib, "ReadCorvaneLastErrorMessage");
  reportMode = (SetterFn)Symbol(lib, "SetCorvaneErrorReportMode");

  if (strcmp(family, "probe") == 0)
    for (int which = 0; which < 3; ++which) probed[which] = Slurp(Data(which)->file);

  // The set-up: warm, the kind's caches made for other data first (another transaction read and its records
  // exported, for the read and the export kinds); then the held transaction, except for a read.
  reportMode(0);
  Transcript scratch = {NULL, 0, 0};
  const int reads = strcmp(family, "read") == 0, exports = strcmp(family, "export") == 0;
  if (warm && (reads || exports)) {
    if (readFromMemory(third.data, (int32_t)third.size) != 1) {
      fprintf(stderr, "the third transaction does not read: %s\n", lastError());
      return 2;
    }
    Records(&scratch);
  }
  if (!reads && readFromMemory(held.data, (int32_t)held.size) != 1) {
    fprintf(stderr, "the held transaction does not read: %s\n", lastError());
    return 2;
  }
  if (warm && !reads && !exports) Call(&scratch, 2);

  failalloc_aligned_keeps_errno(keeps);
  failalloc_arm(mode == 0 ? INT64_MAX : k, mode == 2);
  const Result armed = Do(0);
  failalloc_disarm();
  const int64_t counted = failalloc_count(), failed = failalloc_failed();
  failalloc_aligned_keeps_errno(0);
  Transcript first = {NULL, 0, 0}, retry = {NULL, 0, 0}, next = {NULL, 0, 0};
  Describe(&first, &armed);

  snprintf(path, sizeof path, "%s/ref_%s_%s_%d", dir, kind, argv[3], keeps);
  for (char *c = path + strlen(dir) + 1; *c; ++c)
    if (*c == ' ') *c = '_';
  if (mode == 0) {
    Call(&next, 1);
    FILE *f = fopen(path, "wb");
    if (!f) return 2;
    const uint64_t n = first.size;
    fwrite(&n, sizeof n, 1, f);
    fwrite(first.data, 1, first.size, f);
    fwrite(next.data, 1, next.size, f);
    fclose(f);
    printf("COUNT %lld\n", (long long)counted);
    return 0;
  }
  Buffer r = Slurp(path);
  if (!r.data || r.size < 8) {
    fprintf(stderr, "no reference at %s\n", path);
    return 2;
  }
  uint64_t firstSize;
  memcpy(&firstSize, r.data, sizeof firstSize);
  const Transcript refFirst = {(char *)r.data + 8, firstSize, 0};
  const Transcript refNext = {(char *)r.data + 8 + firstSize, r.size - 8 - firstSize, 0};

  // The call answers as without the failure (and the first of the next two calls is what followed it in the
  // fresh process), or fails naming it: 0 or nil and the message, and the same call is made again.
  printf("the call: %lld \"%.300s\", %lld of %lld allocations failed\n", (long long)armed.answer, armed.message,
         (long long)failed, (long long)counted);
  const size_t primary = Primary(&first), refPrimary = Primary(&refFirst);
  const int asWithout = primary == refPrimary && memcmp(first.data, refFirst.data, primary) == 0;
  char detail[700];
  if (asWithout) {
    Compare("after a call that answered as without the failure", &first, &refFirst);
  } else {
    const char *message = armed.message;
    if (!failed || armed.answer != 0 || !NamesTheFailure(message)) {
      snprintf(detail, sizeof detail, "%lld \"%.300s\" (%lld allocations failed)", (long long)armed.answer, message,
               (long long)failed);
      Fail(failed ? "answer under failure" : "answer without a failure", detail);
      Compare("what it drew", &first, &refFirst);
    }
    Call(&retry, 0);
    Compare("retry", &retry, &refFirst);
  }
  Call(&next, 1);
  Compare("next call", &next, &refNext);
  return failures ? 1 : 0;
}
