// Readers of the traditional encoding: the Type-1 record, the tagged records of Types 2 and 10 to 99,
// and the decoder that walks the Type-1 content list.
#include <algorithm>

#include "dictionary.h"
#include "engine.h"
#include "fixed_layout.h"
#include "platform.h"

namespace corvane {

FieldRead ReadFieldValue() {
  Engine &e = NIST;
  FieldRead r;
  r.value = NextWord(GS, FS, int32_t(std::max<int64_t>(int64_t{e.Len_Field_Temporary} - 1, -1)));
  r.begin = e.Position_Start_Word;
  r.last = AtFieldSeparatorFS();
  if (e.Position_In_Buffer <= e.Buffer_Length) e.Position_In_Buffer += 1;
  r.end = std::min(e.Position_In_Buffer, e.Buffer_Length);  // a value may run to the end of the transaction
  if (r.last) e.Fields_End_Position = r.end;
  return r;
}

bool TakeLengthField(int type, FieldRead &fr, int64_t &length) {
  Engine &e = NIST;
  int64_t valueBegin = 0, valueEnd = 0;
  if (LengthFieldAt(e.Position_In_Buffer, type, length, &valueEnd, &valueBegin) != LengthField::Whole) return false;
  e.Tag_TF = {type, 1};
  e.Position_Start_Word = static_cast<int32_t>(valueBegin);
  e.Position_In_Buffer = static_cast<int32_t>(valueEnd + 1);  // over the separator, which lies inside the bytes
  fr.value = {reinterpret_cast<const char *>(e.Buffer.data() + valueBegin), static_cast<size_t>(valueEnd - valueBegin)};
  fr.begin = static_cast<int32_t>(valueBegin);
  fr.end = e.Position_In_Buffer;
  fr.last = e.Buffer[static_cast<size_t>(valueEnd)] == FS;
  if (fr.last) e.Fields_End_Position = fr.end;
  return true;
}

void ReadLengthField(NistRecord &rec, const FieldRead &fr, int64_t length) {
  rec.Field_Grid.ClearPositions();
  rec.LEN_Value = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
  NIST.Len_Field_Temporary = rec.LEN_Value;
  rec.LEN_Begin_Position = fr.begin;
  rec.LEN_End_Position = fr.end;
  SetField(rec.Field_Grid, 1, fr);
}

void SetField(FieldTable &table, int field, const FieldRead &fr) {
  table.SetSpan(field, fr.begin, static_cast<int32_t>(fr.value.size()), fr.end);
}

int32_t OffsetInBuffer(int32_t begin, int64_t length) {
  const int64_t end = int64_t{begin} + length;
  return static_cast<int32_t>(std::clamp<int64_t>(end, begin, std::max<int64_t>(begin, NIST.Buffer_Length)));
}

namespace {

std::string TypeText(int n) { return IntToStr(n); }

}  // namespace

int32_t ExtractT1() {
  Engine &e = NIST;
  T_T1 &h = e.T1Header;
  FieldTable &grid = e.StringGridInternal1;
  e.Len_Field_Temporary = 16384;
  if (grid.Dictionary() != Type1FieldDictionary(e.Type1_Record_Number_Of_Fields, 0).get()) {
    grid = FieldTable(Type1FieldDictionary(e.Type1_Record_Number_Of_Fields, 0));
  }
  grid.SetValue(0, "Value");
  h.Record_Begin_Position = e.Position_In_Buffer;
  int32_t status = 0;
  if (e.Position_In_Buffer >= e.Buffer_Length) {
    NISTErrorHandler("Error reading Type-1 record: position_in_buffer >= buffer_length\nposition_in_buffer = " +
                     IntToStr(e.Position_In_Buffer) + ", buffer_length = " + IntToStr(e.Buffer_Length));
    return 2;
  }
  const int rows = grid.RowCount();
  bool ended = false;
  while (!ended) {
    status = 0;
    const int32_t remembered = e.Position_In_Buffer;
    GetTagInfo(e.Tag_TF);
    // The transaction ends inside the record: no room is left for a tag, or the tag runs to the end.
    const bool tagCut = e.Position_In_Buffer > e.Buffer_Length;
    if (e.Tag_TF.Tag_Record_Type != 1 || tagCut) {
      e.Position_In_Buffer = remembered;
      status = 1;
      ended = true;
      h.Cut_Short = tagCut || int64_t{remembered} + 2 >= e.Buffer_Length;
    } else {
      const FieldRead fr = ReadFieldValue();
      ended = fr.last;
      const int32_t f = e.Tag_TF.Tag_Field_Number;
      if (f == 1) {
        int64_t length = 0;
        h.LEN_Value = LengthFieldAt(h.Record_Begin_Position, 1, length) == LengthField::None
                          ? 0
                          : static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
        // The record is read to its FS, whatever its length says: no value is cut at it.
        e.Len_Field_Temporary = INT32_MAX;
        // A later 1.001 field is kept apart; the fields before it keep their places.
        if (h.LEN_End_Position > h.LEN_Begin_Position) {
          h.LEN_Other_Positions.emplace_back(fr.begin, fr.end);
        } else {
          h.LEN_Begin_Position = fr.begin;
          h.LEN_End_Position = fr.end;
        }
        SetField(grid, 1, fr);
      } else if (f > 1 && f < rows) {
        SetField(grid, f, fr);
      } else {
        // A field beyond the table is dropped; the record is read on (whatever field follows it).
        NISTErrorHandler("Error: Type-1 record invalid tag_tf = " + IntToStr(f));
      }
    }
    if (status == 1) {
      NISTErrorHandler(h.Cut_Short ? RecordPastEndMessage()
                                   : "Error: Type-1 invalid message type = " + IntToStr(e.Tag_TF.Tag_Record_Type));
    }
  }
  h.Record_End_Position = e.Position_In_Buffer;
  h.CNT_Begin_Position = grid.BeginPosition(3);
  h.CNT_End_Position = grid.EndPosition(3);
  h.CNT_Text = grid.Value(3);
  grid.Shrink();
  e.IDC_From_Currently_Read_Record.clear();
  return status;
}

namespace {

}  // namespace

NistRecord *ChooseRecordObject(int recordType, int32_t begin, const DictionaryRef &dict,
                               std::unique_ptr<NistRecord> &created) {
  Engine &e = NIST;
  TypeState &t = e.Type(recordType);
  NistRecord *rec;
  if (t.Binary_Has_Changed == 1 || static_cast<size_t>(t.FileCount) >= t.List.size()) {
    // Only a read after edits finds objects kept: a plain read makes each one as before.
    created = e.Spare_Storage_Held ? TakeSpareRecord(recordType, static_cast<size_t>(t.FileCount), dict) : nullptr;
    if (!created) {
      created = std::make_unique<NistRecord>(recordType);
      created->Field_Grid = FieldTable(dict);
      created->Field_Grid.Reserve(16);  // trimmed to what the record holds once it is read
    }
    rec = created.get();
  } else {
    rec = t.List[static_cast<size_t>(t.FileCount)].get();
  }
  t.Headers = rec;
  rec->Record_Begin_Position = begin;
  return rec;
}

namespace {

}  // namespace

int32_t ExtractT2() {
  Engine &e = NIST;
  TypeState &t = e.Type(2);
  constexpr int kRows = 16384;
  e.Len_Field_Temporary = 16384;
  e.String_Grid_Internal2_Template_Number = 1;
  Type2FieldNameReload(e.String_Grid_Internal2_Template_Number);
  const int32_t begin = e.Position_In_Buffer;
  if (e.Position_In_Buffer >= e.Buffer_Length) {
    NISTErrorHandler("Error reading Type-2 record: position_in_buffer >= buffer_length");
    return 2;
  }
  std::unique_ptr<NistRecord> created;
  NistRecord *rec = nullptr;  // chosen at the record's length field
  int32_t status = 0;
  bool ended = false;
  // The length field read at once where LengthFieldAt takes it whole; the loop reads any other first field.
  FieldRead first{};
  int64_t firstLength = 0;
  if (TakeLengthField(2, first, firstLength)) {
    rec = ChooseRecordObject(2, begin, e.StringGridInternal2_Template, created);
    rec->Field_Grid.ClearValues(true);
    ReadLengthField(*rec, first, firstLength);
    ended = first.last;
  }
  while (!ended) {
    GetTagInfo(e.Tag_TF);
    if (e.Tag_TF.Tag_Record_Type != 2) {
      ended = true;
      status = 1;
      NISTErrorHandler("Error: Type-2 invalid message type = " + IntToStr(e.Tag_TF.Tag_Record_Type));
      break;
    }
    const FieldRead fr = ReadFieldValue();
    ended = fr.last;
    const int32_t f = e.Tag_TF.Tag_Field_Number;
    if (!rec) {
      if (f != 1) {
        // A record that does not begin with its length field: nothing is written anywhere.
        NISTErrorHandler("Error: Type-2 record invalid tag_tf = " + IntToStr(f));
        e.IDC_From_Currently_Read_Record.clear();
        return 4;
      }
      int64_t length = 0;
      if (LengthFieldAt(begin, 2, length) == LengthField::None) {
        e.IDC_From_Currently_Read_Record.clear();
        return kLengthFieldUnread;
      }
      rec = ChooseRecordObject(2, begin, e.StringGridInternal2_Template, created);
      rec->Field_Grid.ClearValues(true);
      ReadLengthField(*rec, fr, length);
    } else if (f > 1 && f < kRows) {
      SetField(rec->Field_Grid, f, fr);
    } else {
      // Includes a second length field, which would frame the record by a length no check reads.
      if (status != 4) NISTErrorHandler("Error: Type-2 record invalid tag_tf = " + IntToStr(f));
      status = 4;
    }
  }
  if (!rec) {
    e.IDC_From_Currently_Read_Record.clear();
    return status;
  }
  e.Position_In_Buffer = OffsetInBuffer(rec->Record_Begin_Position, rec->LEN_Value);
  rec->Record_End_Position = e.Position_In_Buffer;
  rec->IDC_Text = rec->Field_Grid.Value(2);
  e.IDC_From_Currently_Read_Record = rec->IDC_Text;
  rec->Field_Grid.Shrink();
  t.FileCount += 1;
  if (created) t.List.push_back(std::move(created));
  return status;
}

int32_t ExtractTagged(int n) {
  Engine &e = NIST;
  TypeState &t = e.Type(n);
  constexpr int kRows = 999;
  const std::string N = TypeText(n);
  e.Len_Field_Temporary = 16384;
  const int32_t begin = e.Position_In_Buffer;
  if (e.Position_In_Buffer >= e.Buffer_Length) {
    NISTErrorHandler("Error reading Type-" + N + " record: position_in_buffer >= buffer_length");
    return 2;
  }
  int32_t status = 0;
  std::unique_ptr<NistRecord> created;  // a new object, owned here until it is appended
  NistRecord *rec = nullptr;
  bool ended = false;

  // Closes the record at its length; the object joins the list.
  auto endSteps = [&](int32_t valueBegin) {
    rec->Record_End_Position = OffsetInBuffer(rec->Record_Begin_Position, rec->LEN_Value);
    e.Position_In_Buffer = rec->Record_End_Position;
    rec->Binary_Begin_Position = valueBegin;
    rec->Binary_End_Position = e.Position_In_Buffer;
    const int64_t size = int64_t{rec->Binary_End_Position} - rec->Binary_Begin_Position - 1;
    rec->Binary_Data_Size =
        static_cast<int32_t>(std::clamp<int64_t>(size, 0, std::max<int64_t>(0, e.Buffer_Length - valueBegin)));
    if (created) {
      created->Record_Bitmap = std::make_unique<Bitmap>();
      t.List.push_back(std::move(created));
    }
    t.FileCount += 1;
    ended = true;
  };

  // The length field read at once where LengthFieldAt takes it whole; the loop reads any other first field.
  FieldRead first{};
  int64_t firstLength = 0;
  if (TakeLengthField(n, first, firstLength)) {
    rec = ChooseRecordObject(n, begin, FieldDictionaryFor(n, 0), created);
    ReadLengthField(*rec, first, firstLength);
    if (first.last) {
      rec->Binary_Data_Pointer = nullptr;
      endSteps(first.begin);
    }
  }
  while (!ended) {
    GetTagInfo(e.Tag_TF);
    if (e.Tag_TF.Tag_Record_Type != n) {
      status = 1;
      NISTErrorHandler("Error: Type-" + N + " invalid message type = " + IntToStr(e.Tag_TF.Tag_Record_Type));
      break;
    }
    const int32_t f = e.Tag_TF.Tag_Field_Number;
    if (f == 999 && rec) {
      // The image data runs to the record's end: it is not scanned for separators.
      e.Position_Start_Word = e.Position_In_Buffer;
      rec->Binary_Data_Pointer = e.Buffer.data() + e.Position_In_Buffer;
      endSteps(e.Position_In_Buffer);
      continue;
    }
    const FieldRead fr = ReadFieldValue();
    if (f == 1 && !rec) {
      int64_t length = 0;
      if (LengthFieldAt(begin, n, length) == LengthField::None) {
        status = kLengthFieldUnread;
        break;
      }
      rec = ChooseRecordObject(n, begin, FieldDictionaryFor(n, 0), created);
      ReadLengthField(*rec, fr, length);
      if (fr.last) {
        rec->Binary_Data_Pointer = nullptr;
        endSteps(fr.begin);
      }
      continue;
    }
    if (!rec) {
      // A record that does not begin with its length field: nothing is written anywhere.
      status = 4;
      NISTErrorHandler("Error: Type-" + N + " record invalid tag_tf = " + IntToStr(f));
      break;
    }
    {
      // A second length field (f == 1) would frame the record by a length no check reads.
      if (f > 1 && f < kRows) {
        SetField(rec->Field_Grid, f, fr);
      } else {
        if (status != 4) NISTErrorHandler("Error: Type-" + N + " record invalid tag_tf = " + IntToStr(f));
        status = 4;
      }
      if (fr.last) {
        rec->Binary_Data_Pointer = nullptr;
        endSteps(fr.begin);
      }
    }
  }
  if (!rec) {
    e.IDC_From_Currently_Read_Record.clear();
    return status;
  }
  rec->Record_End_Position = e.Position_In_Buffer;
  rec->IDC_Text = rec->Field_Grid.Value(2);
  e.IDC_From_Currently_Read_Record = rec->IDC_Text;
  rec->Field_Grid.Shrink();  // the image texts are fields 6 to 11 (NamedText)
  if (created && t.Headers == created.get()) t.Headers = nullptr;  // the unfinished object is dropped
  return status;
}

bool HasReader(int recordType) {
  return (recordType >= 2 && recordType <= 22) || recordType == 98 || recordType == 99;
}

int32_t ExtractRecord(int recordType) {
  if (recordType == 2) return ExtractT2();
  if (recordType >= 3 && recordType <= 8) return ExtractFixedHeader(recordType);
  if (recordType == 9) return ExtractT9();
  return ExtractTagged(recordType);
}

std::string_view ContentItemFault(std::string_view item) {
  size_t us = std::string_view::npos;
  bool typeDigit = false, typeOther = false;
  for (size_t i = 0; i < item.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(item[i]);
    if (c == US) {
      if (us != std::string_view::npos) return "it has more than one US.";
      us = i;
    } else if (us == std::string_view::npos) {
      const bool digit = c >= '0' && c <= '9';
      typeDigit |= digit;
      typeOther |= !digit;
    }
  }
  if (us == std::string_view::npos) return "it has no US.";
  if (!typeDigit) return "it has no record type.";
  if (typeOther) return "its record type is not written in decimal digits alone.";
  if (us + 1 == item.size()) return "it has no IDC.";
  return "";
}

namespace {

// Digits at `pos` up to `stop` as a number (at most ten of them); -1 when there are none or others.
int64_t NumberAt(const uint8_t *b, int64_t &pos, int64_t end, uint8_t stop) {
  int64_t value = 0;
  int digits = 0;
  for (; pos < end && b[pos] != stop; ++pos, ++digits) {
    if (b[pos] < '0' || b[pos] > '9' || digits == 10) return -1;
    value = value * 10 + (b[pos] - '0');
  }
  return digits > 0 && pos < end ? value : -1;
}

// "T.F:" at `pos` with the record type `type` and the field number `field`; `pos` moves past the colon.
bool TagAt(const uint8_t *b, int64_t &pos, int64_t end, int64_t type, int64_t field) {
  return NumberAt(b, pos, end, '.') == type && ++pos < end && NumberAt(b, pos, end, ':') == field && ++pos <= end;
}

// A record of a type without a reader, written in the tagged form at the cursor ("23.001:" its length, GS,
// fields, FS as its last byte, inside the transaction): the cursor steps over it, and its IDC is field 2
// when that follows the length. Anything else leaves the cursor where it is.
void StepOverUnknownRecord(int32_t type) {
  Engine &e = NIST;
  const uint8_t *b = e.Buffer.data();
  const int64_t end = e.Buffer_Length, begin = e.Position_In_Buffer;
  int64_t pos = begin, length = 0;
  if (type < 0 || begin < 0 || LengthFieldAt(begin, type, length, &pos) != LengthField::Whole || b[pos] != GS) return;
  if (length <= pos - begin || length > end - begin || b[begin + length - 1] != FS) return;
  std::string idc;
  if (++pos < end && TagAt(b, pos, end, type, 2)) {
    while (pos < begin + length && b[pos] != GS && b[pos] != FS) idc += static_cast<char>(b[pos++]);
  }
  e.IDC_From_Currently_Read_Record = idc;
  e.Position_In_Buffer = static_cast<int32_t>(begin + length);
}

}  // namespace

std::string RecordPastEndMessage() {
  const Engine &e = NIST;
  if (e.ANSI_NIST_ITL_Version_Binary_Or_XML == 1 || e.Buffer_Length <= 0) return "";
  const T_T1 &h = e.T1Header;
  if (h.Cut_Short) {
    const int64_t present = int64_t{e.Buffer_Length} - h.Record_Begin_Position;
    // The length is known once its digits end with their separator.
    const bool lengthCut = h.LEN_End_Position == e.Buffer_Length && h.LEN_Begin_Position > 0 &&
                           e.Buffer[static_cast<size_t>(e.Buffer_Length) - 1] != GS &&
                           e.Buffer[static_cast<size_t>(e.Buffer_Length) - 1] != FS;
    const std::string how = lengthCut ? "the " + IntToStr(present) + " bytes present end inside its length field."
                            : h.LEN_Value > present ? "its length is " + IntToStr(h.LEN_Value) + " bytes, " +
                                                          IntToStr(present) + " of them are present."
                                                    : "the " + IntToStr(present) + " bytes present end before its FS.";
    return "Error: Type-1 record runs past the end of the NIST file: " + how;
  }
  return h.Stopped_Cut ? h.Read_Stopped : "";
}

LengthField LengthFieldAt(int64_t begin, int type, int64_t &length, int64_t *valueEnd, int64_t *valueBegin) {
  const Engine &e = NIST;
  const int64_t end = e.Buffer_Length;
  if (begin < 0 || begin > end || type < 0) return LengthField::None;
  if (begin == end) return LengthField::Cut;
  // The scans stop at the block's zero byte after the transaction, which is none of the bytes they take.
  const uint8_t *b = e.Buffer.data(), *p = b + begin, *const stop = b + end;
  auto ended = [&] { return p >= stop ? LengthField::Cut : LengthField::None; };
  // "T.": the type's digits, last first in `head`, then '.'.
  uint8_t head[12];
  int n = 0;
  head[n++] = '.';
  for (unsigned v = static_cast<unsigned>(type);; v /= 10) {
    head[n++] = static_cast<uint8_t>('0' + v % 10);
    if (v < 10) break;
  }
  while (n > 0) {
    if (*p != head[--n]) return ended();
    ++p;
  }
  // The field number: digits whose value is 1 (leading zeros allowed), then ':'.
  while (p < stop && *p == '0') ++p;
  if (*p != '1') return ended();  // at the end, the digits so far still make 0 or 1
  ++p;
  if (*p != ':') return ended();
  const uint8_t *const digits = ++p;
  constexpr int64_t kDigits = 10;  // a 32-bit count
  int64_t value = 0;
  for (; static_cast<uint8_t>(*p - '0') <= 9 && p - digits <= kDigits; ++p) value = value * 10 + (*p - '0');
  length = value;
  if (valueEnd) *valueEnd = p - b;
  if (valueBegin) *valueBegin = digits - b;
  if (p - digits > kDigits) return LengthField::None;
  if (p >= stop) return LengthField::Cut;
  if (p == digits || (*p != GS && *p != FS)) return LengthField::None;
  return LengthField::Whole;
}

namespace {

// The message naming the listed record of `type` (IDC `idc` in the content list) read from `begin`, when the read
// could not take it whole; "" otherwise. `cut`: the bytes end inside it, before its FS (its length, or the bytes
// present, say so). A record holding image data (n.999) must also end on its FS where its length says: there is
// no other way to find where the data ends. `made` is the object its reader made, if any; `failed` that the
// reader did not read it.
std::string UnreadRecordMessage(int type, const std::string &idc, int64_t begin, bool failed, const NistRecord *made,
                                bool &cut) {
  const Engine &e = NIST;
  const int64_t end = e.Buffer_Length;
  cut = false;
  if (begin < 0 || begin >= end) return "";  // a record the bytes lack: its reader says so
  const int64_t present = end - begin;
  auto named = [&] { return "Error: Type-" + TypeText(type) + " record with IDC = " + idc; };
  auto cutShort = [&](const std::string &how) {
    cut = true;
    return named() + " runs past the end of the NIST file: " + how;
  };
  auto lengthCut = [&] {
    return cutShort("the " + std::to_string(present) + " bytes present end inside its length field.");
  };
  auto pastEnd = [&](int64_t length) {
    return cutShort("its length is " + std::to_string(length) + " bytes, " + std::to_string(present) +
                    " of them are present.");
  };
  const bool reachedEnd = e.Position_In_Buffer >= end;
  if (type >= 3 && type <= 8) {
    if (!failed && !reachedEnd) return "";
    if (present < 4) return lengthCut();
    const uint8_t *p = e.Buffer.data() + begin;
    const int64_t length = (int64_t{p[0]} << 24) | (int64_t{p[1]} << 16) | (int64_t{p[2]} << 8) | p[3];
    return begin + length > end ? pastEnd(length) : "";
  }
  int64_t length = 0;
  switch (LengthFieldAt(begin, type, length)) {
    case LengthField::Cut: return lengthCut();
    case LengthField::None: return "";
    case LengthField::Whole: break;
  }
  if (begin + length > end && (failed || reachedEnd)) return pastEnd(length);
  if (made && made->Binary_Data_Pointer && !failed) {
    const int64_t last = begin + length - 1;
    if (last < made->Binary_Begin_Position || last >= end || e.Buffer[static_cast<size_t>(last)] != FS)
      return named() + " holds image data, but its length of " + std::to_string(length) +
             " bytes does not end on its FS.";
    return "";
  }
  const uint8_t *b = e.Buffer.data();
  if (failed && std::find(b + begin, b + end, FS) == b + end)
    return cutShort("the " + std::to_string(present) + " bytes present end before its FS.");
  return "";
}

// Whether the read cannot go by the length of a listed record its reader took whole. A record of Types 3 to 8
// whose length cannot hold its header has no header to read. A tagged record other than the last, without image
// data, must end where its fields end, on their FS: otherwise the next record would be looked for inside this one
// or the one after it. `made` is the object its reader made for it.
bool LengthUntrusted(int type, int64_t begin, const NistRecord &made, bool last) {
  const int64_t len = made.LEN_Value, fieldsEnd = NIST.Fields_End_Position;
  if (type >= 3 && type <= 8) return len < FixedLayoutFor(type).headerSize;
  return !last && !made.Binary_Data_Pointer && fieldsEnd > begin && fieldsEnd - begin != len;
}

// The message naming a record LengthUntrusted refuses.
std::string UntrustedLengthMessage(int type, std::string_view idc, int64_t begin, const NistRecord &made) {
  const std::string named = "Error: Type-" + TypeText(type) + " record with IDC = " + std::string(idc) +
                            " has a length of " + std::to_string(made.LEN_Value) + " bytes";
  if (type >= 3 && type <= 8)
    return named + ", which cannot hold its header of " + std::to_string(FixedLayoutFor(type).headerSize) + " bytes.";
  return named + ", but its FS ends it at " + std::to_string(NIST.Fields_End_Position - begin) + " bytes.";
}

// Whether a tagged record its reader took from `begin` is whole without building UnreadRecordMessage's message, as
// most are: one holding image data ends on its FS where its length says; another is followed by more bytes, past a
// separator, so they do not end inside its length field (only digits, '.' and ':' come before such an end).
bool PlainlyWhole(int type, int64_t begin, const NistRecord *made) {
  const Engine &e = NIST;
  const int64_t at = e.Position_In_Buffer;
  if (type >= 3 && type <= 8) return false;
  if (made && made->Binary_Data_Pointer) {
    // It ends on its FS where its length field says, after its data (as UnreadRecordMessage finds it). The reader
    // took the length by LengthFieldAt, whole since data follows it; one held as INT32_MAX runs past the bytes.
    if (begin < 0) return false;
    const int64_t last = begin + made->LEN_Value - 1;
    return last >= made->Binary_Begin_Position && last < e.Buffer_Length && e.Buffer[static_cast<size_t>(last)] == FS;
  }
  if (begin < 0 || at <= begin || at >= e.Buffer_Length) return false;
  const uint8_t before = e.Buffer[static_cast<size_t>(at) - 1];
  return before == GS || before == FS;
}

// A length field's value [begin, end) with the separator after it holds `length` in 1 to 10 decimal digits.
bool LengthValueHolds(int32_t begin, int32_t end, int64_t length) {
  const Engine &e = NIST;
  if (begin < 0 || end - 1 <= begin || end > e.Buffer_Length || end - 1 - begin > 10) return false;
  int64_t value = 0;
  for (int32_t i = begin; i < end - 1; ++i) {
    const uint8_t c = e.Buffer[static_cast<size_t>(i)];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value == length;
}

}  // namespace

void NISTDecode() {
  Engine &e = NIST;
  ClearNIST();
  // The Type-2 template names the fields of new records: the encoding's, whether or not a Type-2 record is read.
  e.String_Grid_Internal2_Template_Number = 1;
  Type2FieldNameReload(e.String_Grid_Internal2_Template_Number);
  std::string typeText;
  T_T1 &h = e.T1Header;
  if (ExtractT1() != 0) {
    h.Read_Stopped = e.NIST_Last_Error_Message;
    AllNISTHasChanged(0);
    return;
  }
  e.Type(1).Record = 1;
  // The Type-1 record is read to its FS; a length field that says otherwise, or that is no length, is reported,
  // and edits write the true length.
  if (int64_t stated = 0, length = int64_t{h.Record_End_Position} - h.Record_Begin_Position;
      h.LEN_End_Position > h.LEN_Begin_Position) {
    // Its first 1.001 field is the record's first field when no separator comes before its value.
    const auto *record = e.Buffer.data() + h.Record_Begin_Position;
    const size_t tagBytes = static_cast<size_t>(std::max(0, h.LEN_Begin_Position - h.Record_Begin_Position));
    const bool first = std::find_if(record, record + tagBytes, [](uint8_t c) { return c == GS || c == FS; }) ==
                       record + tagBytes;
    const bool readable = first && LengthFieldAt(h.Record_Begin_Position, 1, stated) == LengthField::Whole;
    if (!readable || stated != length) {
      h.LEN_Untrue = true;
      NISTErrorHandler(
          !first ? "Error: Type-1 record does not begin with its length field (1.001); its FS ends it at " +
                       std::to_string(length) + " bytes."
                 : "Error: Type-1 record has " +
                       (readable ? "a length of " + std::to_string(stated) + " bytes"
                                 : std::string("no length field that can be read (\"1.001:\" and 1 to 10 decimal "
                                               "digits)")) +
                       ", but its FS ends it at " + std::to_string(length) + " bytes.");
    }
    // A later 1.001 field that says otherwise frames nothing and goes unreported; edits write it true.
    for (const auto &[begin, end] : h.LEN_Other_Positions)
      h.LEN_Untrue = h.LEN_Untrue || !LengthValueHolds(begin, end, length);
  } else {
    h.LEN_Missing = "Error: Type-1 record has no length field (1.001); its FS ends it at " + std::to_string(length) +
                    " bytes.";
    NISTErrorHandler(h.LEN_Missing);
  }
  NistRecord *last = nullptr;  // the record read last, when it has an object
  // A complete walk reports a record cut short by the end of the transaction; it is read all the same.
  auto finish = [&] {
    // The last record ends past the FS its fields were read up to where its LEN falls short of that FS.
    if (last && e.Fields_End_Position > last->Record_End_Position) {
      h.Short_Last_Begin = last->Record_Begin_Position;
      h.Short_Last_LEN_Begin = last->LEN_Begin_Position;
      h.Short_Last_LEN_End = last->LEN_End_Position;
      last->Record_End_Position = e.Fields_End_Position;
    }
    const int32_t lastEnd = last ? last->Record_End_Position : 0;
    h.Listed_End_Position = std::min(std::max({e.Position_In_Buffer, h.Record_End_Position, lastEnd}), e.Buffer_Length);
    if (const std::string pastEnd = RecordPastEndMessage(); !pastEnd.empty()) NISTErrorHandler(pastEnd);
    AllNISTHasChanged(0);
  };
  const std::string &cnt = e.T1Header.CNT_Text;  // only the Type-1 reader sets it
  if (cnt.empty()) {
    finish();
    return;
  }
  // The bytes ended inside a record its reader took: it is named once the walk goes on, or at its end.
  bool endedInside = false;
  std::string_view listedIdc;
  // A record read whole: one of Types 3 to 8 joins the run of records placed by the lengths of those before them
  // alone; a tagged one, which ends on its FS where its length says, ends the run.
  // The last record read whole when it is of Types 3 to 8 or holds image data (type 0 otherwise): nothing but its
  // length says where it ends, since image data may hold an FS. Where the read stops or first finds other bytes than
  // the content list says right after it, it keeps its length.
  // `made`: the object its reader made (nullptr for a record stepped over).
  std::pair<int32_t, int32_t> lastUnconfirmed{0, -1};
  size_t runKept = 0;  // the records at the head of Unframed that already keep their length for a disagreement
  auto readWhole = [&](int t, const NistRecord *made) {
    lastUnconfirmed = {0, -1};
    if (!made) {
      h.Unframed.clear();
      runKept = 0;
      return true;
    }
    const auto place = static_cast<int32_t>(e.Type(t).List.size()) - 1;
    if (t >= 3 && t <= 8) {
      h.Unframed.emplace_back(t, place);
      lastUnconfirmed = {t, place};
    } else {
      h.Unframed.clear();
      runKept = 0;
      if (made->Binary_Data_Pointer) lastUnconfirmed = {t, place};
    }
    return true;
  };
  // The records whose length may have put what the read found where it stopped or first disagreed with the content
  // list: the run when `runInDoubt`, and the last record read whole when it is of Types 3 to 8 or holds image data.
  auto lengthsInDoubt = [&](bool runInDoubt) {
    std::vector<std::pair<int32_t, int32_t>> doubt;
    if (runInDoubt) doubt = h.Unframed;
    if (lastUnconfirmed.first != 0 && std::find(doubt.begin(), doubt.end(), lastUnconfirmed) == doubt.end())
      doubt.push_back(lastUnconfirmed);
    return doubt;
  };
  // A tagged record of type `t` that begins at `begin` with its length field, or one the bytes lack (those before it
  // end with them), lies where the lengths before it say: they are not in doubt.
  auto runInDoubtAt = [&](int t, int64_t begin) {
    int64_t stated = 0;
    return begin < e.Buffer_Length && ((t >= 3 && t <= 8) || LengthFieldAt(begin, t, stated) == LengthField::None);
  };
  // A record of type `t` from `begin` that the read goes on past, where the bytes disagree with the content list
  // (the record has another IDC; `notStepped`: an unknown type's record is not there): the records whose length
  // may have put other bytes there keep their length, as they would at a stop. A record already kept for an
  // earlier place keeps that place's reason; each record of a run is taken once. `found`: the IDC warning the read
  // gave there ("" for a record not there).
  auto noteDisagreement = [&](int t, int64_t begin, bool notStepped, const std::string &found) {
    const size_t before = h.Disagreed_Unframed.size();
    if (runKept < h.Unframed.size() && runInDoubtAt(t, begin)) {
      for (; runKept < h.Unframed.size(); ++runKept)
        h.Disagreed_Unframed.push_back({h.Unframed[runKept].first, h.Unframed[runKept].second, 0, 0, 0});
    }
    // One of Types 3 to 8 read last is the run's last record, kept with the run or on its own.
    const bool inRun = lastUnconfirmed.first >= 3 && lastUnconfirmed.first <= 8;
    if (lastUnconfirmed.first != 0 && !(inRun && runKept == h.Unframed.size()))
      h.Disagreed_Unframed.push_back({lastUnconfirmed.first, lastUnconfirmed.second, 0, 0, 0});
    if (h.Disagreed_Unframed.size() == before) return;
    const std::string missing = notStepped ? "Error: Type-" + typeText + " record with IDC = " +
                                                 std::string(listedIdc) + " is not where the content list places it."
                                           : std::string();
    const std::string &reason = notStepped ? missing : found;
    auto &blocks = h.Read_Disagreed;
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < reason.size()) {
      const size_t room = std::max(blocks.empty() ? size_t{256} : 2 * blocks.back().capacity(), reason.size());
      blocks.emplace_back().reserve(room);
    }
    std::string &block = blocks.back();
    const size_t reasonBegin = block.size();
    block += reason;
    for (size_t i = before; i < h.Disagreed_Unframed.size(); ++i) {
      h.Disagreed_Unframed[i].reasonBlock = blocks.size() - 1;
      h.Disagreed_Unframed[i].reasonBegin = reasonBegin;
      h.Disagreed_Unframed[i].reasonEnd = block.size();
    }
  };
  // `lastItem`: no item of the content list follows this one.
  auto dispatch = [&](bool lastItem) -> bool {
    if (endedInside) {
      NISTErrorHandler(h.Read_Stopped);
      return false;
    }
    int32_t r = 0;
    const int32_t t = ToInt32Def(typeText, -1);
    const int32_t begin = e.Position_In_Buffer;
    if (t != 1) e.IDC_From_Currently_Read_Record.clear();  // a reader that fails early read no IDC
    TypeState *read = nullptr;  // the state of a type other than 1 that has a reader
    size_t objects = 0;
    if (t == 1) {
      e.Type(1).Record = 1;
    } else if (HasReader(t)) {
      read = &e.Type(t);
      read->Record = 1;
      e.Fields_End_Position = 0;
      objects = read->List.size();
      r = ExtractRecord(t);
      last = r == 0 ? read->Headers : nullptr;
    } else {
      NISTErrorHandler("Error: Unknown Record Type (" + typeText + ") found in NIST file.");
      StepOverUnknownRecord(t);
      last = nullptr;
    }
    const NistRecord *made = read && read->List.size() > objects ? read->List.back().get() : nullptr;
    const bool untrusted = made && r == 0 && LengthUntrusted(t, begin, *made, lastItem);
    // A header or a length field that could not be read leaves no IDC to compare.
    const bool noHeader = (untrusted && t >= 3 && t <= 8) || r == kLengthFieldUnread;
    bool disagrees = false;  // the bytes here are not the record the content list names
    std::string found;       // the IDC warning
    if (t != 1 && !noHeader) {
      // Both IDCs as the numbers that reach the records (IdcNumber); the message shows them as written.
      if (IdcNumber(listedIdc) != IdcNumber(e.IDC_From_Currently_Read_Record)) {
        disagrees = true;
        found = IdcDisagreementMessage(typeText, e.IDC_From_Currently_Read_Record, &listedIdc);
        NISTErrorHandler(found);
      }
    }
    if (!read) {
      if (t == 1) return true;
      // An unknown type's record not stepped over: the bytes here are no record of the listed type.
      const bool notStepped = e.Position_In_Buffer == begin;
      if (disagrees || notStepped) noteDisagreement(t, begin, notStepped, found);
      return notStepped || readWhole(t, nullptr);  // stepped over: it ends on its FS
    }
    const auto &list = read->List;
    if (r == 0 && !untrusted && PlainlyWhole(t, begin, made)) {
      if (disagrees) noteDisagreement(t, begin, false, found);
      return readWhole(t, made);
    }
    const std::string listedText(listedIdc);  // the IDC as the content list writes it
    bool cut = false;
    // Bytes that end inside a tagged record are named as such, whatever its length.
    std::string unread = noHeader ? "" : UnreadRecordMessage(t, listedText, begin, r != 0, made, cut);
    if (unread.empty() && untrusted) unread = UntrustedLengthMessage(t, listedIdc, begin, *made);
    if (r == kLengthFieldUnread)
      unread = "Error: Type-" + TypeText(t) + " record with IDC = " + listedText +
               " has no length field that can be read (\"" + TypeText(t) + ".001:\" and 1 to 10 decimal digits).";
    if (unread.empty() && r == 0) {
      if (disagrees) noteDisagreement(t, begin, false, found);
      return readWhole(t, made);
    }
    h.Unframed = lengthsInDoubt(runInDoubtAt(t, begin));
    // The read stops in this record: edits of it are refused with the reason given here. (A listed record the
    // bytes lack is not there to edit.)
    if (begin < e.Buffer_Length) {
      h.Stopped_Type = t;
      h.Stopped_IDC = IdcNumber(listedIdc);
      h.Stopped_Index = made ? static_cast<int32_t>(list.size()) - 1 : -1;
      h.Stopped_Cut = cut;
    }
    if (unread.empty()) {
      NISTErrorHandler(UndecodedRecordMessage(typeText, listedText));
      h.Read_Stopped = e.NIST_Last_Error_Message;
      return false;
    }
    h.Read_Stopped = unread;
    if (cut && r == 0) {
      endedInside = true;
      return true;
    }
    NISTErrorHandler(unread);
    return false;
  };
  // The items are separated by RS (one RS may end the list); each is a record type and an IDC, one US between.
  std::string_view items(cnt);
  if (static_cast<uint8_t>(items.back()) == RS) items.remove_suffix(1);
  for (size_t start = 0, number = 1;; ++number) {
    const size_t rs = items.find(static_cast<char>(RS), start);
    const bool lastItem = rs == std::string_view::npos;
    const std::string_view item = items.substr(start, lastItem ? std::string_view::npos : rs - start);
    const std::string_view fault = ContentItemFault(item);
    if (!fault.empty()) {
      // The read stops at the item: the records read before it stand, no record after it is looked for.
      if (!endedInside) {
        h.Read_Stopped = "Error: item " + IntToStr(static_cast<int64_t>(number)) +
                         " of the Type-1 record File content (CNT) field is no record type and IDC: ";
        h.Read_Stopped += fault;
        h.Unframed = lengthsInDoubt(false);  // no record was looked for
      }
      NISTErrorHandler(h.Read_Stopped);
      AllNISTHasChanged(0);
      return;
    }
    const size_t us = item.find(static_cast<char>(US));
    typeText.clear();
    for (const char c : item.substr(0, us))
      if (c >= '0' && c <= '9') typeText += c;
    listedIdc = item.substr(us + 1);
    if (!dispatch(lastItem)) {
      AllNISTHasChanged(0);  // a stopped read ends as a whole one does: what it made stands for the next edit
      return;
    }
    if (lastItem) break;
    start = rs + 1;
  }
  finish();
}

}  // namespace corvane
