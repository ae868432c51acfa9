/* NIST Special Database headers as NISTCOM lists, lossless Huffman tables, file helpers and the UTF-16
 * conversion of the codec layer (its buffer's life: docs/life.md). */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codec_util.h"

/* ---- IHead headers ---- */

/* A NUL-terminated copy of a fixed-size header text. */
static void header_text(char *out, const char *field, size_t size) {
  /* out must hold size + 1 bytes. The header fields are fixed-width and need not end in a NUL, so
     all size bytes are copied and then terminated. */
  memcpy(out, field, size);
  out[size] = '\0';
}

/* The n-th blank-separated word of text (0-based), cut to size - 1 characters; empty when absent. */
static void word(char *out, size_t size, const char *text, int n) {
  const char *p = text;
  /* Each pass skips leading blanks and measures one word, and n counts down once per word. For "
     f0001 M x" with n = 1, the first pass steps over "f0001" and the second copies "M". Running
     off the end gives len 0, which returns an empty result. */
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    size_t len = strcspn(p, " \t");
    if (n-- == 0 || len == 0) {
      /* size must be at least 1, since the cut keeps room for the terminating NUL. */
      if (len >= size) len = size - 1;
      memcpy(out, p, len);
      out[len] = '\0';
      return;
    }
    p += len;
  }
}

/* Decimal digits at *p, clamped to INT_MAX; -1 when there are none. */
static int digits(const char **p) {
  if (**p < '0' || **p > '9') return -1;
  long v = 0;
  while (**p >= '0' && **p <= '9') {
    /* Once v reaches INT_MAX it stops growing, so later digits are consumed without changing it.
       *p is left at the first non-digit, e.g. at the '.' of "123.pct". */
    if (v < INT_MAX) v = v * 10 + (**p - '0');
    ++*p;
  }
  return v > INT_MAX ? INT_MAX : (int)v;
}

/* Sequence number and NCIC class of databases 9, 10 and 14: skip `lead` characters, read the number and
 * its '.', skip the rest of that word and two more, and take the next word. */
static int seq_and_ncic(const char *id, int lead, int *seq, char *ncic, size_t size) {
  /* Returns -1 when id is shorter than lead, when no digits follow the skipped characters, when
     the digits are not followed by '.', or when the word taken from that '.' onward is empty. */
  if ((int)strlen(id) < lead) return -1;
  const char *p = id + lead;
  if ((*seq = digits(&p)) < 0 || *p != '.') return -1;
  word(ncic, size, p, 3);
  return ncic[0] ? 0 : -1;
}

int get_class_from_ncic_class_string(const char *ncic_str, int seq_num, char *oclass) {
  const char *s = ncic_str;
  /* An "ac" prefix is dropped together with the one character after it, when there is one, so what
     follows is read as if unprefixed. */
  if (strncmp(s, "ac", 2) == 0) {
    s += 2;
    if (*s) ++s;
  }
  if (strncmp(s, "aa", 2) == 0) {
    *oclass = 'A';
  } else if (strncmp(s, "sr", 2) == 0) {
    *oclass = 'S';
  } else if (strncmp(s, "tt", 2) == 0) {
    *oclass = 'T';
  } else if (*s == 'c' || *s == 'd' || *s == 'p' || *s == 'x') {
    *oclass = 'W';
  } else {
    /* Anything other than the class letters must start with a ridge count of 1 to 99. Otherwise
       the result is -2 and *oclass is not set. */
    const char *p = s;
    int ridge = digits(&p);
    if (ridge < 1 || ridge > 99) {
      fprintf(stderr, "ERROR : get_class_from_ncic_class_string : ");
      fprintf(stderr, "invalid ridge count (%d) from ncic string\n", ridge);
      return -2;
    }
    /* The last decimal digit of the sequence number picks the finger, and 1 to 5 count as right.
       The letter is 'R' when right with a count below 50, or not right with 50 or more. Seq 12
       with "07" gives 'R', seq 17 with "07" gives 'L', and seq 17 with "57" gives 'R'. */
    int finger = seq_num % 10;
    int right = finger >= 1 && finger <= 5;
    *oclass = ((right && ridge < 50) || (!right && ridge >= 50)) ? 'R' : 'L';
  }
  return 0;
}

