/* WSQ decoder: tables, frame header, Huffman-coded blocks, unquantisation and the inverse transform. */
#if defined(__GNUC__) && !defined(__clang__)
/* The pixel loops run over lines of any length: let GCC vectorize them as it does at -O3. */
#pragma GCC optimize("O3")
#endif
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wsq_internal.h"

_Static_assert(sizeof(float) == sizeof(int32_t), "the coefficient plane doubles as a float plane");

__thread int debugwsq = 0;
__thread FRM_HEADER_WSQ frm_header_wsq;

static void init_wsq_decoder_resources(WSQ_CONTEXT *ctx) {
  ctx->dtt.lofilt_defined = 0;
  ctx->dtt.hifilt_defined = 0;
  ctx->dqt.dqt_def = 0;
  for (int i = 0; i < MAX_DHT_TABLES; i++) ctx->dht[i].tabdef = 0;
}

/* The quantisation table stays for the crop operations only after a stream read whole (ret 0): a failed read
 * leaves none, as before any read. */
static void free_wsq_decoder_resources(WSQ_CONTEXT *ctx, int ret) {
  ctx->dtt.lofilt_defined = 0;
  ctx->dtt.hifilt_defined = 0;
  if (ret != 0) ctx->dqt.dqt_def = 0;
}

static float scaled_value(unsigned char scale, unsigned int value) {
  float v = (float)value;
  for (int i = 0; i < scale; i++) v /= 10.0f;
  return v;
}

/* Reads an exponent byte followed by a 16-bit value. */
static int getc_scaled16(float *out, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  unsigned char scale;
  unsigned short value;
  int ret = getc_byte(&scale, cbufptr, ebufptr);
  if (ret) return ret;
  ret = getc_ushort(&value, cbufptr, ebufptr);
  if (ret) return ret;
  *out = scaled_value(scale, value);
  return 0;
}

static int getc_transform_table(DTT_TABLE *dtt, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  unsigned short hdr_size;
  unsigned char lo_size, hi_size;
  int ret = getc_ushort(&hdr_size, cbufptr, ebufptr);
  if (ret) return ret;
  if ((ret = getc_byte(&hi_size, cbufptr, ebufptr)) != 0) return ret;
  if ((ret = getc_byte(&lo_size, cbufptr, ebufptr)) != 0) return ret;
  dtt->lofilt_defined = 0;
  dtt->hifilt_defined = 0;
  /* A filter bank is two odd (whole-sample symmetric) or two even (half-sample symmetric) filters. */
  if (lo_size == 0 || hi_size == 0 || (lo_size & 1) != (hi_size & 1)) {
    fprintf(stderr, "ERROR : getc_transform_table : unsupported filter lengths {%d, %d}\n", hi_size, lo_size);
    return -98;
  }
  dtt->hisize = hi_size;
  dtt->losize = lo_size;
  memset(dtt->lofilt, 0, sizeof dtt->lofilt);
  memset(dtt->hifilt, 0, sizeof dtt->hifilt);
  /* The stream holds the right halves of the analysis low-pass filter (hi_size taps) and of the
   * analysis high-pass filter (lo_size taps); the synthesis filters alternate their signs. An even
   * synthesis high-pass filter is antisymmetric, an even synthesis low-pass filter symmetric. */
  for (int series = 0; series < 2; series++) {
    int size = series == 0 ? hi_size : lo_size;
    float *filt = series == 0 ? dtt->hifilt : dtt->lofilt;
    int a = (size + 1) / 2, s = a - 1;
    int even = !(size & 1);
    for (int i = 0; i < a; i++) {
      unsigned char sign, scale;
      unsigned int value;
      if ((ret = getc_byte(&sign, cbufptr, ebufptr)) != 0 || (ret = getc_byte(&scale, cbufptr, ebufptr)) != 0 ||
          (ret = getc_uint(&value, cbufptr, ebufptr)) != 0)
        return ret;
      float v = scaled_value(scale, value);
      if (sign) v = -v;
      if (!even) {
        filt[s + i] = (i & 1) ? -v : v;
        if (i > 0) filt[s - i] = filt[s + i];
      } else if (series == 0) {
        filt[s + i + 1] = (i & 1) ? -v : v;
        filt[s - i] = -filt[s + i + 1];
      } else {
        filt[s + i + 1] = (i & 1) ? v : -v;
        filt[s - i] = filt[s + i + 1];
      }
    }
  }
  dtt->lofilt_defined = 1;
  dtt->hifilt_defined = 1;
  return 0;
}

static int getc_quantization_table(DQT_TABLE *dqt, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  unsigned short hdr_size;
  int ret = getc_ushort(&hdr_size, cbufptr, ebufptr);
  if (ret) return ret;
  DQT_TABLE t;
  if ((ret = getc_scaled16(&t.bin_center, cbufptr, ebufptr)) != 0) return ret;
  for (int k = 0; k < MAX_SUBBANDS; k++) {
    if ((ret = getc_scaled16(&t.q_bin[k], cbufptr, ebufptr)) != 0) return ret;
    if ((ret = getc_scaled16(&t.z_bin[k], cbufptr, ebufptr)) != 0) return ret;
  }
  t.dqt_def = 1;
  *dqt = t;
  return 0;
}

static int store_huffman_table(DHT_TABLE *dht, unsigned char *huffbits, unsigned char *huffvalues) {
  memcpy(dht->huffbits, huffbits, MAX_HUFFBITS);
  memcpy(dht->huffvalues, huffvalues, MAX_HUFFCOUNTS_WSQ + 1);
  dht->tabdef = 1;
  free(huffbits);
  free(huffvalues);
  return 0;
}

static int getc_huffman_table_wsq(DHT_TABLE *dht, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  unsigned char table_id, *huffbits, *huffvalues;
  int bytes_left = 0;
  int ret = getc_huffman_table(&table_id, &huffbits, &huffvalues, MAX_HUFFCOUNTS_WSQ, cbufptr, ebufptr, 1,
                               &bytes_left);
  if (ret) return ret;
  /* Each table of the segment replaces what its slot held, as a table segment of its own would. */
  for (;;) {
    if (table_id >= MAX_DHT_TABLES) {
      fprintf(stderr, "ERROR : getc_huffman_table_wsq : huffman table id {%d} out of range\n", table_id);
      free(huffbits);
      free(huffvalues);
      return -2;
    }
    store_huffman_table(&dht[table_id], huffbits, huffvalues);
    if (bytes_left <= 0) return 0;
    ret = getc_huffman_table(&table_id, &huffbits, &huffvalues, MAX_HUFFCOUNTS_WSQ, cbufptr, ebufptr, 0,
                             &bytes_left);
    if (ret) return ret;
  }
}

