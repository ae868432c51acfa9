/* Lossless JPEG (SOF3, Huffman-coded) decoding: predictors 1 to 7, point transform, precision 2 to 16 bits,
 * one to three components, restart intervals.
 *
 * Every function returns 0 or a negative code and reports nothing; none ends the process. Streams are
 * untrusted: sizes are checked against the pixel cap and against the bytes present before any picture is
 * allocated, and data that ends before every sample is decoded is a failed decode. */
#ifndef CORVANE_JPEGL_H
#define CORVANE_JPEGL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Largest picture, in pixels, that the decoder accepts (2^28). */
#define JPEGL_MAX_PIXELS (1LL << 28)

/* Failure codes. */
#define JPEGL_ERR_NOT_LOSSLESS (-1) /* no SOI, or the first frame is not SOF3 */
#define JPEGL_ERR_HEADER (-2)       /* a malformed marker segment or table */
#define JPEGL_ERR_UNSUPPORTED (-3)  /* a lawful frame or scan this decoder does not take */
#define JPEGL_ERR_SIZE (-4)         /* no size, above the pixel cap, or more samples than the data can hold */
#define JPEGL_ERR_DATA (-5)         /* coded data that ends early or does not decode */
#define JPEGL_ERR_MEMORY (-6)

/* 1 when the stream starts with SOI and its first frame header is SOF3, else 0. */
int jpegl_is_lossless(const unsigned char *idata, size_t ilen);

/* The frame's width, height, component count and precision, read from the headers up to the first scan and
 * checked as the decoder checks them. */
int jpegl_read_size(const unsigned char *idata, size_t ilen, int *owidth, int *oheight, int *ocmpnts,
                    int *oprecision);

/* Decodes the whole stream into *ocmpnts planes of width x height samples, one plane after another, in a
 * buffer the caller frees with free(). sample_bytes 2: each sample at its precision in an unsigned short;
 * sample_bytes 1: its top 8 bits (sample >> (precision - 8)) above 8 bits, the sample itself at 8 or fewer.
 * On failure *oplanes is null and the sizes are 0. */
int jpegl_decode_planes(const unsigned char *idata, size_t ilen, int sample_bytes, unsigned char **oplanes,
                        int *owidth, int *oheight, int *ocmpnts, int *oprecision);

#ifdef __cplusplus
}
#endif

#endif
