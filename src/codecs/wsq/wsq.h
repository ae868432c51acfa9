/* WSQ grey-scale fingerprint codec: stream interface and settings, decoder, encoder, NISTCOM comments
 * and attribute lists, and the bounded stream readers and writers shared by the compressed-image code.
 *
 * Every function reports failure through a negative integer result and at most one line (codec_report.h);
 * none ends the process. Tables, trees and work buffers are one set for the process (docs/life.md), held by one
 * decode, encode or crop at a time: calls on separate threads wait for one another; the settings are process-wide. */
#ifndef CORVANE_WSQ_H
#define CORVANE_WSQ_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Code stream markers and marker classes ---- */
#define SOI_WSQ 0xFFA0
#define EOI_WSQ 0xFFA1
#define SOF_WSQ 0xFFA2
#define SOB_WSQ 0xFFA3
#define DTT_WSQ 0xFFA4
#define DQT_WSQ 0xFFA5
#define DHT_WSQ 0xFFA6
#define DRT_WSQ 0xFFA7
#define COM_WSQ 0xFFA8
#define TBLS_N_SOF 2
#define TBLS_N_SOB 4
#define ANY_WSQ 0xFFFF

#define MAX_DHT_TABLES 8
#define MAX_HUFFBITS 16
#define MAX_HUFFCOUNTS_WSQ 256
#define MAX_SUBBANDS 64
#define NUM_SUBBANDS 60
#define W_TREELEN 20
#define Q_TREELEN 64

/* Software implementation number written into every frame header by this encoder. */
#define WSQ_SOFTWARE_IMPLEMENTATION_NUMBER 0x0C01

/* Largest image, in pixels, that any WSQ operation accepts (2^28). */
#define WSQ_MAX_PIXELS (1LL << 28)

/* ---- Stream interface and settings ---- */

/* Decodes a WSQ stream. Returns 1, or a negative code (pixels null, width/height 0, ppi -1). The buffer in
 * *pixels is freed first on every call after the first successful one. *comment receives the text of the
 * last comment segment before the first block (the previous text freed), or is left as it was. */
int WSQ_decode_stream(const unsigned char *data, int length, unsigned char **pixels, int *width,
                      int *height, int *ppi, char **comment);
/* Reads only up to the frame header: width and height, ppi always -1, and the comment as above. */
int Fast_WSQ_decode_stream(const unsigned char *data, int length, int *width, int *height, int *ppi,
                           char **comment);
/* Encodes width x height grey bytes. Returns 1 with a new stream in *out, or a negative code. */
int WSQ_encode_stream(const unsigned char *pixels, int width, int height, double bitrate, int ppi,
                      const char *comment, unsigned char **out, int *outlength);
int ReadWSQ_implementation_number(void);

void WriteWSQ_bitrate(double bitrate);
double ReadWSQ_bitrate(void);
void WriteWSQ_ppi(int ppi);
int ReadWSQ_ppi(void);
void WriteWSQ_depth(int depth);
int ReadWSQ_depth(void);
/* Stores a private copy of text (null clears it). */
void WriteWSQ_comment(const char *text);
/* The stored comment, owned by the codec layer (a copy, valid until the next call that reads the comment); null
 * until set, and when no copy of it can be allocated. */
const char *ReadWSQ_comment(void);
/* Hands a malloc'ed text to the comment setting, freeing the previous one (used by the image-file reader). */
void TakeWSQ_comment(char *text);

/* Module state shared with the image-file reader and writer, one copy per thread. */
extern __thread int debugwsq;
extern __thread int wsqencoder;
extern __thread int wsqsoftware;

/* ---- Decoder and encoder ---- */

/* Returns 0 with a new width x height byte buffer in *odata, or a negative code (outputs untouched). */
int wsq_decode_mem(unsigned char **odata, int *ow, int *oh, int *od, int *oppi, int *lossyflag,
                   int *oencoder, int *osoftware, const unsigned char *idata, int ilen);
