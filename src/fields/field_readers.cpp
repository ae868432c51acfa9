#include "field_readers.h"

#include <optional>
#include <string>

#include "engine.h"
#include "platform.h"
#include "xml_edit_tables.h"

namespace corvane {

namespace {

struct ReaderKind {
  int column;           // FieldTable column answered
  bool byName;          // FieldNumber -1 looks the field up by mnemonic
  bool fgpAliases;      // "FGP1" ... "FGP6" on Types 3 to 6
};

constexpr ReaderKind kValue{FieldTable::kValueCol, true, true};
constexpr ReaderKind kValueSize{FieldTable::kValueCol, true, false};
constexpr ReaderKind kName{FieldTable::kCodeCol, false, false};
constexpr ReaderKind kNameSize{FieldTable::kCodeCol, true, false};
constexpr ReaderKind kDescription{FieldTable::kDescriptionCol, true, false};

bool HasPixelScaleAliases(int n) { return n == 10 || (n >= 13 && n <= 17) || n == 19 || n == 20; }

// The name is `mnemonic` (upper case), with `anyCase` in any case of ASCII letters.
bool NamedAs(std::string_view name, std::string_view mnemonic, bool anyCase) {
  return anyCase ? SameUpperAscii(name, mnemonic) : name == mnemonic;
}

// Runs the shared steps; the answer text, or nothing after the failure has been reported. The text is
// valid until the transaction changes.
std::optional<std::string_view> LookUpField(const ReaderKind &kind, int32_t n, int32_t idc, int32_t fieldNumber,
                                       const char *fieldNameArg) {
  if (!TransactionLoaded()) return std::nullopt;
  NIST.NIST_Last_Error_Message = "OK. No error";
  if (CheckIfRecordTypeExists(n) == 0) {
    NISTErrorHandler(RecordTypeNotFoundMessage(n));
    return std::nullopt;
  }
  const FieldTable *table = &NIST.StringGridInternal1;
  const NistRecord *rec = nullptr;
  if (n != 1) {
    rec = FindRecordByIDC(n, idc);
    if (!rec) return std::nullopt;
    table = &rec->Field_Grid;
  }
  const int rows = table->RowCount();
  int row = -1;
  if (kind.byName && fieldNumber == -1) {
    const std::string_view fieldName = fieldNameArg ? fieldNameArg : "";
    // XML takes a name as its edits do, in any case of ASCII letters; the traditional encoding exactly.
    const bool anyCase = NIST.ANSI_NIST_ITL_Version_Binary_Or_XML == 1;
    const FieldDictionary *dict = table->Dictionary();
    row = dict ? dict->FindName(fieldName, anyCase) : -1;
    if (row < 0 && kind.fgpAliases && rec && n >= 3 && n <= 6 && fieldName.size() == 4 &&
        fieldName.compare(0, 3, "FGP") == 0 && fieldName[3] >= '1' && fieldName[3] <= '6') {
      return FGPText(*rec, fieldName[3] - '0');
    }
    if (row < 0 && HasPixelScaleAliases(n)) {
      if (NamedAs(fieldName, "HPS", anyCase)) row = 9;
      else if (NamedAs(fieldName, "VPS", anyCase)) row = 10;
    }
    // A name the XML editors take for a field that the dictionary lists under another ("CGA" for "GCA").
    if (row < 0 && anyCase)
      if (const int field = XmlFieldNamed(n, fieldName); field > 0 && field < rows) row = field;
    if (row < 0) {
      const std::string N = IntToStr(n);
      NISTErrorHandler("Error: Type-" + N + " record with name " + std::string(fieldName) +
                       " was not found in NIST file.\nUnable to Read Type-" + N + " Record");
      return std::nullopt;
    }
  } else if (fieldNumber >= 1 && fieldNumber < rows) {
    row = fieldNumber;
  } else {
    NISTErrorHandler("Error: Type-" + IntToStr(n) + " record field number " + IntToStr(fieldNumber) +
                     " is invalid.\nUnable to Read Type-" + IntToStr(n) + " Record");
    return std::nullopt;
  }
  return table->Cell(kind.column, row);
}

const char *HandOver(std::optional<std::string_view> answer) {
  if (!answer) return nullptr;
  NIST.Result_Text.assign(*answer);
  return NIST.Result_Text.c_str();
}

int32_t SizeOf(const std::optional<std::string_view> &answer) {
  return answer ? static_cast<int32_t>(answer->size()) : 0;
}

}  // namespace

const char *ReadRecordTxtField(int32_t recordType, int32_t idc, int32_t fieldNumber, const char *fieldName) {
  return HandOver(LookUpField(kValue, recordType, idc, fieldNumber, fieldName));
}

int32_t ReadSizeOfRecordTxtField(int32_t recordType, int32_t idc, int32_t fieldNumber, const char *fieldName) {
  return SizeOf(LookUpField(kValueSize, recordType, idc, fieldNumber, fieldName));
}

const char *ReadRecordTxtFieldName(int32_t recordType, int32_t idc, int32_t fieldNumber) {
  return HandOver(LookUpField(kName, recordType, idc, fieldNumber, nullptr));
}

int32_t ReadSizeOfRecordTxtFieldName(int32_t recordType, int32_t idc, int32_t fieldNumber, const char *fieldName) {
  return SizeOf(LookUpField(kNameSize, recordType, idc, fieldNumber, fieldName));
}

const char *ReadRecordTxtFieldDescription(int32_t recordType, int32_t idc, int32_t fieldNumber,
                                          const char *fieldName) {
  return HandOver(LookUpField(kDescription, recordType, idc, fieldNumber, fieldName));
}

int32_t ReadSizeOfRecordTxtFieldDescription(int32_t recordType, int32_t idc, int32_t fieldNumber,
                                            const char *fieldName) {
  return SizeOf(LookUpField(kDescription, recordType, idc, fieldNumber, fieldName));
}

}  // namespace corvane
