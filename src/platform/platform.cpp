#include "platform.h"

#include <fcntl.h>
#include <ini.h>
#if defined(__GLIBC__)
#include <link.h>
#include <malloc.h>
#endif
#include <pthread.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>

#if defined(__GLIBC__)
// The loader's entry for a general-dynamic thread-local: the block of `module` on the calling thread, made at the
// first call (the same entry the compiler calls for such a variable).
struct TlsIndex {
  unsigned long module;
  unsigned long offset;
};
extern "C" void *__tls_get_addr(TlsIndex *index);
#endif

namespace corvane {

int32_t ToInt32Def(std::string_view text, int32_t def) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return def;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return def;
    value = value * 10 + (c - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return def;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return def;
  return static_cast<int32_t>(value);
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

int64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? int64_t{pages} * pageSize : 0;
}

bool gCancellationHeldOff = false;

CancellationHeldOff::CancellationHeldOff() noexcept { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_); }

CancellationHeldOff::~CancellationHeldOff() {
  pthread_setcancelstate(old_, nullptr);
  if (old_ == PTHREAD_CANCEL_ENABLE) gCancellationHeldOff = true;
}

std::string HomeFolder() {
  const CancellationHeldOff held;  // the password database is read through files
  std::string home;
  if (const char *h = std::getenv("HOME"); h && *h) {
    home = h;
  } else {
    struct passwd pw {};
    struct passwd *result = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
      home = result->pw_dir;
  }
  if (!home.empty() && home.back() != '/') home += '/';
  return home;
}

bool ForceDirectories(const std::string &path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

namespace {
struct IniContext {
  const char *section;
  IniKey *keys;
  size_t count;
  std::vector<bool> seen;
};

int IniHandler(void *user, const char *section, const char *name, const char *value) {
  auto *ctx = static_cast<IniContext *>(user);
  if (strcasecmp(section, ctx->section) != 0) return 1;
  for (size_t i = 0; i < ctx->count; ++i) {
    if (ctx->seen[i] || strcasecmp(name, ctx->keys[i].name) != 0) continue;
    ctx->seen[i] = true;  // the first occurrence of a key wins
    *ctx->keys[i].value = ToInt32Def(value ? value : "", *ctx->keys[i].value);
  }
  return 1;
}

// Lines of a text in memory, as fgets gives them from a file, each whole: a line longer than the parser's
// buffer holds (its line end not counted) is skipped, since its rest would be parsed as a line of its own. A
// line ends at LF, CR LF or a lone CR, and is given ending LF. White space that begins a line is dropped, so
// the parser never takes an indented line for the continuation of the setting above it. A '#' after white
// space begins an inline comment as ';' does: it is given as ';' (a line's first '#' begins a comment either
// way).
struct TextLines {
  const char *at, *end;
};

char *NextLine(char *line, int room, void *stream) {
  auto *text = static_cast<TextLines *>(stream);
  if (room <= 1) return nullptr;
  const auto fits = static_cast<size_t>(room) - 1;
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (text->at != text->end) {
    const char *const from = text->at;
    const char *stop = from;
    while (stop != text->end && *stop != '\n' && *stop != '\r') ++stop;
    const bool ended = stop != text->end;
    text->at = stop;
    if (ended) text->at += *stop == '\r' && stop + 1 != text->end && stop[1] == '\n' ? 2 : 1;
    if (static_cast<size_t>(stop - from) > fits) continue;
    const char *begin = from;
    while (begin != stop && space(*begin)) ++begin;
    size_t n = static_cast<size_t>(stop - begin);
    std::memcpy(line, begin, n);
    for (size_t i = 1; i < n; ++i)
      if (line[i] == '#' && space(line[i - 1])) line[i] = ';';
    if (ended && n < fits) line[n++] = '\n';  // the line feed where it fits
    line[n] = '\0';
    return line;
  }
  return nullptr;
}

}  // namespace

void ReadIniIntegers(const std::string &file, const char *section, IniKey *keys, size_t count) {
  if (file.empty()) return;
  // Only a regular file of at most 1 MiB is read: a FIFO or a device at the name would block the first call or
  // never end, and a large file would hold it for seconds. The opened file is the one judged, and no more than
  // the limit and a byte of it is read, so nothing put in its place or added to it meanwhile is read either.
  constexpr size_t kLimit = size_t{1} << 20;
  const CancellationHeldOff held;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  std::string text;
  bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
               static_cast<uint64_t>(st.st_size) <= kLimit;
  while (whole && text.size() <= kLimit) {
    char chunk[16384];
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, kLimit + 1 - text.size()));
    if (n == 0) break;
    if (n > 0) text.append(chunk, static_cast<size_t>(n));
    else if (errno != EINTR) whole = false;
  }
  whole = whole && text.size() <= kLimit;
  ::close(fd);
  if (!whole) return;
  IniContext ctx{section, keys, count, std::vector<bool>(count, false)};
  TextLines lines{text.data(), text.data() + text.size()};
  ini_parse_stream(NextLine, &lines, IniHandler, &ctx);  // a malformed file leaves the defaults
}

