// The binary headers of the fixed-header image records, Types 3 to 8, as data: one table per layout, walked
// by the reader (reader_fixed.cpp), the record writers and the header-item editors (traditional/fixed_header.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lasting.h"

namespace corvane {

enum class FixedItem { IDC, IMP, FGP, ISR, HLL, VLL, CA, IMT, IMD, PCN, IMR, SIG };

// What a record writer puts into an item.
enum class FixedSource { Constant, Idc, Width, Height, Code, Parts };

struct FixedHeaderItem {
  FixedItem item;
  int field;  // the field number, which is also the item's row in the record's table
  int part;   // 1 to 6 for one finger position of FGP, which the editors select by mnemonic only; else 0
  int offset;  // from the record's first byte
  int bytes;   // numbers are big-endian and unsigned; PCN and IMR hold one digit a byte
  const char *mnemonic;
  FixedSource source;
  int32_t constant;  // the value FixedSource::Constant writes
};

struct FixedLayout {
  int headerSize;
  // Field order, each finger position after the whole FGP: the order in which the editors choose an item.
  std::vector<FixedHeaderItem> items;
};

// Types 3 and 4 (last item GCA), 5 and 6 (BCA), 7 and 8.
inline const FixedLayout &FixedLayoutFor(int recordType) {
  using I = FixedItem;
  using S = FixedSource;
  auto fingerprint = [](const char *compression) {
    //                     item    field part offset bytes mnemonic source  constant
    return FixedLayout{18, {{I::IDC, 2, 0, 4, 1, "IDC", S::Idc, 0},
                            {I::IMP, 3, 0, 5, 1, "IMP", S::Constant, 29},
                            {I::FGP, 4, 0, 6, 6, "FGP", S::Parts, 0},
                            {I::FGP, 4, 1, 6, 1, "FGP1", S::Constant, 0},
                            {I::FGP, 4, 2, 7, 1, "FGP2", S::Constant, 255},
                            {I::FGP, 4, 3, 8, 1, "FGP3", S::Constant, 255},
                            {I::FGP, 4, 4, 9, 1, "FGP4", S::Constant, 255},
                            {I::FGP, 4, 5, 10, 1, "FGP5", S::Constant, 255},
                            {I::FGP, 4, 6, 11, 1, "FGP6", S::Constant, 255},
                            {I::ISR, 5, 0, 12, 1, "ISR", S::Constant, 1},
                            {I::HLL, 6, 0, 13, 2, "HLL", S::Width, 0},
                            {I::VLL, 7, 0, 15, 2, "VLL", S::Height, 0},
                            {I::CA, 8, 0, 17, 1, compression, S::Code, 0}}};
  };
  static const Lasting<FixedLayout> kGrayscale(fingerprint("GCA"));
  static const Lasting<FixedLayout> kBinary(fingerprint("BCA"));
  static const Lasting<FixedLayout> kUserDefined(FixedLayout{33, {{I::IDC, 2, 0, 4, 1, "IDC", S::Idc, 0},
                                             {I::IMT, 3, 0, 5, 1, "IMT", S::Constant, 0},
                                             {I::IMD, 4, 0, 6, 1, "IMD", S::Constant, 0},
                                             {I::PCN, 5, 0, 7, 10, "PCN", S::Constant, 0},
                                             {I::IMR, 6, 0, 17, 11, "IMR", S::Constant, 0},
                                             {I::HLL, 7, 0, 28, 2, "HLL", S::Width, 0},
                                             {I::VLL, 8, 0, 30, 2, "VLL", S::Height, 0},
                                             {I::CA, 9, 0, 32, 1, "GCA", S::Code, 0}}});
  // SRT holds the writer's code: 0 raw, 1 Group 4.
  static const Lasting<FixedLayout> kSignature(FixedLayout{12, {{I::IDC, 2, 0, 4, 1, "IDC", S::Idc, 0},
                                           {I::SIG, 3, 0, 5, 1, "SIG", S::Constant, 0},
                                           {I::CA, 4, 0, 6, 1, "SRT", S::Code, 0},
                                           {I::ISR, 5, 0, 7, 1, "ISR", S::Constant, 0},
                                           {I::HLL, 6, 0, 8, 2, "HLL", S::Width, 0},
                                           {I::VLL, 7, 0, 10, 2, "VLL", S::Height, 0}}});
  switch (recordType) {
    case 5:
    case 6:
      return *kBinary;
    case 7:
      return *kUserDefined;
    case 8:
      return *kSignature;
    default:
      return *kGrayscale;
  }
}

// The text the reader gives an item, from the bytes of a record whose header lies in the buffer: FGP its six
// bytes joined by ",", PCN and IMR the decimal text of each byte in turn, any other item its number.
std::string FixedItemText(const FixedHeaderItem &item, const uint8_t *record);

}  // namespace corvane
