/* Utilities of the codec layer that the rest of the library does not call: lossless JPEG header readers
 * and writers, NISTCOM builders for lossless and baseline JPEG, NIST Special Database (IHead) headers as
 * NISTCOM lists, the lossless Huffman table builder, file helpers and a UTF-8 to UTF-16 conversion.
 * They use the cursor, bounded-append and attribute-list conventions of the WSQ code: 0 or a negative
 * code, with one diagnostic line (codec_report.h) on failure. */
#ifndef CORVANE_CODEC_UTIL_H
#define CORVANE_CODEC_UTIL_H

#include <stdint.h>

#include "corvane_utf.h"
#include "wsq.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Lossless JPEG markers and marker classes ---- */
#define SOI_JPEGL 0xFFD8
#define APP0_JPEGL 0xFFE0
#define SOF3_JPEGL 0xFFC3
#define DHT_JPEGL 0xFFC4
#define SOS_JPEGL 0xFFDA
#define COM_JPEGL 0xFFFE
#define TBLS_N_SOF_JPEGL 2 /* DHT, COM or SOF3 */
#define TBLS_N_SOS_JPEGL 3 /* DHT, COM or SOS */
#define ANY_JPEGL 0xFFFF

#define MAX_CMPNTS 4
#define JFIF_IDENT "JFIF"
#define JFIF_VERSION 0x0102
#define JFIF_HEADER_LENGTH 16
#define MAX_HUFFCOUNTS_JPEGL 16 /* one table holds up to 17 values */
#define LJPEG_CATEGORIES 17
#define LJPEG_TABLE_BASE 16     /* lossless tables are numbered 16 to 19 */
#define MAX_HUFF_TABLES_JPEGL 4

typedef struct {
  unsigned char ident[5];
  unsigned short ver;
  unsigned char units;
  unsigned short dx, dy;
  unsigned char tx, ty;
} JFIF_HEADER;

typedef struct {
  unsigned char prec;
  unsigned short y, x;
  unsigned char Nf;
  unsigned char C[MAX_CMPNTS];
  unsigned char HV[MAX_CMPNTS];
  unsigned char Tq[MAX_CMPNTS];
} FRM_HEADER_JPEGL;

typedef struct {
  unsigned char Ns;
  unsigned char Cs[MAX_CMPNTS];
  unsigned char Tda[MAX_CMPNTS]; /* Huffman table selector in the high nibble */
  unsigned char Ss;              /* predictor */
  unsigned char Se;
  unsigned char Ahl;
} SCN_HEADER;

/* Lossless Huffman table: counts of code sizes 1..16, values, category frequencies, code sizes and
 * codes per category, and the decoding limits (entries 1..16 used). */
typedef struct {
  int def;
  unsigned char table_id;
  unsigned char *bits;
  unsigned char *values;
  int *freq;
  int *codesize;
  int *code;
  int *maxcode;
  int *mincode;
  int *valptr;
} HUF_TABLE;

/* The facts of an image the lossless headers are built from. */
typedef struct {
  int max_width, max_height;
  int pix_depth; /* bits per pixel over all components */
  int ppi;
  int intrlv;
  int n_cmpnts;
  int cmpnt_depth; /* bits per component sample */
  int hor_sampfctr[MAX_CMPNTS], vrt_sampfctr[MAX_CMPNTS];
  int samp_width[MAX_CMPNTS], samp_height[MAX_CMPNTS];
  unsigned char point_trans[MAX_CMPNTS];
  unsigned char predict[MAX_CMPNTS];
} IMG_DAT;

int getc_marker_jpegl(unsigned short *omarker, int type, const unsigned char **cbufptr,
                      const unsigned char *ebufptr);
int setup_jfif_header(JFIF_HEADER **ojfif_header, unsigned char units, int dx, int dy);
int getc_jfif_header(JFIF_HEADER **ojfif_header, const unsigned char **cbufptr, const unsigned char *ebufptr);
int putc_jfif_header(const JFIF_HEADER *jfif_header, unsigned char *odata, int oalloc, int *olen);
int getc_table_jpegl(unsigned short marker, HUF_TABLE **huf_table, const unsigned char **cbufptr,
                     const unsigned char *ebufptr);
int getc_huffman_table_jpegl(HUF_TABLE **huf_table, const unsigned char **cbufptr, const unsigned char *ebufptr);
int setup_frame_header_jpegl(FRM_HEADER_JPEGL **ofrm_header, const IMG_DAT *img_dat);
int getc_frame_header_jpegl(FRM_HEADER_JPEGL **ofrm_header, const unsigned char **cbufptr,
                            const unsigned char *ebufptr);
