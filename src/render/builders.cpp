// The bitmap builders: a record's image, decoded by its compression code, drawn into its Record_Bitmap when the
// record is asked for. The types differ only in the data of their table rows.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

// Where a type states the depth of its uncompressed data: nowhere (8-bit grey), its bits-per-pixel field or
// its colour space field, both field 12.
enum class RawDepth { Grey, BitsPerPixel, ColourSpace };
constexpr int kDepthField = 12;

struct GreyBuilder {
  int type;
  std::span<const Code> codes;
  bool reportsUnknownCode;
  ImageFields fields;
  RawDepth depth;
};

constexpr GreyBuilder kGreyBuilders[] = {
    {3, kDigitCodes, true, ImageFields::All, RawDepth::Grey},
    {4, kDigitCodes, true, ImageFields::All, RawDepth::Grey},
    {7, kNameOrDigitCodes, true, ImageFields::All, RawDepth::Grey},
    {10, kNameCodes, false, ImageFields::None, RawDepth::ColourSpace},
    {13, kNameCodes, false, ImageFields::All, RawDepth::BitsPerPixel},
    {14, kNameCodes, false, ImageFields::All, RawDepth::BitsPerPixel},
    {15, kNameOrWsqCodes, false, ImageFields::All, RawDepth::BitsPerPixel},
    {16, kNameOrWsqCodes, false, ImageFields::All, RawDepth::BitsPerPixel},
    {17, kNameOrWsqCodes, false, ImageFields::All, RawDepth::BitsPerPixel},
    {19, kNameOrWsqCodes, false, ImageFields::PpiAndDepth, RawDepth::Grey},
    {20, kNameOrWsqCodes, false, ImageFields::PpiAndDepth, RawDepth::Grey},
};

// The bi-level types: Types 5 and 6 (fingerprints) and Type-8 (signatures), which differ in their messages.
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

void RenderWsq(NistRecord &rec, std::span<const uint8_t> data, const GreyBuilder &b) {
  Engine &e = NIST;
  unsigned char *pixels = nullptr;
  char *comment = nullptr;
  int width = 0, height = 0, ppi = -1;
  const AllocationWatch watch;
  const int result = WSQ_decode_stream(data.data(), static_cast<int>(data.size()), &pixels, &width, &height, &ppi,
                                       &comment);
  const std::unique_ptr<unsigned char, decltype(&std::free)> releasePixels(pixels, &std::free);
  const std::unique_ptr<char, decltype(&std::free)> releaseComment(comment, &std::free);
  watch.Check();
  if (result < 0) {
    width = height = 0;
    ppi = -1;
  }
  e.PPI = ppi;
  e.Depth = 8;
  e.Comment_Text = comment ? comment : "";
  CopyGrayPixelsToBitmap(RecordBitmap(rec), pixels, int64_t{width} * height, width, height, width);
  SetImageFields(rec, b.fields, ppi, 8, e.Comment_Text);
}

// The record's bitmap as the rows a JPEG 2000 decode draws into: grey bytes, or the raw layout's words.
unsigned char *BitmapRoom(void *owner, int width, int height, int grey, size_t *stride) {
  Bitmap &bmp = *static_cast<Bitmap *>(owner);
  try {
    if (!bmp.SetSize(width, height) || bmp.Empty()) return nullptr;
  } catch (...) {
    return nullptr;  // no memory for the block: the decode notes the failure
  }
  *stride = grey ? static_cast<size_t>(width) : bmp.BytesPerLine();
  return grey ? bmp.GreyRows() : bmp.Bits();
}

// A JPEG 2000 record is decoded by what its bytes are (a raw code stream or a JP2 file), straight into its bitmap.
void RenderJpeg2000(NistRecord &rec, std::span<const uint8_t> data) {
  Bitmap &bmp = RecordBitmap(rec);
  const AllocationWatch watch;
  const int result = JPEG2000_decode_into(data.data(), static_cast<int>(data.size()),
                                          JPEG2000_format_of(data.data(), static_cast<int>(data.size())),
                                          BitmapRoom, &bmp);
  watch.Check();
  if (result < 0) bmp.Clear();
}