/* Returns 0 with a new stream in *odata of *olen bytes, or a negative code (outputs untouched): -15 for a
 * picture whose stream would decode with a mean squared error of more than half its variance about its mean, or
 * that needs a bin width the quantisation table cannot store; -32, -33 or -14 for a stream that would pass one
 * byte a pixel; -99 for a bit rate that is not a finite number above 0 or is below the lowest the picture can be
 * coded at (named in the line: below it the rate formula no longer follows the rate), no pixels, a side under 17
 * or over 65535, or more than WSQ_MAX_PIXELS. A rate taken never codes a subband with finer bins than a higher
 * rate. */
int wsq_encode_mem(unsigned char **odata, int *olen, float r_bitrate, const unsigned char *idata, int w,
                   int h, int d, int ppi, const char *comment_text);
/* A bit rate in single precision, as the encoder takes it: the nearest float, and an infinity (which the encoder
 * refuses) for a rate that rounds past the float range; never an out-of-range conversion. */
float wsq_float_rate(double bitrate);
/* Frees the work planes, coder buffers and synthesis plans, which otherwise stay for the next image; the next
 * decode or encode makes them again. */
void wsq_release_buffers(void);
/* The pixels of the largest picture the kept work planes and coder buffers serve; 0 when none are kept. */
size_t wsq_kept_pixels(void);
/* Frees all the codec's state and settings' storage: the library's end (docs/life.md). */
void wsq_end(void);
/* Estimated stream size from the coded block bytes and the counts of the two Huffman tables. */
int image_size(int blocklen, const unsigned char *huffbits1, const unsigned char *huffbits2);
/* The frame's width and height, from a stream that wsq_decode_mem would decode as far as it reads before
 * making its planes: the tables and frame header read and checked as it reads them; the blocks decoded
 * without storing them where the decoder does that first (frames above 2^21 pixels), else followed from
 * marker to marker with their tables to the end of the image. Returns 0, or the negative code of the
 * decoder's failure (outputs untouched); no plane is made. */
int wsq_read_size(const unsigned char *idata, int ilen, int *ow, int *oh);
/* Reads SOI, skips the tables and reads the frame header; nothing is decoded. */
int read_wsq_frame_header(const unsigned char *idata, int ilen, int *width, int *height, double *r_scale,
                          double *m_shift);

/* ---- Cropping in the coefficient domain ----
 * Coefficients are 32-bit: a 16-bit escape in a stream carries magnitudes up to 65535. */

/* Crops a WSQ stream to the box left x1, top y1, right x2, bottom y2 (x2 and y2 excluded) without running
 * the transform. When *oqdata is null the stream is Huffman-decoded first and *oqdata (w x h coefficients,
 * the caller's to free), *ow, *oh, *ohgt_pos and *ohdr_len receive what later calls for the same stream
 * pass back in; those calls use the quantisation table of the last stream read (none after a read that
 * failed). The corner is rounded down to multiples of 32 (and up to 0), right and bottom are limited to the
 * image. Returns 0 with a new stream in *odata (the caller frees it) of *olen bytes and the crop size in
 * *ocw, *och; 0 with crop sizes -1 and one WARNING for a box that is empty or outside the image; or a
 * negative code. */
int wsq_cropcoeff_mem(unsigned char **odata, int *olen, int *ocw, int *och, int x1, int y1, int x2, int y2, int *ow,
                      int *oh, const unsigned char *idata, int ilen, int **oqdata, int *ohgt_pos, int *ohdr_len);
/* Reads the tables, the frame header and all blocks into w x h coefficients (a new buffer in *oqdata,
 * subband after subband as stored). *ohgt_pos is the offset of the frame header's height field and
 * *ohdr_len the length of the header bytes: everything before the first Huffman table or block that
 * follows the frame header, which must hold the transform and quantisation tables (-100 otherwise). */
int wsq_dehuff_mem(int **oqdata, int *ow, int *oh, float *om_shift, float *or_scale, int *ohgt_pos,
                   int *ohdr_len, const unsigned char *idata, int ilen);
/* Copies the box of size cw x ch at (x1, y1) of every coded subband from the coefficients of a width x
 * height image into qdata2 (cw x ch entries), after the decoder's quantisation table. A corner off the
 * 32-pixel grid is warned about and still cropped. */
int wsq_crop_qdata(int *qdata2, int cw, int ch, const int *qdata, int width, int height, int x1, int y1);
/* Writes hdr_len header bytes with width and height put in at hgt_pos, the two Huffman tables and the
 * three blocks of qdata (a width x height image's coefficients), and EOI, into odata of oalloc bytes. */