int putc_frame_header_jpegl(const FRM_HEADER_JPEGL *frm_header, unsigned char *odata, int oalloc, int *olen);
int setup_scan_header(SCN_HEADER **oscn_header, const IMG_DAT *img_dat, int cmpnt_i);
int getc_scan_header(SCN_HEADER **oscn_header, const unsigned char **cbufptr, const unsigned char *ebufptr);
int putc_scan_header(const SCN_HEADER *scn_header, unsigned char *odata, int oalloc, int *olen);

int add_comment_jpegl(unsigned char **odata, int *olen, const unsigned char *idata, int ilen,
                      const unsigned char *comment_text);
int getc_nistcom_jpegl(NISTCOM **onistcom, const unsigned char *idata, int ilen);
int putc_nistcom_jpegl(const char *comment_text, int w, int h, int d, int ppi, int lossyflag, int n_cmpnts,
                       const int *hor_sampfctr, const int *vrt_sampfctr, int predict, unsigned char *odata,
                       int oalloc, int *olen);
int combine_jpegl_nistcom(NISTCOM **onistcom, int w, int h, int d, int ppi, int lossyflag, int n_cmpnts,
                          const int *hor_sampfctr, const int *vrt_sampfctr, int intrlvflag, int predict);
int combine_jpegb_nistcom(NISTCOM **onistcom, int w, int h, int d, int ppi, int lossyflag, const char *colorspace,
                          int n_cmpnts, int intrlvflag, int quality);

/* ---- NIST Special Database image headers (IHead) ---- */
#define IHEAD_BUFSIZE 80
#define IHEAD_DATELEN 26
#define IHEAD_SHORT_CHARS 8
#define IHEAD_SIZE 288

typedef struct {
  char id[IHEAD_BUFSIZE];
  char created[IHEAD_DATELEN];
  char width[IHEAD_SHORT_CHARS];
  char height[IHEAD_SHORT_CHARS];
  char depth[IHEAD_SHORT_CHARS];
  char density[IHEAD_SHORT_CHARS];
  char compress[IHEAD_SHORT_CHARS];
  char complen[IHEAD_SHORT_CHARS];
  char align[IHEAD_SHORT_CHARS];
  char unitsize[IHEAD_SHORT_CHARS];
  char sigbit;
  char byte_order;
  char pix_offset[IHEAD_SHORT_CHARS];
  char whitepix[IHEAD_SHORT_CHARS];
  char issigned;
  char rm_cm;
  char tb_bt;
  char lr_rl;
  char parent[IHEAD_BUFSIZE];
  char par_x[IHEAD_SHORT_CHARS];
  char par_y[IHEAD_SHORT_CHARS];
} IHEAD;

int sd_ihead_to_nistcom(NISTCOM **onistcom, const IHEAD *ihead, int sd_id);
int sd4_ihead_to_nistcom(NISTCOM **onistcom, const IHEAD *ihead);
int sd9_10_14_ihead_to_nistcom(NISTCOM **onistcom, const IHEAD *ihead, int sd_id);
int sd18_ihead_to_nistcom(NISTCOM **onistcom, const IHEAD *ihead);
int get_sd_class(const IHEAD *ihead, int sd_id, char *oclass);
int get_class_from_ncic_class_string(const char *ncic_str, int seq_num, char *oclass);

/* ---- Lossless Huffman tables ---- */
/* For each of the num_tables tables: identifier 16 + i and the code from its 17 category frequencies. */
int gen_huff_tables(HUF_TABLE **huf_table, int num_tables);
void free_HUFF_TABLE(HUF_TABLE *huf_table);
void free_HUFF_TABLES(HUF_TABLE **huf_table, int num_tables);

/* ---- Text and files ---- */
/* UTF-16 units of a NUL-terminated UTF-8 text, its NUL included, in a buffer owned by the module and
 * replaced by the next call; null when it cannot be allocated or text is null. */
uint16_t *convert_ut8_to_utf16(const char *text);
/* Frees the last conversion's buffer: the library's end (docs/life.md). */
void codec_util_end(void);
int filesize(const char *ifile);
int read_raw_from_filesize(const char *ifile, unsigned char **ocdata, int *ofsize);
int write_raw_from_memsize(const char *ofile, const unsigned char *cdata, int fsize);

#ifdef __cplusplus
}
#endif

#endif