static int getc_table_wsq(WSQ_CONTEXT *ctx, unsigned short marker, const unsigned char **cbufptr,
                          const unsigned char *ebufptr) {
  switch (marker) {
  case DTT_WSQ:
    return getc_transform_table(&ctx->dtt, cbufptr, ebufptr);
  case DQT_WSQ:
    return getc_quantization_table(&ctx->dqt, cbufptr, ebufptr);
  case DHT_WSQ:
    return getc_huffman_table_wsq(ctx->dht, cbufptr, ebufptr);
  case COM_WSQ: {
    unsigned char *comment;
    int ret = getc_comment(&comment, cbufptr, ebufptr);
    if (ret) return ret;
    free(comment);
    return 0;
  }
  default:
    fprintf(stderr, "ERROR: getc_table_wsq : Invalid table defined -> {%u}\n", marker);
    return -93;
  }
}

int getc_frame_header_wsq(FRM_HEADER_WSQ *hdr, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  unsigned short hdr_size;
  FRM_HEADER_WSQ h;
  int ret;
  if ((ret = getc_ushort(&hdr_size, cbufptr, ebufptr)) != 0) return ret;
  if ((ret = getc_byte(&h.black, cbufptr, ebufptr)) != 0) return ret;
  if ((ret = getc_byte(&h.white, cbufptr, ebufptr)) != 0) return ret;
  if ((ret = getc_ushort(&h.height, cbufptr, ebufptr)) != 0) return ret;
  if ((ret = getc_ushort(&h.width, cbufptr, ebufptr)) != 0) return ret;
  if ((ret = getc_scaled16(&h.m_shift, cbufptr, ebufptr)) != 0) return ret;
  if ((ret = getc_scaled16(&h.r_scale, cbufptr, ebufptr)) != 0) return ret;
  if ((ret = getc_byte(&h.wsq_encoder, cbufptr, ebufptr)) != 0) return ret;
  if ((ret = getc_ushort(&h.software, cbufptr, ebufptr)) != 0) return ret;
  *hdr = h;
  return 0;
}

/* ---- Entropy-coded data ---- */

#define LUT_BITS 10

typedef struct {
  int32_t maxcode[MAX_HUFFBITS + 1]; /* -1 when a length has no codes */
  int32_t mincode[MAX_HUFFBITS + 1];
  int32_t valptr[MAX_HUFFBITS + 1];
  uint16_t lut[1 << LUT_BITS]; /* (length << 8) | value for codes of up to LUT_BITS bits, 0 otherwise */
  const unsigned char *values;
} HUFF_DECODER;

static void gen_decode_table(HUFF_DECODER *d, const DHT_TABLE *t) {
  int32_t code = 0, k = 0;
  for (int l = 1; l <= MAX_HUFFBITS; l++) {
    int n = t->huffbits[l - 1];
    d->valptr[l] = k;
    d->mincode[l] = code;
    if (n == 0) {
      d->maxcode[l] = -1;
    } else {
      code += n;
      k += n;
      d->maxcode[l] = code - 1;
    }
    code <<= 1;
  }
  d->values = t->huffvalues;
  for (int v = 0; v < (1 << LUT_BITS); v++) {
    d->lut[v] = 0;
    for (int l = 1; l <= LUT_BITS; l++) {
      int32_t c = v >> (LUT_BITS - l);
      if (c <= d->maxcode[l]) {
        d->lut[v] = (uint16_t)((l << 8) | d->values[d->valptr[l] + c - d->mincode[l]]);
        break;
      }
    }
  }
}

enum { BITS_MORE = 0, BITS_MARKER = 1, BITS_END = 2 };

typedef struct {
  const unsigned char *ptr, *end;
  uint64_t acc; /* unread bits, most significant first */
  int nbits;
  int state; /* what stops the next fill: nothing yet, a marker at ptr, or the end of the input */
} BIT_READER;

