// Write-behind of deny-all handles: which handles hold appends back, that
// every call that could see the file sees them, that their space is reserved
// first and given back at close, and that a failed deferred write cuts the
// file back to where the block began and is answered by every later write,
// cut, commit and close.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/open_modes.h"
#include "support/test_support.h"

using namespace testing_support::open_modes;
using qk7::SystemCall;
using qk7::SystemFault;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

constexpr uint32_t kBlock = 64 * 1024;

std::string Line(int n) { return "line " + std::to_string(n) + std::string(40, 'x') + "\r\n"; }

std::string Lines(int from, int count) {
    std::string bytes;
    for (int i = from; i < from + count; ++i) bytes += Line(i);
    return bytes;
}

class WriteBehind : public ::testing::Test {
protected:
    void TearDown() override {
        qk7::ClearFaults();
        for (uint32_t handle : open_) (void)__OsCloseFile(handle);
    }
    // A handle of name (made with bytes), told that its writes end lines.
    uint32_t Open(const std::string& bytes, int32_t mode = kReadWriteDenyAll, bool wholeLines = true) {
        name_ = dir_.File("f" + std::to_string(open_.size()) + ".txt");
        WriteFile(name_, bytes);
        uint32_t handle = 0;
        EXPECT_EQ(__OsOpenFile(name_.c_str(), &handle, mode), 0) << std::hex << mode;
        EXPECT_EQ(__OsWritesWholeLines(handle, wholeLines ? 1 : 0), 0);
        open_.push_back(handle);
        return handle;
    }
    void Close(uint32_t handle, int32_t expected = 0) {
        EXPECT_EQ(__OsCloseFile(handle), expected);
        std::erase(open_, handle);
    }
    static int32_t Append(uint32_t handle, const std::string& bytes) {
        uint32_t length = 0;
        if (__OsGetFileLen(handle, &length) != 0) return -1;
        if (__OsSeekFile(handle, length, 0) != 0) return -1;
        uint32_t done = 0;
        const int32_t answer = __OsWriteFile(handle, uint32_t(bytes.size()), bytes.data(), &done);
        if (answer == 0 && done != bytes.size()) return -2;
        return answer;
    }
    std::string OnDisk() const { return ReadFile(name_); }
    uint64_t AllocatedBytes() const {
        struct stat info {};
        EXPECT_EQ(stat(name_.c_str(), &info), 0);
        return uint64_t(info.st_blocks) * 512;
    }

    TempDir dir_;
    std::string name_;
    std::vector<uint32_t> open_;
};

