/* Lossless JPEG headers (JFIF APP0, SOF3, SOS, DHT), their NISTCOM comments, and the NISTCOM attributes
 * of baseline JPEG: header and table operations only. The pixel decoder is jpegl_decode.c. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codec_util.h"

int getc_marker_jpegl(unsigned short *omarker, int type, const unsigned char **cbufptr,
                      const unsigned char *ebufptr) {
  unsigned short marker;
  int ret = getc_ushort(&marker, cbufptr, ebufptr);
  if (ret) return ret;
  switch (type) {
    case SOI_JPEGL:
      if (marker != SOI_JPEGL) {
        fprintf(stderr, "ERROR : getc_marker_jpegl : No SOI marker. {%d}\n", marker);
        return -2;
      }
      break;
    case APP0_JPEGL:
      if (marker != APP0_JPEGL) {
        fprintf(stderr, "ERROR : getc_marker_jpegl : No APP0 (JFIF) marker. {%d}\n", marker);
        return -3;
      }
      break;
    /* Tables and comments may come before the frame header, so any of DHT, COM or SOF3 is accepted
       here. The caller then dispatches on the marker it gets back. */
    case TBLS_N_SOF_JPEGL:
      if (marker != DHT_JPEGL && marker != COM_JPEGL && marker != SOF3_JPEGL) {
        fprintf(stderr, "ERROR : getc_marker_jpegl : ");
        fprintf(stderr, "No DHT, COM, or SOF3 markers.\n");
        return -4;
      }
      break;
    case TBLS_N_SOS_JPEGL:
      if (marker != DHT_JPEGL && marker != COM_JPEGL && marker != SOS_JPEGL) {
        fprintf(stderr, "ERROR : getc_marker_jpegl : ");
        fprintf(stderr, "No DHT, COM, or SOS markers.\n");
        return -5;
      }
      break;
    /* Only the high byte is tested. For example, 0xFFD8 passes, while 0x12FF fails with -6. */
    case ANY_JPEGL:
      if ((marker & 0xFF00) != 0xFF00) {
        fprintf(stderr, "ERROR : getc_marker_jpegl : no marker found {%04X}\n", marker);
        return -6;
      }
      break;
    /* An unknown type returns -6, the same code as a failed ANY check. The message prints the
       requested type, not the marker that was read. */
    default:
      fprintf(stderr, "ERROR : getc_marker_jpegl : Invalid marker -> {%4X}\n", (unsigned)type);
      return -6;
  }
  *omarker = marker;
  return 0;
}

/* ---- JFIF ---- */

int setup_jfif_header(JFIF_HEADER **ojfif_header, unsigned char units, int dx, int dy) {
  /* calloc leaves tx and ty at zero, which putc_jfif_header requires because thumbnails are
     refused. */
  JFIF_HEADER *h = (JFIF_HEADER *)calloc(1, sizeof(JFIF_HEADER));
  if (!h) {
    fprintf(stderr, "ERROR : setup_jfif_header : calloc : jfif_header\n");
    return -2;
  }
  memcpy(h->ident, JFIF_IDENT, 5);
  h->ver = JFIF_VERSION;
  /* If either density is -1, the header carries no density: units and both densities become 0, and
     the units argument is ignored. */
  if (dx == -1 || dy == -1) {
    h->units = 0;
    h->dx = h->dy = 0;
  } else {
    h->units = units;
    h->dx = (unsigned short)dx;
    h->dy = (unsigned short)dy;
  }
  *ojfif_header = h;
  return 0;
}

/* Reads the APP0 body that follows the marker. The segment length is read but neither checked nor
   used, so a caller that must skip the whole segment has to reread it, as add_comment_jpegl does.
   Each field that fails to read has its own code, from -3 to -12. */