static inline void br_fill(BIT_READER *br) {
  /* Whole bytes at once while none of them is 0xFF. */
  if (br->state == BITS_MORE && br->end - br->ptr >= 8 && br->nbits <= 56) {
    uint64_t v;
    memcpy(&v, br->ptr, 8);
    v = __builtin_bswap64(v); /* first byte most significant */
    const int k = (64 - br->nbits) >> 3;
    const uint64_t mask = k >= 8 ? ~(uint64_t)0 : ~(~(uint64_t)0 >> (8 * k));
    const uint64_t x = ~v; /* 0xFF bytes become zero bytes */
    const uint64_t zero = (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
    if ((zero & mask) == 0) {
      br->acc |= (v & mask) >> br->nbits;
      br->nbits += 8 * k;
      br->ptr += k;
      return;
    }
  }
  while (br->nbits <= 56 && br->state == BITS_MORE) {
    if (br->ptr >= br->end) {
      br->state = BITS_END;
      break;
    }
    unsigned char b = br->ptr[0];
    if (b == 0xFF) {
      if (br->ptr + 1 >= br->end) {
        br->state = BITS_END;
        break;
      }
      if (br->ptr[1] != 0x00) {
        br->state = BITS_MARKER;
        break;
      }
      br->ptr += 2;
    } else {
      br->ptr++;
    }
    br->acc |= (uint64_t)b << (56 - br->nbits);
    br->nbits += 8;
  }
}

static inline void br_consume(BIT_READER *br, int n) {
  br->acc <<= n;
  br->nbits -= n;
}

static int report_end_of_buffer(void) {
  fprintf(stderr, "ERROR : getc_byte : premature End Of Buffer\n");
  return -39;
}

/* Raw bits following an escape category. */
static int br_getbits(BIT_READER *br, int n, unsigned *out) {
  if (br->nbits < n) br_fill(br);
  if (br->nbits < n) {
    if (br->state == BITS_MARKER) {
      fprintf(stderr, "ERROR: getc_nextbits_wsq : No stuffed zeros\n");
      return -41;
    }
    return report_end_of_buffer();
  }
  *out = (unsigned)(br->acc >> (64 - n));
  br_consume(br, n);
  return 0;
}

/* One Huffman code: the category (0..255), -1 when a marker ends the block's data, or a failure. */
static inline __attribute__((always_inline)) int decode_data_mem(BIT_READER *br, const HUFF_DECODER *d, int *ocat) {
  if (br->nbits < MAX_HUFFBITS) br_fill(br);
  if (br->nbits >= LUT_BITS) {
    uint16_t e = d->lut[br->acc >> (64 - LUT_BITS)];
    if (e) {
      br_consume(br, e >> 8);
      *ocat = e & 0xff;
      return 0;
    }
  }
  for (int l = 1; l <= MAX_HUFFBITS; l++) {
    if (l > br->nbits) {
      if (br->state == BITS_MARKER) {
        *ocat = -1;
        return 0;
      }
      return report_end_of_buffer();
    }
    int32_t code = (int32_t)(br->acc >> (64 - l));
    if (code <= d->maxcode[l]) {
      br_consume(br, l);
      *ocat = d->values[d->valptr[l] + code - d->mincode[l]];
      return 0;
    }
  }
  fprintf(stderr, "ERROR : decode_data_mem : no huffman code matches within 16 bits\n");
  return -53;
}

static int report_overflow(int which) {
  fprintf(stderr, "ERROR : huffman_decode_data_mem [%d]: ", which);
  fprintf(stderr, "Decoded data extends past image buffer. ");
  fprintf(stderr, "Encoded data appears corrupt or non-standard.\n");
  fflush(stderr);
  return -51;
}

/* The decoded coefficients go either, as integers, one after the other into a buffer that starts zeroed,
 * or, unquantised, straight to their places in the subbands of the two work planes. */
typedef struct {
  int32_t *ip; /* integer output, or null */
  /* Float output: the coded subbands 0..59 in order, each in the plane its parent node reads. */
  const WSQ_CONTEXT *ctx;
  float *const *plane;
  int width;
  int band;      /* current subband, NUM_SUBBANDS once all are filled */
  float *dst;    /* next sample, null once all are filled */
  int left;      /* samples left in the current row */
  int rows_left; /* rows after the current one */
  float q, C, hz;
  float lut[256]; /* unquantised values of categories 107..254 in the current subband */
} COEF_SINK;

/* Subbands 0-3 belong to the node five levels down, whose input is plane 0; 4-59 to nodes at odd
 * depths, which read plane 1. */
static int band_plane(int k) { return k < 4 ? 0 : 1; }

static inline float unquant_value(const COEF_SINK *s, int32_t c) {
  const float sg = (float)((c > 0) - (c < 0));
  return s->q * ((float)c - sg * s->C) + sg * s->hz;
}

static void zero_rect(float *plane, int width, int x, int y, int lenx, int leny) {
  for (int row = 0; row < leny; row++)
    memset(plane + (size_t)(y + row) * (size_t)width + x, 0, (size_t)lenx * sizeof(float));
}

static void sink_next_band(COEF_SINK *s) {
  const DQT_TABLE *dqt = &s->ctx->dqt;
  for (s->band++; s->band < NUM_SUBBANDS && dqt->q_bin[s->band] == 0.0f; s->band++) {
  }
  if (s->band >= NUM_SUBBANDS) {
    s->dst = NULL;
    return;
  }
  const Q_TREE *q = &s->ctx->q_tree[s->band];
  /* Zeroed as a whole, while it is about to be written: zero runs then only move the cursor. */
  zero_rect(s->plane[band_plane(s->band)], s->width, q->x, q->y, q->lenx, q->leny);
  s->dst = s->plane[band_plane(s->band)] + (size_t)q->y * (size_t)s->width + q->x;
  s->left = q->lenx;
  s->rows_left = q->leny - 1;
  s->q = dqt->q_bin[s->band];
  s->C = dqt->bin_center;
  s->hz = dqt->z_bin[s->band] / 2.0f;
  for (int cat = 107; cat <= 254; cat++) s->lut[cat] = unquant_value(s, cat - 180);
}

static inline void sink_row_done(COEF_SINK *s) {
  if (s->rows_left > 0) {
    const Q_TREE *q = &s->ctx->q_tree[s->band];
    s->rows_left--;
    s->dst += s->width - q->lenx;
    s->left = q->lenx;
  } else {
    sink_next_band(s);
  }
}

static inline void sink_value(COEF_SINK *s, float v) {
  if (s->dst == NULL) return;
  *s->dst++ = v;
  if (--s->left == 0) sink_row_done(s);
}

static inline void sink_zeros(COEF_SINK *s, long long n) {
  if (n < s->left && s->dst != NULL) {
    s->dst += n;
    s->left -= (int)n;
    return;
  }
  while (n > 0 && s->dst != NULL) {
    const int m = n < s->left ? (int)n : s->left;
    s->dst += m;
    s->left -= m;
    n -= m;
    if (s->left == 0) sink_row_done(s);
  }
}

/* Returned by the float decoding when the stream redefines its quantisation after the first block, or
 * defines it only then: such streams are read again as integers and unquantised at the end. */
#define NEEDS_REFERENCE_PATH 1

/* Where the decoded coefficients go: integers in order, unquantised values in the work planes, or nowhere
 * (only counted); or no code is decoded, each block's data passed over to the marker that ends it. */
enum { SINK_INTS, SINK_FLOATS, SINK_COUNT, SINK_MARKERS };

/* Moves to the marker that ends a block's data, where the bit reader would meet it, decoding no code. */
static int skip_to_marker(BIT_READER *br) {
  const unsigned char *p = br->ptr;
  for (;;) {
    p = (const unsigned char *)memchr(p, 0xFF, (size_t)(br->end - p));
    if (p == NULL || p + 1 >= br->end) return report_end_of_buffer();
    if (p[1] != 0x00) break;
    p += 2;
  }
  br->ptr = p;
  br->state = BITS_MARKER;
  return 0;
}

static int report_short_data(long long stored, long long capacity) {
  fprintf(stderr, "ERROR : huffman_decode_data_mem : coded data ends after %lld of %lld coefficients\n", stored,
          capacity);
  return -54;
}

/* Coefficients the blocks must hold under the table in force: the frame less its uncoded subbands. */
static long long coded_coefficients(const WSQ_CONTEXT *ctx, int width, int height) {
  long long n = (long long)width * height;
  for (int k = 0; k < MAX_SUBBANDS; k++)
    if (ctx->dqt.q_bin[k] == 0.0f) n -= (long long)ctx->q_tree[k].lenx * ctx->q_tree[k].leny;
  return n;
}

static inline __attribute__((always_inline)) int
huffman_decode_body(WSQ_CONTEXT *ctx, COEF_SINK *sink, const int mode, int width, int height,
                    const unsigned char **cbufptr, const unsigned char *ebufptr) {
  const int floats = mode == SINK_FLOATS, markers_only = mode == SINK_MARKERS;
  unsigned short marker;
  int ret = getc_marker_wsq(&marker, TBLS_N_SOB, cbufptr, ebufptr);
  if (ret) return ret;
  /* The data may hold no more coefficients than the largest table in force has coded (the whole frame before
   * any table), and must hold every one that the last table, with which the picture is unquantised, codes. */
  long long capacity = (long long)width * height, stored = 0, needed = 0;
  int blocks = 0, capacity_adjusted = 0;
  int32_t *ip = sink->ip;
  HUFF_DECODER dec;
  memset(&dec, 0, sizeof dec);
  BIT_READER br;
  memset(&br, 0, sizeof br);
  while (marker != EOI_WSQ) {
    if (marker != 0) {
      blocks++;
      while (marker != SOB_WSQ) {
        if (floats && marker == DQT_WSQ && blocks > 1) return NEEDS_REFERENCE_PATH;
        if ((ret = getc_table_wsq(ctx, marker, cbufptr, ebufptr)) != 0) return ret;
        if ((ret = getc_marker_wsq(&marker, TBLS_N_SOB, cbufptr, ebufptr)) != 0) return ret;
      }
      if (ctx->dqt.dqt_def) {
        needed = coded_coefficients(ctx, width, height);
        if (!capacity_adjusted) {
          capacity = needed;
          capacity_adjusted = 1;
          if (floats) {
            sink->band = -1;
            sink_next_band(sink);
          }
        } else if (needed > capacity) {
          capacity = needed;
        }
      }
      if (floats && !capacity_adjusted) return NEEDS_REFERENCE_PATH;
      unsigned short hdr_size;
      unsigned char table_id;
      if ((ret = getc_ushort(&hdr_size, cbufptr, ebufptr)) != 0) return ret;
      if ((ret = getc_byte(&table_id, cbufptr, ebufptr)) != 0) return ret;
      if (table_id >= MAX_DHT_TABLES || !ctx->dht[table_id].tabdef) {
        fprintf(stderr, "ERROR : huffman_decode_data_mem : ");
        fprintf(stderr, "huffman table {%d} undefined.\n", table_id);
        return -51;
      }
      if (!markers_only) gen_decode_table(&dec, &ctx->dht[table_id]);
      br.ptr = *cbufptr;
      br.end = ebufptr;
      br.acc = 0;
      br.nbits = 0;
      br.state = BITS_MORE;
      marker = 0;
    }
    int cat = 0;
    if (markers_only) {
      if ((ret = skip_to_marker(&br)) != 0) return ret;
      cat = -1;
    } else if ((ret = decode_data_mem(&br, &dec, &cat)) != 0) {
      return ret;
    }
    if (cat == -1) {
      /* The block's data ends at a marker; the cursor moves past it. */
      marker = (unsigned short)(0xFF00 | br.ptr[1]);
      *cbufptr = br.ptr + 2;
      while (marker == COM_WSQ && blocks == 3) {
        unsigned char *comment;
        if ((ret = getc_comment(&comment, cbufptr, ebufptr)) != 0) return ret;
        free(comment);
        if ((ret = getc_marker_wsq(&marker, ANY_WSQ, cbufptr, ebufptr)) != 0) return ret;
      }
      continue;
    }
    unsigned bits;
    if (cat > 0 && cat <= 100) {
      if (stored + cat > capacity) return report_overflow(2);
      stored += cat;
      if (floats) sink_zeros(sink, cat);
    } else if (cat >= 107 && cat <= 254) {
      if (stored >= capacity) return report_overflow(1);
      if (floats)
        sink_value(sink, sink->lut[cat]);
      else if (mode == SINK_INTS)
        ip[stored] = cat - 180;
      stored++;
    } else if (cat >= 101 && cat <= 104) {
      if ((ret = br_getbits(&br, cat <= 102 ? 8 : 16, &bits)) != 0) return ret;
      if (stored >= capacity) return report_overflow(1);
      const int32_t c = (cat & 1) ? (int32_t)bits : -(int32_t)bits;
      if (floats)
        sink_value(sink, unquant_value(sink, c));
      else if (mode == SINK_INTS)
        ip[stored] = c;
      stored++;
    } else if (cat == 105 || cat == 106) {
      if ((ret = br_getbits(&br, cat == 105 ? 8 : 16, &bits)) != 0) return ret;
      if (stored + bits > capacity) return report_overflow(cat == 105 ? 3 : 4);
      stored += bits;
      if (floats) sink_zeros(sink, bits);
    } else {
      fprintf(stderr, "ERROR: huffman_decode_data_mem : Invalid code %d (%x).\n", cat, cat);
      return -52;
    }
  }
  if (floats && !capacity_adjusted) return NEEDS_REFERENCE_PATH;
  /* Every coefficient of the coded subbands is in the data, or the picture is not there. */
  if (!markers_only && capacity_adjusted && stored < needed) return report_short_data(stored, needed);
  if (floats) {
    /* Samples the stream left out are zero (each band is zeroed as it starts), as are the subbands it
     * does not code. */
    while (sink->dst != NULL) sink_next_band(sink);
    for (int k = 0; k < NUM_SUBBANDS; k++)
      if (ctx->dqt.q_bin[k] == 0.0f) {
        const Q_TREE *q = &ctx->q_tree[k];
        zero_rect(sink->plane[band_plane(k)], width, q->x, q->y, q->lenx, q->leny);
      }
  }
  return 0;
}

/* Into ip, which holds width x height zeros. */
static int huffman_decode_data_mem(WSQ_CONTEXT *ctx, int32_t *ip, int width, int height,
                                   const unsigned char **cbufptr, const unsigned char *ebufptr) {
  COEF_SINK sink;
  sink.ip = ip;
  sink.ctx = ctx;
  return huffman_decode_body(ctx, &sink, SINK_INTS, width, height, cbufptr, ebufptr);
}

/* Unquantised into the subbands of the context's two work planes. */
static int huffman_decode_to_planes(WSQ_CONTEXT *ctx, int width, int height, const unsigned char **cbufptr,
                                    const unsigned char *ebufptr) {
  COEF_SINK sink;
  sink.ip = NULL;
  sink.ctx = ctx;
  sink.plane = ctx->plane;
  sink.width = width;
  sink.band = NUM_SUBBANDS;
  sink.dst = NULL;
  return huffman_decode_body(ctx, &sink, SINK_FLOATS, width, height, cbufptr, ebufptr);
}

/* Unquantised into the subbands of the work planes, as huffman_decode_to_planes puts them, for streams whose
 * quantisation table comes or changes after the first block: the coefficients are read whole, as integers,
 * into plane 0 first and unquantised with the last table, so that such a stream decodes to the same pixels
 * as one with its table up front. */
static int read_frame(WSQ_CONTEXT *ctx, const char *caller, const unsigned char **cbufptr,
                      const unsigned char *ebufptr);

/* Kept out of line: the common path stays as compact as it is without it. */
static __attribute__((noinline)) int decode_to_planes_late_table(WSQ_CONTEXT *ctx, int width, int height,
                                                                 const unsigned char *idata, int ilen) {
  /* The stream is read again from its start, with the tables it defines before its frame. */
  init_wsq_decoder_resources(ctx);
  const unsigned char *cbufptr = idata, *ebufptr = input_end(idata, ilen);
  int ret = read_frame(ctx, "wsq_decode_mem", &cbufptr, ebufptr);
  if (ret != 0) return ret;
  const size_t npix = (size_t)width * (size_t)height;
  int32_t *ip = (int32_t *)(void *)ctx->plane[0];
  memset(ip, 0, npix * sizeof(int32_t));
  ret = huffman_decode_data_mem(ctx, ip, width, height, &cbufptr, ebufptr);
  if (ret != 0 || !ctx->dqt.dqt_def) return ret; /* the caller reports a missing table */
  /* Subbands 0 to 3 lead the coefficients and go into plane 0, over them: they are set aside first. */
  size_t lead = 0;
  for (int k = 0; k < 4; k++)
    if (ctx->dqt.q_bin[k] != 0.0f) lead += (size_t)ctx->q_tree[k].lenx * (size_t)ctx->q_tree[k].leny;
  int32_t *first = (int32_t *)malloc((lead > 0 ? lead : 1) * sizeof(int32_t));
  if (first == NULL) {
    fprintf(stderr, "ERROR: wsq_decode_mem : malloc : qdata1\n");
    return -20;
  }
  memcpy(first, ip, lead * sizeof(int32_t));
  COEF_SINK s;
  s.C = ctx->dqt.bin_center;
  const int32_t *src = ip + lead;
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 1) src = first;
    for (int k = pass == 0 ? 4 : 0; k < (pass == 0 ? NUM_SUBBANDS : 4); k++) {
      const Q_TREE *q = &ctx->q_tree[k];
      float *plane = ctx->plane[band_plane(k)];
      if (ctx->dqt.q_bin[k] == 0.0f) {
        zero_rect(plane, width, q->x, q->y, q->lenx, q->leny);
        continue;
      }
      s.q = ctx->dqt.q_bin[k];
      s.hz = ctx->dqt.z_bin[k] / 2.0f;
      for (int row = 0; row < q->leny; row++) {
        float *dst = plane + (size_t)(q->y + row) * (size_t)width + q->x;
        for (int col = 0; col < q->lenx; col++, src++) dst[col] = *src == 0 ? 0.0f : unquant_value(&s, *src);
      }
    }
  }
  free(first);
  return 0;
}

