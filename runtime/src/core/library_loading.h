// Loading a library and finding a symbol in it: the platform's own loader
// (dlopen on POSIX, LoadLibraryA on Windows) behind one small interface.
#pragma once

#include <string>

namespace qk7::os {

// The library at path with every symbol bound now, or null with *error set.
void* OpenLibrary(const std::string& path, std::string* error);
// The address of the exported name, or null with *error set.
void* LibrarySymbol(void* library, const std::string& name, std::string* error);
void CloseLibrary(void* library);

}  // namespace qk7::os
