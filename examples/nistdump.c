/* nistdump: prints what a transaction holds, through the library's C interface. */
#define _XOPEN_SOURCE 700 /* mkdtemp */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include "corvane.h"

static const int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};

/* Exit statuses; each failure has its own. */
enum {
  kDone = 0,
  kLibraryFailed = 1, /* the library cannot read the transaction, or a call into it fails: its message; or
                       * the built sample's folder cannot be made or removed: the system's reason */
  kBadArguments = 2,  /* usage */
  kNotAFile = 3,      /* the transaction named is a folder */
  kNoImageDir = 4,    /* the image folder cannot be made, or is no folder */
  kImageFailed = 5,   /* an image file could not be written */
  kOutputFailed = 6,  /* standard output is closed, or a write to it failed (a full disk) */
};

/* The Python and C# versions in this folder print the same texts, byte for byte: every message names the
 * program nistdump, whatever it was started as. */
static const char kProgram[] = "nistdump";

static int output_failed(void) {
  fprintf(stderr, "%s: standard output cannot be written\n", kProgram);
  return kOutputFailed;
}

static const char kNoError[] = "OK. No error";

/* Ends the program with the library's message (after what was printed before it) when the last error holds
 * one. A call answers "none" (nil, 0 or -1) both for what is not there and when it fails, memory running short
 * included: the last error tells them apart, "OK. No error" for the first. */
static void stop_if_failed(void) {
  const char *message = ReadCorvaneLastErrorMessage();
  if (strcmp(message, kNoError) == 0) return;
  if (fflush(stdout) != 0 || ferror(stdout)) exit(output_failed());
  fprintf(stderr, "%s\n", message);
  exit(kLibraryFailed);
}

/* The answer of a call whose value for "none" is `none`, once the last error says it did not fail. */
static int checked(int answer, int none) {
  if (answer == none) stop_if_failed();
  return answer;
}

static const void *checked_data(const void *answer) {
  if (!answer) stop_if_failed();
  return answer;
}

/* Each text the library hands out is valid until the next call: every one is printed before the next. */
static void print_text(const char *text) {
  for (const unsigned char *p = (const unsigned char *)(text ? text : ""); *p; ++p) {
    if (*p == 0x1F) fputs("<US>", stdout);
    else if (*p == 0x1E) fputs("<RS>", stdout);
    else if (*p < 0x20) printf("<%02X>", *p);
    else putchar(*p);
  }
}

/* Whether the last error begins with the text formatted. Two answers that mean "not there" come with a
 * message, which is how they are told from a failure: a field number past the last field of its record type
 * (the Type-1 table's length is a setting, 19 to 1025 rows, so the fields are asked for up to the most there
 * can be and the first number refused ends them), and the binary field of a Type-9 record when no image
 * record has its IDC. */
static int last_error_begins(const char *format, int type, int number) {
  char text[128];
  snprintf(text, sizeof text, format, type, number);
  return strncmp(ReadCorvaneLastErrorMessage(), text, strlen(text)) == 0;
}

static int past_last_field(int type, int field) {
  return last_error_begins("Error: Type-%d record field number %d is invalid.\n", type, field);
}

static int no_linked_image(int type, int idc) {
  return type == 9 && last_error_begins("Error: Type-%d record with supplied IDC (Image Designation Character) = %d "
                                        "number was not found in NIST file.\n", type, idc);
}

