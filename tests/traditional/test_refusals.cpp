// Refused edits and writes: each reports its message once, answers 0 and leaves the transaction's bytes and
// records exactly as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "traditional/edit_helpers.h"
#include "traditional/run_as.h"

using namespace nisttest;

namespace {

// Type-1 fields 2 to 5, a Type-2 record with IDC 0, and one listed as IDC 5 whose 2.002 says 6.
const std::string kHeld = Transaction({{2, "0", Type2("0", {{3, "abc"}, {30, "DOE"}})}}, {{4, "CRM"}, {5, "20240101"}});
const std::string kStrayIdc = Transaction({{2, "5", Type2("6", {{30, "DOE"}})}});

struct Refusal {
  const char *name;
  const std::string *held;
  std::function<int32_t()> call;
  std::string message;
  bool reasonFollows = false;  // the system's reason for the failure follows the message on a line of its own
};
void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

class Refused : public EditTest, public testing::WithParamInterface<Refusal> {};

// Each case loads its transaction and takes three snapshots before the call: the held bytes, the
// Type-1 text and the Type-2 record count. It then checks the refusal's message, compares all
// three snapshots, and finally shows that a plain edit still works.
TEST_P(Refused, ChangesNothing) {
  const Refusal &c = GetParam();
  ASSERT_TRUE(Load(*c.held));
  const std::string before = HeldBytes();
  // The held bytes must equal the loaded string exactly, so a later match with `before` also
  // proves the constant itself is unchanged.
  ASSERT_EQ(before, *c.held);
  const std::string type1 = Text(ReadRecordExportedTxtFields(1, 0));
  const int32_t records = ReadNumberOfRecords(2);
  const Reported r = Report(c.call);
  EXPECT_EQ(r.result, 0);
  // The system's reason differs between machines, so only the first line is compared with the
  // message. The rest only has to be non-empty, as in "message\nPermission denied".
  if (c.reasonFollows) {
    const size_t lineFeed = r.lastError.find('\n');
    EXPECT_EQ(r.lastError.substr(0, lineFeed), c.message);
    EXPECT_TRUE(lineFeed != std::string::npos && lineFeed + 1 < r.lastError.size()) << r.lastError;
    // The whole error, reason included, goes to stderr once with one trailing line feed.
    EXPECT_EQ(r.stderrText, r.lastError + "\n");
  } else {
    EXPECT_EQ(r.lastError, c.message);
    EXPECT_EQ(r.stderrText, c.message + "\n");  // reported once
  }
  // Comparing bytes catches any change, even one inside a field. The Type-1 text and record count
  // checks give a readable failure when something did change.
  EXPECT_EQ(HeldBytes(), before);
  EXPECT_EQ(Text(ReadRecordExportedTxtFields(1, 0)), type1);
  EXPECT_EQ(ReadNumberOfRecords(2), records);
  // The transaction stays editable where it was.
  ASSERT_EQ(Insert(1, 0, 4, "", "ARR"), 1) << LastError();
  // The field-by-field check runs only when Walk finds no problems in the held bytes. Index 0 is
  // the Type-1 record.
  if (Walk(before).problems.empty()) ExpectOnlyFieldChanged(before, HeldBytes(), 0, 4, "ARR");
}

// The lambda captures by value, so `mnemonic` and `value` are copied and outlive this call. The
// transaction defaults to kHeld, and reasonFollows stays false because an edit refusal has no
// system reason.
Refusal Case(const char *name, int type, int idc, int number, const std::string &mnemonic, const std::string &value,
             const std::string &message, const std::string *held = &kHeld) {
  return {name, held, [=] { return Insert(type, idc, number, mnemonic, value); }, message};
}

// One-character strings holding the group and file separators, used to put a separator inside a
// value.
const std::string kGs(1, GS), kFs(1, FS);

// A number of -1 selects the field by mnemonic, and -2 is refused as a number. Fields 0, 1 and 3,
// anything from 19 up, LEN and CNT are all refused. A separator is refused even in field 6, which
// kHeld lacks.
INSTANTIATE_TEST_SUITE_P(
    Type1, Refused,
    testing::Values(Case("Field0", 1, 0, 0, "", "x", Type1NumberInvalid(0)),
                    Case("Length", 1, 0, 1, "", "x", Type1NumberInvalid(1)),
                    Case("ContentList", 1, 0, 3, "", "x", Type1NumberInvalid(3)),
                    Case("BelowMinusOne", 1, 0, -2, "", "x", Type1NumberInvalid(-2)),
                    Case("PastTheTable", 1, 0, 19, "", "x", Type1NumberInvalid(19)),
                    Case("Huge", 1, 0, 2147483647, "", "x", Type1NumberInvalid(2147483647)),
                    Case("HeaderByName", 1, 0, -1, "Code", "x", TypeNameUnknown(1, "Code")),
                    Case("LengthByName", 1, 0, -1, "LEN", "x", NamedInvalid(1, "LEN")),
                    Case("ContentListByName", 1, 0, -1, "CNT", "x", NamedInvalid(1, "CNT")),
                    Case("LowerCaseName", 1, 0, -1, "dat", "x", TypeNameUnknown(1, "dat")),
                    Case("UnknownName", 1, 0, -1, "XYZ", "x", TypeNameUnknown(1, "XYZ")),
                    Case("EmptyName", 1, 0, -1, "", "x", TypeNameUnknown(1, "")),
                    Case("GsInValue", 1, 0, 4, "", "A" + kGs + "B", SeparatorInValue(1)),
                    Case("FsInValue", 1, 0, -1, "TOT", "A" + kFs, SeparatorInValue(1)),
                    Case("GsInAbsentField", 1, 0, 6, "", kGs, SeparatorInValue(1))),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.name; });

