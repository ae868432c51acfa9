/* JPEG 2000 bridge (OpenJPEG). Pixels on both sides are three planes of width x height bytes in one
 * buffer: red, green, blue, rows top to bottom; a grey image decodes to three equal planes. A decode may instead
 * draw into rows its caller holds (JPEG2000_decode_into).
 * Format names: "jp2" (JP2 file) and "jpc" (raw code stream). */
#ifndef CORVANE_JPEG2000_H
#define CORVANE_JPEG2000_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 on success, -1 on failure (test for a negative result). On success a buffer held by *pixels is freed
 * and replaced by a new one of 3 x width x height bytes (standard allocator, the caller's to keep or pass
 * back in). Width and height are set once the image is decoded, even if its components are then refused.
 * Images whose header asks for more than 0x40000000 bytes of samples, or more than 2^28 pixels, fail before
 * decoding. The picture is the image area, wherever it starts. Signed samples are drawn shifted up by half
 * their range; samples deeper than 8 bits are then shifted down to 8. Decoding, and the expansion into the three
 * planes, run on the calling thread alone
 * (OpenJPEG's decoding threads end the process when memory runs short as they start). Memory running short at any
 * point fails the call (outputs untouched) and is noted in codec_alloc_failures (codec_alloc.h), as for the
 * other calls below. Safe to call from several threads at once. */
int JPEG2000_decode_stream(const unsigned char *data, int length, unsigned char **pixels, int *width, int *height,
                           const char *format);

/* Where JPEG2000_decode_into draws a picture of width x height pixels: grey (1) one byte a pixel, the level;
 * colour (0) four bytes a pixel: 0, red, green, blue. Answers row 0's first byte, with *stride set to the bytes
 * from a row to the next, or a null pointer when it has no memory for the picture. It is called at most once a
 * decode, once the picture has decoded whole; it must take any size up to 2^28 pixels and throw nothing. */
typedef unsigned char *(*JPEG2000_Room)(void *owner, int width, int height, int grey, size_t *stride);

/* Decodes as JPEG2000_decode_stream does, with its refusals and samples, into the rows `room` gives rather than
 * into new planes, which it writes every byte of: no full-size block but OpenJPEG's own. 0 on success, -1 on
 * failure (nothing written to the rows; -1 too where the stride is shorter than a row). A room that has no
 * memory, and memory running short anywhere else, is noted in codec_alloc_failures, as JPEG2000_decode_stream
 * notes it. */
int JPEG2000_decode_into(const unsigned char *data, int length, const char *format, JPEG2000_Room room, void *owner);

/* Width and height of the image a stream holds, from its header alone: 0 with both set when the header
 * passes every check JPEG2000_decode_stream makes before decoding, -1 otherwise (both left alone). The checks
 * include a JP2 file's palette, component mapping and channel definitions, judged against the code stream's
 * components as OpenJPEG judges them after decoding. */
int JPEG2000_read_size(const unsigned char *data, int length, int *width, int *height, const char *format);

/* The format name of what the bytes are: "jpc" for a raw code stream (FF 4F FF 51), else "jp2". */
const char *JPEG2000_format_of(const unsigned char *data, int length);

/* Encodes the three planes as an 8-bit sRGB image: 0 on success, -2 when encoding fails (the bytes written
 * so far are still handed out), -1 for failures before encoding. *stream receives a new buffer of *length
 * bytes; what it held before is not freed. */
int JPEG2000_encode_stream(const unsigned char *planes, int width, int height, unsigned char **stream, int *length,
                           const char *format);

#ifdef __cplusplus
}
#endif

#endif
