#include "tagged_writers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content_list.h"
#include "dictionary.h"
#include "edit_rules.h"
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

// "N.002:" and the IDC, as every new record of these types begins after its length.
std::string IdcField(int type, int64_t idc) { return FieldTag(type, 2) + IdcText(idc); }

// The field number of a field as written ("14.013:..."), or -1 when its tag is no number.
int TagNumber(std::string_view field) {
  const size_t dot = field.find('.'), colon = field.find(':');
  if (dot == std::string_view::npos || colon == std::string_view::npos || colon <= dot + 1 || colon > dot + 10)
    return -1;
  const std::string_view digits = field.substr(dot + 1, colon - dot - 1);
  return DigitsOnly(digits) ? ToInt32Def(digits, -1) : -1;
}

// The text fields of a record after its length field, each as written (tag and value, no separator), in the
// record's order; the image data is no text field. Nullopt when the record's positions do not fit the
// transaction.
std::optional<std::vector<std::string_view>> HeldFields(const NistRecord &rec) {
  const Engine &e = NIST;
  const int64_t begin = rec.Record_Begin_Position;
  const int64_t end = std::min<int64_t>(rec.Record_End_Position, e.Buffer_Length);
  const int64_t from = rec.LEN_End_Position;
  if (begin < 0 || from <= begin || from > end) return std::nullopt;
  const uint8_t *b = e.Buffer.data();
  std::vector<std::string_view> fields;
  if (b[from - 1] != GS) return fields;  // the length field ends the record
  int64_t to = end;
  if (rec.Binary_Data_Pointer) {
    // The fields end with the GS before the image data's tag.
    const int64_t data = rec.Binary_Begin_Position;
    if (data < from || data > end) return std::nullopt;
    to = from;
    for (int64_t p = data; p > from; --p)
      if (b[p - 1] == GS) {
        to = p;
        break;
      }
  }
  auto view = [b](int64_t from, int64_t to) {
    return std::string_view(reinterpret_cast<const char *>(b) + from, static_cast<size_t>(to - from));
  };
  // The record ends at its first FS, as the reader takes it.
  const auto *fs = static_cast<const uint8_t *>(std::memchr(b + from, FS, static_cast<size_t>(to - from)));
  const int64_t stop = fs ? fs - b : to;
  int64_t start = from;
  while (const auto *gs = static_cast<const uint8_t *>(std::memchr(b + start, GS, static_cast<size_t>(stop - start)))) {
    fields.push_back(view(start, gs - b));
    start = gs - b + 1;
  }
  if (fs || start < to) fields.push_back(view(start, stop));
  return fields;
}

// A field the image call writes, with the call's value; field 0 where the type has no such field.
struct FromCall {
  int field;
  std::string_view value;
  bool held = field == 0;  // in the record, or nothing to write
};
using CallFields = std::array<FromCall, 3>;

// The fields the image call writes in the type: its line lengths and compression. Types 11, 12, 21, 22 and 99
// have none (their fields 6, 7 and 11 mean other things): their records hold the data alone.
CallFields FieldsFromCall(BlockBuilder &out, int type, int32_t hll, int32_t vll, std::string_view compression) {
  const int h = NamedTextField(type, RecordText::HLL), v = NamedTextField(type, RecordText::VLL);
  return {{{h, h ? out.Keep(std::to_string(hll)) : ""},
           {v, v ? out.Keep(std::to_string(vll)) : ""},
           {NamedTextField(type, RecordText::Compression_Algorithm), compression}}};
}

// The call's field numbered `number`, or nil.
FromCall *Given(CallFields &fields, int number) {
  if (number <= 0) return nullptr;
  for (FromCall &c : fields)
    if (c.field == number) return &c;
  return nullptr;
}

