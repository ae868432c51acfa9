// Engine start, settings file, report modes and the last error. ctest runs every test in a process of
// its own; run directly, the tests that need an unstarted engine skip themselves.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"

using namespace nisttest;

namespace {

bool EngineUntouched() { return std::string(ReadCorvaneLastErrorMessage()).empty(); }

#define REQUIRE_FRESH_PROCESS() \
  if (!EngineUntouched()) GTEST_SKIP() << "needs a process of its own (run through ctest)"

// Points HOME at a new temporary folder, optionally holding a settings file.
class TempHome {
 public:
  explicit TempHome(const char *iniText) {
    char tmpl[] = "/tmp/corvane-home-XXXXXX";
    dir_ = mkdtemp(tmpl);
    if (iniText) {
      const std::string folder = dir_ + "/Library/Application Support/Veltrane/Corvane/";
      std::filesystem::create_directories(folder);
      std::ofstream(folder + "Corvane.ini") << iniText;
    }
    setenv("HOME", dir_.c_str(), 1);
  }
  ~TempHome() { std::filesystem::remove_all(dir_); }
  const std::string &Dir() const { return dir_; }

 private:
  std::string dir_;
};

// A transaction whose Type-1 record carries field 1.0nn for every nn in `fields`.
std::string WithType1Fields(std::initializer_list<int> fields) {
  std::vector<Field> extra;
  for (int f : fields) extra.push_back({f, "x" + std::to_string(f)});
  return Transaction({}, extra);
}

}  // namespace

TEST(FirstCall, QueryBeforeStartRefusesSilently) {
  REQUIRE_FRESH_PROCESS();
  testing::internal::CaptureStderr();
  // The quiet way to ask is quiet only with a transaction held: with none, it leaves the error as the others do.
  EXPECT_EQ(CheckIfRecordTypeExists(1), 0);
  EXPECT_EQ(ReadCorvaneLastErrorMessage(), kNotLoaded);
  EXPECT_EQ(ReadNumberOfRecords(2), 0);
  EXPECT_EQ(ReadIDCofRecord(2, 1), -1);
  EXPECT_EQ(ReadRecordTxtField(1, 0, 2, nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // report mode is 0 before the start
  EXPECT_EQ(ReadCorvaneLastErrorMessage(), kNotLoaded);
}

TEST(FirstCall, ReportModeZeroAsFirstCallHolds) {
  REQUIRE_FRESH_PROCESS();
  EXPECT_EQ(SetCorvaneErrorReportMode(0), 1);
  EXPECT_STREQ(ReadCorvaneLastErrorMessage(), "OK. No error");  // the engine started
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadNumberOfRecords(2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadCorvaneLastErrorMessage(), kNotLoaded);
}

TEST(ReportMode, ModeOneWritesEachMessageOnceModeTwoNothing) {
  SetCorvaneErrorReportMode(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t *>("2.001:"), 6), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: file does not contain valid NIST data.\n");
  SetCorvaneErrorReportMode(2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t *>("1."), 2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(ReadCorvaneLastErrorMessage(), "Error: file does not contain valid NIST data.");
}

// Standard error as a datagram socket: each write arrives as one datagram, so the datagrams are the writes.
TEST(ReportMode, EachMessageAndItsLineFeedAreOneWrite) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
  ASSERT_EQ(fcntl(pair[0], F_SETFL, O_NONBLOCK), 0);
  std::fflush(stderr);
  const int kept = dup(STDERR_FILENO);
  ASSERT_GE(kept, 0);
  dup2(pair[1], STDERR_FILENO);
  const auto writes = [&] {
    std::vector<std::string> got;
    char buf[4096];
    for (ssize_t n; (n = recv(pair[0], buf, sizeof buf, 0)) >= 0;) got.emplace_back(buf, static_cast<size_t>(n));
    return got;
  };
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    SetCorvaneErrorReportMode(mode);
    const std::vector<std::string> expect = [&](const char *message) {
      return mode == 1 ? std::vector<std::string>{std::string(message) + "\n"} : std::vector<std::string>{};
    }("Error: file does not contain valid NIST data.");
    EXPECT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t *>("2.001:"), 6), 0);
    EXPECT_EQ(writes(), expect);
    // A bi-level picture whose data is longer than it: its render, and each request again, gives a two-line message.
    SetAnsiNistItlVersion(2011, 0);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(InsertRecordBinaryFieldFromMemory(6, -1, reinterpret_cast<const uint8_t *>("\x5A\x5A\x5A"), 3, "NONE", 0,
                                                8, 2),
              0);
    writes();
    for (int request = 0; request < 2; ++request) {
      EXPECT_NE(CreateHBITMAPfromRecordBinaryField(6, 0), nullptr);
      const std::string message = ReadCorvaneLastErrorMessage();
      EXPECT_NE(message.find("larger than expected.\nMost probably"), std::string::npos) << message;
      EXPECT_EQ(writes(), mode == 1 ? std::vector<std::string>{message + "\n"} : std::vector<std::string>{});
    }
  }
  std::fflush(stderr);
  dup2(kept, STDERR_FILENO);
  close(kept);
  close(pair[0]);
  close(pair[1]);
}