int get_sd_class(const IHEAD *ihead, int sd_id, char *oclass) {
  char id[IHEAD_BUFSIZE + 1], ncic[IHEAD_BUFSIZE + 1], w[IHEAD_BUFSIZE + 1];
  int seq = 0;
  header_text(id, ihead->id, IHEAD_BUFSIZE);
  switch (sd_id) {
    case 4:
      /* Database 4 takes the first letter of the second word of the identification text; there is
         -2 when there is no second word. */
      word(w, sizeof w, id, 1);
      if (!w[0]) {
        fprintf(stderr, "ERROR : get_sd_class : getting class");
        fprintf(stderr, "letter for Special Database 4\n");
        return -2;
      }
      *oclass = w[0];
      return 0;
    case 10:
      /* Databases 10 and 9 or 14 differ only in the characters skipped before the sequence number
         (2 and 1). They fail with -3 and -4. Any other id gives -5 before anything is parsed. */
      if (seq_and_ncic(id, 2, &seq, ncic, sizeof ncic)) {
        fprintf(stderr, "ERROR : get_sd_class : getting seqnum and ");
        fprintf(stderr, "ncic classes for Special Database 10\n");
        return -3;
      }
      break;
    case 9:
    case 14:
      if (seq_and_ncic(id, 1, &seq, ncic, sizeof ncic)) {
        fprintf(stderr, "ERROR : get_sd_class : getting seqnum and ");
        fprintf(stderr, "ncic classes for Special Database 9 or 14\n");
        return -4;
      }
      break;
    default:
      fprintf(stderr, "ERROR : get_sd_class : Invalid");
      fprintf(stderr, "database id number (%d)\n", sd_id);
      return -5;
  }
  /* Reached only for 9, 10 and 14 with seq and ncic filled. Its result, including its -2, is
     returned as is. */
  return get_class_from_ncic_class_string(ncic, seq, oclass);
}

/* Builds a list from name/value pairs (a null value for an attribute without one). */
static int make_list(NISTCOM **onistcom, const char *const *pairs, int n) {
  NISTCOM *list;
  /* pairs holds 2 * n pointers. *onistcom is written only when every pair was added. After a
     failed update the list is freed and that code returned, so on any failure *onistcom is
     untouched. */
  int ret = allocfet_ret(&list, n);
  if (ret) return ret;
  for (int i = 0; i < n; ++i)
    if ((ret = updatefet_ret(pairs[2 * i], pairs[2 * i + 1], list))) {
      freefet(list);
      return ret;
    }
  *onistcom = list;
  return 0;
}

/* HISTORY: the identification text (blanks as underscores when asked) and the parent file, joined by a blank. */
static void history(char *out, size_t size, const IHEAD *ihead, int underscores) {
  char id[IHEAD_BUFSIZE + 1], parent[IHEAD_BUFSIZE + 1];
  header_text(id, ihead->id, IHEAD_BUFSIZE);
  header_text(parent, ihead->parent, IHEAD_BUFSIZE);
  size_t n = strlen(id);
  while (n > 0 && (id[n - 1] == ' ' || id[n - 1] == '\t')) id[--n] = '\0';
  if (underscores)
    for (char *p = id; *p; ++p)
      if (*p == ' ' || *p == '\t') *p = '_';
  char first_parent[IHEAD_BUFSIZE + 1];
  word(first_parent, sizeof first_parent, parent, 0);
  /* hst buffers of 2 * IHEAD_BUFSIZE + 2 bytes fit both 80-character texts, the blank and the NUL,
     so nothing is cut here. */
  snprintf(out, size, "%s %s", id, first_parent);
}

