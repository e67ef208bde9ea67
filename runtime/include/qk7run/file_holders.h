// Whether another opener stands in the way of replacing a file: for a host
// that replaces files by renaming a finished copy over them (asc copy), as the
// runtime's own COPY does, and must not go behind the back of a FILE or
// process that holds the file open.
#pragma once

#include <cstdint>

namespace qk7 {

// 5 (access denied) when a handle of the runtime in any process, this one
// included, holds name open, whatever its share code; 0 when none does, when
// name does not exist, or when this user may neither read nor write it (the
// system's permissions guard it then). Another host code when the system
// could not be asked.
[[nodiscard]] int32_t HeldOpen(const char* name);

}  // namespace qk7
