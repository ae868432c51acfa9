// The text-field insertion dispatcher: one writer per record type, the named entry points as thin wrappers.
#include <array>

#include "content_list.h"
#include "edit_rules.h"
#include "platform.h"
#include "tagged_writers.h"
#include "splice.h"
#include "writers.h"
#include "xml_edit.h"

namespace corvane {

namespace {

using Writer = int32_t (*)(int32_t idc, int32_t fieldNumber, const char *fieldName, const char *value);

int32_t WriteType1(int32_t, int32_t fieldNumber, const char *fieldName, const char *value) {
  return InsertRecord1TxtField(fieldNumber, fieldName, value);
}

struct TypeWriter {
  int recordType;
  bool mayBeAbsent;  // the writer creates the type's records
  Writer writer;
};

constexpr std::array<TypeWriter, kTypeCount> kWriters = {{
    {1, false, WriteType1},
    {2, true, InsertRecord2TxtField},
    {3, false, InsertRecord3TxtField},
    {4, false, InsertRecord4TxtField},
    {5, false, InsertRecord5TxtField},
    {6, false, InsertRecord6TxtField},
    {7, false, InsertRecord7TxtField},
    {8, false, InsertRecord8TxtField},
    {9, true, InsertRecord9TxtField},
    {10, false, InsertRecord10TxtField},
    {11, false, InsertRecord11TxtField},
    {12, false, InsertRecord12TxtField},
    {13, false, InsertRecord13TxtField},
    {14, false, InsertRecord14TxtField},
    {15, false, InsertRecord15TxtField},
    {16, false, InsertRecord16TxtField},
    {17, false, InsertRecord17TxtField},
    {18, true, InsertRecord18TxtField},
    {19, false, InsertRecord19TxtField},
    {20, false, InsertRecord20TxtField},
    {21, false, InsertRecord21TxtField},
    {22, false, InsertRecord22TxtField},
    {98, true, InsertRecord98TxtField},
    {99, false, InsertRecord99TxtField},
}};

}  // namespace

int32_t InsertRecordTxtField(int32_t recordType, int32_t idc, int32_t fieldNumber, const char *fieldName,
                             const char *value) {
  Engine &e = NIST;
  if (e.ANSI_NIST_ITL_Version_Binary_Or_XML == 1) return InsertRecordTxtFieldXML(recordType, idc, fieldNumber, fieldName, value);
  if (!TransactionLoaded()) return 0;
  e.NIST_Last_Error_Message = "OK. No error";
  // A Type-1 record that could not be read is there all the same: the read's reason says why.
  if (recordType == 1 && e.Type(1).Record == 0 && !e.T1Header.Read_Stopped.empty()) {
    NISTErrorHandler(e.T1Header.Read_Stopped);
    return 0;
  }
  const int slot = TypeSlot(recordType);
  const TypeWriter *w = slot >= 0 ? &kWriters[static_cast<size_t>(slot)] : nullptr;
  // The type's first record is made by IDC -1 for the types whose writer makes records, by any IDC for Type 2
  // (under the next free one), and for Type 9 by the IDC of an image record (the writer refuses another IDC).
  const bool makesRecord = idc == -1 ? w && w->mayBeAbsent : recordType == 2 || recordType == 9;
  if (!CheckTextEditType(recordType, makesRecord)) return 0;
  // IDC -1 asks for a new record, except in Types 3 to 8, whose text edits only reach records.
  const bool fixedHeader = recordType >= 3 && recordType <= 8;
  if ((idc != -1 || fixedHeader) && RefusedAsUnread(recordType, idc)) return 0;
  const ChangeMark mark(e.Type(recordType).Txt_Has_Changed);
  return w->writer(idc, fieldNumber, fieldName, value);
}

}  // namespace corvane
