// Readers and writers of the image-file formats. Every reader has two forms: by file name, and over a
// whole file's bytes already in memory. Both return 0 or a code of the register (stored there too); on
// failure the record is released. A reader keeps the record's DibLayout and replaces everything else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster_image.h"

namespace corvane {

using RasterFromBytes = int (*)(const uint8_t *data, size_t size, RasterImage *record);

// The by-name form shared by every reader: clears the register, refuses a null record (9), reads the whole
// file (7 when it is missing, 11 when it cannot be read or holds 2 GiB or more) and hands its bytes to fromBytes.
int ReadImageFile(const char *fileName, RasterImage *record, RasterFromBytes fromBytes);
// Writes a writer's bytes as the file and frees them: 0, or 7 when the file cannot be made, 12 when the bytes
// cannot all be written.
int SaveFileBytes(const char *fileName, uint8_t *bytes, size_t length);
// Every failure exit of a reader: releases the record, stores the code and returns it.
int FailRead(RasterImage *record, int code);

int ReadTGA(const char *fileName, RasterImage *record);
int ReadTGAFromBytes(const uint8_t *data, size_t size, RasterImage *record);
int ReadRGB(const char *fileName, RasterImage *record);
int ReadRGBFromBytes(const uint8_t *data, size_t size, RasterImage *record);
int ReadPCX(const char *fileName, RasterImage *record);
int ReadPCXFromBytes(const uint8_t *data, size_t size, RasterImage *record);
int ReadPSD(const char *fileName, RasterImage *record);
int ReadPSDFromBytes(const uint8_t *data, size_t size, RasterImage *record);
// CEL and FLIC (FLI, FLC) files.
int ReadCEL(const char *fileName, RasterImage *record);
int ReadCELFromBytes(const uint8_t *data, size_t size, RasterImage *record);
int ReadIFF(const char *fileName, RasterImage *record);
int ReadIFFFromBytes(const uint8_t *data, size_t size, RasterImage *record);
int ReadGIF(const char *fileName, RasterImage *record);
int ReadGIFFromBytes(const uint8_t *data, size_t size, RasterImage *record);

// Writers: 0 or a code (stored).
int WriteTGA(const char *fileName, RasterImage record);
int WriteRGB(const char *fileName, RasterImage record);
// The same files into a new malloc'ed block (*bytes, *length), released with FreeRasterMemory.
int WriteTGAToBytes(RasterImage record, uint8_t **bytes, size_t *length);
int WriteRGBToBytes(RasterImage record, const char *imageName, uint8_t **bytes, size_t *length);

// Netpbm P4, P5 and P6 over three planes (red, green, blue; rows top to bottom). Decoders take any maxval
// up to 65535, scaled to 8 bits: 0, or -1 when the data is not of the format, its size is invalid or it
// ends before the last pixel; a block already in *planes is freed and replaced.
// Encoders: 0 (or -1 for invalid sizes or a failed allocation) with a new block of *length bytes.
int PBM_decode_stream(const unsigned char *data, int length, unsigned char **planes, int *width, int *height);
int PGM_decode_stream(const unsigned char *data, int length, unsigned char **planes, int *width, int *height);
int PPM_decode_stream(const unsigned char *data, int length, unsigned char **planes, int *width, int *height);
int PBM_encode_stream(const unsigned char *planes, int width, int height, unsigned char **bytes, int *length);
int PGM_encode_stream(const unsigned char *planes, int width, int height, unsigned char **bytes, int *length);
int PPM_encode_stream(const unsigned char *planes, int width, int height, unsigned char **bytes, int *length);

}  // namespace corvane
