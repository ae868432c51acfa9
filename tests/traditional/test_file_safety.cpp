// The transaction as a file: a write replaces the file at its path only when complete, in both encodings, and
// keeps the replaced file's permissions and, where allowed, its owner and group; the file readers take regular files only, and refuse one of 2 GiB or
// more before reading it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "traditional/edit_helpers.h"
#include "traditional/run_as.h"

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
  // A file we may not write is not replaced either. File permissions do not bind the superuser: run as root,
  // the write is made by a user of a number no one uses, in a child process.
  constexpr uid_t kStranger = 4331;
  ASSERT_EQ(chmod(existing.c_str(), 0444), 0);
  const std::string before = FileText(existing);
  ASSERT_TRUE(Load(Transaction({{2, "0", Type2("0", {{30, "MOE"}})}})));
  const auto refused = [&] { return WriteRefusedWith(existing, kBadFileName + "\n" + std::strerror(EACCES)); };
  int status = -1;
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    status = RunAs(kStranger, kStranger, {}, refused);
    if (status == kCannotChangeUser) GTEST_SKIP() << "the tests cannot change user";
  } else {
    status = refused();
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FileText(existing), before);
  EXPECT_EQ(FolderEntries(dir.Path()).size(), 3u);
}

// A rewritten file keeps its owner and group where the writer may give them (the superuser both, a member of
// the file's group that group), and its permission bits always. Users and groups of numbers no one uses.
TEST_F(FileWrite, OwnerAndGroupAreKeptWhereTheSystemAllows) {
  constexpr uid_t kOwner = 4321, kWriter = 4323;
  constexpr gid_t kShared = 4322, kWritersOwn = 4323, kForeign = 4324;
  ASSERT_TRUE(Load(Transaction({{2, "0", Type2("0", {{30, "DOE"}})}})));
  TempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  const struct {
    const char *writer;
    gid_t group;
    mode_t mode;
    uid_t expectedOwner;
    gid_t expectedGroup;
  } cases[] = {
      {"the superuser", kShared, 0640, kOwner, kShared},
      {"a member of the file's group", kShared, 0660, kWriter, kShared},
      {"a user of neither", kForeign, 0666, kWriter, kWritersOwn},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.writer);
    const std::string path = dir / "owned.an2";
    std::ofstream(path) << "old";
    if (chown(path.c_str(), kOwner, c.group) != 0) GTEST_SKIP() << "files cannot be given to other users here";
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const auto write = [&] { return WriteNISTToFile(path.c_str()); };
    if (c.expectedOwner == kOwner) {
      ASSERT_EQ(write(), 1) << LastError();
    } else {
      const int status = RunAs(kWriter, kWritersOwn, {kWritersOwn, kShared}, [&] { return write() == 1 ? 0 : 1; });
      if (status == kCannotChangeUser) GTEST_SKIP() << "the tests cannot change user";
      ASSERT_EQ(status, 0);
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.expectedOwner);
    EXPECT_EQ(st.st_gid, c.expectedGroup);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(FileText(path), HeldBytes());
  }
}

// A symbolic link that names no file yet is written through, as an ordinary open would: the file it names is
// made, relative links taken from the link's folder, along a chain of links; the links stay. A link loop is
// refused with its reason, nothing made.
TEST_F(FileWrite, DanglingLinksAreWrittenThroughAndLoopsRefused) {
  ASSERT_TRUE(Load(Transaction({{2, "0", Type2("0", {{30, "DOE"}})}})));
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_symlink("made.an2", dir / "link.an2");
  ASSERT_EQ(WriteNISTToFile((dir / "link.an2").c_str()), 1) << LastError();
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.an2"));
  EXPECT_EQ(FileText(dir / "made.an2"), HeldBytes());
  // chain.an2 -> (absolute) sub/hop.an2 -> (relative to sub) far.an2, which does not exist yet.
  std::filesystem::create_symlink(dir / "sub/hop.an2", dir / "chain.an2");
  std::filesystem::create_symlink("far.an2", dir / "sub/hop.an2");
  ASSERT_EQ(WriteNISTToFile((dir / "chain.an2").c_str()), 1) << LastError();
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "chain.an2"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "sub/hop.an2"));
  EXPECT_EQ(FileText(dir / "sub/far.an2"), HeldBytes());
  EXPECT_EQ(FolderEntries(dir / "sub").size(), 2u);

  std::filesystem::create_symlink("b.an2", dir / "a.an2");
  std::filesystem::create_symlink("a.an2", dir / "b.an2");
  const std::vector<std::string> before = FolderEntries(dir.Path());
  const Reported loop = Report([&] { return WriteNISTToFile((dir / "a.an2").c_str()); });
  EXPECT_EQ(loop.result, 0);
  EXPECT_EQ(loop.lastError, kBadFileName + "\n" + std::strerror(ELOOP));
  EXPECT_EQ(FolderEntries(dir.Path()), before);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "a.an2"));
}

