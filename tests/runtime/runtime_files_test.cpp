// The runtime's file primitives over real files: errors in the host's
// numbering, positions kept per handle, the cost in system calls, and files
// beyond 2 GiB reached with 32-bit unsigned offsets. The tests themselves are
// built without large-file defaults, hence the explicit 64-bit calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "runtime/src/files/os_errors.h"
#include "support/test_support.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// No name is passed here, so ENOENT stays 2 and EINVAL stays 31; the answers that depend on a name
// are checked in the next two tests. Several errno values fold into one code: EACCES, EPERM, EROFS
// and EISDIR all answer 5.
TEST(HostErrorMapping, EveryErrnoHasTheHostsCode) {
    const struct {
        int err;
        int32_t code;
    } cases[] = {
        {0, 0},          {ENOENT, 2},     {ENOTDIR, 3},       {EACCES, 5},  {EPERM, 5},
        {EROFS, 5},      {EISDIR, 5},     {EMFILE, 4},        {ENFILE, 4},  {EBADF, 6},
        {ENOMEM, 8},     {EIO, 30},       {ENOSPC, 39},       {EDQUOT, 39}, {EFBIG, 40},
        {EOVERFLOW, 40}, {EEXIST, 41},    {ENAMETOOLONG, 36}, {EINVAL, 31}, {EAGAIN, 32},
        {EXDEV, 31},     {ECONNRESET, 31}, {EPIPE, 31},
    };
    for (const auto& c : cases) EXPECT_EQ(qk7::os::HostError(c.err), c.code) << "errno " << c.err;
}

// EINVAL says that the name is wrong only of a call that was given one.
TEST(HostErrorMapping, AnInvalidArgumentIsABadNameOnlyOfACallGivenAName) {
    EXPECT_EQ(qk7::os::HostError(EINVAL, "some/name"), kErrBadName);
    EXPECT_EQ(qk7::os::HostError(EINVAL), kErrSystem);
}

// ENOENT alone does not tell a missing file from a missing directory. HostError has to look at the
// name it is given to choose between the two codes.
TEST(HostErrorMapping, MissingFileAndMissingDirectoryAreTold) {
    TempDir dir;
    EXPECT_EQ(qk7::os::HostError(ENOENT, dir.File("absent.txt").c_str()), kErrFileNotFound);
    // "nodir" was never created, so the directory part is what is missing.
    EXPECT_EQ(qk7::os::HostError(ENOENT, dir.File("nodir/absent.txt").c_str()), kErrPathNotFound);
    // Without a slash there is no directory part that could be missing, so the answer must be the
    // file code.
    EXPECT_EQ(qk7::os::HostError(ENOENT, "absent-in-working-directory.txt"), kErrFileNotFound);
}

// Open and Create note each handle in handles_, and TearDown closes them all. A test that calls
// the open primitive directly must close the handle itself or add it to handles_.
class Primitives : public ::testing::Test {
protected:
    void TearDown() override {
        // A second close answers kErrInvalidHandle, which is why the result is dropped.
        for (uint32_t handle : handles_) (void)__OsCloseFile(handle);  // some were closed by the test
    }

    // A gtest ASSERT cannot be used in a function that returns a value. After a failed open the
    // test therefore goes on with whatever handle came back, and later checks fail as well.
    uint32_t Open(const std::string& name, int32_t mode) {
        uint32_t handle = 0;
        EXPECT_EQ(__OsOpenFile(name.c_str(), &handle, mode), 0) << name;
        EXPECT_NE(handle, 0u);
        handles_.push_back(handle);
        return handle;
    }
    uint32_t Create(const std::string& name) {
        uint32_t handle = 0;
        EXPECT_EQ(__OsCreateFile(name.c_str(), &handle, 0), 0) << name;
        EXPECT_NE(handle, 0u);
        handles_.push_back(handle);
        return handle;
    }
    // Hands back just the bytes delivered, so a short read shows as a shorter string. The call
    // itself must answer 0, even at the end of the file.
    static std::string Read(uint32_t handle, uint32_t count) {
        std::string bytes(count, '\0');
        uint32_t done = 0xDEAD;
        EXPECT_EQ(__OsReadFile(handle, count, bytes.data(), &done), 0);
        // 0xDEAD is 57005, more than any count passed in these tests. If the primitive left done
        // unset, the result is empty and not a run of zero bytes.
        bytes.resize(done <= count ? done : 0);
        return bytes;
    }
    static uint32_t Position(uint32_t handle) {
        // Starts from an unlikely value, so that a call that never stores its answer cannot pass
        // for position 0.
        uint32_t position = 0xDEAD;
        EXPECT_EQ(__OsGetFilePos(handle, &position), 0);
        return position;
    }
    static uint32_t Length(uint32_t handle) {
        uint32_t length = 0xDEAD;
        EXPECT_EQ(__OsGetFileLen(handle, &length), 0);
        return length;
    }

