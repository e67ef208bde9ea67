// Opening, creating, closing and deleting files on Windows.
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

#include "../append_handle.h"
#include "../file_locks.h"
#include "../handle_table.h"
#include "../os_errors.h"
#include "../primitive_call.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "../syscalls.h"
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

}  // namespace qk7::os

using namespace qk7;

extern "C" {

int32_t __OsOpenFile(const char* name, uint32_t* handle, int32_t mode) {
    const detail::FaultDecision fault = os::BeginPrimitive("__OsOpenFile", Primitive::kOpen);
    *handle = 0;
    if (fault.fires) return fault.code;
    if (name == nullptr || name[0] == 0) return kErrBadName;
    os::OpenMode decoded;
    // Not an open mode at all: no Windows error says this, so the catch-all code.
    if (!os::DecodeOpenMode(mode, &decoded)) return kErrSystem;
    return os::OpenHandle(name, decoded, OPEN_EXISTING, handle);
}

// attributes: the DOS file attributes of the new file; the only caller
// passes 0, which is a normal file.
int32_t __OsCreateFile(const char* name, uint32_t* handle, int32_t /*attributes*/) {
    const detail::FaultDecision fault = os::BeginPrimitive("__OsCreateFile", Primitive::kCreate);
    *handle = 0;
    if (fault.fires) return fault.code;
    if (name == nullptr || name[0] == 0) return kErrBadName;
    // Created files are opened read/write in compatibility mode.
    const os::OpenMode readWrite{true, true, false, false};
    return os::OpenHandle(name, readWrite, CREATE_ALWAYS, handle);
}

int32_t __OsCloseFile(uint32_t handle) {
    const detail::FaultDecision fault = os::BeginPrimitive("__OsCloseFile", Primitive::kClose);
    if (fault.fires) return fault.code;
    const std::shared_ptr<os::OpenFile> file = os::RemoveHandle(handle);
    if (file == nullptr) return kErrInvalidHandle;
    std::lock_guard<std::mutex> inUse(file->use);  // let a call in progress finish
    if (file->appends) (void)os::FlushGathered(*file);  // a log's gathered lines go before it closes
    const int fd = file->fd;
    file->fd = -1;  // a call that still holds the file finds it closed (6)
    file->ahead = os::ReadAhead{};  // and no block to answer it from
    return sys::Close(fd) == 0 ? kOk : os::HostError(errno);
}

// Windows refuses to delete a file that is open (5), unlike POSIX.
int32_t __OsDeleteFile(const char* name) {
    const detail::FaultDecision fault = os::BeginPrimitive("__OsDeleteFile", Primitive::kDelete);
    if (fault.fires) return fault.code;
    if (name == nullptr || name[0] == 0) return kErrBadName;
    return sys::Unlink(name) == 0 ? kOk : os::HostError(errno, name);
}

}  // extern "C"
