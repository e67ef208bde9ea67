// Writing records as lines, and the region lock on the file's first byte.
#pragma once

#include <cstdint>

#include "driver/call.h"
#include "file/ascii_file.h"

[[nodiscard]] ErrorCode WriteRecord(AsciiFile& file, uint32_t pointer, uint32_t length);
uint32_t ClipLength(const char* bytes, uint32_t count);
[[nodiscard]] ErrorCode LockFile(AsciiFile& file);
[[nodiscard]] ErrorCode HoldFile(AsciiFile& file);
ErrorCode ReleaseHold(AsciiFile& file);

ErrorCode OpAdd(Call& call);          // ADD and APPEND
ErrorCode OpAddLength(Call& call);    // ADD_LENGTH and APPEND_LENGTH
ErrorCode OpPut(Call& call);
ErrorCode OpPutPointer(Call& call);
ErrorCode OpPutLength(Call& call);
ErrorCode OpLock(Call& call);
ErrorCode OpLockWait(Call& call);
ErrorCode OpUnlock(Call& call);
