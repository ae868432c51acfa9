/* Lossless JPEG decoder: the marker segments of a SOF3 stream, then each scan's Huffman-coded differences
 * added to their predictions, row by row. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "jpegl.h"

/* A frame holds at most three components. A scan header may name up to four, and read_scan_header
   refuses any that repeat or are not in the frame. The row buffers in jpegl_decode_planes and
   decode_scan are sized for four. */
#define MAX_FRAME_CMPNTS 3
#define MAX_SCAN_CMPNTS 4
/* Codes of up to 9 bits are resolved with one index into a 512-entry table. Longer codes fall back
   to the maxcode search in decode_difference. */
#define LOOKUP_BITS 9

enum {
  M_SOF0 = 0xC0,
  M_SOF3 = 0xC3,
  M_DHT = 0xC4,
  M_JPG = 0xC8,
  M_DAC = 0xCC,
  M_SOF15 = 0xCF,
  M_RST0 = 0xD0,
  M_RST7 = 0xD7,
  M_SOI = 0xD8,
  M_EOI = 0xD9,
  M_SOS = 0xDA,
  M_DRI = 0xDD,
  M_TEM = 0x01
};

/* Covers the SOF range 0xC0 to 0xCF, less DHT, JPG and DAC, which share that range but are not
   frame headers. */
static int is_sof(int m) { return m >= M_SOF0 && m <= M_SOF15 && m != M_DHT && m != M_JPG && m != M_DAC; }
/* TEM, RST0 to RST7, SOI and EOI stand alone, with no length field after them. */
static int has_no_length(int m) { return m == M_TEM || (m >= M_RST0 && m <= M_EOI); }
static unsigned be16(const uint8_t *p) { return (unsigned)p[0] << 8 | p[1]; }

/* A Huffman table of difference categories. The lookup maps the next LOOKUP_BITS bits to (length << 8) |
 * value for codes up to that length, 0 otherwise; longer codes are found through maxcode. */
typedef struct {
  int defined;
  uint16_t lookup[1 << LOOKUP_BITS];
  int32_t maxcode[17]; /* largest code of each length, -1 without codes */
  int32_t valoffset[17];
  uint8_t values[256];
} huff_table;

typedef struct {
  int id;
  int done; /* decoded by an earlier scan */
} frame_cmpnt;

typedef struct {
  const uint8_t *p, *end;
  int have_frame;
  int width, height, ncmpnts, precision;
  frame_cmpnt cmpnt[MAX_FRAME_CMPNTS];
  huff_table tables[4];
  unsigned restart_interval;
} decoder;

typedef struct {
  int ncmpnts;
  int cmpnt[MAX_SCAN_CMPNTS]; /* frame component indices */
  int table[MAX_SCAN_CMPNTS];
  int predictor;
  int point_transform;
} scan_header;

/* Entropy-coded bits, most significant first. A marker or the end of the data supplies zero bits counted in
 * `pad`: a decode that uses any of them has run out of data. */
typedef struct {
  const uint8_t *p, *end;
  uint64_t acc;
  int nbits;
  int pad;
} bit_reader;

/* Keeps at least 57 bits in acc, left-aligned, each byte going just below the bits already held.
   An FF00 pair yields the byte FF. Any other FF starts a marker, so p stops there and each further
   fill is a zero byte that adds 8 to pad. */
static void fill_bits(bit_reader *b) {
  while (b->nbits <= 56) {
    unsigned byte = 0;
    if (b->p < b->end && b->p[0] != 0xFF) {
      byte = *b->p++;
    } else if (b->end - b->p >= 2 && b->p[1] == 0x00) {
      byte = 0xFF;
      b->p += 2;
    } else {
      b->pad += 8;
    }
    b->acc |= (uint64_t)byte << (56 - b->nbits);
    b->nbits += 8;
  }
}

/* Reads `n` (1 to 16) bits that fill_bits has made available; -1 past the data. */
static int take_bits(bit_reader *b, int n, unsigned *out) {
  *out = (unsigned)(b->acc >> (64 - n));
  b->acc <<= n;
  b->nbits -= n;
  /* Padding only ever follows the real bits, so fewer remaining bits than pad means a padding bit
     was taken. Example: after a fill with pad 8 and nbits 64, taking 57 bits leaves 7 < 8 and
     fails. */
  return b->nbits < b->pad ? -1 : 0;
}

