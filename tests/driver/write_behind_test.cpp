// What the driver hands a deny-all handle that holds appends back, and what
// a failure or a kill leaves:
//  - every write the runtime holds back ends at the end of a line: a line
//    that reaches the host in pieces (its end of record, or the line itself,
//    longer than the buffer) goes through at once, piece by piece, so a
//    failed block later cuts the file back to a whole line's end;
//  - a writer killed (SIGKILL) at any system call of a run loses only
//    records whose FLUSH or CLOSE had not answered, and leaves whole lines;
//  - a disk that fills up under held-back appends is met by a reservation,
//    and the ADD, FLUSH or CLOSE that then writes answers it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "call/registration.h"
#include "driver/operation_table.h"
#include "file/buffered_file.h"
#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/declared_file.h"
#include "support/open_modes.h"
#include "support/small_disk.h"
#include "support/test_support.h"

using namespace testing_support::open_modes;
using qk7::SystemCall;
using qk7::SystemFault;
using testing_support::Declared;
using testing_support::Do;
using testing_support::ReadFile;
using testing_support::SplitLines;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// A BufferedFile of 16 bytes of memory on a deny-all handle: lines longer
// than that, or an end of record longer than it, go in pieces.
class SplitLines16 : public ::testing::Test {
protected:
    void SetUp() override { bf_.Init(); }
    // "old\r\n", opened, buffered, the position at its end.
    void Start() {
        path_ = dir_.File("f.txt");
        WriteFile(path_, "old\r\n");
        memory_.assign(16, 'x');
        bf_.Init();
        ASSERT_EQ(bf_.Open(path_.c_str(), kReadWriteDenyAll), kOk);
        ASSERT_EQ(bf_.SetBuffer(BufferedFile::Mode::kOn, memory_.data(), 16), kOk);
        ASSERT_EQ(bf_.Seek(5), kOk);
    }
    void TearDown() override {
        qk7::ClearFaults();
        (void)bf_.Release();
    }
    TempDir dir_;
    std::string path_;
    std::vector<char> memory_;
    BufferedFile bf_;
};

TEST_F(SplitLines16, ALineInPiecesIsNeverHeldBackAndAFailedBlockEndsTheFileBehindIt) {
    const struct {
        const char* name;
        std::string lineEnd;
        std::string line;
        bool everyLineInPieces;  // the end of record alone fills the buffer
    } cases[] = {
        {"a line longer than the buffer", "\r\n", std::string(40, 'L'), false},
        {"an end of record longer than the buffer", std::string(20, '#'), "ab", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        bf_.SetLineEnd(c.lineEnd.data(), uint32_t(c.lineEnd.size()));
        ASSERT_EQ(bf_.AppendLine("short", 5), kOk);
        ASSERT_EQ(bf_.AppendLine(c.line.data(), uint32_t(c.line.size())), kOk);
        const std::string split = "old\r\nshort" + c.lineEnd + c.line + c.lineEnd;
        EXPECT_EQ(ReadFile(path_), split) << "a piece of the long line waited in the runtime";
        EXPECT_FALSE(bf_.HasPending());
        // The buffer's next flush rewrites the window it still holds from
        // before the long line's end, which is no append: it goes through.
        ASSERT_EQ(bf_.AppendLine("next", 4), kOk);
        ASSERT_EQ(bf_.AppendLine("0123456789", 10), kOk);
        ASSERT_EQ(bf_.Flush(), kOk);
        const std::string kept = split + "next" + c.lineEnd;
        const std::string last = "0123456789" + c.lineEnd;
        qk7::InjectSystemFault(SystemCall::kWrite, 1, SystemFault::kErrno, EIO);
        if (c.everyLineInPieces) {
            // Every line goes in pieces, so none waits: each is in the file.
            EXPECT_EQ(ReadFile(path_), kept + last);
            EXPECT_EQ(bf_.Commit(), kOk);
        } else {
            // The last line waits; its block's write fails: the file ends
            // behind a whole line, never inside the long one.
            EXPECT_EQ(ReadFile(path_), kept) << "whole lines are not held back again";
            EXPECT_NE(bf_.Commit(), kOk);
            EXPECT_EQ(ReadFile(path_), kept);
        }
        (void)bf_.Release();
        qk7::ClearFaults();
    }
}

std::string Record(int i) { return "record " + std::to_string(i) + std::string(50, 'r'); }

constexpr int kRecords = 2400;  // ~150 KiB: several blocks, and several driver buffers each
constexpr int kFlushEvery = 300;

// The run of a writer: OPEN deny-all, ADD kRecords records with a FLUSH
// every kFlushEvery, CLOSE. After each FLUSH (and the CLOSE) that answers 0
// it tells report how many records are safe. killAt 0: no kill; otherwise
// the process is killed just before its killAt-th system call. Answers the
// system calls of the run.
uint64_t WriterRun(const std::string& path, uint64_t killAt, int report) {
    qk7::FileDeclaration file(Declared(path, 80), &ASCII);
    qk7::ResetPrimitiveCounts();
    if (killAt != 0) qk7::InjectSystemFault(SystemCall::kAny, killAt, SystemFault::kKill);
    if (Do(file, op::kOpen, {uint32_t(kReadWriteDenyAll)}) != kOk) return 0;
    for (int i = 0; i < kRecords; ++i) {
        file.FillRecord(Record(i));
        if (Do(file, op::kAdd) != kOk) return 0;
        if ((i + 1) % kFlushEvery == 0 && Do(file, op::kFlush) == kOk && report >= 0) {
            const int safe = i + 1;
            (void)!write(report, &safe, sizeof safe);
        }
    }
    const bool closed = Do(file, op::kClose) == kOk;
    if (closed && report >= 0) {
        const int safe = kRecords;
        (void)!write(report, &safe, sizeof safe);
    }
    return qk7::SystemCallCount(SystemCall::kAny);
}

// "" when bytes are "first\r\n" and records 0, 1, ... in order, each whole,
// at least safe of them.
std::string WholeRecordsInOrder(const std::string& bytes, int safe) {
    if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) return "the file ends inside a line";
    const std::vector<std::string> lines = SplitLines(bytes);
    if (lines.empty() || lines[0] != "first") return "the first line is lost";
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i] != Record(int(i - 1))) return "line " + std::to_string(i) + " is not record " + std::to_string(i - 1);
    if (int(lines.size()) - 1 < safe)
        return std::to_string(lines.size() - 1) + " records in the file, " + std::to_string(safe) + " were safe";
    return "";
}

