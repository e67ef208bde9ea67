// Share modes and region locks over open-file-description (OFD) locks.
//
// Linux has no share modes, so every handle announces itself with OFD locks
// that every other handle, in this process or another, can see. OFD locks
// belong to the open file description: two handles of one process are two
// descriptions and see each other, and closing some other descriptor of the
// file (which drops classic POSIX record locks) leaves them in place.
//
// Share scheme. Four bytes far beyond any data a handle can address (file
// offsets stop below 4 GiB) are reserved:
//
//   kShareBase + 0  reading     held by a handle opened for reading
//   kShareBase + 1  writing     held by a handle opened for writing
//   kShareBase + 2  deny read   held by deny-all (0x10) and deny-read (0x30)
//   kShareBase + 3  deny write  held by deny-all (0x10) and deny-write (0x20)
//
// A handle first takes a shared (read) lock on each byte that describes it,
// then asks (F_OFD_GETLK with an exclusive type, which reports any lock of
// another description) about the bytes that would conflict:
//
//   it reads    -> refused when another holds "deny read"
//   it writes   -> refused when another holds "deny write"
//   denies read -> refused when another holds "reading"
//   denies write-> refused when another holds "writing"
//
// Refused with 5; closing the descriptor withdraws the announcement. Because
// each opener announces before it looks, two openers that conflict and race
// can at worst both be refused; neither can be admitted wrongly. Compatibility
// mode (0x00) and deny-none (0x40) deny nothing. Shared locks never conflict
// with one another, so taking them fails only on a system error.
//
// Region locks are exclusive locks on the range itself. A descriptor opened
// for reading only cannot take an exclusive lock; it takes a shared one and
// then asks whether another description holds any of the range, and gives
// its lock up again (answering 32) if so. That is as exclusive as a write
// lock against every other handle; only a second lock of the same range by
// the same read-only handle, raced by another locker, can lose the first.
//
// A handle whose file may be written but not read gets a write-only
// descriptor, which cannot take shared locks: it still honours the denials of
// others but cannot announce itself.
#include "file_locks.h"

#include <cerrno>
#include <fcntl.h>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "primitive_call.h"
#include "os_errors.h"
#include "syscalls.h"

namespace qk7::os {

namespace {

constexpr off_t kShareBase = 0x7F00000000LL;
constexpr off_t kReading = kShareBase + 0;
constexpr off_t kWriting = kShareBase + 1;
constexpr off_t kDenyRead = kShareBase + 2;
constexpr off_t kDenyWrite = kShareBase + 3;

struct flock Range(short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    lock.l_pid = 0;  // OFD requests require it
    return lock;
}

// 0 when the range is set, 32 when another description holds part of it.
int32_t SetRange(int fd, short type, off_t start, off_t length) {
    struct flock lock = Range(type, start, length);
    if (sys::LockControl(fd, F_OFD_SETLK, &lock) == 0) return kOk;
    if (errno == EAGAIN || errno == EACCES) return kErrLocked;
    return HostError(errno);
}

// 0 when no other description holds any byte of the range, 32 when one does.
int32_t TestRange(int fd, off_t start, off_t length) {
    struct flock lock = Range(F_WRLCK, start, length);
    if (sys::LockControl(fd, F_OFD_GETLK, &lock) != 0) return HostError(errno);
    return lock.l_type == F_UNLCK ? kOk : kErrLocked;
}

}  // namespace

int32_t ClaimShare(const OpenFile& file, const OpenMode& mode) {
    if (file.fdReadable) {
        const struct {
            bool holds;
            off_t byte;
        } announce[] = {{mode.read, kReading}, {mode.write, kWriting},
                        {mode.denyRead, kDenyRead}, {mode.denyWrite, kDenyWrite}};
        for (const auto& a : announce) {
            if (!a.holds) continue;
            const int32_t result = SetRange(file.fd, F_RDLCK, a.byte, 1);
            if (result != kOk) return result;
        }
    }
    const struct {
        bool applies;
        off_t byte;
    } conflicts[] = {{mode.read, kDenyRead}, {mode.write, kDenyWrite},
                     {mode.denyRead, kReading}, {mode.denyWrite, kWriting}};
    for (const auto& c : conflicts) {
        if (!c.applies) continue;
        const int32_t result = TestRange(file.fd, c.byte, 1);
        if (result == kErrLocked) return kErrAccessDenied;
        if (result != kOk) return result;
    }
    return kOk;
}

int32_t LockRegion(const OpenFile& file, uint32_t offset, uint32_t length) {
    // POSIX reads length 0 as "to the end of all offsets", which would also
    // cover the share bytes; a range of no bytes locks nothing instead.
    if (length == 0) return kOk;
    if (file.fdWritable) return SetRange(file.fd, F_WRLCK, offset, length);
    const int32_t result = SetRange(file.fd, F_RDLCK, offset, length);
    if (result != kOk) return result;
    const int32_t others = TestRange(file.fd, offset, length);
    if (others == kOk) return kOk;
    // Someone else shares the range: give ours up, the answer is theirs.
    (void)SetRange(file.fd, F_UNLCK, offset, length);  // unlocking cannot conflict
    return others;
}

int32_t UnlockRegion(const OpenFile& file, uint32_t offset, uint32_t length) {
    if (length == 0) return kOk;
    return SetRange(file.fd, F_UNLCK, offset, length);
}

}  // namespace qk7::os

using namespace qk7;

extern "C" {

int32_t __OsLockFile(uint32_t handle, uint32_t offset, uint32_t length) {
    const detail::FaultDecision fault = os::BeginPrimitive("__OsLockFile", Primitive::kLock);
    if (fault.fires) return fault.code;
    const std::shared_ptr<os::OpenFile> file = os::FindHandle(handle);
    if (file == nullptr) return kErrInvalidHandle;
    std::lock_guard<std::mutex> inUse(file->use);
    return os::LockRegion(*file, offset, length);
}

int32_t __OsUnlockFile(uint32_t handle, uint32_t offset, uint32_t length) {
    const detail::FaultDecision fault = os::BeginPrimitive("__OsUnlockFile", Primitive::kUnlock);
    if (fault.fires) return fault.code;
    const std::shared_ptr<os::OpenFile> file = os::FindHandle(handle);
    if (file == nullptr) return kErrInvalidHandle;
    std::lock_guard<std::mutex> inUse(file->use);
    return os::UnlockRegion(*file, offset, length);
}

}  // extern "C"
