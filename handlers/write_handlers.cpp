// The writing operations: ADD, PUT and their length and pointer forms, and the
// program's region lock (LOCK waits for it, LOCK_WAIT for a while).
#include "handlers/handlers.h"
#include "host/host_api.h"
#include "textio/record_write.h"
#include "textio/region_lock.h"

namespace {

constexpr uint32_t kTicksPerSecond = 100;
constexpr int32_t kPauseMilliseconds = 1000;

}  // namespace

ErrorCode OpAdd(Call& call) { return WriteRecord(*call.file, 0, call.file->recordLength); }

ErrorCode OpAddLength(Call& call) { return WriteRecord(*call.file, 0, call.Argument(0)); }

ErrorCode OpPut(Call& call) {
    AsciiFile& file = *call.file;
    return WriteRecord(file, file.currentOffset + 1, file.recordLength);
}

ErrorCode OpPutPointer(Call& call) { return WriteRecord(*call.file, call.Argument(0), call.file->recordLength); }

ErrorCode OpPutLength(Call& call) { return WriteRecord(*call.file, call.Argument(0), call.Argument(1)); }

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
