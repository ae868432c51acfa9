// A new transaction, and the transaction as a file or as a byte block.
#include <cstring>
#include <ctime>

#include "platform.h"
#include "splice.h"
#include "writers.h"
#include "xml_edit.h"

namespace corvane {

namespace {

constexpr const char *kInvalidFileName = "Error: invalid filename for file saving.";

std::string TodayUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &utc);
  return text;
}

// The Type-1 record of a new transaction, dated today (UTC): three-digit tags (97 bytes) or two-digit tags (87
// bytes).
std::string NewType1Record(bool twoDigit) {
  auto tag = [&](int f) { return FieldTag(1, f, twoDigit); };
  const std::string len = twoDigit ? "87" : "97";
  std::string r = tag(1) + len + char(GS) + tag(2) + "0300" + char(GS) + tag(3) + "1" + char(US) + "0" + char(GS) +
                  tag(4) + char(GS) + tag(5) + TodayUtc() + char(GS) + tag(7) + char(GS) + tag(8) + char(GS) + tag(9) +
                  char(GS) + tag(11) + "19.69" + char(GS) + tag(12) + "19.69" + char(FS);
  return r;
}

}  // namespace

int32_t CreateNewNISTFile() {
  Engine &e = NIST;
  // The encoding chosen before the engine started outlives the start, which sets the traditional one; such
  // a first call makes the traditional transaction as well, as reads expect one to be held.
  const int32_t mode = e.ANSI_NIST_ITL_Version_Binary_Or_XML;
  const bool started = e.NIST_Initialized;
  if (mode == 1 && started) return CreateNewNISTFileXML();
  // A first call that fails keeps the XML choice made before it, which the start set aside: the next call makes
  // the XML transaction, as this one would have.
  struct KeepChoice {
    Engine &e;
    const int32_t mode;
    bool made = false;
    ~KeepChoice() {
      if (!made && mode == 1) e.ANSI_NIST_ITL_Version_Binary_Or_XML = 1;
    }
  } choice{e, mode};
  StartEngine();
  // The whole record is made before the held transaction is replaced, which stays if anything fails.
  std::string record = NewType1Record(TwoDigitType1Tags());
  ByteBlock block;
  try {
    block = TakeSpareBlock(record.size() + 1, false);  // both blocks keep their room
  } catch (const std::bad_alloc &) {
    NISTErrorHandler("Error: malloc for buffer failed");
    return 0;
  }
  std::memcpy(block.data(), record.data(), record.size());
  e.NIST_Last_Error_Message = "OK. No error";
  AdoptBlock(std::move(block), static_cast<int32_t>(record.size()), true);
  e.New_NIST_File_String.swap(record);
  if (mode == 1) {
    e.ANSI_NIST_ITL_Version_Binary_Or_XML = 1;
    choice.made = CreateNewNISTFileXML() == 1;
    return choice.made ? 1 : 0;
  }
  choice.made = true;
  return 1;
}

namespace {

// The bytes of the held transaction in its encoding; nullptr after reporting that none is held.
const uint8_t *HeldBytes(size_t &size) {
  Engine &e = NIST;
  if (e.ANSI_NIST_ITL_Version_Binary_Or_XML == 1) {
    const uint8_t *xml = XmlTransactionBytes();
    if (xml) size = static_cast<size_t>(e.Buffer_Length_XML);
    return xml;
  }
  if (!TransactionLoaded()) return nullptr;
  size = static_cast<size_t>(e.Buffer_Length);
  return e.Buffer.data();
}

}  // namespace

int32_t WriteNISTToFile(const char *fileNameArg) {
  Engine &e = NIST;
  size_t size = 0;
  const uint8_t *bytes = HeldBytes(size);
  if (!bytes) return 0;
  e.NIST_Last_Error_Message = "OK. No error";
  const std::string fileName = fileNameArg ? fileNameArg : "";
  const size_t slash = fileName.find_last_of('/');
  if (slash == std::string::npos) {
    NISTErrorHandler(kInvalidFileName);
    return 0;
  }
  if (!ForceDirectories(fileName.substr(0, slash + 1))) {
    NISTErrorHandler(std::string(kInvalidFileName) + "\nthe folder cannot be created");
    return 0;
  }
  // The earlier file at that path stays whole unless the new one is complete.
  std::string reason;
  if (!ReplaceFile(fileName, bytes, size, reason)) {
    NISTErrorHandler(std::string(kInvalidFileName) + "\n" + reason);
    return 0;
  }
  return 1;
}

const uint8_t *ReadNISTByteArray() {
  size_t size = 0;
  const uint8_t *bytes = HeldBytes(size);
  if (bytes) NIST.NIST_Last_Error_Message = "OK. No error";
  return bytes;
}

int32_t ReadSizeOfNISTByteArray() {
  size_t size = 0;
  if (!HeldBytes(size)) return 0;
  NIST.NIST_Last_Error_Message = "OK. No error";
  return static_cast<int32_t>(size);  // both encodings hold below 2 GiB
}

}  // namespace corvane