TEST(KilledDenyAllWriter, LosesOnlyRecordsNotYetFlushedAndLeavesWholeLines) {
    TempDir dir;
    const std::string path = dir.File("data.txt");
    WriteFile(path, "first\r\n");
    const uint64_t calls = WriterRun(path, 0, -1);
    ASSERT_EQ(WholeRecordsInOrder(ReadFile(path), kRecords), "");
    ASSERT_GT(calls, 10u);
    ASSERT_LT(calls, 200u) << "the appends were not held back";
    std::printf("kill points: %llu\n", static_cast<unsigned long long>(calls));
    int killed = 0;
    for (uint64_t nth = 1; nth <= calls; ++nth) {
        SCOPED_TRACE("killed at system call " + std::to_string(nth));
        WriteFile(path, "first\r\n");
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            (void)WriterRun(path, nth, pipeEnds[1]);
            _exit(0);
        }
        close(pipeEnds[1]);
        int safe = 0;
        int told = 0;
        while (read(pipeEnds[0], &told, sizeof told) == sizeof told) safe = told;
        close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        EXPECT_EQ(WholeRecordsInOrder(ReadFile(path), safe), "");
    }
    EXPECT_EQ(killed, int(calls)) << "some runs were not killed";
}

// A real device that fills up: tmpfs of 256 KiB, 400 KiB of records. The
// first blocks are reserved and held back; where no block's space is left
// the appends go through and the full disk is answered by the ADD, FLUSH
// or CLOSE that met it. Every record answered as safe is there, in order,
// and the file ends behind a whole line.
TEST(FullDiskUnderWriteBehind, EveryRecordAnsweredSafeIsThereAndTheFileEndsBehindALine) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir dir;
    testing_support::SmallDisk disk(dir.File("disk"), "256k");
    ASSERT_TRUE(disk.mounted()) << "mount of a 256 KiB tmpfs failed: " << disk.error();
    const std::string path = dir.File("disk/data.txt");
    WriteFile(path, "first\r\n");
    qk7::FileDeclaration file(Declared(path, 80), &ASCII);
    qk7::ResetPrimitiveCounts();
    ASSERT_EQ(Do(file, op::kOpen, {uint32_t(kReadWriteDenyAll)}), kOk);
    int safe = 0;
    int32_t failed = kOk;
    for (int i = 0; i < 7000 && failed == kOk; ++i) {
        file.FillRecord(Record(i));
        failed = Do(file, op::kAdd);
        if (failed == kOk && (i + 1) % 500 == 0) {
            failed = Do(file, op::kFlush);
            if (failed == kOk) safe = i + 1;
        }
    }
    const int32_t closed = Do(file, op::kClose);
    EXPECT_NE(failed == kOk ? closed : failed, kOk) << "400 KiB fit in 256 KiB";
    EXPECT_GE(qk7::SystemCallCount(SystemCall::kAllocate), 1u);
    EXPECT_EQ(WholeRecordsInOrder(ReadFile(path), safe), "");
    EXPECT_GT(safe, 0) << "no block was held back and written";
}

}  // namespace
