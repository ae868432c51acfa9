/* Bi-level images: unpacking uncompressed and Group 4 (ITU-T T.6) data of Type-5, 6 and 8 records into
 * one byte per pixel (0 or 255), packing grey images back, and the Group 4 decoder and encoder.
 *
 * Bi-level data is one continuous stream of width x height bits, rows not padded: pixel i = y*width+x is
 * bit 7 - i%8 of byte i/8. Group 4 bits use 1 for black. Unpack results are owned by the codec layer and
 * replaced by the next call of the same function; they return null only for sizes outside
 * 1..65535 x 1..65535 with at most 2^28 pixels, or when memory runs out. */
#ifndef CORVANE_BILEVEL_H
#define CORVANE_BILEVEL_H

#ifdef __cplusplus
extern "C" {
#endif

void NISTType8_Engine_Initialize(void);
/* Frees the unpack results the layer holds: the library's end (docs/life.md). */
void bilevel_end(void);
void SetNISTType8ImageColorInversion(int input_uncompressed, int output_uncompressed, int input_compressed,
                                     int output_compressed);

unsigned char *CreateImageFromNISTType6UncompressedBinaryField(const unsigned char *data, int length, int width,
                                                               int height);
unsigned char *CreateImageFromNISTType8UncompressedBinaryField(const unsigned char *data, int length, int width,
                                                               int height);
unsigned char *CreateImageFromNISTType8CompressedBinaryField(const unsigned char *data, int length, int width,
                                                             int height);
unsigned char *CreateImageFromNISTType6CompressedBinaryField(const unsigned char *data, int length, int width,
                                                             int height);

int ReadType8DataCompressionType(void);
int ReadType8DataWidth(void);
int ReadType8DataHeight(void);
int ReadSizeOfNISTType8BinaryField(void);
/* 1 when the last Group 4 unpack (Type-6 or Type-8) decoded every line of its picture, else 0. The unpack
 * returns what was decoded either way; data that ends before the last line leaves the rest background. */
int ReadGroup4DecodeComplete(void);

/* Pack width x height grey bytes (above 128 = white) into a new buffer stored in *output (a previous
 * buffer held there is freed); 1 on success, 0 on failure. */
int CreateNISTType8UncompressedBinaryFieldfromImage(const unsigned char *pixels, int width, int height,
                                                    unsigned char **output, int *size);
int CreateNISTType8CompressedBinaryFieldfromImage(const unsigned char *pixels, int width, int height,
                                                  unsigned char **output, int *size);

/* Group 4 decoder: output must hold (width*height+7)/8 bytes, zero-filled; nothing is written past
 * width*height bits. Malformed data ends decoding early. *output_length receives (width*height+7)/8. */
void grp4deco_grp4decomp(const unsigned char *data, int length, int width, int height, unsigned char *output,
                         int *output_length);
/* The same decode, returning the number of whole lines decoded (height when the picture is complete), or -1
 * for invalid arguments or a failed allocation. */
int grp4deco_decode(const unsigned char *data, int length, int width, int height, unsigned char *output);

/* Group 4 encoder: reads width*height bits (length must cover them) and writes at most capacity bytes.
 * 0 with *output_length set, or -1 (invalid arguments, input too short, output capacity exceeded). */
int grp4comp_grp4comp(const unsigned char *data, int length, int width, int height, unsigned char *output,
                      int capacity, int *output_length);

#ifdef __cplusplus
}
#endif

#endif