int sd4_ihead_to_nistcom(NISTCOM **onistcom, const IHEAD *ihead) {
  char id[IHEAD_BUFSIZE + 1], hst[2 * IHEAD_BUFSIZE + 2], cls[2] = {0, 0}, sex[IHEAD_BUFSIZE + 1];
  header_text(id, ihead->id, IHEAD_BUFSIZE);
  /* The class is found first; if it fails, its code is returned and no list is built. */
  int ret = get_sd_class(ihead, 4, &cls[0]);
  if (ret) return ret;
  history(hst, sizeof hst, ihead, 0);
  word(sex, sizeof sex, id, 2);
  /* The count given with NCM_HEADER equals the number of pairs passed to make_list, and the two
     must change together. An absent third word leaves SEX without a value. */
  const char *pairs[] = {NCM_HEADER, "5", "SD_ID", "4", "HISTORY", hst, "FING_CLASS", cls, "SEX", sex[0] ? sex : NULL};
  return make_list(onistcom, pairs, 5);
}

int sd9_10_14_ihead_to_nistcom(NISTCOM **onistcom, const IHEAD *ihead, int sd_id) {
  char id[IHEAD_BUFSIZE + 1], hst[2 * IHEAD_BUFSIZE + 2], cls[2] = {0, 0}, sex[IHEAD_BUFSIZE + 1],
      scan[IHEAD_BUFSIZE + 1], sd[16], ppi[IHEAD_SHORT_CHARS + 1];
  header_text(id, ihead->id, IHEAD_BUFSIZE);
  int ret = get_sd_class(ihead, sd_id, &cls[0]);
  if (ret) return ret;
  history(hst, sizeof hst, ihead, 1);
  /* Unlike database 4, sex is the second word and scan type the third, and the history uses
     underscores. */
  word(sex, sizeof sex, id, 1);
  word(scan, sizeof scan, id, 2);
  snprintf(sd, sizeof sd, "%d", sd_id);
  header_text(ppi, ihead->density, IHEAD_SHORT_CHARS);
  {
    char trimmed[IHEAD_SHORT_CHARS + 1];
    /* The density field is cut to its first word, dropping blank padding. An empty result leaves
       NCM_PPI without a value. */
    word(trimmed, sizeof trimmed, ppi, 0);
    strcpy(ppi, trimmed);
  }
  const char *sex_v = sex[0] ? sex : NULL, *scan_v = scan[0] ? scan : NULL;
  /* Only database 14 gets the seventh attribute NCM_PPI; 9 and 10 get six. */
  if (sd_id == 14) {
    const char *pairs[] = {NCM_HEADER, "7",    "SD_ID", sd,    "HISTORY", hst,    "FING_CLASS",
                           cls,        "SEX", sex_v,   "SCAN_TYPE", scan_v, NCM_PPI, ppi[0] ? ppi : NULL};
    return make_list(onistcom, pairs, 7);
  }
  const char *pairs[] = {NCM_HEADER, "6", "SD_ID", sd, "HISTORY", hst, "FING_CLASS", cls, "SEX", sex_v, "SCAN_TYPE", scan_v};
  return make_list(onistcom, pairs, 6);
}

int sd18_ihead_to_nistcom(NISTCOM **onistcom, const IHEAD *ihead) {
  char id[IHEAD_BUFSIZE + 1], hst[2 * IHEAD_BUFSIZE + 2], sex[IHEAD_BUFSIZE + 1], age[IHEAD_BUFSIZE + 1],
      pos[IHEAD_BUFSIZE + 1];
  header_text(id, ihead->id, IHEAD_BUFSIZE);
  history(hst, sizeof hst, ihead, 1);
  /* Database 18 has no class. Sex, age and face position are the second to fourth words, each left
     without a value when absent. */
  word(sex, sizeof sex, id, 1);
  word(age, sizeof age, id, 2);
  word(pos, sizeof pos, id, 3);
  const char *pairs[] = {NCM_HEADER, "6", "SD_ID", "18", "HISTORY", hst, "SEX", sex[0] ? sex : NULL,
                         "AGE", age[0] ? age : NULL, "FACE_POS", pos[0] ? pos : NULL};
  return make_list(onistcom, pairs, 6);
}