/* Moves to the next marker, past any bytes before it; 0 when the data ends first. */
static int seek_marker(const uint8_t **pp, const uint8_t *end, int *marker) {
  const uint8_t *p = *pp;
  for (; end - p >= 2; ++p) {
    /* FF00 is a stuffed data byte and FFFF is fill, so neither counts as a marker. The cursor is
       left on the FF of the marker found. */
    if (p[0] != 0xFF || p[1] == 0x00 || p[1] == 0xFF) continue;
    *marker = p[1];
    *pp = p;
    return 1;
  }
  *pp = end;
  return 0;
}

/* ---- Marker segments ---- */

static int build_table(huff_table *t, const uint8_t *counts, const uint8_t *values, int nvalues) {
  /* Zeroed first, so lookup entries of codes longer than LOOKUP_BITS stay 0; decode_difference
     reads 0 as a miss. */
  memset(t, 0, sizeof *t);
  memcpy(t->values, values, (size_t)nvalues);
  int32_t code = 0, k = 0;
  for (int len = 1; len <= 16; ++len) {
    const int n = counts[len - 1];
    t->maxcode[len] = -1;
    if (n) {
      /* Canonical codes of one length are consecutive, so values[code + valoffset[len]] gives any
         code's value. Example: counts 0 and 3 for lengths 1 and 2 give codes 00, 01, 10, with
         valoffset[2] = 0 and maxcode[2] = 2. */
      t->valoffset[len] = k - code;
      for (int i = 0; i < n; ++i, ++code, ++k) {
        if (code >= (1 << len)) return JPEGL_ERR_HEADER; /* more codes than the length holds */
        if (len <= LOOKUP_BITS) {
          /* A short code fills every entry whose top len bits equal it. Example: the 2-bit code 01
             has spread 128 and fills entries 128 to 255. */
          const int spread = 1 << (LOOKUP_BITS - len);
          for (int j = 0; j < spread; ++j) t->lookup[(code << (LOOKUP_BITS - len)) + j] = (uint16_t)(len << 8 | values[k]);
        }
      }
      t->maxcode[len] = code - 1;
    }
    /* The first code of the next length is one past this length's last code, shifted left one bit. */
    code <<= 1;
  }
  t->defined = 1;
  return 0;
}

static int read_dht(decoder *d, const uint8_t *s, size_t len) {
  while (len > 0) {
    /* Each table needs its class/id byte and 16 counts. Because len is at least 17 here, the len -
       17 below cannot wrap. */
    if (len < 17) return JPEGL_ERR_HEADER;
    const int cls = s[0] >> 4, id = s[0] & 15;
    if (cls > 1 || id > 3) return JPEGL_ERR_HEADER;
    int total = 0;
    for (int i = 1; i <= 16; ++i) total += s[i];
    /* The values must lie inside this segment and fit the 256 slots of values. */
    if (total > 256 || (size_t)total > len - 17) return JPEGL_ERR_HEADER;
    /* Only difference (class 0) tables are used; a class 1 table is checked and passed over. */
    huff_table scratch, *t = cls == 0 ? &d->tables[id] : &scratch;
    const int ret = build_table(t, s + 1, s + 17, total);
    if (ret) return ret;
    s += 17 + total;
    len -= 17 + (size_t)total;
  }
  return 0;
}

static int read_frame(decoder *d, const uint8_t *s, size_t len) {
  if (len < 6) return JPEGL_ERR_HEADER;
  const int n = s[5];
  /* The segment is 6 header bytes, then 3 per component: id, sampling factors and one more byte. */
  if (n == 0 || len != 6 + 3 * (size_t)n) return JPEGL_ERR_HEADER;
  d->precision = s[0];
  d->height = (int)be16(s + 1);
  d->width = (int)be16(s + 3);
  d->ncmpnts = n;
  if (d->precision < 2 || d->precision > 16 || n > MAX_FRAME_CMPNTS) return JPEGL_ERR_UNSUPPORTED;
  /* A height of 0 (set later by a DNL segment) is refused: the picture is sized before its data is read. */
  if (d->width == 0 || d->height == 0 || (int64_t)d->width * d->height > JPEGL_MAX_PIXELS) return JPEGL_ERR_SIZE;
  for (int i = 0; i < n; ++i) {
    const uint8_t *c = s + 6 + 3 * i;
    const int h = c[1] >> 4, v = c[1] & 15;
    if (h < 1 || h > 4 || v < 1 || v > 4) return JPEGL_ERR_HEADER;
    /* Subsampled components are not taken; a single component's factors do not change its size. */
    if (n > 1 && (h != 1 || v != 1)) return JPEGL_ERR_UNSUPPORTED;
    /* Component ids must be distinct, because scans name components by id. */
    for (int j = 0; j < i; ++j)
      if (d->cmpnt[j].id == c[0]) return JPEGL_ERR_HEADER;
    d->cmpnt[i].id = c[0];
    d->cmpnt[i].done = 0;
  }
  d->have_frame = 1;
  return 0;
}

