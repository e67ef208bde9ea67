// Faults injected into the system calls beneath the primitives: the nth
// attempt of a kind of call fails with an errno, moves half its bytes, or
// kills the process, and the primitives above answer what the system said.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#if defined(_WIN32)
#include "runtime/src/win32/posix_names.h"  // EDQUOT, which the C runtime lacks
#else
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <string>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/test_support.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;
using qk7::SystemCall;
using qk7::SystemFault;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

class SystemFaults : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(name_, "0123456789");
        ASSERT_EQ(__OsOpenFile(name_.c_str(), &handle_, kReadWriteDenyNone), 0);
        qk7::ResetPrimitiveCounts();
    }
    void TearDown() override {
        qk7::ClearFaults();
        (void)__OsCloseFile(handle_);
    }
    TempDir dir_;
    std::string name_ = dir_.File("f.txt");
    uint32_t handle_ = 0;
};

// One write of 8 bytes at the end of the file, with the faults of a case armed.
TEST_F(SystemFaults, AWriteAnswersWhatTheSystemSaidAndHowMuchItMoved) {
    const struct {
        const char* what;
        SystemFault kind;
        int err;
        bool stickyDiskFullFromSecond;  // also: every pwrite after the first answers ENOSPC
        int32_t code;
        uint32_t done;
        uint64_t attempts;
    } cases[] = {
        {"disk full", SystemFault::kErrno, ENOSPC, false, kErrDiskFull, 0, 1},
        {"device error", SystemFault::kErrno, EIO, false, kErrDeviceIo, 0, 1},
        {"quota", SystemFault::kErrno, EDQUOT, false, kErrDiskFull, 0, 1},
        {"too large", SystemFault::kErrno, EFBIG, false, kErrFileTooLarge, 0, 1},
#if !defined(_WIN32)  // Windows' calls are never interrupted by a signal
        {"interrupted, tried again", SystemFault::kErrno, EINTR, false, kOk, 8, 2},
#endif
        {"short, the rest written by the next call", SystemFault::kShort, 0, false, kOk, 8, 2},
        {"short, then the disk is full", SystemFault::kShort, 0, true, kErrDiskFull, 4, 2},
        {"the device fills up during the write", SystemFault::kFull, ENOSPC, false, kErrDiskFull, 4, 2},
    };
    for (const auto& c : cases) {
        WriteFile(name_, "0123456789");
        qk7::ResetPrimitiveCounts();
        qk7::InjectSystemFault(SystemCall::kWrite, 1, c.kind, c.err);
        if (c.stickyDiskFullFromSecond) qk7::InjectSystemFault(SystemCall::kAny, 2, SystemFault::kErrno, ENOSPC, true);
        ASSERT_EQ(__OsSeekFile(handle_, 10, 0), 0);
        uint32_t done = 99;
        EXPECT_EQ(__OsWriteFile(handle_, 8, "abcdefgh", &done), c.code) << c.what;
        EXPECT_EQ(done, c.done) << c.what;
        EXPECT_EQ(qk7::SystemCallCount(SystemCall::kWrite), c.attempts) << c.what;
        EXPECT_EQ(ReadFile(name_), "0123456789" + std::string("abcdefgh").substr(0, c.done)) << c.what;
        qk7::ClearFaults();
    }
}

// Every primitive maps the errno of its system call; the table shows the
// kinds of call the primitives make and what each failure answers.
TEST_F(SystemFaults, EachPrimitiveAnswersTheErrnoOfItsSystemCall) {
    uint32_t value = 0;
    char byte = 0;
    const struct {
        const char* what;
        SystemCall call;
        int err;
        int32_t (*primitive)(uint32_t handle, const std::string& name, uint32_t* value, char* byte);
        int32_t code;
    } cases[] = {
        {"read, device error", SystemCall::kRead, EIO,
         [](uint32_t h, const std::string&, uint32_t* v, char* b) { return __OsReadFile(h, 1, b, v); }, kErrDeviceIo},
        {"length, overflow", SystemCall::kStat, EOVERFLOW,
         [](uint32_t h, const std::string&, uint32_t* v, char*) { return __OsGetFileLen(h, v); }, kErrFileTooLarge},
        {"commit, device error", SystemCall::kSync, EIO,
         [](uint32_t h, const std::string&, uint32_t*, char*) { return __OsCommitFile(h); }, kErrDeviceIo},
        {"commit, disk full", SystemCall::kSync, ENOSPC,
         [](uint32_t h, const std::string&, uint32_t*, char*) { return __OsCommitFile(h); }, kErrDiskFull},
        {"truncate, device error", SystemCall::kTruncate, EIO,
         [](uint32_t h, const std::string&, uint32_t*, char*) { return __OsFileTruncate(h); }, kErrDeviceIo},
        {"lock, held elsewhere", SystemCall::kLock, EAGAIN,
         [](uint32_t h, const std::string&, uint32_t*, char*) { return __OsLockFile(h, 0, 4); }, kErrLocked},
        {"open, too many files", SystemCall::kOpen, EMFILE,
         [](uint32_t, const std::string& n, uint32_t* v, char*) { return __OsOpenFile(n.c_str(), v, kReadDenyNone); },
         kErrTooManyOpenFiles},
        {"delete, read-only file system", SystemCall::kUnlink, EROFS,
         [](uint32_t, const std::string& n, uint32_t*, char*) { return __OsDeleteFile(n.c_str()); }, kErrAccessDenied},
    };
    // The fixture's handle holds name_ open, which a delete refuses before it
    // asks the system: the named primitives work on a file nobody holds.
    const std::string loose = dir_.File("loose.txt");
    WriteFile(loose, "loose");
    for (const auto& c : cases) {
        // Sticky: the lock primitive tries again within its short wait.
        qk7::InjectSystemFault(c.call, 1, SystemFault::kErrno, c.err, true);
        EXPECT_EQ(c.primitive(handle_, loose, &value, &byte), c.code) << c.what;
        qk7::ClearFaults();
    }
    EXPECT_TRUE(FileExists(loose)) << "a failed delete deleted";
}