TEST_F(WriteBehind, OnlyDenyAllHandlesToldOfWholeLinesHoldAppendsBack) {
    const struct {
        const char* name;
        int32_t mode;
        bool wholeLines;
        bool held;
    } cases[] = {
        {"read/write, deny all", kReadWriteDenyAll, true, true},
        {"write only, deny all", kWriteDenyAll, true, true},
        {"deny all, not told of whole lines", kReadWriteDenyAll, false, false},
        {"deny write", kReadWriteDenyWrite, true, false},
        {"deny none", kReadWriteDenyNone, true, false},
        {"compatibility", kReadWriteCompat, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t h = Open(Line(0), c.mode, c.wholeLines);
        qk7::ResetPrimitiveCounts();
        for (int i = 1; i <= 20; ++i) ASSERT_EQ(Append(h, Line(i)), 0);
        const uint64_t writes = qk7::SystemCallCount(SystemCall::kWrite);
        EXPECT_EQ(writes, c.held ? 0u : 20u);
        EXPECT_EQ(OnDisk(), c.held ? Line(0) : Lines(0, 21));
        ASSERT_EQ(__OsCommitFile(h), 0);
        EXPECT_EQ(OnDisk(), Lines(0, 21)) << "the commit did not write what was held back";
        EXPECT_EQ(qk7::SystemCallCount(SystemCall::kWrite), c.held ? 1u : 20u) << "not one write for the block";
        Close(h);
    }
}

// A caller that may split a line says so before the first piece; the piece
// goes through, after the block, and nothing waits from then on.
TEST_F(WriteBehind, AWriteThatMayEndInsideALineGoesThroughAfterTheBlock) {
    const uint32_t h = Open("");
    ASSERT_EQ(Append(h, Line(0)), 0);
    EXPECT_EQ(OnDisk(), "");
    ASSERT_EQ(__OsWritesWholeLines(h, 0), 0);
    ASSERT_EQ(Append(h, "a piece of a li"), 0);
    EXPECT_EQ(OnDisk(), Line(0) + "a piece of a li");
    ASSERT_EQ(Append(h, "ne\r\n"), 0);
    EXPECT_EQ(OnDisk(), Line(0) + "a piece of a line\r\n");
    ASSERT_EQ(__OsWritesWholeLines(h, 1), 0);
    ASSERT_EQ(Append(h, Line(1)), 0);
    EXPECT_EQ(OnDisk(), Line(0) + "a piece of a line\r\n") << "whole lines wait again";
    Close(h);
    EXPECT_EQ(OnDisk(), Line(0) + "a piece of a line\r\n" + Line(1));
}

// Reads, the length, seeks from the end and COPY by name all see the bytes
// that wait; a write elsewhere than the block's end lands after them.
TEST_F(WriteBehind, EveryCallThatCouldSeeTheFileSeesTheHeldBytes) {
    const std::string first = Lines(0, 3);
    const uint32_t h = Open(first);
    ASSERT_EQ(Append(h, Line(3)), 0);
    ASSERT_EQ(OnDisk(), first);
    uint32_t length = 0;
    ASSERT_EQ(__OsGetFileLen(h, &length), 0);
    EXPECT_EQ(length, Lines(0, 4).size());
    ASSERT_EQ(__OsSeekFile(h, 0, 2), 0);
    uint32_t position = 0;
    ASSERT_EQ(__OsGetFilePos(h, &position), 0);
    EXPECT_EQ(position, Lines(0, 4).size());

    const std::string copy = dir_.File("copy.txt");
    ASSERT_EQ(_drv_CopyOrRenameFile(name_.c_str(), copy.c_str(), 0), 0);
    EXPECT_EQ(ReadFile(copy), Lines(0, 4)) << "COPY missed the held line";

    ASSERT_EQ(Append(h, Line(4)), 0);
    ASSERT_EQ(__OsSeekFile(h, uint32_t(first.size()), 0), 0);
    std::string read(Line(3).size(), '\0');
    uint32_t done = 0;
    ASSERT_EQ(__OsReadFile(h, uint32_t(read.size()), read.data(), &done), 0);
    EXPECT_EQ(read.substr(0, done), Line(3));
    EXPECT_EQ(OnDisk(), Lines(0, 5)) << "the read did not write the block first";

    ASSERT_EQ(Append(h, Line(5)), 0);
    ASSERT_EQ(__OsSeekFile(h, 0, 0), 0);
    ASSERT_EQ(__OsWriteFile(h, 4, "LINE", &done), 0);
    std::string expected = Lines(0, 6);
    expected.replace(0, 4, "LINE");
    EXPECT_EQ(OnDisk(), expected) << "a rewrite before the block's end must land after the block";
    Close(h);
    EXPECT_EQ(OnDisk(), expected);
}

TEST_F(WriteBehind, TheBlockIsReservedBeforeItTakesBytesAndGivenBackAtClose) {
    const uint32_t h = Open("");
    qk7::ResetPrimitiveCounts();
    ASSERT_EQ(Append(h, Line(0)), 0);
    EXPECT_EQ(qk7::SystemCallCount(SystemCall::kAllocate), 1u);
    EXPECT_GE(AllocatedBytes(), kBlock) << "the block's range is not reserved";
    EXPECT_EQ(OnDisk(), "");
    // Many blocks: one reservation and one write each.
    const int kLines = 4000;  // ~190 KiB
    for (int i = 1; i < kLines; ++i) ASSERT_EQ(Append(h, Line(i)), 0);
    const uint64_t blocks = Lines(0, kLines).size() / kBlock + 1;
    EXPECT_LE(qk7::SystemCallCount(SystemCall::kAllocate), blocks);
    EXPECT_LE(qk7::SystemCallCount(SystemCall::kWrite), blocks);
    Close(h);
    EXPECT_EQ(OnDisk(), Lines(0, kLines));
    // Whole 4 KiB pages of the file's bytes, nothing reserved behind them.
    EXPECT_LE(AllocatedBytes(), (Lines(0, kLines).size() + 4095) / 4096 * 4096 + 4096)
        << "the reserved space behind the end was not given back";
}

// A reservation that fails defers nothing: each write goes through at once
// and answers as the device does; a file system that cannot reserve is not
// asked again. Where 1 MiB is not free, the block alone is asked for.
TEST_F(WriteBehind, AReservationThatFailsLetsTheWritesGoThrough) {
    const struct {
        const char* name;
        int err;
        uint64_t asked;  // reservations asked for 30 appends within one block
    } cases[] = {
        {"full device", ENOSPC, 2},
        {"quota", EDQUOT, 2},
        {"no reservations on this file system", EOPNOTSUPP, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t h = Open(Line(0));
        qk7::ResetPrimitiveCounts();
        qk7::InjectSystemFault(SystemCall::kAllocate, 1, SystemFault::kErrno, c.err, true);
        for (int i = 1; i <= 30; ++i) {
            ASSERT_EQ(Append(h, Line(i)), 0);
            ASSERT_EQ(OnDisk(), Lines(0, i + 1)) << "a write waited without reserved space";
        }
        EXPECT_EQ(qk7::SystemCallCount(SystemCall::kAllocate), c.asked);
        qk7::ClearFaults();
        Close(h);
        EXPECT_EQ(OnDisk(), Lines(0, 31));
    }
}

TEST_F(WriteBehind, WhereAMebibyteIsNotFreeTheBlockAloneIsReserved) {
    const uint32_t h = Open(Line(0));
    qk7::ResetPrimitiveCounts();
    qk7::InjectSystemFault(SystemCall::kAllocate, 1, SystemFault::kErrno, ENOSPC);
    ASSERT_EQ(Append(h, Line(1)), 0);
    EXPECT_EQ(qk7::SystemCallCount(SystemCall::kAllocate), 2u);
    EXPECT_EQ(OnDisk(), Line(0)) << "the block was reserved, yet its line did not wait";
    Close(h);
    EXPECT_EQ(OnDisk(), Lines(0, 2));
}

// A block whose write fails: the file ends again where the block began (all
// that earlier commits made stays), and the failure answers the call that
// met it and every later write, cut, commit and close.
TEST_F(WriteBehind, AFailedBlockCutsBackAndIsAnsweredByEveryLaterWriteCutCommitAndClose) {
    enum class Meets { kCommit, kClose, kRead, kNextBlock, kCut };
    const struct {
        const char* name;
        SystemFault fault;
        int err;
        int32_t code;
        Meets meets;
    } cases[] = {
        {"device error met by a commit", SystemFault::kErrno, EIO, kErrDeviceIo, Meets::kCommit},
        {"device error met by the close", SystemFault::kErrno, EIO, kErrDeviceIo, Meets::kClose},
        {"device error met by a read", SystemFault::kErrno, EIO, kErrDeviceIo, Meets::kRead},
        {"device error met by the write that starts the next block", SystemFault::kErrno, EIO, kErrDeviceIo,
         Meets::kNextBlock},
        {"device error met by a cut", SystemFault::kErrno, EIO, kErrDeviceIo, Meets::kCut},
        {"the device fills up half way through the block", SystemFault::kFull, ENOSPC, kErrDiskFull, Meets::kCommit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string committed = Lines(0, 5);
        const uint32_t h = Open("");
        ASSERT_EQ(Append(h, committed), 0);
        ASSERT_EQ(__OsCommitFile(h), 0);
        ASSERT_EQ(OnDisk(), committed);
        // The lines that wait: a block all but full.
        std::string held;
        for (int i = 5; held.size() + 2 * Line(i).size() < kBlock; ++i) held += Line(i);
        ASSERT_EQ(Append(h, held), 0);
        qk7::InjectSystemFault(SystemCall::kWrite, 1, c.fault, c.err, c.fault == SystemFault::kFull);
        uint32_t done = 0;
        switch (c.meets) {
            case Meets::kCommit: EXPECT_EQ(__OsCommitFile(h), c.code); break;
            case Meets::kClose: Close(h, c.code); break;
            case Meets::kRead: {
                char byte = 0;
                ASSERT_EQ(__OsSeekFile(h, 0, 0), 0);
                EXPECT_EQ(__OsReadFile(h, 1, &byte, &done), c.code);
                break;
            }
            case Meets::kNextBlock: EXPECT_EQ(Append(h, std::string(2 * Line(0).size(), 'y')), c.code); break;
            case Meets::kCut: {
                ASSERT_EQ(__OsSeekFile(h, uint32_t(committed.size()), 0), 0);
                EXPECT_EQ(__OsFileTruncate(h), c.code);
                break;
            }
        }
        qk7::ClearFaults();
        EXPECT_EQ(OnDisk(), committed) << "the file does not end where the failed block began";
        if (c.meets == Meets::kClose) continue;
        // Sticky: nothing lands beyond the gap, nothing looks committed.
        EXPECT_EQ(Append(h, Line(99)), c.code);
        EXPECT_EQ(__OsWriteFile(h, 0, nullptr, &done), c.code);
        ASSERT_EQ(__OsSeekFile(h, 0, 0), 0);
        EXPECT_EQ(__OsFileTruncate(h), c.code);
        EXPECT_EQ(__OsCommitFile(h), c.code);
        EXPECT_EQ(OnDisk(), committed);
        // The handle still reads what is there.
        char first = 0;
        EXPECT_EQ(__OsReadFile(h, 1, &first, &done), 0);
        EXPECT_EQ(first, 'l');
        Close(h, c.code);
        EXPECT_EQ(OnDisk(), committed);
    }
}

// A short write of the block is completed; an interrupted one tried again.
TEST_F(WriteBehind, AShortOrInterruptedBlockWriteIsCompleted) {
    for (const SystemFault fault : {SystemFault::kShort, SystemFault::kErrno}) {
        const uint32_t h = Open(Line(0));
        ASSERT_EQ(Append(h, Lines(1, 40)), 0);
        qk7::InjectSystemFault(SystemCall::kWrite, 1, fault, fault == SystemFault::kErrno ? EINTR : 0);
        EXPECT_EQ(__OsCommitFile(h), 0);
        qk7::ClearFaults();
        EXPECT_EQ(OnDisk(), Lines(0, 41));
        Close(h);
    }
}

// A program that ends with exit() and its FILE still open loses nothing
// that it wrote: the block goes out as the process ends.
TEST_F(WriteBehind, AProcessThatExitsWithTheHandleOpenWritesTheBlockOut) {
    const uint32_t h = Open(Line(0));
    ASSERT_EQ(Append(h, Lines(1, 30)), 0);
    ASSERT_EQ(OnDisk(), Line(0));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) std::exit(0);  // the parent's handle table, copied, ends with the child
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(OnDisk(), Lines(0, 31));
    Close(h);
    EXPECT_EQ(OnDisk(), Lines(0, 31));
}

TEST_F(WriteBehind, TheHintAnswersAnInvalidHandle) {
    EXPECT_EQ(__OsWritesWholeLines(0xFFFFFFF0u, 1), kErrInvalidHandle);
}

}  // namespace
