/* Attribute lists (fet) and NISTCOM comment segments. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wsq.h"

/* Heap copy of a NUL-terminated string including its terminator; NULL when malloc fails, which
   every caller here checks. */
static char *dup_text(const char *s) {
  size_t n = strlen(s) + 1;
  char *d = (char *)malloc(n);
  if (d) memcpy(d, s, n);
  return d;
}

/* Copies exactly n bytes of a span that is not itself terminated and adds the NUL, so string2fet
   can take a name or value straight out of the input text. */
static char *dup_span(const char *s, size_t n) {
  char *d = (char *)malloc(n + 1);
  if (d) {
    memcpy(d, s, n);
    d[n] = '\0';
  }
  return d;
}

/* Creates an empty attribute list with room for numfeatures entries and sets *ofet only on
   success. It returns -2, -3 or -4 when the structure, the name array or the value array cannot be
   allocated, releasing whatever was already allocated. */
int allocfet_ret(FET **ofet, int numfeatures) {
  if (numfeatures < 0) numfeatures = 0;
  FET *fet = (FET *)malloc(sizeof(FET));
  if (fet == NULL) {
    fprintf(stderr, "ERROR : allocfet_ret : malloc : fet\n");
    return -2;
  }
  /* Both arrays get at least one slot even for a capacity of 0, so calloc is never asked for zero
     bytes. Capacity still records the requested count, and reallocfet_ret treats 0 as a list with
     nothing to keep. */
  size_t n = numfeatures > 0 ? (size_t)numfeatures : 1;
  fet->names = (char **)calloc(n, sizeof(char *));
  if (fet->names == NULL) {
    fprintf(stderr, "ERROR : allocfet_ret : calloc : fet->names\n");
    free(fet);
    return -3;
  }
  fet->values = (char **)calloc(n, sizeof(char *));
  if (fet->values == NULL) {
    fprintf(stderr, "ERROR : allocfet_ret : calloc : fet->values\n");
    free(fet->names);
    free(fet);
    return -4;
  }
  fet->capacity = numfeatures;
  fet->count = 0;
  *ofet = fet;
  return 0;
}

/* Resizes both pointer arrays to newlen, never below the number of entries in use. A NULL list, or
   one of capacity 0, is freed and replaced by a fresh empty one, so *ofet can change and any
   entries it held are discarded. */
int reallocfet_ret(FET **ofet, int newlen) {
  FET *fet = *ofet;
  if (fet == NULL || fet->capacity == 0) {
    if (fet) freefet(fet);
    *ofet = NULL;
    return allocfet_ret(ofet, newlen);
  }
  /* Clamping to count keeps every stored pair; for example, count 7 with newlen 5 reallocates to 7
     slots. */
  if (newlen < fet->count) newlen = fet->count;
  size_t n = newlen > 0 ? (size_t)newlen : 1;
  char **names = (char **)realloc(fet->names, n * sizeof(char *));
  if (names == NULL) {
    fprintf(stderr, "ERROR : reallocfet_ret : realloc : fet->names\n");
    return -2;
  }
  fet->names = names;
  /* If this fails, names already points at the resized array, capacity keeps its old value and the
     list stays usable. */
  char **values = (char **)realloc(fet->values, n * sizeof(char *));
  if (values == NULL) {
    fprintf(stderr, "ERROR : reallocfet_ret : realloc : fet->values");
    return -3;
  }
  fet->values = values;
  /* Slots past the old capacity are cleared, so unused entries always read as NULL. */
  for (int i = fet->capacity; i < newlen; i++) {
    fet->names[i] = NULL;
    fet->values[i] = NULL;
  }
  fet->capacity = newlen;
  return 0;
}

/* Linear scan of the entries in use, returning the index of the first exact, case-sensitive match
   or -1. updatefet_ret never adds a second entry for a name already present, so the first match is
   the only one. */
static int find_feature(const char *feature, const FET *fet) {
  for (int i = 0; i < fet->count; i++)
    if (strcmp(fet->names[i], feature) == 0) return i;
  return -1;
}

