// Write-behind (see write_behind.h).
#include "files/write_behind.h"

#include <cerrno>
#include <sys/stat.h>

#include <cstring>
#include <new>

#include "files/handle_table.h"
#include "files/os_errors.h"
#include "files/syscalls.h"
#include "host/host_errors.h"

namespace qk7::os {

bool Defer(OpenFile& file, const void* memory, uint32_t count) {
    WriteBehind& behind = file.behind;
    if (!behind.allowed || !behind.wholeLines || behind.failure != kOk || count >= kWriteBehindBlock) return false;
    const uint64_t at = file.position;
    if (behind.length != 0) {
        // Only what continues the block joins it; the rest goes after it.
        if (at != behind.start + behind.length || count > kWriteBehindBlock - behind.length) return false;
        std::memcpy(behind.block.get() + behind.length, memory, count);
        behind.length += count;
        return true;
    }
    // A new block starts only at the end of the file, behind the last
    // answered write, and only once its whole range is reserved.
    if (at < behind.throughUntil) return false;
    struct stat info {};
    if (sys::Fstat(file.fd, &info) != 0 || uint64_t(info.st_size) != at) return false;
    if (at + kWriteBehindBlock > behind.reservedEnd) {
        // Space for the next blocks at once (a reservation costs about as
        // much as the writes of a block); when that much is not there, for
        // this block alone.
        uint64_t reserved = kReservedAhead;
        int answer = sys::Reserve(file.fd, off_t(at), off_t(reserved));
        if (answer != 0 && (errno == ENOSPC || errno == EDQUOT)) {
            reserved = kWriteBehindBlock;
            answer = sys::Reserve(file.fd, off_t(at), off_t(reserved));
        }
        if (answer != 0) {
            // Not deferred: this block's worth of appends go through and
            // answer as the device does. A file system that cannot reserve
            // never will.
            if (errno == EOPNOTSUPP) behind.allowed = false;
            behind.throughUntil = at + kWriteBehindBlock;
            return false;
        }
        behind.reservedEnd = at + reserved;
    }
    if (behind.block == nullptr) {
        behind.block.reset(new (std::nothrow) char[kWriteBehindBlock]);
        if (behind.block == nullptr) return false;  // no memory: write through, the reservation goes at close
    }
    std::memcpy(behind.block.get(), memory, count);
    behind.start = at;
    behind.length = count;
    return true;
}

int32_t WriteOut(OpenFile& file) {
    WriteBehind& behind = file.behind;
    if (behind.length == 0) return behind.failure;
    Forget(file.ahead);  // the block's bytes change what the file holds
    const uint32_t count = behind.length;
    behind.length = 0;
    uint32_t written = 0;
    // As in __OsWriteFile: the whole block in one call unless the device
    // says otherwise; a call that moves nothing is taken as a full device.
    while (written < count) {
        const ssize_t n = sys::Pwrite(file.fd, behind.block.get() + written, count - written,
                                      off_t(behind.start + written));
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            // The lines that were answered as written are not all in the
            // file: it ends again where they began, behind a whole line, and
            // stays so (best effort: the failure is answered either way).
            if (written != 0) (void)sys::Ftruncate(file.fd, off_t(behind.start));
            behind.reservedEnd = 0;  // a cut gives reserved space back
            behind.failure = HostError(err);
            return behind.failure;
        }
        written += uint32_t(n);
    }
    return kOk;
}

int32_t FinishWriteBehind(OpenFile& file) {
    WriteBehind& behind = file.behind;
    const int32_t wrote = WriteOut(file);
    if (behind.reservedEnd != 0) {
        // Space reserved past the last byte is given back: cutting a file at
        // its own length frees what lies beyond it. Best effort, since no
        // byte of the file depends on it.
        struct stat info {};
        if (sys::Fstat(file.fd, &info) == 0 && uint64_t(info.st_size) < behind.reservedEnd) {
            (void)sys::Ftruncate(file.fd, info.st_size);
        }
        behind.reservedEnd = 0;
    }
    behind.block.reset();
    return wrote;
}

OpenFile::~OpenFile() {
    if (fd >= 0 && behind.length != 0) (void)FinishWriteBehind(*this);  // the exit's own: nobody to answer
}

int32_t WriteOutBlocksOf(const char* name) {
    struct stat info {};
    if (sys::Stat(name, &info) != 0) return kOk;  // the copy itself answers a missing name
    const uint64_t device = uint64_t(info.st_dev);
    const uint64_t inode = uint64_t(info.st_ino);
    // Only the handle itself can write a file it denies to all others, so
    // there is at most one. Its identity is set before the handle is in the
    // table and never changes, so it is read here without the handle's lock.
    const std::shared_ptr<OpenFile> writer = FindFile([&](const OpenFile& file) {
        return file.behind.identified && file.behind.device == device && file.behind.inode == inode;
    });
    if (writer == nullptr) return kOk;
    std::lock_guard<std::mutex> inUse(writer->use);
    if (writer->fd < 0) return kOk;  // closed meanwhile: its close wrote the block
    return WriteOut(*writer);
}

}  // namespace qk7::os
