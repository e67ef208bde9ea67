// The region lock on the file's first byte, which every process using this
// driver locks; lockCount counts this block's holds.
#pragma once

#include "file/ascii_file.h"
#include "host/host_errors.h"

// The most holds a block counts at a time (lockCount is 8 bits wide).
inline constexpr uint8_t kMostHolds = 255;

// Takes the host lock and counts it; 32 (locked) while another holds it, 5
// when the count is at its limit.
[[nodiscard]] ErrorCode LockFile(AsciiFile& file);
// A hold for one write: counted without locking again inside a held lock.
[[nodiscard]] ErrorCode HoldFile(AsciiFile& file);
// Undoes one hold; the host lock goes with the last.
ErrorCode ReleaseHold(AsciiFile& file);
