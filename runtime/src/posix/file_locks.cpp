// Share modes and region locks over open-file-description (OFD) locks.
//
// Linux has no share modes, so every handle announces itself with OFD locks
// that every other handle, in this process or another, can see. OFD locks
// belong to the open file description: two handles of one process are two
// descriptions and see each other, and closing some other descriptor of the
// file (which drops classic POSIX record locks) leaves them in place.
//
// Share scheme. Four regions far beyond any data a handle can address (file
// offsets stop below 4 GiB) are reserved, one for each thing a handle can
// announce about itself:
//
//   region 0  reading     held by a handle opened for reading
//   region 1  writing     held by a handle opened for writing
//   region 2  deny read   held by deny-all (0x10) and deny-read (0x30)
//   region 3  deny write  held by deny-all (0x10) and deny-write (0x20)
//
// A handle whose descriptor can read takes a shared (read) lock on the first
// byte of each region that describes it; shared locks never conflict, so any
// number of handles can say the same. A descriptor that can only write (the
// file grants its user writing but not reading) cannot take shared locks: it
// takes an exclusive lock on a byte of the region's own, the first free one
// of the region's slots. Then the handle asks (F_OFD_GETLK with an exclusive
// type over the whole region, which reports any lock of another description)
// about the regions that would conflict:
//
//   it reads    -> refused when another holds "deny read"
//   it writes   -> refused when another holds "deny write"
//   denies read -> refused when another holds "reading"
//   denies write-> refused when another holds "writing"
//
// Refused with 5; closing the descriptor withdraws the announcement. Every
// handle can read or write, so every handle holds a lock in region 0 or 1:
// asking about those two regions tells whether anyone holds the file at all. Because
// each opener announces before it looks, two openers that conflict and race
// can at worst both be refused; neither can be admitted wrongly. Compatibility
// mode (0x00) and deny-none (0x40) deny nothing.
//
// Region locks are exclusive locks on the range itself. A descriptor opened
// for reading only cannot take an exclusive lock; it takes a shared one and
// then asks whether another description holds any of the range, and gives
// its lock up again (answering 32) if so. That is as exclusive as a write
// lock against every other handle; only a second lock of the same range by
// the same read-only handle, raced by another locker, can lose the first.
#include "files/file_locks.h"

#include <cerrno>
#include <fcntl.h>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "files/os_errors.h"
#include "files/syscalls.h"

namespace qk7::os {

namespace {

constexpr off_t kShareBase = 0x7F00000000LL;
// Byte 0 of a region takes the shared locks; bytes 1 .. kRegionSize-1 are the
// slots of write-only descriptors, so that many of them can hold one at once.
constexpr off_t kRegionSize = 0x1000;
constexpr off_t kReading = kShareBase + 0 * kRegionSize;
constexpr off_t kWriting = kShareBase + 1 * kRegionSize;
constexpr off_t kDenyRead = kShareBase + 2 * kRegionSize;
constexpr off_t kDenyWrite = kShareBase + 3 * kRegionSize;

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

// Announces the descriptor in region: a shared lock on its first byte when it
// can read, else an exclusive lock on the first free slot.
int32_t Announce(const OpenFile& file, off_t region) {
    if (file.fdReadable) return SetRange(file.fd, F_RDLCK, region, 1);
    for (off_t slot = 1; slot < kRegionSize; ++slot) {
        const int32_t result = SetRange(file.fd, F_WRLCK, region + slot, 1);
        if (result != kErrLocked) return result;
    }
    return kErrTooManyOpenFiles;  // every slot taken: as many writers as the scheme can tell apart
}

// 0 when no other description announces region, 32 when one does.
int32_t TestRegion(int fd, off_t region) { return TestRange(fd, region, kRegionSize); }

}  // namespace

int32_t ClaimShare(const OpenFile& file, const OpenMode& mode) {
    const struct {
        bool holds;
        off_t region;
    } announce[] = {{mode.read, kReading}, {mode.write, kWriting},
                    {mode.denyRead, kDenyRead}, {mode.denyWrite, kDenyWrite}};
    for (const auto& a : announce) {
        if (!a.holds) continue;
        const int32_t result = Announce(file, a.region);
        if (result != kOk) return result;
    }
    const struct {
        bool applies;
        off_t region;
    } conflicts[] = {{mode.read, kDenyRead}, {mode.write, kDenyWrite},
                     {mode.denyRead, kReading}, {mode.denyWrite, kWriting}};
    for (const auto& c : conflicts) {
        if (!c.applies) continue;
        const int32_t result = TestRegion(file.fd, c.region);
        if (result == kErrLocked) return kErrAccessDenied;
        if (result != kOk) return result;
    }
    return kOk;
}

int32_t RefuseIfHeld(const char* name) {
    // O_NONBLOCK: a FIFO must not wait for a writer only to be asked about.
    int fd = sys::Open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && (errno == EACCES || errno == EPERM)) fd = sys::Open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Nothing there, or a file this user can neither read nor write, which
        // the system's permissions guard: nothing to ask. Any other failure
        // leaves the answer unknown, and unknown is no.
        if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EPERM) return kOk;
        return HostError(errno, name);
    }
    // Regions 0 and 1 lie side by side: one question covers both.
    const int32_t held = TestRange(fd, kReading, kWriting + kRegionSize - kReading);
    (void)sys::Close(fd);  // only asked through: closing it drops nothing of others'
    if (held == kErrLocked) return kErrAccessDenied;
    return held;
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
