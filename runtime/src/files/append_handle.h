// Handles that only append: each write goes to the end of the file in one
// system call, so that writers in several processes never overwrite or split
// each other's lines (the trace log).
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/handle_table.h"

namespace qk7::os {

// Opens name for appending (created when missing): 0 and the handle, or the
// host code. The handle denies nothing and announces nothing: a log is
// everyone's.
[[nodiscard]] int32_t OpenForAppending(const char* name, uint32_t* handle);

// Writes count bytes at the end of file's file in one system call, before it
// returns: what a process has written this way is in the file even when the
// process is killed right after. When the device fills up during the write,
// the part that did not fit is not left as the start of a line: the file is
// cut back behind the last whole line (ending in a line feed) that went in,
// and *done tells the bytes kept. The caller holds file.use.
[[nodiscard]] int32_t AppendThrough(OpenFile& file, const void* memory, uint32_t count, uint32_t* done);

// The same through a descriptor opened for this one append: opens name for
// appending (created when missing), appends, closes. For a log whose handle
// cannot be kept.
[[nodiscard]] int32_t AppendToName(const char* name, const void* memory, uint32_t count);

// Closes handle as __OsCloseFile does, but as the runtime's own step: the
// call log and the primitive counts do not see it.
void CloseQuietly(uint32_t handle);

}  // namespace qk7::os