/* Frames whose work planes would take more than this many pixels (8 bytes each) have their coded data read
 * once without them first, so that data which cannot fill the frame fails before they are made. */
#define CHECK_DATA_ABOVE_PIXELS ((size_t)1 << 21)

static int check_filters(const DTT_TABLE *dtt);

static void conv_img_2_uchar(unsigned char *restrict data, const float *restrict img, size_t n, float r_scale,
                             float m_shift);

static int finite_taps(const float *taps, int n) {
  for (int k = 0; k < n && k < MAX_FILTER_TAPS; k++)
    if (!isfinite(taps[k])) return 0;
  return 1;
}

/* Decodes the blocks from the cursor without storing them, the tables the context holds left as they were;
 * 0 when the data holds every coefficient of the frame's coded subbands and the tables the picture needs,
 * else the failure the decode would end with. When it codes no subband and its filters are finite, every
 * synthesised sample is zero: *flat (when given) is then the byte of every pixel, else -1. With codes 0, no
 * code is decoded: the blocks are followed from marker to marker, with their tables, to the end of the image,
 * and only the failures met there are made. */
static int check_coded_data(WSQ_CONTEXT *ctx, int width, int height, const unsigned char *cbufptr,
                            const unsigned char *ebufptr, int *flat, int codes) {
  if (flat != NULL) *flat = -1;
  const DTT_TABLE dtt = ctx->dtt;
  const DQT_TABLE dqt = ctx->dqt;
  DHT_TABLE dht[MAX_DHT_TABLES];
  memcpy(dht, ctx->dht, sizeof dht);
  COEF_SINK sink;
  sink.ip = NULL;
  sink.ctx = ctx;
  int ret = codes ? huffman_decode_body(ctx, &sink, SINK_COUNT, width, height, &cbufptr, ebufptr)
                  : huffman_decode_body(ctx, &sink, SINK_MARKERS, width, height, &cbufptr, ebufptr);
  if (ret == 0 && !ctx->dqt.dqt_def) {
    fprintf(stderr, "ERROR: unquantize : quantization table parameters not defined!\n");
    ret = -92;
  }
  if (ret == 0) ret = check_filters(&ctx->dtt);
  if (ret == 0 && flat != NULL) {
    int coded = !finite_taps(ctx->dtt.lofilt, ctx->dtt.losize) || !finite_taps(ctx->dtt.hifilt, ctx->dtt.hisize);
    for (int k = 0; k < MAX_SUBBANDS && !coded; k++) coded = ctx->dqt.q_bin[k] != 0.0f;
    if (!coded) {
      const float zero = 0.0f;
      unsigned char byte;
      conv_img_2_uchar(&byte, &zero, 1, frm_header_wsq.r_scale, frm_header_wsq.m_shift);
      *flat = byte;
    }
  }
  ctx->dtt = dtt;
  ctx->dqt = dqt;
  memcpy(ctx->dht, dht, sizeof dht);
  return ret;
}

