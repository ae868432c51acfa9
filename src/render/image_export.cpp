// The two image exports: a record's rendered bitmap by handle, or its pixels as three colour planes. A picture
// counts as drawn only once its call succeeds (docs/life.md).
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>
#include <memory>

#include "platform.h"
#include "render.h"

namespace corvane {

namespace {

// Types the exports render, one record at a time, as it is asked for. Type-99 has no builder, so its records
// answer with an empty picture.
bool Rendered(int recordType) {
  return (recordType >= 3 && recordType <= 10) || (recordType >= 13 && recordType <= 17) || recordType == 99;
}

// The record's bitmap after the checks, showing the record as it is now; nullptr after reporting a failure, or
// for a type that is not rendered (no message).
Bitmap *RenderedBitmap(int32_t recordType, int32_t idc) {
  Engine &e = NIST;
  if (!TransactionLoaded()) return nullptr;
  e.NIST_Last_Error_Message = "OK. No error";
  if (CheckIfRecordTypeExists(recordType) == 0) {
    NISTErrorHandler(RecordTypeNotFoundMessage(recordType));
    return nullptr;
  }
  if (!Rendered(recordType)) return nullptr;
  NistRecord *rec = FindRecordByIDC(recordType, idc);
  if (!rec) return nullptr;
  RenderRecord(*rec);
  if (!rec->Record_Bitmap) rec->Record_Bitmap = std::make_unique<Bitmap>();
  return rec->Record_Bitmap.get();
}

// The picture of a record as three colour planes, kept in Color_Image_Linux.
int32_t ImagePlanes(int32_t recordType, int32_t idc, int32_t *width, int32_t *height, uint8_t **data) {
  const Bitmap *bmp = RenderedBitmap(recordType, idc);
  if (!bmp) return 0;
  const int32_t w = bmp->Width(), h = bmp->Height();
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  // The new block is made before the old one goes, so a failure keeps the old one valid.
  std::unique_ptr<uint8_t[]> block(new uint8_t[3 * n + 1]);
  AdviseLargePages(block.get(), 3 * n + 1);
  uint8_t *red = block.get(), *green = red + n, *blue = green + n;
  if (const uint8_t *grey = bmp->Grey()) {
    // A grey picture is the same bytes in every plane.
    std::memcpy(red, grey, n);
    std::memcpy(green, grey, n);
    std::memcpy(blue, grey, n);
  } else {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t *in = bmp->Row(y);
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w);
      for (int32_t x = 0; x < w; ++x, in += Bitmap::kBytesPerPixel) {
        red[at + static_cast<size_t>(x)] = in[1];
        green[at + static_cast<size_t>(x)] = in[2];
        blue[at + static_cast<size_t>(x)] = in[3];
      }
    }
  }
  block[3 * n] = 0;
  NIST.Color_Image_Linux = std::move(block);
  if (width) *width = w;
  if (height) *height = h;
  if (data) *data = NIST.Color_Image_Linux.get();
  return 1;
}

// Runs an export. A call that fails keeps nothing it drew: every record drawn since it began is drawn again when
// next asked for, so that no picture, size or empty-picture verdict made while memory ran short outlives the call.
template <class F>
auto Committed(F &&call) {
  const uint64_t before = NIST.Pictures_Drawn;
  try {
    return call();
  } catch (...) {
    for (int type : kRecordTypes) {
      if (!Rendered(type)) continue;
      for (auto &rec : NIST.Type(type).List)
        if (rec->Bitmap_Stamp > before) rec->Bitmap_Current = false;
    }
    throw;
  }
}

}  // namespace

size_t RenderedRecordCount() {
  size_t count = 0;
  for (size_t slot = 0; slot < kRecordTypes.size(); ++slot)
    if (Rendered(kRecordTypes[slot])) count += NIST.Types[slot].List.size();
  return count;
}

std::vector<size_t> PictureBlockWords() {
  std::vector<size_t> words;
  for (int type : kRecordTypes) {
    if (!Rendered(type) || type == 9) continue;
    for (const auto &rec : NIST.Type(type).List) {
      if (rec->Record_Bitmap && !rec->Record_Bitmap->Empty()) continue;  // drawn: it keeps its own block
      const size_t w = Bitmap::BlockWords(ToInt32Def(DrawnText(*rec, RecordText::HLL), 0),
                                          ToInt32Def(DrawnText(*rec, RecordText::VLL), 0));
      if (w > 0) words.push_back(w);
    }
  }
  std::sort(words.begin(), words.end(), std::greater<>());
  return words;
}

size_t LargestWsqPicturePixels() {
  size_t largest = 0;
  for (int type : kRecordTypes) {
    if (!Rendered(type) || type == 9) continue;
    for (const auto &rec : NIST.Type(type).List) {
      // A WSQ stream begins with its start-of-image marker.
      const std::span<const uint8_t> data = ImageData(*rec);
      if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xA0) continue;
      const Bitmap *drawn = rec->Record_Bitmap.get();
      const int64_t width = drawn && !drawn->Empty() ? drawn->Width() : ToInt32Def(DrawnText(*rec, RecordText::HLL), 0);
      const int64_t height =
          drawn && !drawn->Empty() ? drawn->Height() : ToInt32Def(DrawnText(*rec, RecordText::VLL), 0);
      if (width > 0 && height > 0) largest = std::max(largest, static_cast<size_t>(width) * static_cast<size_t>(height));
    }
  }
  return largest;
}

void *CreateHBITMAPfromRecordBinaryField(int32_t recordType, int32_t idc) {
  return Committed([&]() -> void * { return RenderedBitmap(recordType, idc); });
}

int32_t CreateImageFromRecordBinaryField(int32_t recordType, int32_t idc, int32_t *width, int32_t *height,
                                         uint8_t **data) {
  return Committed([&] { return ImagePlanes(recordType, idc, width, height, data); });
}

}  // namespace corvane