static void print_fields(int type, int idc, int rows) {
  for (int f = 1; f < rows; ++f) {
    const char *value = ReadRecordTxtField(type, idc, f, NULL);
    if (!value && past_last_field(type, f)) return;
    if (!checked_data(value) || !*value) continue;
    const char *name = checked_data(ReadRecordTxtFieldName(type, idc, f));
    printf("  %d.%03d %-5s ", type, f, name ? name : "");
    print_text(checked_data(ReadRecordTxtField(type, idc, f, NULL)));
    fputs("   (", stdout);
    print_text(checked_data(ReadRecordTxtFieldDescription(type, idc, f, NULL)));
    fputs(")\n", stdout);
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
  int number;          /* -1: named by mnemonic */
  const char *mnemonic;
  const char *value;
};

/* Builds a small transaction through the editing calls: a new transaction (a dated Type-1 record), some
 * Type-1 fields, then a Type-2 record, created by its first field and filled by number and by mnemonic. */
static int build_sample(void) {
  static const struct field type1[] = {{4, "", "CRM"},           {-1, "DAI", "DAI000000"}, {8, "", "ORI000000"},
                                       {-1, "TCN", "TCN-0001"},  {6, "", "4"}};
  static const struct field type2[] = {{-1, "DOB", "19800101"}, {39, "", "F"}, {-1, "AKA", "ROE,JANE\x1e" "DOE,J"}};
  if (CreateNewNISTFile() != 1) return 0;
  for (size_t i = 0; i < sizeof type1 / sizeof type1[0]; ++i)
    if (InsertRecordTxtField(1, 0, type1[i].number, type1[i].mnemonic, type1[i].value) != 1) return 0;
  /* The first Type-2 record of a transaction gets IDC 0; the result is the IDC, so check the last error. */
  const int idc = InsertRecordTxtField(2, -1, 30, "", "DOE,JANE");
  if (strcmp(ReadCorvaneLastErrorMessage(), kNoError) != 0) return 0;
  for (size_t i = 0; i < sizeof type2 / sizeof type2[0]; ++i) {
    InsertRecordTxtField(2, idc, type2[i].number, type2[i].mnemonic, type2[i].value);
    if (strcmp(ReadCorvaneLastErrorMessage(), kNoError) != 0) return 0;
  }
  return 1;
}

/* Builds the sample, writes it to a file in a new temporary folder and reads that file back. A folder that
 * cannot be made ends the program with the system's reason (no call into the library failed): its name is
 * random, so the message names the folder it is made in, and the other versions print the same. */
static int read_built_sample(void) {
  char folder[] = "/tmp/nistdump-XXXXXX";
  if (!build_sample()) return 0;
  if (!mkdtemp(folder)) {
    const int reason = errno;
    if (fflush(stdout) != 0 || ferror(stdout)) exit(output_failed());
    fprintf(stderr, "%s: cannot make a folder in /tmp: %s\n", kProgram, strerror(reason));
    exit(kLibraryFailed);
  }
  char path[64];
  snprintf(path, sizeof path, "%s/sample.an2", folder);
  const int read = WriteNISTToFile(path) == 1 && ReadNISTFromFile(path) == 1;
  /* Neither call allocates. A folder that stays is said before anything else, with the system's reason. */
  remove(path);
  if (rmdir(folder) != 0 && errno != ENOENT) {
    fprintf(stderr, "%s: cannot remove the folder %s: %s\n", kProgram, folder, strerror(errno));
    exit(fflush(stdout) != 0 || ferror(stdout) ? output_failed() : kLibraryFailed);
  }
  return read;
}

/* libpng's own handler prints its message; the caller prints its own, with the system's reason. */
static void png_failed(png_structp png, png_const_charp message) {
  (void)message;
  png_longjmp(png, 1);
}

static void png_warned(png_structp png, png_const_charp message) {
  (void)png;
  (void)message;
}

/* Writes planar RGB pixels as an 8-bit PNG file, grey when the three planes are equal (as they are for
 * grey prints), compressed at zlib's fastest level; 1 on success. */
static int write_png(const char *path, int width, int height, const unsigned char *planes) {
  const size_t n = (size_t)width * (size_t)height;
  const int grey = memcmp(planes, planes + n, n) == 0 && memcmp(planes, planes + 2 * n, n) == 0;
  FILE *f = fopen(path, "wb");
  if (!f) return 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, png_failed, png_warned);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  unsigned char *row = grey ? NULL : malloc((size_t)width * 3);
  int ok = png && info && (grey || row);
  if (ok && setjmp(png_jmpbuf(png))) ok = 0;
  else if (ok) {
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      const unsigned char *line = planes + (size_t)y * (size_t)width;
      if (!grey) {
        for (int x = 0; x < width; ++x) {
          row[3 * x] = line[x];
          row[3 * x + 1] = line[n + (size_t)x];
          row[3 * x + 2] = line[2 * n + (size_t)x];
        }
        line = row;
      }
      png_write_row(png, line);
    }
    png_write_end(png, NULL);
  }
  free(row);
  png_destroy_write_struct(&png, &info);
  const int done = fclose(f) == 0 && ok;
  if (!done) {
    const int reason = errno;
    remove(path); /* no part of a picture is left under its name */
    errno = reason;
  }
  return done;
}

struct idc_place {
  int idc, place;
};

static int by_idc_then_place(const void *a, const void *b) {
  const struct idc_place *x = a, *y = b;
  if (x->idc != y->idc) return x->idc < y->idc ? -1 : 1;
  return x->place < y->place ? -1 : x->place > y->place;
}

/* Sets first[r - 1] to the place of the first record of the type with record r's IDC: the library draws a
 * record by its IDC, so a later record with the same IDC (its text "01" or "-3" where an earlier one has "1")
 * is drawn as that earlier one, and its file would have the same name. 0 when memory runs out. */
static int first_of_idc(int type, int count, int *first) {
  struct idc_place *places = malloc((size_t)count * sizeof *places);
  if (!places) return 0;
  for (int r = 1; r <= count; ++r) places[r - 1] = (struct idc_place){checked(ReadIDCofRecord(type, r), -1), r};
  qsort(places, (size_t)count, sizeof *places, by_idc_then_place);
  for (int i = 0; i < count; ++i)
    first[places[i].place - 1] = i > 0 && places[i].idc == places[i - 1].idc ? first[places[i - 1].place - 1]
                                                                               : places[i].place;
  free(places);
  return 1;
}