/* ---- Reconstruction ---- */

static int unquantize(const WSQ_CONTEXT *ctx, float **ofip, const int32_t *sip, int width, int height) {
  const DQT_TABLE *dqt = &ctx->dqt;
  if (!dqt->dqt_def) {
    fprintf(stderr, "ERROR: unquantize : quantization table parameters not defined!\n");
    return -92;
  }
  float *fip = (float *)calloc((size_t)width * (size_t)height, sizeof(float));
  if (fip == NULL) {
    fprintf(stderr, "ERROR : unquantize : calloc : fip\n");
    return -91;
  }
  const float C = dqt->bin_center;
  for (int k = 0; k < NUM_SUBBANDS; k++) {
    const float q = dqt->q_bin[k];
    if (q == 0.0f) continue;
    const float hz = dqt->z_bin[k] / 2.0f;
    const Q_TREE *qt = &ctx->q_tree[k];
    for (int row = 0; row < qt->leny; row++) {
      float *restrict fp = fip + (size_t)(qt->y + row) * (size_t)width + qt->x;
      const int32_t *restrict sp = sip;
      /* c > 0: q (c - C) + Z/2; c < 0: q (c + C) - Z/2; c = 0: 0. */
      for (int col = 0; col < qt->lenx; col++) {
        const int32_t c = sp[col];
        const float s = (float)((c > 0) - (c < 0));
        fp[col] = q * ((float)c - s * C) + s * hz;
      }
      sip += qt->lenx;
    }
  }
  *ofip = fip;
  return 0;
}

