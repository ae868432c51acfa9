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
// Anything but a regular file of at most 1 MiB at the name (a FIFO, a device, a folder, a larger file) counts
// as a missing file.
struct IniKey {
  const char *name;
  int32_t *value;  // holds the default on entry
};
void ReadIniIntegers(const std::string &file, const char *section, IniKey *keys, size_t count);

// Asks the system to back the whole pages within [data, data + size) with memory now, in one call, which
// costs a fraction of the page faults their first writes would take one page at a time. Nothing is asked
// when the first and the last of those pages are in memory already (a block used before). Only a hint:
// nothing changes where the system cannot (an older kernel), and the bytes are left as they are.
void PrefaultPages(void *data, size_t size);
// The same for a block just allocated, when it is large enough that the page lookups cost nothing beside
// filling it: smaller blocks are left to their first writes (they mostly reuse memory).
void PrefaultNewBlock(void *data, size_t size);

// Asks the system to back a block of 32 MiB or more with large pages (2 MiB) as its bytes are first written, one
// page fault for 512 small ones: each fault costs far more than the bytes it brings in, most on a busy machine.
// Blocks that large glibc maps from the system alone and gives back whole when freed (its threshold for doing so
// rises no higher by itself, unless the host raises it), so the advice goes with the block. Only a
// hint: nothing changes where the system does not take it (large pages turned off, another system), and the bytes
// are left as they are.
void AdviseLargePages(void *data, size_t size);

// Has the system's loader make, for the calling thread, the thread-local block of each object this library needs
// (the objects its dynamic section names, and theirs, as the loader resolved them) that has one and whose block
// that thread lacks; the blocks of other loaded objects (the host's) are left to their own first use. An object
// loaded through dlopen (the library's dependencies, when a host loads the library that way) has its block
// allocated at each thread's first use of it, and the loader ends the process when that allocation fails; made
// here, on the thread that loads the library, that thread needs none later (the loader ends the process here
// too when memory is that short). Allocates nothing itself. Nothing where the system has no such blocks.
void MakeThreadLocalBlocks();

// Returns the allocator's free pages to the system (glibc keeps those between blocks still in use, which many
// small objects freed together leave behind); nothing where the allocator has no such call.
void HandBackFreePages();
// Returns to the system the pages wholly inside the `size` bytes at `data`, which the caller owns and no
// longer needs: they read as zero when next touched. Only a hint, as PrefaultPages.
void HandBackPages(void *data, size_t size);

enum class FileReadStatus { Ok, NotFound, Folder, NotAccessible };
// Whole-file read. A name that is missing is NotFound, one that names a folder Folder (callers tell which of
// the two they report it as); a file that cannot be opened or read, that is not a regular file (a FIFO, a
// device), or that holds 2 GiB or more, is NotAccessible. Nothing blocks and nothing is read from a file
// refused by its size.
// `out` holds the file's bytes followed by `spare` bytes left for the caller; with `roomToGrow` its capacity
// is half as much again, not yet in memory, for a block that edits will fill with more.
FileReadStatus ReadWholeFile(const std::string &name, ByteBlock &out, size_t spare = 0, bool roomToGrow = false);

// Replaces the file at `path` with `size` bytes, or leaves it as it was: the bytes go to a new file of their
// own in the same folder, synced, then renamed over `path`. Where the file system allows, the new file has no
// name until it is complete, so that a process ended in mid-write leaves nothing behind. The new file takes the
// permission bits of the one it replaces (a new name those of the creation mask), and its owner and group where
// the system allows; a symbolic link at `path` stays, and the file it names is written (made when missing, a
// link loop refused); a file we may not write, or anything but a regular file, is refused. False with the
// system's reason when anything fails; no temporary file is left.
bool ReplaceFile(const std::string &path, const uint8_t *data, size_t size, std::string &reason);

// Extension of the last path component from its last '.', lower-cased ASCII; "" when there is none.
std::string LowerExtension(const std::string &name);

// Holds the calling thread's cancellation off while it lives, over work that reaches the system's cancellation
// points (files, standard error), so that a call finishes before a cancellation the host asked for acts; the
// barrier lets it act once the call has finished (TakeHeldOffCancellation).
class CancellationHeldOff {
 public:
  CancellationHeldOff() noexcept;
  ~CancellationHeldOff();
  CancellationHeldOff(const CancellationHeldOff &) = delete;
  CancellationHeldOff &operator=(const CancellationHeldOff &) = delete;

 private:
  int old_;
};
// Set when cancellation was held off over a stretch while the thread could be cancelled: one may be pending.
extern bool gCancellationHeldOff;

// Where reported messages are shown in report mode 1: standard error, a message and its line feed in one write.
void ShowMessage(const std::string &message);
// The same for a line already ended by its line feed, shown without allocating.
void ShowLine(std::string_view line) noexcept;

}  // namespace corvane