static int read_scan_header(const decoder *d, const uint8_t *s, size_t len, scan_header *scan) {
  if (len < 1) return JPEGL_ERR_HEADER;
  const int n = s[0];
  /* The segment is the count byte, two bytes per component, then three bytes: the predictor, one
     byte not read, and a byte whose low nibble is the point transform. */
  if (n < 1 || n > MAX_SCAN_CMPNTS || len != 4 + 2 * (size_t)n) return JPEGL_ERR_HEADER;
  scan->ncmpnts = n;
  for (int i = 0; i < n; ++i) {
    const int id = s[1 + 2 * i], table = s[2 + 2 * i] >> 4;
    int found = -1;
    for (int c = 0; c < d->ncmpnts; ++c)
      if (d->cmpnt[c].id == id) found = c;
    /* A component already decoded by an earlier scan may not appear in a later one. */
    if (found < 0 || d->cmpnt[found].done) return JPEGL_ERR_HEADER;
    for (int j = 0; j < i; ++j)
      if (scan->cmpnt[j] == found) return JPEGL_ERR_HEADER;
    /* The table selector is the high nibble, and the table must come from a DHT seen before this
       scan. */
    if (table > 3 || !d->tables[table].defined) return JPEGL_ERR_HEADER;
    scan->cmpnt[i] = found;
    scan->table[i] = table;
  }
  const uint8_t *tail = s + 1 + 2 * n;
  scan->predictor = tail[0];
  scan->point_transform = tail[2] & 15;
  /* Selection value 0 (no prediction) belongs to hierarchical coding. */
  if (scan->predictor < 1 || scan->predictor > 7) return JPEGL_ERR_UNSUPPORTED;
  /* The transform must leave at least one bit. Example: precision 8 with transform 7 gives mask 1
     and initial 1 in decode_scan. */
  if (scan->point_transform >= d->precision) return JPEGL_ERR_HEADER;
  return 0;
}

/* Reads marker segments up to a scan: 1 with the SOS segment's body, 0 at EOI or the end of the data. */
static int read_to_scan(decoder *d, const uint8_t **body, size_t *len) {
  for (;;) {
    /* Fewer than two bytes left counts as the end, the same as EOI. */
    if (d->end - d->p < 2) return 0;
    if (d->p[0] != 0xFF) return JPEGL_ERR_HEADER;
    const uint8_t *p = d->p + 1;
    while (p < d->end && *p == 0xFF) ++p; /* fill bytes */
    if (p >= d->end) return 0;
    const int m = *p++;
    d->p = p;
    if (m == M_EOI) return 0;
    if (has_no_length(m) || m == 0) return JPEGL_ERR_HEADER;
    if (d->end - d->p < 2) return JPEGL_ERR_HEADER;
    const size_t seglen = be16(d->p);
    /* The length includes its own two bytes and must fit in the data that remains. */
    if (seglen < 2 || seglen > (size_t)(d->end - d->p)) return JPEGL_ERR_HEADER;
    const uint8_t *s = d->p + 2;
    const size_t n = seglen - 2;
    /* d->p moves past the segment before it is parsed, so any marker with a length that is not
       handled below is passed over. */
    d->p += seglen;
    int ret = 0;
    if (is_sof(m)) {
      /* Only one frame header is taken; a second one is a header error. */
      if (d->have_frame) return JPEGL_ERR_HEADER;
      if (m != M_SOF3) return JPEGL_ERR_NOT_LOSSLESS;
      ret = read_frame(d, s, n);
    } else if (m == M_DHT) {
      ret = read_dht(d, s, n);
    } else if (m == M_DRI) {
      if (n != 2) return JPEGL_ERR_HEADER;
      d->restart_interval = be16(s);
    } else if (m == M_SOS) {
      /* After this return, d->p lies past the SOS segment, at the scan's coded data. */
      if (!d->have_frame) return JPEGL_ERR_HEADER;
      *body = s;
      *len = n;
      return 1;
    }
    if (ret) return ret;
  }
}

