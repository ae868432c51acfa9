// Readers of the fixed-header image records, Types 3 to 8: a binary header followed by the image data. The
// header's items become the texts of fields 2 onwards.
#include <algorithm>
#include <limits>

#include "dictionary.h"
#include "engine.h"
#include "fixed_layout.h"
#include "platform.h"

namespace corvane {

namespace {

// Big-endian number of 2 bytes through the hexadecimal conversion.
std::string NumberText(const uint8_t *p, int bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (int i = 0; i < bytes; ++i) {
    hex += kHex[p[i] >> 4];
    hex += kHex[p[i] & 15];
  }
  return ConvertHexStringToDecimalString(hex);
}

}  // namespace

std::string FixedItemText(const FixedHeaderItem &hi, const uint8_t *record) {
  const uint8_t *p = record + hi.offset;
  std::string text;
  if (hi.item == FixedItem::FGP && hi.part == 0) {
    for (int i = 0; i < hi.bytes; ++i) {
      if (i) text += ',';
      text += IntToStr(p[i]);
    }
  } else if (hi.item == FixedItem::PCN || hi.item == FixedItem::IMR) {
    for (int i = 0; i < hi.bytes; ++i) text += IntToStr(p[i]);
  } else if (hi.bytes == 2) {
    text = NumberText(p, 2);
  } else {
    text = IntToStr(p[0]);
  }
  return text;
}

int32_t ExtractFixedHeader(int n) {
  Engine &e = NIST;
  TypeState &t = e.Type(n);
  const FixedLayout &layout = FixedLayoutFor(n);
  const int H = layout.headerSize;
  const std::string N = IntToStr(n);
  e.Len_Field_Temporary = 16384;
  const int32_t B = e.Position_In_Buffer;
  if (B >= e.Buffer_Length || B < 0) {
    NISTErrorHandler("Error reading Type-" + N + " record: position_in_buffer >= buffer_length");
    return 2;
  }
  const int64_t available = int64_t{e.Buffer_Length} - B;
  if (available < 4) {
    // Not even the length can be read: nothing is made, and the decode stops.
    NISTErrorHandler("Error: Type-" + N + " record header size <= " + IntToStr(H) + " bytes");
    return 2;
  }
  const uint8_t *p = e.Buffer.data() + B;
  // An unsigned count; one past the 32-bit signed range runs past any transaction, and is held as its largest.
  const int64_t stated = (int64_t{p[0]} << 24) | (int64_t{p[1]} << 16) | (int64_t{p[2]} << 8) | p[3];
  const auto len = static_cast<int32_t>(std::min<int64_t>(stated, std::numeric_limits<int32_t>::max()));
  if (len >= H && available < H) {
    NISTErrorHandler("Error: Type-" + N + " record header size <= " + IntToStr(H) + " bytes");
    return 2;
  }

  std::unique_ptr<NistRecord> created;
  NistRecord *rec = ChooseRecordObject(n, B, FieldDictionaryFor(n, 0), created);
  rec->LEN_Value = len;
  rec->Field_Grid.SetValue(1, IntToStr(stated));

  // A length of exactly the header's size is a complete header without image data.
  if (len >= H) {
    for (const FixedHeaderItem &hi : layout.items) {
      if (hi.part != 0) continue;  // shown within FGP
      std::string text = FixedItemText(hi, p);
      if (hi.item == FixedItem::IDC) rec->IDC_Text = text;
      rec->Field_Grid.SetValue(hi.field, std::move(text));
    }
    e.IDC_From_Currently_Read_Record = rec->IDC_Text;
    int64_t size = int64_t{len} - H;
    if (int64_t{B} + H + size > e.Buffer_Length) size = int64_t{e.Buffer_Length} - B - H;
    rec->Binary_Data_Size = static_cast<int32_t>(size);
    rec->Binary_Data_Pointer = size > 0 ? p + H : nullptr;
  } else {
    NISTErrorHandler("Error: Type-" + N + " record header size <= " + IntToStr(H) + " bytes");
    for (const FixedHeaderItem &hi : layout.items) {
      if (hi.part != 0) continue;
      const std::string text = hi.item == FixedItem::IDC ? "-1" : hi.item == FixedItem::CA ? "-1" : "0";
      if (hi.item == FixedItem::IDC) rec->IDC_Text = text;
      rec->Field_Grid.SetValue(hi.field, text);
    }
    e.IDC_From_Currently_Read_Record = "-1";
    rec->Binary_Data_Pointer = nullptr;
    rec->Binary_Data_Size = 0;
  }
  e.Position_In_Buffer = OffsetInBuffer(B, len);
  t.FileCount += 1;
  if (created) {
    created->Record_Bitmap = std::make_unique<Bitmap>();
    t.List.push_back(std::move(created));
  }
  rec->Record_End_Position = OffsetInBuffer(B, len);
  return 0;
}

}  // namespace corvane