static int check_filters(const DTT_TABLE *dtt) {
  if (!dtt->lofilt_defined) {
    fprintf(stderr, "ERROR: wsq_reconstruct : Lopass filter coefficients not defined\n");
    return -95;
  }
  if (!dtt->hifilt_defined) {
    fprintf(stderr, "ERROR: wsq_reconstruct : Hipass filter coefficients not defined\n");
    return -96;
  }
  return 0;
}

/* Reference transform: in place on fdata, node by node, with fdata1 as the work plane. */
static int wsq_reconstruct(const WSQ_CONTEXT *ctx, float *fdata, float *fdata1, int width) {
  const DTT_TABLE *dtt = &ctx->dtt;
  int ret = check_filters(dtt);
  if (ret) return ret;
  for (int node = W_TREELEN - 1; node >= 0; node--) {
    const W_TREE *t = &ctx->w_tree[node];
    LINE_PLAN cols = {0}, rows = {0};
    if (plan_synthesis(&cols, t->leny, t->inv_cl, dtt->lofilt, dtt->losize, dtt->hifilt, dtt->hisize) ||
        plan_synthesis(&rows, t->lenx, t->inv_rw, dtt->lofilt, dtt->losize, dtt->hifilt, dtt->hisize)) {
      plan_free(&cols);
      plan_free(&rows);
      fprintf(stderr, "ERROR : wsq_reconstruct : malloc : fdata1\n");
      return -97;
    }
    plan_apply_cols(&cols, fdata, fdata1, width, t->x, t->y, t->lenx, t->leny);
    plan_apply_rows(&rows, fdata1, fdata, width, t->x, t->y, t->lenx, t->leny);
    plan_free(&cols);
    plan_free(&rows);
  }
  return 0;
}

/* Depth of each tree node: a node at depth d reads plane d % 2 and writes plane (d - 1) % 2. */
static const unsigned char node_depth[W_TREELEN] = {0, 1, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3, 3, 4};

/* Output rows of the first node made per step; nodes 1 to 3 run just ahead of it, so that the rows it
 * reads are still in cache. */
#define STRIP_ROWS 16

static SYNTH_NODE node_job(const WSQ_CONTEXT *ctx, const PLAN_SET *ps, int node, unsigned char *cdata, int width) {
  const W_TREE *t = &ctx->w_tree[node];
  const int d = node_depth[node];
  SYNTH_NODE j;
  j.cols = &ps->cols[node];
  j.cols_right = NULL;
  j.rows = &ps->rows[node];
  j.split = t->lenx;
  j.in = ctx->plane[d & 1];
  j.out = node == 0 ? NULL : ctx->plane[(d - 1) & 1];
  j.bytes = node == 0 ? cdata : NULL;
  j.w = width;
  j.x0 = t->x;
  j.y0 = t->y;
  j.lenx = t->lenx;
  j.leny = t->leny;
  j.r_scale = frm_header_wsq.r_scale;
  j.m_shift = frm_header_wsq.m_shift;
  return j;
}

static int reconstruct_to_bytes(WSQ_CONTEXT *ctx, unsigned char *cdata, int width, int height) {
  int ret = check_filters(&ctx->dtt);
  if (ret) return ret;
  const PLAN_SET *ps = wsq_plans(ctx, width, height);
  if (ps == NULL) {
    fprintf(stderr, "ERROR : wsq_reconstruct : malloc : plans\n");
    return -97;
  }
  for (int node = W_TREELEN - 1; node >= 4; node--) {
    const SYNTH_NODE j = node_job(ctx, ps, node, cdata, width);
    wsq_synthesize_rows(&j, 0, j.leny, ctx->line);
  }
  /* Nodes 1 to 3 read plane 1 and write the quarters of plane 0 that the first node reads; the first
   * node's bottom-right quarter is never coded and never read. */
  SYNTH_NODE top = node_job(ctx, ps, 0, cdata, width), sub[3];
  top.cols_right = &ps->cols_low;
  top.split = ctx->w_tree[2].x;
  int made[3] = {0, 0, 0};
  for (int c = 0; c < 3; c++) sub[c] = node_job(ctx, ps, c + 1, cdata, width);
  const LINE_PLAN *cols = &ps->cols[0];
  for (int m0 = 0; m0 < height; m0 += STRIP_ROWS) {
    const int m1 = m0 + STRIP_ROWS < height ? m0 + STRIP_ROWS : height;
    int need[3] = {0, 0, 0}; /* rows of nodes 1 to 3 the strip reads */
    for (int e = cols->start[m0]; e < cols->start[m1]; e++) {
      const int row = cols->src[e];
      for (int c = 0; c < 3; c++) {
        const int r = row - (sub[c].y0 - top.y0) + 1;
        if (r > 0 && r <= sub[c].leny && r > need[c]) need[c] = r;
      }
    }
    for (int c = 0; c < 3; c++)
      if (need[c] > made[c]) {
        wsq_synthesize_rows(&sub[c], made[c], need[c], ctx->line);
        made[c] = need[c];
      }
    wsq_synthesize_rows(&top, m0, m1, ctx->line);
  }
  return 0;
}

