// Entry points of the image-file library: files read and written by extension or format code, as three
// colour planes or as four bytes a pixel, and the settings they keep.
#pragma once

#include <cstdint>

#include "raster_image.h"

namespace corvane {

// Format codes of SaveImageToFile.
enum ImageFormatCode : int {
  kFormatWSQ = 1,
  kFormatBMP = 2,
  kFormatTIF = 3,
  kFormatPNG = 4,
  kFormatJPG = 5,
  kFormatRGB = 6,
  kFormatTGA = 7,
  kFormatJP2 = 8,
  kFormatJPC = 9,
  kFormatPBM = 10,
  kFormatPGM = 11,
  kFormatPPM = 12,
};

// Reads any supported file as three planes (red, green, blue; rows top to bottom). Returns 1 with
// *planes owned by the library (valid until the next read of the same kind of file); 8 for a name
// without a full stop (outputs untouched); a negative codec code for a failed read or decode; 0 when the
// file's reader failed (its code in the raster register). Every failure leaves 0, 0 and null.
int ReadImageFromFile(const char *fileName, int *width, int *height, unsigned char **planes);
// Writes three planes in a format: 1 when written; 0 for an unknown code, a format this library does
// not write, or a failed record writer (its code in the raster register); a negative codec code when
// encoding or writing fails. The format's extension is appended when the name's differs.
int SaveImageToFile(const char *fileName, int formatCode, int width, int height, const unsigned char *planes);
// The output name SaveImageToFile used last.
const char *SavedImageFileName();

int GetDataFromFile(const char *fileName, RasterImage *record, void *unused);
int GetUnpackedArray(const char *fileName, int *width, int *height, unsigned char **bytes, int orderFlag);
int CreateRGBAArray(int *width, int *height, unsigned char **bytes, int orderFlag, RasterImage record);
int SaveUnpackedArray(const char *fileName, uint8_t bytesPerPixel, int width, int height, const unsigned char *bytes,
                      int orderFlag);

// The extension as the dispatch compares it: up to three characters after the last full stop,
// upper-cased; false for a name without a full stop.
bool ImageFileExtension(const char *fileName, char out[4]);

void WriteType8CompressionWidthHeight(int width, int height, int compressionType);
void WriteTIFFcompression(int choice);
int ReadTIFFcompression();
void WriteTIFFcompression_internal(int value);
int ReadTIFFcompression_internal();
void WriteTIFFpredictor(int value);
void WriteTIFFpredictor_internal(int value);
int ReadTIFFpredictor();
int ReadTIFFpredictor_internal();
void SetShowFilePropertiesDialog(int flag);
void ShowFileConverter();

}  // namespace corvane
