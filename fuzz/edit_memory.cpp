// Reads arbitrary bytes as a transaction, in either encoding, and edits it: a text field of every record, a new
// record of a few types, image data in place of a record, and the deletion of a record. After every edit the
// bytes read back and the whole-record texts are walked; nothing may read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane.h"

namespace {

constexpr int32_t kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};
volatile uint32_t sink;

void WalkAll() {
  const int32_t size = ReadSizeOfNISTByteArray();
  const uint8_t *bytes = ReadNISTByteArray();
  uint32_t sum = 0;
  for (int32_t i = 0; bytes && i < size; ++i) sum += bytes[i];
  for (int32_t type : kTypes) {
    if (CheckIfRecordTypeExists(type) != 1) continue;
    const int32_t count = type == 1 ? 1 : ReadNumberOfRecords(type);
    for (int32_t i = 1; i <= count; ++i) {
      const int32_t idc = type == 1 ? 0 : ReadIDCofRecord(type, i);
      if (const char *text = ReadRecordExportedTxtFields(type, idc)) sum += static_cast<uint8_t>(text[0]);
    }
  }
  sink = sink + sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SetCorvaneErrorReportMode(0);
  if (size < 4 || size > 0x7FFFFFFF) return 0;
  // The last bytes also choose the edits, so that sample transactions serve as they are.
  const uint8_t field = data[size - 1], type = data[size - 2], idcPick = data[size - 3], value = data[size - 4];
  if (ReadNISTFromMemory(data, static_cast<int32_t>(size)) != 1) return 0;
  const std::string text(value % 40, static_cast<char>('A' + value % 26));
  const int32_t t = kTypes[type % std::size(kTypes)];
  const int32_t idc = CheckIfRecordTypeExists(t) == 1 && t != 1 ? ReadIDCofRecord(t, 1 + idcPick % 4) : -1;

  InsertRecordTxtField(t, idc, field % 2 ? -1 : 1 + field * 4, field % 2 ? "NAM" : "", text.c_str());
  WalkAll();
  InsertRecordTxtField(2, -1, 3 + field, "", text.c_str());
  InsertRecordTxtField(18, -1, 5, "", text.c_str());
  WalkAll();
  const std::vector<uint8_t> image(data, data + (size < 64 ? size : 64));
  InsertRecordBinaryFieldFromMemory(t, idc, image.data(), static_cast<int32_t>(image.size()), "NONE", 0, 8, 8);
  WalkAll();
  if (idc >= 0) DeleteRecord(t, idc);
  DeleteRecord(2, ReadIDCofRecord(2, 1));
  WalkAll();
  return 0;
}
