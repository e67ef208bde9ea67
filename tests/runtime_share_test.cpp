// Share modes and region locks between handles of one process and between
// processes: what a present opener denies keeps a later one out, and a
// region lock keeps every other handle out until it is released.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "share_cases.h"
#include "test_support.h"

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
    ASSERT_EQ(__OsOpenFile(name_.c_str(), &guard, 0x20), 0);
    uint32_t created = 77;
    EXPECT_EQ(__OsCreateFile(name_.c_str(), &created, 0), kErrAccessDenied);
    EXPECT_EQ(created, 0u);
    EXPECT_EQ(ReadFile(name_), "shared bytes");
    ASSERT_EQ(__OsCloseFile(guard), 0);
}

TEST_F(ShareModes, WhatIsNoOpenModeIsRefused) {
    for (int32_t mode : {0x03, 0x43, 0x50, 0x80, 0x04, 0x142}) {
        uint32_t handle = 77;
        EXPECT_EQ(__OsOpenFile(name_.c_str(), &handle, mode), kErrSystem) << std::hex << mode;
        EXPECT_EQ(handle, 0u);
    }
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
    for (int32_t holderMode : {0x40, 0x42}) {
        for (int32_t otherMode : {0x40, 0x42}) {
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
    for (int32_t childMode : {0x40, 0x42}) {
        const uint32_t holder = Open(0x42);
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
    const uint32_t holder = Open(0x42);
    ASSERT_EQ(__OsLockFile(holder, 0, 1), 0);
    uint32_t passerBy = 0;
    ASSERT_EQ(__OsOpenFile(name_.c_str(), &passerBy, 0x40), 0);
    ASSERT_EQ(__OsCloseFile(passerBy), 0);
    const int fd = ::open(name_.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::close(fd);

    const uint32_t other = Open(0x42);
    EXPECT_EQ(__OsLockFile(other, 0, 1), kErrLocked);
    EXPECT_EQ(InChild([&] {
                  uint32_t handle = 0;
                  if (__OsOpenFile(name_.c_str(), &handle, 0x40) != 0) return 99;
                  return static_cast<int>(__OsLockFile(handle, 0, 1));
              }),
              kErrLocked);
}

TEST_F(RegionLocks, ReachOffsetsAboveTwoGibibytesAndEmptyRangesLockNothing) {
    const uint32_t holder = Open(0x42);
    const uint32_t other = Open(0x42);
    ASSERT_EQ(__OsLockFile(holder, 0xFFFFFFF0u, 0x10), 0);
    EXPECT_EQ(__OsLockFile(other, 0xFFFFFFFFu, 1), kErrLocked);
    EXPECT_EQ(__OsLockFile(other, 0x7FFFFFFFu, 1), 0);

    // A zero length must not turn into "to the end of the file".
    ASSERT_EQ(__OsLockFile(holder, 0, 0), 0);
    EXPECT_EQ(__OsLockFile(other, 0, 1), 0);
    // Were it "to the end", it would cover the bytes an opener announces itself on.
    EXPECT_EQ(TryOpen(name_, 0x42), 0);
}

}  // namespace
