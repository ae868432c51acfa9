/* Cropping of WSQ images in the coefficient domain: the quantised subbands of a box are cut out of the
 * decoded coefficients and coded again, without running the transform. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wsq_internal.h"

/* log2 of the decimation of each coded subband: 0-3 lie five levels down, 4-50 four, 51-59 two. */
static int subband_level(int k) { return k < 4 ? 5 : (k < 51 ? 4 : 2); }

/* Subbands 0-3 are decimated by 2^5 = 32, so a corner on a multiple of 32 falls on whole samples
   in every subband. For example, x1 = 64 gives offset 2 in subbands 0-3, 4 in subbands 4-50 and 16
   in subbands 51-59. */
#define CROP_ALIGN 32

/* Nonzero when the size is out of range or the trees cannot be built. Short-circuiting means the
   tree builder only sees sizes of at least 1x1 and at most WSQ_MAX_PIXELS. */
static int trees_for(W_TREE *wt, Q_TREE *qt, int width, int height) {
  return width < 1 || height < 1 || (long long)width * height > WSQ_MAX_PIXELS ||
         build_wsq_trees(wt, W_TREELEN, qt, Q_TREELEN, width, height) != 0;
}

/* qdata holds the coded subbands of a width x height frame, packed one after the other in subband
   order with uncoded subbands absent. qdata2 receives the same packing for a cw x ch frame. Which
   subbands are coded comes from the quantisation table kept in the context by the last complete
   decode. */
int wsq_crop_qdata(int *qdata2, int cw, int ch, const int *qdata, int width, int height, int x1, int y1) {
  WSQ_HOLD(ctx);
  const DQT_TABLE *dqt = &ctx->dqt;
  W_TREE w_tree2[W_TREELEN], w_tree3[W_TREELEN];
  Q_TREE q_tree2[Q_TREELEN], q_tree3[Q_TREELEN];
  if (!dqt->dqt_def) {
    fprintf(stderr, "ERROR: unquantize : quantization table parameters not defined!\n");
    return -92;
  }
  if (x1 < 0 || y1 < 0 || trees_for(w_tree2, q_tree2, width, height) || trees_for(w_tree3, q_tree3, cw, ch)) {
    fprintf(stderr, "ERROR : wsq_crop_qdata : invalid box {%d x %d} at (%d,%d) in an image of {%d x %d}\n", cw,
            ch, x1, y1, width, height);
    return -99;
  }
  /* Only a warning: the copy still runs, taking each subband's offset rounded down by the shift. */
  if (x1 % CROP_ALIGN || y1 % CROP_ALIGN)
    fprintf(stderr, "SERIOUS WARNING : wsq_crop_qdata will produce awful results. \n\tUL (%d,%d) is not a multiple of 32\n",
            x1, y1);
  /* Every subband of the box is checked before anything is copied. */
  for (int k = 0; k < NUM_SUBBANDS; k++) {
    /* Sums are taken in long long so a large corner cannot wrap past the subband's bounds. */
    const int ox = x1 >> subband_level(k), oy = y1 >> subband_level(k);
    if (dqt->q_bin[k] != 0.0f &&
        ((long long)ox + q_tree3[k].lenx > q_tree2[k].lenx || (long long)oy + q_tree3[k].leny > q_tree2[k].leny)) {
      fprintf(stderr, "ERROR : wsq_crop_qdata : box {%d x %d} at (%d,%d) outside subband %d\n", cw, ch, x1, y1, k);
      return -99;
    }
  }
  /* Both cursors step over whole coded subbands only, matching the packed order in which the
     integer decoder stores coefficients. */
  const int *src = qdata;
  int *dst = qdata2;
  for (int k = 0; k < NUM_SUBBANDS; k++) {
    if (dqt->q_bin[k] == 0.0f) continue;
    const int ox = x1 >> subband_level(k), oy = y1 >> subband_level(k);
    const int lenx2 = q_tree2[k].lenx, lenx3 = q_tree3[k].lenx, leny3 = q_tree3[k].leny;
    for (int row = 0; row < leny3; row++)
      memcpy(dst + (size_t)row * (size_t)lenx3, src + (size_t)(oy + row) * (size_t)lenx2 + (size_t)ox,
             (size_t)lenx3 * sizeof(int));
    src += (size_t)lenx2 * (size_t)q_tree2[k].leny;
    dst += (size_t)lenx3 * (size_t)leny3;
  }
  return 0;
}

/* Room for the two Huffman tables, the three block headers and EOI behind the header bytes. */
#define CROP_TABLE_BYTES (2 * (4 + 1 + MAX_HUFFBITS + MAX_HUFFCOUNTS_WSQ) + 3 * 5 + 2)

