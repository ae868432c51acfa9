/* WSQ decoder: tables, frame header, Huffman-coded blocks, unquantisation and the inverse transform. */
#if defined(__GNUC__) && !defined(__clang__)
/* The pixel loops run over lines of any length: let GCC vectorize them as it does at -O3. */
#pragma GCC optimize("O3")
#endif
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wsq_internal.h"

_Static_assert(sizeof(float) == sizeof(int32_t), "the coefficient plane doubles as a float plane");

int debugwsq = 0;
FRM_HEADER_WSQ frm_header_wsq;

static void init_wsq_decoder_resources(void) {
  dtt_table.lofilt = NULL;
  dtt_table.hifilt = NULL;
  dtt_table.lofilt_defined = 0;
  dtt_table.hifilt_defined = 0;
  dqt_table.dqt_def = 0;
  for (int i = 0; i < MAX_DHT_TABLES; i++) dht_table[i].tabdef = 0;
}

static void free_wsq_decoder_resources(void) {
  free(dtt_table.lofilt);
  free(dtt_table.hifilt);
  dtt_table.lofilt = NULL;
  dtt_table.hifilt = NULL;
  dtt_table.lofilt_defined = 0;
  dtt_table.hifilt_defined = 0;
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

static int getc_transform_table(const unsigned char **cbufptr, const unsigned char *ebufptr) {
  unsigned short hdr_size;
  unsigned char lo_size, hi_size;
  int ret = getc_ushort(&hdr_size, cbufptr, ebufptr);
  if (ret) return ret;
  if ((ret = getc_byte(&hi_size, cbufptr, ebufptr)) != 0) return ret;
  if ((ret = getc_byte(&lo_size, cbufptr, ebufptr)) != 0) return ret;
  free_wsq_decoder_resources();
  /* A filter bank is two odd (whole-sample symmetric) or two even (half-sample symmetric) filters. */
  if (lo_size == 0 || hi_size == 0 || (lo_size & 1) != (hi_size & 1)) {
    fprintf(stderr, "ERROR : getc_transform_table : unsupported filter lengths {%d, %d}\n", hi_size, lo_size);
    return -98;
  }
  dtt_table.hisize = hi_size;
  dtt_table.losize = lo_size;
  dtt_table.lofilt = (float *)calloc(lo_size, sizeof(float));
  if (dtt_table.lofilt == NULL) {
    fprintf(stderr, "ERROR : getc_transform_table : calloc : lofilt\n");
    return -94;
  }
  dtt_table.hifilt = (float *)calloc(hi_size, sizeof(float));
  if (dtt_table.hifilt == NULL) {
    free_wsq_decoder_resources();
    fprintf(stderr, "ERROR : getc_transform_table : calloc : hifilt\n");
    return -95;
  }
  /* The stream holds the right halves of the analysis low-pass filter (hi_size taps) and of the
   * analysis high-pass filter (lo_size taps); the synthesis filters alternate their signs. An even
   * synthesis high-pass filter is antisymmetric, an even synthesis low-pass filter symmetric. */
  for (int series = 0; series < 2; series++) {
    int size = series == 0 ? hi_size : lo_size;
    float *filt = series == 0 ? dtt_table.hifilt : dtt_table.lofilt;
    int a = (size + 1) / 2, s = a - 1;
    int even = !(size & 1);
    for (int i = 0; i < a; i++) {
      unsigned char sign, scale;
      unsigned int value;
      if ((ret = getc_byte(&sign, cbufptr, ebufptr)) != 0 || (ret = getc_byte(&scale, cbufptr, ebufptr)) != 0 ||
          (ret = getc_uint(&value, cbufptr, ebufptr)) != 0) {
        free_wsq_decoder_resources();
        return ret;
      }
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
  dtt_table.lofilt_defined = 1;
  dtt_table.hifilt_defined = 1;
  return 0;
}

static int getc_quantization_table(const unsigned char **cbufptr, const unsigned char *ebufptr) {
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
  dqt_table = t;
  return 0;
}

static int store_huffman_table(unsigned char table_id, unsigned char *huffbits, unsigned char *huffvalues) {
  memcpy(dht_table[table_id].huffbits, huffbits, MAX_HUFFBITS);
  memcpy(dht_table[table_id].huffvalues, huffvalues, MAX_HUFFCOUNTS_WSQ + 1);
  dht_table[table_id].tabdef = 1;
  free(huffbits);
  free(huffvalues);
  return 0;
}

static int getc_huffman_table_wsq(const unsigned char **cbufptr, const unsigned char *ebufptr) {
  unsigned char table_id, *huffbits, *huffvalues;
  int bytes_left = 0;
  int ret = getc_huffman_table(&table_id, &huffbits, &huffvalues, MAX_HUFFCOUNTS_WSQ, cbufptr, ebufptr, 1,
                               &bytes_left);
  if (ret) return ret;
  for (int first = 1;; first = 0) {
    if (table_id >= MAX_DHT_TABLES) {
      fprintf(stderr, "ERROR : getc_huffman_table_wsq : huffman table id {%d} out of range\n", table_id);
      free(huffbits);
      free(huffvalues);
      return -2;
    }
    if (!first && dht_table[table_id].tabdef) {
      free(huffbits);
      free(huffvalues);
      return -2;
    }
    store_huffman_table(table_id, huffbits, huffvalues);
    if (bytes_left <= 0) return 0;
    ret = getc_huffman_table(&table_id, &huffbits, &huffvalues, MAX_HUFFCOUNTS_WSQ, cbufptr, ebufptr, 0,
                             &bytes_left);
    if (ret) return ret;
  }
}

static int getc_table_wsq(unsigned short marker, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  switch (marker) {
  case DTT_WSQ:
    return getc_transform_table(cbufptr, ebufptr);
  case DQT_WSQ:
    return getc_quantization_table(cbufptr, ebufptr);
  case DHT_WSQ:
    return getc_huffman_table_wsq(cbufptr, ebufptr);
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

#define LUT_BITS 9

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
static int decode_data_mem(BIT_READER *br, const HUFF_DECODER *d, int *ocat) {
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

static int huffman_decode_data_mem(int32_t *ip, int width, int height, const unsigned char **cbufptr,
                                   const unsigned char *ebufptr) {
  unsigned short marker;
  int ret = getc_marker_wsq(&marker, TBLS_N_SOB, cbufptr, ebufptr);
  if (ret) return ret;
  long long capacity = (long long)width * height, stored = 0;
  int blocks = 0, capacity_adjusted = 0;
  HUFF_DECODER dec;
  memset(&dec, 0, sizeof dec);
  BIT_READER br;
  memset(&br, 0, sizeof br);
  while (marker != EOI_WSQ) {
    if (marker != 0) {
      blocks++;
      while (marker != SOB_WSQ) {
        if ((ret = getc_table_wsq(marker, cbufptr, ebufptr)) != 0) return ret;
        if ((ret = getc_marker_wsq(&marker, TBLS_N_SOB, cbufptr, ebufptr)) != 0) return ret;
      }
      if (!capacity_adjusted && dqt_table.dqt_def) {
        for (int k = 0; k < MAX_SUBBANDS; k++)
          if (dqt_table.q_bin[k] == 0.0f) capacity -= (long long)q_tree[k].lenx * q_tree[k].leny;
        capacity_adjusted = 1;
      }
      unsigned short hdr_size;
      unsigned char table_id;
      if ((ret = getc_ushort(&hdr_size, cbufptr, ebufptr)) != 0) return ret;
      if ((ret = getc_byte(&table_id, cbufptr, ebufptr)) != 0) return ret;
      if (table_id >= MAX_DHT_TABLES || !dht_table[table_id].tabdef) {
        fprintf(stderr, "ERROR : huffman_decode_data_mem : ");
        fprintf(stderr, "huffman table {%d} undefined.\n", table_id);
        return -51;
      }
      gen_decode_table(&dec, &dht_table[table_id]);
      br.ptr = *cbufptr;
      br.end = ebufptr;
      br.acc = 0;
      br.nbits = 0;
      br.state = BITS_MORE;
      marker = 0;
    }
    int cat;
    if ((ret = decode_data_mem(&br, &dec, &cat)) != 0) return ret;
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
    } else if (cat >= 107 && cat <= 254) {
      if (stored >= capacity) return report_overflow(1);
      ip[stored++] = cat - 180;
    } else if (cat >= 101 && cat <= 104) {
      if ((ret = br_getbits(&br, cat <= 102 ? 8 : 16, &bits)) != 0) return ret;
      if (stored >= capacity) return report_overflow(1);
      ip[stored++] = (cat & 1) ? (int32_t)bits : -(int32_t)bits;
    } else if (cat == 105 || cat == 106) {
      if ((ret = br_getbits(&br, cat == 105 ? 8 : 16, &bits)) != 0) return ret;
      if (stored + bits > capacity) return report_overflow(cat == 105 ? 3 : 4);
      stored += bits;
    } else {
      fprintf(stderr, "ERROR: huffman_decode_data_mem : Invalid code %d (%x).\n", cat, cat);
      return -52;
    }
  }
  return 0;
}

/* ---- Reconstruction ---- */

static int unquantize(float **ofip, const int32_t *sip, int width, int height) {
  if (!dqt_table.dqt_def) {
    fprintf(stderr, "ERROR: unquantize : quantization table parameters not defined!\n");
    return -92;
  }
  float *fip = (float *)calloc((size_t)width * (size_t)height, sizeof(float));
  if (fip == NULL) {
    fprintf(stderr, "ERROR : unquantize : calloc : fip\n");
    return -91;
  }
  const float C = dqt_table.bin_center;
  for (int k = 0; k < NUM_SUBBANDS; k++) {
    const float q = dqt_table.q_bin[k];
    if (q == 0.0f) continue;
    const float hz = dqt_table.z_bin[k] / 2.0f;
    const int lenx = q_tree[k].lenx, leny = q_tree[k].leny;
    for (int row = 0; row < leny; row++) {
      float *restrict fp = fip + (size_t)(q_tree[k].y + row) * (size_t)width + q_tree[k].x;
      const int32_t *restrict sp = sip;
      /* c > 0: q (c - C) + Z/2; c < 0: q (c + C) - Z/2; c = 0: 0. */
      for (int col = 0; col < lenx; col++) {
        const int32_t c = sp[col];
        const float s = (float)((c > 0) - (c < 0));
        fp[col] = q * ((float)c - s * C) + s * hz;
      }
      sip += lenx;
    }
  }
  *ofip = fip;
  return 0;
}

/* Runs the inverse transform in place on fdata, with fdata1 (width x height floats) as the work plane. */
static int wsq_reconstruct(float *fdata, float *fdata1, int width) {
  if (!dtt_table.lofilt_defined) {
    fprintf(stderr, "ERROR: wsq_reconstruct : Lopass filter coefficients not defined\n");
    return -95;
  }
  if (!dtt_table.hifilt_defined) {
    fprintf(stderr, "ERROR: wsq_reconstruct : Hipass filter coefficients not defined\n");
    return -96;
  }
  for (int node = W_TREELEN - 1; node >= 0; node--) {
    const W_TREE *t = &w_tree[node];
    LINE_PLAN cols = {0}, rows = {0};
    if (plan_synthesis(&cols, t->leny, t->inv_cl, dtt_table.lofilt, dtt_table.losize, dtt_table.hifilt,
                       dtt_table.hisize) ||
        plan_synthesis(&rows, t->lenx, t->inv_rw, dtt_table.lofilt, dtt_table.losize, dtt_table.hifilt,
                       dtt_table.hisize)) {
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

static void conv_img_2_uchar(unsigned char *restrict data, const float *restrict img, size_t n, float r_scale,
                             float m_shift) {
  for (size_t i = 0; i < n; i++) {
    float t = img[i] * r_scale + m_shift + 0.5f;
    t = t > 0.0f ? t : 0.0f; /* also NaN */
    t = t < 255.0f ? t : 255.0f;
    data[i] = (unsigned char)(int)t;
  }
}

static int check_frame(const char *caller, int width, int height) {
  if (width < 1 || height < 1 || (long long)width * height > WSQ_MAX_PIXELS ||
      build_wsq_trees(w_tree, W_TREELEN, q_tree, Q_TREELEN, width, height) != 0) {
    fprintf(stderr, "ERROR : %s : invalid image size {%d x %d}\n", caller, width, height);
    return -99;
  }
  return 0;
}

/* Reads SOI and the table segments up to and including the SOF marker. */
static int read_tables_to_frame(const unsigned char **cbufptr, const unsigned char *ebufptr) {
  unsigned short marker;
  int ret = getc_marker_wsq(&marker, SOI_WSQ, cbufptr, ebufptr);
  if (ret == 0) ret = getc_marker_wsq(&marker, TBLS_N_SOF, cbufptr, ebufptr);
  while (ret == 0 && marker != SOF_WSQ) {
    ret = getc_table_wsq(marker, cbufptr, ebufptr);
    if (ret == 0) ret = getc_marker_wsq(&marker, TBLS_N_SOF, cbufptr, ebufptr);
  }
  return ret;
}

int wsq_decode_mem(unsigned char **odata, int *ow, int *oh, int *od, int *oppi, int *lossyflag,
                   int *oencoder, int *osoftware, const unsigned char *idata, int ilen) {
  debugwsq = 0;
  init_wsq_decoder_resources();
  const unsigned char *cbufptr = idata, *ebufptr = idata + (ilen > 0 ? ilen : 0);
  int32_t *qdata = NULL;
  float *fdata = NULL;
  int ret, ppi;
  if (idata == NULL) ebufptr = cbufptr;

  if ((ret = read_tables_to_frame(&cbufptr, ebufptr)) != 0) goto done;
  if ((ret = getc_frame_header_wsq(&frm_header_wsq, &cbufptr, ebufptr)) != 0) goto done;
  const int width = frm_header_wsq.width, height = frm_header_wsq.height;
  if ((ret = check_frame("wsq_decode_mem", width, height)) != 0) goto done;
  if ((ret = getc_ppi_wsq(&ppi, idata, ilen)) != 0) goto done;

  const size_t npix = (size_t)width * (size_t)height;
  qdata = (int32_t *)calloc(npix, sizeof(int32_t));
  if (qdata == NULL) {
    fprintf(stderr, "ERROR: wsq_decode_mem : malloc : qdata1\n");
    ret = -20;
    goto done;
  }
  if ((ret = huffman_decode_data_mem(qdata, width, height, &cbufptr, ebufptr)) != 0) goto done;
  if ((ret = unquantize(&fdata, qdata, width, height)) != 0) goto done;
  /* The coefficient plane, no longer needed, is the transform's work plane (both 4 bytes a sample). */
  if ((ret = wsq_reconstruct(fdata, (float *)(void *)qdata, width)) != 0) goto done;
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
  *od = 8;
  *oppi = ppi;
  *lossyflag = 1;
  *oencoder = frm_header_wsq.wsq_encoder;
  *osoftware = frm_header_wsq.software;
  ret = 0;
done:
  free(qdata);
  free(fdata);
  free_wsq_decoder_resources();
  return ret;
}

int wsq_dehuff_mem(int **oqdata, int *ow, int *oh, float *om_shift, float *or_scale, int *ohgt_pos,
                   int *ohdr_len, const unsigned char *idata, int ilen) {
  debugwsq = 0;
  init_wsq_decoder_resources();
  const unsigned char *cbufptr = idata, *ebufptr = idata + (ilen > 0 ? ilen : 0);
  unsigned short marker;
  int32_t *qdata = NULL;
  int ret;
  if (idata == NULL) ebufptr = cbufptr;

  if ((ret = read_tables_to_frame(&cbufptr, ebufptr)) != 0) goto done;
  /* The height follows the segment length and the black and white levels. */
  const int hgt_pos = (int)(cbufptr - idata) + 4;
  if ((ret = getc_frame_header_wsq(&frm_header_wsq, &cbufptr, ebufptr)) != 0) goto done;
  const int width = frm_header_wsq.width, height = frm_header_wsq.height;
  if ((ret = check_frame("wsq_dehuff_mem", width, height)) != 0) goto done;
  /* The header bytes run up to the first Huffman table or block after the frame header. */
  const unsigned char *seg;
  for (;;) {
    seg = cbufptr;
    if ((ret = getc_marker_wsq(&marker, TBLS_N_SOB, &cbufptr, ebufptr)) != 0) goto done;
    if (marker == DHT_WSQ || marker == SOB_WSQ) break;
    if ((ret = getc_table_wsq(marker, &cbufptr, ebufptr)) != 0) goto done;
  }
  cbufptr = seg;
  if (!dtt_table.lofilt_defined || !dqt_table.dqt_def) {
    fprintf(stderr, "ERROR: Didn't find DTT and DQT before DHT\n");
    ret = -100;
    goto done;
  }
  qdata = (int32_t *)calloc((size_t)width * (size_t)height, sizeof(int32_t));
  if (qdata == NULL) {
    fprintf(stderr, "ERROR: wsq_dehuff_mem : malloc : qdata1\n");
    ret = -20;
    goto done;
  }
  if ((ret = huffman_decode_data_mem(qdata, width, height, &cbufptr, ebufptr)) != 0) goto done;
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
  free_wsq_decoder_resources();
  return ret;
}

int read_wsq_frame_header(const unsigned char *idata, int ilen, int *width, int *height, double *r_scale,
                          double *m_shift) {
  const unsigned char *cbufptr = idata, *ebufptr = idata + (ilen > 0 ? ilen : 0);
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