    TempDir dir_;
    std::vector<uint32_t> handles_;
};

TEST_F(Primitives, WriteSeekReadAndTheEndOfTheFile) {
    const uint32_t h = Create(dir_.File("a.txt"));
    uint32_t done = 0;
    ASSERT_EQ(__OsWriteFile(h, 11, "hello world", &done), 0);
    EXPECT_EQ(done, 11u);
    EXPECT_EQ(Position(h), 11u);

    // The third argument is the origin: 0 counts from the start, 1 from the current position, 2
    // from the end.
    ASSERT_EQ(__OsSeekFile(h, 0, 0), 0);
    EXPECT_EQ(Read(h, 5), "hello");
    EXPECT_EQ(Position(h), 5u);
    EXPECT_EQ(Length(h), 11u);
    EXPECT_EQ(Position(h), 5u) << "the length query moved the position";
    // 100 bytes are asked for with 6 left; the short count is a success, not an error.
    EXPECT_EQ(Read(h, 100), " world");
    EXPECT_EQ(Read(h, 100), "") << "a read at the end gives 0 bytes and answers 0";

    // Seeking past the end is allowed and does not lengthen the 11-byte file.
    ASSERT_EQ(__OsSeekFile(h, 1000, 0), 0);
    EXPECT_EQ(Read(h, 10), "") << "a read past the end gives 0 bytes and answers 0";

    // The position is still 1000. A write of no bytes must accept a null buffer and must not fill
    // the gap, which the final comparison with "hello world" confirms.
    EXPECT_EQ(__OsWriteFile(h, 0, nullptr, &done), 0);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(__OsCommitFile(h), 0);
    EXPECT_EQ(ReadFile(dir_.File("a.txt")), "hello world");
}

TEST_F(Primitives, SeekFromCurrentAndEndTakesSignedOffsets) {
    WriteFile(dir_.File("a.txt"), "0123456789");
    const uint32_t h = Open(dir_.File("a.txt"), kReadDenyNone);
    ASSERT_EQ(__OsSeekFile(h, 6, 0), 0);
    // The offset parameter is unsigned, so -2 travels as 0xFFFFFFFE and must be read as signed for
    // this origin: 6 - 2 = 4, where "45" begins.
    ASSERT_EQ(__OsSeekFile(h, static_cast<uint32_t>(-2), 1), 0);
    EXPECT_EQ(Read(h, 2), "45");
    // 10 - 3 = 7, so three bytes remain of the ten asked for, and the read leaves the position at
    // 10.
    ASSERT_EQ(__OsSeekFile(h, static_cast<uint32_t>(-3), 2), 0);
    EXPECT_EQ(Read(h, 10), "789");

    // Before the start, or an unknown origin: refused, the position stays.
    EXPECT_EQ(__OsSeekFile(h, static_cast<uint32_t>(-20), 1), kErrSystem);
    EXPECT_EQ(__OsSeekFile(h, 0, 3), kErrSystem);
    // Still the 10 left by the read of "789"; neither refused seek moved it.
    EXPECT_EQ(Position(h), 10u);
}