// IDC 0 names kHeld's Type-2 record. IdcNotFound alone uses kStrayIdc, whose only record says IDC
// 6, so asking for IDC 5 finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Type2Existing, Refused,
    testing::Values(Case("Field0", 2, 0, 0, "", "x", Type2NumberInvalid(0)),
                    Case("Length", 2, 0, 1, "", "x", Type2NumberInvalid(1)),
                    Case("BelowMinusOne", 2, 0, -2, "", "x", Type2NumberInvalid(-2)),
                    Case("PastTheTable", 2, 0, 16384, "", "x", Type2NumberInvalid(16384)),
                    Case("HeaderByName", 2, 0, -1, "Code", "x", TypeNameUnknown(2, "Code")),
                    Case("LengthByName", 2, 0, -1, "LEN", "x", NamedInvalid(2, "LEN")),
                    Case("UnknownName", 2, 0, -1, "nam", "x", TypeNameUnknown(2, "nam")),
                    Case("GsInValue", 2, 0, 30, "", "DOE" + kGs, SeparatorInValue(2)),
                    Case("FsInAbsentField", 2, 0, -1, "SEX", kFs + "M", SeparatorInValue(2)),
                    Case("IdcNotFound", 2, 5, 30, "", "x", Type2IdcNotFound(5), &kStrayIdc)),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.name; });

// A new record is checked whole before its content-list entry is written.
INSTANTIATE_TEST_SUITE_P(
    Type2New, Refused,
    testing::Values(Case("Field0", 2, -1, 0, "", "x", Type2NumberInvalid(0)),
                    Case("Length", 2, -1, 1, "", "x", Type2NumberInvalid(1)),
                    Case("Idc", 2, 9, 2, "", "x", Type2NumberInvalid(2)),
                    Case("IdcByName", 2, -1, -1, "IDC", "9", NamedInvalid(2, "IDC")),
                    Case("HeaderByName", 2, -1, -1, "Code", "x", TypeNameUnknown(2, "Code")),
                    Case("PastTheTable", 2, -1, 16384, "", "x", Type2NumberInvalid(16384)),
                    Case("UnknownName", 2, -1, -1, "zzz", "x", TypeNameUnknown(2, "zzz")),
                    Case("GsInValue", 2, -1, 30, "", kGs, SeparatorInValue(2)),
                    Case("FsInValue", 2, -1, -1, "NAM", "DOE" + kFs, SeparatorInValue(2))),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.name; });

// Types 14 and 4 are absent from kHeld, and 23, 0 and -1 are not record types that it holds; each
// answers TypeNotFound.
INSTANTIATE_TEST_SUITE_P(
    RecordTypes, Refused,
    testing::Values(Case("AbsentType14", 14, 1, 3, "", "x", TypeNotFound(14)),
                    Case("AbsentType4", 4, 1, 3, "", "x", TypeNotFound(4)),
                    Case("Type23", 23, 1, 3, "", "x", TypeNotFound(23)),
                    Case("Type0", 0, 1, 3, "", "x", TypeNotFound(0)),
                    Case("TypeMinus1", -1, 1, 3, "", "x", TypeNotFound(-1))),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.name; });

// The TempDir is held by a shared_ptr, so every copy of the std::function shares one folder that
// lives as long as the parameter. The path lambda runs only when `call` runs, so its setup happens
// inside the test.
Refusal Write(const char *name, std::function<std::string(const TempDir &)> path, bool reasonFollows = true) {
  auto dir = std::make_shared<TempDir>();
  // Every write refusal reports kBadFileName; reasonFollows defaults to true.
  return {name, &kHeld, [dir, path] { return WriteNISTToFile(path(*dir).c_str()); }, kBadFileName, reasonFollows};
}