/* What became of a record's picture. */
enum { kNoPicture, kWritten, kNotWritten };

/* Writes every record image the library renders as DIR/type<T>_idc<I>.png (a Type-9 record as its overlay),
 * never two under one name; returns the number of files written and counts the records whose file could not
 * be written in *failed. */
static int write_images(const char *dir, int *failed) {
  int written = 0;
  for (size_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i) {
    const int type = kTypes[i];
    if (type < 3 || !checked(CheckIfRecordTypeExists(type), 0)) continue;
    const int count = checked(ReadNumberOfRecords(type), 0);
    if (count < 1) continue;
    int *first = malloc((size_t)count * sizeof *first);
    char *outcome = calloc((size_t)count, 1);
    if (!first || !outcome || !first_of_idc(type, count, first)) {
      fprintf(stderr, "cannot write the Type-%d images: %s\n", type, strerror(ENOMEM));
      free(first);
      free(outcome);
      *failed += count;
      continue;
    }
    for (int r = 1; r <= count; ++r) {
      const int idc = checked(ReadIDCofRecord(type, r), -1);
      int32_t width = 0, height = 0;
      uint8_t *planes = NULL;
      const char *suffix = type == 9 ? "_overlay" : "";
      const int earlier = first[r - 1];
      if (earlier != r) {
        /* The name is the earlier record's: written once, or never when its picture was not. */
        if (outcome[earlier - 1] == kWritten)
          fprintf(stderr, "cannot write %s/type%d_idc%d%s.png again: Type-%d record %d has the IDC of an earlier one\n",
                  dir, type, idc, suffix, type, r);
        else
          fprintf(stderr, "cannot write %s/type%d_idc%d%s.png for Type-%d record %d: it has the IDC of record %d, %s\n",
                  dir, type, idc, suffix, type, r, earlier,
                  outcome[earlier - 1] == kNoPicture ? "which draws no picture" : "whose file could not be written");
        ++*failed;
        continue;
      }
      if (!checked(CreateImageFromRecordBinaryField(type, idc, &width, &height, &planes), 0) || width < 1 || height < 1)
        continue;
      outcome[r - 1] = kNotWritten;
      /* The whole name, however long: the system refuses one that is too long, and the name is never cut. */
      const int length = snprintf(NULL, 0, "%s/type%d_idc%d%s.png", dir, type, idc, suffix);
      char *path = length < 0 ? NULL : malloc((size_t)length + 1);
      if (path) snprintf(path, (size_t)length + 1, "%s/type%d_idc%d%s.png", dir, type, idc, suffix);
      errno = 0;
      if (path && write_png(path, width, height, planes)) {
        printf("image: %s (%dx%d)\n", path, width, height);
        outcome[r - 1] = kWritten;
        ++written;
      } else {
        const int reason = !path ? ENOMEM : errno ? errno : EIO;
        fprintf(stderr, "cannot write %s/type%d_idc%d%s.png: %s\n", dir, type, idc, suffix, strerror(reason));
        ++*failed;
      }
      free(path);
    }
    free(first);
    free(outcome);
  }
  return written;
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


static void usage(FILE *to) {
  fputs("usage: nistdump [-i DIR] TRANSACTION\n"
        "       nistdump            (no transaction: builds a small one, writes it to a file and reads that)\n"
        "       nistdump -h | --help\n"
        "Prints the record types of an ANSI/NIST-ITL transaction with their counts and IDCs,\n"
        "then every record with its fields and the size and kind of its binary data.\n"
        "With -i, every record image is also written to DIR (made when missing) as a PNG file named by\n"
        "type and IDC (the C version only: the Python and C# versions refuse -i).\n"
        "Exit status: 0 done, 1 the transaction cannot be read or a call into the library fails (its message\n"
        "on standard error; the Python and C# versions also when their own memory runs out), 2 wrong arguments,\n"
        "3 the transaction is a folder, 4 DIR cannot be made or is no folder, 5 an image file cannot be written,\n"
        "6 standard output cannot be written (closed, or a full disk).\n",
        to);
}

static int bad_arguments(const char *what, const char *arg) {
  fprintf(stderr, "%s: %s%s%s\n", kProgram, what, arg ? ": " : "", arg ? arg : "");
  usage(stderr);
  return kBadArguments;
}

/* The status, unless what was printed could not all be written. */
static int finish(int status) {
  if (fflush(stdout) != 0 || ferror(stdout)) return output_failed();
  return status;
}

/* Makes the folder and the folders above it that are missing; 1 when it stands as a folder afterwards. */
static int make_folder(const char *dir) {
  char path[4096];
  if (snprintf(path, sizeof path, "%s", dir) >= (int)sizeof path) {
    errno = ENAMETOOLONG;
    return 0;
  }
  for (char *p = path + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    if (mkdir(path, 0777) != 0 && errno != EEXIST) return 0;
    *p = '/';
  }
  if (mkdir(path, 0777) != 0 && errno != EEXIST) return 0;
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return 0;
  }
  return 1;
}

