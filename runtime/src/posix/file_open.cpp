// Opening, creating and removing files on POSIX (file_open.h). Opens enforce
// the share modes of file_locks.cpp before a handle exists, so a refused open
// leaves nothing.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "files/append_handle.h"
#include "files/file_open.h"
#include "files/handle_table.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "files/os_errors.h"
#include "files/syscalls.h"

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
        // No other handle can open the file while this one denies all: its
        // appends may wait (write_behind.h).
        if (!file->special && mode.write && mode.denyRead && mode.denyWrite) {
            file->behind.allowed = file->behind.identified = true;
            file->behind.device = uint64_t(info.st_dev);
            file->behind.inode = uint64_t(info.st_ino);
        }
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

int32_t OpenExisting(const char* name, const OpenMode& mode, uint32_t* handle) {
    return OpenHandle(name, mode, 0, false, handle);
}

int32_t CreateEmpty(const char* name, const OpenMode& mode, uint32_t* handle) {
    return OpenHandle(name, mode, O_CREAT, true, handle);
}

// POSIX would unlink a file that is open; a holder keeps its file
// (file_copy.cpp says why).
int32_t RemoveName(const char* name) {
    const int32_t held = RefuseIfHeld(name);
    if (held != kOk) return held;
    return sys::Unlink(name) == 0 ? kOk : HostError(errno, name);
}

}  // namespace qk7::os
