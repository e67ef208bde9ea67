// Opening, creating and removing files on Windows (file_open.h).
//
// The open mode's share code becomes CreateFileA's own share flags, so
// Windows itself refuses a conflicting open, in this process or another,
// with a sharing violation (host code 5), before any handle exists:
//
//   0x00 compatibility, 0x40 deny none   share reading and writing
//   0x10 deny all                        share nothing
//   0x20 deny write                      share reading
//   0x30 deny read                       share writing
//
// Compatibility mode denies nothing, as in the POSIX half. A create opens
// read/write with CREATE_ALWAYS, which Windows refuses, leaving the file as
// it is, while another handle denies writing to it.
#include <memory>

#include "files/append_handle.h"
#include "files/file_open.h"
#include "files/handle_table.h"
#include "files/os_errors.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "files/syscalls.h"
#include "win32_calls.h"

namespace qk7::os {

namespace {

constexpr uint64_t kLargestFile = 0xFFFFFFFFu;  // offsets are 32-bit unsigned

DWORD ShareOf(const OpenMode& mode) {
    DWORD share = 0;
    if (!mode.denyRead) share |= FILE_SHARE_READ;
    if (!mode.denyWrite) share |= FILE_SHARE_WRITE;
    return share;
}

int32_t OpenHandle(const char* name, const OpenMode& mode, DWORD disposition, uint32_t* handle) {
    auto file = std::make_shared<OpenFile>();
    const DWORD access = (mode.read ? GENERIC_READ : 0) | (mode.write ? GENERIC_WRITE : 0);
    file->fd = sys::OpenShared(name, access, ShareOf(mode), disposition);
    // A directory cannot be opened as a file: Windows answers access denied (5).
    if (file->fd == -1) return HostError(errno, name);
    file->mayRead = mode.read;
    file->mayWrite = mode.write;
    struct stat info {};
    int32_t result = kOk;
    if (sys::Fstat(file->fd, &info) != 0) {
        result = HostError(errno);
    } else if (static_cast<uint64_t>(info.st_size) > kLargestFile) {
        result = HostError(EOVERFLOW);  // beyond what 32-bit offsets reach
    } else {
        // Windows itself keeps every other writer out while the handle lives.
        file->ahead.enabled = mode.read && mode.denyWrite;
    }
    if (result != kOk) {
        (void)sys::Close(file->fd);  // the open is refused anyway
        return result;
    }
    *handle = AddHandle(std::move(file));
    return kOk;
}

}  // namespace

int32_t OpenExisting(const char* name, const OpenMode& mode, uint32_t* handle) {
    return OpenHandle(name, mode, OPEN_EXISTING, handle);
}

int32_t CreateEmpty(const char* name, const OpenMode& mode, uint32_t* handle) {
    return OpenHandle(name, mode, CREATE_ALWAYS, handle);
}

// Windows itself refuses to delete a file that is open (5).
int32_t RemoveName(const char* name) {
    return sys::Unlink(name) == 0 ? kOk : HostError(errno, name);
}

}  // namespace qk7::os