int sd_ihead_to_nistcom(NISTCOM **onistcom, const IHEAD *ihead, int sd_id) {
  switch (sd_id) {
    case 4:
      return sd4_ihead_to_nistcom(onistcom, ihead);
    case 9:
    case 10:
    case 14:
      return sd9_10_14_ihead_to_nistcom(onistcom, ihead, sd_id);
    case 18:
      return sd18_ihead_to_nistcom(onistcom, ihead);
    default:
      fprintf(stderr, "ERROR : sd_ihead_to_nistcom : invalid database id = %d\n", sd_id);
      fprintf(stderr, "        expecting SD 4,9,10,14, or 18\n");
      return -2;
  }
}

/* ---- Lossless Huffman tables ---- */

#define LJPEG_SYMBOLS (LJPEG_CATEGORIES) /* 16 categories and the reserved code point */
#define LJPEG_RESERVED (LJPEG_SYMBOLS - 1)
#define MAX_CODE_SIZE 32

/* The non-zero frequency smallest of all but `skip`, the highest-numbered among equals; -1 if none. */
static int least_freq(const long *freq, int skip) {
  int best = -1;
  for (int i = 0; i < LJPEG_SYMBOLS; ++i)
    if (i != skip && freq[i] != 0 && (best < 0 || freq[i] <= freq[best])) best = i;
  return best;
}

/* Code sizes by the procedure of ISO/IEC 10918-1 Annex K (K.1), then counts per size limited to 16 bits
 * (K.3), values ordered by size, and canonical codes. */
static int build_table(HUF_TABLE *t) {
  long freq[LJPEG_SYMBOLS];
  int codesize[LJPEG_SYMBOLS], others[LJPEG_SYMBOLS], count[MAX_CODE_SIZE + 1] = {0};
  for (int i = 0; i < LJPEG_SYMBOLS; ++i) {
    /* The reserved point always counts once, so it is always merged into the tree. Negative
       frequencies count as zero. */
    freq[i] = i == LJPEG_RESERVED ? 1 : (t->freq[i] < 0 ? 0 : t->freq[i]);
    codesize[i] = 0;
    others[i] = -1;
  }
  for (;;) {
    /* Each pass merges the two least frequent symbols into v1. It adds one bit to every symbol on
       each chain through others, then links v2's chain after v1's. The loop ends when one nonzero
       frequency is left. */
    int v1 = least_freq(freq, -1);
    int v2 = least_freq(freq, v1);
    if (v2 < 0) break;
    freq[v1] += freq[v2];
    freq[v2] = 0;
    for (++codesize[v1]; others[v1] >= 0; ++codesize[v1]) v1 = others[v1];
    others[v1] = v2;
    for (++codesize[v2]; others[v2] >= 0; ++codesize[v2]) v2 = others[v2];
  }
  int too_long = 0;
  for (int i = 0; i < LJPEG_RESERVED; ++i)
    if (codesize[i]) {
      /* A size above 32 bits has no slot in count[], so it fails with -1. */
      if (codesize[i] > MAX_CODE_SIZE) return -1;
      ++count[codesize[i]];
      if (codesize[i] > MAX_HUFFBITS) too_long = 1;
    }
  /* The reserved size is counted only when some category exceeds MAX_HUFFBITS, so that it can be
     folded too. Each fold removes two codes of length i and puts one at i - 1. It also turns one
     shorter code of length j into two of length j + 1. There is -1 when no shorter code exists. */
  if (too_long) {
    ++count[codesize[LJPEG_RESERVED]];
    for (int i = MAX_CODE_SIZE; i > MAX_HUFFBITS; --i)
      while (count[i] > 0) {
        int j = i - 2;
        while (j > 0 && count[j] == 0) --j;
        if (j == 0) return -1;
        count[i] -= 2;
        count[i - 1] += 1;
        count[j + 1] += 2;
        count[j] -= 1;
      }
    int i = MAX_HUFFBITS;
    while (count[i] == 0) --i;
    /* The last code of the longest remaining length is dropped, which is the all-ones code in the
       canonical order. */
    --count[i];
  }
  /* Values by code size, then category. */
  int k = 0;
  /* t->values gets at most 16 categories, ordered by unfolded size and then by number. The
     reserved point is never listed. */
  for (int size = 1; size <= MAX_CODE_SIZE; ++size)
    for (int i = 0; i < LJPEG_RESERVED; ++i)
      if (codesize[i] == size) t->values[k++] = (unsigned char)i;
  for (int size = 1; size <= MAX_HUFFBITS; ++size) t->bits[size - 1] = (unsigned char)count[size];
  /* Canonical codes assigned to the values in order; sizes after the limit follow the counts. */
  for (int i = 0; i < LJPEG_SYMBOLS; ++i) t->codesize[i] = t->code[i] = 0;
  int code = 0;
  k = 0;
  /* Example: frequencies 4, 2 and 1 for categories 0 to 2, plus the reserved 1, give sizes 1, 2, 3
     and 3. The reserved size is not counted, so there is one code each of 1, 2 and 3 bits: 0, 10
     and 110, with 111 unused. */
  for (int size = 1; size <= MAX_HUFFBITS; ++size) {
    for (int n = 0; n < count[size]; ++n, ++k) {
      /* Sizes here come from the counts, not from the computed sizes. After folding, each category
         gets the length at its rank in t->values. Categories without a code keep size 0. */
      t->codesize[t->values[k]] = size;
      t->code[t->values[k]] = code++;
    }
    code <<= 1;
  }
  return 0;
}

