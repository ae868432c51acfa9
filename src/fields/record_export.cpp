#include "record_export.h"

#include "engine.h"
#include "platform.h"

namespace corvane {

namespace {

// Entry checks shared by the four readers; false after reporting.
bool EntryChecks(int32_t recordType) {
  if (!TransactionLoaded()) return false;
  NIST.NIST_Last_Error_Message = "OK. No error";
  if (CheckIfRecordTypeExists(recordType) == 0) {
    NISTErrorHandler(RecordTypeNotFoundMessage(recordType));
    return false;
  }
  return true;
}

// The image record that a Type-9 record describes: the Type-4, else Type-13, else Type-14 record that the
// readers reach by the Type-9 record's own IDC.
const NistRecord *LinkedImageRecord(const NistRecord &minutiae) {
  const int32_t idc = IdcNumber(minutiae.IDC_Text);
  for (int type : {4, 13, 14})
    if (const NistRecord *image = HeldRecordByIDC(type, idc)) return image;
  return nullptr;
}

}  // namespace

const char *ReadRecordExportedTxtFields(int32_t recordType, int32_t idc) {
  Engine &e = NIST;
  if (!EntryChecks(recordType)) return nullptr;
  e.String_For_Writing.clear();
  e.Exported_Txt_Fields_Field_Size = 0;
  if (recordType == 1) {
    e.StringGridInternal1.ExportLines(e.String_For_Writing);
  } else {
    const NistRecord *rec = FindRecordByIDC(recordType, idc);
    if (!rec) return nullptr;
    rec->Field_Grid.ExportLines(e.String_For_Writing);
  }
  e.Exported_Txt_Fields_Field_Size = static_cast<int32_t>(e.String_For_Writing.size());
  return e.String_For_Writing.c_str();
}

int32_t ReadSizeOfRecordExportedTxtFields(int32_t recordType, int32_t idc) {
  if (!EntryChecks(recordType)) return 0;
  ReadRecordExportedTxtFields(recordType, idc);
  return NIST.Exported_Txt_Fields_Field_Size;
}

const uint8_t *ReadRecordBinaryField(int32_t recordType, int32_t idc) {
  Engine &e = NIST;
  if (!EntryChecks(recordType)) return nullptr;
  if (recordType == e.Record_Type_Number_Read_Record_Binary_Field && idc == e.IDC_Read_Record_Binary_Field) {
    if (!e.Binary_Field && !e.Binary_Field_Error_Message.empty()) e.NIST_Last_Error_Message = e.Binary_Field_Error_Message;
    return e.Binary_Field;
  }
  // The lookup names a record only once its answer is made: a call that fails part way (short of memory, in the
  // record index it builds) leaves none, and the next call looks again as a fresh process does.
  e.Record_Type_Number_Read_Record_Binary_Field = -1;
  e.IDC_Read_Record_Binary_Field = -1;
  e.Binary_Field = nullptr;
  e.Binary_Field_Size = 0;
  e.Binary_Field_Error_Message.clear();
  if (recordType != 1 && recordType != 2) {
    const NistRecord *rec = FindRecordByIDC(recordType, idc);
    if (rec && recordType == 9) {
      rec = LinkedImageRecord(*rec);
      if (!rec)
        NISTErrorHandler("Error: Type-9 record with supplied IDC (Image Designation Character) = " + IntToStr(idc) +
                         " number was not found in NIST file.\nUnable to Read Type-9 Record");
    }
    if (!rec) {
      e.Binary_Field_Error_Message = e.NIST_Last_Error_Message;
    } else {
      e.Binary_Field = rec->Binary_Data_Pointer;
      e.Binary_Field_Size = rec->Binary_Data_Pointer ? rec->Binary_Data_Size : 0;
    }
  }
  e.Record_Type_Number_Read_Record_Binary_Field = recordType;
  e.IDC_Read_Record_Binary_Field = idc;
  return e.Binary_Field;
}

int32_t ReadSizeOfRecordBinaryField(int32_t recordType, int32_t idc) {
  Engine &e = NIST;
  if (!EntryChecks(recordType)) return 0;
  ReadRecordBinaryField(recordType, idc);  // the lookup of another record starts empty there
  return e.Binary_Field_Size;
}

}  // namespace corvane