INSTANTIATE_TEST_SUITE_P(
    Writes, Refused,
    testing::Values(Write("EmptyName", [](const TempDir &) { return std::string(); }, false),
                    // A folder that cannot be made: a file is in the way.
                    Write("FolderIsAFile",
                          [](const TempDir &d) {
                            // The temporary ofstream closes at the end of this statement, so
                            // "plain" exists as a regular file before the path through it is used.
                            std::ofstream(d / "plain") << "x";
                            return d / "plain/out.an2";
                          }),
                    // A name that is a folder cannot be created as a file.
                    Write("NameIsAFolder",
                          [](const TempDir &d) {
                            // The target name already exists as a folder when the write is tried.
                            std::filesystem::create_directories(d / "sub");
                            return d / "sub";
                          }),
                    // A device is not replaced, nor written through.
                    Write("DeviceFull", [](const TempDir &) { return std::string("/dev/full"); })),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.name; });

// This fixture covers refused writes whose checks do not fit the Refused pattern.
class RefusedWrite : public EditTest {};

// The working folder is an empty temporary one, so any file made by the bare name would show in
// it.
TEST_F(RefusedWrite, BareFileNameWritesNothing) {
  ASSERT_TRUE(Load(kHeld));
  TempDir dir;
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const Reported r = Report([] { return WriteNISTToFile("bare.an2"); });
  // The working folder is restored before the expectations run and before `dir` goes out of scope.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.lastError, kBadFileName);
  // Unlike the Writes cases, no reason line follows the message here.
  EXPECT_EQ(r.stderrText, kBadFileName + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  EXPECT_EQ(HeldBytes(), kHeld);
}

// A null name is refused with the same message as an empty one.
TEST_F(RefusedWrite, NilFileNameIsAnEmptyName) {
  ASSERT_TRUE(Load(kHeld));
  EXPECT_EQ(WriteNISTToFile(nullptr), 0);
  EXPECT_EQ(LastError(), kBadFileName);
}

// Folder permissions do not bind the superuser: run as root, the write is made by a user of a number no
// one uses, in a child process.
TEST_F(RefusedWrite, UnwritableFolder) {
  constexpr uid_t kStranger = 4331;
  ASSERT_TRUE(Load(kHeld));
  TempDir dir;
  // With mode 0555 no one may create entries in the folder, so making out.an2 fails with EACCES.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
  const std::string path = dir / "out.an2";
  // The expected error is the message, a line feed, then the EACCES text. A status of 0 means the
  // refusal matched.
  const auto refused = [&] { return WriteRefusedWith(path, kBadFileName + "\n" + std::strerror(EACCES)); };
  // When not running as root, the check runs directly in this process.
  const int status = geteuid() == 0 ? RunAs(kStranger, kStranger, {}, refused) : refused();
  // The mode is restored before any skip or expectation, so the folder is writable again when
  // `dir` goes out of scope.
  chmod(dir.Path().c_str(), 0755);
  if (status == kCannotChangeUser) GTEST_SKIP() << "the tests cannot change user";
  EXPECT_EQ(status, 0);
  // No file must have been created.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Nothing held: every editing call refuses. Needs a process of its own (the engine has never held one).
TEST(NothingLoaded, EveryEditRefuses) {
  // A non-empty last error shows an earlier call in this process, so the engine may already have
  // held a transaction.
  if (!std::string(ReadCorvaneLastErrorMessage()).empty()) GTEST_SKIP() << "needs a process of its own (ctest)";
  SetCorvaneErrorReportMode(0);
  TempDir dir;
  const std::string path = dir / "out.an2";
  // These cover a Type-1 edit, a new Type-2 record, a Type-2 edit by name, a write and a size
  // read. Each must answer 0 and report kNotLoaded once.
  const std::vector<std::function<int32_t()>> calls = {
      [] { return Insert(1, 0, 4, "", "x"); }, [] { return Insert(2, -1, 30, "", "x"); },
      [] { return Insert(2, 0, -1, "NAM", "x"); }, [&] { return WriteNISTToFile(path.c_str()); },
      [] { return ReadSizeOfNISTByteArray(); }};
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    const Reported r = Report(calls[i]);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, kNotLoaded);
    EXPECT_EQ(r.stderrText, kNotLoaded + "\n");
  }
  // The byte-array read returns a pointer, not an int32_t, so it is checked outside the loop.
  EXPECT_EQ(ReadNISTByteArray(), nullptr);
  EXPECT_EQ(LastError(), kNotLoaded);
  EXPECT_FALSE(std::filesystem::exists(path));
  // A failed read still holds nothing.
  EXPECT_EQ(Read("not a transaction"), 0);
  EXPECT_EQ(Insert(1, 0, 4, "", "x"), 0);
  EXPECT_EQ(ReadSizeOfNISTByteArray(), 0);
}

}  // namespace
