// Reading, writing and positioning through a handle.
//
// The position lives in the handle (handle_table.h): seeking only records it,
// reads and writes are one pread/pwrite at it and advance it, and the length
// query is one fstat that leaves it alone. So an unbuffered window (seek and
// read) costs a single system call, and a handle that denies other writers
// often none (read_ahead.h). Offsets are 32-bit unsigned: a read never
// moves the position past 0xFFFFFFFF, and a write that would end beyond it is
// refused with 40 before any byte is written. A handle that denies all
// others may hold its appends back in a block (write_behind.h); every call
// here that could see the file's bytes or its end sees the block's too.
#include <cerrno>
#include <sys/stat.h>

#include <memory>

#include "files/append_handle.h"
#include "files/handle_table.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "files/os_errors.h"
#include "files/primitive_call.h"
#include "files/syscalls.h"
#include "files/write_behind.h"

namespace {

constexpr uint64_t kLastOffset = 0xFFFFFFFFu;

using qk7::os::OpenFile;

}  // namespace

using namespace qk7;

extern "C" {

int32_t __OsReadFile(uint32_t handle, uint32_t count, void* memory, uint32_t* done) {
    return os::OnTransfer<os::HandleUse::kRead>("__OsReadFile", Primitive::kRead, handle, &count, done,
                                                [&](OpenFile& file) {
        if (file.behind.length != 0) {
            const int32_t wrote = os::WriteOut(file);  // the read must find the bytes in the file
            if (wrote != kOk) return wrote;
        }
        const uint64_t room = kLastOffset - file.position;
        if (count > room) count = static_cast<uint32_t>(room);
        if (count == 0) return kOk;
        // At most one pread (none when the read-ahead block holds the bytes):
        // a regular file reads fewer bytes than asked only at its end, so a
        // second call to confirm the end would be a wasted system call.
        const ssize_t n = file.stream ? os::ReadStreamAt(*file.stream, memory, count, file.position)
                                      : os::ReadAt(file.ahead, file.fd, memory, count, file.position);
        if (n < 0) return os::HostError(errno);
        file.position += static_cast<uint64_t>(n);
        *done = static_cast<uint32_t>(n);
        return kOk;
    });
}

int32_t __OsWriteFile(uint32_t handle, uint32_t count, const void* memory, uint32_t* done) {
    return os::OnTransfer<os::HandleUse::kWrite>("__OsWriteFile", Primitive::kWrite, handle, &count, done,
                                                 [&](OpenFile& file) {
        if (file.behind.failure != kOk) return file.behind.failure;  // nothing lands beyond the gap
        if (count == 0) return kOk;
        if (file.appends) return os::AppendThrough(file, memory, count, done);
        if (count > kLastOffset - file.position) return os::HostError(EFBIG);
        if (file.stream) {
            const ssize_t n = os::WriteStreamAt(*file.stream, memory, count, file.position);
            if (n < 0) return os::HostError(errno);
            file.position += static_cast<uint64_t>(n);
            *done = static_cast<uint32_t>(n);
            return kOk;
        }
        if (file.behind.allowed) {
            // Into the block; or, when the block cannot take it, the block
            // goes out first (a failure there is this write's) and a new one
            // may.
            bool deferred = os::Defer(file, memory, count);
            if (!deferred && file.behind.length != 0) {
                const int32_t wrote = os::WriteOut(file);
                if (wrote != kOk) return wrote;
                deferred = os::Defer(file, memory, count);
            }
            if (deferred) {
                file.position += count;
                *done = count;
                return kOk;
            }
        }
        os::Forget(file.ahead);  // before any byte changes, so that no failure leaves it stale
        const auto* bytes = static_cast<const char*>(memory);
        uint32_t written = 0;
        // A regular file takes the whole write in one call unless the device
        // fills up: then the next call reports why. A call that moves nothing
        // without saying why is taken as a full device rather than tried
        // forever.
        while (written < count) {
            const ssize_t n = sys::Pwrite(file.fd, bytes + written, count - written,
                                          static_cast<off_t>(file.position));
            if (n <= 0) {
                *done = written;
                return os::HostError(n < 0 ? errno : ENOSPC);
            }
            file.position += static_cast<uint64_t>(n);
            written += static_cast<uint32_t>(n);
        }
        *done = written;
        return kOk;
    });
}

// Not a primitive of the file itself (no call log entry, no fault): a note
// on how the caller reads, which decides whether its reads may be served
// ahead (read_ahead.h). Turning it off drops the block, so that the next
// read asks the file.
int32_t __OsWindowKept(uint32_t handle, int32_t kept) {
    return os::WithHandle(handle, [&](OpenFile& file) {
        file.ahead.callerKeepsWindow = os::kEveryWriterIsDenied || kept != 0;
        if (!file.ahead.callerKeepsWindow) os::Forget(file.ahead);
        return kOk;
    });
}

// Not a primitive of the file either: a note on what the caller writes,
// which decides whether its appends may wait in a block (write_behind.h).
// whole 1: every later write ends at the end of a line; whole 0: a write
// may end inside one (the first part of a line written in pieces), and from
// then on none waits. A block that holds bytes stays: it begins behind a
// whole line, and every write that does not join it writes it out first.
int32_t __OsWritesWholeLines(uint32_t handle, int32_t whole) {
    return os::WithHandle(handle, [&](OpenFile& file) {
        file.behind.wholeLines = whole != 0;
        return kOk;
    });
}

// whence 0 takes offset as unsigned, so that the whole 4 GiB is reachable;
// whence 1 and 2 take it as signed, so that a caller can move backwards.
// A result below 0 or above 0xFFFFFFFF is refused and the position kept.
int32_t __OsSeekFile(uint32_t handle, uint32_t offset, int32_t whence) {
    return os::OnHandle("__OsSeekFile", Primitive::kSeek, handle, [&](OpenFile& file) {
        int64_t base = 0;
        int64_t move = static_cast<int32_t>(offset);
        switch (whence) {
            case 0: move = offset; break;
            case 1: base = static_cast<int64_t>(file.position); break;
            case 2: {
                if (file.stream) {
                    uint64_t length = 0;
                    if (const int failed = os::StreamLength(*file.stream, &length); failed != 0)
                        return os::HostError(failed);
                    base = static_cast<int64_t>(length);
                    break;
                }
                struct stat info {};
                if (sys::Fstat(file.fd, &info) != 0) return os::HostError(errno);
                base = static_cast<int64_t>(os::EndWithDeferred(file.behind, static_cast<uint64_t>(info.st_size)));
                break;
            }
            default: return os::HostError(EINVAL);
        }
        const int64_t target = base + move;
        if (target < 0) return os::HostError(EINVAL);
        if (target > static_cast<int64_t>(kLastOffset)) return os::HostError(EOVERFLOW);
        file.position = static_cast<uint64_t>(target);
        return kOk;
    });
}

int32_t __OsGetFilePos(uint32_t handle, uint32_t* position) {
    return os::OnHandle("__OsGetFilePos", Primitive::kGetPos, handle, position, [&](OpenFile& file) {
        *position = static_cast<uint32_t>(file.position);
        return kOk;
    });
}

// A file that has grown beyond 4 GiB while open answers 40 with the largest
// length that 32 bits hold, so a caller that ignores the code still sees a
// long file rather than an empty one.
int32_t __OsGetFileLen(uint32_t handle, uint32_t* length) {
    return os::OnHandle("__OsGetFileLen", Primitive::kGetLen, handle, length, [&](OpenFile& file) {
        uint64_t end = 0;
        if (file.stream) {
            if (const int failed = os::StreamLength(*file.stream, &end); failed != 0) return os::HostError(failed);
        } else {
            struct stat info {};
            if (sys::Fstat(file.fd, &info) != 0) return os::HostError(errno);
            end = os::EndWithDeferred(file.behind, static_cast<uint64_t>(info.st_size));
        }
        if (end > kLastOffset) {
            *length = static_cast<uint32_t>(kLastOffset);
            return os::HostError(EOVERFLOW);
        }
        *length = static_cast<uint32_t>(end);
        return kOk;
    });
}

int32_t __OsFileTruncate(uint32_t handle) {
    return os::OnHandle<os::HandleUse::kWrite>("__OsFileTruncate", Primitive::kTruncate, handle,
                                               [](OpenFile& file) {
        if (file.stream) {
            const int failed = os::CutStream(*file.stream, file.position);
            return failed == 0 ? kOk : os::HostError(failed);
        }
        // The block goes out first, so that the cut ends the file where the
        // caller asked whatever the block held; after a failed one the cut is
        // refused (the failure is answered instead) and the file stays cut
        // back.
        const int32_t wrote = os::WriteOut(file);
        if (wrote != kOk) return wrote;
        os::Forget(file.ahead);
        if (sys::Ftruncate(file.fd, static_cast<off_t>(file.position)) != 0) return os::HostError(errno);
        file.behind.reservedEnd = 0;  // a cut gives the reserved space back
        return kOk;
    });
}

// fdatasync: the data and the length reach the device; timestamps need not.
// A handle with nothing to commit has nothing to fail: one that was opened
// for reading only wrote nothing, and a pipe, a FIFO, a socket or a device
// such as /dev/null keeps nothing to sync (the system answers EINVAL or EROFS
// for them).
int32_t __OsCommitFile(uint32_t handle) {
    return os::OnHandle("__OsCommitFile", Primitive::kCommit, handle, [](OpenFile& file) {
        // Also on Windows, which refuses to flush a handle that cannot write.
        if (!file.mayWrite) return kOk;
        // A pipe's commit is handing on what the handle still holds.
        if (file.stream) {
            const int failed = os::PassOn(*file.stream);
            return failed == 0 ? kOk : os::HostError(failed);
        }
        // What waits in the block goes out first; after a failed block no
        // commit succeeds, since the lines answered as written are not all
        // there.
        const int32_t wrote = os::WriteOut(file);
        if (wrote != kOk) return wrote;
        if (sys::Fdatasync(file.fd) == 0) return kOk;
        if ((errno == EINVAL || errno == EROFS) && file.special) return kOk;
        return os::HostError(errno);
    });
}

}  // extern "C"