TEST_F(Primitives, CreateEmptiesAnExistingFileAndOpenNeverCreates) {
    WriteFile(dir_.File("full.txt"), "old contents");
    const uint32_t h = Create(dir_.File("full.txt"));
    EXPECT_EQ(Length(h), 0u);
    // Read back by name, to show that the file itself was emptied and not just the length reported
    // through the handle.
    EXPECT_EQ(ReadFile(dir_.File("full.txt")), "");

    // Preset to a non-zero number, so the check for 0 below proves that a failed open clears the
    // caller's handle.
    uint32_t handle = 77;
    EXPECT_EQ(__OsOpenFile(dir_.File("new.txt").c_str(), &handle, kReadWriteDenyNone), kErrFileNotFound);
    EXPECT_EQ(handle, 0u);
    EXPECT_FALSE(FileExists(dir_.File("new.txt")));
}

// Committing a handle that has nothing to commit is no error: a handle only
// read from, a device such as /dev/null, a FIFO, a pipe (as /dev/stdin is).
TEST_F(Primitives, CommitOfAHandleWithNothingToCommitSucceeds) {
    WriteFile(dir_.File("read.txt"), "only read");
    // Opening just one end of a FIFO waits for the other end to be opened. The case below opens it
    // for reading and writing, which does not wait on Linux.
    ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
    // The primitives open files by name, so the pipe is reached through /proc/self/fd. Both ends
    // must stay open until the loop is over, or those names would lead nowhere.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const struct {
        const char* what;
        std::string name;
        int32_t mode;
    } cases[] = {
        {"a regular file opened for reading", dir_.File("read.txt"), kReadDenyNone},
        {"/dev/null opened for writing", "/dev/null", kWriteDenyNone},
        {"/dev/null opened for reading and writing", "/dev/null", kReadWriteDenyNone},
        {"a FIFO opened for reading and writing", dir_.File("fifo"), kReadWriteDenyNone},
        {"a pipe opened for reading", "/proc/self/fd/" + std::to_string(pipeEnds[0]), kReadDenyNone},
        {"a pipe opened for writing", "/proc/self/fd/" + std::to_string(pipeEnds[1]), kWriteDenyNone},
    };
    for (const auto& c : cases) {
        const uint32_t h = Open(c.name, c.mode);
        // fsync answers EINVAL for a pipe or a FIFO; the commit must not pass that on as an error.
        EXPECT_EQ(__OsCommitFile(h), kOk) << c.what;
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    // A regular file written to is still committed, and a failure told.
    const uint32_t written = Create(dir_.File("written.txt"));
    EXPECT_EQ(__OsCommitFile(written), kOk);
    // The same EINVAL on a regular file is a real failure and must be told. A commit has a handle
    // and no name, so the code is kErrSystem and not kErrBadName.
    qk7::InjectSystemFault(qk7::SystemCall::kSync, 1, qk7::SystemFault::kErrno, EINVAL);
    EXPECT_EQ(__OsCommitFile(written), kErrSystem) << "a regular file that cannot be synced";
    qk7::InjectSystemFault(qk7::SystemCall::kSync, 1, qk7::SystemFault::kErrno, EIO);
    EXPECT_EQ(__OsCommitFile(written), kErrDeviceIo);
    // TearDown in this fixture does not clear faults, so the test does it, lest one still armed
    // reach a later test in the process.
    qk7::ClearFaults();
}

// The call takes no length: the handle's position becomes the new end. With the position at 4,
// "0123" stays and the six bytes after it go.
TEST_F(Primitives, TruncateCutsAtTheHandlesPosition) {
    WriteFile(dir_.File("a.txt"), "0123456789");
    const uint32_t h = Open(dir_.File("a.txt"), kReadWriteDenyNone);
    ASSERT_EQ(__OsSeekFile(h, 4, 0), 0);
    ASSERT_EQ(__OsFileTruncate(h), 0);
    EXPECT_EQ(Length(h), 4u);
    EXPECT_EQ(ReadFile(dir_.File("a.txt")), "0123");
}

