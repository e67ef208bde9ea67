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
#include <string>

#include "files/append_handle.h"
#include "files/file_open.h"
#include "files/handle_table.h"
#include "files/os_errors.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "files/syscalls.h"
#include "full_names.h"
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

constexpr DWORD kHiddenOrSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// CREATE_ALWAYS over an existing hidden or system file is refused (access
// denied) unless the create names the same attributes: the create is tried
// once more with them, so the file is emptied as on Linux and stays hidden
// or system, as a truncated file keeps its mode there.
int OpenForMode(const char* name, DWORD access, DWORD share, DWORD disposition) {
    const int fd = sys::OpenShared(name, access, share, disposition);
    if (fd != -1 || disposition != CREATE_ALWAYS || errno != EACCES) return fd;
    const int refused = errno;
    const DWORD attributes = sys::Attributes(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (attributes & kHiddenOrSystem) == 0) {
        errno = refused;
        return -1;
    }
    return sys::OpenShared(name, access, share, disposition, attributes & (kHiddenOrSystem | FILE_ATTRIBUTE_ARCHIVE));
}

int32_t OpenHandle(const char* name, const OpenMode& mode, DWORD disposition, uint32_t* handle) {
    auto file = std::make_shared<OpenFile>();
    const DWORD access = (mode.read ? GENERIC_READ : 0) | (mode.write ? GENERIC_WRITE : 0);
    file->fd = OpenForMode(name, access, ShareOf(mode), disposition);
    // A directory cannot be opened as a file: Windows answers access denied
    // (5), and the reason says why, as on Linux.
    if (file->fd == -1 && errno == EACCES) {
        const DWORD attributes = sys::Attributes(name);
        errno = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : EACCES;
    }
    if (file->fd == -1) return HostError(errno, name);
    file->mayRead = mode.read;
    file->mayWrite = mode.write;
    file->fullName = FullName(name);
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

std::string FullName(const char* name) {
    char full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameA(name, sizeof full, full, nullptr);
    return length == 0 || length >= sizeof full ? std::string(name) : std::string(full, length);
}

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