/* With *oqdata null, the stream is decoded once and the coefficients, size, height position and
   header length are handed back. A later call can pass them in to crop the same stream again
   without decoding. The caller owns *oqdata and *odata. */
int wsq_cropcoeff_mem(unsigned char **odata, int *olen, int *ocw, int *och, int x1, int y1, int x2, int y2, int *ow,
                      int *oh, const unsigned char *idata, int ilen, int **oqdata, int *ohgt_pos, int *ohdr_len) {
  WSQ_HOLD(ctx); /* the table the coefficients were read with stays for the crop */
  (void)ctx;
  int ret;
  if (*oqdata == NULL) {
    float m_shift, r_scale;
    int *qdata, w, h, hgt_pos, hdr_len;
    if ((ret = wsq_dehuff_mem(&qdata, &w, &h, &m_shift, &r_scale, &hgt_pos, &hdr_len, idata, ilen)) != 0)
      return ret;
    *oqdata = qdata;
    *ow = w;
    *oh = h;
    *ohgt_pos = hgt_pos;
    *ohdr_len = hdr_len;
  } else if (idata == NULL || *ohdr_len > ilen) {
    fprintf(stderr, "ERROR : wsq_cropcoeff_mem : header length {%d} past the stream {%d}\n", *ohdr_len, ilen);
    return -100;
  }
  const int w = *ow, h = *oh;
  /* An empty or inverted box is not an error: 0 is returned with both output sizes set to -1. */
  if (x1 >= x2 || y1 >= y2) {
    fprintf(stderr, "WARNING : wsq_cropcoeff_mem : invalid box UL(%d,%d), LR(%d,%d)\n", x1, y1, x2, y2);
    *ocw = -1;
    *och = -1;
    return 0;
  }
  /* The corner moves up and left onto the coarsest subbands' grid; the box ends inside the image. */
  int left = x1 >= 0 ? x1 - x1 % CROP_ALIGN : 0, top = y1 >= 0 ? y1 - y1 % CROP_ALIGN : 0;
  /* The right and bottom edges are clipped to the image. For example, x1 = 70 and x2 = 500 in a
     width of 400 gives left 64, right 400, so cw is 336. */
  int right = x2 < w ? x2 : w, bottom = y2 < h ? y2 : h;
  if (left >= w || top >= h || right <= 0 || bottom <= 0) {
    fprintf(stderr, "WARNING : wsq_cropcoeff_mem : box outside image\n");
    fprintf(stderr, "        UL(%d,%d), LR(%d,%d)  Image width %d height %d\n", x1, y1, x2, y2, w, h);
    *ocw = -1;
    *och = -1;
    return 0;
  }
  const int cw = right - left, ch = bottom - top;
  W_TREE w_tree3[W_TREELEN];
  Q_TREE q_tree3[Q_TREELEN];
  if (trees_for(w_tree3, q_tree3, cw, ch)) {
    fprintf(stderr, "ERROR : wsq_cropcoeff_mem : box of {%d x %d} too small to crop\n", cw, ch);
    return -99;
  }
  /* Zeroed so that any sample the copy does not reach reads as a zero coefficient. */
  const size_t cpix = (size_t)cw * (size_t)ch;
  int *qdata2 = (int *)calloc(cpix, sizeof(int));
  if (qdata2 == NULL) {
    fprintf(stderr, "ERROR: wsq_cropcoeff_mem : malloc : qdata2\n");
    return -20;
  }
  if ((ret = wsq_crop_qdata(qdata2, cw, ch, *oqdata, w, h, left, top)) != 0) {
    free(qdata2);
    return ret;
  }
  /* The buffer allows the copied header, at most one byte per coefficient, and the table bytes.
     The coder takes an int length, so anything above INT_MAX is refused. */
  const long long alloc = (long long)*ohdr_len + (long long)cpix + CROP_TABLE_BYTES;
  unsigned char *wsq_data = alloc <= 0x7fffffff ? (unsigned char *)malloc((size_t)alloc) : NULL;
  if (wsq_data == NULL) {
    free(qdata2);
    fprintf(stderr, "ERROR : wsq_cropcoeff_1 : malloc : wsq_data\n");
    return -12;
  }
  int len = 0;
  /* The header bytes of idata are reused ahead of the new codes; hgt_pos tells the coder where the
     height field lies within them. */
  ret = wsq_huffcode_mem(wsq_data, (int)alloc, &len, qdata2, cw, ch, idata, *ohdr_len, *ohgt_pos);
  free(qdata2);
  if (ret) {
    free(wsq_data);
    return ret;
  }
  *odata = wsq_data;
  *olen = len;
  *ocw = cw;
  *och = ch;
  return 0;
}
