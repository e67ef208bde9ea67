// The host's region-lock primitives, the same on every platform: each finds
// its handle and holds the handle's use lock around the platform's
// LockRegion or UnlockRegion (file_locks.cpp, win32/file_locks.cpp).
//
// A lock that another holds is not answered with 32 at once: __OsLockFile
// tries again after a pause, for about kLongestWait in all, and answers 32
// only then. The pauses double from kFirstPause up to kLongestWait and stay
// long while the calling thread keeps meeting a held lock, call after call;
// its next lock that is not refused makes them short again. A caller that
// retries until it gets the lock (the driver's LOCK) so spends its wait
// asleep, waking about once a millisecond, instead of spinning on a core,
// and still gets the lock within about a millisecond of its release. The use
// lock is not held while asleep, so a CLOSE of the handle on another thread
// never waits for a pause.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <chrono>
#include <thread>

#include "files/file_locks.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "files/primitive_call.h"

using namespace qk7;

namespace {

constexpr std::chrono::microseconds kFirstPause{50};
constexpr std::chrono::microseconds kLongestWait{1000};

// The pause before this thread's next try; grows while its tries are refused.
thread_local std::chrono::microseconds nextPause = kFirstPause;

// Sleeps for about pause. Windows sleeps in whole milliseconds, at least
// one: its sleep_for of less than a millisecond only yields, which would
// spin again.
void Pause(std::chrono::microseconds pause) {
#if defined(_WIN32)
    Sleep(DWORD((pause.count() + 999) / 1000));
#else
    std::this_thread::sleep_for(pause);
#endif
}

int32_t TryLock(uint32_t handle, uint32_t offset, uint32_t length) {
    // A pipe has one reader or writer here: nothing to share.
    return os::WithHandle(handle,
                          [&](os::OpenFile& file) { return file.stream ? kOk : os::LockRegion(file, offset, length); });
}

}  // namespace

extern "C" {

int32_t __OsLockFile(uint32_t handle, uint32_t offset, uint32_t length) {
    if (const detail::FaultDecision fault = os::BeginPrimitive("__OsLockFile", Primitive::kLock); fault.fires)
        return fault.code;
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    for (;;) {
        const int32_t result = TryLock(handle, offset, length);
        if (result != kErrLocked) {
            nextPause = kFirstPause;
            return result;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return result;
        // Never past the deadline by more than the system's own lateness.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        Pause(nextPause < left ? nextPause : left);
        if (nextPause < kLongestWait) nextPause *= 2;
        if (nextPause > kLongestWait) nextPause = kLongestWait;
    }
}

int32_t __OsUnlockFile(uint32_t handle, uint32_t offset, uint32_t length) {
    return os::OnHandle("__OsUnlockFile", Primitive::kUnlock, handle,
                        [&](os::OpenFile& file) { return file.stream ? kOk : os::UnlockRegion(file, offset, length); });
}

}  // extern "C"
