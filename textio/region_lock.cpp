// The region lock: a host lock on the file's first byte, which every process
// using this driver locks. lockCount counts this block's holds (program locks
// and the short hold of each write on a shared file); the host lock exists
// exactly while the count is above 0. The count never wraps: a hold that
// would pass its limit is refused (5), since a count wrapped to 0 would let
// the next release give up the host lock while holds are still counted.
#include "textio/region_lock.h"

#include "file/buffered_file.h"

namespace {

constexpr uint32_t kLockOffset = 0;
constexpr uint32_t kLockLength = 1;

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
