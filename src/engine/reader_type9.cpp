// Reader of the Type-9 minutiae record, with its minutiae table.
#include <algorithm>
#include <cstring>

#include "dictionary.h"
#include "engine.h"
#include "platform.h"

namespace corvane {

namespace {

constexpr int kRows = 999;

constexpr std::string_view kHeaders[TextGrid::kCols] = {"Index number",    "X coordinate",
                                                         "Y coordinate",    "Theta value",
                                                         "Quality measure", "Minutia type designation",
                                                         "Ridge count data"};

// The first `count` minutiae of `items` (separated by RS), each given to `f`; a minutia the items lack is empty.
template <class F>
void ForEachMinutia(std::string_view items, size_t count, F &&f) {
  size_t at = 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t end = at < items.size() ? std::min(items.find(static_cast<char>(RS), at), items.size()) : at;
    f(at < items.size() ? items.substr(at, end - at) : std::string_view());
    at = end + 1;
  }
}

// Where a minutia's items after the fourth begin (just past the fourth US), or npos when it has no more than four.
size_t RidgeCountsBegin(std::string_view minutia) {
  size_t at = 0;
  for (int k = 0; k < 4; ++k) {
    const size_t sep = minutia.find(static_cast<char>(US), at);
    if (sep == std::string_view::npos) return sep;
    at = sep + 1;
  }
  return at;
}

// The bytes a minutia's row takes: its own, less the separators between the items after the fourth.
size_t RowBytes(std::string_view minutia) {
  const size_t ridges = RidgeCountsBegin(minutia);
  if (ridges == std::string_view::npos) return minutia.size();
  return minutia.size() - static_cast<size_t>(std::count(minutia.begin() + static_cast<ptrdiff_t>(ridges),
                                                         minutia.end(), static_cast<char>(US)));
}

// Writes a minutia's row at `out`: its first four items with their separators, then the items after them
// joined, each byte copied once. Returns the end.
char *WriteRow(std::string_view minutia, char *out) {
  const auto put = [&](std::string_view piece) {
    if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  };
  size_t at = RidgeCountsBegin(minutia);
  if (at == std::string_view::npos) {
    put(minutia);
    return out;
  }
  put(minutia.substr(0, at));
  for (;;) {
    const size_t sep = minutia.find(static_cast<char>(US), at);
    if (sep == std::string_view::npos) break;
    put(minutia.substr(at, sep - at));
    at = sep + 1;
  }
  put(minutia.substr(at));
  return out;
}

// Builds the minutiae table from field 9.012. Rows: the header and one per minutia announced by 9.010
// and present in 9.012.
void DecodeMinutiae(NistRecord &rec, std::string_view fmt, std::string_view minText, std::string_view mrc) {
  const int64_t announced = std::max<int32_t>(0, ToInt32Def(minText, 0));
  const int64_t present = mrc.empty() ? 0 : 1 + std::count(mrc.begin(), mrc.end(), static_cast<char>(RS));
  rec.Minutiae.Make(static_cast<int32_t>(std::min(announced, present)), fmt == "S", mrc);
  NIST.Minutiae_Decoded = 1;
}

}  // namespace

void TextGrid::Make(int32_t minutiae, bool filled, std::string_view items) {
  const size_t rows = static_cast<size_t>(std::max(minutiae, 0));
  const size_t starts = filled ? rows : 0;
  uint64_t textBytes = 0;
  if (filled) ForEachMinutia(items, rows, [&](std::string_view m) { textBytes += RowBytes(m); });
  const uint64_t words = kStarts + starts + (textBytes + sizeof(uint32_t) - 1) / sizeof(uint32_t);
  if (!block_ || block_[kBlockWords] < words) {
    std::unique_ptr<uint32_t[]> block(new uint32_t[static_cast<size_t>(words)]);
    block[kBlockWords] = static_cast<uint32_t>(words);
    block_.swap(block);
  }
  uint32_t *start = block_.get() + kStarts;
  char *const text = reinterpret_cast<char *>(start + starts);
  char *end = text;
  if (filled)
    ForEachMinutia(items, rows, [&](std::string_view m) {
      *start++ = static_cast<uint32_t>(end - text);
      end = WriteRow(m, end);
    });
  block_[kRowCount] = static_cast<uint32_t>(rows + 1);
  block_[kFilledFlag] = filled ? 1 : 0;
  block_[kTextSize] = static_cast<uint32_t>(end - text);
}

