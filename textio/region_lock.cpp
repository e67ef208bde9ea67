// The region lock: a host lock on the file's first byte, which every process
// using this driver locks. lockCount counts this block's holds (program locks
// and the short hold of each write on a shared file); the host lock exists
// exactly while the count is above 0. The count never wraps: a hold that
// would pass its limit is refused (5), since a count wrapped to 0 would let
// the next release give up the host lock while holds are still counted.
#include "host/host_api.h"
#include "textio/buffered_file.h"
#include "textio/record_write.h"

namespace {

constexpr uint32_t kLockOffset = 0;
constexpr uint32_t kLockLength = 1;
constexpr uint32_t kTicksPerSecond = 100;
constexpr int32_t kPauseMilliseconds = 1000;
constexpr uint8_t kMostHolds = 255;

}  // namespace

ErrorCode LockFile(AsciiFile& file) {
    if (file.bufferedFile == nullptr) return kErrFileNotOpen;
    if (file.lockCount == kMostHolds) return kErrAccessDenied;
    const ErrorCode locked = file.bufferedFile->Lock(kLockOffset, kLockLength);
    if (locked == kOk) ++file.lockCount;
    return locked;
}

ErrorCode HoldFile(AsciiFile& file) {
    if (file.lockCount == 0) return LockFile(file);
    // Inside a lock this block already holds: counted, not locked again.
    if (file.lockCount == kMostHolds) return kErrAccessDenied;
    ++file.lockCount;
    return kOk;
}

ErrorCode ReleaseHold(AsciiFile& file) {
    if (file.lockCount == 0) return kOk;  // nothing held: nothing to undo
    if (--file.lockCount != 0) return kOk;
    // A file closed while locked lost its host lock with its handle.
    if (file.bufferedFile == nullptr) return kErrFileNotOpen;
    return file.bufferedFile->Unlock(kLockOffset, kLockLength);
}

ErrorCode OpLock(Call& call) {
    ErrorCode locked;
    do {
        locked = LockFile(*call.file);
    } while (locked == kErrLocked);
    return locked;
}

ErrorCode OpLockWait(Call& call) {
    const int32_t seconds = int32_t(call.Argument(0));
    const uint32_t deadline = _clock() + uint32_t(seconds) * kTicksPerSecond;
    for (;;) {
        const ErrorCode locked = LockFile(*call.file);
        if (locked == kOk) return kOk;
        // A missing file, or a count at its limit, cannot become lockable
        // by waiting.
        if (locked == kErrFileNotOpen || call.file->lockCount == kMostHolds) return locked;
        Vex$DELAY(kPauseMilliseconds);
        // Difference, not plain comparison, so a clock wrap does not end the wait early.
        if (int32_t(_clock() - deadline) >= 0) return locked;
    }
}

ErrorCode OpUnlock(Call& call) { return ReleaseHold(*call.file); }