static void conv_img_2_uchar(unsigned char *restrict data, const float *restrict img, size_t n, float r_scale,
                             float m_shift) {
  for (size_t i = 0; i < n; i++) {
    float t = img[i] * r_scale + m_shift + 0.5f;
    t = t > 0.0f ? t : 0.0f; /* also NaN */
    t = t < 255.0f ? t : 255.0f;
    data[i] = (unsigned char)(int)t;
  }
}

static int check_frame(WSQ_CONTEXT *ctx, const char *caller, int width, int height) {
  if (width < 1 || height < 1 || (long long)width * height > WSQ_MAX_PIXELS ||
      build_wsq_trees(ctx->w_tree, W_TREELEN, ctx->q_tree, Q_TREELEN, width, height) != 0) {
    fprintf(stderr, "ERROR : %s : invalid image size {%d x %d}\n", caller, width, height);
    return -99;
  }
  return 0;
}

/* Reads SOI and the table segments up to and including the SOF marker. */
static int read_tables_to_frame(WSQ_CONTEXT *ctx, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  unsigned short marker;
  int ret = getc_marker_wsq(&marker, SOI_WSQ, cbufptr, ebufptr);
  if (ret == 0) ret = getc_marker_wsq(&marker, TBLS_N_SOF, cbufptr, ebufptr);
  while (ret == 0 && marker != SOF_WSQ) {
    ret = getc_table_wsq(ctx, marker, cbufptr, ebufptr);
    if (ret == 0) ret = getc_marker_wsq(&marker, TBLS_N_SOF, cbufptr, ebufptr);
  }
  return ret;
}

/* Tables and frame header up to the first block; the frame's trees are built. */
static int read_frame(WSQ_CONTEXT *ctx, const char *caller, const unsigned char **cbufptr,
                      const unsigned char *ebufptr) {
  int ret;
  if ((ret = read_tables_to_frame(ctx, cbufptr, ebufptr)) != 0) return ret;
  if ((ret = getc_frame_header_wsq(&frm_header_wsq, cbufptr, ebufptr)) != 0) return ret;
  return check_frame(ctx, caller, frm_header_wsq.width, frm_header_wsq.height);
}

int wsq_decode_mem_reference(unsigned char **odata, int *ow, int *oh, const unsigned char *idata, int ilen) {
  debugwsq = 0;
  WSQ_HOLD(ctx);
  init_wsq_decoder_resources(ctx);
  const unsigned char *cbufptr = idata, *ebufptr = input_end(idata, ilen);
  int32_t *qdata = NULL;
  float *fdata = NULL;
  int ret;
  if ((ret = read_frame(ctx, "wsq_decode_mem", &cbufptr, ebufptr)) != 0) goto done;
  const int width = frm_header_wsq.width, height = frm_header_wsq.height;
  const size_t npix = (size_t)width * (size_t)height;
  if (npix > CHECK_DATA_ABOVE_PIXELS && (ret = check_coded_data(ctx, width, height, cbufptr, ebufptr, NULL, 1)) != 0)
    goto done;
  qdata = (int32_t *)calloc(npix, sizeof(int32_t));
  if (qdata == NULL) {
    fprintf(stderr, "ERROR: wsq_decode_mem : malloc : qdata1\n");
    ret = -20;
    goto done;
  }
  if ((ret = huffman_decode_data_mem(ctx, qdata, width, height, &cbufptr, ebufptr)) != 0) goto done;
  if ((ret = unquantize(ctx, &fdata, qdata, width, height)) != 0) goto done;
  /* The coefficient plane, no longer needed, is the transform's work plane (both 4 bytes a sample). */
  if ((ret = wsq_reconstruct(ctx, fdata, (float *)(void *)qdata, width)) != 0) goto done;
  unsigned char *cdata = (unsigned char *)malloc(npix);
  if (cdata == NULL) {
    fprintf(stderr, "ERROR: wsq_decode_mem : malloc : cdata\n");
    ret = -21;
    goto done;
  }
  conv_img_2_uchar(cdata, fdata, npix, frm_header_wsq.r_scale, frm_header_wsq.m_shift);
  *odata = cdata;
  *ow = width;
  *oh = height;
  ret = 0;
done:
  free(qdata);
  free(fdata);
  free_wsq_decoder_resources(ctx, ret);
  return ret;
}

int wsq_read_size(const unsigned char *idata, int ilen, int *ow, int *oh) {
  debugwsq = 0;
  WSQ_HOLD(ctx);
  init_wsq_decoder_resources(ctx);
  const unsigned char *cbufptr = idata, *ebufptr = input_end(idata, ilen);
  int ret, ppi;
  /* The decoder reads the codes before making its planes only for frames above CHECK_DATA_ABOVE_PIXELS, and
   * the probe with it; for smaller frames, the blocks' markers and tables. */
  if ((ret = read_frame(ctx, "wsq_decode_mem", &cbufptr, ebufptr)) == 0 && (ret = getc_ppi_wsq(&ppi, idata, ilen)) == 0) {
    const int width = frm_header_wsq.width, height = frm_header_wsq.height;
    ret = check_coded_data(ctx, width, height, cbufptr, ebufptr, NULL,
                           (size_t)width * (size_t)height > CHECK_DATA_ABOVE_PIXELS);
  }
  if (ret == 0) {
    *ow = frm_header_wsq.width;
    *oh = frm_header_wsq.height;
  }
  free_wsq_decoder_resources(ctx, ret);
  return ret;
}