void PrefaultPages(void *data, size_t size) {
#if defined(__linux__)
  constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14 and later
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || size < static_cast<size_t>(page)) return;
  const auto mask = static_cast<uintptr_t>(page) - 1;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + mask) & ~mask;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~mask;
  if (end <= begin) return;
  // A block used before (reused heap memory) has its pages already, and the call would still walk them all:
  // its first and last pages in memory tell it apart, for the price of two page lookups.
  unsigned char first = 0, last = 0;
  if (mincore(reinterpret_cast<void *>(begin), 1, &first) == 0 && (first & 1) &&
      mincore(reinterpret_cast<void *>(end - static_cast<uintptr_t>(page)), 1, &last) == 0 && (last & 1))
    return;
  (void)madvise(reinterpret_cast<void *>(begin), end - begin, kPopulateWrite);
#else
  (void)data;
  (void)size;
#endif
}

void PrefaultNewBlock(void *data, size_t size) {
  constexpr size_t kWorthwhile = size_t{256} << 10;
  if (size >= kWorthwhile) PrefaultPages(data, size);
}

void AdviseLargePages(void *data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kLarge = size_t{32} << 20, kLargePage = size_t{2} << 20;
  if (!data || size < kLarge) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLargePage - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

#if defined(__GLIBC__)
namespace {

// The library's own object and the objects it needs, found among the loaded ones: the names its dynamic
// sections ask for, and the objects (by their dynamic sections) whose names were taken. Fixed room, so that
// nothing is allocated; a closure larger than the room is cut (its rest keeps its blocks unmade).
struct Closure {
  static constexpr size_t kRoom = 128;
  const char *names[kRoom];
  size_t nameCount = 0;
  const void *objects[kRoom];
  size_t objectCount = 0;
  bool grew = false;
};

// The address a dynamic entry of an object names: the loader rewrites these to run-time addresses in some objects
// and leaves them as link-time addresses in others (a read-only dynamic section, the vDSO's), so the one that lies
// inside a loaded segment is taken. Null when neither does.
const char *AddressInObject(const dl_phdr_info *info, ElfW(Addr) value, size_t size) {
  for (const ElfW(Addr) candidate : {value, value + info->dlpi_addr}) {
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
      const ElfW(Phdr) &ph = info->dlpi_phdr[i];
      const ElfW(Addr) begin = info->dlpi_addr + ph.p_vaddr;
      if (ph.p_type == PT_LOAD && candidate >= begin && candidate - begin <= ph.p_memsz &&
          size <= ph.p_memsz - (candidate - begin))
        return reinterpret_cast<const char *>(candidate);
    }
  }
  return nullptr;
}

const ElfW(Dyn) *DynamicEntries(const dl_phdr_info *info) {
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
      return reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
  return nullptr;
}

// An object's string table, and the string at `offset` in it (null past the table's end or where the string does
// not end inside it).
struct StringTable {
  const char *strings = nullptr;
  size_t size = 0;

  StringTable(const dl_phdr_info *info, const ElfW(Dyn) *entries) {
    ElfW(Addr) table = 0;
    for (const ElfW(Dyn) *d = entries; d->d_tag != DT_NULL; ++d) {
      if (d->d_tag == DT_STRTAB) table = d->d_un.d_ptr;
      else if (d->d_tag == DT_STRSZ) size = d->d_un.d_val;
    }
    if (table != 0 && size != 0) strings = AddressInObject(info, table, size);
  }

  const char *String(ElfW(Xword) offset) const {
    if (!strings || offset >= size) return nullptr;
    return std::memchr(strings + offset, '\0', size - offset) ? strings + offset : nullptr;
  }
};

bool HoldsAddress(const dl_phdr_info *info, const void *address) {
  const auto at = reinterpret_cast<ElfW(Addr)>(address);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &ph = info->dlpi_phdr[i];
    const ElfW(Addr) begin = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD && at >= begin && at - begin < ph.p_memsz) return true;
  }
  return false;
}

