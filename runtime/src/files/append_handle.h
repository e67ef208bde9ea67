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

// Hands count bytes to file's file, to go to its end. Whole lines (bytes that
// end with a line feed) are gathered, so that a stream of them costs one
// system call per batch: they go when the batch reaches kGatherLimit, when
// its oldest line has waited kGatherWait, when FlushGathered is called (the
// trace log does at every operation that opens or closes a file, at FLUSH and
// at every error), at the handle's close, and at the process's end. Anything
// else goes at once, with what was gathered before it. *done tells how many
// bytes were taken. The caller holds file.use.
[[nodiscard]] int32_t AppendThrough(OpenFile& file, const void* memory, uint32_t count, uint32_t* done);

// Writes what file has gathered, in one write at the end of its file. Fewer
// bytes go only when the device is full: the rest is lost, never written
// after someone else's bytes. The caller holds file.use.
int32_t FlushGathered(OpenFile& file);

inline constexpr size_t kGatherLimit = 16 * 1024;
inline constexpr int64_t kGatherWait = 200'000'000;  // nanoseconds: 0.2 s

// Closes handle as __OsCloseFile does, but as the runtime's own step: the
// call log and the primitive counts do not see it.
void CloseQuietly(uint32_t handle);

}  // namespace qk7::os