static int start(decoder *d, const unsigned char *idata, size_t ilen) {
  memset(d, 0, sizeof *d);
  if (!idata || ilen < 2 || idata[0] != 0xFF || idata[1] != M_SOI) return JPEGL_ERR_NOT_LOSSLESS;
  d->p = idata + 2;
  d->end = idata + ilen;
  return 0;
}

/* ---- Scans ---- */

static int predict(int predictor, int ra, int rb, int rc) {
  /* ra is the sample to the left, rb the one above and rc the one above-left. Example: predictor 7
     with ra 100 and rb 51 gives 151 >> 1 = 75. */
  switch (predictor) {
    case 1: return ra;
    case 2: return rb;
    case 3: return rc;
    case 4: return ra + rb - rc;
    case 5: return ra + ((rb - rc) >> 1);
    case 6: return rb + ((ra - rc) >> 1);
    default: return (ra + rb) >> 1;
  }
}

/* One difference: its category's code, then that many bits. */
static int decode_difference(bit_reader *b, const huff_table *t, int *diff) {
  /* Peeks 9 bits without taking them. decode_scan refills whenever fewer than 32 bits are held,
     which covers a 16-bit code plus at most 15 extra bits. */
  const unsigned peek = (unsigned)(b->acc >> (64 - LOOKUP_BITS));
  int len, category;
  /* A nonzero entry always has a length of at least 1 in its high byte, so 0 is free to mean that
     no short code matched. */
  if (t->lookup[peek]) {
    len = t->lookup[peek] >> 8;
    category = t->lookup[peek] & 0xFF;
  } else {
    int32_t code = 0;
    for (len = LOOKUP_BITS + 1; len <= 16; ++len) {
      code = (int32_t)(b->acc >> (64 - len));
      /* A length with no codes has maxcode -1, so no code of that length ever matches. */
      if (code <= t->maxcode[len]) break;
    }
    /* No length up to 16 matched, so the bits are not a code of this table. */
    if (len > 16) return -1;
    category = t->values[code + t->valoffset[len]];
  }
  unsigned bits;
  /* Categories above 16 are not differences; a bad table value fails here. */
  if (take_bits(b, len, &bits) || category > 16) return -1;
  if (category == 0) {
    *diff = 0;
  } else if (category == 16) {
    *diff = 32768;
  } else {
    if (take_bits(b, category, &bits)) return -1;
    *diff = bits < (1u << (category - 1)) ? (int)bits - (1 << category) + 1 : (int)bits;
  }
  return 0;
}

/* Passes the rest of a restart interval's data and its RSTn marker, n = count mod 8. */
static int restart(bit_reader *b, unsigned count) {
  int marker;
  /* The expected marker cycles RST0 to RST7; count 9, the tenth restart, needs RST1. Bits left in
     the accumulator are dropped. */
  if (!seek_marker(&b->p, b->end, &marker) || marker != (int)(M_RST0 + (count & 7))) return -1;
  /* Steps past the two marker bytes; the reader then starts empty and unpadded. */
  b->p += 2;
  b->acc = 0;
  b->nbits = b->pad = 0;
  return 0;
}

static void emit_row(const decoder *d, const uint16_t *row, int shift, uint8_t *plane, int y, int sample_bytes) {
  const size_t at = (size_t)y * (size_t)d->width;
  /* The shift puts back the bits the point transform dropped, as zeros. */
  if (sample_bytes == 2) {
    uint16_t *out = (uint16_t *)plane + at;
    for (int x = 0; x < d->width; ++x) out[x] = (uint16_t)(row[x] << shift);
  } else {
    uint8_t *out = plane + at;
    /* Above 8 bits, only the top 8 bits of the restored sample are kept; precision 12 shifts down
       by 4. */
    const int down = d->precision > 8 ? d->precision - 8 : 0;
    for (int x = 0; x < d->width; ++x) out[x] = (uint8_t)((row[x] << shift) >> down);
  }
}