int wsq_huffcode_mem(unsigned char *odata, int oalloc, int *olen, const int *qdata, int width, int height,
                     const unsigned char *hdr, int hdr_len, int hgt_pos);
/* Numbers of coefficients of the three blocks of a width x height image, from the decoder's
 * quantisation table. */
int quant_block_sizes2(int *oqsize1, int *oqsize2, int *oqsize3, int width, int height);

/* Frame header of the last stream read on this thread. */
typedef struct {
  unsigned char black;
  unsigned char white;
  unsigned short width;
  unsigned short height;
  float m_shift;
  float r_scale;
  unsigned char wsq_encoder;
  unsigned short software;
} FRM_HEADER_WSQ;
extern __thread FRM_HEADER_WSQ frm_header_wsq;

int getc_frame_header_wsq(FRM_HEADER_WSQ *hdr, const unsigned char **cbufptr, const unsigned char *ebufptr);

/* ---- Stream readers and writers (cursor reads never pass ebufptr; appends never grow the buffer) ---- */
/* The end cursor of an input of `len` bytes: the start itself when the input is null or len is not positive,
 * with no arithmetic on a null pointer (a compiler may drop a later null test after such arithmetic). */
static inline const unsigned char *input_end(const unsigned char *idata, int ilen) {
  return idata != NULL && ilen > 0 ? idata + ilen : idata;
}
int getc_byte(unsigned char *ochar, const unsigned char **cbufptr, const unsigned char *ebufptr);
int getc_bytes(unsigned char *ochars, int ilen, const unsigned char **cbufptr, const unsigned char *ebufptr);
int getc_ushort(unsigned short *oshrt, const unsigned char **cbufptr, const unsigned char *ebufptr);
int getc_uint(unsigned int *oint, const unsigned char **cbufptr, const unsigned char *ebufptr);
int getc_marker_wsq(unsigned short *omarker, int type, const unsigned char **cbufptr,
                    const unsigned char *ebufptr);
int getc_comment(unsigned char **ocomment, const unsigned char **cbufptr, const unsigned char *ebufptr);
int getc_skip_marker_segment(unsigned short marker, const unsigned char **cbufptr,
                             const unsigned char *ebufptr);
/* While set on this thread, an append that does not fit fails without a line: its caller reports it. */
extern __thread int putc_overflow_quiet;
int putc_byte(unsigned char ichar, unsigned char *odata, int oalloc, int *olen);
int putc_bytes(const unsigned char *idata, int ilen, unsigned char *odata, int oalloc, int *olen);
int putc_ushort(unsigned short ishort, unsigned char *odata, int oalloc, int *olen);
int putc_uint(unsigned int iint, unsigned char *odata, int oalloc, int *olen);
int putc_comment(unsigned short marker, const unsigned char *comment, int cs, unsigned char *odata,
                 int oalloc, int *olen);

/* One Huffman table in the JPEG table form: optionally the segment length (read_table_len != 0), the
 * identifier, 16 counts and the values. *bytes_left is decreased by what the table used; *ohuffbits
 * (MAX_HUFFBITS counts) and *ohuffvalues (max_huffcounts + 1 values) are new buffers. */
int getc_huffman_table(unsigned char *otable_id, unsigned char **ohuffbits, unsigned char **ohuffvalues,
                       int max_huffcounts, const unsigned char **cbufptr, const unsigned char *ebufptr,
                       int read_table_len, int *bytes_left);
/* DHT segment with one table: marker, length, identifier, 16 counts, the values. */
int putc_huffman_table(unsigned short marker, unsigned char table_id, const unsigned char *huffbits,
                       const unsigned char *huffvalues, unsigned char *outbuf, int outalloc, int *outlen);

/* ---- Huffman table construction (ISO/IEC 10918-1 Annex K) over ncat categories ---- */
#define HUFF_MAX_CATEGORIES 256
#define HUFF_MAX_CODE_SIZE 260

/* Code size and code of one category; size 0 when the category has no code. */
typedef struct {
  unsigned char size;
  unsigned int code;
} HUFFCODE;

/* Code sizes (codesize: ncat + 1 entries) from ncat + 1 frequencies, the last one the reserved code point
 * (at least 1); freq is used up. */
