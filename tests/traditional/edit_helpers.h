// Calls, messages and fixtures shared by the editing tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"
#include "traditional/byte_walk.h"

namespace nisttest {

inline int32_t Insert(int type, int idc, int number, const std::string &name, const std::string &value) {
  return InsertRecordTxtField(type, idc, number, name.c_str(), value.c_str());
}

// A field's value copied at once: the library's text is valid only until its next call.
inline std::string FieldText(int type, int idc, int number, const char *name = nullptr) {
  return Text(ReadRecordTxtField(type, idc, number, name));
}

// The result of a call, what it wrote to standard error in report mode 1 and the last error after it.
struct Reported {
  int32_t result;
  std::string stderrText;
  std::string lastError;
};

template <class Call>
Reported Report(Call &&call) {
  SetCorvaneErrorReportMode(1);
  testing::internal::CaptureStderr();
  const int32_t r = call();
  const std::string last = LastError();
  const std::string err = testing::internal::GetCapturedStderr();
  SetCorvaneErrorReportMode(0);
  return {r, err, last};
}

// A call that must be refused: result 0, its reason reported once and left as the last error, bytes kept.
template <class Call>
void ExpectRefused(Call &&call, const std::string &message) {
  const std::string before = HeldBytes();
  const Reported r = Report(call);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.lastError, message);
  EXPECT_EQ(r.stderrText, message + "\n");
  EXPECT_TRUE(HeldBytes() == before) << "bytes changed";
}

// Messages of the editor.
inline std::string Type1NumberInvalid(int n) {
  return "Error: Type-1 record with record_field_number := " + std::to_string(n) +
         " is invalid.\nUnable to Insert Type-1 Record";
}
// A listed field that the type's edits do not take, named (LEN, IDC, CNT); Types 3 to 8 say it otherwise.
inline std::string NamedInvalid(int type, const std::string &name) {
  return "Error: Type-" + std::to_string(type) + " record with supplied record_field_name " + name +
         " is invalid.\nUnable to Insert Type" + std::to_string(type) + " Record";
}
inline std::string TypeNameUnknown(int type, const std::string &name) {
  return "Error: Type-" + std::to_string(type) + " record with name " + name + " was not found in NIST file.\nUnable to Insert Type" +
         std::to_string(type) + " Record";
}
inline std::string Type2NumberInvalid(int n) {
  return "Error: Type-2 record with supplied record_field_number " + std::to_string(n) +
         " number is invalid.\nUnable to Insert Type2 Record";
}
inline std::string IdcNotFound(int type, int idc) {
  const std::string t = std::to_string(type);
  return "Error: Type-" + t + " record with supplied IDC (Image Designation Character) = " + std::to_string(idc) +
         " was not found in NIST file.\nUnable to Read Type-" + t + " Record";
}
inline std::string Type2IdcNotFound(int idc) { return IdcNotFound(2, idc); }
// The refusal of nil or empty image data for an existing record.
inline std::string NoImageData(int type, int idc) {
  const std::string n = std::to_string(type);
  return "Error: no image data given for the Type-" + n + " record with IDC (Image Designation Character) = " +
         std::to_string(idc) + "; the record is kept as it is (DeleteRecord removes a record).\nUnable to Insert Type" +
         n + " Record";
}

inline std::string NoBinaryField(int type) {
  return "Error: Type-" + std::to_string(type) + " cannot contain binary data field";
}
inline std::string SeparatorInValue(int type) {
  return "Error: Type-" + std::to_string(type) +
         " record field value must not contain GS or FS separators.\nUnable to Insert Type" + std::to_string(type) +
         " Record";
}
inline std::string TypeNotFound(int type) {
  return "Error: Record Type-" + std::to_string(type) + " was not found in NIST file.\nUnable to Read Record";
}
inline const std::string kBadFileName = "Error: invalid filename for file saving.";

// Today's date in UTC, yyyymmdd.
inline std::string UtcToday() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &tm);
  return text;
}

// The Type-1 fields of a new transaction (the record a new transaction is made of, field 1 aside).
inline std::vector<Field> NewType1Fields(const std::string &date) {
  return {{2, "0300"}, {3, std::string("1") + US + "0"}, {4, ""}, {5, date}, {7, ""},
          {8, ""},     {9, ""},                          {11, "19.69"}, {12, "19.69"}};
}

// `fields` with field `number` set to `value`, in field order.
inline std::vector<Field> With(std::vector<Field> fields, int number, const std::string &value) {
  for (Field &f : fields)
    if (f.number == number) {
      f.value = value;
      return fields;
    }
  size_t at = 0;
  while (at < fields.size() && fields[at].number < number) ++at;
  fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(at), Field{number, value});
  return fields;
}

// A new folder under /tmp, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/corvane-edit-XXXXXX";
    const char *made = mkdtemp(tmpl);
    if (made) dir_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &Path() const { return dir_; }
  std::string operator/(const std::string &name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

inline std::string FileText(const std::string &path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

inline bool Load(const std::string &bytes) { return Read(bytes) == 1; }

// Every editing test starts on a started engine in the traditional encoding with three-digit tags.
class EditTest : public testing::Test {
 protected:
  void SetUp() override {
    SetCorvaneErrorReportMode(0);
    SetAnsiNistItlVersion(2000, 0);
  }
  void TearDown() override { SetAnsiNistItlVersion(2000, 0); }
};

// The reason a transaction whose read stopped early gives for refusing new records and deletions.
inline const std::string kNotReadToItsEnd =
    "\nRecords cannot be added to or removed from a NIST file not read to its end.";

// Raw image data for a record (IDC -1 makes one), stated as 3 x 1 pixels.
inline int32_t RawRecordFromMemory(int type, int idc, const std::string &data) {
  return InsertRecordBinaryFieldFromMemory(type, idc, reinterpret_cast<const uint8_t *>(data.data()),
                                           static_cast<int32_t>(data.size()), "NONE", 0, 3, 1);
}

}  // namespace nisttest