int getc_jfif_header(JFIF_HEADER **ojfif_header, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  JFIF_HEADER *h = (JFIF_HEADER *)malloc(sizeof(JFIF_HEADER));
  if (!h) {
    fprintf(stderr, "ERROR : getc_jfif_header : malloc : jfif_header\n");
    return -2;
  }
  unsigned short length;
  int ret = 0;
  if (getc_ushort(&length, cbufptr, ebufptr)) ret = -3;
  else if (getc_bytes(h->ident, 5, cbufptr, ebufptr)) ret = -4;
  else if (memcmp(h->ident, JFIF_IDENT, 5) != 0) {
    fprintf(stderr, "ERROR : getc_jfif_header : Not a JFIF Header\n");
    ret = -5;
  } else if (getc_ushort(&h->ver, cbufptr, ebufptr)) ret = -6;
  else if (getc_byte(&h->units, cbufptr, ebufptr)) ret = -7;
  else if (getc_ushort(&h->dx, cbufptr, ebufptr)) ret = -8;
  else if (getc_ushort(&h->dy, cbufptr, ebufptr)) ret = -9;
  else if (getc_byte(&h->tx, cbufptr, ebufptr)) ret = -10;
  else if (getc_byte(&h->ty, cbufptr, ebufptr)) ret = -11;
  else if (h->tx != 0 || h->ty != 0) {
    fprintf(stderr, "ERROR : getc_jfif_header : Can't handle thumbnails\n");
    ret = -12;
  }
  /* This is the single cleanup point for every read or check failure. It frees h and leaves
     *ojfif_header untouched. */
  if (ret) {
    free(h);
    return ret;
  }
  *ojfif_header = h;
  return 0;
}

/* Both refusals happen before anything is written. After that, a failing putc_* returns its own
   code, and the bytes already put into odata stay there. Fields are written in the same order that
   getc_jfif_header reads them. */
int putc_jfif_header(const JFIF_HEADER *jfif_header, unsigned char *odata, int oalloc, int *olen) {
  if (memcmp(jfif_header->ident, JFIF_IDENT, 5) != 0) {
    fprintf(stderr, "ERROR : putc_jfif_header : Not a JFIF Header\n");
    return -2;
  }
  if (jfif_header->tx != 0 || jfif_header->ty != 0) {
    fprintf(stderr, "ERROR : putc_jfif_header : Can't handle thumbnails\n");
    return -3;
  }
  int ret;
  if ((ret = putc_ushort(APP0_JPEGL, odata, oalloc, olen))) return ret;
  if ((ret = putc_ushort(JFIF_HEADER_LENGTH, odata, oalloc, olen))) return ret;
  if ((ret = putc_bytes(jfif_header->ident, 5, odata, oalloc, olen))) return ret;
  if ((ret = putc_ushort(jfif_header->ver, odata, oalloc, olen))) return ret;
  if ((ret = putc_byte(jfif_header->units, odata, oalloc, olen))) return ret;
  if ((ret = putc_ushort(jfif_header->dx, odata, oalloc, olen))) return ret;
  if ((ret = putc_ushort(jfif_header->dy, odata, oalloc, olen))) return ret;
  if ((ret = putc_byte(jfif_header->tx, odata, oalloc, olen))) return ret;
  return putc_byte(jfif_header->ty, odata, oalloc, olen);
}

/* ---- Tables ---- */

int getc_table_jpegl(unsigned short marker, HUF_TABLE **huf_table, const unsigned char **cbufptr,
                     const unsigned char *ebufptr) {
  unsigned char *comment;
  int ret;
  /* The marker has already been read by the caller. A COM segment's text is read and thrown away,
     so comments between tables are skipped. huf_table is used only for DHT. */
  switch (marker) {
    case DHT_JPEGL:
      return getc_huffman_table_jpegl(huf_table, cbufptr, ebufptr);
    case COM_JPEGL:
      if ((ret = getc_comment(&comment, cbufptr, ebufptr))) return ret;
      free(comment);
      return 0;
    default:
      fprintf(stderr, "ERROR: getc_table_jpegl : Invalid table defined -> {%u}\n", (unsigned)marker);
      return -2;
  }
}

/* Decoding limits of a table (entries 1..16 by code size): the smallest and largest code of each size
 * and the index of its first value; maxcode -1 for a size without codes. */
static void build_decode_limits(HUF_TABLE *t) {
  /* Canonical Huffman: the codes of one size are consecutive, and the first code of the next size
     is (last code + 1) << 1. Example with bits {0,2,1}: size 1 gets maxcode -1; size 2 gets
     mincode 0, maxcode 1, valptr 0, and code becomes 4; size 3 gets mincode 4, maxcode 4, valptr
     2. Only indices 1 to MAX_HUFFBITS are written. */
  int code = 0, k = 0;
  for (int size = 1; size <= MAX_HUFFBITS; ++size) {
    int n = t->bits[size - 1];
    /* Sizes with no codes get only maxcode -1. Their mincode and valptr keep the zero from calloc. */
    if (n == 0) {
      t->maxcode[size] = -1;
    } else {
      t->valptr[size] = k;
      t->mincode[size] = code;
      code += n;
      k += n;
      t->maxcode[size] = code - 1;
    }
    code <<= 1;
  }
}

