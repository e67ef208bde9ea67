// Files from 2 GiB to the largest the record pointers serve (4 GiB - 2
// bytes): read, appended to and refused at the limit in every open mode.
// The files are sparse (a first line, a hole, a last line), so a case
// touches a few kilobytes at each end and never reads the hole; where the
// file system cannot make them sparse, the cases are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "call/registration.h"
#include "host/operations.h"
#include "host/host_errors.h"
#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "support/declared_file.h"
#include "support/open_modes.h"
#include "support/test_support.h"
#ifndef _WIN32
#include "support/asc_runner.h"
#endif

using namespace testing_support::open_modes;
using qk7::FileDeclaration;
using testing_support::TempDir;
using testing_support::Declared;
using testing_support::Do;

namespace {

constexpr uint64_t kGiB = uint64_t(1) << 30;
constexpr uint64_t kLargest = 0xFFFFFFFEu;  // the longest file the pointers serve
const std::string kFirst = "first\r\n";
const std::string kEnded = "\r\nlast\r\n";

struct Size {
    const char* name;
    uint64_t bytes;
};
const Size kSizes[] = {
    {"2 GiB - 1", 2 * kGiB - 1}, {"2 GiB", 2 * kGiB}, {"3 GiB", 3 * kGiB}, {"4 GiB - 2", kLargest}};

std::string Trimmed(const FileDeclaration& file) {
    const std::string r = file.RecordText();
    return r.substr(0, r.find_last_not_of(' ') + 1);
}

#ifdef _WIN32
int OpenForUse(const std::string& path, bool write) {
    return _open(path.c_str(), (write ? _O_RDWR | _O_CREAT | _O_TRUNC : _O_RDONLY) | _O_BINARY, _S_IREAD | _S_IWRITE);
}
bool SetLength(int fd, uint64_t size) { return _chsize_s(fd, int64_t(size)) == 0; }
bool WriteAt(int fd, const std::string& bytes, uint64_t at) {
    return _lseeki64(fd, int64_t(at), SEEK_SET) == int64_t(at) &&
           _write(fd, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
}
bool ReadAt(int fd, std::string& bytes, uint64_t at) {
    return _lseeki64(fd, int64_t(at), SEEK_SET) == int64_t(at) &&
           _read(fd, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
}
uint64_t LengthOf(int fd) { return uint64_t(_lseeki64(fd, 0, SEEK_END)); }
bool Sparse(int) { return true; }  // the host's files are sparse where wine runs the suite
void CloseUse(int fd) { _close(fd); }
#else
int OpenForUse(const std::string& path, bool write) {
    return ::open(path.c_str(), write ? O_RDWR | O_CREAT | O_TRUNC : O_RDONLY, 0644);
}
bool SetLength(int fd, uint64_t size) { return ::ftruncate(fd, off_t(size)) == 0; }
bool WriteAt(int fd, const std::string& bytes, uint64_t at) {
    return ::pwrite(fd, bytes.data(), bytes.size(), off_t(at)) == ssize_t(bytes.size());
}
bool ReadAt(int fd, std::string& bytes, uint64_t at) {
    return ::pread(fd, bytes.data(), bytes.size(), off_t(at)) == ssize_t(bytes.size());
}
uint64_t LengthOf(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? uint64_t(info.st_size) : 0;
}
// A file system that writes the hole out would take gigabytes and minutes.
bool Sparse(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && uint64_t(info.st_blocks) * 512 <= 16 * 1024 * 1024;
}
void CloseUse(int fd) { ::close(fd); }
#endif

// A sparse file of size bytes: kFirst at its start, tail at its end, a hole
// between. False when the file system cannot hold it, or would fill the hole.
bool MakeSparse(const std::string& path, uint64_t size, const std::string& tail) {
    const int fd = OpenForUse(path, true);
    if (fd < 0) return false;
    const bool made = SetLength(fd, size) && Sparse(fd) && WriteAt(fd, kFirst, 0) &&
                      WriteAt(fd, tail, size - tail.size());
    CloseUse(fd);
    return made;
}

// The file's length and its last n bytes, read without touching the hole.
std::string LastBytes(const std::string& path, uint64_t n, uint64_t* length) {
    *length = 0;
    const int fd = OpenForUse(path, false);
    if (fd < 0) return "(no file)";
    *length = LengthOf(fd);
    if (n > *length) n = *length;
    std::string bytes(n, '\0');
    if (!ReadAt(fd, bytes, *length - n)) bytes = "(no read)";
    CloseUse(fd);
    return bytes;
}

// A deny-none FILE read unbuffered refreshes its length for every record,
// and a length of 2 GiB or more answers 5 there: others may grow the file
// while it is read, so the limit is the one its contract sets.
bool SharedUnbuffered(int32_t mode) { return (mode & kShareMask) == kShareDenyNone; }

class LargeFile : public ::testing::Test {
protected:
    void SetUp() override { path_ = dir_.File("large.txt"); }
    void TearDown() override { std::remove(path_.c_str()); }
    void Make(uint64_t size, const std::string& tail) {
        if (!MakeSparse(path_, size, tail)) GTEST_SKIP() << "no sparse files of " << size << " bytes here";
    }
    TempDir dir_;
    std::string path_;
};

TEST_F(LargeFile, EveryOpenModeReadsTheFirstAndTheLastRecord) {
    const int32_t modes[] = {kReadCompat,      kReadDenyAll,       kReadDenyWrite,     kReadDenyRead,
                             kReadDenyNone,    kReadWriteCompat,   kReadWriteDenyAll,  kReadWriteDenyWrite,
                             kReadWriteDenyRead, kReadWriteDenyNone};
    for (const Size& size : kSizes) {
        Make(size.bytes, kEnded);
        if (HasFatalFailure() || IsSkipped()) return;
        const uint32_t last = uint32_t(size.bytes - kEnded.size() + 2) + 1;  // the pointer of "last"
        for (int32_t mode : modes) {
            SCOPED_TRACE(std::string(size.name) + ", mode " + std::to_string(mode));
            FileDeclaration file(Declared(path_, 8), &ASCII);
            ASSERT_EQ(Do(file, op::kOpen, {uint32_t(mode)}), kOk);
            const ErrorCode expected = SharedUnbuffered(mode) && size.bytes >= 2 * kGiB ? kErrAccessDenied : kOk;
            ASSERT_EQ(Do(file, op::kSet), kOk);
            EXPECT_EQ(Do(file, op::kNext), expected);
            if (expected == kOk) EXPECT_EQ(Trimmed(file), "first");
            EXPECT_EQ(Do(file, op::kGet, {last}), expected);
            if (expected == kOk) EXPECT_EQ(Trimmed(file), "last");
            // Behind the last line the data ends.
            EXPECT_EQ(Do(file, op::kGet, {uint32_t(size.bytes) + 1}),
                      expected == kOk ? kErrNoRecord : kErrAccessDenied);
            EXPECT_EQ(Do(file, op::kClose), kOk);
        }
    }
}

// An append lands as it does on a small file: behind a last line that has
// its end, after ending one that has none, over a closing run of Ctrl-Zs;
// on the largest file no line fits, and the file stays as it was.
TEST_F(LargeFile, AnAppendLandsAsOnASmallFileInEveryWritingMode) {
    struct Tail {
        const char* name;
        std::string bytes;
        bool needsALook;  // the append must read the tail, which a write-only handle cannot
    };
    const Tail tails[] = {
        {"ended", kEnded, false}, {"not ended", "\r\nlast", true}, {"closing Ctrl-Zs", "\r\nlast\r\n\x1A\x1A", true}};
    const int32_t modes[] = {kReadWriteCompat, kReadWriteDenyAll, kReadWriteDenyWrite, kReadWriteDenyNone,
                             kWriteCompat,     kWriteDenyAll,     kWriteDenyWrite};
    for (const Size& size : kSizes) {
        for (const Tail& tail : tails) {
            for (int32_t mode : modes) {
                const bool writeOnly = (mode & kAccessMask) == kAccessWrite;
                if (writeOnly && tail.needsALook) continue;  // see FirstAppend.ThroughAWriteOnlyHandle...
                SCOPED_TRACE(std::string(size.name) + ", " + tail.name + ", mode " + std::to_string(mode));
                Make(size.bytes, tail.bytes);
                if (HasFatalFailure() || IsSkipped()) return;
                ErrorCode expected = kOk;
                if (SharedUnbuffered(mode) && size.bytes >= 2 * kGiB) expected = kErrAccessDenied;
                else if (size.bytes == kLargest) expected = kErrFileTooLarge;
                {
                    FileDeclaration file(Declared(path_, 8), &ASCII);
                    ASSERT_EQ(Do(file, op::kOpen, {uint32_t(mode)}), kOk);
                    file.FillRecord("new");
                    EXPECT_EQ(Do(file, op::kAdd), expected);
                    EXPECT_EQ(Do(file, op::kClose), kOk);
                }
                uint64_t length = 0;
                const std::string end = LastBytes(path_, 32, &length);
                if (expected == kOk) {
                    EXPECT_EQ(end.substr(end.size() - 13), "\r\nlast\r\nnew\r\n");
                    EXPECT_EQ(length, size.bytes - tail.bytes.size() + 13);
                } else {
                    EXPECT_EQ(end.substr(end.size() - tail.bytes.size()), tail.bytes);
                    EXPECT_EQ(length, size.bytes);
                }
            }
        }
    }
}

// A line that would make the file longer than 4 GiB - 2 bytes is refused
// with 40 before any byte is written; one that ends exactly there lands.
TEST_F(LargeFile, ALineThatWouldPassTheLimitIsRefusedWithTheFileAsItWas) {
    for (int32_t mode : {kReadWriteCompat, kReadWriteDenyAll}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        Make(kLargest - 4, kEnded);
        if (HasFatalFailure() || IsSkipped()) return;
        {
            FileDeclaration file(Declared(path_, 8), &ASCII);
            ASSERT_EQ(Do(file, op::kOpen, {uint32_t(mode)}), kOk);
            file.FillRecord("ab");  // 4 bytes with its end of record: exactly to the limit
            EXPECT_EQ(Do(file, op::kAdd), kOk);
            file.FillRecord("c");
            EXPECT_EQ(Do(file, op::kAdd), kErrFileTooLarge);
            file.FillRecord("");  // the end of record alone passes it too
            EXPECT_EQ(Do(file, op::kAdd), kErrFileTooLarge);
            EXPECT_EQ(Do(file, op::kClose), kOk);
        }
        uint64_t length = 0;
        EXPECT_EQ(LastBytes(path_, 12, &length), "\r\nlast\r\nab\r\n");
        EXPECT_EQ(length, kLargest);

        // A last line without its end: ending it alone would already pass.
        Make(kLargest - 1, "\r\nlast");
        if (HasFatalFailure() || IsSkipped()) return;
        {
            FileDeclaration file(Declared(path_, 8), &ASCII);
            ASSERT_EQ(Do(file, op::kOpen, {uint32_t(mode)}), kOk);
            file.FillRecord("x");
            EXPECT_EQ(Do(file, op::kAdd), kErrFileTooLarge);
            EXPECT_EQ(Do(file, op::kClose), kOk);
        }
        EXPECT_EQ(LastBytes(path_, 6, &length), "\r\nlast");
        EXPECT_EQ(length, kLargest - 1);
    }
}

// The pointer behind the last byte of a file of 4 GiB - 1 bytes, where NEXT
// would find the end, does not fit 32 bits: such a file is too large, as
// every longer one is.
TEST_F(LargeFile, OpenOfAFileLongerThanThePointersServeAnswers40) {
    for (uint64_t bytes : {kLargest + 1, kLargest + 2, 5 * kGiB}) {
        Make(bytes, kEnded);
        if (HasFatalFailure() || IsSkipped()) return;
        for (int32_t mode : {kReadDenyWrite, kReadWriteDenyAll, kReadWriteDenyNone}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes, mode " + std::to_string(mode));
            FileDeclaration file(Declared(path_, 8), &ASCII);
            EXPECT_EQ(Do(file, op::kOpen, {uint32_t(mode)}), kErrFileTooLarge);
        }
    }
}

#ifndef _WIN32
// asc says why the driver refuses: no system call failed, so the reason is
// its own.
TEST_F(LargeFile, AscSaysWhyASharedAppendFrom2GiBOnIsRefused) {
    Make(2 * kGiB, kEnded);
    if (HasFatalFailure() || IsSkipped()) return;
    testing_support::WriteFile(dir_.File("more.txt"), "more\r\n");
    const asc_testing::AscResult shared = asc_testing::RunAsc(dir_.path(), "copy --append --shared more.txt large.txt");
    EXPECT_EQ(shared.status, 1);
    EXPECT_NE(shared.err.find("large.txt: ADD: 5 Access denied (a file shared with other writers (deny none) is read "
                              "and written unbuffered only below 2 GiB)"),
              std::string::npos)
        << shared.err;
    uint64_t length = 0;
    EXPECT_EQ(LastBytes(path_, kEnded.size(), &length), kEnded);
    EXPECT_EQ(length, 2 * kGiB);
    // Unshared, the same append lands.
    const asc_testing::AscResult alone = asc_testing::RunAsc(dir_.path(), "copy --append more.txt large.txt");
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(LastBytes(path_, 14, &length), "\r\nlast\r\nmore\r\n");
}
#endif

}  // namespace
