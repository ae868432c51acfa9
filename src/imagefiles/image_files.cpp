// Image files by extension: three-plane reading and writing over the codec layer and this library's
// readers and writers, records to four bytes a pixel, and the settings the entry points keep.
#include "image_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codec_alloc.h"
#include "corvane_codecs.h"
#include "readers.h"

namespace corvane {
namespace {

// Output blocks of ReadImageFromFile, one per kind of source, each replaced by the next read of its kind.
enum Source { kWsq, kJp2, kJpc, kPbm, kPgm, kPpm, kType8, kRecord, kSourceCount };
// Each slot is the single malloc'd output of its kind, and ReadImageFromFile hands the slot's
// pointer to the caller. GreyPlanes and ReadThroughRecord free the old block when they store a new
// one, so a caller must not keep or free a returned pointer past the next read of the same kind.
// JP2, JPC, PBM, PGM and PPM decoders write into their slot directly.
std::array<unsigned char *, kSourceCount> g_decoded{};

// Set by WriteType8CompressionWidthHeight and read by ReadType8, which takes the field's size from
// here. Compression 0 and 1 choose the uncompressed and compressed field readers; any other value
// makes the read fail with -1.
int g_type8_width = 0, g_type8_height = 0, g_type8_compression = 0;
// Holds the internal TIFF compression value. WriteTIFFcompression maps choice 1 to 13 and choice 2
// to 9, and ReadTIFFcompression maps them back.
int g_compression = 0;
uint16_t g_predictor = 2;
int g_show_dialog = 0;
// Holds the name actually used by the last SaveImageToFile, extension appended. SavedImageFileName
// returns its buffer, which is valid only until the next save.
std::string g_saved_name;

struct ReaderEntry {
  const char *extension;
  // A null entry ends GetDataFromFile's search, so a listed extension without a reader is reported
  // as a bad extension.
  int (*read)(const char *, RasterImage *);  // null: a format this library has no reader for
};

// Matched against the upper-cased extension of at most three letters; the first match wins.
constexpr ReaderEntry kReaders[] = {
    {"TGA", ReadTGA}, {"CEL", ReadCEL}, {"RGB", ReadRGB},   {"GIF", ReadGIF},   {"PSD", ReadPSD},
    {"IFF", ReadIFF}, {"PCX", ReadPCX}, {"TIF", nullptr},   {"JP2", nullptr},   {"JPC", nullptr},
    {"PNG", nullptr}, {"JPG", nullptr}, {"BMP", nullptr},
};

struct FormatEntry {
  const char *name;
  const char *extension;
};
// SaveImageToFile uses entry formatCode - 1, so the order must follow the format codes starting at
// kFormatWSQ.
constexpr FormatEntry kFormats[] = {
    {"WSQ", ".wsq"}, {"BMP", ".bmp"}, {"TIF", ".tif"}, {"PNG", ".png"}, {"JPG", ".jpg"}, {"RGB", ".rgb"},
    {"TGA", ".tga"}, {"JP2", ".jp2"}, {"JPC", ".jpc"}, {"PBM", ".pbm"}, {"PGM", ".pgm"}, {"PPM", ".ppm"},
};

// Replaces a kind's output block by a new one of 3 x count bytes holding one grey plane three times.
unsigned char *GreyPlanes(Source kind, const unsigned char *grey, size_t count) {
  // Allocating 1 byte for a zero count keeps null meaning only an allocation failure. Plane c
  // starts at c * count.
  auto *planes = static_cast<unsigned char *>(std::malloc(count ? 3 * count : 1));
  if (!planes) return nullptr;
  for (int c = 0; c < 3; ++c) std::memcpy(planes + c * count, grey, count);
  // The old block is freed only after the new one exists, so a failed allocation leaves the
  // previous output in place.
  std::free(g_decoded[kind]);
  g_decoded[kind] = planes;
  return planes;
}

// The text of the last comment segment before the first block, or null; 0, or -3 when a text could not be
// allocated (the scan ends at a segment it cannot read).
int LastWsqComment(const unsigned char *data, int length, unsigned char **last) {
  *last = nullptr;
  const unsigned char *cursor = data, *end = data + length;
  unsigned short marker = 0;
  // Data that does not start with the start-of-image marker ends the scan with the marker reader's
  // code.
  if (int code = getc_marker_wsq(&marker, SOI_WSQ, &cursor, end)) return code;
  // The scan stops at the first block marker or at the first marker it cannot read, so only
  // comments in the header area count.
  while (getc_marker_wsq(&marker, ANY_WSQ, &cursor, end) == 0 && marker != SOB_WSQ) {
    if (marker == COM_WSQ) {
      unsigned char *text = nullptr;
      // The allocator's failure count separates the two ways getc_comment can fail. If the count
      // did not change, the segment was unreadable: the scan stops and keeps the last good text.
      // If it rose, the text is dropped and -3 returned.
      const unsigned long failures = codec_alloc_failures();
      if (getc_comment(&text, &cursor, end) != 0) {
        if (codec_alloc_failures() == failures) break;
        std::free(*last);
        *last = nullptr;
        return -3;
      }
      // A later comment replaces an earlier one, so the last one wins.
      std::free(*last);
      *last = text;
    } else if (getc_skip_marker_segment(marker, &cursor, end) != 0) {
      break;
    }
  }
  return 0;
}

// The picture, then the last comment as the WSQ comment setting: a read that fails changes neither.
int ReadWsq(const unsigned char *data, int length, int *width, int *height) {
  wsqencoder = 0;
  wsqsoftware = 0;
  unsigned char *grey = nullptr;
  int depth = 0, ppi = 0, lossy = 0;
  if (int code = wsq_decode_mem(&grey, width, height, &depth, &ppi, &lossy, &wsqencoder, &wsqsoftware, data, length))
    return code;
  unsigned char *comment = nullptr;
  int code = LastWsqComment(data, length, &comment);
  // The product is formed in size_t so a large width times height cannot overflow int.
  if (!code && !GreyPlanes(kWsq, grey, static_cast<size_t>(*width) * static_cast<size_t>(*height))) code = -3;
  std::free(grey);
  if (!code) {
    // On success the text is passed to TakeWSQ_comment and not freed here; only on failure is it
    // freed below.
    if (comment) TakeWSQ_comment(reinterpret_cast<char *>(comment));
    WriteWSQ_ppi(ppi);
  } else {
    std::free(comment);
  }
  return code;
}

int ReadType8(const unsigned char *data, int length, int *width, int *height) {
  const unsigned char *pixels = nullptr;
  // Any compression setting other than 0 or 1 leaves pixels null.
  if (g_type8_compression == 0)
    pixels = CreateImageFromNISTType8UncompressedBinaryField(data, length, g_type8_width, g_type8_height);
  else if (g_type8_compression == 1)
    pixels = CreateImageFromNISTType8CompressedBinaryField(data, length, g_type8_width, g_type8_height);
  if (!pixels) return -1;
  // The grey field is copied into three equal planes of the configured size.
  if (!GreyPlanes(kType8, pixels, static_cast<size_t>(g_type8_width) * static_cast<size_t>(g_type8_height)))
    return -3;
  *width = g_type8_width;
  *height = g_type8_height;
  return 0;
}

// Any other extension: the file's record, made true colour, as planes. 0, or the raster code.
int ReadThroughRecord(const char *fileName, int *width, int *height) {
  RasterImage file, converted;
  file.DibLayout = converted.DibLayout = 1;
  int code = GetDataFromFile(fileName, &file, nullptr);
  // ConvertPaletteToRGB gives a record of 3 or 4 bytes a pixel, and step follows its BitsPerPixel.
  if (code == 0) code = ConvertPaletteToRGB(&converted, file);
  FreeRasterImage(&file);
  if (code == 0) {
    const size_t w = converted.Width, h = converted.Height, count = w * h;
    const size_t step = converted.BitsPerPixel / 8;
    auto *planes = static_cast<unsigned char *>(std::malloc(3 * count));
    if (!planes) {
      code = RaiseRasterError(kRasterNoMemory);
    } else {
      for (size_t y = 0; y < h; ++y) {
        // Record rows are indexed from the bottom, so plane row y comes from record row h - 1 - y.
        const uint8_t *row = RasterRow(converted, static_cast<uint32_t>(h - 1 - y));
        for (size_t x = 0; x < w; ++x) {
          // Record bytes are blue first: byte 2 feeds the red plane, byte 1 green and byte 0 blue.
          planes[y * w + x] = row[step * x + 2];
          planes[count + y * w + x] = row[step * x + 1];
          planes[2 * count + y * w + x] = row[step * x];
        }
      }
      std::free(g_decoded[kRecord]);
      g_decoded[kRecord] = planes;
      *width = static_cast<int>(w);
      *height = static_cast<int>(h);
      LastRasterError = 0;
    }
  }
  // Both records are freed on every path, so only the planes block outlives this call.
  FreeRasterImage(&converted);
  return code;
}

// Inverse of ReadThroughRecord's copy: top-down red, green and blue planes become bottom-up,
// blue-first rows. The record must already be allocated at 24 bits a pixel with the planes' size.
void BgrOfPlanes(RasterImage *record, const unsigned char *planes) {
  const size_t w = record->Width, h = record->Height, count = w * h;
  for (size_t k = 0; k < h; ++k) {
    uint8_t *row = RasterRow(*record, static_cast<uint32_t>(h - 1 - k));
    for (size_t x = 0; x < w; ++x) {
      row[3 * x] = planes[2 * count + k * w + x];
      row[3 * x + 1] = planes[count + k * w + x];
      row[3 * x + 2] = planes[k * w + x];
    }
  }
}

}  // namespace

// Takes the text after the last dot, upper-cased and cut to three characters: "scan.jpeg" gives
// "JPE". The dot may lie in a directory, as in "dir.v2/file", which gives "V2/". The result is
// false only for a null name or no dot; "name." gives an empty extension.
bool ImageFileExtension(const char *fileName, char out[4]) {
  const char *dot = fileName ? std::strrchr(fileName, '.') : nullptr;
  if (!dot) return false;
  size_t i = 0;
  for (; i < 3 && dot[1 + i]; ++i) out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(dot[1 + i])));
  out[i] = '\0';
  return true;
}