int getc_huffman_table_jpegl(HUF_TABLE **huf_table, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  unsigned char table_id, *bits = NULL, *values = NULL;
  int bytes_left = 0;
  /* Reads exactly one table, with at most MAX_HUFFCOUNTS_JPEGL values. On success, bits and values
     are new buffers that this function must either store in the table or free. */
  int ret = getc_huffman_table(&table_id, &bits, &values, MAX_HUFFCOUNTS_JPEGL, cbufptr, ebufptr, 1, &bytes_left);
  if (ret) return ret;
  /* A DHT segment here may hold only one table. Any bytes left after it are an error. */
  if (bytes_left != 0) {
    fprintf(stderr, "ERROR : getc_huffman_table_jpegl : ");
    fprintf(stderr, "extra bytes after huffman table ID = %d\n", table_id);
    ret = -3;
    goto fail;
  }
  if (table_id < LJPEG_TABLE_BASE || table_id >= LJPEG_TABLE_BASE + MAX_HUFF_TABLES_JPEGL) {
    /* IDs 0 to MAX_HUFF_TABLES_JPEGL - 1 are accepted with a warning and moved up by
       LJPEG_TABLE_BASE. For example, ID 1 lands in the same slot as ID LJPEG_TABLE_BASE + 1, so
       using both forms counts as a redefinition. */
    if (table_id < MAX_HUFF_TABLES_JPEGL) {
      fprintf(stderr, "WARNING : getc_huffman_table_jpegl : ");
      fprintf(stderr, "huffman table index %d not in range %d - %d\n", table_id, LJPEG_TABLE_BASE,
              LJPEG_TABLE_BASE + MAX_HUFF_TABLES_JPEGL - 1);
      fprintf(stderr, "Attempting to decode with given table index.");
      fprintf(stderr, " Assuming index values 0-3 are being used.\n");
      table_id = (unsigned char)(table_id + LJPEG_TABLE_BASE);
    } else {
      fprintf(stderr, "ERROR : getc_huffman_table_jpegl : ");
      fprintf(stderr, "huffman table index %d not in range %d - %d\n", table_id, LJPEG_TABLE_BASE,
              LJPEG_TABLE_BASE + MAX_HUFF_TABLES_JPEGL - 1);
      ret = -4;
      goto fail;
    }
  }
  /* slot runs from 0 to MAX_HUFF_TABLES_JPEGL - 1. huf_table must have that many entries, NULL
     where no table is defined yet. */
  int slot = table_id - LJPEG_TABLE_BASE;
  /* The first definition of a table is kept and a second one is refused. The refused table's bits
     and values are freed through fail. */
  if (huf_table[slot] != NULL) {
    fprintf(stderr, "ERROR : jpegl_decode_mem : huffman table %d illegally redefined\n", table_id);
    ret = -5;
    goto fail;
  }
  HUF_TABLE *t = (HUF_TABLE *)calloc(1, sizeof(HUF_TABLE));
  if (!t) {
    fprintf(stderr, "ERROR : getc_huffman_table_jpegl : ");
    fprintf(stderr, "calloc : thuf_table\n");
    ret = -2;
    goto fail;
  }
  t->def = 1;
  t->table_id = table_id;
  t->bits = bits;
  t->values = values;
  static const char *const names[3] = {"maxcode", "mincode", "valptr"};
  int **arrays[3] = {&t->maxcode, &t->mincode, &t->valptr};
  /* The three arrays are allocated in turn. The return codes -6, -7 and -8 tell which allocation
     failed. */
  for (int i = 0; i < 3; ++i) {
    *arrays[i] = (int *)calloc(LJPEG_CATEGORIES, sizeof(int));
    if (!*arrays[i]) {
      fprintf(stderr, "ERROR : getc_huffman_table_jpegl : ");
      fprintf(stderr, "calloc : %s\n", names[i]);
      /* This path returns directly rather than through fail, because bits and values now belong to
         t and are released along with it. */
      free_HUFF_TABLE(t);
      return -6 - i;
    }
  }
  build_decode_limits(t);
  /* The table is stored only once it is complete, so huf_table never holds a partly built entry. */
  huf_table[slot] = t;
  return 0;
fail:
  free(bits);
  free(values);
  return ret;
}