/* Sets feature to a copy of value, replacing the value of an existing entry or appending a new
   one; value may be NULL for an attribute without a value. Both strings are copied, so the caller
   keeps its own. Growth failure returns the realloc code, a failed name or value copy for a new
   entry returns -3 or -4, and a failed replacement copy returns -2. */
int updatefet_ret(const char *feature, const char *value, FET *fet) {
  int item = find_feature(feature, fet);
  if (item >= 0) {
    char *copy = NULL;
    /* The replacement is copied before the old value is freed, so an allocation failure leaves the
       entry as it was. */
    if (value != NULL) {
      copy = dup_text(value);
      if (copy == NULL) {
        fprintf(stderr, "ERROR : updatefet_ret : malloc : fet->values[]\n");
        return -2;
      }
    }
    free(fet->values[item]);
    fet->values[item] = copy;
    return 0;
  }
  if (fet->count >= fet->capacity) {
    /* The growth step is a tenth of the capacity but at least 10: capacity 6 grows to 16, capacity
       100 to 110 and capacity 300 to 330. */
    int incr = fet->capacity / 10;
    if (incr < 10) incr = 10;
    FET *f = fet;
    int ret = reallocfet_ret(&f, fet->capacity + incr);
    if (ret) return ret;
  }
  char *name = dup_text(feature);
  if (name == NULL) {
    fprintf(stderr, "ERROR : updatefet_ret : malloc : fet->names[]\n");
    return -3;
  }
  char *copy = NULL;
  if (value != NULL) {
    copy = dup_text(value);
    if (copy == NULL) {
      fprintf(stderr, "ERROR : updatefet_ret : malloc : fet->values[]\n");
      free(name);
      return -4;
    }
  }
  fet->names[fet->count] = name;
  fet->values[fet->count] = copy;
  fet->count++;
  return 0;
}

/* A copy of an attribute's value (NULL for a value-less attribute) into *ovalue; -1 when out of memory,
 * *ovalue then unchanged. */
static int copy_value(char **ovalue, const FET *fet, int item) {
  char *value = NULL;
  if (fet->values[item] != NULL && (value = dup_text(fet->values[item])) == NULL) return -1;
  *ovalue = value;
  return 0;
}

/* Copies the value of feature into *ovalue and returns 1; the caller frees the copy, and it is
   NULL for an attribute stored without a value. It returns 0 with *ovalue untouched when the name
   is absent, and -2 on allocation failure. */
int lookupfet(char **ovalue, const char *feature, FET *fet) {
  int item = find_feature(feature, fet);
  if (item < 0) return 0;
  if (copy_value(ovalue, fet, item) != 0) {
    fprintf(stderr, "ERROR : lookupfet : malloc : value\n");
    return -2;
  }
  return 1;
}

/* Makes the same copy as lookupfet, but a missing name is an error (-2, with a message) rather
   than a result; returns 0 on success and -3 when the copy cannot be allocated. */
int extractfet_ret(char **ovalue, const char *feature, FET *fet) {
  int item = find_feature(feature, fet);
  if (item < 0) {
    fprintf(stderr, "ERROR : extractfet_ret : feature %s not found\n", feature);
    return -2;
  }
  if (copy_value(ovalue, fet, item) != 0) {
    fprintf(stderr, "ERROR : extractfet_ret : malloc : value\n");
    return -3;
  }
  return 0;
}

/* Removes feature and frees its strings, moving every later entry down one so the remaining order
   is kept; returns -2 when the name is absent. */
int deletefet_ret(const char *feature, FET *fet) {
  int item = find_feature(feature, fet);
  if (item < 0) {
    fprintf(stderr, "ERROR : deletefet_ret : feature %s not found\n", feature);
    return -2;
  }
  free(fet->names[item]);
  free(fet->values[item]);
  for (int i = item + 1; i < fet->count; i++) {
    fet->names[i - 1] = fet->names[i];
    fet->values[i - 1] = fet->values[i];
  }
  fet->count--;
  /* Clears the vacated last slot so no freed pointer lingers past count. */
  fet->names[fet->count] = NULL;
  fet->values[fet->count] = NULL;
  return 0;
}

