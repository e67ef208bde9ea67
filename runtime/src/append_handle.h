// Handles that only append: each write goes to the end of the file in one
// system call, so that writers in several processes never overwrite or split
// each other's lines (the trace log).
#pragma once

#include <cstdint>

#include "handle_table.h"

namespace qk7::os {

// Opens name for appending (created when missing): 0 and the handle, or the
// host code. The handle denies nothing and announces nothing: a log is
// everyone's.
[[nodiscard]] int32_t OpenForAppending(const char* name, uint32_t* handle);

// One write of count bytes at the end of file's file; *done tells how many
// went (fewer only when the device is full: the rest is lost, never written
// after someone else's bytes). The caller holds file.use.
[[nodiscard]] int32_t AppendThrough(OpenFile& file, const void* memory, uint32_t count, uint32_t* done);

// Closes handle as __OsCloseFile does, but as the runtime's own step: the
// call log and the primitive counts do not see it.
void CloseQuietly(uint32_t handle);

}  // namespace qk7::os