/* ---- Frame and scan headers ---- */

static int check_components(const char *routine, int n) {
  /* This bound keeps every per-component loop inside the C, HV, Tq, Cs and Tda arrays. A count of
     0 is refused as well. */
  if (n < 1 || n > MAX_CMPNTS) {
    fprintf(stderr, "ERROR : %s : number of components %d not in range 1 - %d\n", routine, n, MAX_CMPNTS);
    return -3;
  }
  return 0;
}

int setup_frame_header_jpegl(FRM_HEADER_JPEGL **ofrm_header, const IMG_DAT *img_dat) {
  int ret = check_components("setup_frame_header_jpegl", img_dat->n_cmpnts);
  if (ret) return ret;
  FRM_HEADER_JPEGL *h = (FRM_HEADER_JPEGL *)malloc(sizeof(FRM_HEADER_JPEGL));
  if (!h) {
    fprintf(stderr, "ERROR : setup_frame_header_jpegl : ");
    fprintf(stderr, "malloc : frm_header\n");
    return -2;
  }
  /* Component IDs are simply the indices 0 to n-1, and the scan headers from setup_scan_header use
     the same numbering. Tq is 0 because lossless coding uses no quantization table. */
  h->prec = (unsigned char)img_dat->cmpnt_depth;
  h->y = (unsigned short)img_dat->max_height;
  h->x = (unsigned short)img_dat->max_width;
  h->Nf = (unsigned char)img_dat->n_cmpnts;
  for (int i = 0; i < h->Nf; ++i) {
    h->C[i] = (unsigned char)i;
    /* The horizontal factor goes in the high nibble and the vertical factor in the low nibble. For
       example, factors 2 and 1 give 0x21. */
    h->HV[i] = (unsigned char)((img_dat->hor_sampfctr[i] << 4) | img_dat->vrt_sampfctr[i]);
    h->Tq[i] = 0;
  }
  *ofrm_header = h;
  return 0;
}

int getc_frame_header_jpegl(FRM_HEADER_JPEGL **ofrm_header, const unsigned char **cbufptr,
                            const unsigned char *ebufptr) {
  FRM_HEADER_JPEGL *h = (FRM_HEADER_JPEGL *)malloc(sizeof(FRM_HEADER_JPEGL));
  if (!h) {
    fprintf(stderr, "ERROR : getc_frame_header_jpegl : ");
    fprintf(stderr, "malloc : frm_header\n");
    return -2;
  }
  unsigned short Lf;
  int ret;
  /* Lf is read but not checked against the fields. The component count is checked before the
     per-component loop, so the loop cannot overrun the arrays. h is freed on every failure. */
  if ((ret = getc_ushort(&Lf, cbufptr, ebufptr)) || (ret = getc_byte(&h->prec, cbufptr, ebufptr)) ||
      (ret = getc_ushort(&h->y, cbufptr, ebufptr)) || (ret = getc_ushort(&h->x, cbufptr, ebufptr)) ||
      (ret = getc_byte(&h->Nf, cbufptr, ebufptr)) || (ret = check_components("getc_frame_header_jpegl", h->Nf))) {
    free(h);
    return ret;
  }
  for (int i = 0; i < h->Nf; ++i) {
    if ((ret = getc_byte(&h->C[i], cbufptr, ebufptr)) || (ret = getc_byte(&h->HV[i], cbufptr, ebufptr)) ||
        (ret = getc_byte(&h->Tq[i], cbufptr, ebufptr))) {
      free(h);
      return ret;
    }
  }
  *ofrm_header = h;
  return 0;
}

int putc_frame_header_jpegl(const FRM_HEADER_JPEGL *frm_header, unsigned char *odata, int oalloc, int *olen) {
  int ret = check_components("putc_frame_header_jpegl", frm_header->Nf);
  if (ret) return ret;
  if ((ret = putc_ushort(SOF3_JPEGL, odata, oalloc, olen)) ||
      (ret = putc_ushort((unsigned short)(8 + 3 * frm_header->Nf), odata, oalloc, olen)) ||
      (ret = putc_byte(frm_header->prec, odata, oalloc, olen)) ||
      (ret = putc_ushort(frm_header->y, odata, oalloc, olen)) ||
      (ret = putc_ushort(frm_header->x, odata, oalloc, olen)) || (ret = putc_byte(frm_header->Nf, odata, oalloc, olen)))
    return ret;
  for (int i = 0; i < frm_header->Nf; ++i)
    if ((ret = putc_byte(frm_header->C[i], odata, oalloc, olen)) ||
        (ret = putc_byte(frm_header->HV[i], odata, oalloc, olen)) ||
        (ret = putc_byte(frm_header->Tq[i], odata, oalloc, olen)))
      return ret;
  return 0;
}