TEST(VersionSwitch, BeforeStartIsResetByTheStart) {
  REQUIRE_FRESH_PROCESS();
  TempHome home(nullptr);
  EXPECT_EQ(ReadNumberOfRecords(2), 0);
  EXPECT_EQ(SetAnsiNistItlVersion(1997, 1), 1);
  EXPECT_STREQ(ReadCorvaneLastErrorMessage(), "OK. No error");
  // The setter does not start the engine: report mode 0 still holds.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadNumberOfRecords(2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  SetCorvaneErrorReportMode(0);
  // After the start a traditional read works in the traditional mode.
  ASSERT_EQ(Read(Transaction({{2, "0", Type2("0")}})), 1);
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
}

TEST(VersionSwitch, ModeOneThenTraditionalReadIsTraditional) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2011, 1);
  ASSERT_EQ(Read(Transaction({{2, "0", Type2("0")}})), 1);
  EXPECT_STREQ(ReadRecordTxtFieldName(2, 0, 1), "LEN");  // traditional dictionary
}

TEST(ProbeSwitch, SetterReturnsOneAndStartsTheEngine) {
  REQUIRE_FRESH_PROCESS();
  EXPECT_EQ(SetCorvaneTryToDecodeBinaryField(0), 1);
  EXPECT_STREQ(ReadCorvaneLastErrorMessage(), "OK. No error");
}

// A setter cannot fail: it leaves "OK. No error" in place of the error of the call before it.
TEST(Setters, EachLeavesNoErrorAfterAFailedCall) {
  SetCorvaneErrorReportMode(0);
  const std::pair<const char *, int32_t (*)()> setters[] = {
      {"SetAnsiNistItlVersion", [] { return SetAnsiNistItlVersion(2011, 0); }},
      {"SetCorvaneErrorReportMode", [] { return SetCorvaneErrorReportMode(0); }},
      {"SetCorvaneTryToDecodeBinaryField", [] { return SetCorvaneTryToDecodeBinaryField(0); }},
  };
  for (const auto &[name, set] : setters) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t *>("1."), 2), 0);
    ASSERT_STREQ(ReadCorvaneLastErrorMessage(), "Error: file does not contain valid NIST data.");
    EXPECT_EQ(set(), 1);
    EXPECT_STREQ(ReadCorvaneLastErrorMessage(), "OK. No error");
  }
}

constexpr const char *kTwentyFiveFields = "[Corvane]\ntype1_record_number_of_fields=25\n";
constexpr size_t kOneMiB = size_t{1} << 20;

// A settings text followed by blank lines up to `size` bytes.
std::string PaddedTo(const std::string &text, size_t size) { return text + std::string(size - text.size(), '\n'); }
const std::string kOneMiBFile = PaddedTo(kTwentyFiveFields, kOneMiB);

struct SettingsCase {
  const char *name;
  const char *ini;   // nullptr: no settings file
  int keptUpTo;      // the highest Type-1 field number kept
};

class Settings : public testing::TestWithParam<SettingsCase> {};

