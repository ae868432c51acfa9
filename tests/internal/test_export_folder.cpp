// The transaction exported as a folder of files: names, contents, replacement of existing files, entries
// planted in the folder that must not be written through, and failures that are reported.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"
#include "export_folder.h"

using namespace nisttest;
namespace fs = std::filesystem;

namespace {

// Expected bytes of the data files the export writes. Each test compares a data file to one of
// these exactly, so a byte added to or dropped from a file shows up as a mismatch.
const std::string kWsqData = std::string("\xFF\xA0\xFF\xA8 pretend WSQ", 15);
const std::string kRawData = "0123456789abcdef";
const std::string kJpegData = "\xFF\xD8 pretend JPEG";
const std::string kOtherData = "lower-case name";
const std::string kBiLevel = "\x0F\xF0";

// Builds a Type-4 record through FixedRecord: the IDC byte, a fixed run of header bytes, width and
// height each as the value 4 in two big-endian bytes, the gca byte last, then the data.
std::string Type4(uint8_t idc, uint8_t gca, const std::string &data) {
  return FixedRecord(4, std::string(1, static_cast<char>(idc)) + std::string("\x1D\x01\xFF\xFF\xFF\xFF\xFF\x01", 8) +
                            BigEndian(4, 2) + BigEndian(4, 2) + std::string(1, static_cast<char>(gca)),
                     data);
}

// Same header layout as Type4 with the bca byte last, differing from it only in the second byte of
// the fixed run.
std::string Type6(uint8_t idc, uint8_t bca, const std::string &data) {
  return FixedRecord(6, std::string(1, static_cast<char>(idc)) + std::string("\x00\x01\xFF\xFF\xFF\xFF\xFF\x01", 8) +
                            BigEndian(4, 2) + BigEndian(4, 2) + std::string(1, static_cast<char>(bca)),
                     data);
}

// By kExpected, Type-4 IDC 1 (gca 1) gets a .wsq file and IDC 2 (gca 0) a .bin. Type-14 IDC 3
// named "JPEGB" gets a .jpg, while IDC 4 named "jpegb" in lower case gets a .bin. Type-6 gets a
// .bin, and Type-9 and Type-10 get a text file alone.
std::string Sample() {
  return Transaction({{4, "1", Type4(1, 1, kWsqData)},
                      {4, "2", Type4(2, 0, kRawData)},
                      {9, "1", TaggedRecord(9, {{2, "1"}, {4, "S"}})},
                      {14, "3", TaggedRecordWithData(14, {{2, "3"}, {11, "JPEGB"}}, kJpegData)},
                      {14, "4", TaggedRecordWithData(14, {{2, "4"}, {11, "jpegb"}}, kOtherData)},
                      {10, "5", TaggedRecord(10, {{2, "5"}, {11, "JPEGB"}})},
                      {6, "6", Type6(6, 1, kBiLevel)}});
}

// Reads the whole file as binary; a path that cannot be opened gives an empty string.
std::string Contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Only the top level of the folder is listed, and a set makes the comparison independent of
// listing order.
std::set<std::string> Names(const std::string &dir) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Uses the reported size instead of stopping at a NUL, and gives an empty string when the library
// has no text, which the loop in the first test checks against.
std::string ExportedText(int type, int idc) {
  const int32_t size = ReadSizeOfRecordExportedTxtFields(type, idc);
  const char *text = ReadRecordExportedTxtFields(type, idc);
  return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

// Runs the export in report mode 1 and gives what it reported.
std::string ExportReporting(const std::string &folder) {
  // Mode 1 prints the messages to stderr, where they are captured. Mode 0 is set again afterwards
  // so that later calls stay quiet.
  SetCorvaneErrorReportMode(1);
  testing::internal::CaptureStderr();
  corvane::ExportAndSaveNISTFile(folder);
  std::string messages = testing::internal::GetCapturedStderr();
  SetCorvaneErrorReportMode(0);
  return messages;
}

class ExportFolder : public testing::Test {
 protected:
  void SetUp() override {
    SetCorvaneErrorReportMode(0);
    // mkdtemp fills in the X's in place, so each test gets a new folder, and TearDown removes it
    // whole.
    char tmpl[] = "/tmp/corvane-export-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // Every test starts with Sample held, so each export has the same records to write.
    ASSERT_EQ(Read(Sample()), 1);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }
  std::string root_;
};

// Thirteen names: type1.txt plus a text file for each of the seven records, and a data file for
// the five records that carry data.
const std::set<std::string> kExpected = {"type1.txt",    "type4_1.txt",  "type4_1.wsq",  "type4_2.txt",  "type4_2.bin",
                                         "type9_1.txt",  "type14_3.txt", "type14_3.jpg", "type14_4.txt", "type14_4.bin",
                                         "type10_5.txt", "type6_6.txt",  "type6_6.bin"};

}  // namespace

TEST_F(ExportFolder, WritesOneTextFileAndOneDataFilePerRecord) {
  // None of these three levels exists beforehand, so the export must create every missing folder
  // on the way.
  const std::string dir = root_ + "/made/on/demand";
  corvane::ExportAndSaveNISTFile(dir);
  EXPECT_EQ(Names(dir), kExpected);

  EXPECT_EQ(Contents(dir + "/type1.txt"), ExportedText(1, 0));
  // For each record, the text file must equal what the library exports for it, and that text must
  // not be empty.
  for (const auto &[type, idc] : std::set<std::pair<int, int>>{{4, 1}, {4, 2}, {9, 1}, {14, 3}, {14, 4}, {10, 5}, {6, 6}}) {
    const std::string name = "type" + std::to_string(type) + "_" + std::to_string(idc) + ".txt";
    EXPECT_FALSE(ExportedText(type, idc).empty()) << name;
    EXPECT_EQ(Contents(dir + "/" + name), ExportedText(type, idc)) << name;
  }
  EXPECT_EQ(Contents(dir + "/type4_1.wsq"), kWsqData);
  EXPECT_EQ(Contents(dir + "/type4_2.bin"), kRawData);
  EXPECT_EQ(Contents(dir + "/type14_3.jpg"), kJpegData);
  EXPECT_EQ(Contents(dir + "/type14_4.bin"), kOtherData);
  EXPECT_EQ(Contents(dir + "/type6_6.bin"), kBiLevel);
}

TEST_F(ExportFolder, ReplacesExistingFilesAndAcceptsATrailingSlash) {
  const std::string dir = root_ + "/again";
  ASSERT_TRUE(fs::create_directory(dir));
  // A 1000-byte file is far longer than kWsqData, so a leftover tail after the export would make
  // the comparison below fail.
  std::ofstream(dir + "/type4_1.wsq") << std::string(1000, 'x');
  std::ofstream(dir + "/unrelated.txt") << "kept";
  // Exporting twice, once with a trailing slash, must give the same names as one export and keep
  // unrelated.txt.
  corvane::ExportAndSaveNISTFile(dir + "/");
  corvane::ExportAndSaveNISTFile(dir);
  EXPECT_EQ(Contents(dir + "/type4_1.wsq"), kWsqData);
  EXPECT_EQ(Contents(dir + "/unrelated.txt"), "kept");
  std::set<std::string> expected = kExpected;
  expected.insert("unrelated.txt");
  EXPECT_EQ(Names(dir), expected);
}

TEST_F(ExportFolder, NeverWritesThroughEntriesPlantedInTheFolder) {
  const std::string dir = root_ + "/shared";
  ASSERT_TRUE(fs::create_directory(dir));
  const std::string victim = root_ + "/victim";
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, dir + "/type4_1.wsq");
  fs::create_symlink(root_ + "/not-yet-there", dir + "/type4_1.txt");  // a dangling link would create its target
  // With no process reading the FIFO, a plain open for writing would block this test.
  ASSERT_EQ(mkfifo((dir + "/type4_2.bin").c_str(), 0666), 0);         // no reader: opening it must not block
  ASSERT_TRUE(fs::create_directory(dir + "/type1.txt"));

