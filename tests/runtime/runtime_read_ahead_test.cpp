// Read-ahead of handles that deny other writers: which handles read ahead,
// what a block costs in system calls, and that the handle's own writes and
// cuts are seen by its next read.
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "call/registration.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/test_support.h"
#include "support/declared_file.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::Do;

namespace {

constexpr uint32_t kKiB = 1024;

// Bytes that differ from their neighbours, so that a read from the wrong
// offset shows.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('!' + i % 89);
    return bytes;
}

class ReadAhead : public ::testing::Test {
protected:
    void TearDown() override {
        for (uint32_t handle : handles_) (void)__OsCloseFile(handle);
    }
    // A handle of a new file of bytes, read by a caller that keeps a window
    // of its own (a buffered FILE) unless told otherwise.
    uint32_t Open(const std::string& bytes, int32_t mode, bool callerKeepsWindow = true) {
        const std::string name = dir_.File("f" + std::to_string(handles_.size()) + ".txt");
        WriteFile(name, bytes);
        uint32_t handle = 0;
        EXPECT_EQ(__OsOpenFile(name.c_str(), &handle, mode), 0) << std::hex << mode;
#if !defined(_WIN32)
        EXPECT_EQ(__OsWindowKept(handle, callerKeepsWindow ? 1 : 0), 0);
#else
        (void)callerKeepsWindow;  // Windows reads ahead for every handle that denies writing
#endif
        handles_.push_back(handle);
        names_.push_back(name);
        return handle;
    }
    static std::string ReadAt(uint32_t handle, uint32_t offset, uint32_t count) {
        EXPECT_EQ(__OsSeekFile(handle, offset, 0), 0);
        std::string bytes(count, '\0');
        uint32_t done = 0xDEAD;
        EXPECT_EQ(__OsReadFile(handle, count, bytes.data(), &done), 0);
        bytes.resize(done <= count ? done : 0);
        return bytes;
    }
    static void WriteAt(uint32_t handle, uint32_t offset, const std::string& bytes) {
        ASSERT_EQ(__OsSeekFile(handle, offset, 0), 0);
        uint32_t done = 0;
        ASSERT_EQ(__OsWriteFile(handle, static_cast<uint32_t>(bytes.size()), bytes.data(), &done), 0);
        ASSERT_EQ(done, bytes.size());
    }
    static uint32_t Length(uint32_t handle) {
        uint32_t length = 0;
        EXPECT_EQ(__OsGetFileLen(handle, &length), 0);
        return length;
    }

    TempDir dir_;
    std::vector<uint32_t> handles_;
    std::vector<std::string> names_;
};

// 200 KiB read as 1 KiB windows to the end: four block reads and one that
// finds the end when the handle denies writing and its caller keeps a window;
// otherwise one call per window and one for the end.
TEST_F(ReadAhead, SmallReadsCostOneCallPerBlockOnlyWhenOtherWritersAreDenied) {
    const struct {
        int32_t mode;
        bool callerKeepsWindow;
        const char* what;
        uint64_t calls;
    } cases[] = {
        {kReadDenyWrite, true, "read, deny write", 5},
        {kReadDenyAll, true, "read, deny all", 5},
        {kReadWriteDenyWrite, true, "read/write, deny write", 5},
        {kReadWriteDenyAll, true, "read/write, deny all", 5},
        {kReadCompat, true, "read, compatibility", 201},
        {kReadDenyNone, true, "read, deny none", 201},
        {kReadDenyRead, true, "read, deny read", 201},
        {kReadWriteDenyNone, true, "read/write, deny none", 201},
#if !defined(_WIN32)
        // A program outside the share scheme can still change the file.
        {kReadDenyWrite, false, "read, deny write, every read asks the file", 201},
        {kReadWriteDenyAll, false, "read/write, deny all, every read asks the file", 201},
#endif
    };
    const std::string bytes = Pattern(200 * kKiB);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t h = Open(bytes, c.mode, c.callerKeepsWindow);
        std::string got;
        char window[kKiB];
        uint32_t done = 0;
        qk7::ResetPrimitiveCounts();
        do {
            ASSERT_EQ(__OsReadFile(h, sizeof window, window, &done), 0);
            got.append(window, done);
        } while (done != 0);
        EXPECT_EQ(qk7::SystemCallCount(), c.calls);
        EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kRead), 201u);  // every read still reaches the primitive
        EXPECT_TRUE(got == bytes);
    }
}