/* Frees every string in use, both arrays and the list itself; a NULL list is accepted and ignored. */
void freefet(FET *fet) {
  if (fet == NULL) return;
  for (int i = 0; i < fet->count; i++) {
    free(fet->names[i]);
    free(fet->values[i]);
  }
  free(fet->names);
  free(fet->values);
  free(fet);
}

/* Parses text holding one attribute per line: a name up to the first space or tab, then blanks,
   then the rest of the line as the value. For example, "PPI 500\nLOSSY 1\n" gives PPI = "500" and
   LOSSY = "1". A repeated name keeps its last value. On any failure the partial list is freed and
   *ofet is left unchanged. */
int string2fet(FET **ofet, const char *istr) {
  FET *fet;
  int ret = allocfet_ret(&fet, 100);
  if (ret) return ret;
  const char *p = istr;
  while (*p != '\0') {
    const char *n0 = p;
    while (*p != '\0' && *p != ' ' && *p != '\t') p++;
    size_t nlen = (size_t)(p - n0);
    /* An empty name is only reached when the text itself starts with a space or tab, because the
       blanks and newlines after each line are skipped before the next name is read. */
    if (nlen == 0) {
      fprintf(stderr, "ERROR : string2fet : empty name string found\n");
      freefet(fet);
      return -2;
    }
    while (*p == ' ' || *p == '\t') p++;
    const char *v0 = p;
    while (*p != '\0' && *p != '\n') p++;
    size_t vlen = (size_t)(p - v0);
    while (*p == ' ' || *p == '\t' || *p == '\n') p++;
    char *name = dup_span(n0, nlen);
    char *value = vlen ? dup_span(v0, vlen) : NULL;
    if (name == NULL || (vlen && value == NULL)) {
      fprintf(stderr, "ERROR : updatefet_ret : malloc : fet->names[]\n");
      free(name);
      free(value);
      freefet(fet);
      return -3;
    }
    ret = updatefet_ret(name, value, fet);
    free(name);
    free(value);
    if (ret) {
      freefet(fet);
      return ret;
    }
  }
  *ofet = fet;
  return 0;
}

/* Builds the inverse of string2fet: "name value" lines joined by newlines, with only a space after
   a name that has no value. The caller frees *ostr; returns -2 when malloc fails. */
int fet2string(char **ostr, FET *fet) {
  /* Reserves one byte for the terminator plus, per entry, the name, its space and newline (the +2)
     and the value. For example, entries A = "1" and B without a value need 1 + 4 + 3 = 8 bytes.
     The text written is "A 1\nB \n" (7 bytes), and its final newline is then overwritten by the
     NUL, giving "A 1\nB ". */
  size_t size = 1;
  for (int i = 0; i < fet->count; i++) {
    size += strlen(fet->names[i]) + 2;
    if (fet->values[i]) size += strlen(fet->values[i]);
  }
  char *str = (char *)malloc(size);
  if (str == NULL) {
    fprintf(stderr, "ERROR : fet2string : malloc : str\n");
    return -2;
  }
  size_t pos = 0;
  for (int i = 0; i < fet->count; i++) {
    size_t n = strlen(fet->names[i]);
    memcpy(str + pos, fet->names[i], n);
    pos += n;
    str[pos++] = ' ';
    if (fet->values[i]) {
      n = strlen(fet->values[i]);
      memcpy(str + pos, fet->values[i], n);
      pos += n;
    }
    str[pos++] = '\n';
  }
  if (pos > 0) pos--; /* no line feed after the last attribute */
  str[pos] = '\0';
  *ostr = str;
  return 0;
}

/* Stores v as decimal text; 32 bytes hold any int with its sign and terminator. */
static int update_int(const char *name, int v, FET *fet) {
  char buf[32];
  snprintf(buf, sizeof buf, "%d", v);
  return updatefet_ret(name, buf, fet);
}

/* Sets the image width, height, depth, PPI and lossy flag in a NISTCOM list, creating the list
   with the header attribute first when *onistcom is NULL, then stores the entry count as the
   header value. A list created here is freed on failure and *onistcom is set to NULL. A list
   passed in is kept as it stands, possibly partly updated. */