// The bits a pixel of uncompressed data takes as the record states them: 8 where it states nothing, 0 for a
// depth that is not drawn.
int RawBitsPerPixel(const NistRecord &rec, RawDepth depth) {
  if (depth == RawDepth::Grey) return 8;
  const std::string_view stated = DrawnFieldText(rec.Field_Grid.Value(kDepthField));
  if (stated.empty()) return 8;
  if (depth == RawDepth::ColourSpace) return stated == "GRAY" ? 8 : stated == "RGB" || stated == "SRGB" ? 24 : 0;
  if (stated.size() > 3 || !std::all_of(stated.begin(), stated.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  const int32_t bits = ToInt32Def(stated, 0);
  return bits == 8 || bits == 16 || bits == 24 ? bits : 0;
}

// Uncompressed data by its stated depth: 8-bit grey, 16-bit grey big-endian drawn by its high byte, or
// interleaved 8-bit red, green and blue. Data shorter than the picture it states, or of a depth not drawn, is
// a failed decode: a few bytes never draw a large picture.
void RenderRaw(NistRecord &rec, std::span<const uint8_t> data, const GreyBuilder &b) {
  const int32_t width = ToInt32Def(DrawnText(rec, RecordText::HLL), 0);
  const int32_t height = ToInt32Def(DrawnText(rec, RecordText::VLL), 0);
  const int bits = RawBitsPerPixel(rec, b.depth);
  Bitmap &bmp = RecordBitmap(rec);
  if (bits == 0 || !PixelCountAllowed(width, height)) bmp.Clear();
  else CopyInterleavedPixelsToBitmap(bmp, data.data(), std::ssize(data), width, height, bits / 8);
  SetImageFields(rec, b.fields, -1, bits, std::string());
}

// JPEG and PNG: the record's bitmap takes the picture only when the whole image decoded; a failed decode leaves
// it empty, and nothing is reported.
void RenderLoaded(NistRecord &rec, std::span<const uint8_t> data, Bitmap &work, Branch branch) {
  const AllocationWatch watch;
  const bool loaded = branch == Branch::Jpeg ? DecodeJpegToBitmap(data.data(), data.size(), work)
                                             : DecodePngToBitmap(data.data(), data.size(), work);
  if (!loaded) work.Clear();  // a decode that ran short of memory leaves no picture behind either
  watch.Check();
  if (loaded) RecordBitmap(rec).Swap(work);
  else RecordBitmap(rec).Clear();
  work.Clear();  // the work bitmap only carries a picture between decoder and record
}

const Code *FindCode(const GreyBuilder &b, std::string_view code) {
  for (const Code &c : b.codes)
    if (code == c.text) return &c;
  return nullptr;
}

// Bi-level data is uncompressed (0) or Group 4 (1).
bool BilevelCode(std::string_view code) { return code == "0" || code == "1"; }

void RenderGrey(const GreyBuilder &b, NistRecord &rec) {
  Engine &e = NIST;
  const std::span<const uint8_t> data = ImageData(rec);
  if (data.empty()) return RecordBitmap(rec).Clear();
  const Code *found = FindCode(b, DrawnText(rec, RecordText::Compression_Algorithm));
  if (!found) {
    if (b.reportsUnknownCode)
      NISTErrorHandler("Error: Type-" + IntToStr(b.type) + " record grayscale compression algorithm is unknown");
    return RecordBitmap(rec).Clear();
  }
  switch (found->branch) {
    case Branch::Raw: RenderRaw(rec, data, b); break;
    case Branch::Wsq: RenderWsq(rec, data, b); break;
    case Branch::Jpeg2000: RenderJpeg2000(rec, data); break;
    case Branch::Jpeg:
    case Branch::Png:
      RenderLoaded(rec, data, *e.PTypeRecordBitmap[static_cast<size_t>(TypeSlot(b.type))], found->branch);
      break;
  }
}

void RenderBilevel(const BilevelBuilder &b, NistRecord &rec) {
  const std::string n = IntToStr(b.type);
  const std::span<const uint8_t> data = ImageData(rec);
  if (data.empty()) return RecordBitmap(rec).Clear();
  int32_t width = ToInt32Def(DrawnText(rec, RecordText::HLL), 0);
  int32_t height = ToInt32Def(DrawnText(rec, RecordText::VLL), 0);
  const std::string_view code = DrawnText(rec, RecordText::Compression_Algorithm);
  if (!BilevelCode(code)) {
    NISTErrorHandler("Error: Type-" + n + " record " +
                     (code == "2" ? "Vectorized image data is not supported"
                                  : "Unknown image data compression algorithm"));
    return RecordBitmap(rec).Clear();
  }
  // Uncompressed rows are one continuous run of width x height bits: the bytes those bits fill are what the data
  // holds, and a byte more is reported (rows padded to whole bytes draw sheared). Group 4 data has no size to
  // compare: its picture is complete or it is not.
  const bool sizesValid = PixelCountAllowed(width, height);
  const int64_t continuous = width > 0 && height > 0 ? (int64_t{width} * height + 7) / 8 : 0;
  const auto size = std::ssize(data);
  if (code == "0" && continuous < size)
    NISTErrorHandler(b.signature ? "Error in record with IDC = " + rec.IDC_Text +
                                       "\nType-8 binary data size larger than expected.\nMost probably image width or "
                                       "height should be bigger than currently set."
                                 : "Error: Type-" + n +
                                       " byte array size larger than expected.\nMost probably image width or height "
                                       "should be bigger than currently set.");
  const unsigned char *pixels = nullptr;
  const AllocationWatch watch;
  if (code == "0" && size < continuous) {
    // Too short for its picture: a failed decode, which Type-8 reports.
    if (b.signature)
      NISTErrorHandler("Error in record with IDC = " + rec.IDC_Text +
                       "\nType-8 binary data size smaller than expected.\nMost probably image width or height should "
                       "be smaller than currently set.");
  } else if (code == "0" && sizesValid) {
    // Set bits are black in every type, as in Group 4 data.
    pixels = CreateImageFromNISTType6UncompressedBinaryField(data.data(), static_cast<int>(size), width, height);
    watch.Check();
  } else if (code == "1") {
    // Every row of Group 4 data takes at least one bit: data of fewer bits than rows cannot hold its picture.
    if (sizesValid && height <= 8 * size)
      pixels = CreateImageFromNISTType8CompressedBinaryField(data.data(), static_cast<int>(size), width, height);
    watch.Check();
    // Data that ends before the last row is a failed decode, as a cut JPEG is: part of a picture is not drawn.
    if (pixels && !ReadGroup4DecodeComplete()) pixels = nullptr;
    if (!pixels)
      NISTErrorHandler("Error: failed to decode Type-" + n + " record ANSI/EIA-538-1988 facsimile compression");
  }
  if (!pixels) width = height = 0;
  // Every layout is one continuous run of width x height pixels: the row stride is the width.
  CopyGrayPixelsToBitmap(RecordBitmap(rec), pixels, int64_t{width} * height, width, height, width);
  SetImageFields(rec, ImageFields::All, -1, 1, std::string());
}

// What a picture is drawn from besides the record's data, which changes only with a decode: the texts that a
// header edit of Types 3 to 8 changes in place, the IDC among them, by which the messages name the record.
void PictureInputs(const NistRecord &rec, std::string &inputs) {
  inputs = NamedText(rec, RecordText::Compression_Algorithm);
  inputs += static_cast<char>(US);
  inputs += rec.IDC_Text;  // messages name the record by it
  inputs += static_cast<char>(US);
  inputs += NamedText(rec, RecordText::HLL);
  inputs += static_cast<char>(US);
  inputs += NamedText(rec, RecordText::VLL);
}

}  // namespace

std::span<const uint8_t> ImageData(const NistRecord &rec) {
  if (!rec.Binary_Data_Pointer || rec.Binary_Data_Size <= 0) return {};
  return {rec.Binary_Data_Pointer, static_cast<size_t>(rec.Binary_Data_Size)};
}

bool PictureCurrent(const NistRecord &rec, const std::string &inputs) {
  TypeState &t = NIST.Type(rec.RecordType);
  if (t.HBitmaps_Created != 1) {
    for (auto &other : t.List) other->Bitmap_Current = false;
    t.HBitmaps_Created = 1;
  }
  return rec.Bitmap_Current && rec.Bitmap_Inputs == inputs;
}

void MarkDrawn(NistRecord &rec, std::string inputs) {
  rec.Bitmap_Inputs = std::move(inputs);
  rec.Bitmap_Current = true;
  rec.Bitmap_Stamp = ++NIST.Pictures_Drawn;
}

bool CompressionDrawn(int recordType, std::string_view code) {
  if (const GreyBuilder *grey = RowFor(kGreyBuilders, recordType)) return FindCode(*grey, code) != nullptr;
  return RowFor(kBilevelBuilders, recordType) && BilevelCode(code);
}

int DrawnBitsPerPixelField(int recordType) {
  const GreyBuilder *grey = RowFor(kGreyBuilders, recordType);
  return grey && grey->depth == RawDepth::BitsPerPixel ? kDepthField : 0;
}

void RenderRecord(NistRecord &rec) {
  if (rec.RecordType == 9) return RenderMinutiaeOverlay(rec);
  const GreyBuilder *grey = RowFor(kGreyBuilders, rec.RecordType);
  const BilevelBuilder *bilevel = grey ? nullptr : RowFor(kBilevelBuilders, rec.RecordType);
  if (!grey && !bilevel) return;
  PictureInputs(rec, NIST.Picture_Inputs);
  if (PictureCurrent(rec, NIST.Picture_Inputs)) {
    // The picture kept answers as drawing it did.
    if (rec.Bitmap_Messages)
      for (const KeptMessage &m : *rec.Bitmap_Messages) {
        if (!m.shownOnly) NISTErrorHandler(m.text);
        else if (NIST.NIST_Error_Handler == 1) ShowMessage(m.text);
      }
    return;
  }
  std::string inputs = NIST.Picture_Inputs;
  ProcessMessages();
  // Until the picture is complete the record counts as not drawn, so a failure part way is drawn again.
  rec.Bitmap_Current = false;
  rec.Bitmap_Messages.reset();
  std::vector<KeptMessage> messages;
  struct Keeping {
    std::vector<KeptMessage> *before;
    ~Keeping() { NIST.Messages_Kept = before; }
  } keeping{std::exchange(NIST.Messages_Kept, &messages)};
  if (grey) RenderGrey(*grey, rec);
  else RenderBilevel(*bilevel, rec);
  if (!messages.empty()) rec.Bitmap_Messages = std::make_unique<std::vector<KeptMessage>>(std::move(messages));
  MarkDrawn(rec, std::move(inputs));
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
