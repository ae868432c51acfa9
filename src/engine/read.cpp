// Reading entry points and the record-type queries.
#include <pugixml.hpp>

#include <cstring>
#include <new>

#include "engine.h"
#include "platform.h"

namespace corvane {

namespace {

constexpr const char *kNotNistData = "Error: file does not contain valid NIST data.";

bool LooksLikeXml(const uint8_t *data, int32_t size) {
  static const char kSignature[] = {'<', '?', 'x', 'm', 'l'};
  for (int32_t i = 0; i < 5 && i < size; ++i)
    if (data[i] == static_cast<uint8_t>(kSignature[i])) return true;
  return false;
}

// Parses XML bytes without DTDs, entity expansion or external loading.
int32_t ReadXml(const uint8_t *data, size_t size) {
  auto doc = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result parsed =
      doc->load_buffer(data, size, pugi::parse_default | pugi::parse_comments, pugi::encoding_utf8);
  if (!parsed || !doc->document_element()) {
    NISTErrorHandler(kNotNistData);
    return 0;
  }
  // The XML encoding is read by a later version of the reader; nothing held is changed.
  NISTErrorHandler("Error: XML transactions cannot be read by this version of the library.");
  return 0;
}

}  // namespace

int32_t ReadNISTFromMemory(const uint8_t *data, int32_t size) {
  StartEngine();
  Engine &e = NIST;
  if (!data || size < 1) {
    NISTErrorHandler(kNotNistData);
    return 0;
  }
  if (LooksLikeXml(data, size)) return ReadXml(data, static_cast<size_t>(size));
  if (size >= 3 && data[0] == '1' && data[1] == '.' && data[2] == '0') {
    // The new block is built before the old one goes: a host may pass the library's own bytes back in.
    std::vector<uint8_t> block;
    try {
      block.resize(static_cast<size_t>(size) + 1);
    } catch (const std::bad_alloc &) {
      NISTErrorHandler("Error: malloc for buffer failed");
      return 0;
    }
    std::memcpy(block.data(), data, static_cast<size_t>(size));
    block[static_cast<size_t>(size)] = 0;
    e.ANSI_NIST_ITL_Version_Binary_Or_XML = 0;
    AllNISTHasChanged(1);
    e.Buffer.swap(block);
    e.Buffer_Length = size;
    NISTDecode();
    return 1;
  }
  NISTErrorHandler(kNotNistData);
  return 0;
}

int32_t ReadNISTFromFile(const char *fileName) {
  StartEngine();
  const std::string name = fileName ? fileName : "";
  std::vector<uint8_t> bytes;
  switch (ReadWholeFile(name, bytes)) {
    case FileReadStatus::NotFound:
      NISTErrorHandler("Error: file not found. Unable to read file:\n" + name);
      return 0;
    case FileReadStatus::NotAccessible:
      NISTErrorHandler("Error: file not accessible. Unable to read file:\n" + name);
      return 0;
    case FileReadStatus::Ok:
      break;
  }
  if (LowerExtension(name) == ".xml") return ReadXml(bytes.data(), bytes.size());
  return ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
}

int32_t CheckIfRecordTypeExists(int32_t recordType) {
  if (!TransactionLoaded()) return 0;
  NIST.NIST_Last_Error_Message = "OK. No error";
  return TypeSlot(recordType) >= 0 ? NIST.Type(recordType).Record : 0;
}

int32_t ReadNumberOfRecords(int32_t recordType) {
  if (!TransactionLoaded()) return 0;
  NIST.NIST_Last_Error_Message = "OK. No error";
  if (CheckIfRecordTypeExists(recordType) == 0) {
    NISTErrorHandler(RecordTypeNotFoundMessage(recordType));
    return 0;
  }
  if (recordType == 1) return NIST.Type(1).Record;
  return static_cast<int32_t>(NIST.Type(recordType).List.size());
}

int32_t ReadIDCofRecord(int32_t recordType, int32_t recordIndex) {
  if (!TransactionLoaded()) return -1;
  NIST.NIST_Last_Error_Message = "OK. No error";
  if (CheckIfRecordTypeExists(recordType) == 0) {
    NISTErrorHandler(RecordTypeNotFoundMessage(recordType));
    return -1;
  }
  if (recordType == 1) return -1;
  const auto &list = NIST.Type(recordType).List;
  const int64_t i = int64_t{recordIndex} - 1;
  if (i < 0 || i >= static_cast<int64_t>(list.size())) return -1;
  return ToInt32Def(list[static_cast<size_t>(i)]->IDC_Text, -1);
}

}  // namespace corvane
