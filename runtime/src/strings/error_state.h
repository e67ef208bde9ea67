// The calling thread's host error state, as the runtime's own files reach it
// without going through (and being recorded as) the host functions.
#pragma once

#include "host/host_types.h"

namespace qk7::detail {

// Drops the error file when it is file (whose FileBlock is about to go away),
// keeping the error code.
void ForgetErrorFile(const FileBlock* file);

}  // namespace qk7::detail

namespace qk7::detail {

// The whole error state of the calling thread, statement mark included, for
// runtime code that must call a driver without disturbing what a program sees.
struct SavedError {
    int32_t code;
    FileBlock* file;
    bool postedInStatement;
};
SavedError SaveError();
void RestoreError(const SavedError& saved);

}  // namespace qk7::detail