// Windows that move backwards, overlap the block's edge, or lie past the end
// all answer the file's bytes.
TEST_F(ReadAhead, WindowsAnywhereAnswerTheFilesBytes) {
    const std::string bytes = Pattern(150 * kKiB + 7);
    const uint32_t h = Open(bytes, kReadDenyWrite);
    const struct {
        uint32_t offset;
        uint32_t count;
    } windows[] = {
        {1000, 500},            {0, 2000},                  {64 * kKiB - 10, 100},
        {70 * kKiB, 64 * kKiB}, {140 * kKiB, 20 * kKiB},     {150 * kKiB, 100},
        {150 * kKiB + 7, 10},   {300 * kKiB, 10},           {5, 1},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.offset);
        const size_t from = w.offset < bytes.size() ? w.offset : bytes.size();
        EXPECT_TRUE(ReadAt(h, w.offset, w.count) == bytes.substr(from, w.count));
    }
}

TEST_F(ReadAhead, ReadsOfABlockOrMoreGoStraightToTheFile) {
    const std::string bytes = Pattern(300 * kKiB);
    const uint32_t h = Open(bytes, kReadDenyAll);
    qk7::ResetPrimitiveCounts();
    EXPECT_TRUE(ReadAt(h, 10, 128 * kKiB) == bytes.substr(10, 128 * kKiB));
    EXPECT_TRUE(ReadAt(h, 200 * kKiB, 64 * kKiB) == bytes.substr(200 * kKiB, 64 * kKiB));
    EXPECT_EQ(qk7::SystemCallCount(), 2u);
}

// The handle's own writes and cuts change the file under its block; each is
// seen by the very next read, whether the block was full or held the end.
TEST_F(ReadAhead, OwnWritesAndCutsAreSeenByTheNextRead) {
    const std::string digits = "0123456789";
    const uint32_t h = Open(Pattern(100 * kKiB), kReadWriteDenyAll);
    ASSERT_EQ(ReadAt(h, 0, 10), Pattern(10));  // fills a whole block

    WriteAt(h, 5, "ab");
    EXPECT_EQ(ReadAt(h, 0, 10), Pattern(5) + "ab" + Pattern(10).substr(7));

    ASSERT_EQ(ReadAt(h, 100 * kKiB - 4, 10), Pattern(100 * kKiB).substr(100 * kKiB - 4));  // a block at the end
    WriteAt(h, 100 * kKiB, digits);  // lengthens the file
    EXPECT_EQ(ReadAt(h, 100 * kKiB - 2, 20), Pattern(100 * kKiB).substr(100 * kKiB - 2) + digits);
    EXPECT_EQ(Length(h), 100 * kKiB + 10);

    ASSERT_EQ(ReadAt(h, 40, 10).size(), 10u);
    ASSERT_EQ(__OsSeekFile(h, 45, 0), 0);
    ASSERT_EQ(__OsFileTruncate(h), 0);
    EXPECT_EQ(ReadAt(h, 40, 10), Pattern(45).substr(40));
    EXPECT_EQ(ReadAt(h, 45, 10), "");
    EXPECT_EQ(Length(h), 45u);

    WriteAt(h, 45, digits);  // lengthens a file whose block held its end
    EXPECT_EQ(ReadAt(h, 40, 20), Pattern(45).substr(40) + digits);
}

#if !defined(_WIN32)
// A writer that knows nothing of share modes (a shell redirection, a plain
// write) rewrites and then cuts the file under a handle that denies writing:
// a caller that asks the file at every read sees each change at once, also
// after it stopped keeping a window of its own.
TEST_F(ReadAhead, EveryReadOfACallerWithoutAWindowSeesAnOutsideWriter) {
    const std::string bytes = Pattern(100 * kKiB);
    for (bool keptFirst : {false, true}) {
        SCOPED_TRACE(keptFirst ? "kept a window, then stopped" : "never kept a window");
        const uint32_t h = Open(bytes, kReadDenyWrite, keptFirst);
        const std::string& name = names_.back();
        ASSERT_EQ(ReadAt(h, 0, 10), Pattern(10));  // with a window kept: fills a block
        if (keptFirst) {
            ASSERT_EQ(__OsWindowKept(h, 0), 0);
        }
        std::string changed = bytes;
        changed.replace(100, 10, "0123456789");
        WriteFile(name, changed);  // the test's own plain open, truncate and write
        EXPECT_EQ(ReadAt(h, 100, 10), "0123456789");
        ASSERT_EQ(::truncate(name.c_str(), 50), 0);
        EXPECT_EQ(ReadAt(h, 40, 20), Pattern(50).substr(40));
        EXPECT_EQ(ReadAt(h, 50, 10), "");
    }
    EXPECT_EQ(__OsWindowKept(0xFFFFFFF0u, 1), kErrInvalidHandle);
}
#endif