  // Four planted entries are placed under the export's own names: a link to an existing file, a
  // dangling link, a FIFO and a directory. Each must be reported as a create error and left as it
  // was.
  const std::string messages = ExportReporting(dir);
  EXPECT_EQ(Contents(victim), "precious");
  EXPECT_FALSE(fs::exists(root_ + "/not-yet-there"));
  EXPECT_TRUE(fs::is_symlink(dir + "/type4_1.wsq"));
  EXPECT_TRUE(fs::is_fifo(dir + "/type4_2.bin"));
  for (const char *name : {"type4_1.wsq", "type4_1.txt", "type4_2.bin", "type1.txt"})
    EXPECT_NE(messages.find("String could not be written. Details: create error: " + dir + "/" + name + ": "),
              std::string::npos)
        << name << "\n" << messages;
  // Every other file is still written.
  EXPECT_EQ(Contents(dir + "/type4_2.txt"), ExportedText(4, 2));
  EXPECT_EQ(Contents(dir + "/type14_3.jpg"), kJpegData);
}

TEST_F(ExportFolder, ReportsAWriteThatFails) {
  const std::string dir = root_ + "/limited";
  // Files may grow to 4 bytes: every longer write fails with EFBIG instead of raising SIGXFSZ.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of ending the
  // process.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4;
  // Messages go through a pipe, which the limit does not cover (the usual capture writes to a file).
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Flushing before fd 2 is swapped keeps output already buffered from going into the pipe.
  std::fflush(stderr);
  const int savedErr = dup(2);
  dup2(pipeFds[1], 2);
  SetCorvaneErrorReportMode(1);
  // The limit is set only after the pipe and fd setup, so those steps run without it.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  corvane::ExportAndSaveNISTFile(dir);
  // The limit and the handler are restored right after the export, before anything else writes a
  // file.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  SetCorvaneErrorReportMode(0);
  std::fflush(stderr);
  dup2(savedErr, 2);
  close(savedErr);
  // The write end is closed after fd 2 is restored, so the read loop sees end of file once the
  // messages are drained.
  close(pipeFds[1]);
  std::string messages;
  char chunk[4096];
  for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) messages.append(chunk, static_cast<size_t>(n));
  close(pipeFds[0]);

  EXPECT_NE(messages.find("String could not be written. Details: write error: " + dir + "/type4_1.wsq: "),
            std::string::npos)
      << messages;
  EXPECT_NE(messages.find("String could not be written. Details: write error: " + dir + "/type1.txt: "),
            std::string::npos);
  EXPECT_EQ(Contents(dir + "/type6_6.bin"), kBiLevel);  // short enough to be written whole
}

TEST_F(ExportFolder, AFolderThatCannotBeMadeWritesNothing) {
  const std::string file = root_ + "/plain";
  // A regular file stands where a parent folder is needed, so creating dir must fail.
  std::ofstream(file) << "a file, not a folder";
  const std::string dir = file + "/sub";
  // The whole report is matched exactly, line breaks included, and the file is left untouched.
  EXPECT_EQ(ExportReporting(dir), "Error: cannot create \n" + dir + "\n directory.\n");
  EXPECT_EQ(Contents(file), "a file, not a folder");
}

TEST(ExportFolderUnloaded, NothingLoadedIsReportedOnceAndWritesNothing) {
  // A held transaction is dropped by no call, so this only runs in a process of its own.
  if (ReadSizeOfNISTByteArray() != 0) GTEST_SKIP() << "a transaction is already held";
  char tmpl[] = "/tmp/corvane-export-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  // A subfolder of a new temporary folder, so an export that wrote anything would leave it behind.
  const std::string dir = std::string(tmpl) + "/out";
  EXPECT_EQ(ExportReporting(dir), kNotLoaded + "\n");
  EXPECT_FALSE(fs::exists(dir));
  fs::remove_all(tmpl);
}