int wsq_decode_mem(unsigned char **odata, int *ow, int *oh, int *od, int *oppi, int *lossyflag,
                   int *oencoder, int *osoftware, const unsigned char *idata, int ilen) {
  debugwsq = 0;
  WSQ_HOLD(ctx);
  init_wsq_decoder_resources(ctx);
  const unsigned char *cbufptr = idata, *ebufptr = input_end(idata, ilen);
  unsigned char *cdata = NULL;
  int ret, ppi;

  if ((ret = read_frame(ctx, "wsq_decode_mem", &cbufptr, ebufptr)) != 0) goto done;
  const int width = frm_header_wsq.width, height = frm_header_wsq.height;
  if ((ret = getc_ppi_wsq(&ppi, idata, ilen)) != 0) goto done;
  const size_t npix = (size_t)width * (size_t)height;
  int flat = -1;
  if (npix > CHECK_DATA_ABOVE_PIXELS && (ret = check_coded_data(ctx, width, height, cbufptr, ebufptr, &flat, 1)) != 0)
    goto done;
  if (flat >= 0) {
    /* Nothing to synthesise: a few bytes may state a large frame, which then costs only its pixels. */
    cdata = (unsigned char *)malloc(npix);
    if (cdata == NULL) {
      fprintf(stderr, "ERROR: wsq_decode_mem : malloc : cdata\n");
      ret = -21;
      goto done;
    }
    memset(cdata, flat, npix);
    goto decoded;
  }
  if (wsq_work_buffers(ctx, npix, 2 * (size_t)width) != 0) {
    fprintf(stderr, "ERROR: wsq_decode_mem : malloc : qdata1\n");
    ret = -20;
    goto done;
  }
  ret = huffman_decode_to_planes(ctx, width, height, &cbufptr, ebufptr);
  if (ret == NEEDS_REFERENCE_PATH) ret = decode_to_planes_late_table(ctx, width, height, idata, ilen);
  if (ret != 0) goto done;
  if (!ctx->dqt.dqt_def) {
    fprintf(stderr, "ERROR: unquantize : quantization table parameters not defined!\n");
    ret = -92;
    goto done;
  }
  cdata = (unsigned char *)malloc(npix);
  if (cdata == NULL) {
    fprintf(stderr, "ERROR: wsq_decode_mem : malloc : cdata\n");
    ret = -21;
    goto done;
  }
  if ((ret = reconstruct_to_bytes(ctx, cdata, width, height)) != 0) goto done;
decoded:
  *odata = cdata;
  cdata = NULL;
  *ow = width;
  *oh = height;
  *od = 8;
  *oppi = ppi;
  *lossyflag = 1;
  *oencoder = frm_header_wsq.wsq_encoder;
  *osoftware = frm_header_wsq.software;
  ret = 0;
done:
  free(cdata);
  wsq_trim_buffers(ctx);
  free_wsq_decoder_resources(ctx, ret);
  return ret;
}

int wsq_dehuff_mem(int **oqdata, int *ow, int *oh, float *om_shift, float *or_scale, int *ohgt_pos,
                   int *ohdr_len, const unsigned char *idata, int ilen) {
  debugwsq = 0;
  WSQ_HOLD(ctx);
  init_wsq_decoder_resources(ctx);
  const unsigned char *cbufptr = idata, *ebufptr = input_end(idata, ilen);
  unsigned short marker;
  int32_t *qdata = NULL;
  int ret;

  if ((ret = read_tables_to_frame(ctx, &cbufptr, ebufptr)) != 0) goto done;
  /* The height follows the segment length and the black and white levels. */
  const int hgt_pos = (int)(cbufptr - idata) + 4;
  if ((ret = getc_frame_header_wsq(&frm_header_wsq, &cbufptr, ebufptr)) != 0) goto done;
  const int width = frm_header_wsq.width, height = frm_header_wsq.height;
  if ((ret = check_frame(ctx, "wsq_dehuff_mem", width, height)) != 0) goto done;
  /* The header bytes run up to the first Huffman table or block after the frame header. */
  const unsigned char *seg;
  for (;;) {
    seg = cbufptr;
    if ((ret = getc_marker_wsq(&marker, TBLS_N_SOB, &cbufptr, ebufptr)) != 0) goto done;
    if (marker == DHT_WSQ || marker == SOB_WSQ) break;
    if ((ret = getc_table_wsq(ctx, marker, &cbufptr, ebufptr)) != 0) goto done;
  }
  cbufptr = seg;
  if (!ctx->dtt.lofilt_defined || !ctx->dqt.dqt_def) {
    fprintf(stderr, "ERROR: Didn't find DTT and DQT before DHT\n");
    ret = -100;
    goto done;
  }
  if ((size_t)width * (size_t)height > CHECK_DATA_ABOVE_PIXELS &&
      (ret = check_coded_data(ctx, width, height, cbufptr, ebufptr, NULL, 1)) != 0)
    goto done;
  qdata = (int32_t *)calloc((size_t)width * (size_t)height, sizeof(int32_t));
  if (qdata == NULL) {
    fprintf(stderr, "ERROR: wsq_dehuff_mem : malloc : qdata1\n");
    ret = -20;
    goto done;
  }
  if ((ret = huffman_decode_data_mem(ctx, qdata, width, height, &cbufptr, ebufptr)) != 0) goto done;
  *oqdata = qdata;
  qdata = NULL;
  *ow = width;
  *oh = height;
  *om_shift = frm_header_wsq.m_shift;
  *or_scale = frm_header_wsq.r_scale;
  *ohgt_pos = hgt_pos;
  *ohdr_len = (int)(seg - idata);
  ret = 0;
done:
  free(qdata);
  free_wsq_decoder_resources(ctx, ret);
  return ret;
}

int read_wsq_frame_header(const unsigned char *idata, int ilen, int *width, int *height, double *r_scale,
                          double *m_shift) {
  const unsigned char *cbufptr = idata, *ebufptr = input_end(idata, ilen);
  unsigned short marker;
  int ret = getc_marker_wsq(&marker, SOI_WSQ, &cbufptr, ebufptr);
  if (ret) return ret;
  if ((ret = getc_marker_wsq(&marker, TBLS_N_SOF, &cbufptr, ebufptr)) != 0) return ret;
  while (marker != SOF_WSQ) {
    unsigned short len;
    const unsigned char *seg = cbufptr;
    if ((ret = getc_ushort(&len, &cbufptr, ebufptr)) != 0) return ret;
    if (len < 2) {
      fprintf(stderr, "ERROR : read_wsq_frame_header : segment length {%d} below 2\n", len);
      return -2;
    }
    cbufptr = seg;
    if ((ret = getc_skip_marker_segment(marker, &cbufptr, ebufptr)) != 0) return ret;
    if ((ret = getc_marker_wsq(&marker, TBLS_N_SOF, &cbufptr, ebufptr)) != 0) return ret;
  }
  FRM_HEADER_WSQ h;
  if ((ret = getc_frame_header_wsq(&h, &cbufptr, ebufptr)) != 0) return ret;
  *width = h.width;
  *height = h.height;
  *r_scale = h.r_scale;
  *m_shift = h.m_shift;
  return 0;
}
