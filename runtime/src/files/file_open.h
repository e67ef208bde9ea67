// What each platform's file_open.cpp gives the shared open, create, close and
// delete primitives (open_close_primitives.cpp): the open itself, with the
// share modes enforced before a handle exists, and the removal of a name.
#pragma once

#include <cstdint>

#include "files/file_locks.h"

namespace qk7::os {

// Opens name, which must exist, for mode's access and share; 0 and the new
// handle, or the host code (a refused open leaves nothing behind).
[[nodiscard]] int32_t OpenExisting(const char* name, const OpenMode& mode, uint32_t* handle);
// Creates name, or empties it once the share is granted (never while another
// handle denies writing to it), and opens it for mode.
[[nodiscard]] int32_t CreateEmpty(const char* name, const OpenMode& mode, uint32_t* handle);
// Removes name, refusing (5) while any handle holds it open.
[[nodiscard]] int32_t RemoveName(const char* name);

}  // namespace qk7::os