int setup_scan_header(SCN_HEADER **oscn_header, const IMG_DAT *img_dat, int cmpnt_i) {
  int ret = check_components("setup_scan_header", img_dat->n_cmpnts);
  if (ret) return ret;
  /* cmpnt_i is checked even for an interleaved image, where it is then ignored. */
  if (cmpnt_i < 0 || cmpnt_i >= img_dat->n_cmpnts) {
    fprintf(stderr, "ERROR : setup_scan_header : component %d not in image\n", cmpnt_i);
    return -3;
  }
  SCN_HEADER *h = (SCN_HEADER *)malloc(sizeof(SCN_HEADER));
  if (!h) {
    fprintf(stderr, "ERROR : setup_scan_header : malloc : scn_header\n");
    return -2;
  }
  /* An interleaved scan covers every component. Component i selects table i in the high nibble of
     Tda, with 0 in the low nibble. */
  if (img_dat->intrlv) {
    h->Ns = (unsigned char)img_dat->n_cmpnts;
    for (int i = 0; i < h->Ns; ++i) {
      h->Cs[i] = (unsigned char)i;
      h->Tda[i] = (unsigned char)(i << 4);
    }
    /* An interleaved scan takes the predictor and point transform of component 0 for all its
       components. */
    cmpnt_i = 0;
  } else {
    h->Ns = 1;
    h->Cs[0] = (unsigned char)cmpnt_i;
    h->Tda[0] = (unsigned char)(cmpnt_i << 4);
  }
  /* In a lossless scan, Ss carries the predictor selector, Se is 0, and Ahl carries the point
     transform. */
  h->Ss = img_dat->predict[cmpnt_i];
  h->Se = 0;
  h->Ahl = img_dat->point_trans[cmpnt_i];
  *oscn_header = h;
  return 0;
}

int getc_scan_header(SCN_HEADER **oscn_header, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  SCN_HEADER *h = (SCN_HEADER *)malloc(sizeof(SCN_HEADER));
  if (!h) {
    fprintf(stderr, "ERROR : getc_scan_header : malloc : scn_header\n");
    return -2;
  }
  unsigned short Ls;
  int ret;
  /* Ls is read but not checked. Ns is validated before the component loop fills Cs and Tda. */
  if ((ret = getc_ushort(&Ls, cbufptr, ebufptr)) || (ret = getc_byte(&h->Ns, cbufptr, ebufptr)) ||
      (ret = check_components("getc_scan_header", h->Ns))) {
    free(h);
    return ret;
  }
  for (int i = 0; i < h->Ns; ++i)
    if ((ret = getc_byte(&h->Cs[i], cbufptr, ebufptr)) || (ret = getc_byte(&h->Tda[i], cbufptr, ebufptr))) {
      free(h);
      return ret;
    }
  if ((ret = getc_byte(&h->Ss, cbufptr, ebufptr)) || (ret = getc_byte(&h->Se, cbufptr, ebufptr)) ||
      (ret = getc_byte(&h->Ahl, cbufptr, ebufptr))) {
    free(h);
    return ret;
  }
  *oscn_header = h;
  return 0;
}

int putc_scan_header(const SCN_HEADER *scn_header, unsigned char *odata, int oalloc, int *olen) {
  int ret = check_components("putc_scan_header", scn_header->Ns);
  if (ret) return ret;
  if ((ret = putc_ushort(SOS_JPEGL, odata, oalloc, olen)) ||
      (ret = putc_ushort((unsigned short)(6 + 2 * scn_header->Ns), odata, oalloc, olen)) ||
      (ret = putc_byte(scn_header->Ns, odata, oalloc, olen)))
    return ret;
  for (int i = 0; i < scn_header->Ns; ++i)
    if ((ret = putc_byte(scn_header->Cs[i], odata, oalloc, olen)) ||
        (ret = putc_byte(scn_header->Tda[i], odata, oalloc, olen)))
      return ret;
  if ((ret = putc_byte(scn_header->Ss, odata, oalloc, olen)) || (ret = putc_byte(scn_header->Se, odata, oalloc, olen)))
    return ret;
  return putc_byte(scn_header->Ahl, odata, oalloc, olen);
}

