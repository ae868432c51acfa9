// Fixed-header image records, Types 3 to 8: the whole record written (replaced in place or appended with its
// content-list entry), or one header item overwritten where it stands. The layouts are the reader's tables.
#include <algorithm>
#include <string_view>

#include "content_list.h"
#include "edit_rules.h"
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

}  // namespace

int32_t InsertFixedHeaderRecordBinaryFieldFromMemory(int type, int32_t idc, const uint8_t *data, int32_t size,
                                                     int32_t code, int32_t width, int32_t height) {
  Engine &e = NIST;
  if (!TransactionLoaded()) return 0;
  e.NIST_Last_Error_Message = "OK. No error";
  if (ImageSizeRefused(data, size)) return 0;
  if (!data) size = 0;  // nil data counts as absent
  const FixedLayout &layout = FixedLayoutFor(type);
  if (!CheckFixedHeaderSources(type, code, width, height)) return 0;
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

  const FixedLayout &layout = FixedLayoutFor(type);
  const FixedHeaderItem *chosen = ChooseFixedHeaderItem(type, fieldNumber, fieldName);
  if (!chosen || !CheckFixedHeaderValue(type, *chosen, value)) return 0;

  const std::string n = IntToStr(type);
  // The item must lie inside the record and the transaction.
  const int64_t begin = rec->Record_Begin_Position;
  const int64_t limit =
      std::min({begin + int64_t{rec->LEN_Value}, int64_t{rec->Record_End_Position}, int64_t{e.Buffer_Length}});
  if (begin < 0 || begin + chosen->offset + chosen->bytes > limit) {
    NISTErrorHandler("Error: Type-" + n + " record header item " + chosen->mnemonic + " lies outside the record.");
    return 0;
  }

  uint8_t item[16] = {};
  const auto bytes = static_cast<size_t>(std::min(chosen->bytes, static_cast<int>(sizeof item)));
  if (chosen->source == FixedSource::Parts) {
    uint8_t positions[6];
    ParseFingerPositions(value, positions);
    std::copy(std::begin(positions), std::end(positions), item);
  } else if (chosen->item == FixedItem::PCN || chosen->item == FixedItem::IMR) {
    // One digit a byte; a short value is completed with the digit 0.
    for (size_t i = 0; i < bytes; ++i) {
      const uint8_t c = i < value.size() ? static_cast<uint8_t>(value[i]) : uint8_t{'0'};
      item[i] = static_cast<uint8_t>(c - '0');
    }
  } else {
    PutNumber(item, static_cast<int>(bytes), static_cast<uint64_t>(ToInt32Def(value, 0)));
  }
  const int64_t at = begin + chosen->offset;
  if (e.T1Header.LEN_Untrue) {
    // The item goes into a new block, which writes the Type-1 record's true length too.
    BlockBuilder out;
    out.Old(0, at);
    out.Own(std::string(reinterpret_cast<const char *>(item), bytes));
    out.Old(at + static_cast<int64_t>(bytes), e.Buffer_Length);
    return ReplaceTransaction(out) ? 1 : 0;
  }
  // The record's table shows what a decode of the new bytes shows: the item's field as read from the header
  // (FGP whole, for one of its positions), and nothing new where the header is too short to be read. When the
  // table cannot take it, the held bytes get their item back.
  uint8_t *record = e.Buffer.data() + begin;
  uint8_t kept[sizeof item];
  std::copy(record + chosen->offset, record + chosen->offset + bytes, kept);
  std::copy(item, item + bytes, record + chosen->offset);
  if (rec->LEN_Value >= layout.headerSize) {
    try {
      for (const FixedHeaderItem &hi : layout.items)
        if (hi.field == chosen->field && hi.part == 0) rec->Field_Grid.SetValue(hi.field, FixedItemText(hi, record));
    } catch (...) {
      std::copy(kept, kept + bytes, record + chosen->offset);
      throw;
    }
  }
  return 1;
}

}  // namespace corvane