int combine_nistcom(NISTCOM **onistcom, int w, int h, int d, int ppi, int lossyflag) {
  NISTCOM *nistcom = *onistcom;
  int allocflag = 0, ret;
  if (nistcom == NULL) {
    ret = allocfet_ret(&nistcom, 6);
    if (ret) return ret;
    allocflag = 1;
    /* The header value is provisional; it is overwritten with the true count at the end. */
    ret = updatefet_ret(NCM_HEADER, "6", nistcom);
    if (ret) goto fail;
  }
  if ((ret = update_int(NCM_PIX_WIDTH, w, nistcom)) != 0) goto fail;
  if ((ret = update_int(NCM_PIX_HEIGHT, h, nistcom)) != 0) goto fail;
  if ((ret = update_int(NCM_PIX_DEPTH, d, nistcom)) != 0) goto fail;
  if ((ret = update_int(NCM_PPI, ppi, nistcom)) != 0) goto fail;
  {
    char *lossyval = NULL;
    ret = lookupfet(&lossyval, NCM_LOSSY, nistcom);
    if (ret < 0) goto fail;
    /* A lossy flag already set to anything but "0" is never cleared: an input with LOSSY "1" and
       lossyflag 0 keeps "1" and only prints a warning. In every other case the flag is written,
       including raising 0 to a nonzero value. */
    if (ret == 1 && lossyval != NULL && strcmp(lossyval, "0") != 0 && lossyflag == 0) {
      fprintf(stderr, "WARNING : combine_nistcom : ");
      fprintf(stderr, "request to unset lossy flag ignored\n");
    } else if ((ret = update_int(NCM_LOSSY, lossyflag, nistcom)) != 0) {
      free(lossyval);
      goto fail;
    }
    free(lossyval);
  }
  /* The count includes the header entry itself: a fresh list holds the header plus five
     attributes, so the header becomes "6". */
  if ((ret = update_int(NCM_HEADER, nistcom->count, nistcom)) != 0) goto fail;
  *onistcom = nistcom;
  return 0;
fail:
  if (allocflag) {
    freefet(nistcom);
    *onistcom = NULL;
  }
  return ret;
}

/* Adds the WSQ colour space, compression name and bit rate to the attributes set by
   combine_nistcom, then recounts the header, so a fresh list ends with 9 entries. allocflag is
   taken before the call because combine_nistcom replaces a NULL *onistcom. */
int combine_wsq_nistcom(NISTCOM **onistcom, int w, int h, int d, int ppi, int lossyflag, float r_bitrate) {
  int allocflag = (*onistcom == NULL);
  NISTCOM *nistcom = *onistcom;
  int ret = combine_nistcom(&nistcom, w, h, d, ppi, lossyflag);
  if (ret) return ret;
  char buf[64];
  /* %f renders the rate with six decimals, so 0.75 becomes "0.750000". */
  snprintf(buf, sizeof buf, "%f", r_bitrate);
  if ((ret = updatefet_ret(NCM_COLORSPACE, "GRAY", nistcom)) != 0) goto fail;
  if ((ret = updatefet_ret(NCM_COMPRESSION, "WSQ", nistcom)) != 0) goto fail;
  if ((ret = updatefet_ret(NCM_WSQ_RATE, buf, nistcom)) != 0) goto fail;
  if ((ret = update_int(NCM_HEADER, nistcom->count, nistcom)) != 0) goto fail;
  *onistcom = nistcom;
  return 0;
fail:
  if (allocflag) {
    freefet(nistcom);
    *onistcom = NULL;
  }
  return ret;
}

/* Deletes two attributes and recounts the header, and both must exist. When the second is missing,
   its -2 is returned after the first has already been removed, and the header keeps the old count. */
static int del_pair_nistcom(NISTCOM *nistcom, const char *a, const char *b) {
  int ret = deletefet_ret(a, nistcom);
  if (ret) return ret;
  ret = deletefet_ret(b, nistcom);
  if (ret) return ret;
  return update_int(NCM_HEADER, nistcom->count, nistcom);
}

