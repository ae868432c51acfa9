#include "tagged_writers.h"

#include <algorithm>
#include <array>
#include <string>

#include "content_list.h"
#include "dictionary.h"
#include "platform.h"
#include "splice.h"
#include "text_record_writer.h"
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

// "N.002:" and the IDC, as every new or rebuilt record of these types begins after its length.
std::string IdcField(int type, int64_t idc) { return FieldTag(type, 2) + IdcText(idc); }

}  // namespace

bool HasTaggedImageWriter(int recordType) { return ParamsFor(recordType).skeletonLast != 0; }

int32_t InsertTaggedTxtFieldWithoutBinaryField(int type, int32_t idc, int32_t fieldNumber, const char *fieldName,
                                               const char *value) {
  // No pixel-scale aliases here: a name is a mnemonic of the type's table.
  const TextRecordRules rules{type, kRows, 3, FieldDictionaryFor(type, 0).get()};
  return WriteTextRecordField(rules, idc, fieldNumber, fieldName, value);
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
  const TextRecordRules rules{type, kRows, 3, nullptr};
  const int n = CheckedField(rules, rec->Field_Grid.Dictionary(), 3, fieldNumber, fieldName, ParamsFor(type).pixelScaleAliases);
  if (n < 0) return 0;
  // A record without image data ends with a text field, whose FS that writer keeps.
  if (!rec->Binary_Data_Pointer) return InsertTaggedTxtFieldWithoutBinaryField(type, idc, n, fieldNameArg, valueArg);
  if (ValueHoldsSeparators(value, type)) return 0;
  return SpliceRecordField(*rec, n, value, GS) ? 1 : 0;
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
  const int64_t writtenIdc = plan.listed ? idc : plan.newIdc;  // a new record's, from the content list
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
  if (!plan.listed) {
    if (!AddContentListEntry(out, plan)) return 0;
    out.Text(text);
    if (data) out.Text(std::string_view(reinterpret_cast<const char *>(data), static_cast<size_t>(size)));
    out.Byte(FS);
    return AddRecord(out, type, plan) ? plan.newIdc : 0;
  }
  {
    const NistRecord *rec = FindRecordByIDC(type, idc);
    if (!rec) return -1;  // listed, but the transaction lacks the record
    const int64_t begin = rec->Record_Begin_Position;
    const int64_t end = std::min<int64_t>(rec->Record_End_Position, e.Buffer_Length);
    if (begin <= 0 || begin >= end) {
      NISTErrorHandler(kPositionsDoNotFit);
      return 0;
    }
    out.Old(0, begin);
    out.Text(text);
    if (data) out.Text(std::string_view(reinterpret_cast<const char *>(data), static_cast<size_t>(size)));
    out.Byte(FS);
    out.Old(end, e.Buffer_Length);
  }
  return ReplaceTransactionRemaking(out, type) ? idc : 0;
}

}  // namespace corvane
