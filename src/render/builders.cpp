// The bitmap builders: one pass over a type's records renders each record's image, decoded by its compression
// code, into its Record_Bitmap. The types differ only in the data of their table rows.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "corvane_codecs.h"
#include "platform.h"
#include "render.h"

namespace corvane {

namespace {

enum class Branch { Raw, Wsq, Jpeg, Jpeg2000, Png };

struct Code {
  const char *text;
  Branch branch;
};

// Codes by type family, compared as whole texts.
constexpr Code kDigitCodes[] = {{"0", Branch::Raw},  {"1", Branch::Wsq},      {"2", Branch::Jpeg}, {"3", Branch::Jpeg},
                                {"4", Branch::Jpeg2000}, {"5", Branch::Jpeg2000}, {"6", Branch::Png}};
constexpr Code kNameCodes[] = {{"NONE", Branch::Raw},      {"WSQ20", Branch::Wsq},    {"JPEGB", Branch::Jpeg},
                               {"JPEGL", Branch::Jpeg},    {"JP2", Branch::Jpeg2000}, {"JP2L", Branch::Jpeg2000},
                               {"PNG", Branch::Png}};
constexpr Code kNameOrWsqCodes[] = {{"NONE", Branch::Raw},   {"WSQ20", Branch::Wsq},     {"WSQ", Branch::Wsq},
                                    {"JPEGB", Branch::Jpeg}, {"JPEGL", Branch::Jpeg},    {"JP2", Branch::Jpeg2000},
                                    {"JP2L", Branch::Jpeg2000}, {"PNG", Branch::Png}};
constexpr Code kNameOrDigitCodes[] = {{"NONE", Branch::Raw},      {"0", Branch::Raw},      {"WSQ20", Branch::Wsq},
                                      {"1", Branch::Wsq},         {"JPEGB", Branch::Jpeg}, {"2", Branch::Jpeg},
                                      {"JPEGL", Branch::Jpeg},    {"3", Branch::Jpeg},     {"JP2", Branch::Jpeg2000},
                                      {"4", Branch::Jpeg2000},    {"JP2L", Branch::Jpeg2000}, {"5", Branch::Jpeg2000},
                                      {"PNG", Branch::Png},       {"6", Branch::Png}};

// Which of Image_PPI, Image_Depth and Image_Comment a type keeps.
enum class ImageFields { All, PpiAndDepth, None };

struct GreyBuilder {
  int type;
  std::span<const Code> codes;
  bool reportsUnknownCode;
  ImageFields fields;
};

constexpr GreyBuilder kGreyBuilders[] = {
    {3, kDigitCodes, true, ImageFields::All},         {4, kDigitCodes, true, ImageFields::All},
    {7, kNameOrDigitCodes, true, ImageFields::All},   {10, kNameCodes, false, ImageFields::None},
    {13, kNameCodes, false, ImageFields::All},        {14, kNameCodes, false, ImageFields::All},
    {15, kNameOrWsqCodes, false, ImageFields::All},   {16, kNameOrWsqCodes, false, ImageFields::All},
    {17, kNameOrWsqCodes, false, ImageFields::All},   {19, kNameOrWsqCodes, false, ImageFields::PpiAndDepth},
    {20, kNameOrWsqCodes, false, ImageFields::PpiAndDepth},
};

// The bi-level types: Types 5 and 6 (fingerprints) and Type-8 (signatures), which differ in their uncompressed
// unpack, in passing surplus data and in their messages.
struct BilevelBuilder {
  int type;
  bool signature;  // Type-8
};
constexpr BilevelBuilder kBilevelBuilders[] = {{5, false}, {6, false}, {8, true}};

template <class Row, size_t N>
const Row *RowFor(const Row (&table)[N], int type) {
  for (const Row &row : table)
    if (row.type == type) return &row;
  return nullptr;
}

// The host's event loop would run here, once a record, in a GUI library; this library has none.
void ProcessMessages() {}

Bitmap &RecordBitmap(NistRecord &rec) {
  if (!rec.Record_Bitmap) rec.Record_Bitmap = std::make_unique<Bitmap>();
  return *rec.Record_Bitmap;
}

void SetImageFields(NistRecord &rec, ImageFields fields, int32_t ppi, int32_t depth, const std::string &comment) {
  if (fields == ImageFields::None) return;
  RecordDetail &d = rec.Texts();
  d.Image_PPI = ppi;
  d.Image_Depth = depth;
  if (fields == ImageFields::All) d.Image_Comment = comment;
}

// A JPEG 2000 record is decoded by what its bytes are: a raw code stream or a JP2 file.
const char *Jpeg2000Format(std::span<const uint8_t> data) {
  static constexpr uint8_t kCodeStream[] = {0xFF, 0x4F, 0xFF, 0x51};
  if (data.size() >= 4 && std::memcmp(data.data(), kCodeStream, 4) == 0) return "jpc";
  return "jp2";
}

void RenderWsq(NistRecord &rec, std::span<const uint8_t> data, const GreyBuilder &b) {
  Engine &e = NIST;
  unsigned char *pixels = nullptr;
  char *comment = nullptr;
  int width = 0, height = 0, ppi = -1;
  const int result = WSQ_decode_stream(data.data(), static_cast<int>(data.size()), &pixels, &width, &height, &ppi,
                                       &comment);
  if (result < 0) {
    width = height = 0;
    ppi = -1;
  }
  e.PPI = ppi;
  e.Depth = 8;
  e.Comment_Text = comment ? comment : "";
  std::free(comment);
  struct Release {
    unsigned char *p;
    ~Release() { std::free(p); }
  } release{pixels};
  CopyGrayPixelsToBitmap(RecordBitmap(rec), pixels, int64_t{width} * height, width, height, width);
  SetImageFields(rec, b.fields, ppi, 8, e.Comment_Text);
}

void RenderJpeg2000(NistRecord &rec, std::span<const uint8_t> data) {
  unsigned char *planes = nullptr;
  int width = 0, height = 0;
  if (JPEG2000_decode_stream(data.data(), static_cast<int>(data.size()), &planes, &width, &height,
                             Jpeg2000Format(data)) < 0)
    width = height = 0;  // planes, if any, are not this record's
  struct Release {
    unsigned char *p;
    ~Release() { std::free(p); }
  } release{planes};
  CopyPlanarRGBToBitmap(RecordBitmap(rec), planes, 3 * int64_t{width} * height, width, height);
}

// JPEG and PNG: the record's bitmap takes the picture only when the whole image decoded; else it keeps the
// bitmap it had, and nothing is reported.
void RenderLoaded(NistRecord &rec, std::span<const uint8_t> data, Bitmap &work, Branch branch) {
  const bool loaded = branch == Branch::Jpeg ? DecodeJpegToBitmap(data.data(), data.size(), work)
                                             : DecodePngToBitmap(data.data(), data.size(), work);
  if (loaded) RecordBitmap(rec).Swap(work);
}

void RenderGrey(const GreyBuilder &b) {
  Engine &e = NIST;
  TypeState &t = e.Type(b.type);
  Bitmap &work = *e.PTypeRecordBitmap[static_cast<size_t>(TypeSlot(b.type))];
  for (auto &owned : t.List) {
    NistRecord &rec = *owned;
    ProcessMessages();
    const std::span<const uint8_t> data = ImageData(rec);
    if (data.empty()) continue;
    const std::string_view code = NamedText(rec, RecordText::Compression_Algorithm);
    const Code *found = nullptr;
    for (const Code &c : b.codes)
      if (code == c.text) {
        found = &c;
        break;
      }
    if (!found) {
      if (b.reportsUnknownCode)
        NISTErrorHandler("Error: Type-" + IntToStr(b.type) + " record grayscale compression algorithm is unknown");
      RecordBitmap(rec).Clear();
      continue;
    }
    switch (found->branch) {
      case Branch::Raw: {
        const int32_t width = ToInt32Def(NamedText(rec, RecordText::HLL), 0);
        const int32_t height = ToInt32Def(NamedText(rec, RecordText::VLL), 0);
        CopyGrayPixelsToBitmap(RecordBitmap(rec), data.data(), static_cast<int64_t>(data.size()), width, height,
                               width);
        SetImageFields(rec, b.fields, -1, 8, std::string());
        break;
      }
      case Branch::Wsq: RenderWsq(rec, data, b); break;
      case Branch::Jpeg2000: RenderJpeg2000(rec, data); break;
      case Branch::Jpeg:
      case Branch::Png: RenderLoaded(rec, data, work, found->branch); break;
    }
  }
  work.Clear();  // the work bitmap only carries a picture between decoder and record
  t.HBitmaps_Created = 1;
}

void RenderBilevel(const BilevelBuilder &b) {
  Engine &e = NIST;
  TypeState &t = e.Type(b.type);
  const std::string n = IntToStr(b.type);
  for (auto &owned : t.List) {
    NistRecord &rec = *owned;
    ProcessMessages();
    const std::span<const uint8_t> data = ImageData(rec);
    if (data.empty()) continue;
    int32_t width = ToInt32Def(NamedText(rec, RecordText::HLL), 0);
    int32_t height = ToInt32Def(NamedText(rec, RecordText::VLL), 0);
    const std::string_view code = NamedText(rec, RecordText::Compression_Algorithm);
    if (code != "0" && code != "1") {
      NISTErrorHandler("Error: Type-" + n + " record " +
                       (code == "2" ? "Vectorized image data is not supported" : "Unknown image data compression algorithm"));
      RecordBitmap(rec).Clear();
      continue;
    }
    const int64_t padded = width > 0 ? (int64_t{width} + 7) / 8 * 8 : 0;
    const int64_t expected = height > 0 ? padded * height / 8 : 0;
    const auto size = static_cast<int64_t>(data.size());
    if (expected < size)
      NISTErrorHandler(b.signature ? "Error in record with IDC = " + rec.IDC_Text +
                                         "\nType-8 binary data size larger than expected.\nMost probably image width or "
                                         "height should be bigger than currently set."
                                   : "Error: Type-" + n +
                                         " byte array size larger than expected.\nMost probably image width or height "
                                         "should be bigger than currently set.");
    const unsigned char *pixels = nullptr;
    const bool sizesValid = PixelCountAllowed(width, height);
    if (code == "0" && b.signature && expected > size) {
      NISTErrorHandler("Error in record with IDC = " + rec.IDC_Text +
                       "\nType-8 binary data size smaller than expected.\nMost probably image width or height should "
                       "be smaller than currently set.");
    } else if (code == "0" && sizesValid) {
      const int passed = static_cast<int>(b.signature ? std::min(expected, size) : size);
      pixels = b.signature ? CreateImageFromNISTType8UncompressedBinaryField(data.data(), passed, width, height)
                           : CreateImageFromNISTType6UncompressedBinaryField(data.data(), passed, width, height);
    } else if (code == "1") {
      if (sizesValid)
        pixels = CreateImageFromNISTType8CompressedBinaryField(data.data(), static_cast<int>(size), width, height);
      if (!pixels && b.signature)
        NISTErrorHandler("Error: failed to decode Type-8 record ANSI/EIA-538-1988 facsimile compression");
    }
    if (!pixels) width = height = 0;
    // Every layout is one continuous run of width x height pixels: the row stride is the width.
    CopyGrayPixelsToBitmap(RecordBitmap(rec), pixels, int64_t{width} * height, width, height, width);
    SetImageFields(rec, ImageFields::All, -1, 1, std::string());
  }
  t.HBitmaps_Created = 1;
}

}  // namespace

std::span<const uint8_t> ImageData(const NistRecord &rec) {
  if (!rec.Binary_Data_Pointer || rec.Binary_Data_Size <= 0) return {};
  return {rec.Binary_Data_Pointer, static_cast<size_t>(rec.Binary_Data_Size)};
}

void CreateHBITMAPsForType(int recordType) {
  if (recordType == 9) return RenderMinutiaeOverlays();
  if (const GreyBuilder *b = RowFor(kGreyBuilders, recordType)) return RenderGrey(*b);
  if (const BilevelBuilder *b = RowFor(kBilevelBuilders, recordType)) return RenderBilevel(*b);
}

bool RenderingStale(const std::array<TypeState, kTypeCount> &types, int recordType) {
  const auto changed = [&](int type) {
    const TypeState &t = types[static_cast<size_t>(TypeSlot(type))];
    return t.Txt_Has_Changed == 1 || t.Binary_Has_Changed == 1;
  };
  if (TypeSlot(recordType) < 0) return false;
  if (recordType != 9) return changed(recordType);
  for (int type : {9, 4, 13, 14, 15, 19})
    if (changed(type)) return true;
  return false;
}

}  // namespace corvane
