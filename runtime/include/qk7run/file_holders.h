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

#if defined(_WIN32)
// Reads up to count bytes at offset of name through a handle that this
// process holds open on it for reading through the runtime (a FILE's), for a
// host's own look at a file that its FILE opened with a mode that denies
// others reading: Windows refuses even the process's own second handle then.
// The bytes read, 0 at the end; -1 when no such handle is open or the read
// fails. The handle's position is not moved.
[[nodiscard]] int64_t ReadThroughHolder(const char* name, void* memory, uint32_t count, uint64_t offset);
#endif

}  // namespace qk7
