// Share modes and region locks between handles of one process and between
// processes: what a present opener denies keeps a later one out, and a
// region lock keeps every other handle out until it is released.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "support/share_cases.h"
#include "support/test_support.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Runs body in a forked child and answers what it returned (0..255), or -1
// when the child did not exit normally. The child opens its own handles, so
// its open file descriptions are its own.
int InChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int32_t TryOpen(const std::string& name, int32_t mode) {
    uint32_t handle = 0;
    const int32_t result = __OsOpenFile(name.c_str(), &handle, mode);
    if (result == 0) (void)__OsCloseFile(handle);  // only the answer is wanted
    return result;
}

class ShareModes : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(name_, "shared bytes"); }
    TempDir dir_;
    std::string name_ = dir_.File("shared.txt");
};

TEST_F(ShareModes, BetweenHandlesOfOneProcess) {
    for (const ShareCase& c : kShareCases) {
        uint32_t first = 0;
        ASSERT_EQ(__OsOpenFile(name_.c_str(), &first, c.first), 0);
        EXPECT_EQ(TryOpen(name_, c.second), c.expected)
            << std::hex << "first 0x" << c.first << " second 0x" << c.second;
        ASSERT_EQ(__OsCloseFile(first), 0);
        EXPECT_EQ(TryOpen(name_, c.second), 0) << "the first opener's denial outlived its close";
    }
}

TEST_F(ShareModes, BetweenProcesses) {
    for (const ShareCase& c : kShareCases) {
        uint32_t first = 0;
        ASSERT_EQ(__OsOpenFile(name_.c_str(), &first, c.first), 0);
        EXPECT_EQ(InChild([&] { return TryOpen(name_, c.second); }), c.expected)
            << std::hex << "first 0x" << c.first << " second 0x" << c.second;
        ASSERT_EQ(__OsCloseFile(first), 0);
    }
}

TEST_F(ShareModes, CreateNeverEmptiesAFileThatAnotherDeniesWriting) {
    uint32_t guard = 0;
    ASSERT_EQ(__OsOpenFile(name_.c_str(), &guard, kReadDenyWrite), 0);
    uint32_t created = 77;
    EXPECT_EQ(__OsCreateFile(name_.c_str(), &created, 0), kErrAccessDenied);
    EXPECT_EQ(created, 0u);
    EXPECT_EQ(ReadFile(name_), "shared bytes");
    ASSERT_EQ(__OsCloseFile(guard), 0);
}

// A file that a handle holds open, whatever its share code, is not replaced
// by a copy, renamed or deleted, by this process or another: the holder's
// later reads and writes must reach the file that the name names. Once the
// holder has closed it, each of them goes ahead.
TEST_F(ShareModes, AFileHeldOpenIsNotReplacedRenamedOrRemoved) {
    const std::string other = dir_.File("other.txt");
    const std::string moved = dir_.File("moved.txt");
    WriteFile(other, "other bytes");
    const struct {
        const char* what;
        std::function<int32_t()> operation;
    } operations[] = {
        {"copy onto it", [&] { return _drv_CopyOrRenameFile(other.c_str(), name_.c_str(), 0); }},
        {"rename it", [&] { return _drv_CopyOrRenameFile(name_.c_str(), moved.c_str(), 1); }},
        {"delete it", [&] { return __OsDeleteFile(name_.c_str()); }},
    };
    const int32_t holders[] = {kReadDenyAll,  kReadWriteDenyAll,  kReadDenyWrite, kReadWriteDenyWrite,
                               kReadDenyRead, kReadWriteDenyRead, kReadDenyNone,  kWriteDenyNone,
                               kReadWriteDenyNone, kReadCompat,   kReadWriteCompat};
    for (const bool fromAnotherProcess : {false, true}) {
        for (const int32_t mode : holders) {
            for (const auto& o : operations) {
                SCOPED_TRACE(std::string(o.what) + (fromAnotherProcess ? " from another process" : "") +
                             ", holder " + std::to_string(mode));
                WriteFile(name_, "shared bytes");
                uint32_t holder = 0;
                ASSERT_EQ(__OsOpenFile(name_.c_str(), &holder, mode), 0);
                const int32_t answer = fromAnotherProcess ? InChild([&] { return int(o.operation()); }) : o.operation();
                EXPECT_EQ(answer, kErrAccessDenied);
                EXPECT_EQ(ReadFile(name_), "shared bytes");
                EXPECT_FALSE(testing_support::FileExists(moved));
                if ((mode & 3) != 0) {  // the holder writes on, into the file its name reaches
                    uint32_t done = 0;
                    ASSERT_EQ(__OsSeekFile(holder, 12, 0), 0);
                    ASSERT_EQ(__OsWriteFile(holder, 1, "!", &done), 0);
                    EXPECT_EQ(ReadFile(name_), "shared bytes!");
                }
                ASSERT_EQ(__OsCloseFile(holder), 0);
                EXPECT_EQ(fromAnotherProcess ? InChild([&] { return int(o.operation()); }) : o.operation(), 0)
                    << "once the holder has closed the file";
                ::unlink(moved.c_str());
            }
        }
    }
}