int del_wsq_nistcom(NISTCOM *nistcom) { return del_pair_nistcom(nistcom, NCM_COMPRESSION, NCM_WSQ_RATE); }
int del_jpegl_nistcom(NISTCOM *nistcom) {
  return del_pair_nistcom(nistcom, NCM_COMPRESSION, NCM_JPEGL_PREDICT);
}
int del_jpegb_nistcom(NISTCOM *nistcom) {
  return del_pair_nistcom(nistcom, NCM_COMPRESSION, NCM_JPEGB_QUAL);
}

/* Emits the WSQ comment segments for an encode. Text that begins with the NISTCOM header is parsed
   and merged with the image attributes into one segment; any other text is kept and written as a
   second, plain comment after the NISTCOM one. A NULL text yields only the generated segment. The
   depth written is always 8, whatever d is. */
int putc_nistcom_wsq(const char *comment_text, int w, int h, int d, int ppi, int lossyflag,
                     float r_bitrate, unsigned char *odata, int oalloc, int *olen) {
  NISTCOM *nistcom = NULL;
  const char *plain = NULL;
  int ret;
  (void)d;
  if (comment_text != NULL) {
    if (strncmp(comment_text, NCM_HEADER, strlen(NCM_HEADER)) == 0) {
      ret = string2fet(&nistcom, comment_text);
      if (ret) return ret;
    } else {
      plain = comment_text;
    }
  }
  ret = combine_wsq_nistcom(&nistcom, w, h, 8, ppi, lossyflag, r_bitrate);
  if (ret) {
    /* The list here is either owned by this function (parsed from the text) or already freed and
       NULL, and freefet ignores NULL. */
    freefet(nistcom);
    return ret;
  }
  char *text = NULL;
  ret = fet2string(&text, nistcom);
  freefet(nistcom);
  if (ret) return ret;
  /* Checked before writing so that an oversized text fails with -34 here rather than partway
     through the output. */
  size_t tl = strlen(text);
  if (tl > MAX_COMMENT_TEXT) {
    fprintf(stderr, "ERROR : putc_nistcom_wsq : comment of %zu bytes does not fit a segment\n", tl);
    free(text);
    return -34;
  }
  ret = putc_comment(COM_WSQ, (const unsigned char *)text, (int)tl, odata, oalloc, olen);
  free(text);
  if (ret) return ret;
  if (plain != NULL) {
    size_t pl = strlen(plain);
    if (pl > MAX_COMMENT_TEXT) {
      fprintf(stderr, "ERROR : putc_nistcom_wsq : comment of %zu bytes does not fit a segment\n", pl);
      return -34;
    }
    ret = putc_comment(COM_WSQ, (const unsigned char *)plain, (int)pl, odata, oalloc, olen);
    if (ret) return ret;
  }
  return 0;
}

/* Scans the segments after SOI for the first comment that starts with the NISTCOM header and
   returns it parsed, skipping other comments and table segments. Reaching SOB first means the
   stream has no NISTCOM comment, so *onistcom is set to NULL and 0 is returned. Marker and bounds
   errors are passed on. */
int getc_nistcom_wsq(NISTCOM **onistcom, const unsigned char *idata, int ilen) {
  const unsigned char *cbufptr = idata, *ebufptr = input_end(idata, ilen);
  unsigned short marker;
  int ret = getc_marker_wsq(&marker, SOI_WSQ, &cbufptr, ebufptr);
  if (ret) return ret;
  for (;;) {
    ret = getc_marker_wsq(&marker, ANY_WSQ, &cbufptr, ebufptr);
    if (ret) return ret;
    if (marker == SOB_WSQ) {
      *onistcom = NULL;
      return 0;
    }
    /* Enough bytes for the length field and the eight header characters. */
    if (marker == COM_WSQ && ebufptr - cbufptr >= 10 &&
        ((cbufptr[0] << 8) | cbufptr[1]) >= 10 && memcmp(cbufptr + 2, NCM_HEADER, 8) == 0) {
      unsigned char *comment;
      /* The peek above leaves the cursor on the length field, which getc_comment consumes together
         with the text. */
      ret = getc_comment(&comment, &cbufptr, ebufptr);
      if (ret) return ret;
      NISTCOM *nistcom;
      ret = string2fet(&nistcom, (const char *)comment);
      free(comment);
      if (ret) return ret;
      *onistcom = nistcom;
      return 0;
    }
    ret = getc_skip_marker_segment(marker, &cbufptr, ebufptr);
    if (ret) return ret;
  }
}