// Returns 1 on success with three planes of width times height bytes. It returns 0 when a record
// reader failed, leaving its code in LastRasterError, and returns the format's own code on other
// failures. *planes points into g_decoded.
int ReadImageFromFile(const char *fileName, int *width, int *height, unsigned char **planes) {
  char ext[4];
  if (!width || !height || !planes) return -1;
  if (!ImageFileExtension(fileName, ext)) return kRasterUnsupportedOption;
  LastRasterError = 0;
  *width = *height = 0;
  *planes = nullptr;
  const std::string e = ext;
  int w = 0, h = 0, code = 0;
  Source kind = kRecord;
  // These formats bypass the record readers. BIN files are type-8 fields and need
  // WriteType8CompressionWidthHeight to have been called first.
  if (e == "WSQ" || e == "JP2" || e == "JPC" || e == "PBM" || e == "PGM" || e == "PPM" || e == "BIN") {
    unsigned char *data = nullptr;
    int length = 0;
    if (e == "WSQ") debugwsq = 0;
    if ((code = read_raw_from_filesize(fileName, &data, &length)) != 0) return code;
    if (e == "WSQ") {
      kind = kWsq;
      code = ReadWsq(data, length, &w, &h);
    } else if (e == "JP2" || e == "JPC") {
      kind = e == "JP2" ? kJp2 : kJpc;
      code = JPEG2000_decode_stream(data, length, &g_decoded[kind], &w, &h, e == "JP2" ? "jp2" : "jpc");
      // A positive code is folded to -1, since it could otherwise be taken for the success value
      // 1.
      if (code > 0) code = -1;
    } else if (e == "BIN") {
      kind = kType8;
      code = ReadType8(data, length, &w, &h);
    } else {
      kind = e == "PBM" ? kPbm : e == "PGM" ? kPgm : kPpm;
      auto *decode = kind == kPbm ? PBM_decode_stream : kind == kPgm ? PGM_decode_stream : PPM_decode_stream;
      code = decode(data, length, &g_decoded[kind], &w, &h);
    }
    // The raw bytes are freed after every decode, whether it succeeded or not.
    std::free(data);
    if (code != 0) return code;
  } else if (ReadThroughRecord(fileName, &w, &h) != 0) {
    return 0;  // the reader's code stays in the raster register
  }
  *width = w;
  *height = h;
  *planes = g_decoded[kind];
  return 1;
}

