// The transaction as a folder of plain files, written through the folder's descriptor so that no entry
// planted in the folder can redirect a write.
#include "export_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine.h"
#include "image_probe.h"
#include "field_readers.h"
#include "platform.h"
#include "record_export.h"

namespace corvane {

namespace {

// The field holding a record type's compression (0: the type's data file is always ".bin"), and whether
// the type has a data file at all.
struct ExportKind {
  int compressionField;
  bool dataFile;
};

ExportKind KindOf(int recordType) {
  switch (recordType) {
    case 1:
    case 2:
    case 9: return {0, false};
    case 3:
    case 4: return {8, true};
    case 7: return {9, true};
    case 10:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 19:
    case 20: return {11, true};
    default: return {0, true};
  }
}

const char *ExtensionOf(const char *compression) {
  return FileExtensionOf(compression ? CompressionOfKey(DrawnFieldText(compression)) : Compression::Unknown);
}

void ReportWriteFailure(const std::string &kind, const std::string &path, const std::string &why) {
  NISTErrorHandler("String could not be written. Details: " + kind + ": " + path + ": " + why);
}

// Creates or replaces the regular file `name` in the folder open as `dir` and writes `size` bytes to it.
// A symbolic link is not followed and any other non-regular entry is left alone.
void WriteFileIn(int dir, const std::string &folder, const std::string &name, const void *data, size_t size) {
  const std::string path = folder + "/" + name;
  // Non-blocking, so that a FIFO planted under the name cannot stall the export.
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    ReportWriteFailure("create error", path, std::strerror(errno));
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    ReportWriteFailure("create error", path, "not a regular file");
    return;
  }
  if (::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    ReportWriteFailure("create error", path, std::strerror(err));
    return;
  }
  const auto *p = static_cast<const uint8_t *>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ReportWriteFailure("write error", path, std::strerror(err));
      return;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ReportWriteFailure("write error", path, std::strerror(errno));
}

std::string Prefix(int recordType, int32_t idc) { return "type" + IntToStr(recordType) + "_" + IntToStr(idc); }

void ExportRecord(int dir, const std::string &folder, int recordType, int32_t idc) {
  const int32_t textSize = ReadSizeOfRecordExportedTxtFields(recordType, idc);
  if (textSize > 0) {
    if (const char *text = ReadRecordExportedTxtFields(recordType, idc))
      WriteFileIn(dir, folder, Prefix(recordType, idc) + ".txt", text, static_cast<size_t>(textSize));
  }
  const ExportKind kind = KindOf(recordType);
  if (!kind.dataFile) return;
  const char *ext = kind.compressionField == 0
                        ? ".bin"
                        : ExtensionOf(ReadRecordTxtField(recordType, idc, kind.compressionField, ""));
  const int32_t dataSize = ReadSizeOfRecordBinaryField(recordType, idc);
  const uint8_t *data = ReadRecordBinaryField(recordType, idc);
  if (data && dataSize >= 0) WriteFileIn(dir, folder, Prefix(recordType, idc) + ext, data, static_cast<size_t>(dataSize));
}

}  // namespace

void ExportAndSaveNISTFile(const std::string &folderName) {
  if (!TransactionLoaded()) return;
  if (!ForceDirectories(folderName)) {
    NISTErrorHandler("Error: cannot create \n" + folderName + "\n directory.");
    return;
  }
  const int dir = ::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    NISTErrorHandler("Error: cannot create \n" + folderName + "\n directory.");
    return;
  }
  for (const int type : kRecordTypes) {
    if (CheckIfRecordTypeExists(type) == 0) continue;
    if (type == 1) {
      const int32_t size = ReadSizeOfRecordExportedTxtFields(1, 0);
      if (size > 0) {
        if (const char *text = ReadRecordExportedTxtFields(1, 0))
          WriteFileIn(dir, folderName, "type1.txt", text, static_cast<size_t>(size));
      }
      continue;
    }
    const int32_t count = ReadNumberOfRecords(type);
    for (int32_t i = 1; i <= count; ++i) ExportRecord(dir, folderName, type, ReadIDCofRecord(type, i));
  }
  ::close(dir);
}

}  // namespace corvane