// The reads are interleaved on purpose. With a shared position the second handle would start at
// "ef" instead of "ab".
TEST_F(Primitives, EachHandleHasItsOwnPosition) {
    WriteFile(dir_.File("a.txt"), "abcdef");
    const uint32_t first = Open(dir_.File("a.txt"), kReadDenyNone);
    const uint32_t second = Open(dir_.File("a.txt"), kReadDenyNone);
    EXPECT_EQ(Read(first, 4), "abcd");
    EXPECT_EQ(Read(second, 2), "ab");
    EXPECT_EQ(Read(first, 4), "ef");
}

TEST_F(Primitives, AccessTheHandleWasNotOpenedForIsRefused) {
    WriteFile(dir_.File("a.txt"), "abc");
    const uint32_t reader = Open(dir_.File("a.txt"), kReadDenyNone);
    // Starts at 9 so that the refused write has to set the count to 0 itself.
    uint32_t done = 9;
    EXPECT_EQ(__OsWriteFile(reader, 1, "x", &done), kErrAccessDenied);
    EXPECT_EQ(done, 0u);
    // Truncating changes the file, so it needs write access just as writing does.
    EXPECT_EQ(__OsFileTruncate(reader), kErrAccessDenied);

    const uint32_t writer = Open(dir_.File("a.txt"), kWriteDenyNone);
    char byte = 0;
    EXPECT_EQ(__OsReadFile(writer, 1, &byte, &done), kErrAccessDenied);
    // The contents are whole after both refusals, and opening for writing did not empty the file.
    EXPECT_EQ(ReadFile(dir_.File("a.txt")), "abc");
}

TEST_F(Primitives, NamesThatReachNoFileAnswerTheHostsCodes) {
    WriteFile(dir_.File("plain"), "x");
    // The system reports an empty name as ENOENT, yet the host's answer is a bad name, not a
    // missing file. 5000 characters exceed Linux's limits for one name (255) and for a path
    // (4096).
    const struct {
        std::string name;
        int32_t code;
    } cases[] = {
        {dir_.File("absent.txt"), kErrFileNotFound},
        {dir_.File("nodir/absent.txt"), kErrPathNotFound},
        {dir_.File("plain/below"), kErrPathNotFound},  // ENOTDIR
        {dir_.path(), kErrAccessDenied},               // a directory is no file
        {"", kErrBadName},
        {std::string(5000, 'n'), kErrBadName},         // ENAMETOOLONG
    };
    for (const auto& c : cases) {
        uint32_t handle = 77;
        // The name is cut to 80 characters in the message because one of them has 5000.
        EXPECT_EQ(__OsOpenFile(c.name.c_str(), &handle, kReadDenyNone), c.code) << c.name.substr(0, 80);
        EXPECT_EQ(handle, 0u);
    }
    uint32_t handle = 0;
    // Creating answers the same codes as opening for a directory and for a missing parent.
    EXPECT_EQ(__OsCreateFile(dir_.path().c_str(), &handle, 0), kErrAccessDenied);
    EXPECT_EQ(__OsCreateFile(dir_.File("nodir/new").c_str(), &handle, 0), kErrPathNotFound);
}

TEST_F(Primitives, HandlesNeverOpenedOrAlreadyClosedAreInvalid) {
    WriteFile(dir_.File("a.txt"), "abc");
    uint32_t h = 0;
    ASSERT_EQ(__OsOpenFile(dir_.File("a.txt").c_str(), &h, kReadDenyNone), 0);
    ASSERT_EQ(__OsCloseFile(h), 0);
    char byte = 0;
    uint32_t done = 0;
    uint32_t value = 0;
    // Three kinds of bad handle: one already closed, the 0 that a failed open leaves behind, and a
    // number far from those handed out here.
    for (uint32_t bad : {h, 0u, 0xFFFFFFF0u}) {
        EXPECT_EQ(__OsReadFile(bad, 1, &byte, &done), kErrInvalidHandle);
        EXPECT_EQ(__OsWriteFile(bad, 1, "x", &done), kErrInvalidHandle);
        EXPECT_EQ(__OsSeekFile(bad, 0, 0), kErrInvalidHandle);
        EXPECT_EQ(__OsGetFileLen(bad, &value), kErrInvalidHandle);
        EXPECT_EQ(__OsCloseFile(bad), kErrInvalidHandle);
    }
    uint32_t next = 0;
    ASSERT_EQ(__OsOpenFile(dir_.File("a.txt").c_str(), &next, kReadDenyNone), 0);
    // Were the number reused at once, a stale handle kept by a caller would quietly reach another
    // file instead of answering kErrInvalidHandle.
    EXPECT_NE(next, h) << "a closed handle's number came back at once";
    EXPECT_EQ(__OsCloseFile(next), 0);
}

