// Reader of the Type-9 minutiae record, with its minutiae table.
#include <algorithm>

#include "dictionary.h"
#include "engine.h"
#include "platform.h"

namespace corvane {

namespace {

constexpr int kRows = 999;

const char *VendorLabel(int32_t n) {
  if (n < 13) return nullptr;
  if (n <= 30) return "U (IAFIS)";
  if (n <= 55) return "U (Cogent Systems)";
  if (n <= 70) return "U (Motorola)";
  if (n <= 99) return "U (Sagem Morpho)";
  if (n <= 125) return "U (NEC)";
  if (n <= 150) return "U (M1-378)";
  if (n <= 175) return "U (Identix)";
  return "U (Unknown Vendor)";
}

// Builds the minutiae table from field 9.012. Rows: the header and one per minutia announced by 9.010
// and present in 9.012.
void DecodeMinutiae(RecordDetail &rec, std::string_view fmt, std::string_view minText, std::string_view mrc) {
  const int64_t announced = std::max<int32_t>(0, ToInt32Def(minText, 0));
  const int64_t present = mrc.empty() ? 0 : 1 + std::count(mrc.begin(), mrc.end(), static_cast<char>(RS));
  const int min = static_cast<int>(std::min(announced, present));
  rec.Minutiae_Grid = std::make_unique<TextGrid>(7, min + 1);
  NIST.Minutiae_Decoded = 1;
  if (fmt != "S") return;
  TextGrid &g = *rec.Minutiae_Grid;
  static const std::string kHeaders[7] = {"Index number",    "X coordinate",             "Y coordinate",
                                          "Theta value",     "Quality measure",          "Minutia type designation",
                                          "Ridge count data"};
  // A row's cells are bytes of its minutia, with at most two separators more (X, Y and theta are one item).
  size_t headerBytes = 0;
  for (const auto &h : kHeaders) headerBytes += h.size() + 1;
  g.Reserve(headerBytes + mrc.size() + 2 * static_cast<size_t>(min));
  g.AddRow(kHeaders);

  // The cells of row r, added to the table once the row ends.
  std::string row[7];
  int r = 1, j = 0;
  std::string pending;
  bool dirty = false;  // pending holds bytes not yet written into column j + 2
  auto store = [&](int col, std::string_view text) {
    if (r <= min) row[col] = text;
  };
  auto flush = [&] {
    if (dirty) store(j + 2, pending);
    dirty = false;
  };
  auto endRow = [&] {
    if (r > min) return;
    g.AddRow(row);
    for (auto &cell : row) cell.clear();
  };
  for (const char ch : mrc) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c == US) {
      flush();
      if (j == 0) {
        store(0, pending);
      } else if (j == 1) {
        const std::string_view p = pending;
        store(1, p.substr(0, 4));
        store(2, p.size() > 4 ? p.substr(4, 4) : std::string_view());
        store(3, p.size() > 8 ? p.substr(8, 3) : std::string_view());
      } else if (j <= 3) {
        store(j + 2, pending);
      }
      if (j <= 3) {
        pending.clear();
        ++j;
      }
    } else if (c == RS) {
      flush();
      store(j + 2, pending);
      endRow();
      pending.clear();
      j = 0;
      ++r;
    } else {
      pending += ch;
      dirty = true;
    }
  }
  store(j + 2, pending);
  endRow();
}

}  // namespace

void TextGrid::AddRow(const std::string *cells) {
  if (rowBegin_.size() >= static_cast<size_t>(rows)) return;
  if (rowBegin_.empty()) rowBegin_.reserve(static_cast<size_t>(rows));  // rows is bounded by the field's bytes
  rowBegin_.push_back(text_.size());
  int used = cols;
  while (used > 0 && cells[used - 1].empty()) --used;
  for (int c = 0; c < used; ++c) {
    if (c > 0) text_ += static_cast<char>(US);
    text_ += cells[c];
  }
}

std::string_view TextGrid::At(int c, int r) const {
  const auto row = static_cast<size_t>(r);
  if (r < 0 || row >= rowBegin_.size() || c < 0) return {};
  const size_t end = row + 1 < rowBegin_.size() ? rowBegin_[row + 1] : text_.size();
  std::string_view cells = std::string_view(text_).substr(rowBegin_[row], end - rowBegin_[row]);
  for (; c > 0; --c) {
    const size_t sep = cells.find(static_cast<char>(US));
    if (sep == std::string_view::npos) return {};
    cells.remove_prefix(sep + 1);
  }
  return cells.substr(0, cells.find(static_cast<char>(US)));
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
    }
    if (n > 0 && n < kRows && (n != 1 || fr.begin == rec->LEN_Begin_Position)) {
      SetField(rec->Field_Grid, n, fr);
    } else {
      // Includes a second length field, which would frame the record by a length no check reads.
      status = 4;
    }
    if (n == 12) DecodeMinutiae(rec->Texts(), fmt, rec->Field_Grid.Value(10), value);
    if (const char *label = VendorLabel(n)) {
      rec->Field_Grid.SetValue(4, label);
      labelled = true;
    }
    if (status == 4) NISTErrorHandler("Type-9 record Error detected on tag_tf " + IntToStr(n));
  }
  if (!rec) {
    NISTErrorHandler("Error: nil pointer to Type-9 record");
    e.IDC_From_Currently_Read_Record.clear();
    return 1;
  }
  if (labelled) {
    // The table shows the vendor label; the format as read stays known.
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
  if (created) {
    created->Record_Bitmap = std::make_unique<Bitmap>();
    t.List.push_back(std::move(created));
  }
  return status;
}

}  // namespace corvane