static int decode_scan(decoder *d, const scan_header *scan, uint8_t *planes, int sample_bytes, uint16_t *rows) {
  const int w = d->width, pt = scan->point_transform;
  /* Samples wrap modulo 2^(precision - pt), and each interval's first sample is predicted from the
     middle value. Example: precision 8 with pt 2 gives mask 63 and initial 32. */
  const int mask = (1 << (d->precision - pt)) - 1, initial = 1 << (d->precision - pt - 1);
  const size_t plane_bytes = (size_t)w * (size_t)d->height * (size_t)sample_bytes;
  uint16_t *prev[MAX_SCAN_CMPNTS], *cur[MAX_SCAN_CMPNTS];
  for (int k = 0; k < scan->ncmpnts; ++k) {
    /* Each component gets two rows of the shared buffer, swapped after each row so that prev holds
       the row above. */
    prev[k] = rows + (size_t)(2 * k) * (size_t)w;
    cur[k] = prev[k] + w;
  }
  /* The coded data starts where read_to_scan left d->p. */
  bit_reader b = {d->p, d->end, 0, 0, 0};
  const unsigned interval = d->restart_interval;
  unsigned left = interval, restarts = 0;
  int x0 = 0, y0 = 0; /* the first sample of the restart interval */
  for (int y = 0; y < d->height; ++y) {
    for (int x = 0; x < w; ++x) {
      if (interval) {
        /* An interval counts pixels, one sample of each scan component. When it runs out, an RSTn
           marker must come next. */
        if (left == 0) {
          if (restart(&b, restarts++)) return JPEGL_ERR_DATA;
          left = interval;
          x0 = x;
          y0 = y;
        }
        --left;
      }
      for (int k = 0; k < scan->ncmpnts; ++k) {
        if (b.nbits < 32) fill_bits(&b);
        int pred;
        const uint16_t *above = prev[k];
        uint16_t *row = cur[k];
        /* The first row of an interval has no row above: its first sample takes initial and the
           rest take the left neighbour. Other rows start from the sample above, then use the
           predictor. */
        if (y == y0) pred = x == x0 ? initial : row[x - 1];
        else if (x == 0) pred = above[0];
        else pred = predict(scan->predictor, row[x - 1], above[x], above[x - 1]);
        int diff;
        if (decode_difference(&b, &d->tables[scan->table[k]], &diff)) return JPEGL_ERR_DATA;
        row[x] = (uint16_t)((pred + diff) & mask);
      }
    }
    for (int k = 0; k < scan->ncmpnts; ++k) {
      /* Each component goes to the plane at its frame index, so separate scans fill separate
         planes of one buffer. */
      emit_row(d, cur[k], pt, planes + (size_t)scan->cmpnt[k] * plane_bytes, y, sample_bytes);
      uint16_t *t = prev[k];
      prev[k] = cur[k];
      cur[k] = t;
    }
  }
  /* Marks the components so that a later scan naming them fails, and so jpegl_decode_planes can
     check that every one was decoded. */
  for (int k = 0; k < scan->ncmpnts; ++k) d->cmpnt[scan->cmpnt[k]].done = 1;
  /* What follows the scan's data starts at its next marker. */
  d->p = b.p;
  int marker;
  while (seek_marker(&d->p, d->end, &marker) && marker >= M_RST0 && marker <= M_RST7) d->p += 2;
  return 0;
}

/* ---- Interface ---- */

int jpegl_is_lossless(const unsigned char *idata, size_t ilen) {
  if (!idata || ilen < 2 || idata[0] != 0xFF || idata[1] != M_SOI) return 0;
  const uint8_t *p = idata + 2, *end = idata + ilen;
  /* Walks segments only while each starts with FF; any other byte ends the walk with 0. */
  while (end - p >= 2 && p[0] == 0xFF) {
    ++p;
    while (p < end && *p == 0xFF) ++p;
    if (p >= end) return 0;
    const int m = *p++;
    /* The first frame header decides the answer; a scan or EOI before any frame means 0. */
    if (is_sof(m)) return m == M_SOF3;
    if (m == M_SOS || m == M_EOI) return 0;
    if (has_no_length(m)) continue;
    if (end - p < 2) return 0;
    const size_t seglen = be16(p);
    if (seglen < 2 || seglen > (size_t)(end - p)) return 0;
    p += seglen;
  }
  return 0;
}

