// Region locks on Windows: LockFileEx and UnlockFileEx on the handle.
//
// Windows locks belong to the handle and are exclusive against every other
// handle, in this process or another, and Windows enforces them: while one
// handle holds a range, the reads and writes of other handles that touch it
// fail too (host code 32). Share modes need no code here: CreateFileA
// enforces them (win32/file_open.cpp); asking whether anyone holds a file is
// asking CreateFileA for the right to delete it.
#include "files/file_locks.h"

#include "files/os_errors.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "win32_calls.h"

namespace qk7::os {

// A handle opened for DELETE access, sharing everything, is refused with a
// sharing violation exactly when some open handle withholds
// FILE_SHARE_DELETE, which every handle of the runtime does, whatever its
// share code (win32/file_open.cpp): the same test that Windows makes before
// it replaces, renames or deletes a file. OPEN_EXISTING neither creates nor
// truncates; the probe is closed at once. Without the right to delete, or
// with nothing there, there is nothing to ask: the system refuses the
// operation itself then.
int32_t RefuseIfHeld(const char* name) {
    HANDLE probe = CreateFileA(name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return kOk;
    }
    switch (GetLastError()) {
    case ERROR_SHARING_VIOLATION:
        return kErrAccessDenied;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
        return kOk;
    default:
        return kErrAccessDenied;  // not known to be free: refusing keeps the holder safe
    }
}

// A range inside one the handle holds is held already: no second lock, and
// one unlock releases it, as with POSIX locks. A range that only overlaps
// one the handle holds is refused by Windows (32).
int32_t LockRegion(const OpenFile& file, uint32_t offset, uint32_t length) {
    if (length == 0) return kOk;  // a range of no bytes locks nothing
    const uint64_t end = uint64_t(offset) + length;
    for (const auto& [heldOffset, heldLength] : file.heldRanges)
        if (heldOffset <= offset && end <= uint64_t(heldOffset) + heldLength) return kOk;
    if (!sys::LockRange(file.fd, offset, length)) return HostError(errno);
    file.heldRanges.emplace_back(offset, length);
    return kOk;
}

// Windows unlocks exactly a range that was locked. Releasing a range that the
// handle does not hold releases nothing and is no error, as on POSIX.
int32_t UnlockRegion(const OpenFile& file, uint32_t offset, uint32_t length) {
    if (length == 0) return kOk;
    for (auto held = file.heldRanges.begin(); held != file.heldRanges.end(); ++held) {
        if (held->first != offset || held->second != length) continue;
        if (!sys::UnlockRange(file.fd, offset, length)) return HostError(errno);
        file.heldRanges.erase(held);
        return kOk;
    }
    return kOk;
}

}  // namespace qk7::os