// The record's text after its length field for new image data, as pieces for `out` (the held fields referred to
// in place, so that a large field is copied once, into the new transaction): the fields the call writes, in place
// where the record holds them and else in field order; every other field as written and where it stands; then the
// image data's tag.
std::vector<std::string_view> BodyKeepingFields(BlockBuilder &out, int type, const std::vector<std::string_view> &held,
                                                int32_t hll, int32_t vll, std::string_view compression) {
  CallFields fromCall = FieldsFromCall(out, type, hll, vll, compression);
  for (const std::string_view field : held)
    if (FromCall *c = Given(fromCall, TagNumber(field))) c->held = true;
  static constexpr char kGs = static_cast<char>(GS);
  std::vector<std::string_view> body;
  auto add = [&](std::string_view tag, std::string_view value) {
    if (!body.empty()) body.emplace_back(&kGs, 1);
    body.push_back(tag);
    if (!value.empty()) body.push_back(value);
  };
  auto addAbsentBelow = [&](int number) {
    for (FromCall &c : fromCall)
      if (!c.held && c.field < number) {
        add(out.Keep(FieldTag(type, c.field)), c.value);
        c.held = true;
      }
  };
  for (const std::string_view field : held) {
    const int number = TagNumber(field);
    if (number >= 0) addAbsentBelow(number);
    if (const FromCall *given = Given(fromCall, number))
      add(field.substr(0, field.find(':') + 1), given->value);
    else
      add(field, "");
  }
  addAbsentBelow(999);
  add(out.Keep(FieldTag(type, 999)), "");
  return body;
}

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
  if (!CheckDrawnFieldValue(type, n, value) || ValueHoldsSeparators(value, type)) return 0;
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
  // The compression text is written only where the type holds it.
  if (NamedTextField(type, RecordText::Compression_Algorithm) != 0 && ValueHoldsSeparators(compression, type))
    return 0;

  const ContentListPlan plan = PlanNewRecord(type, idc);
  if (plan.refused) return 0;
  const NistRecord *rec = nullptr;
  BlockBuilder out;
  std::vector<std::string_view> body;  // the record after its length
  if (plan.listed) {
    rec = FindRecordByIDC(type, idc);
    if (!rec) return -1;  // listed, but the transaction lacks the record
    if (RefusedAsNoImageData(type, idc, data, size)) return 0;
    const auto held = HeldFields(*rec);
    if (!held) {
      NISTErrorHandler(kPositionsDoNotFit);
      return 0;
    }
    body = BodyKeepingFields(out, type, *held, hll, vll, compression);
  } else {
    // Fields 2 to 12 and the 999 tag, or the type's skeleton without data; the fields the call writes carry its
    // values, and a type without them gets none of its fields 6, 7 and 11 from it.
    const int last = data ? 12 : params.skeletonLast;
    CallFields fromCall = FieldsFromCall(out, type, hll, vll, compression);
    std::string fields = IdcField(type, plan.newIdc);
    for (int f = 3; f <= last; ++f) {
      const FromCall *given = Given(fromCall, f);
      if (!given && (f == 6 || f == 7 || f == 11)) continue;
      fields += static_cast<char>(GS);
      fields += FieldTag(type, f);
      if (given) fields += given->value;
    }
    if (data) {
      fields += static_cast<char>(GS);
      fields += FieldTag(type, 999);
    }
    body.push_back(out.Keep(std::move(fields)));
  }
  int64_t bodySize = 0;
  for (const std::string_view piece : body) bodySize += static_cast<int64_t>(piece.size());
  const std::string head = FieldTag(type, 1);
  const int64_t length = LengthCountingItself(static_cast<int64_t>(head.size()) + 1 + bodySize + 1 + size);
  const std::string_view lengthText = out.Keep(head + std::to_string(length) + static_cast<char>(GS));
  auto addRecordText = [&] {
    out.Text(lengthText);
    for (const std::string_view piece : body) out.Text(piece);
  };

  if (!plan.listed) {
    if (!AddContentListEntry(out, plan)) return 0;
    addRecordText();
    if (data) out.Text(std::string_view(reinterpret_cast<const char *>(data), static_cast<size_t>(size)));
    out.Byte(FS);
    return AddRecord(out, type, plan) ? plan.newIdc : 0;
  }
  // The record replaced in its place.
  const int64_t begin = rec->Record_Begin_Position;
  const int64_t end = std::min<int64_t>(rec->Record_End_Position, e.Buffer_Length);
  if (begin <= 0 || begin >= end) {
    NISTErrorHandler(kPositionsDoNotFit);
    return 0;
  }
  out.Old(0, begin);
  addRecordText();
  out.Text(std::string_view(reinterpret_cast<const char *>(data), static_cast<size_t>(size)));
  out.Byte(FS);
  out.Old(end, e.Buffer_Length);
  return ReplaceTransactionRemaking(out, type) ? idc : 0;
}

}  // namespace corvane
