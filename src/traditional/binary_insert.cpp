// Image data from a file or from memory: the width and height probed from the data's header, then the bytes
// handed unchanged to the writer of the record's type.
#include <array>
#include <string>

#include "content_list.h"
#include "edit_rules.h"
#include "image_probe.h"
#include "platform.h"
#include "tagged_writers.h"
#include "splice.h"
#include "writers.h"
#include "xml_edit.h"

namespace corvane {

namespace {

// The compression a file's extension names.
struct FileCompression {
  const char *name;
  int32_t code;
};

FileCompression CompressionOfExtension(const std::string &ext) {
  struct Entry {
    const char *ext;
    FileCompression compression;
  };
  static constexpr Entry kExtensions[] = {
      {".wsq", {"WSQ20", 1}}, {".jpg", {"JPEGB", 2}}, {".jpeg", {"JPEGB", 2}},
      {".jp2", {"JP2", 4}},   {".png", {"PNG", 6}},
  };
  for (const Entry &e : kExtensions)
    if (ext == e.ext) return e.compression;
  return {"NONE", 0};
}

// Width and height after probing: a failed WSQ or JPEG 2000 read gives 0 and 0, a failed JPEG or PNG read
// keeps the caller's values.
void ProbeSize(Compression probe, const uint8_t *data, int32_t size, int32_t &width, int32_t &height) {
  std::optional<ImageSize> found;
  const size_t n = static_cast<size_t>(size);
  switch (probe) {
    case Compression::None:
    case Compression::Unknown: return;
    case Compression::Wsq:
      found = ProbeWsqSize(data, n);
      if (!found) found = ImageSize{0, 0};
      break;
    case Compression::Jpeg2000:
      found = ProbeJpeg2000Size(data, n);
      if (!found) found = ImageSize{0, 0};
      break;
    case Compression::Jpeg: found = ProbeJpegSize(data, n); break;
    case Compression::Png: found = ProbePngSize(data, n); break;
  }
  if (!found) return;
  width = found->width;
  height = found->height;
}

// The held transaction in either encoding; reports when there is none.
bool Loaded() {
  return NIST.ANSI_NIST_ITL_Version_Binary_Or_XML == 1 ? XmlTransactionLoaded() : TransactionLoaded();
}

}  // namespace

bool RefusedAsNoImageData(int recordType, int32_t idc, const uint8_t *data, int32_t size) {
  if (data && size > 0) return false;
  const std::string n = IntToStr(recordType);
  NISTErrorHandler("Error: no image data given for the Type-" + n + " record with IDC (Image Designation Character) = " +
                   IntToStr(idc) + "; the record is kept as it is (DeleteRecord removes a record).\nUnable to Insert Type" +
                   n + " Record");
  return true;
}

// Both encodings share these two operations up to the writer: the XML editor's binary writers take the
// bytes once their width and height are settled.
int32_t InsertRecordBinaryFieldFromFile(int32_t recordType, int32_t idc, const char *fileNameArg) {
  Engine &e = NIST;
  if (!Loaded()) return 0;
  e.NIST_Last_Error_Message = "OK. No error";
  const std::string fileName = fileNameArg ? fileNameArg : "";
  // Each file that gives no image data is refused with its own reason.
  if (fileName.empty()) {
    NISTErrorHandler("Error: no file name was given. Unable to read file.");
    return 0;
  }
  ByteBlock bytes;
  switch (ReadWholeFile(fileName, bytes, 1)) {
    case FileReadStatus::Ok: break;
    case FileReadStatus::NotFound:
      NISTErrorHandler("Error: file not found. Unable to read file:\n" + fileName);
      return 0;
    case FileReadStatus::Folder:
      NISTErrorHandler("Error: file is a folder. Unable to read file:\n" + fileName);
      return 0;
    case FileReadStatus::NotAccessible:
      NISTErrorHandler("Error: file not accessible. Unable to read file:\n" + fileName);
      return 0;
  }
  if (bytes.size() <= 1) {
    NISTErrorHandler("Error: file is empty. Unable to read file:\n" + fileName);
    return 0;
  }
  const int32_t size = static_cast<int32_t>(bytes.size() - 1);  // below 2 GiB: larger files are refused
  bytes[static_cast<size_t>(size)] = 0;
  const FileCompression c = CompressionOfExtension(LowerExtension(fileName));
  return InsertRecordBinaryFieldFromMemory(recordType, idc, bytes.data(), size, c.name, c.code, 0, 0);
}

int32_t InsertRecordBinaryFieldFromMemory(int32_t recordType, int32_t idc, const uint8_t *data, int32_t size,
                                          const char *compressionName, int32_t compressionCode, int32_t width,
                                          int32_t height) {
  Engine &e = NIST;
  if (!Loaded()) return 0;
  e.NIST_Last_Error_Message = "OK. No error";
  if (ImageSizeRefused(data, size)) return 0;

  Compression probe = Compression::None;
  if (!data) {
    compressionCode = 0;
    width = 0;
    height = 0;
    size = 0;
  } else if (!CheckImageCompression(recordType, compressionName, compressionCode, probe)) {
    return 0;
  } else if (recordType == 5 || recordType == 6 || recordType == 8) {
    // Bi-level records keep the caller's size: their data carries no header to read it from.
  } else if (e.Corvane_Try_To_Decode_Binary_Field != 1) {
    width = 0;
    height = 0;
  } else {
    ProbeSize(probe, data, size, width, height);
  }
  if (!CheckImageSources(recordType, compressionCode, width, height)) return 0;

  // Each writer makes its type's record objects anew when it writes. A minutiae record takes no image data
  // (without data, a new empty one is made).
  const bool refused = recordType == 1 || recordType == 2 || recordType == 18 || recordType == 98 ||
                       (recordType == 9 && data != nullptr);
  if (refused) {
    NISTErrorHandler("Error: Type-" + IntToStr(recordType) + " cannot contain binary data field");
    return 0;
  }
  if (e.ANSI_NIST_ITL_Version_Binary_Or_XML == 1 && TypeSlot(recordType) >= 0)
    return WriteXmlBinaryRecord(recordType, idc, data, size, compressionName, compressionCode, width, height);
  if (idc != -1 && (RefusedAsUnread(recordType, idc) || RefusedAsPlacedByLength(recordType, idc))) return 0;  // -1: new
  if (recordType >= 3 && recordType <= 8)
    return InsertFixedHeaderRecordBinaryFieldFromMemory(recordType, idc, data, size, compressionCode, width, height);
  if (recordType == 9) return InsertType9RecordBinaryFieldFromMemory(idc, data, size, compressionName, width, height);
  if (TaggedImageType(recordType))
    return InsertTaggedRecordBinaryFieldFromMemory(recordType, idc, data, size, compressionName, width, height);
  NISTErrorHandler("Error: Type-" + IntToStr(recordType) + " record is not supported");
  return 0;
}

}  // namespace corvane