int SaveImageToFile(const char *fileName, int formatCode, int width, int height, const unsigned char *planes) {
  // An unknown format code or a null name returns 0 before the name is recorded.
  if (formatCode < kFormatWSQ || formatCode > kFormatPPM || !fileName) return 0;
  const FormatEntry &format = kFormats[formatCode - 1];
  char ext[4] = "";
  ImageFileExtension(fileName, ext);
  g_saved_name = fileName;
  // The format's extension is appended only when the name's own extension differs. For WSQ, "out"
  // becomes "out.wsq", while "out.WSQ" stays unchanged.
  if (std::strcmp(ext, format.name) != 0) g_saved_name += format.extension;
  const char *name = g_saved_name.c_str();
  debugwsq = 0;
  if (!planes || width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kRasterMaxPixels) return -1;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);

  // This range relies on BMP, TIF, PNG and JPG coming before RGB and TGA among the format codes.
  if (formatCode >= kFormatBMP && formatCode <= kFormatTGA) {
    LastRasterError = 0;
    // No writer for BMP, TIFF, PNG or JPEG in this library: nothing is written, and that is reported.
    if (formatCode <= kFormatJPG) return RaiseRasterError(kRasterBadExtension), 0;
    RasterImage record;
    record.Width = static_cast<uint32_t>(width);
    record.Height = static_cast<uint32_t>(height);
    record.BitsPerPixel = 24;
    record.DibLayout = 1;
    if (AllocateRasterImage(&record) != 0) return 0;
    BgrOfPlanes(&record, planes);
    const int code = formatCode == kFormatRGB ? WriteRGB(name, record) : WriteTGA(name, record);
    FreeRasterImage(&record);
    return code == 0 ? 1 : 0;
  }

  unsigned char *encoded = nullptr;
  int length = 0, code = 0;
  if (formatCode == kFormatWSQ) {
    auto *grey = static_cast<unsigned char *>(std::malloc(count));
    if (!grey) return -3;
    // Integer mean of the three planes: (200 + 100 + 51) / 3 = 117.
    for (size_t i = 0; i < count; ++i) grey[i] = static_cast<unsigned char>((planes[i] + planes[count + i] + planes[2 * count + i]) / 3);
    const unsigned long failures = codec_alloc_failures();
    const char *comment = ReadWSQ_comment();
    // A null comment with an unchanged failure count means no comment is set, so the encoder gets
    // an empty text.
    if (!comment && codec_alloc_failures() != failures) {  // the setting could not be had
      std::free(grey);
      return -3;
    }
    code = wsq_encode_mem(&encoded, &length, wsq_float_rate(ReadWSQ_bitrate()), grey, width, height, ReadWSQ_depth(),
                          ReadWSQ_ppi(), comment ? comment : "");
    std::free(grey);
  } else if (formatCode == kFormatJP2 || formatCode == kFormatJPC) {
    code = JPEG2000_encode_stream(planes, width, height, &encoded, &length, formatCode == kFormatJP2 ? "jp2" : "jpc");
  } else {
    auto *encode = formatCode == kFormatPBM ? PBM_encode_stream : formatCode == kFormatPGM ? PGM_encode_stream : PPM_encode_stream;
    code = encode(planes, width, height, &encoded, &length);
  }
  if (code != 0) {
    std::free(encoded);
    // As on reading, a positive codec code becomes -1 so that only 1 means success.
    return code < 0 ? code : -1;
  }
  code = write_raw_from_memsize(name, encoded, length);
  std::free(encoded);
  return code < 0 ? code : 1;
}

