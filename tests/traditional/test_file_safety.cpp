// The transaction as a file: a write replaces the file at its path only when complete, in both encodings, and
// keeps the replaced file's permissions; the file readers take regular files only, and refuse one of 2 GiB or
// more before reading it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "traditional/edit_helpers.h"

using namespace nisttest;

namespace {

std::vector<std::string> FolderEntries(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// Writes the transaction that `hold` makes to `path` in a child process whose files may not grow past `limit`
// bytes, with SIGXFSZ ignored: the write fails as on a full disk. The child's exit status tells what it saw: 0
// for a refused write with the message and the system's reason, 1 for a write that answered 1, 2 for another
// message, 3 when the transaction could not be made. The engine of this process is left as it was.
int WriteUnderFileSizeLimit(const std::function<bool()> &hold, const std::string &path, rlim_t limit) {
  const pid_t child = fork();
  if (child == 0) {
    if (!hold() || ReadSizeOfNISTByteArray() <= static_cast<int32_t>(limit)) _exit(3);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
    if (WriteNISTToFile(path.c_str()) != 0) _exit(1);
    _exit(LastError() == kBadFileName + "\n" + std::strerror(EFBIG) ? 0 : 2);
  }
  int status = -1;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class FileWrite : public EditTest {};

TEST_F(FileWrite, AFailedWriteLeavesTheEarlierFileWhole) {
  const std::string big(8000, 'A');
  const std::string held = Transaction({{2, "0", Type2("0", {{30, big}})}});
  const std::function<bool()> traditional = [&] { return Load(held); };
  const std::function<bool()> xml = [&] {
    SetAnsiNistItlVersion(2000, 1);
    return CreateNewNISTFile() == 1 && Insert(2, -1, 30, "NAM_NM2", big) == 0;
  };
  for (const auto &[encoding, hold] : {std::pair{"traditional", traditional}, std::pair{"XML", xml}}) {
    SCOPED_TRACE(encoding);
    TempDir dir;
    const std::string path = dir / "held.an2";
    const std::string earlier = "the earlier file, which must survive";
    std::ofstream(path) << earlier;
    EXPECT_EQ(WriteUnderFileSizeLimit(hold, path, 4096), 0);
    EXPECT_EQ(FileText(path), earlier);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"held.an2"});  // no temporary file left
  }
  // Without the limit the same write replaces the file.
  TempDir dir;
  const std::string path = dir / "held.an2";
  std::ofstream(path) << "the earlier file";
  ASSERT_TRUE(Load(held));
  ASSERT_EQ(WriteNISTToFile(path.c_str()), 1) << LastError();
  EXPECT_EQ(FileText(path), held);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"held.an2"});
}

TEST_F(FileWrite, PermissionsAndLinksAreKept) {
  ASSERT_TRUE(Load(Transaction({{2, "0", Type2("0", {{30, "DOE"}})}})));
  TempDir dir;
  // A replaced file keeps its permission bits.
  const std::string existing = dir / "existing.an2";
  std::ofstream(existing) << "old";
  ASSERT_EQ(chmod(existing.c_str(), 0640), 0);
  ASSERT_EQ(WriteNISTToFile(existing.c_str()), 1) << LastError();
  struct stat st {};
  ASSERT_EQ(stat(existing.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(FileText(existing), HeldBytes());
  // A new file gets what the creation mask leaves of read and write for all.
  const mode_t mask = umask(022);
  umask(mask);
  const std::string fresh = dir / "fresh.an2";
  ASSERT_EQ(WriteNISTToFile(fresh.c_str()), 1) << LastError();
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
  // A symbolic link keeps pointing to the file it names, which is replaced.
  const std::string link = dir / "link.an2";
  std::filesystem::create_symlink(existing, link);
  ASSERT_TRUE(Load(Transaction({{2, "0", Type2("0", {{30, "ROE"}})}})));
  ASSERT_EQ(WriteNISTToFile(link.c_str()), 1) << LastError();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(FileText(existing), HeldBytes());
  EXPECT_EQ(FolderEntries(dir.Path()).size(), 3u);
  // A file we may not write is not replaced either.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(existing.c_str(), 0444), 0);
    const std::string before = FileText(existing);
    ASSERT_TRUE(Load(Transaction({{2, "0", Type2("0", {{30, "MOE"}})}})));
    EXPECT_EQ(WriteNISTToFile(existing.c_str()), 0);
    EXPECT_EQ(LastError(), kBadFileName + "\n" + std::strerror(EACCES));
    EXPECT_EQ(FileText(existing), before);
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 3u);
  }
}

// ---- The file readers ----

std::string NotAccessible(const std::string &name) { return "Error: file not accessible. Unable to read file:\n" + name; }

class FileRead : public EditTest {};

// A FIFO (no writer: opening it would wait for one), an endless device and a file of 2 GiB (sparse: nothing is
// stored) are refused at once by both readers, the held transaction unchanged.
TEST_F(FileRead, OnlyRegularFilesBelowTwoGibibytesAreRead) {
  TempDir dir;
  const std::string fifo = dir / "fifo.wsq";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = dir / "huge.an2";
  {
    const int fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const bool sized = ftruncate(fd, off_t{1} << 31) == 0;
    close(fd);
    if (!sized) GTEST_SKIP() << "the file system takes no sparse file of 2 GiB";
  }
  const std::string held = Transaction({{2, "0", Type2("0", {{30, "DOE"}})}});
  for (const std::string &name : {fifo, std::string("/dev/zero"), huge}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Load(held));
    const Reported inserted = Report([&] { return InsertRecordBinaryFieldFromFile(14, -1, name.c_str()); });
    EXPECT_EQ(inserted.result, 0);
    EXPECT_EQ(inserted.lastError, NotAccessible(name));
    EXPECT_EQ(HeldBytes(), held);
    const Reported read = Report([&] { return ReadNISTFromFile(name.c_str()); });
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.lastError, NotAccessible(name));
    EXPECT_EQ(read.stderrText, NotAccessible(name) + "\n");
    EXPECT_EQ(HeldBytes(), held);
  }
  // A regular file of the same folder still reads.
  const std::string plain = dir / "plain.an2";
  std::ofstream(plain) << held;
  EXPECT_EQ(ReadNISTFromFile(plain.c_str()), 1);
  EXPECT_EQ(FieldText(2, 0, 30), "DOE");
}

}  // namespace
