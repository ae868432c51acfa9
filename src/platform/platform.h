// Small platform services: number parsing, home folder, settings file, whole-file reading, message sink.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_block.h"

namespace corvane {

// The one text-to-integer parser: an optional sign and decimal digits over the whole text, fitting in
// 32 bits. Anything else (empty text, blanks, other characters, overflow) gives `def`.
int32_t ToInt32Def(std::string_view text, int32_t def);

// Decimal text of a number.
std::string IntToStr(int64_t value);

// The user's home folder with a trailing '/': $HOME, else the password database's entry; "" if neither.
std::string HomeFolder();
// The machine's physical memory in bytes, 0 when unknown.
int64_t PhysicalMemoryBytes();

// Creates `path` and every missing parent; true when the folder exists afterwards.
bool ForceDirectories(const std::string &path);

// Reads integer keys of one section of an INI file. Section and key names compare without regard to
// case; a missing file, section or key, or a value that is not a decimal integer, leaves the default.
struct IniKey {
  const char *name;
  int32_t *value;  // holds the default on entry
};
void ReadIniIntegers(const std::string &file, const char *section, IniKey *keys, size_t count);

enum class FileReadStatus { Ok, NotFound, NotAccessible };
// Whole-file read. A name that is missing or names a folder is NotFound; a file that cannot be opened or
// read, or that holds 2 GiB or more, is NotAccessible.
// `out` holds the file's bytes followed by `spare` bytes left for the caller.
FileReadStatus ReadWholeFile(const std::string &name, ByteBlock &out, size_t spare = 0);

// Extension of the last path component from its last '.', lower-cased ASCII; "" when there is none.
std::string LowerExtension(const std::string &name);

// Where reported messages are shown in report mode 1: standard error, one message and a line feed.
void ShowMessage(const std::string &message);

}  // namespace corvane
