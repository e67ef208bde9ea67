// Handles that only append (see append_handle.h).
//
// The descriptor is opened with O_APPEND, which on Windows asks for
// append-only access, and every write is sys::Append: the system finds the
// end and writes there in one step, which a seek followed by a write cannot
// promise when others append as well. Nothing is held back in memory: a
// line is in the file when the call that wrote it returns, so a log keeps
// every line of a program that is killed, and lines of several FILEs and
// processes stand in the order in which they were written.
#include "files/append_handle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "host/host_errors.h"
#include "files/os_errors.h"
#include "files/primitive_call.h"
#include "files/syscalls.h"

namespace qk7::os {

namespace {

// Bytes of the first count of bytes up to and with the last line feed: the
// whole lines among them.
uint32_t WholeLines(const char* bytes, uint32_t count) {
    for (uint32_t n = count; n > 0; --n)
        if (bytes[n - 1] == '\n') return n;
    return 0;
}

// A write that the device cut short at written of count bytes: takes back the
// piece of a line it left at the end of the file. The bytes went to the end,
// so they end at the descriptor's offset; the file is cut only while they
// are still its last bytes (no one has appended since), which on a full
// device is all but certain. Answers the bytes that stay.
uint32_t KeepWholeLines(int fd, const char* bytes, uint32_t written) {
    const uint32_t whole = WholeLines(bytes, written);
    if (whole == written) return written;
    const off_t end = sys::CurrentOffset(fd);
    struct stat info {};
    if (end < off_t(written) || sys::Fstat(fd, &info) != 0 || info.st_size != end) return written;
    return sys::Ftruncate(fd, end - off_t(written - whole)) == 0 ? whole : written;
}

int32_t AppendWhole(int fd, const void* memory, uint32_t count, uint32_t* done) {
    *done = 0;
    if (count == 0) return kOk;
    const ssize_t n = sys::Append(fd, memory, count);
    if (n < 0) return HostError(errno);
    if (static_cast<uint32_t>(n) == count) {
        *done = count;
        return kOk;
    }
    // Fewer bytes than asked reach a regular file only when the device is
    // full; the rest is not tried again, since it would land after whatever
    // someone else appended meanwhile.
    *done = KeepWholeLines(fd, static_cast<const char*>(memory), static_cast<uint32_t>(n));
    return HostError(ENOSPC);
}

}  // namespace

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
    if (file.fd < 0) return kErrInvalidHandle;  // closed by another thread meanwhile
    return AppendWhole(file.fd, memory, count, done);
}

int32_t AppendToName(const char* name, const void* memory, uint32_t count) {
    const int fd = sys::Open(name, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return HostError(errno, name);
    uint32_t done = 0;
    const int32_t result = AppendWhole(fd, memory, count, &done);
    (void)sys::Close(fd);  // a log: what it holds is written already
    return result;
}

// A handle closed already answers 6, unheard: the driver closes a log whose
// name it changes.
void CloseQuietly(uint32_t handle) {
    (void)WithHandle<HandleUse::kRemove>(handle, [](OpenFile& file) {
        const int fd = file.fd;
        file.fd = -1;
        (void)sys::Close(fd);  // a log: nothing of the program's is lost at its close
        return kOk;
    });
}

}  // namespace qk7::os
