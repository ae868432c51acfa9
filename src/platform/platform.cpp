#include "platform.h"

#include <ini.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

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

std::string HomeFolder() {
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
}  // namespace

void ReadIniIntegers(const std::string &file, const char *section, IniKey *keys, size_t count) {
  if (file.empty()) return;
  IniContext ctx{section, keys, count, std::vector<bool>(count, false)};
  ini_parse(file.c_str(), IniHandler, &ctx);  // a missing or malformed file leaves the defaults
}

FileReadStatus ReadWholeFile(const std::string &name, ByteBlock &out, size_t spare) {
  struct stat st {};
  if (name.empty() || stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return FileReadStatus::NotFound;
  std::FILE *f = std::fopen(name.c_str(), "rb");
  if (!f) return FileReadStatus::NotAccessible;
  constexpr uint64_t kLimit = uint64_t{1} << 31;
  ByteBlock bytes;
  bool ok = true;
  // Read straight into the block, sized from the file's length; a file that grows meanwhile still reads.
  size_t size = 0;
  size_t capacity = st.st_size > 0 && static_cast<uint64_t>(st.st_size) < kLimit ? static_cast<size_t>(st.st_size) + 1 : 65536;
  for (;;) {
    bytes.resize(capacity + spare);
    const size_t n = std::fread(bytes.data() + size, 1, capacity - size, f);
    size += n;
    if (size >= kLimit) {
      ok = false;
      break;
    }
    if (size < capacity) {
      if (std::ferror(f)) ok = false;
      break;
    }
    capacity = std::min<uint64_t>(capacity * 2, kLimit + 1);
  }
  std::fclose(f);
  if (!ok) return FileReadStatus::NotAccessible;
  bytes.resize(size + spare);
  out.swap(bytes);
  return FileReadStatus::Ok;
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

void ShowMessage(const std::string &message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace corvane
