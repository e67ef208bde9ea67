// Share modes and region locks, both built on open-file-description locks.
#pragma once

#include <cstdint>

#include "files/handle_table.h"

namespace qk7::os {

// An open mode in the DOS convention, taken apart.
struct OpenMode {
    bool read = false;
    bool write = false;
    bool denyRead = false;
    bool denyWrite = false;
};

// Splits mode into access and share; false for a mode that is not one: an
// access code of 3, a share code above 0x40, or bits outside 0xF3.
[[nodiscard]] bool DecodeOpenMode(int32_t mode, OpenMode* decoded);

// Announces what file's descriptor does and denies, and answers 5 when a
// present opener denies what it does or does what it denies (another host
// code when the system refuses a lock). On failure the caller closes the
// descriptor, which withdraws the announcement.
[[nodiscard]] int32_t ClaimShare(const OpenFile& file, const OpenMode& mode);

// 5 when a handle of any process, this one included, holds name open,
// whatever its share code, so that replacing, renaming or deleting the file
// would go behind its back; 0 when none does or name does not exist. Another
// host code when the system could not be asked.
[[nodiscard]] int32_t RefuseIfHeld(const char* name);

// The region lock: 0, 32 when another handle or process holds a byte of the
// range, or another host code. Length 0 locks and unlocks nothing.
[[nodiscard]] int32_t LockRegion(const OpenFile& file, uint32_t offset, uint32_t length);
[[nodiscard]] int32_t UnlockRegion(const OpenFile& file, uint32_t offset, uint32_t length);

}  // namespace qk7::os