/* ---- Comments ---- */

int add_comment_jpegl(unsigned char **odata, int *olen, const unsigned char *idata, int ilen,
                      const unsigned char *comment_text) {
  /* Builds a new stream: SOI, the APP0 segment copied byte for byte, any leading COM segments, the
     new comment, and then the rest of the input unchanged. idata is not modified. *odata and *olen
     are set only on success, and the caller owns the new buffer. */
  if (comment_text == NULL || comment_text[0] == '\0') {
    fprintf(stderr, "ERROR : add_comment_jpegl : empty comment passed\n");
    return -2;
  }
  size_t text_len = strlen((const char *)comment_text);
  /* The 4 extra bytes cover the new comment's marker and length field. Everything else is copied
     from the input, so the output fits within ilen + text_len + 4. The overflow test keeps that
     total within an int. */
  if (text_len > MAX_COMMENT_TEXT || ilen < 0 || (size_t)ilen + text_len + 4 > 0x7FFFFFFF) {
    fprintf(stderr, "ERROR : add_comment_jpegl : comment of %zu bytes too long\n", text_len);
    return -2;
  }
  int nalloc = ilen + (int)text_len + 4, nlen = 0;
  unsigned char *ndata = (unsigned char *)malloc((size_t)nalloc);
  if (!ndata) {
    fprintf(stderr, "ERROR : add_comment_jpegl : malloc : ndata\n");
    return -3;
  }
  const unsigned char *cbufptr = idata, *ebufptr = input_end(idata, ilen);
  unsigned short marker;
  JFIF_HEADER *jfif = NULL;
  int ret;
  if ((ret = getc_marker_jpegl(&marker, SOI_JPEGL, &cbufptr, ebufptr)) ||
      (ret = putc_ushort(marker, ndata, nalloc, &nlen)))
    goto fail;
  /* The JFIF header is checked, then copied as it stands. */
  if ((ret = getc_marker_jpegl(&marker, APP0_JPEGL, &cbufptr, ebufptr))) goto fail;
  const unsigned char *app0 = cbufptr;
  if ((ret = getc_jfif_header(&jfif, &cbufptr, ebufptr))) goto fail;
  free(jfif);
  {
    /* app0 points at the APP0 length field, and the length counts itself. It must cover at least
       what getc_jfif_header read and must not run past the input. Any bytes beyond the parsed
       fields are kept in the copy. */
    unsigned short app0_len = (unsigned short)((app0[0] << 8) | app0[1]);
    if (app0_len < cbufptr - app0 || app0_len > ebufptr - app0) {
      fprintf(stderr, "ERROR : add_comment_jpegl : bad JFIF header length %d\n", app0_len);
      ret = -4;
      goto fail;
    }
    cbufptr = app0 + app0_len;
    /* The copied span starts at app0, so it includes the two length bytes after the marker written
       here. */
    if ((ret = putc_ushort(APP0_JPEGL, ndata, nalloc, &nlen)) || (ret = putc_bytes(app0, app0_len, ndata, nalloc, &nlen)))
      goto fail;
  }
  /* Leading comments stay first. */
  for (;;) {
    /* This position is saved so that a marker other than COM can be rewound and copied with the
       remainder. */
    const unsigned char *at = cbufptr;
    if ((ret = getc_ushort(&marker, &cbufptr, ebufptr))) goto fail;
    if (marker != COM_JPEGL) {
      cbufptr = at;
      break;
    }
    unsigned char *text;
    /* segment starts at the length field, so the copy reproduces the whole COM segment unchanged. */
    const unsigned char *segment = cbufptr;
    if ((ret = getc_comment(&text, &cbufptr, ebufptr))) goto fail;
    free(text);
    if ((ret = putc_ushort(COM_JPEGL, ndata, nalloc, &nlen)) ||
        (ret = putc_bytes(segment, (int)(cbufptr - segment), ndata, nalloc, &nlen)))
      goto fail;
  }
  /* The new comment follows the leading comments. Everything from the first marker other than COM
     to the end of the input is copied without being parsed. */
  if ((ret = putc_comment(COM_JPEGL, comment_text, (int)text_len, ndata, nalloc, &nlen)) ||
      (ret = putc_bytes(cbufptr, (int)(ebufptr - cbufptr), ndata, nalloc, &nlen)))
    goto fail;
  *odata = ndata;
  *olen = nlen;
  return 0;
/* On any failure, ndata is released and the outputs are left as they were. */
fail:
  free(ndata);
  return ret;
}

