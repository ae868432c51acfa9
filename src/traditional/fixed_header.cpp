// Fixed-header image records, Types 3 to 8: the whole record written (replaced in place or appended with its
// content-list entry), or one header item overwritten where it stands. The layouts are the reader's tables.
#include <algorithm>
#include <array>
#include <string_view>

#include "content_list.h"
#include "fixed_layout.h"
#include "platform.h"
#include "splice.h"
#include "writers.h"

namespace corvane {

namespace {

// The low bytes of `value`, most significant first.
void PutNumber(uint8_t *p, int bytes, uint64_t value) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) p[i] = static_cast<uint8_t>(value & 0xFF);
}

// The header of a record written from a call; the record counts the header and the data. The code, width and
// height come from the call; every other item as `kept` (the header of the record replaced) holds it, or as
// a new record has it where `kept` is too short to hold the item.
std::string Header(const FixedLayout &layout, int32_t idc, int64_t size, int32_t code, int32_t width, int32_t height,
                   std::string_view kept = {}) {
  std::string header(static_cast<size_t>(layout.headerSize), '\0');
  auto *h = reinterpret_cast<uint8_t *>(header.data());
  PutNumber(h, 4, static_cast<uint64_t>(size + layout.headerSize));
  for (const FixedHeaderItem &hi : layout.items) {
    const bool fromCall =
        hi.source == FixedSource::Code || hi.source == FixedSource::Width || hi.source == FixedSource::Height;
    if (!fromCall && kept.size() >= static_cast<size_t>(hi.offset + hi.bytes)) {
      kept.copy(header.data() + hi.offset, static_cast<size_t>(hi.bytes), static_cast<size_t>(hi.offset));
      continue;
    }
    int64_t value = hi.constant;
    switch (hi.source) {
      case FixedSource::Parts:
        continue;  // each part is written on its own
      case FixedSource::Idc:
        value = idc;
        break;
      case FixedSource::Width:
        value = width;
        break;
      case FixedSource::Height:
        value = height;
        break;
      case FixedSource::Code:
        value = code;
        break;
      case FixedSource::Constant:
        break;
    }
    PutNumber(h + hi.offset, hi.bytes, static_cast<uint64_t>(value));
  }
  return header;
}

std::string IdcTooLarge(int type, int64_t idc) {
  const std::string n = IntToStr(type);
  return "Error: Type-" + n + " record IDC (Image Designation Character) = " + IntToStr(idc) +
         " does not fit the record's one-byte IDC item.\nUnable to Insert Type" + n + " Record";
}

bool DigitsOnly(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The decimal number `text` names if it is one from 0 to `max`, else -1.
int64_t DecimalUpTo(std::string_view text, int64_t max) {
  if (text.empty() || text.size() > 10 || !DigitsOnly(text)) return -1;
  const int32_t number = ToInt32Def(text, -1);  // -1 past the int32 range
  return number <= max ? number : -1;
}

constexpr int kFingerPositions = 6;

// The six finger positions a whole-FGP value gives: one to six numbers from 0 to 255 separated by commas,
// the positions not given 255. False for any other value.
bool FingerPositions(std::string_view value, std::array<uint8_t, kFingerPositions> &positions) {
  positions.fill(255);
  for (size_t i = 0;; ++i) {
    const size_t comma = value.find(',');
    const int64_t number = DecimalUpTo(value.substr(0, comma), 255);
    if (i == positions.size() || number < 0) return false;
    positions[i] = static_cast<uint8_t>(number);
    if (comma == std::string_view::npos) return true;
    value.remove_prefix(comma + 1);
  }
}

// The largest number a numeric item's bytes hold.
int64_t ItemMax(const FixedHeaderItem &item) { return (int64_t{1} << (8 * item.bytes)) - 1; }

bool DigitItem(const FixedHeaderItem &item) { return item.item == FixedItem::PCN || item.item == FixedItem::IMR; }

// Whether a value may be written into the item: the whole FGP its finger positions, PCN and IMR up to their
// width of digits, every other item a decimal number that its bytes hold.
bool ValueFits(const FixedHeaderItem &item, std::string_view value) {
  if (item.source == FixedSource::Parts) {
    std::array<uint8_t, kFingerPositions> positions{};
    return FingerPositions(value, positions);
  }
  if (DigitItem(item)) return value.size() <= static_cast<size_t>(item.bytes) && DigitsOnly(value);
  return DecimalUpTo(value, ItemMax(item)) >= 0;
}

std::string ValueRefused(int type, const FixedHeaderItem &item) {
  const std::string n = IntToStr(type);
  const std::string what =
      item.source == FixedSource::Parts ? "one to six decimal numbers from 0 to 255 separated by commas"
      : DigitItem(item)                 ? "at most " + IntToStr(item.bytes) + " decimal digits"
                                        : "a decimal number from 0 to " + IntToStr(ItemMax(item));
  return "Error: Type-" + n + " record header item " + item.mnemonic + " takes " + what + ".\nUnable to Insert Type" +
         n + " Record";
}

// The item among the code, width and height whose value its bytes cannot hold, or nil.
const FixedHeaderItem *SourceThatDoesNotFit(const FixedLayout &layout, int32_t code, int32_t width, int32_t height) {
  for (const FixedHeaderItem &hi : layout.items) {
    int64_t value = 0;
    switch (hi.source) {
      case FixedSource::Code: value = code; break;
      case FixedSource::Width: value = width; break;
      case FixedSource::Height: value = height; break;
      default: continue;
    }
    if (value < 0 || value > ItemMax(hi)) return &hi;
  }
  return nullptr;
}

}  // namespace