const char *SavedImageFileName() { return g_saved_name.c_str(); }

// The third argument is ignored. Dispatch goes through kReaders.
int GetDataFromFile(const char *fileName, RasterImage *record, void *) {
  LastRasterError = 0;
  char ext[4];
  if (!ImageFileExtension(fileName, ext)) return kRasterUnsupportedOption;
  for (const ReaderEntry &entry : kReaders)
    if (std::strcmp(ext, entry.extension) == 0) {
      if (!entry.read) break;
      return entry.read(fileName, record);
    }
  return RaiseRasterError(kRasterBadExtension);
}

int GetUnpackedArray(const char *fileName, int *width, int *height, unsigned char **bytes, int orderFlag) {
  LastRasterError = 0;
  RasterImage record;
  int code = GetDataFromFile(fileName, &record, nullptr);
  // The record is freed whether or not the conversion ran.
  if (code == 0) code = CreateRGBAArray(width, height, bytes, orderFlag, record);
  FreeRasterImage(&record);
  return code;
}

// The record is taken by value and never freed here; the caller keeps ownership. The output has
// four bytes a pixel, alpha last, and the caller frees it with free.
int CreateRGBAArray(int *width, int *height, unsigned char **bytes, int orderFlag, RasterImage record) {
  if (!width || !height || !bytes) return RaiseRasterError(kRasterNullImage);
  *bytes = nullptr;
  const unsigned bits = record.BitsPerPixel;
  const bool palette = bits <= 8;
  if (!record.Pixels || (palette && (!record.Palette || !record.PaletteSize))) return RaiseRasterError(kRasterNullImage);
  const size_t w = record.Width, h = record.Height, count = w * h;
  // Width times height is taken in size_t and capped before the 4 * count allocation.
  if (count == 0 || count > kRasterMaxPixels) return RaiseRasterError(kRasterBadSize);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
    return RaiseRasterError(kRasterBadBitsPerPixel);
  auto *out = static_cast<unsigned char *>(std::calloc(4 * count, 1));
  if (!out) return RaiseRasterError(kRasterNoMemory);
  // Red, green, blue from blue-first bytes: order flag 0 swaps, any other keeps blue first.
  auto put = [&](unsigned char *px, const uint8_t *bgr, uint8_t alpha) {
    // Order flag 0 turns blue-first bytes into red first.
    px[0] = orderFlag ? bgr[0] : bgr[2];
    px[1] = bgr[1];
    px[2] = orderFlag ? bgr[2] : bgr[0];
    px[3] = alpha;
  };
  if (palette) {
    auto *indices = static_cast<uint8_t *>(std::malloc(count));
    if (!indices) {
      std::free(out);
      return RaiseRasterError(kRasterNoMemory);
    }
    if (bits == 1) {
      Convert1to8(indices, record);
    } else if (bits == 4) {
      Convert4to8(indices, record);
    } else {
      // 8-bit rows are copied in RasterRow order, without turning them over.
      for (size_t y = 0; y < h; ++y) std::memcpy(indices + y * w, RasterRow(record, static_cast<uint32_t>(y)), w);
    }
    for (size_t i = 0; i < count; ++i) {
      // A TransparentIndex of -1 means no colour is transparent.
      const bool clear = record.TransparentIndex > -1 && indices[i] == record.TransparentIndex;
      put(out + 4 * i, PaletteEntry(record, indices[i]), clear ? 0 : 255);
    }
    std::free(indices);
  } else {
    for (size_t y = 0; y < h; ++y) {
      const uint8_t *row = RasterRow(record, static_cast<uint32_t>(y));
      for (size_t x = 0; x < w; ++x) {
        unsigned char *px = out + 4 * (y * w + x);
        // 15 and 16 bits are both read as a little-endian 5-5-5 word, and the top bit is ignored.
        // Word 0x7FFF gives 248 for each channel.
        if (bits <= 16) {
          const unsigned word = row[2 * x] | (row[2 * x + 1] << 8);
          const uint8_t bgr[3] = {static_cast<uint8_t>((word & 0x1F) << 3), static_cast<uint8_t>((word & 0x3E0) >> 2),
                                  static_cast<uint8_t>((word & 0x7C00) >> 7)};
          put(px, bgr, 255);
        } else {
          const uint8_t *p = row + x * (bits / 8);
          // Only 32-bit pixels carry their own alpha, in the fourth byte.
          put(px, p, bits == 32 ? p[3] : 255);
        }
      }
    }
  }
  *bytes = out;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return 0;
}

