// A LOCK that waits for another process's lock sleeps instead of spinning:
// the waiter's CPU time over a fixed wait stays a small part of that wait,
// and it gets the lock once the holder lets go. CPU time is what the
// operating system counted for the waiting child (wait4), so the bound holds
// however busy the machine is.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "driver/operation_table.h"
#include "call/registration.h"
#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "support/test_support.h"
#include "support/declared_file.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::Declared;
using testing_support::Do;

namespace {

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// The parent holds the lock for held while a child waits for it in LOCK,
// then writes its own line and lets go. The child ADDs its line once it has
// the lock, and ends.
struct Waited {
    int32_t answer = -1;     // the child's LOCK (its exit status)
    double cpuSeconds = -1;  // user and system time of the child
    std::string file;        // the file afterwards
};

Waited WaitForTheLock(std::chrono::milliseconds held) {
    TempDir dir;
    const std::string path = dir.File("locked.txt");
    WriteFile(path, "");
    Waited waited;
    qk7::FileDeclaration holder(Declared(path, 16), &ASCII);
    if (Do(holder, op::kOpen, {kReadWriteDenyNone}) != 0 || Do(holder, op::kLock) != 0) return waited;
    const pid_t child = fork();
    if (child < 0) return waited;
    if (child == 0) {
        int32_t answer = 0;
        {
            qk7::FileDeclaration file(Declared(path, 16), &ASCII);
            answer = Do(file, op::kOpen, {kReadWriteDenyNone});
            if (answer == 0) answer = Do(file, op::kLock);
            file.FillRecord("waiter");
            if (answer == 0) answer = Do(file, op::kAdd);
            if (answer == 0) answer = Do(file, op::kUnlock);
            if (answer == 0) answer = Do(file, op::kClose);
        }
        _exit(answer);
    }
    std::this_thread::sleep_for(held);
    holder.FillRecord("holder");
    const bool wrote = Do(holder, op::kAdd) == 0;  // inside its own lock
    const bool unlocked = Do(holder, op::kUnlock) == 0;
    int status = 0;
    rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return waited;
    (void)Do(holder, op::kClose);
    if (wrote && unlocked && WIFEXITED(status)) waited.answer = WEXITSTATUS(status);
    waited.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    waited.file = ReadFile(path);
    return waited;
}

// A waiting LOCK used a whole core before (1.0 CPU-second a second); now it
// sleeps between tries. The bound is generous: a fifth of the wait.
TEST(LockWait, AWaitingLockSleepsAndGetsTheLockOnceItIsFree) {
    constexpr std::chrono::milliseconds kHeld{1500};
    const Waited waited = WaitForTheLock(kHeld);
    ASSERT_EQ(waited.answer, 0);
    std::printf("the waiting process used %.3f CPU-seconds in %.1f s\n", waited.cpuSeconds, kHeld.count() / 1000.0);
    EXPECT_GE(waited.cpuSeconds, 0.0);
    EXPECT_LT(waited.cpuSeconds, 0.2 * kHeld.count() / 1000.0);
    // The holder's line, written inside its lock, comes before the waiter's.
    EXPECT_EQ(waited.file, "holder\r\nwaiter\r\n");
}

}  // namespace
