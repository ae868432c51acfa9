// Readers of the fixed-header image records, Types 3 to 8: a binary header followed by the image data. The
// header's items become the texts of fields 2 onwards.
#include "dictionary.h"
#include "engine.h"
#include "platform.h"

namespace corvane {

namespace {

enum class Item { IDC, IMP, FGP, ISR, HLL, VLL, CA, IMT, IMD, PCN, IMR, SIG };

struct HeaderItem {
  Item item;
  int offset;  // from the record's first byte
  int bytes;
};

struct FixedLayout {
  int headerSize;
  std::vector<HeaderItem> items;  // in field order: item k is field k + 2
};

const FixedLayout &LayoutFor(int type) {
  static const FixedLayout kFingerprint{18, {{Item::IDC, 4, 1}, {Item::IMP, 5, 1}, {Item::FGP, 6, 6}, {Item::ISR, 12, 1},
                                             {Item::HLL, 13, 2}, {Item::VLL, 15, 2}, {Item::CA, 17, 1}}};
  static const FixedLayout kUserDefined{33, {{Item::IDC, 4, 1}, {Item::IMT, 5, 1}, {Item::IMD, 6, 1}, {Item::PCN, 7, 10},
                                             {Item::IMR, 17, 11}, {Item::HLL, 28, 2}, {Item::VLL, 30, 2}, {Item::CA, 32, 1}}};
  static const FixedLayout kSignature{12, {{Item::IDC, 4, 1}, {Item::SIG, 5, 1}, {Item::CA, 6, 1}, {Item::ISR, 7, 1},
                                           {Item::HLL, 8, 2}, {Item::VLL, 10, 2}}};
  return type == 7 ? kUserDefined : type == 8 ? kSignature : kFingerprint;
}

// Big-endian number of 2 or 4 bytes through the hexadecimal conversion (4 bytes give a signed value).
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

int32_t ExtractFixedHeader(int n) {
  Engine &e = NIST;
  TypeState &t = e.Type(n);
  const FixedLayout &layout = LayoutFor(n);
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
  const int32_t len = ToInt32Def(NumberText(p, 4), 0);
  if (len > H && available < H) {
    NISTErrorHandler("Error: Type-" + N + " record header size <= " + IntToStr(H) + " bytes");
    return 2;
  }

  std::unique_ptr<NistRecord> created;
  NistRecord *rec = ChooseRecordObject(n, B, FieldDictionaryFor(n, 0), created);
  rec->LEN_Value = len;
  rec->Field_Grid.SetValue(1, IntToStr(len));

  int row = 2;
  if (len > H) {
    for (const HeaderItem &hi : layout.items) {
      std::string text;
      if (hi.item == Item::FGP) {
        for (int i = 0; i < 6; ++i) {
          if (i) text += ',';
          text += IntToStr(p[hi.offset + i]);
        }
      } else if (hi.item == Item::PCN || hi.item == Item::IMR) {
        for (int i = 0; i < hi.bytes; ++i) text += IntToStr(p[hi.offset + i]);
      } else if (hi.bytes == 2) {
        text = NumberText(p + hi.offset, 2);
      } else {
        text = IntToStr(p[hi.offset]);
      }
      if (hi.item == Item::IDC) rec->IDC_Text = text;
      rec->Field_Grid.SetValue(row++, std::move(text));
    }
    e.IDC_From_Currently_Read_Record = rec->IDC_Text;
    int64_t size = int64_t{len} - H;
    if (int64_t{B} + H + size > e.Buffer_Length) size = int64_t{e.Buffer_Length} - B - H;
    rec->Binary_Data_Size = static_cast<int32_t>(size);
    rec->Binary_Data_Pointer = p + H;
  } else {
    NISTErrorHandler("Error: Type-" + N + " record header size <= " + IntToStr(H) + " bytes");
    for (const HeaderItem &hi : layout.items) {
      const std::string text = hi.item == Item::IDC ? "-1" : hi.item == Item::CA ? "-1" : "0";
      if (hi.item == Item::IDC) rec->IDC_Text = text;
      rec->Field_Grid.SetValue(row++, text);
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
