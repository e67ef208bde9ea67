// Time, pauses and the numbers the host gives to threads and to the program.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "core/detail.h"

namespace {

std::atomic<uint32_t> lastThreadNumber{0};
thread_local uint32_t threadNumber = 0;

}  // namespace

extern "C" {

// Hundredths of a second of the monotonic clock; wraps after about 497 days,
// so callers compare readings by difference. The precise clock, not the
// coarse one that a traced line's local time reads: an interval measured
// here (a lock's wait, an operation's time) must not come out a tick short.
uint32_t _clock() {
    qk7::detail::Record("_clock");
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds wrap in 32 bits like the answer; the hundredths of a
    // second fit in 32 bits (no 64-bit division on a 32-bit build).
    return uint32_t(now.tv_sec) * 100u + uint32_t(now.tv_nsec) / 10'000'000u;
}

// A zero or negative pause returns at once; a signal does not cut it short.
void Vex$DELAY(int32_t milliseconds) {
    qk7::detail::Record("Vex$DELAY");
    if (milliseconds <= 0) return;
    timespec rest{milliseconds / 1000, long(milliseconds % 1000) * 1'000'000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

// 1 for the first thread that asks, 2 for the next, ...; a thread keeps its
// number for its life. Numbers are never reused.
uint32_t Vex$THREAD() {
    qk7::detail::Record("Vex$THREAD");
    if (threadNumber == 0) threadNumber = lastThreadNumber.fetch_add(1, std::memory_order_relaxed) + 1;
    return threadNumber;
}

// The logout number identifies the program's session with the file system;
// here that is the process, so the answer is the process id (the same for
// every FILE of the program, different for two programs running at once).
int32_t Vex$getLogoutNumber(FileBlock*) {
    qk7::detail::Record("Vex$getLogoutNumber");
    return int32_t(getpid());
}

}  // extern "C"