int32_t InsertFixedHeaderRecordBinaryFieldFromMemory(int type, int32_t idc, const uint8_t *data, int32_t size,
                                                     int32_t code, int32_t width, int32_t height) {
  Engine &e = NIST;
  if (!TransactionLoaded()) return 0;
  e.NIST_Last_Error_Message = "OK. No error";
  if (!data) size = 0;  // nil data counts as absent
  if (size < 0) {
    NISTErrorHandler("Error: malloc for buffer_new failed");
    return 0;
  }
  const FixedLayout &layout = FixedLayoutFor(type);
  if (const FixedHeaderItem *item = SourceThatDoesNotFit(layout, code, width, height)) {
    NISTErrorHandler(ValueRefused(type, *item));
    return 0;
  }
  const std::string_view bytes(reinterpret_cast<const char *>(data), static_cast<size_t>(size));
  // Every check comes first: the content list and the record change together in one new block.
  const ContentListPlan plan = PlanNewRecord(type, idc);
  if (plan.refused) return 0;
  BlockBuilder out;
  if (!plan.listed) {
    if (plan.newIdc > 255) {
      NISTErrorHandler(IdcTooLarge(type, plan.newIdc));
      return 0;
    }
    if (!AddContentListEntry(out, plan)) return 0;
    out.Own(Header(layout, plan.newIdc, size, code, width, height));
    out.Text(bytes);
    return AddRecord(out, type, plan) ? plan.newIdc : 0;
  }
  {
    const NistRecord *rec = FindRecordByIDC(type, idc);
    if (!rec) return -1;
    if (RefusedAsNoImageData(type, idc, data, size)) return 0;
    if (idc > 255) {
      NISTErrorHandler(IdcTooLarge(type, idc));
      return 0;
    }
    // A record cut short by the end of the transaction has no bytes after it.
    const int64_t begin = rec->Record_Begin_Position;
    const int64_t end = std::min<int64_t>(rec->Record_End_Position, e.Buffer_Length);
    if (begin < 0 || begin > end) {
      NISTErrorHandler(kPositionsDoNotFit);
      return 0;
    }
    // The record keeps its IDC byte and every header item the call does not give.
    const auto *held = reinterpret_cast<const char *>(e.Buffer.data()) + begin;
    const std::string_view kept(held, static_cast<size_t>(std::min<int64_t>(end - begin, layout.headerSize)));
    out.Old(0, begin);
    out.Own(Header(layout, idc, size, code, width, height, kept));
    out.Text(bytes);
    out.Old(end, e.Buffer_Length);
  }
  return ReplaceTransactionRemaking(out, type) ? idc : 0;
}

int32_t InsertFixedHeaderTxtField(int type, int32_t idc, int32_t fieldNumber, const char *fieldNameArg,
                                  const char *valueArg) {
  Engine &e = NIST;
  if (!TransactionLoaded()) return 0;
  e.NIST_Last_Error_Message = "OK. No error";
  const std::string_view fieldName = fieldNameArg ? fieldNameArg : "";
  const std::string_view value = valueArg ? valueArg : "";
  NistRecord *rec = FindRecordByIDC(type, idc);
  if (!rec) return 0;

  // The first item, in the layout's order, named by the mnemonic or numbered by the field number; the six
  // finger positions are named only, and the IDC (like the length) is never edited here.
  const FixedLayout &layout = FixedLayoutFor(type);
  const FixedHeaderItem *chosen = nullptr;
  for (const FixedHeaderItem &hi : layout.items) {
    if (hi.item == FixedItem::IDC) continue;
    if (fieldName == hi.mnemonic || (hi.part == 0 && fieldNumber == hi.field)) {
      chosen = &hi;
      break;
    }
  }
  const std::string n = IntToStr(type);
  if (!chosen) {
    NISTErrorHandler("Error: Type-" + n + " record supplied record_field_name or record_field_number is invalid");
    return 0;
  }
  if (!ValueFits(*chosen, value)) {
    NISTErrorHandler(ValueRefused(type, *chosen));
    return 0;
  }

  // The item must lie inside the record and the transaction.
  const int64_t begin = rec->Record_Begin_Position;
  const int64_t limit =
      std::min({begin + int64_t{rec->LEN_Value}, int64_t{rec->Record_End_Position}, int64_t{e.Buffer_Length}});
  if (begin < 0 || begin + chosen->offset + chosen->bytes > limit) {
    NISTErrorHandler("Error: Type-" + n + " record header item " + chosen->mnemonic + " lies outside the record.");
    return 0;
  }

  uint8_t *record = e.Buffer.data() + begin;
  if (chosen->source == FixedSource::Parts) {
    std::array<uint8_t, kFingerPositions> positions{};
    FingerPositions(value, positions);
    std::copy(positions.begin(), positions.end(), record + chosen->offset);
  } else if (DigitItem(*chosen)) {
    // One digit a byte; a short value is completed with the digit 0.
    for (size_t i = 0; i < static_cast<size_t>(chosen->bytes); ++i) {
      const uint8_t c = i < value.size() ? static_cast<uint8_t>(value[i]) : uint8_t{'0'};
      record[static_cast<size_t>(chosen->offset) + i] = static_cast<uint8_t>(c - '0');
    }
  } else {
    PutNumber(record + chosen->offset, chosen->bytes, static_cast<uint64_t>(ToInt32Def(value, 0)));
  }

  // The record's table shows what a decode of the new bytes shows: the item's field as read from the header
  // (FGP whole, for one of its positions), and nothing new where the header is too short to be read.
  if (rec->LEN_Value >= layout.headerSize) {
    for (const FixedHeaderItem &hi : layout.items)
      if (hi.field == chosen->field && hi.part == 0) rec->Field_Grid.SetValue(hi.field, FixedItemText(hi, record));
  }
  return 1;
}

}  // namespace corvane