TEST_P(Settings, Type1FieldCountFollowsTheSettingsFile) {
  REQUIRE_FRESH_PROCESS();
  const SettingsCase &c = GetParam();
  TempHome home(c.ini);
  SetCorvaneErrorReportMode(0);
  // The refused field comes first: only a refused last field stops the decode.
  ASSERT_EQ(Read(WithType1Fields({c.keptUpTo + 1, c.keptUpTo})), 1);
  EXPECT_STREQ(ReadRecordTxtField(1, 0, c.keptUpTo, nullptr), ("x" + std::to_string(c.keptUpTo)).c_str());
  EXPECT_EQ(ReadRecordTxtField(1, 0, c.keptUpTo + 1, nullptr), nullptr);
  // The folder is created even without a file.
  EXPECT_TRUE(std::filesystem::is_directory(home.Dir() + "/Library/Application Support/Veltrane/Corvane"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, Settings,
    testing::Values(SettingsCase{"none", nullptr, 18},
                    SettingsCase{"twentyfive", "[Corvane]\ntype1_record_number_of_fields=25\n", 24},
                    SettingsCase{"caseAndSpaces", "[corvane]\n Type1_Record_Number_Of_Fields = 25 \n", 24},
                    SettingsCase{"notANumber", "[Corvane]\ntype1_record_number_of_fields=abc\n", 18},
                    SettingsCase{"tooMany", "[Corvane]\ntype1_record_number_of_fields=5000\n", 1024},
                    SettingsCase{"tooFew", "[Corvane]\ntype1_record_number_of_fields=3\n", 18},
                    SettingsCase{"otherSection", "[Other]\ntype1_record_number_of_fields=25\n", 18},
                    SettingsCase{"oneMiB", kOneMiBFile.c_str(), 24}),
    [](const testing::TestParamInfo<SettingsCase> &info) { return info.param.name; });

// A settings line is taken whole or not at all. The parser's buffer holds 199 bytes of a line: before, a longer
// line was cut there and its rest parsed as a line of its own, so a key at byte 199 of a comment (or of a
// setting's inline comment) was taken. Now a line longer than 199 bytes, its line feed not counted, is ignored
// whole; the lines around it are taken. Each file sets type1_record_1_01 on the line before (a new transaction's
// Type-1 tags then have two digits) and the field count 25 on the line after; the first occurrence of a key
// wins, so a long line's 30, when taken, shows.
struct LineCase {
  const char *name;
  std::string line;  // between the two
  int keptUpTo;      // 24 when the line is ignored
};
void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

// `head` followed by blanks so that `key` begins at byte `at` of the line.
std::string KeyAt(const std::string &head, size_t at, const std::string &key = "type1_record_number_of_fields=30") {
  return head + std::string(at - head.size(), ' ') + key;
}

class SettingsLines : public testing::TestWithParam<LineCase> {};

// With the settings file `text`, a new transaction starts with "1.01:" and a Type-1 record read keeps its fields
// up to `keptUpTo`.
void ExpectType1FieldsKeptUpTo(const std::string &text, int keptUpTo) {
  TempHome home(text.c_str());
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(CreateNewNISTFile(), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(ReadNISTByteArray()), 5), "1.01:");
  ASSERT_EQ(Read(WithType1Fields({keptUpTo + 1, keptUpTo})), 1);
  EXPECT_STREQ(ReadRecordTxtField(1, 0, keptUpTo, nullptr), ("x" + std::to_string(keptUpTo)).c_str());
  EXPECT_EQ(ReadRecordTxtField(1, 0, keptUpTo + 1, nullptr), nullptr);
}

TEST_P(SettingsLines, ALineIsTakenWholeOrNotAtAll) {
  REQUIRE_FRESH_PROCESS();
  const LineCase &c = GetParam();
  const std::string text = "[Corvane]\ntype1_record_1_01=1\n" + c.line + "\ntype1_record_number_of_fields=25\n";
  ExpectType1FieldsKeptUpTo(text, c.keptUpTo);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsLines,
    testing::Values(LineCase{"commentKeyAt198", KeyAt("#", 198), 24}, LineCase{"commentKeyAt199", KeyAt("#", 199), 24},
                    LineCase{"semicolonCommentKeyAt199", KeyAt(";", 199), 24},
                    LineCase{"commentKeyAt200", KeyAt("#", 200), 24}, LineCase{"commentKeyAt398", KeyAt("#", 398), 24},
                    LineCase{"commentKeyAt597", KeyAt("#", 597), 24},
                    LineCase{"settingWithALongInlineComment",
                             KeyAt("type1_record_number_of_fields=30 ;", 250, "and more"), 24},
                    LineCase{"settingAfterByte199OfASetting", KeyAt("type1_record_1_01=1", 199), 24},
                    LineCase{"settingOf200Bytes", "type1_record_number_of_fields=30" + std::string(168, ' '), 24},
                    LineCase{"settingOf199Bytes", "type1_record_number_of_fields=30" + std::string(167, ' '), 29}),
    [](const testing::TestParamInfo<LineCase> &info) { return info.param.name; });

// Each line form, in a file whose lines end LF and in the same file with CR LF: the same setting, or none. The
// line sits between type1_record_1_01=1 and the field count 25 (24 kept when the line sets nothing; the first
// occurrence of a key wins, so a line that names the count with no number in its value leaves the default, 18).
struct LineFormCase {
  const char *name;
  std::string line;
  int keptUpTo;
};
void PrintTo(const LineFormCase &c, std::ostream *os) { *os << c.name; }

class SettingsLineForms : public testing::TestWithParam<std::tuple<LineFormCase, bool>> {};

TEST_P(SettingsLineForms, CrLfLinesAndCommentsReadAsTheSettingsPageSays) {
  REQUIRE_FRESH_PROCESS();
  const auto &[c, crlf] = GetParam();
  const std::string end = crlf ? "\r\n" : "\n";
  const std::string text = "[Corvane]" + end + "type1_record_1_01=1" + end + c.line + end +
                           "type1_record_number_of_fields=25" + end;
  ExpectType1FieldsKeptUpTo(text, c.keptUpTo);
}

const std::string kCount30 = "type1_record_number_of_fields=30";

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsLineForms,
    testing::Combine(
        testing::Values(LineFormCase{"setting", kCount30, 29},
                        LineFormCase{"settingOf199Bytes", kCount30 + std::string(167, ' '), 29},
                        LineFormCase{"settingOf200Bytes", kCount30 + std::string(168, ' '), 24},
                        LineFormCase{"semicolonAfterASpace", kCount30 + " ; note", 29},
                        LineFormCase{"hashAfterASpace", kCount30 + " # note", 29},
                        LineFormCase{"hashAfterATab", kCount30 + "\t# note", 29},
                        LineFormCase{"hashCommentTo199Bytes", KeyAt(kCount30 + " #", 198, "x"), 29},
                        LineFormCase{"hashCommentTo200Bytes", KeyAt(kCount30 + " #", 199, "x"), 24},
                        LineFormCase{"semicolonWithoutSpace", kCount30 + ";note", 18},
                        LineFormCase{"hashWithoutSpace", kCount30 + "#note", 18},
                        LineFormCase{"hashInTheKey", "type1_record_number_of_fields #x=30", 24},
                        LineFormCase{"semicolonOpeningTheValue", "type1_record_number_of_fields= ; 30", 18},
                        LineFormCase{"hashOpeningTheValue", "type1_record_number_of_fields= # 30", 18},
                        LineFormCase{"hashLine", "#" + kCount30, 24}, LineFormCase{"semicolonLine", ";" + kCount30, 24},
                        LineFormCase{"indentedHashLine", "  # " + kCount30, 24}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<LineFormCase, bool>> &info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_CrLf" : "_Lf");
    });

// Where a line starts and ends, and what turns a two-digit mode on, each by one rule: a line ends at LF, CR LF
// or a lone CR; a line indented by white space is a line of its own, never the continuation of a setting above
// it; type1_record_1_01 and type1_record_1_01_IDC_double_digit are on at any value other than 0. What a file
// sets is read off the library: the tags of a new transaction's Type-1 record and of a Type-1 field added to
// it (two digits in either mode), the IDC of its first Type-2 record ("00" in the IDC mode) and the Type-1
// fields a read keeps (18, 24 or 29 for no count, 25 or 30).
struct SettingsSeen {
  int newTagDigits = 0;
  int addedTagDigits = 0;
  std::string type2Idc;
  int keptUpTo = 0;
  bool operator==(const SettingsSeen &) const = default;
};
void PrintTo(const SettingsSeen &s, std::ostream *os) {
  *os << "{tags " << s.newTagDigits << ", added tag " << s.addedTagDigits << ", Type-2 IDC '" << s.type2Idc
      << "', fields up to " << s.keptUpTo << "}";
}

SettingsSeen SeenWithSettings(const std::string &text) {
  TempHome home(text.c_str());
  SetCorvaneErrorReportMode(0);
  SettingsSeen seen;
  const auto held = [] {
    return std::string(reinterpret_cast<const char *>(ReadNISTByteArray()),
                       static_cast<size_t>(ReadSizeOfNISTByteArray()));
  };
  const auto digits = [&](const std::string &two, const std::string &three) {
    const std::string bytes = held();
    return bytes.find(two) != std::string::npos ? 2 : bytes.find(three) != std::string::npos ? 3 : 0;
  };
  if (CreateNewNISTFile() != 1) return seen;
  seen.newTagDigits = held().rfind("1.01:", 0) == 0 ? 2 : held().rfind("1.001:", 0) == 0 ? 3 : 0;
  const std::string gs = "\x1d";
  if (InsertRecordTxtField(1, 0, 6, "", "3") == 1) seen.addedTagDigits = digits(gs + "1.06:3", gs + "1.006:3");
  if (InsertRecordTxtField(2, -1, 3, "", "X") == 0) {
    const std::string bytes = held();
    const size_t at = bytes.find("2.002:");
    if (at != std::string::npos) seen.type2Idc = bytes.substr(at + 6, bytes.find('\x1d', at) - at - 6);
  }
  if (Read(WithType1Fields({30, 29, 25, 24, 19, 18})) != 1) return seen;
  for (int kept : {29, 24, 18})
    if (ReadRecordTxtField(1, 0, kept, nullptr) && !ReadRecordTxtField(1, 0, kept + 1, nullptr)) {
      seen.keptUpTo = kept;
      break;
    }
  return seen;
}

struct SettingsFileCase {
  const char *name;
  std::string text;
  SettingsSeen seen;
};
void PrintTo(const SettingsFileCase &c, std::ostream *os) { *os << c.name; }

class SettingsFiles : public testing::TestWithParam<SettingsFileCase> {};

TEST_P(SettingsFiles, LinesAndModesReadAsTheSettingsPageSays) {
  REQUIRE_FRESH_PROCESS();
  EXPECT_EQ(SeenWithSettings(GetParam().text), GetParam().seen);
}

const SettingsSeen kThreeDigits{3, 3, "0", 18};
const SettingsSeen kTagsOnly{2, 2, "0", 18};
const SettingsSeen kIdcMode{2, 2, "00", 18};
const SettingsSeen kIdcModeCount30{2, 2, "00", 29};
const std::string kIdcOn = "type1_record_1_01_IDC_double_digit=1";
const std::string kCount30Line = "type1_record_number_of_fields=30";
const std::string kSetting199 = kCount30Line + std::string(167, ' ');

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFiles,
    testing::Values(
        SettingsFileCase{"none", "[Corvane]\n", kThreeDigits},
        // Indented key lines.
        SettingsFileCase{"indentedKeysAfterAKey",
                         "[Corvane]\n  type1_record_1_01=1\n  " + kIdcOn + "\n  " + kCount30Line + "\n",
                         kIdcModeCount30},
        SettingsFileCase{"tabIndentedKeyAfterAKey", "[Corvane]\n" + kIdcOn + "\n\t" + kCount30Line + "\n",
                         kIdcModeCount30},
        SettingsFileCase{"indentedKeyAfterAComment", "[Corvane]\n" + kIdcOn + "\n; note\n " + kCount30Line + "\n",
                         kIdcModeCount30},
        SettingsFileCase{"indentedKeyAfterABlankLine", "[Corvane]\n" + kIdcOn + "\n\n   " + kCount30Line + "\n",
                         kIdcModeCount30},
        SettingsFileCase{"indentedValueAlone", "[Corvane]\n" + kCount30Line + "\n  25\n" + kIdcOn + "\n",
                         kIdcModeCount30},
        // The two-digit settings' values.
        SettingsFileCase{"idcModeZero", "[Corvane]\ntype1_record_1_01_IDC_double_digit=0\n", kThreeDigits},
        SettingsFileCase{"idcModeOne", "[Corvane]\n" + kIdcOn + "\n", kIdcMode},
        SettingsFileCase{"idcModeTwo", "[Corvane]\ntype1_record_1_01_IDC_double_digit=2\n", kIdcMode},
        SettingsFileCase{"idcModeMinusOne", "[Corvane]\ntype1_record_1_01_IDC_double_digit=-1\n", kIdcMode},
        SettingsFileCase{"idcModeNoNumber", "[Corvane]\ntype1_record_1_01_IDC_double_digit=yes\n", kThreeDigits},
        SettingsFileCase{"tagsZero", "[Corvane]\ntype1_record_1_01=0\n", kThreeDigits},
        SettingsFileCase{"tagsTwo", "[Corvane]\ntype1_record_1_01=2\n", kTagsOnly},
        SettingsFileCase{"tagsMinusOne", "[Corvane]\ntype1_record_1_01=-1\n", kTagsOnly},
        // Line ends.
        SettingsFileCase{"crLines", "[Corvane]\r" + kIdcOn + "\r" + kCount30Line + "\r", kIdcModeCount30},
        SettingsFileCase{"crLinesLastUnended", "[Corvane]\r" + kIdcOn + "\r" + kCount30Line, kIdcModeCount30},
        SettingsFileCase{"mixedLineEnds", "[Corvane]\r\n" + kIdcOn + "\r" + kCount30Line + "\n", kIdcModeCount30},
        SettingsFileCase{"lastLineOf199BytesEndingCr", "[Corvane]\r\n" + kIdcOn + "\r\n" + kSetting199 + "\r",
                         kIdcModeCount30},
        SettingsFileCase{"lastLineOf199BytesEndingCrLf", "[Corvane]\r\n" + kIdcOn + "\r\n" + kSetting199 + "\r\n",
                         kIdcModeCount30},
        SettingsFileCase{"lineOf199BytesEndingCr", "[Corvane]\r" + kSetting199 + "\r" + kIdcOn + "\r",
                         kIdcModeCount30},
        SettingsFileCase{"lastLineOf200BytesEndingCr", "[Corvane]\r" + kIdcOn + "\r" + kSetting199 + " \r", kIdcMode}),
    [](const testing::TestParamInfo<SettingsFileCase> &info) { return info.param.name; });

