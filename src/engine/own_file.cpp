/*
 * Finds the file name of the loaded image that holds an address through dladdr, and gets the
 * library's full path by scanning the process's memory map for a line containing that name.
 */
#include "own_file.h"

#include <dlfcn.h>

#include <fstream>

namespace corvane {

void Dummy_Function() {}

std::string GetSharedLibraryFileName2(const void *address) {
  // This function is defined in the library itself, so a null address resolves to the library's
  // own image.
  if (!address) address = reinterpret_cast<const void *>(&Dummy_Function);
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return "";
  const std::string path = info.dli_fname;
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GetSharedLibraryFileName() { return GetSharedLibraryFileName2(nullptr); }

std::string GetSharedLibraryFullPath() {
  const std::string name = GetSharedLibraryFileName();
  if (name.empty()) return "";
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    // The first map line that holds the name gives the path, taken from its first '/' to the end
    // of the line.
    if (slash != std::string::npos && line.find(name) != std::string::npos) return line.substr(slash);
  }
  return "";
}

}  // namespace corvane