/* Every sample takes at least one bit: data after the first scan header too short for the picture fails
 * before it is made. */
static int holds_every_sample(const decoder *d) {
  /* Example: 100 x 100 x 3 = 30000 samples need at least 3750 bytes after the scan header. */
  const uint64_t samples = (uint64_t)d->width * (uint64_t)d->height * (uint64_t)d->ncmpnts;
  return (uint64_t)(d->end - d->p) * 8 >= samples;
}

int jpegl_read_size(const unsigned char *idata, size_t ilen, int *owidth, int *oheight, int *ocmpnts,
                    int *oprecision) {
  decoder d;
  int ret = start(&d, idata, ilen);
  const uint8_t *body = NULL;
  size_t len = 0;
  scan_header scan;
  if (!ret) ret = read_to_scan(&d, &body, &len);
  /* A 0 here means EOI or the end came before any scan. With a frame the data is missing; without
     one there was no SOF3. */
  if (ret == 0) ret = d.have_frame ? JPEGL_ERR_DATA : JPEGL_ERR_NOT_LOSSLESS;
  if (ret == 1) ret = read_scan_header(&d, body, len, &scan);
  if (ret == 0 && !holds_every_sample(&d)) ret = JPEGL_ERR_SIZE;
  if (ret) return ret;
  if (owidth) *owidth = d.width;
  if (oheight) *oheight = d.height;
  if (ocmpnts) *ocmpnts = d.ncmpnts;
  if (oprecision) *oprecision = d.precision;
  return 0;
}

int jpegl_decode_planes(const unsigned char *idata, size_t ilen, int sample_bytes, unsigned char **oplanes,
                        int *owidth, int *oheight, int *ocmpnts, int *oprecision) {
  if (!oplanes) return JPEGL_ERR_MEMORY;
  *oplanes = NULL;
  if (owidth) *owidth = 0;
  if (oheight) *oheight = 0;
  if (ocmpnts) *ocmpnts = 0;
  if (oprecision) *oprecision = 0;
  if (sample_bytes != 1 && sample_bytes != 2) return JPEGL_ERR_UNSUPPORTED;
  decoder d;
  int ret = start(&d, idata, ilen);
  if (ret) return ret;
  uint8_t *planes = NULL;
  uint16_t *rows = NULL;
  for (;;) {
    const uint8_t *body = NULL;
    size_t len = 0;
    scan_header scan;
    ret = read_to_scan(&d, &body, &len);
    if (ret <= 0) break;
    if ((ret = read_scan_header(&d, body, len, &scan))) break;
    /* The planes are made once, at the first scan; later scans fill the planes of the remaining
       components. */
    if (!planes) {
      if (!holds_every_sample(&d)) {
        ret = JPEGL_ERR_SIZE;
        break;
      }
      const uint64_t samples = (uint64_t)d.width * (uint64_t)d.height * (uint64_t)d.ncmpnts;
      planes = (uint8_t *)malloc((size_t)(samples * (uint64_t)sample_bytes));
      /* Two rows of width samples for each of up to four scan components. */
      rows = (uint16_t *)malloc((size_t)d.width * 2 * MAX_SCAN_CMPNTS * sizeof *rows);
      if (!planes || !rows) {
        ret = JPEGL_ERR_MEMORY;
        break;
      }
    }
    if ((ret = decode_scan(&d, &scan, planes, sample_bytes, rows))) break;
  }
  free(rows);
  /* A stream without a frame reaches here only when it ends before any SOS. */
  if (ret == 0 && !d.have_frame) ret = JPEGL_ERR_NOT_LOSSLESS;
  /* Every frame component must have been covered by some scan. */
  for (int c = 0; ret == 0 && c < d.ncmpnts; ++c)
    if (!d.cmpnt[c].done) ret = JPEGL_ERR_DATA;
  if (ret) {
    free(planes);
    return ret;
  }
  *oplanes = planes;
  if (owidth) *owidth = d.width;
  if (oheight) *oheight = d.height;
  if (ocmpnts) *ocmpnts = d.ncmpnts;
  if (oprecision) *oprecision = d.precision;
  return 0;
}