#if !defined(_WIN32)  // EINTR: Windows' calls are never interrupted by a signal
TEST_F(SystemFaults, AnInterruptedCallIsTriedAgainAndEveryAttemptCounts) {
    qk7::InjectSystemFault(SystemCall::kStat, 1, SystemFault::kErrno, EINTR);
    uint32_t length = 0;
    EXPECT_EQ(__OsGetFileLen(handle_, &length), kOk);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(qk7::SystemCallCount(SystemCall::kStat), 2u);
    EXPECT_EQ(qk7::SystemCallCount(SystemCall::kAny), 2u);
    EXPECT_EQ(qk7::SystemCallCount(), 2u);
}
#endif

TEST_F(SystemFaults, TheNthCallFailsOnceOrFromThenOnAndKAnyCountsEveryKind) {
    const struct {
        SystemCall call;
        bool sticky;
        int32_t expected[4];
    } cases[] = {
        {SystemCall::kStat, false, {0, 30, 0, 0}},
        {SystemCall::kStat, true, {0, 30, 30, 30}},
        {SystemCall::kAny, false, {0, 30, 0, 0}},
    };
    for (const auto& c : cases) {
        qk7::InjectSystemFault(c.call, 2, SystemFault::kErrno, EIO, c.sticky);
        for (int call = 0; call < 4; ++call) {
            uint32_t length = 0;
            EXPECT_EQ(__OsGetFileLen(handle_, &length), c.expected[call]) << "call " << call + 1;
        }
        qk7::ClearFaults();
    }
    // The kAny fault counts calls of other kinds as well: the read is its
    // first, the length query its second.
    qk7::InjectSystemFault(SystemCall::kAny, 2, SystemFault::kErrno, EIO);
    char byte = 0;
    uint32_t done = 0;
    EXPECT_EQ(__OsReadFile(handle_, 1, &byte, &done), kOk);
    uint32_t length = 0;
    EXPECT_EQ(__OsGetFileLen(handle_, &length), kErrDeviceIo);
}

// Linux releases a descriptor whatever close answers; so does the fault.
TEST_F(SystemFaults, AFailedCloseStillReleasesTheHandle) {
    uint32_t other = 0;
    ASSERT_EQ(__OsOpenFile(name_.c_str(), &other, kReadDenyNone), 0);
    qk7::InjectSystemFault(SystemCall::kClose, 1, SystemFault::kErrno, EIO);
    EXPECT_EQ(__OsCloseFile(other), kErrDeviceIo);
    EXPECT_EQ(__OsCloseFile(other), kErrInvalidHandle);
    // The descriptor is really gone: a deny-all open is admitted.
    uint32_t exclusive = 0;
    ASSERT_EQ(__OsCloseFile(handle_), 0);
    handle_ = 0;
    EXPECT_EQ(__OsOpenFile(name_.c_str(), &exclusive, kReadWriteDenyAll), 0);
    EXPECT_EQ(__OsCloseFile(exclusive), 0);
}

// A rename across file systems is a copy and a delete; EXDEV from the
// system's rename takes that path on one file system as well.
TEST_F(SystemFaults, ARenameThatMeetsAnotherFileSystemCopiesAndDeletes) {
    const std::string target = dir_.File("moved.txt");
    ASSERT_EQ(__OsCloseFile(handle_), 0);  // a file held open is not renamed at all
    handle_ = 0;
    qk7::InjectSystemFault(SystemCall::kRename, 1, SystemFault::kErrno, EXDEV);
    EXPECT_EQ(_drv_CopyOrRenameFile(name_.c_str(), target.c_str(), 1), kOk);
    EXPECT_EQ(ReadFile(target), "0123456789");
    EXPECT_FALSE(FileExists(name_));
#if defined(_WIN32)
    // The copy gets the target's name by a second move, on the same volume.
    EXPECT_EQ(qk7::SystemCallCount(SystemCall::kRename), 2u) << "the copy was not moved in as the target";
#else
    EXPECT_GE(qk7::SystemCallCount(SystemCall::kLink), 1u) << "the copy was not linked in as the target";
#endif
}

// Run in a child: the process dies at the nth call, before making it.
#if !defined(_WIN32)  // fork and signals
TEST_F(SystemFaults, AKillEndsTheProcessJustBeforeTheNthCall) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        qk7::InjectSystemFault(SystemCall::kWrite, 2, SystemFault::kKill);
        uint32_t done = 0;
        (void)__OsSeekFile(handle_, 10, 0);
        (void)__OsWriteFile(handle_, 2, "ab", &done);
        (void)__OsWriteFile(handle_, 2, "cd", &done);  // killed here
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child was not killed";
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(ReadFile(name_), "0123456789ab");
}
#endif

}  // namespace