// The driver asks the length without saving and restoring its position, so
// the query must leave the position alone wherever it stands.
TEST_F(Primitives, TheLengthQueryLeavesThePosition) {
    WriteFile(dir_.File("a.txt"), "0123456789");
    const uint32_t handle = Open(dir_.File("a.txt"), kReadWriteDenyNone);
    // The start, the middle, the exact end and a place 15 bytes past it; in the last case the
    // length must still be 10, not 25.
    for (const uint32_t at : {0u, 4u, 10u, 25u}) {
        ASSERT_EQ(__OsSeekFile(handle, at, 0), 0);
        EXPECT_EQ(Length(handle), 10u);
        EXPECT_EQ(Position(handle), at);
    }
    // Checks the position that a read really uses, not just the one reported.
    ASSERT_EQ(__OsSeekFile(handle, 6, 0), 0);
    EXPECT_EQ(Length(handle), 10u);
    EXPECT_EQ(Read(handle, 2), "67");
}

// Handles are found by their number's low bits first. A handle handed out
// while an open one already holds those bits must still reach its own file,
// and either one's close must leave the other working.
TEST_F(Primitives, HandlesThatShareLowBitsReachTheirOwnFiles) {
    WriteFile(dir_.File("a.txt"), "first");
    WriteFile(dir_.File("b.txt"), "second");
    const uint32_t first = Open(dir_.File("a.txt"), kReadDenyNone);
    // Opening and closing moves the counter on; within the next 2,048
    // handles two fall on the first one's slot of the table's 1,024.
    std::vector<uint32_t> sharers;
    // With a first handle of 5, for example, the matches are 1029 and 2053, reached after 2,048
    // further opens; 2,100 leaves some room.
    for (uint32_t i = 0; i < 2100 && sharers.size() < 2; ++i) {
        uint32_t h = 0;
        ASSERT_EQ(__OsOpenFile(dir_.File("b.txt").c_str(), &h, kReadDenyNone), 0);
        // The unsigned difference stays correct if the numbers wrap, because 1,024 divides 2^32.
        if ((h - first) % 1024 == 0) {
            sharers.push_back(h);
            // Opened without the fixture's Open, so it is added by hand for TearDown, which also
            // runs if an assertion ends the test early.
            handles_.push_back(h);
        } else {
            ASSERT_EQ(__OsCloseFile(h), 0);
        }
    }
    ASSERT_EQ(sharers.size(), 2u);
    EXPECT_EQ(Read(first, 5), "first");
    EXPECT_EQ(Read(sharers[0], 6), "second");
    // Stops halfway so that the later read of "ond" shows this handle's position outlived the
    // first one's close.
    EXPECT_EQ(Read(sharers[1], 3), "sec");
    ASSERT_EQ(__OsCloseFile(first), 0);
    char byte = 0;
    uint32_t done = 0;
    // The closed number must not lead to one of the open handles that share its low bits.
    EXPECT_EQ(__OsReadFile(first, 1, &byte, &done), kErrInvalidHandle);
    EXPECT_EQ(Read(sharers[1], 3), "ond");
    ASSERT_EQ(__OsCloseFile(sharers[0]), 0);
    EXPECT_EQ(__OsReadFile(sharers[0], 1, &byte, &done), kErrInvalidHandle);
    EXPECT_EQ(Length(sharers[1]), 6u);
}