// A fill that fails answers the system's error and leaves nothing behind; a
// fill cut short serves what it got and is not taken for the end of the file.
TEST_F(ReadAhead, AFailedOrShortFillIsNeitherKeptNorTakenForTheEnd) {
    const std::string bytes = Pattern(150 * kKiB);
    const uint32_t h = Open(bytes, kReadDenyWrite);
    char window[kKiB];
    uint32_t done = 0xDEAD;
    qk7::InjectSystemFault(qk7::SystemCall::kRead, 1, qk7::SystemFault::kErrno, EIO);
    EXPECT_EQ(__OsReadFile(h, sizeof window, window, &done), kErrDeviceIo);
    EXPECT_EQ(done, 0u);
    qk7::ClearFaults();

    qk7::InjectSystemFault(qk7::SystemCall::kRead, 1, qk7::SystemFault::kShort);  // the first fill gets 32 KiB
    std::string got;
    ASSERT_EQ(__OsSeekFile(h, 0, 0), 0);
    do {
        ASSERT_EQ(__OsReadFile(h, sizeof window, window, &done), 0);
        got.append(window, done);
    } while (done != 0);
    qk7::ClearFaults();
    EXPECT_TRUE(got == bytes) << got.size() << " bytes read of " << bytes.size();
}

// Through the driver, on FILEs whose handle reads ahead: records rewritten,
// added and cut away by the FILE itself are what its next reads answer.
std::string Trimmed(const std::string& record) { return record.substr(0, record.find_last_not_of(' ') + 1); }

TEST(ReadAheadThroughTheDriver, AFilesOwnPutAddAndEmptyAreReadBack) {
    constexpr uint32_t kLines = 8000;  // 80,000 bytes: two blocks
    std::string bytes;
    auto line = [](uint32_t k) {
        char text[16];
        std::snprintf(text, sizeof text, "rec %04u", k);
        return std::string(text);
    };
    for (uint32_t k = 1; k <= kLines; ++k) bytes += line(k) + "\r\n";
    for (int32_t mode : {kReadWriteDenyAll, kReadWriteDenyWrite}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string name = dir.File("r.txt");
        WriteFile(name, bytes);
        qk7::FileSpec fileSpec;
        fileSpec.name = name;
        fileSpec.recordLength = 20;
        qk7::FileDeclaration file(fileSpec, &ASCII);
        ASSERT_EQ(Do(file, 0x19, {uint32_t(mode)}), 0);  // OPEN

        auto readAll = [&] {
            std::vector<std::string> records;
            EXPECT_EQ(Do(file, 0x29), 0);  // SET
            while (Do(file, 0x18) == 0) records.push_back(Trimmed(file.RecordText()));  // NEXT
            return records;
        };
        std::vector<std::string> records = readAll();
        ASSERT_EQ(records.size(), kLines);
        EXPECT_EQ(records[99], line(100));

        // The driver's own window holds record 100 while it is rewritten; the
        // rewrite reaches the file when the window moves on to record 3000
        // (a read that the block still covering record 100 answers), and
        // record 100 is then read from the host again.
        auto pointerOf = [](uint32_t k) { return (k - 1) * 10 + 1; };
        ASSERT_EQ(Do(file, 0x10, {pointerOf(2)}), 0);  // GET
        ASSERT_EQ(Do(file, 0x10, {pointerOf(100)}), 0);
        file.FillRecord("REC 0100");
        ASSERT_EQ(Do(file, 0x1E), 0);  // PUT
        ASSERT_EQ(Do(file, 0x10, {pointerOf(3000)}), 0);
        EXPECT_EQ(Trimmed(file.RecordText()), line(3000));
        ASSERT_EQ(Do(file, 0x10, {pointerOf(100)}), 0);
        EXPECT_EQ(Trimmed(file.RecordText()), "REC 0100");
        file.FillRecord("added");
        ASSERT_EQ(Do(file, 0x01), 0);  // ADD
        records = readAll();
        ASSERT_EQ(records.size(), kLines + 1);
        EXPECT_EQ(records[99], "REC 0100");
        EXPECT_EQ(records[kLines - 1], line(kLines));
        EXPECT_EQ(records[kLines], "added");

        ASSERT_EQ(Do(file, 0x0D), 0);  // EMPTY
        EXPECT_EQ(readAll().size(), 0u);
        file.FillRecord("only");
        ASSERT_EQ(Do(file, 0x01), 0);  // ADD
        EXPECT_EQ(readAll(), std::vector<std::string>{"only"});
        ASSERT_EQ(Do(file, 0x07), 0);  // CLOSE
        EXPECT_EQ(testing_support::ReadFile(name), "only\r\n");
    }
}

}  // namespace
