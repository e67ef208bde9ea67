// The full form of a file name on Windows, for comparing the names that
// handles were opened by.
#pragma once

#include <string>

namespace qk7::os {

// name made absolute against the current folder (GetFullPathNameA); name
// itself when Windows cannot.
std::string FullName(const char* name);

}  // namespace qk7::os
