// Whether another opener stands in the way of replacing a file: for a host
// that replaces files by renaming a finished copy over them (asc copy), as the
// runtime's own COPY does, and must not go behind the back of a FILE or
// process that holds the file open and denies others writing.
#pragma once

#include <cstdint>

namespace qk7 {

// 5 (access denied) when a handle of any process, this one included, holds
// name open with a share code that denies writing (deny-all, deny-write); 0
// when none does, when name does not exist, or when this user may neither
// read nor write it (the system's permissions guard it then). Another host
// code when the system could not be asked. A holder that denies nothing does
// not count.
[[nodiscard]] int32_t HeldAgainstWriting(const char* name);

}  // namespace qk7