int gen_huff_tables(HUF_TABLE **huf_table, int num_tables) {
  for (int i = 0; i < num_tables; ++i) {
    HUF_TABLE *t = huf_table[i];
    /* A failure returns at once. Earlier tables stay built with def set, and this table's def is
       left unchanged. */
    if (!t || !t->freq) {
      fprintf(stderr, "ERROR : gen_huff_tables : table %d has no category frequencies\n", i);
      return -2;
    }
    t->table_id = (unsigned char)(LJPEG_TABLE_BASE + i);
    /* Arrays already present are reused and overwritten. After an allocation failure, any arrays
       that were allocated stay on the table for free_HUFF_TABLE. */
    if (!t->bits) t->bits = (unsigned char *)calloc(MAX_HUFFBITS, 1);
    if (!t->values) t->values = (unsigned char *)calloc(MAX_HUFFCOUNTS_JPEGL + 1, 1);
    if (!t->codesize) t->codesize = (int *)calloc(LJPEG_SYMBOLS, sizeof(int));
    if (!t->code) t->code = (int *)calloc(LJPEG_SYMBOLS, sizeof(int));
    if (!t->bits || !t->values || !t->codesize || !t->code) {
      fprintf(stderr, "ERROR : gen_huff_tables : calloc : huffman table %d\n", i);
      return -3;
    }
    if (build_table(t)) {
      fprintf(stderr, "ERROR : gen_huff_tables : code sizes of table %d too long\n", i);
      return -4;
    }
    t->def = 1;
  }
  return 0;
}

void free_HUFF_TABLE(HUF_TABLE *huf_table) {
  /* A null table is accepted. Every array, freq included, is freed with the table, so none may be
     shared. */
  if (!huf_table) return;
  free(huf_table->bits);
  free(huf_table->values);
  free(huf_table->freq);
  free(huf_table->codesize);
  free(huf_table->code);
  free(huf_table->maxcode);
  free(huf_table->mincode);
  free(huf_table->valptr);
  free(huf_table);
}

void free_HUFF_TABLES(HUF_TABLE **huf_table, int num_tables) {
  for (int i = 0; i < num_tables; ++i) {
    free_HUFF_TABLE(huf_table[i]);
    /* Nulling each entry means a second call over the same array frees nothing twice. */
    huf_table[i] = NULL;
  }
}

/* ---- Text ---- */

