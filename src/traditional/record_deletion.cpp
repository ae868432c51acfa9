// Record deletion: the record's bytes cut out of the transaction, its content-list entry removed and the
// Type-1 count and length brought up to date, in one new block.
#include <algorithm>
#include <limits>

#include "content_list.h"
#include "platform.h"
#include "splice.h"
#include "writers.h"
#include "xml_edit.h"

namespace corvane {

namespace {

constexpr char kUS = static_cast<char>(US), kRS = static_cast<char>(RS);

struct ContentListCut {
  bool met = false;
  ListText rebuilt;  // entries separated by RS, without a final one
  int32_t remaining = 0, largestIdc = 0;  // the type's entries left, and their largest IDC
};

// The content list without the entry that the record at `place` in its type's list was read from (whatever
// IDC it gives), the Type-1 count one lower. Entries keep their IDCs as written; entries of unknown types are
// reported and kept as they stand.
ContentListCut CutEntry(int recordType, int32_t place) {
  ContentListCut cut;
  const std::string &cnt = NIST.T1Header.CNT_Text;
  auto append = [&](std::string_view text) {
    if (!cut.rebuilt.text.empty()) cut.rebuilt.text += kRS;
    cut.rebuilt.text += text;
  };
  ForEachContentEntry(cnt, [&](const ContentEntry &entry) {
    const std::string &typeDigits = entry.typeDigits;
    const int64_t type = entry.type;
    if (entry.readType == recordType && entry.place == place) {
      cut.met = true;
    } else if (type == 1) {
      const int64_t others = std::max<int64_t>(0, ItemNumber(entry.idcDigits) - 1);
      append(typeDigits + kUS + std::to_string(others));
    } else if (ListedType(type)) {
      // Another record's entry: an IDC of other bytes than digits stays as written.
      append(typeDigits + kUS + std::string(entry.IdcText()));
      if (type == recordType && !entry.IdcText().empty()) {
        cut.remaining += 1;
        cut.largestIdc = std::max(cut.largestIdc, entry.Idc());
      }
    } else {
      NISTErrorHandler("Error: Unknown Record Type (" + typeDigits + ") found in NIST file.");
      append(entry.text);
    }
    return true;
  });
  return cut;
}

}  // namespace

int32_t DeleteRecord(int32_t recordType, int32_t idc) {
  Engine &e = NIST;
  if (e.ANSI_NIST_ITL_Version_Binary_Or_XML == 1) return DeleteRecordXML(recordType, idc);
  if (!TransactionLoaded()) return 0;
  e.NIST_Last_Error_Message = "OK. No error";
  // A transaction cut short, or read only in part, gives no positions to cut at.
  if (RefusedAsIncomplete()) return 0;
  if (CheckIfRecordTypeExists(recordType) == 0) {
    NISTErrorHandler(RecordTypeNotFoundMessage(recordType));
    return 0;
  }
  if (recordType == 1) {
    NISTErrorHandler("Error: the Type-1 record cannot be deleted.");
    return 0;
  }
  // The record the readers reach by the IDC, and the entry it was read from. Without such a record: -1 when an
  // entry gives the IDC (a record listed but not there), else 0.
  const NistRecord *rec = FindRecordByIDC(recordType, idc);
  if (!rec) {
    bool listed = false;
    ForEachContentEntry(NIST.T1Header.CNT_Text, [&](const ContentEntry &entry) {
      listed = entry.type == recordType && entry.Idc() == idc && entry.Whole();
      return !listed;
    });
    return listed ? -1 : 0;
  }
  // A record whose length may take in the records after it would take them away with it.
  if (RefusedAsPlacedByLength(*rec)) return 0;
  const ContentListCut cut = CutEntry(recordType, RecordPlaceByIDC(recordType, idc));
  if (!cut.met) {
    NISTErrorHandler(RecordIdcNotFoundMessage(recordType, idc));
    return 0;
  }

  // The record's bytes, a truncated record's only as far as the transaction goes; they lie after 1.003.
  const int64_t recBegin = rec->Record_Begin_Position;
  const int64_t recEnd = std::min<int64_t>(rec->Record_End_Position, e.Buffer_Length);
  FieldSpan span{};
  uint8_t separator = GS;
  if (!ContentListSpan(span, separator)) return 0;
  if (span.end > recBegin || recBegin >= recEnd) {
    NISTErrorHandler(kPositionsDoNotFit);
    return 0;
  }
  BlockBuilder out;
  if (!SpliceField(out, span, cut.rebuilt.text, separator, recBegin)) return 0;
  out.Old(recEnd, e.Buffer_Length);
  if (!ReplaceTransactionRemaking(out, recordType)) return 0;
  // The type's count and largest IDC, as the content list now gives them.
  TypeState &now = e.Type(recordType);
  now.Number_Of_Records = cut.remaining;
  now.Largest_IDC = cut.largestIdc;
  return 1;
}

}  // namespace corvane
