// The one place where the operating system's errno becomes a host error code.
#pragma once

#include <cstdint>

namespace qk7::os {

// The host's code for errno value err; name: the name the failing call was
// given, if any. When err is ENOENT, a name whose directory does not exist
// answers 3 (path not found) rather than 2 (file not found), as the host's
// callers distinguish the two. EINVAL is a bad name (36) only of a call given
// a name; of a call on a handle it is a system error (31).
[[nodiscard]] int32_t HostError(int err, const char* name = nullptr);

}  // namespace qk7::os