/* Decimal conversion of a PPI text: leading blanks, an optional sign, the leading digits; clamped. -1 when
 * there are no digits: such a text gives no resolution. */
static int ppi_from_text(const char *s) {
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') s++;
  int neg = 0;
  if (*s == '+' || *s == '-') neg = (*s++ == '-');
  if (*s < '0' || *s > '9') return -1;
  long long v = 0;
  while (*s >= '0' && *s <= '9') {
    if (v < 0x80000000LL) v = v * 10 + (*s - '0');
    s++;
  }
  if (neg) v = -v;
  if (v > 0x7fffffffLL) v = 0x7fffffffLL;
  if (v < -0x80000000LL) v = -0x80000000LL;
  return (int)v;
}

/* The resolution a stream's NISTCOM comment gives; -1 without the comment, without a PPI attribute or with a
 * PPI that is no number. The comment holds no image data, so what it lacks never fails a decode. */
int getc_ppi_wsq(int *oppi, const unsigned char *idata, int ilen) {
  NISTCOM *nistcom = NULL;
  int ret = getc_nistcom_wsq(&nistcom, idata, ilen);
  if (ret) return ret;
  if (nistcom == NULL) {
    *oppi = -1;
    return 0;
  }
  char *value = NULL;
  ret = lookupfet(&value, NCM_PPI, nistcom);
  freefet(nistcom);
  if (ret < 0) return ret;
  *oppi = value ? ppi_from_text(value) : -1;
  free(value);
  return 0;
}

/* Returns a new copy of the stream with comment_text inserted as an extra comment after SOI and
   any comments that already follow it, ahead of the first other segment. The caller frees *odata;
   idata is not changed. */
int add_comment_wsq(unsigned char **odata, int *olen, const unsigned char *idata, int ilen,
                    const unsigned char *comment_text) {
  if (comment_text == NULL || comment_text[0] == '\0') {
    fprintf(stderr, "ERROR : add_comment_wsq : empty comment passed\n");
    return -2;
  }
  size_t cl = strlen((const char *)comment_text);
  if (cl > MAX_COMMENT_TEXT) {
    fprintf(stderr, "ERROR : add_comment_wsq : comment of %zu bytes does not fit a segment\n", cl);
    return -34;
  }
  if (ilen < 0) ilen = 0;
  /* The new stream is the old one plus the text and four bytes for its marker and length field.
     The total must fit an int because the output routines count in int. */
  long long alloc = (long long)ilen + (long long)cl + 4;
  if (alloc > 0x7fffffffLL) {
    fprintf(stderr, "ERROR : add_comment_wsq : malloc : ndata\n");
    return -3;
  }
  unsigned char *ndata = (unsigned char *)malloc((size_t)alloc);
  if (ndata == NULL) {
    fprintf(stderr, "ERROR : add_comment_wsq : malloc : ndata\n");
    return -3;
  }
  int nlen = 0, ret;
  const unsigned char *cbufptr = idata, *ebufptr = input_end(idata, ilen);
  unsigned short marker;
  if ((ret = getc_marker_wsq(&marker, SOI_WSQ, &cbufptr, ebufptr)) != 0) goto fail;
  if ((ret = putc_ushort(marker, ndata, (int)alloc, &nlen)) != 0) goto fail;
  for (;;) {
    /* Uses getc_ushort rather than getc_marker_wsq, so the first non-comment value is accepted
       whatever it is and copied through unchanged. */
    if ((ret = getc_ushort(&marker, &cbufptr, ebufptr)) != 0) goto fail;
    if (marker != COM_WSQ) break;
    unsigned char *comment;
    if ((ret = getc_comment(&comment, &cbufptr, ebufptr)) != 0) goto fail;
    ret = putc_comment(COM_WSQ, comment, (int)strlen((const char *)comment), ndata, (int)alloc, &nlen);
    free(comment);
    if (ret) goto fail;
  }
  /* Rewinds over the value just read so that it is copied with the rest of the stream after the
     new comment. */
  cbufptr -= 2;
  if ((ret = putc_comment(COM_WSQ, comment_text, (int)cl, ndata, (int)alloc, &nlen)) != 0) goto fail;
  if ((ret = putc_bytes(cbufptr, (int)(ebufptr - cbufptr), ndata, (int)alloc, &nlen)) != 0) goto fail;
  *odata = ndata;
  *olen = nlen;
  return 0;
fail:
  free(ndata);
  return ret;
}