// True when the loader resolves one of the needed names met so far to this object: a name with a slash is a path
// and names the object loaded from it; another is the last part of the object's path or its own name (soname).
bool AnswersANeededName(const Closure &closure, const dl_phdr_info *info, const ElfW(Dyn) *entries) {
  const char *path = info->dlpi_name ? info->dlpi_name : "";
  const char *slash = std::strrchr(path, '/');
  const char *file = *path ? (slash ? slash + 1 : path) : nullptr;
  for (size_t i = 0; i < closure.nameCount; ++i) {
    const char *name = closure.names[i];
    if (std::strchr(name, '/') ? std::strcmp(name, path) == 0 : file && std::strcmp(name, file) == 0) return true;
  }
  const char *soname = nullptr;
  for (const ElfW(Dyn) *d = entries; d->d_tag != DT_NULL && !soname; ++d)
    if (d->d_tag == DT_SONAME) soname = StringTable(info, entries).String(d->d_un.d_val);
  for (size_t i = 0; soname && i < closure.nameCount; ++i)
    if (std::strcmp(closure.names[i], soname) == 0) return true;
  return false;
}

// One pass over the loaded objects: each object of the closure not met before adds the names it needs, and has
// its block made for the calling thread where it lacks one (dlpi_tls_data is null while the loader has not made
// it).
int TakeClosureMembers(dl_phdr_info *info, size_t, void *data) {
  auto &closure = *static_cast<Closure *>(data);
  const ElfW(Dyn) *const entries = DynamicEntries(info);
  if (!entries) return 0;
  for (size_t i = 0; i < closure.objectCount; ++i)
    if (closure.objects[i] == entries) return 0;
  if (closure.objectCount == Closure::kRoom ||
      !(HoldsAddress(info, reinterpret_cast<const void *>(&TakeClosureMembers)) ||
        AnswersANeededName(closure, info, entries)))
    return 0;
  closure.objects[closure.objectCount++] = entries;
  closure.grew = true;
  const StringTable strings(info, entries);
  for (const ElfW(Dyn) *d = entries; d->d_tag != DT_NULL; ++d) {
    const char *name = d->d_tag == DT_NEEDED ? strings.String(d->d_un.d_val) : nullptr;
    if (!name) continue;
    bool known = false;
    for (size_t i = 0; i < closure.nameCount && !known; ++i) known = std::strcmp(closure.names[i], name) == 0;
    if (!known && closure.nameCount < Closure::kRoom) closure.names[closure.nameCount++] = name;
  }
  if (info->dlpi_tls_modid != 0 && info->dlpi_tls_data == nullptr) {
    TlsIndex index{static_cast<unsigned long>(info->dlpi_tls_modid), 0};
    (void)__tls_get_addr(&index);
  }
  return 0;
}

}  // namespace
#endif

void MakeThreadLocalBlocks() {
#if defined(__GLIBC__)
  // Each pass takes the objects that answer the names met so far; it ends when a pass adds none.
  Closure closure;
  do {
    closure.grew = false;
    dl_iterate_phdr(TakeClosureMembers, &closure);
  } while (closure.grew);
#endif
}

