// Opening, creating, closing and deleting files.
//
// __OsOpenFile never creates; __OsCreateFile creates or empties a file and
// opens it for reading and writing. Both enforce the share modes of
// file_locks.cpp before a handle exists, so a refused open leaves nothing.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "append_handle.h"
#include "file_locks.h"
#include "handle_table.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "os_errors.h"
#include "primitive_call.h"
#include "syscalls.h"

namespace qk7::os {

namespace {

constexpr uint64_t kLargestFile = 0xFFFFFFFFu;  // offsets are 32-bit unsigned

// Opens name for mode's access. A handle for writing only gets a read/write
// descriptor when the file allows it, so that it can announce itself with
// shared locks; reads through it are still refused by the primitives.
int OpenDescriptor(const char* name, const OpenMode& mode, int extraFlags, OpenFile* file) {
    int fd = -1;
    if (mode.write) {
        fd = sys::Open(name, O_RDWR | extraFlags, 0666);
        if (fd >= 0) {
            file->fdReadable = file->fdWritable = true;
        } else if (!mode.read && (errno == EACCES || errno == EPERM)) {
            fd = sys::Open(name, O_WRONLY | extraFlags, 0666);
            file->fdWritable = fd >= 0;
        }
    } else {
        fd = sys::Open(name, O_RDONLY | extraFlags, 0666);
        file->fdReadable = fd >= 0;
    }
    file->fd = fd;
    file->mayRead = mode.read;
    file->mayWrite = mode.write;
    return fd;
}

// Opens name, checks what it is and claims the share; on success the handle.
// emptyIt: cut the file to length 0 once the share has been granted, so that
// a create never empties a file that another handle denies writing to.
int32_t OpenHandle(const char* name, const OpenMode& mode, int extraFlags, bool emptyIt, uint32_t* handle) {
    auto file = std::make_shared<OpenFile>();
    if (OpenDescriptor(name, mode, extraFlags, file.get()) < 0) return HostError(errno, name);
    struct stat info {};
    int32_t result = kOk;
    if (sys::Fstat(file->fd, &info) != 0) {
        result = HostError(errno);
    } else if (S_ISDIR(info.st_mode)) {
        result = HostError(EISDIR);  // 5: a directory is not a file to read or write
    } else if (static_cast<uint64_t>(info.st_size) > kLargestFile) {
        result = HostError(EOVERFLOW);  // beyond what 32-bit offsets reach
    } else {
        result = ClaimShare(*file, mode);
        file->special = !S_ISREG(info.st_mode);  // (a directory was refused above)
        file->ahead.enabled = !file->special && mode.read && mode.denyWrite;
    }
    if (result == kOk && emptyIt && info.st_size != 0 && sys::Ftruncate(file->fd, 0) != 0) {
        result = HostError(errno);
    }
    if (result != kOk) {
        (void)sys::Close(file->fd);  // the open is refused anyway; closing drops its locks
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
    // Not an open mode at all: no errno says this, so the catch-all code.
    if (!os::DecodeOpenMode(mode, &decoded)) return kErrSystem;
    return os::OpenHandle(name, decoded, 0, false, handle);
}

// attributes: the DOS file attributes of the new file. Linux has no hidden,
// system or archive bits, and the only caller passes 0, so they are ignored.
int32_t __OsCreateFile(const char* name, uint32_t* handle, int32_t /*attributes*/) {
    const detail::FaultDecision fault = os::BeginPrimitive("__OsCreateFile", Primitive::kCreate);
    *handle = 0;
    if (fault.fires) return fault.code;
    if (name == nullptr || name[0] == 0) return kErrBadName;
    // Created files are opened read/write in compatibility mode.
    const os::OpenMode readWrite{true, true, false, false};
    return os::OpenHandle(name, readWrite, O_CREAT, true, handle);
}

int32_t __OsCloseFile(uint32_t handle) {
    const detail::FaultDecision fault = os::BeginPrimitive("__OsCloseFile", Primitive::kClose);
    if (fault.fires) return fault.code;
    const std::shared_ptr<os::OpenFile> file = os::RemoveHandle(handle);
    if (file == nullptr) return kErrInvalidHandle;
    std::lock_guard<std::mutex> inUse(file->use);  // let a call in progress finish
    if (file->appends) (void)os::FlushGathered(*file);  // a log's gathered lines go before it closes
    // The descriptor is released whatever close answers; an error still tells
    // the caller that written data may not have reached the file.
    const int fd = file->fd;
    file->fd = -1;  // a call that still holds the file finds it closed (6)
    file->ahead = os::ReadAhead{};  // and no block to answer it from
    return sys::Close(fd) == 0 ? kOk : os::HostError(errno);
}

int32_t __OsDeleteFile(const char* name) {
    const detail::FaultDecision fault = os::BeginPrimitive("__OsDeleteFile", Primitive::kDelete);
    if (fault.fires) return fault.code;
    if (name == nullptr || name[0] == 0) return kErrBadName;
    // A holder that denies writing keeps its file (file_copy.cpp says why).
    const int32_t held = os::RefuseIfHeldAgainstWriting(name);
    if (held != kOk) return held;
    return sys::Unlink(name) == 0 ? kOk : os::HostError(errno, name);
}

}  // extern "C"