/* Returns a copy of the stream with every comment segment removed, walking marker by marker from
   SOI to EOI. The output is at most ilen bytes because segments are only dropped; the caller frees
   *odata. */
int delete_comments_wsq(unsigned char **odata, int *olen, const unsigned char *idata, int ilen) {
  if (ilen < 0) ilen = 0;
  unsigned char *ndata = (unsigned char *)malloc(ilen > 0 ? (size_t)ilen : 1);
  if (ndata == NULL) {
    fprintf(stderr, "ERROR : delete_comments_wsq : malloc : ndata\n");
    return -2;
  }
  int nlen = 0, ret;
  const unsigned char *cbufptr = idata, *ebufptr = input_end(idata, ilen);
  unsigned short marker;
  if ((ret = getc_marker_wsq(&marker, SOI_WSQ, &cbufptr, ebufptr)) != 0) goto fail;
  if ((ret = putc_ushort(marker, ndata, ilen, &nlen)) != 0) goto fail;
  if ((ret = getc_marker_wsq(&marker, ANY_WSQ, &cbufptr, ebufptr)) != 0) goto fail;
  for (;;) {
    if (marker == EOI_WSQ) {
      if ((ret = putc_ushort(marker, ndata, ilen, &nlen)) != 0) goto fail;
      break;
    }
    if (marker == COM_WSQ) {
      /* Comment segments are skipped without being copied. */
      if ((ret = getc_skip_marker_segment(marker, &cbufptr, ebufptr)) != 0) goto fail;
      if ((ret = getc_marker_wsq(&marker, ANY_WSQ, &cbufptr, ebufptr)) != 0) goto fail;
      continue;
    }
    const unsigned char *seg = cbufptr;
    if ((ret = getc_skip_marker_segment(marker, &cbufptr, ebufptr)) != 0) goto fail;
    if ((ret = putc_ushort(marker, ndata, ilen, &nlen)) != 0) goto fail;
    if ((ret = putc_bytes(seg, (int)(cbufptr - seg), ndata, ilen, &nlen)) != 0) goto fail;
    /* Entropy-coded data after a block header has no length field, so it is scanned byte by byte.
       A 0xFF followed by 0x00 is a stuffed data byte and both bytes are copied; 0xFF followed by
       any other byte starts the next marker. For example, 12 FF 00 34 FF followed by a nonzero
       byte copies the first four bytes and stops at the second FF. */
    if (marker == SOB_WSQ) {
      /* Copy the entropy-coded data up to the next marker. */
      const unsigned char *d0 = cbufptr;
      while (cbufptr < ebufptr) {
        if (*cbufptr == 0xFF && cbufptr + 1 < ebufptr && cbufptr[1] != 0x00) break;
        cbufptr += (*cbufptr == 0xFF && cbufptr + 1 < ebufptr) ? 2 : 1;
      }
      if ((ret = putc_bytes(d0, (int)(cbufptr - d0), ndata, ilen, &nlen)) != 0) goto fail;
    }
    /* A stream that ends without EOI fails here with the marker read error and produces no output. */
    if ((ret = getc_marker_wsq(&marker, ANY_WSQ, &cbufptr, ebufptr)) != 0) goto fail;
  }
  *odata = ndata;
  *olen = nlen;
  return 0;
fail:
  free(ndata);
  return ret;
}
