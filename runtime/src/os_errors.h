// The one place where the operating system's errno becomes a host error code.
#pragma once

#include <cstdint>

namespace qk7::os {

// The host's code for errno value err. When name is given and err is ENOENT,
// a name whose directory does not exist answers 3 (path not found) rather than
// 2 (file not found), as the host's callers distinguish the two.
[[nodiscard]] int32_t HostError(int err, const char* name = nullptr);

}  // namespace qk7::os