void find_huff_sizes(int *codesize, long long *freq, int ncat);
/* Counts per code size (bits: HUFF_MAX_CODE_SIZE + 1 entries) of categories 0..ncat-1; *adjust is set
 * when a size exceeds 16. Returns the largest size. */
int find_num_huff_sizes(int *bits, int *adjust, const int *codesize, int ncat);
/* Folds the code sizes above 16 bits (Annex K.3) and drops the reserved code point's code. */
void sort_huffbits(int *bits, const int *codesize, int ncat);
/* The categories with a code, by code size then category; returns their number. */
int sort_code_sizes(unsigned char *values, const int *codesize, int ncat);
/* Canonical codes (table: ncat entries) from the 16 counts and the ordered values. */
void build_huffcode_table(HUFFCODE *table, const unsigned char *huffbits, const unsigned char *values,
                          int nvalues, int ncat);
/* All of the above: table (ncat entries), huffbits (16 counts) and huffvalues (up to ncat values) from
 * ncat + 1 frequencies. Returns the number of values, or -2 for a category count out of range. No code
 * is made only of 1-bits. */
int gen_huffman_table(HUFFCODE *table, unsigned char *huffbits, unsigned char *huffvalues, long long *freq,
                      int ncat);

/* ---- Attribute lists (fet) and NISTCOM comments ---- */
typedef struct fetstruct {
  int capacity; /* slots allocated in names and values */
  int count;    /* attributes held */
  char **names;
  char **values; /* an entry may be null: attribute without a value */
} FET;
typedef FET NISTCOM;

#define NCM_HEADER "NIST_COM"
#define NCM_EXT "NCM"
#define NCM_PIX_WIDTH "PIX_WIDTH"
#define NCM_PIX_HEIGHT "PIX_HEIGHT"
#define NCM_PIX_DEPTH "PIX_DEPTH"
#define NCM_PPI "PPI"
#define NCM_LOSSY "LOSSY"
#define NCM_COLORSPACE "COLORSPACE"
#define NCM_COMPRESSION "COMPRESSION"
#define NCM_WSQ_RATE "WSQ_BITRATE"
#define NCM_JPEGB_QUAL "JPEGB_QUALITY"
#define NCM_JPEGL_PREDICT "JPEGL_PREDICT"
#define NCM_INTRLV "INTERLEAVE"
#define NCM_N_CMPNTS "NUM_COMPONENTS"
#define NCM_HV_FCTRS "HV_FACTORS"
#define NCM_PPI_UNKNOWN -1
/* Longest comment text one COM segment can hold. */
#define MAX_COMMENT_TEXT 65533

int allocfet_ret(FET **ofet, int numfeatures);
int reallocfet_ret(FET **ofet, int newlen);
int updatefet_ret(const char *feature, const char *value, FET *fet);
int lookupfet(char **ovalue, const char *feature, FET *fet);
int extractfet_ret(char **ovalue, const char *feature, FET *fet);
int deletefet_ret(const char *feature, FET *fet);
void freefet(FET *fet);
int string2fet(FET **ofet, const char *istr);
int fet2string(char **ostr, FET *fet);

int combine_nistcom(NISTCOM **onistcom, int w, int h, int d, int ppi, int lossyflag);
int combine_wsq_nistcom(NISTCOM **onistcom, int w, int h, int d, int ppi, int lossyflag, float r_bitrate);
int del_wsq_nistcom(NISTCOM *nistcom);
int del_jpegl_nistcom(NISTCOM *nistcom);
int del_jpegb_nistcom(NISTCOM *nistcom);
int putc_nistcom_wsq(const char *comment_text, int w, int h, int d, int ppi, int lossyflag,
                     float r_bitrate, unsigned char *odata, int oalloc, int *olen);
int getc_nistcom_wsq(NISTCOM **onistcom, const unsigned char *idata, int ilen);
int getc_ppi_wsq(int *oppi, const unsigned char *idata, int ilen);
int add_comment_wsq(unsigned char **odata, int *olen, const unsigned char *idata, int ilen,
                    const unsigned char *comment_text);
int delete_comments_wsq(unsigned char **odata, int *olen, const unsigned char *idata, int ilen);

#ifdef __cplusplus
}
#endif

#endif