static uint16_t *utf16_buffer = NULL;

void codec_util_end(void) {
  free(utf16_buffer);
  /* Nulling lets a later conversion or a second end run without freeing this buffer again. */
  utf16_buffer = NULL;
}

uint16_t *convert_ut8_to_utf16(const char *text) {
  if (!text) return NULL;
  const unsigned char *src = (const unsigned char *)text;
  size_t len = strlen(text) + 1;
  /* The first call, with no output, supplies the number of units. len includes the NUL, so the
     result is terminated too. */
  size_t units = utf8_to_utf16(src, len, NULL, 0);
  uint16_t *buffer = (uint16_t *)malloc(units * sizeof(uint16_t));
  if (!buffer) return NULL;
  utf8_to_utf16(src, len, buffer, units);
  /* The old buffer is freed only once the new one exists, so after a failed allocation the
     previous result stays valid. */
  free(utf16_buffer);
  utf16_buffer = buffer;
  return buffer;
}

/* ---- Files ---- */

int filesize(const char *ifile) {
  FILE *fp = fopen(ifile, "rb");
  if (!fp) {
    fprintf(stderr, "ERROR : filesize : file %s could not be opened\n", ifile);
    return -2;
  }
  /* There is -3 when the seek fails, and -4 when ftell fails or the size exceeds INT_MAX, since
     the size is returned as int. */
  if (fseek(fp, 0L, SEEK_END)) {
    fprintf(stderr, "ERROR : filesize : seeking to EOF of file %s failed\n", ifile);
    fclose(fp);
    return -3;
  }
  long size = ftell(fp);
  fclose(fp);
  if (size < 0 || size > INT_MAX) {
    fprintf(stderr, "ERROR : filesize : ftell at EOF of file %s failed\n", ifile);
    return -4;
  }
  return (int)size;
}

int read_raw_from_filesize(const char *ifile, unsigned char **ocdata, int *ofsize) {
  /* The size comes from a separate open. A file that is shorter by the time it is read fails with
     -4. */
  int n = filesize(ifile);
  if (n < 0) return n;
  FILE *fp = fopen(ifile, "rb");
  if (!fp) {
    fprintf(stderr, "ERORR : read_raw_from_filesize : fopen : %s\n", ifile);
    return -2;
  }
  /* An empty file still gets a 1-byte buffer, so success always hands out a non-null pointer, with
     *ofsize 0. Outputs are set only on success, and the caller frees the data. */
  unsigned char *data = (unsigned char *)malloc(n > 0 ? (size_t)n : 1);
  if (!data) {
    fprintf(stderr, "ERORR : read_raw_from_filesize : malloc : idata\n");
    fclose(fp);
    return -3;
  }
  size_t got = fread(data, 1, (size_t)n, fp);
  fclose(fp);
  if (got != (size_t)n) {
    fprintf(stderr, "ERORR : main : read_raw_from_filesize : ");
    fprintf(stderr, "%d of %d bytes read from %s\n", (int)got, n, ifile);
    free(data);
    return -4;
  }
  *ocdata = data;
  *ofsize = n;
  return 0;
}

int write_raw_from_memsize(const char *ofile, const unsigned char *cdata, int fsize) {
  FILE *fp = fopen(ofile, "wb");
  if (!fp) {
    fprintf(stderr, "ERROR: write_raw_from_memsize : fopen : %s\n", ofile);
    return -2;
  }
  /* A negative size writes an empty file, and cdata is not read when nothing is written. The
     fclose result is checked because buffered data can fail when the file closes. */
  size_t n = fsize > 0 ? (size_t)fsize : 0;
  size_t put = n ? fwrite(cdata, 1, n, fp) : 0;
  int closed = fclose(fp);
  if (put != n || closed != 0) {
    fprintf(stderr, "ERROR: write_raw_from_memsize : fwrite : ");
    fprintf(stderr, "only %d of %d bytes written from file %s\n", (int)put, fsize, ofile);
    return -3;
  }
  return 0;
}