std::string_view TextGrid::At(int c, int r) const {
  const int rows = Rows();
  if (c < 0 || c >= kCols || r < 0 || r >= rows || !block_[kFilledFlag]) return {};
  if (r == 0) return kHeaders[c];
  const uint32_t *start = block_.get() + kStarts;
  const auto filledRows = static_cast<size_t>(rows - 1), row = static_cast<size_t>(r - 1);
  const char *text = reinterpret_cast<const char *>(start + filledRows);
  const size_t end = row + 1 < filledRows ? start[row + 1] : block_[kTextSize];
  std::string_view rest(text + start[row], end - start[row]);
  // The row's items, the last holding all after the fourth: k separators were found.
  std::string_view item[5];
  int k = 0;
  for (; k < 4; ++k) {
    const size_t sep = rest.find(static_cast<char>(US));
    if (sep == std::string_view::npos) break;
    item[k] = rest.substr(0, sep);
    rest.remove_prefix(sep + 1);
  }
  item[k] = rest;
  // A minutia of one item shows it as the Y coordinate; of two, its first also there and its second whole as
  // theta; from three on, the second item holds X, Y and theta (four, four and three bytes).
  if (k == 0) return c == 2 ? item[0] : std::string_view();
  if (k == 1) return c == 0 || c == 2 ? item[0] : c == 3 ? item[1] : std::string_view();
  const std::string_view xyt = item[1];
  switch (c) {
    case 0: return item[0];
    case 1: return xyt.substr(0, 4);
    case 2: return xyt.size() > 4 ? xyt.substr(4, 4) : std::string_view();
    case 3: return xyt.size() > 8 ? xyt.substr(8, 3) : std::string_view();
    default: return c - 2 <= k ? item[c - 2] : std::string_view();
  }
}

int32_t ExtractT9() {
  Engine &e = NIST;
  TypeState &t = e.Type(9);
  e.Len_Field_Temporary = 16384;
  const int32_t recordBegin = e.Position_In_Buffer;
  if (e.Position_In_Buffer >= e.Buffer_Length || e.Position_In_Buffer < 0) {
    NISTErrorHandler("Error: nil pointer to Type-9 record");
    return 2;
  }
  std::unique_ptr<NistRecord> created;
  NistRecord *rec = nullptr;
  std::string_view fmt;  // field 4 as read
  bool labelled = false;
  int32_t status = 0;
  bool ended = false;
  // The length field read at once where LengthFieldAt takes it whole; the loop reads any other first field.
  FieldRead first{};
  int64_t firstLength = 0;
  if (TakeLengthField(9, first, firstLength)) {
    rec = ChooseRecordObject(9, recordBegin, FieldDictionaryFor(9, 0), created);
    ReadLengthField(*rec, first, firstLength);
    ended = first.last;
  }
  while (!ended) {
    status = 0;
    const int32_t remembered = e.Position_In_Buffer;
    GetTagInfo(e.Tag_TF);
    if (e.Tag_TF.Tag_Record_Type != 9) {
      // Bytes that are no field of the record (or the end of the transaction before its FS): the fields after
      // them cannot be found, and the decode stops here, as for the other tagged records.
      e.Position_In_Buffer = remembered;
      if (rec) {
        NISTErrorHandler("Error: Type-9 invalid message type = " + IntToStr(e.Tag_TF.Tag_Record_Type));
        status = 1;
      }
      break;
    }
    const FieldRead fr = ReadFieldValue();
    ended = fr.last;
    const std::string_view value = fr.value;
    const int32_t n = e.Tag_TF.Tag_Field_Number;

    if (n == 1 && !rec) {
      int64_t length = 0;
      if (LengthFieldAt(recordBegin, 9, length) == LengthField::None) {
        e.IDC_From_Currently_Read_Record.clear();
        return kLengthFieldUnread;
      }
      rec = ChooseRecordObject(9, recordBegin, FieldDictionaryFor(9, 0), created);
      ReadLengthField(*rec, fr, length);
    } else if (!rec) {
      // Fields before the length field belong to no record.
      NISTErrorHandler("Error: nil pointer to Type-9 record");
      e.IDC_From_Currently_Read_Record.clear();
      return 1;
    } else if (n == 2) {
      rec->IDC_Text = value;
      e.IDC_From_Currently_Read_Record = value;
    } else if (n == 4) {
      fmt = value;
      rec->Field_Grid.SetLabel(4, 0);  // the format read shows until a later field's block labels it
    }
    if (n > 0 && n < kRows && (n != 1 || fr.begin == rec->LEN_Begin_Position)) {
      SetField(rec->Field_Grid, n, fr);
    } else {
      // Includes a second length field, which would frame the record by a length no check reads.
      status = 4;
    }
    if (n == 12) DecodeMinutiae(*rec, fmt, rec->Field_Grid.Value(10), value);
    if (const int label = Type9BlockLabel(n)) {
      rec->Field_Grid.SetLabel(4, label);  // over the format as read, which stays in the table
      labelled = true;
    }
    if (status == 4) NISTErrorHandler("Type-9 record Error detected on tag_tf " + IntToStr(n));
  }
  if (!rec) {
    NISTErrorHandler("Error: nil pointer to Type-9 record");
    e.IDC_From_Currently_Read_Record.clear();
    return 1;
  }
  if (labelled && rec->Field_Grid.HeldValue(4) != fmt) {
    // The table holds a format an earlier decode of this object read, and this one read another or none: the
    // format as read is kept apart.
    RecordDetail &d = rec->Texts();
    d.FMT_Text = fmt;
    d.FMT_Replaced = true;
  } else if (rec->Detail) {
    rec->Detail->FMT_Replaced = false;
  }
  t.FileCount += 1;
  rec->Record_End_Position = OffsetInBuffer(rec->Record_Begin_Position, rec->LEN_Value);
  e.Position_In_Buffer = rec->Record_End_Position;
  rec->Field_Grid.Shrink();
  if (created) t.List.push_back(std::move(created));  // its picture is made when first drawn
  return status;
}

}  // namespace corvane