int main(int argc, char **argv) {
  /* A reader that goes away ends the program at once, as it ends any filter (and the other versions). */
  signal(SIGPIPE, SIG_DFL);
  /* A file size limit on standard output fails the write, answered with status 6, rather than ending the
   * program by its signal, as in the other versions. */
  signal(SIGXFSZ, SIG_IGN);
  /* Nothing can be printed; and a file opened later would take its place, and the output with it. */
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) return output_failed();
  const char *image_dir = NULL, *transaction = NULL;
  for (int a = 1; a < argc; ++a) {
    const char *arg = argv[a];
    if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
      usage(stdout);
      return finish(kDone);
    } else if (strcmp(arg, "-i") == 0) {
      if (image_dir) return bad_arguments("-i given twice", NULL);
      if (a + 1 >= argc || !*argv[a + 1]) return bad_arguments("-i needs a folder", NULL);
      image_dir = argv[++a];
    } else if (arg[0] == '-' && arg[1] != '\0') {
      return bad_arguments("unknown option", arg);
    } else if (transaction) {
      return bad_arguments("more than one transaction", arg);
    } else {
      transaction = arg;
    }
  }
  /* The built-in sample has no images: -i without a transaction is a forgotten argument. */
  if (image_dir && !transaction) return bad_arguments("-i DIR needs a transaction after the folder", NULL);

  if (SetCorvaneErrorReportMode(0) != 1) stop_if_failed();
  int read;
  if (!transaction) {
    usage(stdout);
    printf("\nNo transaction given: building a small one, writing it to a file and reading that.\n");
    read = read_built_sample();
  } else {
    struct stat st;
    if (stat(transaction, &st) == 0 && S_ISDIR(st.st_mode)) {
      fprintf(stderr, "%s: %s is a folder, not a transaction file\n", kProgram, transaction);
      return kNotAFile;
    }
    read = ReadNISTFromFile(transaction);
  }
  if (!read) {
    if (fflush(stdout) != 0) return output_failed();
    fprintf(stderr, "%s\n", ReadCorvaneLastErrorMessage());
    return kLibraryFailed;
  }
  if (image_dir && !make_folder(image_dir)) {
    fprintf(stderr, "%s: cannot make the image folder %s: %s\n", kProgram, image_dir, strerror(errno));
    return kNoImageDir;
  }
  const char *last = ReadCorvaneLastErrorMessage();
  if (strcmp(last, kNoError) != 0 && *last) printf("warning while reading: %s\n", last);
  printf("%s\n", transaction ? transaction : "(built through the editing calls)");
  for (size_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i) {
    const int type = kTypes[i];
    if (!checked(CheckIfRecordTypeExists(type), 0)) continue;
    const int count = checked(ReadNumberOfRecords(type), 0);
    printf("Type-%d: %d record%s", type, count, count == 1 ? "" : "s");
    if (type != 1) {
      printf(", IDC");
      for (int r = 1; r <= count; ++r) printf(" %d", checked(ReadIDCofRecord(type, r), -1));
    }
    printf("\n");
  }
  for (size_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i) {
    const int type = kTypes[i];
    if (!checked(CheckIfRecordTypeExists(type), 0)) continue;
    const int count = type == 1 ? 1 : checked(ReadNumberOfRecords(type), 0);
    for (int r = 1; r <= count; ++r) {
      const int idc = type == 1 ? 0 : checked(ReadIDCofRecord(type, r), -1);
      if (type == 1) printf("Type-1 record:\n");
      else printf("Type-%d record, IDC %d:\n", type, idc);
      print_fields(type, idc, table_rows(type));
      if (type > 2) {
        const int size = ReadSizeOfRecordBinaryField(type, idc);
        if (size < 1) { /* none, empty, or for Type 9 no image record with its IDC */
          if (!no_linked_image(type, idc)) stop_if_failed();
          continue;
        }
        const unsigned char *data = checked_data(ReadRecordBinaryField(type, idc));
        if (data) printf("  binary field: %d bytes, %s\n", size, data_kind(data, size));
      }
    }
  }
  if (!image_dir) return finish(kDone);
  int failed = 0;
  printf("%d image files written\n", write_images(image_dir, &failed));
  return finish(failed ? kImageFailed : kDone);
}