TEST_F(Primitives, AnUnbufferedWindowCostsOneSystemCall) {
    WriteFile(dir_.File("a.txt"), std::string(4096, 'z'));
    const uint32_t h = Open(dir_.File("a.txt"), kReadDenyNone);
    char window[512];
    uint32_t done = 0;
    // Reset after the open, so that just the seek and the read are counted.
    qk7::ResetPrimitiveCounts();
    ASSERT_EQ(__OsSeekFile(h, 1024, 0), 0);
    ASSERT_EQ(__OsReadFile(h, sizeof window, window, &done), 0);
    EXPECT_EQ(done, sizeof window);
    // Two primitives but one system call: the seek makes none of its own, and the read must reach
    // the offset and fetch the bytes in one go.
    EXPECT_EQ(qk7::SystemCallCount(), 1u);
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kSeek), 1u);
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kRead), 1u);

    // A window at the end, shorter than asked, still takes a single call.
    qk7::ResetPrimitiveCounts();
    ASSERT_EQ(__OsSeekFile(h, 4000, 0), 0);
    ASSERT_EQ(__OsReadFile(h, sizeof window, window, &done), 0);
    // 4096 - 4000 = 96 bytes are left. The short count has to be taken as the end, since a second
    // read to confirm it would double the cost.
    EXPECT_EQ(done, 96u);
    EXPECT_EQ(qk7::SystemCallCount(), 1u);
}