int SaveUnpackedArray(const char *fileName, uint8_t bytesPerPixel, int width, int height, const unsigned char *bytes,
                      int orderFlag) {
  LastRasterError = 0;
  // Three or four bytes a pixel: one or two would make a palette record with no colours in it.
  if (bytesPerPixel != 3 && bytesPerPixel != 4) return RaiseRasterError(kRasterBadBitsPerPixel);
  if (!bytes) return RaiseRasterError(kRasterNullImage);
  if (width <= 0 || height <= 0) return RaiseRasterError(kRasterBadSize);
  RasterImage record;
  record.Width = static_cast<uint32_t>(width);
  record.Height = static_cast<uint32_t>(height);
  record.BitsPerPixel = static_cast<uint8_t>(8 * bytesPerPixel);
  // The record is allocated before the extension is checked, so it is freed once at the end on
  // every path.
  if (int code = AllocateRasterImage(&record)) return code;
  char ext[4];
  int code = 0;
  if (!ImageFileExtension(fileName, ext)) {
    code = RaiseRasterError(kRasterBadExtension);
  } else {
    const size_t rowBytes = size_t{bytesPerPixel} * record.Width;
    for (uint32_t y = 0; y < record.Height; ++y) {
      const unsigned char *src = bytes + y * rowBytes;
      uint8_t *dst = RasterRow(record, y);
      std::memcpy(dst, src, rowBytes);
      // With order flag 1 the bytes are taken as blue first. Any other flag swaps bytes 0 and 2 of
      // each pixel.
      if (orderFlag != 1)
        for (size_t x = 0; x < rowBytes; x += bytesPerPixel) std::swap(dst[x], dst[x + 2]);
    }
    if (std::strcmp(ext, "RGB") == 0)
      code = WriteRGB(fileName, record);
    else if (std::strcmp(ext, "TGA") == 0)
      code = WriteTGA(fileName, record);
    else
      code = RaiseRasterError(kRasterBadExtension);  // TIFF, PNG, JPEG and BMP have no writer here either
  }
  FreeRasterImage(&record);
  return code;
}

