/* nistdump: prints what a transaction holds, through the library's C interface. */
#define _XOPEN_SOURCE 700 /* mkdtemp */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <png.h>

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
  if (strcmp(ReadCorvaneLastErrorMessage(), "OK. No error") != 0) return 0;
  for (size_t i = 0; i < sizeof type2 / sizeof type2[0]; ++i) {
    InsertRecordTxtField(2, idc, type2[i].number, type2[i].mnemonic, type2[i].value);
    if (strcmp(ReadCorvaneLastErrorMessage(), "OK. No error") != 0) return 0;
  }
  return 1;
}

/* Builds the sample, writes it to a file in a new temporary folder and reads that file back. */
static int read_built_sample(void) {
  char folder[] = "/tmp/nistdump-XXXXXX";
  if (!build_sample() || !mkdtemp(folder)) return 0;
  char path[64];
  snprintf(path, sizeof path, "%s/sample.an2", folder);
  const int read = WriteNISTToFile(path) == 1 && ReadNISTFromFile(path) == 1;
  remove(path);
  rmdir(folder);
  return read;
}

/* Writes planar RGB pixels as an 8-bit PNG file, grey when the three planes are equal (as they are for
 * grey prints), compressed at zlib's fastest level; 1 on success. */
static int write_png(const char *path, int width, int height, const unsigned char *planes) {
  const size_t n = (size_t)width * (size_t)height;
  const int grey = memcmp(planes, planes + n, n) == 0 && memcmp(planes, planes + 2 * n, n) == 0;
  FILE *f = fopen(path, "wb");
  if (!f) return 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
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
  return fclose(f) == 0 && ok;
}

/* Writes every record image the library renders as DIR/type<T>_idc<I>.png (a Type-9 record as its overlay);
 * returns the number of files written. */
static int write_images(const char *dir) {
  int written = 0;
  for (size_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i) {
    const int type = kTypes[i];
    if (type < 3 || !CheckIfRecordTypeExists(type)) continue;
    const int count = ReadNumberOfRecords(type);
    for (int r = 1; r <= count; ++r) {
      const int idc = ReadIDCofRecord(type, r);
      int32_t width = 0, height = 0;
      uint8_t *planes = NULL;
      if (CreateImageFromRecordBinaryField(type, idc, &width, &height, &planes) != 1 || width < 1 || height < 1)
        continue;
      char path[4096];
      snprintf(path, sizeof path, "%s/type%d_idc%d%s.png", dir, type, idc, type == 9 ? "_overlay" : "");
      if (write_png(path, width, height, planes)) {
        printf("image: %s (%dx%d)\n", path, width, height);
        ++written;
      } else {
        fprintf(stderr, "cannot write %s\n", path);
      }
    }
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

int main(int argc, char **argv) {
  SetCorvaneErrorReportMode(0);
  int read;
  const char *image_dir = NULL;
  if (argc >= 3 && strcmp(argv[1], "-i") == 0) {
    image_dir = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 2) {
    printf("usage: %s [-i DIR] TRANSACTION\n", argv[0]);
    printf("With -i, every record image is also written to DIR as a PNG file named by type and IDC.\n");
    printf("Prints the record types of an ANSI/NIST-ITL transaction with their counts and IDCs,\n"
           "then every record with its fields and the size and kind of its binary data.\n\n");
    printf("No transaction given: building a small one, writing it to a file and reading that.\n");
    read = read_built_sample();
  } else {
    read = ReadNISTFromFile(argv[1]);
  }
  if (!read) {
    fprintf(stderr, "%s\n", ReadCorvaneLastErrorMessage());
    return 1;
  }
  const char *last = ReadCorvaneLastErrorMessage();
  if (strcmp(last, "OK. No error") != 0 && *last) printf("warning while reading: %s\n", last);
  printf("%s\n", argc < 2 ? "(built through the editing calls)" : argv[1]);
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
  if (image_dir) printf("%d image files written\n", write_images(image_dir));
  return 0;
}