// A sparse file whose interesting bytes lie above 2 GiB: offsets there have
// the sign bit set and must be taken as unsigned all the way to the system.
TEST_F(Primitives, FilesBeyondTwoGibibytesReadAtHighOffsets) {
    const std::string name = dir_.File("big.dat");
    const int fd = ::open64(name.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 0x90000000 is 2.25 GiB. Setting the length writes no data, so the file needs hardly any disk
    // space where sparse files are supported.
    ASSERT_EQ(::ftruncate64(fd, 0x90000000LL), 0);
    ASSERT_EQ(::pwrite64(fd, "HIGH", 4, 0x80000010LL), 4);
    // These are the last four bytes: 0x90000000 - 4 = 0x8FFFFFFC.
    ASSERT_EQ(::pwrite64(fd, "TAIL", 4, 0x8FFFFFFCLL), 4);
    ::close(fd);

    const uint32_t h = Open(name, kReadWriteDenyNone);
    EXPECT_EQ(Length(h), 0x90000000u);
    // From the start the offset is unsigned; read as signed, 0x80000010 would be negative and lie
    // before the file.
    ASSERT_EQ(__OsSeekFile(h, 0x80000010u, 0), 0);
    EXPECT_EQ(Read(h, 4), "HIGH");
    EXPECT_EQ(Position(h), 0x80000014u);
    // From the end the same parameter is signed, so this means four bytes back and not nearly 4
    // GiB forward.
    ASSERT_EQ(__OsSeekFile(h, static_cast<uint32_t>(-4), 2), 0);
    EXPECT_EQ(Position(h), 0x8FFFFFFCu);
    EXPECT_EQ(Read(h, 100), "TAIL");

    uint32_t done = 0;
    // This lies in the hole between the two marks, so "MID" can be read back just if the write
    // took the high offset correctly too.
    ASSERT_EQ(__OsSeekFile(h, 0x88000000u, 0), 0);
    ASSERT_EQ(__OsWriteFile(h, 3, "MID", &done), 0);
    ASSERT_EQ(__OsSeekFile(h, 0x88000000u, 0), 0);
    EXPECT_EQ(Read(h, 3), "MID");
}

TEST_F(Primitives, NothingIsWrittenOrOpenedBeyondFourGibibytes) {
    const uint32_t h = Create(dir_.File("edge.dat"));
    ASSERT_EQ(__OsSeekFile(h, 0xFFFFFFFEu, 0), 0);
    uint32_t done = 9;
    // Four bytes from 0xFFFFFFFE would end at 0x100000002. The write is refused whole: not even
    // the bytes below the limit are written, so the length stays 0.
    EXPECT_EQ(__OsWriteFile(h, 4, "over", &done), kErrFileTooLarge);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(Length(h), 0u);
    // 0xFFFFFFFE + 2 = 0x100000000 does not fit in 32 bits. It must be refused, not wrapped to
    // position 0.
    EXPECT_EQ(__OsSeekFile(h, 2, 1), kErrFileTooLarge);
    EXPECT_EQ(Position(h), 0xFFFFFFFEu);

    const std::string huge = dir_.File("huge.dat");
    const int fd = ::open64(huge.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 4 GiB and 16 bytes: cut to 32 bits, the length would read as 16, so the open has to refuse
    // the file.
    ASSERT_EQ(::ftruncate64(fd, 0x100000010LL), 0);
    ::close(fd);
    uint32_t handle = 77;
    EXPECT_EQ(__OsOpenFile(huge.c_str(), &handle, kReadDenyNone), kErrFileTooLarge);
    EXPECT_EQ(handle, 0u);
}

TEST_F(Primitives, DeleteRemovesTheFileAndTellsWhatIsMissing) {
    WriteFile(dir_.File("gone.txt"), "x");
    EXPECT_EQ(__OsDeleteFile(dir_.File("gone.txt").c_str()), 0);
    EXPECT_FALSE(FileExists(dir_.File("gone.txt")));
    EXPECT_EQ(__OsDeleteFile(dir_.File("gone.txt").c_str()), kErrFileNotFound);
    EXPECT_EQ(__OsDeleteFile(dir_.File("nodir/x").c_str()), kErrPathNotFound);
    // A directory answers as access denied, the same as when it is opened or created over.
    EXPECT_EQ(__OsDeleteFile(dir_.path().c_str()), kErrAccessDenied);
}

TEST_F(Primitives, EveryPrimitiveRecordsItself) {
    qk7::ClearRecordedHostCalls();
    qk7::RecordHostCalls(true);
    const uint32_t h = Create(dir_.File("a.txt"));
    uint32_t done = 0;
    (void)__OsWriteFile(h, 1, "x", &done);  // the log is what is looked at
    (void)__OsCloseFile(h);
    // Stops before TearDown, which closes the handle once more and would otherwise add to the log.
    qk7::RecordHostCalls(false);
    const std::vector<std::string> expected{"__OsCreateFile", "__OsWriteFile", "__OsCloseFile"};
    EXPECT_EQ(qk7::RecordedHostCalls(), expected);
    qk7::ClearRecordedHostCalls();
}

// Handles opened and closed on several threads at once stay apart, and
// every call is counted once.
TEST_F(Primitives, ThreadsOpenReadAndCloseTheirOwnHandles) {
    WriteFile(dir_.File("a.txt"), "0123456789");
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    // The workers just count failures; the assertions are made on the main thread after the join.
    std::atomic<int> failures{0};
    qk7::ResetPrimitiveCounts();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                uint32_t handle = 0;
                char bytes[4] = {};
                uint32_t done = 0;
                // Offsets run from 0 to 6, so three bytes always fit in the ten. Thread 3 in round
                // 5 gets 8 % 7 = 1 and must read '1' first, which would differ if it reached
                // another thread's position.
                const uint32_t offset = static_cast<uint32_t>((t + round) % 7);
                // The chain stops at the first failure, so each round adds at most one to
                // failures.
                if (__OsOpenFile(dir_.File("a.txt").c_str(), &handle, kReadDenyNone) != 0 ||
                    __OsSeekFile(handle, offset, 0) != 0 || __OsReadFile(handle, 3, bytes, &done) != 0 ||
                    done != 3 || bytes[0] != static_cast<char>('0' + offset) || __OsCloseFile(handle) != 0) {
                    failures.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // 4 threads times 50 rounds make 200; an update lost between threads would show as a smaller
    // number.
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kOpen), static_cast<uint64_t>(kThreads * kRounds));
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kRead), static_cast<uint64_t>(kThreads * kRounds));
}

}  // namespace