// A relative HOME is taken from the working folder of the first call: the settings file under it there is
// read, wherever the working folder is later.
TEST(Settings, ARelativeHomeLiesUnderTheWorkingFolder) {
  REQUIRE_FRESH_PROCESS();
  TempHome work(nullptr);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work.Dir());
  const std::string folder = "home/Library/Application Support/Veltrane/Corvane/";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "Corvane.ini") << kTwentyFiveFields;
  setenv("HOME", "home", 1);
  SetCorvaneErrorReportMode(0);
  std::filesystem::current_path(before);
  ASSERT_EQ(Read(WithType1Fields({25, 24})), 1);
  EXPECT_STREQ(ReadRecordTxtField(1, 0, 24, nullptr), "x24");
  EXPECT_EQ(ReadRecordTxtField(1, 0, 25, nullptr), nullptr);
}

// Anything but a regular file of at most 1 MiB at the settings file's name counts as no file: the first call
// neither blocks on a FIFO nor reads a device or a large file to its end, and a setting at the start of a file
// one byte too long is not taken. The call runs in a child process that is killed when it hangs (reading a
// sparse 4 GiB file to its end takes half a minute).
TEST(Settings, OnlyARegularFileOfAtMostOneMiBIsRead) {
  REQUIRE_FRESH_PROCESS();
  const std::pair<const char *, int (*)(const std::string &)> kinds[] = {
      {"FIFO", [](const std::string &path) { return mkfifo(path.c_str(), 0600); }},
      {"device", [](const std::string &path) { return symlink("/dev/zero", path.c_str()); }},
      {"folder", [](const std::string &path) { return mkdir(path.c_str(), 0700); }},
      {"a sparse 4 GiB file",
       [](const std::string &path) {
         std::ofstream(path) << kTwentyFiveFields;
         return truncate(path.c_str(), off_t{4} << 30);
       }},
      {"a file of 1 MiB and a byte",
       [](const std::string &path) {
         std::ofstream(path) << PaddedTo(kTwentyFiveFields, kOneMiB + 1);
         return std::filesystem::file_size(path) == kOneMiB + 1 ? 0 : -1;
       }},
  };
  for (const auto &[kind, make] : kinds) {
    SCOPED_TRACE(kind);
    TempHome home(nullptr);
    const std::string folder = home.Dir() + "/Library/Application Support/Veltrane/Corvane/";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(make(folder + "Corvane.ini"), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The default field count holds: 1.018 is read, 1.019 refused.
      const bool ok = SetCorvaneErrorReportMode(0) == 1 && Read(WithType1Fields({19, 18})) == 1 &&
                      ReadRecordTxtField(1, 0, 18, nullptr) && !ReadRecordTxtField(1, 0, 19, nullptr);
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the first call did not return";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}
