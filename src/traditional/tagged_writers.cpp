#include "tagged_writers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "content_list.h"
#include "dictionary.h"
#include "platform.h"
#include "splice.h"
#include "writers.h"

namespace corvane {

namespace {

constexpr int kRows = 999;  // field tables: rows 0 to 998; field 999 is the image data

struct TaggedType {
  int recordType;
  bool pixelScaleAliases;  // "HPS" and "VPS" name fields 9 and 10 of existing records
  int skeletonLast;        // last field of the record written without image data: 12 or 5; 0 for no writer
  int defaultField;        // the one field of a new record made for image data that is not given
};

constexpr std::array<TaggedType, 15> kTaggedTypes = {{
    {10, true, 12, 994},
    {11, false, 5, 994},
    {12, false, 5, 994},
    {13, true, 12, 994},
    {14, true, 5, 994},
    {15, true, 5, 994},
    {16, true, 12, 994},
    {17, true, 5, 994},
    {18, false, 0, 3},
    {19, true, 5, 994},
    {20, true, 5, 994},
    {21, false, 5, 994},
    {22, false, 5, 994},
    {98, false, 0, 3},
    {99, false, 5, 3},
}};

const TaggedType &ParamsFor(int recordType) {
  for (const TaggedType &t : kTaggedTypes)
    if (t.recordType == recordType) return t;
  return kTaggedTypes[4];  // unreachable: the wrappers name only the types of the table
}

std::string NameNotFound(int type, const std::string &name) {
  const std::string n = IntToStr(type);
  return "Error: Type-" + n + " record with name " + name + " was not found in NIST file.\nUnable to Insert Type" + n +
         " Record";
}

std::string InvalidNumber(int type, int32_t fieldNumber) {
  const std::string n = IntToStr(type);
  return "Error: Type-" + n + " record with supplied record_field_number " + IntToStr(fieldNumber) +
         " number is invalid.\nUnable to Insert Type" + n + " Record";
}

// The field a request names: its number, or the first row whose mnemonic equals the name; nothing after
// reporting an unknown name. The range is checked by the caller.
std::optional<int> ResolveField(int type, const FieldDictionary *dict, int32_t fieldNumber, const std::string &name,
                                bool aliases) {
  if (fieldNumber != -1) return fieldNumber;
  int row = -1;
  if (dict) {
    for (int r = 0; r < dict->Rows() && row < 0; ++r)
      if (dict->code[static_cast<size_t>(r)] == name) row = r;
  }
  if (row < 0 && aliases) {
    if (name == "HPS") row = 9;
    else if (name == "VPS") row = 10;
  }
  if (row < 0) {
    NISTErrorHandler(NameNotFound(type, name));
    return std::nullopt;
  }
  return row;
}

bool InRange(int type, int field, int32_t fieldNumber) {
  if (field >= 3 && field < kRows) return true;
  NISTErrorHandler(InvalidNumber(type, fieldNumber));
  return false;
}

// Replaces field n of an existing record by splice.
int32_t SpliceExisting(const NistRecord &rec, int type, int n, std::string_view value, uint8_t separator) {
  const FieldTable &grid = rec.Field_Grid;
  FieldSpan span{rec.LEN_Begin_Position, rec.LEN_End_Position, rec.LEN_Value, grid.BeginPosition(n), grid.EndPosition(n)};
  std::string text;
  if (span.begin == span.end) {
    span.begin = span.end - 1;
    text = static_cast<char>(GS);
    text += FieldTag(type, n);
  }
  text += value;
  BlockBuilder out;
  return SpliceField(out, span, text, separator) && ReplaceTransaction(out) ? 1 : 0;
}

// "N.002:" and the IDC, as every new or rebuilt record of these types begins after its length.
std::string IdcField(int type, int64_t idc) { return FieldTag(type, 2) + IdcText(idc); }

}  // namespace

bool HasTaggedImageWriter(int recordType) { return ParamsFor(recordType).skeletonLast != 0; }

int32_t InsertTaggedTxtFieldWithoutBinaryField(int type, int32_t idc, int32_t fieldNumber, const char *fieldNameArg,
                                               const char *valueArg) {
  if (!TransactionLoaded()) return 0;
  Engine &e = NIST;
  e.NIST_Last_Error_Message = "OK. No error";
  const std::string fieldName = fieldNameArg ? fieldNameArg : "";
  const std::string_view value = valueArg ? valueArg : "";
  // The record and the field are checked before the content list is touched.
  const ContentListPlan plan = PlanNewRecord(type, idc);
  if (plan.listed) {
    const NistRecord *rec = FindRecordByIDC(type, idc);
    if (!rec) return 0;
    const std::optional<int> n = ResolveField(type, rec->Field_Grid.Dictionary(), fieldNumber, fieldName, false);
    if (!n || !InRange(type, *n, fieldNumber) || ValueHoldsSeparators(value, type)) return 0;
    const uint8_t separator = rec->Field_Grid.EndPosition(*n) == rec->Field_Grid.EndPosition(kRows - 1) ? FS : GS;
    return SpliceExisting(*rec, type, *n, value, separator) ? idc : 0;
  }
  if (plan.refused) return 0;
  const std::optional<int> n = ResolveField(type, FieldDictionaryFor(type, 0).get(), fieldNumber, fieldName, false);
  if (!n || !InRange(type, *n, fieldNumber) || ValueHoldsSeparators(value, type)) return 0;
  BlockBuilder out;
  if (!AddContentListEntry(out, type, plan)) return 0;
  std::string body(1, static_cast<char>(GS));
  body += IdcField(type, plan.newIdc);
  body += static_cast<char>(GS);
  body += FieldTag(type, *n);
  body += value;
  body += static_cast<char>(FS);
  const std::string head = FieldTag(type, 1);
  out.Own(head + std::to_string(LengthCountingItself(static_cast<int64_t>(head.size() + body.size()))) + body);
  e.Type(type).Binary_Has_Changed = 1;
  return ReplaceTransaction(out) ? plan.newIdc : 0;
}

int32_t InsertTaggedTxtField(int type, int32_t idc, int32_t fieldNumber, const char *fieldNameArg,
                             const char *valueArg) {
  if (!TransactionLoaded()) return 0;
  NIST.NIST_Last_Error_Message = "OK. No error";
  if (idc == -1) return InsertTaggedTxtFieldWithoutBinaryField(type, -1, fieldNumber, fieldNameArg, valueArg);
  const NistRecord *rec = FindRecordByIDC(type, idc);
  if (!rec) return 0;
  const std::string fieldName = fieldNameArg ? fieldNameArg : "";
  const std::string_view value = valueArg ? valueArg : "";
  const std::optional<int> n =
      ResolveField(type, rec->Field_Grid.Dictionary(), fieldNumber, fieldName, ParamsFor(type).pixelScaleAliases);
  if (!n || !InRange(type, *n, fieldNumber)) return 0;
  // A record without image data ends with a text field, whose FS that writer keeps.
  if (!rec->Binary_Data_Pointer) return InsertTaggedTxtFieldWithoutBinaryField(type, idc, *n, fieldNameArg, valueArg);
  if (ValueHoldsSeparators(value, type)) return 0;
  return SpliceExisting(*rec, type, *n, value, GS);
}

int32_t InsertTaggedRecordBinaryFieldFromMemory(int type, int32_t idc, const uint8_t *data, int32_t size,
                                                const char *compressionArg, int32_t hll, int32_t vll) {
  if (!TransactionLoaded()) return 0;
  Engine &e = NIST;
  e.NIST_Last_Error_Message = "OK. No error";
  const TaggedType &params = ParamsFor(type);
  if (!data) size = 0;
  if (idc == -1 && !data) return InsertTaggedTxtFieldWithoutBinaryField(type, -1, params.defaultField, "", "");
  if (params.skeletonLast == 0) return 1;  // no image-data record of this type: nothing is written
  const std::string_view compression = compressionArg ? compressionArg : "";
  if (size < 0) {
    NISTErrorHandler("Error: malloc for buffer_new failed");
    return 0;
  }
  if (ValueHoldsSeparators(compression, type)) return 0;

  const ContentListPlan plan = PlanNewRecord(type, idc);
  if (plan.refused) return 0;
  const int64_t writtenIdc = plan.listed ? idc : plan.newIdc;
  // The record after its length: fields 2 to 12 and the 999 tag, or the type's skeleton without data.
  const int last = data ? 12 : params.skeletonLast;
  std::string body = IdcField(type, writtenIdc);
  for (int f = 3; f <= last; ++f) {
    body += static_cast<char>(GS);
    body += FieldTag(type, f);
    if (f == 6 && last == 12) body += std::to_string(hll);
    if (f == 7 && last == 12) body += std::to_string(vll);
    if (f == 11 && last == 12) body += compression;
  }
  if (data) {
    body += static_cast<char>(GS);
    body += FieldTag(type, 999);
  }
  const std::string head = FieldTag(type, 1);
  const int64_t length = LengthCountingItself(static_cast<int64_t>(head.size() + 1 + body.size() + 1) + size);
  const std::string text = head + std::to_string(length) + static_cast<char>(GS) + body;

  BlockBuilder out;
  if (plan.listed) {
    const NistRecord *rec = FindRecordByIDC(type, idc);
    if (!rec) return -1;  // listed, but the transaction lacks the record
    const int64_t begin = rec->Record_Begin_Position;
    const int64_t end = std::min<int64_t>(rec->Record_End_Position, e.Buffer_Length);
    if (begin <= 0 || begin >= end) {
      NISTErrorHandler("Error: the record's field positions do not fit the transaction.");
      return 0;
    }
    out.Old(0, begin);
    out.Text(text);
    if (data) out.Text(std::string_view(reinterpret_cast<const char *>(data), static_cast<size_t>(size)));
    out.Byte(FS);
    out.Old(end, e.Buffer_Length);
  } else {
    if (!AddContentListEntry(out, type, plan)) return 0;
    out.Text(text);
    if (data) out.Text(std::string_view(reinterpret_cast<const char *>(data), static_cast<size_t>(size)));
    out.Byte(FS);
  }
  e.Type(type).Binary_Has_Changed = 1;
  return ReplaceTransaction(out) ? static_cast<int32_t>(writtenIdc) : 0;
}

}  // namespace corvane