TEST_F(ShareModes, WhatIsNoOpenModeIsRefused) {
    for (int32_t mode : {0x03, 0x43, 0x50, 0x80, 0x04, 0x142}) {
        uint32_t handle = 77;
        EXPECT_EQ(__OsOpenFile(name_.c_str(), &handle, mode), kErrSystem) << std::hex << mode;
        EXPECT_EQ(handle, 0u);
    }
}

// A user who may write a file but not read it (permission 0200) gets a
// descriptor that can only write. Its share code holds all the same, against
// this process and others; several such writers can hold the file at once.
class WriteOnlyHolders : public ::testing::Test {
protected:
    static constexpr uid_t kNobody = 65534;
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as a user who can only write the file";
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
        WriteFile(name_, "private bytes");
        ASSERT_EQ(::chown(name_.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(name_.c_str(), 0200), 0);
    }
    // Starts a child that, as a user who can only write the file, opens it
    // with mode and holds it until Release; answers the child's open code.
    int32_t Hold(int32_t mode) {
        int ready[2];
        int release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            for (const auto& [sibling, itsRelease] : children_) ::close(itsRelease);  // or they would never end
            int32_t code = 99;
            uint32_t handle = 0;
            if (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) code = __OsOpenFile(name_.c_str(), &handle, mode);
            (void)!::write(ready[1], &code, sizeof code);
            char byte = 0;
            (void)!::read(release[0], &byte, 1);  // until the parent closes its end
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        int32_t code = -1;
        EXPECT_EQ(::read(ready[0], &code, sizeof code), ssize_t(sizeof code));
        ::close(ready[0]);
        children_.push_back({pid, release[1]});
        return code;
    }
    void ReleaseAll() {
        for (const auto& [pid, release] : children_) {
            ::close(release);
            int status = 0;
            (void)::waitpid(pid, &status, 0);
        }
        children_.clear();
    }
    void TearDown() override { ReleaseAll(); }
    TempDir dir_;
    std::string name_ = dir_.File("writeonly.txt");
    std::vector<std::pair<pid_t, int>> children_;
};

TEST_F(WriteOnlyHolders, HoldTheirShareAgainstEveryOtherOpener) {
    const struct {
        int32_t holder;   // the write-only user's mode
        int32_t second;   // an opener that can read and write
        int32_t expected;
    } cases[] = {
        // denies writing
        {kWriteDenyWrite, kWriteDenyNone, 5}, {kWriteDenyWrite, kReadWriteDenyNone, 5},
        {kWriteDenyWrite, kReadDenyNone, 0},
        // denies everything
        {kWriteDenyAll, kReadDenyNone, 5}, {kWriteDenyAll, kWriteDenyNone, 5},
        // denies reading
        {kWriteDenyRead, kReadDenyNone, 5}, {kWriteDenyRead, kWriteDenyNone, 0},
        // a writer keeps deny-write openers out
        {kWriteDenyNone, kReadDenyWrite, 5}, {kWriteDenyNone, kReadDenyAll, 5}, {kWriteDenyNone, kReadDenyRead, 0},
        {kWriteDenyNone, kReadWriteDenyNone, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Hold(c.holder), 0) << std::hex << "holder 0x" << c.holder;
        EXPECT_EQ(TryOpen(name_, c.second), c.expected) << std::hex << "holder 0x" << c.holder << " second 0x" << c.second;
        ReleaseAll();
        EXPECT_EQ(TryOpen(name_, c.second), 0) << "the write-only holder's share outlived it";
    }
}

TEST_F(WriteOnlyHolders, ManyWritersHoldAtOnceAndEachCounts) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Hold(kWriteDenyNone), 0) << "writer " << i;
    EXPECT_EQ(TryOpen(name_, kReadDenyWrite), kErrAccessDenied);
    EXPECT_EQ(Hold(kWriteDenyWrite), kErrAccessDenied) << "a writer that denies writing beside other writers";
    ReleaseAll();
    EXPECT_EQ(TryOpen(name_, kReadDenyWrite), 0);
}

