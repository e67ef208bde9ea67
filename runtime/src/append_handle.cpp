// Handles that only append (see append_handle.h).
//
// The descriptor is opened with O_APPEND, and the write is a pwrite whose
// offset does not matter: Linux appends every write of an O_APPEND descriptor,
// pwrite's too, and on Windows an O_APPEND open asks for append-only access,
// under which every write goes to the end. Either way the system finds the
// end and writes there in one step, which a seek followed by a write cannot
// promise when others append as well.
#include "append_handle.h"

#include <cerrno>
#include <fcntl.h>

#include <memory>

#include "host/host_errors.h"
#include "os_errors.h"
#include "syscalls.h"

namespace qk7::os {

int32_t OpenForAppending(const char* name, uint32_t* handle) {
    *handle = 0;
    auto file = std::make_shared<OpenFile>();
    file->fd = sys::Open(name, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (file->fd < 0) return HostError(errno, name);
    file->mayWrite = true;
    file->fdWritable = true;
    file->appends = true;
    *handle = AddHandle(std::move(file));
    return kOk;
}

int32_t AppendThrough(OpenFile& file, const void* memory, uint32_t count, uint32_t* done) {
    *done = 0;
    if (count == 0) return kOk;
    const ssize_t n = sys::Pwrite(file.fd, memory, count, 0);
    if (n < 0) return HostError(errno);
    *done = static_cast<uint32_t>(n);
    return static_cast<uint32_t>(n) == count ? kOk : HostError(ENOSPC);
}

void CloseQuietly(uint32_t handle) {
    const std::shared_ptr<OpenFile> file = RemoveHandle(handle);
    if (file == nullptr) return;  // closed already (the driver closes a log whose name it changes)
    std::lock_guard<std::mutex> inUse(file->use);
    const int fd = file->fd;
    file->fd = -1;
    (void)sys::Close(fd);  // a log: nothing of the program's is lost at its close
}

}  // namespace qk7::os