void HandBackFreePages() {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

void HandBackPages(void *data, size_t size) {
#if defined(__linux__)
  const long page = sysconf(_SC_PAGESIZE);
  if (!data || page <= 0 || size < static_cast<size_t>(page)) return;
  const auto mask = static_cast<uintptr_t>(page) - 1;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + mask) & ~mask;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~mask;
  if (end > begin) (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
#else
  (void)data;
  (void)size;
#endif
}

FileReadStatus ReadWholeFile(const std::string &name, ByteBlock &out, size_t spare, bool roomToGrow) {
  struct stat st {};
  if (name.empty() || stat(name.c_str(), &st) != 0) return FileReadStatus::NotFound;
  if (S_ISDIR(st.st_mode)) return FileReadStatus::Folder;
  const CancellationHeldOff held;
  // Non-blocking, so that opening a FIFO cannot stall; only a regular file is read.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FileReadStatus::NotAccessible;
  constexpr uint64_t kLimit = uint64_t{1} << 31;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) >= kLimit) {
    ::close(fd);
    return FileReadStatus::NotAccessible;
  }
  ByteBlock bytes;
  bool ok = true;
  // Read straight into the block, sized from the file's length; a file that grows meanwhile still reads.
  size_t size = 0;
  size_t capacity = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536;
  try {
    if (roomToGrow) {
      try {
        bytes.reserve(capacity + spare + (capacity + spare) / 2);
      } catch (const std::bad_alloc &) {
        // the room is a guess; the file's size is what the read needs
      }
    }
    for (;;) {
      bytes.resize(capacity + spare);
      PrefaultNewBlock(bytes.data() + size, capacity - size);
      const ssize_t n = ::read(fd, bytes.data() + size, capacity - size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      size += static_cast<size_t>(n);
      if (size >= kLimit) {
        ok = false;
        break;
      }
      if (size == capacity) capacity = std::min<uint64_t>(capacity * 2, kLimit + 1);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  if (!ok) return FileReadStatus::NotAccessible;
  bytes.resize(size + spare);
  out.swap(bytes);
  return FileReadStatus::Ok;
}

namespace {

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    const unsigned long mask = std::strtoul(line.c_str() + 6, nullptr, 8);
    return static_cast<mode_t>(mask & 0777);
  }
  return 022;
}

bool WriteAll(int fd, const uint8_t *data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Symbolic links followed at most this many times, as the kernel does when it opens a file.
constexpr int kMaxLinkHops = 40;

// The file that opening `path` would create or replace: symbolic links at the last component followed,
// those that name no file yet included; folder components are left to the system. False with the reason
// (ELOOP for a link loop) when the links cannot be followed.
bool FollowLinks(std::string &path, int &err) {
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (hops == kMaxLinkHops) {
      err = ELOOP;
      return false;
    }
    std::string text(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 1, '\0');
    for (;;) {
      const ssize_t n = readlink(path.c_str(), text.data(), text.size());
      if (n < 0) {
        err = errno;
        return false;
      }
      if (static_cast<size_t>(n) < text.size()) {
        text.resize(static_cast<size_t>(n));
        break;
      }
      text.resize(text.size() * 2);  // the link changed since it was looked at
    }
    if (text.empty()) {
      err = ENOENT;
      return false;
    }
    const size_t slash = path.find_last_of('/');
    path = text[0] == '/' || slash == std::string::npos ? text : path.substr(0, slash + 1) + text;
  }
}

// The old file's owner and group for the new one where the system allows: the owner needs privilege, the
// group membership of it. Changing either clears set-id bits, so the mode is set afterwards.
void KeepOwner(int fd, const struct stat &old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

// Gives the new file its owner and mode, writes the bytes and makes them durable; 0 or the reason.
int FillFile(int fd, const struct stat *old, mode_t mode, const uint8_t *data, size_t size) {
  if (old) KeepOwner(fd, *old);
  if (fchmod(fd, mode) != 0 || !WriteAll(fd, data, size) || fsync(fd) != 0) return errno;
  return 0;
}

// A name in `folder` that nothing holds yet, for a file about to be renamed over the target.
std::string TemporaryName(const std::string &folder, unsigned attempt) {
  static std::atomic<uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t bits = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ (static_cast<uint64_t>(getpid()) << 8) ^
                  (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ attempt;
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = folder + ".corvane-";
  for (int i = 0; i < 6; ++i, bits /= 62) name += kDigits[bits % 62];
  return name;
}

// Gives the unnamed file `fd` the name `name`; false with errno when the name is taken or cannot be made.
bool LinkUnnamed(int fd, const std::string &name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;  // no /proc: needs privilege
}

enum class Unnamed { Done, Failed, Unsupported };

// The bytes go to a file without a name in the target's folder, which gets one only once complete: a process
// that ends before leaves nothing behind. Unsupported where the file system makes no such file or it cannot
// be named (the caller then writes a named one).
Unnamed ReplaceThroughUnnamedFile(const std::string &folder, const std::string &target, const struct stat *old,
                                  mode_t mode, const uint8_t *data, size_t size, int &err) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    err = errno;
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL ? Unnamed::Unsupported : Unnamed::Failed;
  }
  err = FillFile(fd, old, mode, data, size);
  if (err != 0) {
    ::close(fd);
    return Unnamed::Failed;
  }
  // A new file takes the target's name at once. One that replaces a file (or a name taken meanwhile) takes a
  // name of its own first, and the rename that follows puts it in the old one's place in one step.
  bool linked = !old && LinkUnnamed(fd, target);
  std::string temp;
  if (!linked && (old || errno == EEXIST)) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      temp = TemporaryName(folder, attempt);
      linked = LinkUnnamed(fd, temp);
      if (linked || errno != EEXIST) break;
    }
  }
  Unnamed outcome = Unnamed::Done;
  if (!linked) {
    err = errno;
    outcome = err == ENOENT || err == EPERM || err == EOPNOTSUPP ? Unnamed::Unsupported : Unnamed::Failed;
  } else if (!temp.empty() && rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    outcome = Unnamed::Failed;
  }
  ::close(fd);  // synced before it was named: nothing is left to fail
  return outcome;
}