int getc_nistcom_jpegl(NISTCOM **onistcom, const unsigned char *idata, int ilen) {
  /* Walks the marker segments after SOI up to SOS. It parses the first COM whose text begins with
     NCM_HEADER and returns 0 either way, with *onistcom NULL when no such comment comes before
     SOS. Running out of input before SOS is an error. */
  const unsigned char *cbufptr = idata, *ebufptr = input_end(idata, ilen);
  unsigned short marker;
  int ret = getc_marker_jpegl(&marker, SOI_JPEGL, &cbufptr, ebufptr);
  if (ret) return ret;
  for (;;) {
    if ((ret = getc_marker_jpegl(&marker, ANY_JPEGL, &cbufptr, ebufptr))) return ret;
    if (marker == SOS_JPEGL) {
      *onistcom = NULL;
      return 0;
    }
    /* This peeks without moving the cursor. It requires that the length field and 8 header bytes
       are present and that the declared length covers them, so strncmp reads neither past the
       segment nor past the input. */
    if (marker == COM_JPEGL && ebufptr - cbufptr >= 2 + 8 && ((cbufptr[0] << 8) | cbufptr[1]) >= 2 + 8 &&
        strncmp((const char *)cbufptr + 2, NCM_HEADER, 8) == 0) {
      unsigned char *text;
      if ((ret = getc_comment(&text, &cbufptr, ebufptr))) return ret;
      NISTCOM *list;
      ret = string2fet(&list, (const char *)text);
      free(text);
      if (ret) return ret;
      *onistcom = list;
      return 0;
    }
    /* Every other segment, including ordinary comments, is skipped by its declared length. */
    if ((ret = getc_skip_marker_segment(marker, &cbufptr, ebufptr))) return ret;
  }
}

static int set_int(const char *name, int value, NISTCOM *list) {
  /* 32 bytes are enough for any int written in decimal. */
  char text[32];
  snprintf(text, sizeof text, "%d", value);
  return updatefet_ret(name, text, list);
}

/* Callers run this last, after all their other updates, so the value it stores reflects every
   attribute added. */
static int set_count(NISTCOM *list) { return set_int(NCM_HEADER, list->count, list); }

int combine_jpegl_nistcom(NISTCOM **onistcom, int w, int h, int d, int ppi, int lossyflag, int n_cmpnts,
                          const int *hor_sampfctr, const int *vrt_sampfctr, int intrlvflag, int predict) {
  /* created records whether the list is made here. On failure, only a list made here is freed and
     *onistcom reset. A caller's list is kept, possibly with some attributes already updated. */
  int created = *onistcom == NULL;
  int ret = check_components("combine_jpegl_nistcom", n_cmpnts);
  if (ret) return ret;
  if ((ret = combine_nistcom(onistcom, w, h, d, ppi, lossyflag))) return ret;
  NISTCOM *list = *onistcom;
  /* A grey image gets only its colour space. The component count, sampling factors and interleave
     flag are recorded only for images with more than one component. */
  if (n_cmpnts == 1) {
    ret = updatefet_ret(NCM_COLORSPACE, "GRAY", list);
  } else {
    /* 24 bytes per component fits the worst case: the first pair takes at most 23 characters, each
       later ":h,v" takes at most 24, and the last byte is the terminator. Three components with
       factors 2,2, 1,1 and 1,1 give "2,2:1,1:1,1". */
    char hv[MAX_CMPNTS * 24];
    int at = snprintf(hv, sizeof hv, "%d,%d", hor_sampfctr[0], vrt_sampfctr[0]);
    for (int i = 1; i < n_cmpnts; ++i)
      at += snprintf(hv + at, sizeof hv - (size_t)at, ":%d,%d", hor_sampfctr[i], vrt_sampfctr[i]);
    if (!(ret = set_int(NCM_N_CMPNTS, n_cmpnts, list)) && !(ret = updatefet_ret(NCM_HV_FCTRS, hv, list)))
      ret = set_int(NCM_INTRLV, intrlvflag, list);
  }
  if (!ret && !(ret = updatefet_ret(NCM_COMPRESSION, "JPEGL", list)) && !(ret = set_int(NCM_JPEGL_PREDICT, predict, list)))
    ret = set_count(list);
  if (ret && created) {
    freefet(list);
    *onistcom = NULL;
  }
  return ret;
}