// The native architecture's number for the seccomp filter; 0 where this test does not know it.
constexpr uint32_t NativeAuditArch() {
#if defined(__x86_64__)
  return AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  return AUDIT_ARCH_AARCH64;
#else
  return 0;
#endif
}

// Ends the process at its first call that would give a file a name (link, rename): the point between a
// complete write and the rename that puts it in place.
bool EndAtTheNaming() {
  if (NativeAuditArch() == 0) return false;
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NativeAuditArch(), 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  const std::vector<uint32_t> naming = {
#ifdef __NR_link
      __NR_link,
#endif
#ifdef __NR_rename
      __NR_rename,
#endif
      __NR_linkat, __NR_renameat, __NR_renameat2};
  for (const uint32_t nr : naming) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Ends the process at a write that takes its file past `limit` bytes (SIGXFSZ, left to its default action).
bool EndInMidWrite(rlim_t limit) {
  signal(SIGXFSZ, SIG_DFL);
  const rlimit small{limit, limit};
  return setrlimit(RLIMIT_FSIZE, &small) == 0;
}

// A writer ended before its file is in place leaves no name behind, where the file system can make a file
// without one: the earlier file stays as it was, or no file appears. The writer is a child process, ended
// by the system at a chosen point (no core file: it is marked not dumpable).
TEST_F(FileWrite, AWriterEndedBeforeTheRenameLeavesNoName) {
  const std::string held = Transaction({{2, "0", Type2("0", {{30, std::string(8000, 'A')}})}});
  ASSERT_TRUE(Load(held));
  {
    TempDir probe;
    const int fd = open(probe.Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) GTEST_SKIP() << "the file system makes no file without a name";
    close(fd);
  }
  const struct {
    const char *point;
    int signal;
    std::function<bool()> arrange;
  } points[] = {
      {"in mid-write", SIGXFSZ, [] { return EndInMidWrite(4096); }},
      {"between the write and the rename", SIGSYS, [] { return EndAtTheNaming(); }},
  };
  for (const auto &p : points) {
    for (const bool earlier : {true, false}) {
      SCOPED_TRACE(std::string(p.point) + (earlier ? ", replacing a file" : ", a new file"));
      TempDir dir;
      const std::string path = dir / "held.an2";
      if (earlier) std::ofstream(path) << "the earlier file";
      const pid_t child = fork();
      if (child == 0) {
        if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || !p.arrange()) _exit(3);
        WriteNISTToFile(path.c_str());
        _exit(1);
      }
      int status = -1;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "the writer cannot be ended at that point";
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == p.signal) << status;
      if (earlier) {
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"held.an2"});
        EXPECT_EQ(FileText(path), "the earlier file");
      } else {
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{});
      }
    }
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

// A folder is read as any other file that is not a regular one; the binary insertion keeps saying that no
// file of that name exists.
TEST_F(FileRead, AFolderIsNotAccessible) {
  TempDir dir;
  const std::string held = Transaction({{2, "0", Type2("0", {{30, "DOE"}})}});
  ASSERT_TRUE(Load(held));
  const Reported read = Report([&] { return ReadNISTFromFile(dir.Path().c_str()); });
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(read.lastError, NotAccessible(dir.Path()));
  EXPECT_EQ(HeldBytes(), held);
  EXPECT_EQ(InsertRecordBinaryFieldFromFile(14, -1, dir.Path().c_str()), 0);
  EXPECT_EQ(LastError(), "Error: file is a folder. Unable to read file:\n" + dir.Path());
}

}  // namespace
