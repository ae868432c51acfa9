// Where the library's own file lies.
#pragma once

#include <string>

namespace corvane {

void Dummy_Function();
// File name (without folder) of the loaded image holding `address`; nullptr stands for the library.
// "" when the address belongs to no image.
std::string GetSharedLibraryFileName2(const void *address);
std::string GetSharedLibraryFileName();
// Full path of the library, from the process's memory map; "" when not found.
std::string GetSharedLibraryFullPath();

}  // namespace corvane