int combine_jpegb_nistcom(NISTCOM **onistcom, int w, int h, int d, int ppi, int lossyflag, const char *colorspace,
                          int n_cmpnts, int intrlvflag, int quality) {
  int created = *onistcom == NULL;
  const char *hv = NULL;
  /* The colour space is checked before the list is touched, and only for images with more than one
     component. RGB gives every component factors 1,1, while YCbCr gives the first component 2,2. A
     single-component image takes any colour space, or an empty one when it is null. */
  if (n_cmpnts > 1) {
    if (colorspace && strcmp(colorspace, "RGB") == 0) {
      hv = "1,1:1,1:1,1";
    } else if (colorspace && strcmp(colorspace, "YCbCr") == 0) {
      hv = "2,2:1,1:1,1";
    } else {
      fprintf(stderr, "ERROR : combine_jpegb_nistcom : ");
      fprintf(stderr, "unknown/unsupported colorspace = %s\n", colorspace ? colorspace : "(null)");
      return -2;
    }
  }
  int ret = combine_nistcom(onistcom, w, h, d, ppi, lossyflag);
  if (ret) return ret;
  NISTCOM *list = *onistcom;
  ret = updatefet_ret(NCM_COLORSPACE, colorspace ? colorspace : "", list);
  if (!ret && hv && !(ret = set_int(NCM_N_CMPNTS, n_cmpnts, list)) && !(ret = updatefet_ret(NCM_HV_FCTRS, hv, list)))
    ret = set_int(NCM_INTRLV, intrlvflag, list);
  if (!ret && !(ret = updatefet_ret(NCM_COMPRESSION, "JPEGB", list)) && !(ret = set_int(NCM_JPEGB_QUAL, quality, list)))
    ret = set_count(list);
  if (ret && created) {
    freefet(list);
    *onistcom = NULL;
  }
  return ret;
}

int putc_nistcom_jpegl(const char *comment_text, int w, int h, int d, int ppi, int lossyflag, int n_cmpnts,
                       const int *hor_sampfctr, const int *vrt_sampfctr, int predict, unsigned char *odata,
                       int oalloc, int *olen) {
  NISTCOM *list = NULL;
  const char *plain = NULL;
  int ret;
  /* Text that begins with NCM_HEADER is parsed and merged into the attributes. Any other text is
     kept as a separate plain comment, written after the NISTCOM one. */
  if (comment_text && strncmp(comment_text, NCM_HEADER, 8) == 0) {
    if ((ret = string2fet(&list, comment_text))) return ret;
  } else if (comment_text) {
    plain = comment_text;
  }
  /* The interleave flag is always passed as 0 here. */
  if ((ret = combine_jpegl_nistcom(&list, w, h, d, ppi, lossyflag, n_cmpnts, hor_sampfctr, vrt_sampfctr, 0, predict))) {
    /* A list parsed from comment_text is not freed by combine_jpegl_nistcom, so it is released
       here. */
    if (list) freefet(list);
    return ret;
  }
  char *text = NULL;
  ret = fet2string(&text, list);
  freefet(list);
  if (ret) return ret;
  size_t n = strlen(text);
  /* Both lengths are checked before anything is written, so an over-long plain text leaves odata
     untouched. */
  if (n > MAX_COMMENT_TEXT || (plain && strlen(plain) > MAX_COMMENT_TEXT)) {
    fprintf(stderr, "ERROR : putc_nistcom_jpegl : comment longer than %d bytes\n", MAX_COMMENT_TEXT);
    free(text);
    return -2;
  }
  ret = putc_comment(COM_JPEGL, (const unsigned char *)text, (int)n, odata, oalloc, olen);
  free(text);
  if (ret) return ret;
  if (plain) ret = putc_comment(COM_JPEGL, (const unsigned char *)plain, (int)strlen(plain), odata, oalloc, olen);
  return ret;
}