// The same with a named file of our own, created exclusively: nothing placed in the folder beforehand is
// followed. A process that ends before the rename leaves that name.
int ReplaceThroughNamedFile(const std::string &folder, const std::string &target, const struct stat *old,
                            mode_t mode, const uint8_t *data, size_t size) {
  std::string temp = folder + ".corvane-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int err = FillFile(fd, old, mode, data, size);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(temp.c_str());
  return err;
}

}  // namespace

bool ReplaceFile(const std::string &path, const uint8_t *data, size_t size, std::string &reason) {
  const CancellationHeldOff held;  // no file half written, no temporary file left
  auto fail = [&](int err) {
    reason = std::strerror(err);
    return false;
  };
  // A symbolic link stays: the file it names is the one written, made when it does not exist yet.
  std::string target = path;
  int err = 0;
  if (!FollowLinks(target, err)) return fail(err);
  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    return false;
  }
  // A file that could not be written in place is not replaced either.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1);
  const mode_t mode = exists ? (st.st_mode & 0777) : (0666 & ~CurrentUmask());
  const struct stat *old = exists ? &st : nullptr;
  switch (ReplaceThroughUnnamedFile(folder, target, old, mode, data, size, err)) {
    case Unnamed::Done: break;
    case Unnamed::Failed: return fail(err);
    case Unnamed::Unsupported:
      err = ReplaceThroughNamedFile(folder, target, old, mode, data, size);
      if (err != 0) return fail(err);
      break;
  }
  // The rename itself made durable; a folder that cannot be synced leaves the file written all the same.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::string LowerExtension(const std::string &name) {
  const size_t slash = name.find_last_of('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot < start) return "";
  std::string ext = name.substr(dot);
  for (char &c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

void ShowLine(std::string_view line) noexcept {
  const CancellationHeldOff held;
  std::fflush(stderr);
  WriteAll(STDERR_FILENO, reinterpret_cast<const uint8_t *>(line.data()), line.size());
}

void ShowMessage(const std::string &message) {
  // One write of the message and its line feed, after whatever the host's stream holds, so that a message is
  // never split by another writer and costs one system call.
  std::string line;
  line.reserve(message.size() + 1);
  line += message;
  line += '\n';
  const CancellationHeldOff held;
  std::fflush(stderr);
  WriteAll(STDERR_FILENO, reinterpret_cast<const uint8_t *>(line.data()), line.size());
}

}  // namespace corvane