void WriteType8CompressionWidthHeight(int width, int height, int compressionType) {
  g_type8_width = width;
  g_type8_height = height;
  g_type8_compression = compressionType;
}

void WriteTIFFcompression(int choice) {
  g_compression = 0;
  // Any choice other than 1 or 2 clears the compression. Only choice 1 also resets the predictor
  // to 2.
  if (choice == 1) {
    g_compression = 13;
    g_predictor = 2;
  } else if (choice == 2) {
    g_compression = 9;
  }
}
int ReadTIFFcompression() { return g_compression == 9 ? 2 : g_compression == 13 ? 1 : 0; }
// Sets the raw value with no mapping. A value other than 9 or 13 then reads back through
// ReadTIFFcompression as 0.
void WriteTIFFcompression_internal(int value) { g_compression = value; }
int ReadTIFFcompression_internal() { return g_compression; }
// The value is cut to 16 bits, so 65538 is stored as 2.
void WriteTIFFpredictor(int value) { g_predictor = static_cast<uint16_t>(value); }
void WriteTIFFpredictor_internal(int value) { g_predictor = static_cast<uint16_t>(value); }
int ReadTIFFpredictor() { return g_predictor; }
int ReadTIFFpredictor_internal() { return g_predictor; }
void SetShowFilePropertiesDialog(int flag) { g_show_dialog = flag; }
void ShowFileConverter() {}

}  // namespace corvane