class RegionLocks : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(name_, "locked bytes"); }
    void TearDown() override {
        for (uint32_t handle : handles_) (void)__OsCloseFile(handle);  // some were closed by the test
    }
    uint32_t Open(int32_t mode) {
        uint32_t handle = 0;
        EXPECT_EQ(__OsOpenFile(name_.c_str(), &handle, mode), 0);
        handles_.push_back(handle);
        return handle;
    }
    TempDir dir_;
    std::string name_ = dir_.File("locked.txt");
    std::vector<uint32_t> handles_;
};

// Every pairing of a read-only and a read/write handle: a descriptor opened
// for reading only cannot take an exclusive lock the ordinary way.
TEST_F(RegionLocks, AHeldRangeRefusesEveryOtherHandle) {
    for (int32_t holderMode : {kReadDenyNone, kReadWriteDenyNone}) {
        for (int32_t otherMode : {kReadDenyNone, kReadWriteDenyNone}) {
            const uint32_t holder = Open(holderMode);
            const uint32_t other = Open(otherMode);
            ASSERT_EQ(__OsLockFile(holder, 0, 1), 0);
            EXPECT_EQ(__OsLockFile(other, 0, 1), kErrLocked) << holderMode << " " << otherMode;
            EXPECT_EQ(__OsLockFile(other, 0, 10), kErrLocked) << "an overlapping range";
            EXPECT_EQ(__OsLockFile(other, 1, 1), 0) << "a disjoint range";
            ASSERT_EQ(__OsUnlockFile(other, 1, 1), 0);
            ASSERT_EQ(__OsUnlockFile(holder, 0, 1), 0);
            EXPECT_EQ(__OsLockFile(other, 0, 1), 0) << "still refused after the unlock";
            ASSERT_EQ(__OsUnlockFile(other, 0, 1), 0);
            ASSERT_EQ(__OsCloseFile(holder), 0);
            ASSERT_EQ(__OsCloseFile(other), 0);
            handles_.clear();
        }
    }
}

TEST_F(RegionLocks, AnotherProcessIsRefusedUntilTheRelease) {
    for (int32_t childMode : {kReadDenyNone, kReadWriteDenyNone}) {
        const uint32_t holder = Open(kReadWriteDenyNone);
        ASSERT_EQ(__OsLockFile(holder, 0, 1), 0);
        const auto childLocks = [&] {
            uint32_t handle = 0;
            if (__OsOpenFile(name_.c_str(), &handle, childMode) != 0) return 99;
            return static_cast<int>(__OsLockFile(handle, 0, 1));
        };
        EXPECT_EQ(InChild(childLocks), kErrLocked);
        ASSERT_EQ(__OsUnlockFile(holder, 0, 1), 0);
        EXPECT_EQ(InChild(childLocks), 0);
    }
}

// Classic POSIX record locks vanish when any descriptor of the file closes;
// these must not.
TEST_F(RegionLocks, SurviveTheCloseOfAnUnrelatedDescriptor) {
    const uint32_t holder = Open(kReadWriteDenyNone);
    ASSERT_EQ(__OsLockFile(holder, 0, 1), 0);
    uint32_t passerBy = 0;
    ASSERT_EQ(__OsOpenFile(name_.c_str(), &passerBy, kReadDenyNone), 0);
    ASSERT_EQ(__OsCloseFile(passerBy), 0);
    const int fd = ::open(name_.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::close(fd);

    const uint32_t other = Open(kReadWriteDenyNone);
    EXPECT_EQ(__OsLockFile(other, 0, 1), kErrLocked);
    EXPECT_EQ(InChild([&] {
                  uint32_t handle = 0;
                  if (__OsOpenFile(name_.c_str(), &handle, kReadDenyNone) != 0) return 99;
                  return static_cast<int>(__OsLockFile(handle, 0, 1));
              }),
              kErrLocked);
}

TEST_F(RegionLocks, ReachOffsetsAboveTwoGibibytesAndEmptyRangesLockNothing) {
    const uint32_t holder = Open(kReadWriteDenyNone);
    const uint32_t other = Open(kReadWriteDenyNone);
    ASSERT_EQ(__OsLockFile(holder, 0xFFFFFFF0u, 0x10), 0);
    EXPECT_EQ(__OsLockFile(other, 0xFFFFFFFFu, 1), kErrLocked);
    EXPECT_EQ(__OsLockFile(other, 0x7FFFFFFFu, 1), 0);

    // A zero length must not turn into "to the end of the file".
    ASSERT_EQ(__OsLockFile(holder, 0, 0), 0);
    EXPECT_EQ(__OsLockFile(other, 0, 1), 0);
    // Were it "to the end", it would cover the bytes an opener announces itself on.
    EXPECT_EQ(TryOpen(name_, kReadWriteDenyNone), 0);
}

}  // namespace
