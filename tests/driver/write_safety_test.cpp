// Nothing lost and nothing falsely answered, through the ASCII entry on
// declared FILEs: a mode switch after writes, a full disk in both modes, each
// line in one host write, COPY and remote registration of a FILE with records
// still pending, FLUSH and CLOSE of a FILE never opened, the region lock's
// count at its limit, and the first append to a file whose last line has no
// end of record.
#include <gtest/gtest.h>

#include <sys/stat.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "driver/operation_table.h"
#include "call/registration.h"
#include "file/ascii_file.h"
#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "qk7run/remote_side.h"
#include "qk7run/test_controls.h"
#include "remote/registry.h"
#include "support/declared_file.h"
#include "support/scoped_fault.h"
#include "support/small_disk.h"
#include "support/test_support.h"
#include "support/open_modes.h"
#include "file/buffered_file.h"

using namespace testing_support::open_modes;
using qk7::FileDeclaration;
using testing_support::FileExists;
using testing_support::Declared;
using testing_support::Do;
using testing_support::ReadFile;
using testing_support::ReadHeldFile;
using testing_support::SplitLines;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The two ways a FILE opened to read and write writes: buffered (deny all)
// and shared, each line straight to the disk (deny none).
constexpr int32_t kWritingModes[] = {kReadWriteDenyAll, kReadWriteDenyNone};

AsciiFile* Block(FileDeclaration& file) { return file.block()->driverState; }

// One step of a script: fill the record with `record` when given, send the
// operation, expect its answer and (when given) the record it leaves.
struct Step {
    Step(int32_t operation_, std::vector<uint32_t> arguments_ = {}, std::vector<std::string> texts_ = {},
         std::string record_ = "", int32_t answer_ = kOk, std::string recordAfter_ = "")
        : operation(operation_), arguments(std::move(arguments_)), texts(std::move(texts_)),
          record(std::move(record_)), answer(answer_), recordAfter(std::move(recordAfter_)) {}
    int32_t operation;
    std::vector<uint32_t> arguments;
    std::vector<std::string> texts;
    std::string record;
    int32_t answer;
    std::string recordAfter;
};

void RunScript(FileDeclaration& file, const std::vector<Step>& steps) {
    for (size_t k = 0; k < steps.size(); ++k) {
        const Step& s = steps[k];
        SCOPED_TRACE("step " + std::to_string(k) + " " + FindOperation(s.operation)->name);
        if (!s.record.empty()) file.FillRecord(s.record);
        ASSERT_EQ(Do(file, s.operation, s.arguments, s.texts), s.answer);
        if (!s.recordAfter.empty()) {
            EXPECT_EQ(file.RecordText(), s.recordAfter);
        }
    }
}

// --- A mode switch after writes ----------------------------------------------

// Unbuffered writes go straight to the file past the window the buffer still
// shows; turning buffering on must not serve reads from that window, nor
// write it back at the next flush.
TEST(ModeSwitch, BufferingTurnedOnAfterWritesReadsAndKeepsWhatWasWritten) {
    const std::string before = "aaa\r\nzzzz\r\nyyyy\r\n";
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string after;
    };
    const Case cases[] = {
        {"written unbuffered, then QUICKSCAN=ON",
         {{op::kOpen, {kReadWriteCompat}},
          {op::kSet},
          {op::kNext, {}, {}, "", kOk, "aaa "},
          {op::kPut, {}, {}, "bbb"},
          {op::kSend, {}, {"QUICKSCAN=ON"}},
          {op::kGet, {1}, {}, "", kOk, "bbb "},
          {op::kAdd, {}, {}, "ccc"},
          {op::kClose}},
         "bbb\r\nzzzz\r\nyyyy\r\nccc\r\n"},
        {"buffered, off, written unbuffered, on again",
         {{op::kOpen, {kReadWriteDenyAll}},
          {op::kSet},
          {op::kNext, {}, {}, "", kOk, "aaa "},
          {op::kPut, {}, {}, "bbb"},
          {op::kSend, {}, {"QUICKSCAN=OFF"}},
          {op::kPutPointer, {6}, {}, "qqqq"},
          {op::kSend, {}, {"QUICKSCAN=ON"}},
          {op::kGet, {6}, {}, "", kOk, "qqqq"},
          {op::kGet, {1}, {}, "", kOk, "bbb "},
          {op::kAdd, {}, {}, "ccc"},
          {op::kClose}},
         "bbb\r\nqqqq\r\nyyyy\r\nccc\r\n"},
        {"written unbuffered, new buffer memory, then on",
         {{op::kOpen, {kReadWriteCompat}},
          {op::kSet},
          {op::kNext, {}, {}, "", kOk, "aaa "},
          {op::kPut, {}, {}, "bbb"},
          {op::kSend, {}, {"FILEBUFFERS=2"}},
          {op::kSend, {}, {"QUICKSCAN=ON"}},
          {op::kGet, {1}, {}, "", kOk, "bbb "},
          {op::kClose}},
         "bbb\r\nzzzz\r\nyyyy\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("x.txt");
        WriteFile(path, before);
        {
            FileDeclaration file(Declared(path, 4), &ASCII);
            RunScript(file, c.steps);
        }
        EXPECT_EQ(ReadFile(path), c.after);
    }
}

// --- A full disk ---------------------------------------------------------------

constexpr uint32_t kRecordLength = 69;

std::string RecordText(int k) {
    char head[16];
    std::snprintf(head, sizeof head, "record %03d ", k);
    std::string text(head);
    while (text.size() < kRecordLength) text += char('a' + (text.size() + k) % 26);
    return text;
}

struct AppendOutcome {
    std::vector<int32_t> adds;  // the answer of each ADD
    int32_t close = kOk;
};

AppendOutcome AppendRecords(const std::string& path, int32_t mode, int count) {
    AppendOutcome outcome;
    FileDeclaration file(Declared(path, kRecordLength), &ASCII);
    if (Do(file, op::kOpen, {uint32_t(mode)}) != kOk) {
        ADD_FAILURE() << "OPEN failed";
        return outcome;
    }
    for (int k = 0; k < count; ++k) {
        file.FillRecord(RecordText(k));
        outcome.adds.push_back(Do(file, op::kAdd));
    }
    outcome.close = Do(file, op::kClose);
    return outcome;
}

// After any failed write the file holds only whole lines, in the order
// written: the records of ADDs that answered 0, the first of them at least
// up to the first failure. When CLOSE answered 0 too, all of them are there.
void ExpectOnlyWholeLines(const std::string& bytes, const AppendOutcome& outcome) {
    std::vector<std::string> acknowledged;
    for (size_t k = 0; k < outcome.adds.size(); ++k)
        if (outcome.adds[k] == kOk) acknowledged.push_back(RecordText(int(k)));
    ASSERT_TRUE(bytes.empty() || (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0))
        << "the last line has no end of record: ..." << bytes.substr(bytes.size() > 40 ? bytes.size() - 40 : 0);
    const std::vector<std::string> lines = SplitLines(bytes);
    ASSERT_LE(lines.size(), acknowledged.size());
    for (size_t k = 0; k < lines.size(); ++k) ASSERT_EQ(lines[k], acknowledged[k]) << "line " << k;
    if (outcome.close == kOk) {
        EXPECT_EQ(lines.size(), acknowledged.size()) << "a record answered 0 is missing";
    }
}

bool AnyFailure(const AppendOutcome& outcome) {
    if (outcome.close != kOk) return true;
    for (int32_t answer : outcome.adds)
        if (answer != kOk) return true;
    return false;
}

#if !defined(_WIN32)
// A disk that fills up and the kill of a writer are Linux's here (a tmpfs,
// fork); the fault layer's full disk runs on both platforms.
TEST(FullDisk, ASmallTmpfsKeepsOnlyWholeLinesInBothModes) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    for (int32_t mode : kWritingModes) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        TempDir dir;
        testing_support::SmallDisk disk(dir.File("disk"));
        ASSERT_TRUE(disk.mounted()) << "mount of an 8 KiB tmpfs failed: " << disk.error();
        const std::string path = dir.File("disk/full.txt");
        WriteFile(path, "");
        const AppendOutcome outcome = AppendRecords(path, mode, 200);
        EXPECT_TRUE(AnyFailure(outcome)) << "200 lines of 71 bytes cannot fit in 8 KiB";
        const std::string bytes = ReadFile(path);
        EXPECT_GT(bytes.size(), 0u);
        ExpectOnlyWholeLines(bytes, outcome);
    }
}

#endif

TEST(FullDisk, InjectedWriteFaultsKeepOnlyWholeLines) {
    struct Fault {
        const char* name;
        qk7::FaultKind kind;
        int32_t code;
        bool sticky;
    };
    const Fault faults[] = {
        {"one short write", qk7::FaultKind::kShort, kOk, false},
        {"every write short from then on", qk7::FaultKind::kShort, kOk, true},
        {"disk full from then on", qk7::FaultKind::kDiskFull, kErrDiskFull, true},
        {"one device error", qk7::FaultKind::kError, kErrDeviceIo, false},
    };
    constexpr int kRecords = 40;  // three buffers of 1024 bytes, or 40 writes unbuffered
    for (int32_t mode : kWritingModes) {
        const uint64_t lastWrite = mode == kReadWriteDenyAll ? 3 : kRecords;
        for (const Fault& fault : faults) {
            for (uint64_t nth = 1; nth <= lastWrite; ++nth) {
                SCOPED_TRACE("mode " + std::to_string(mode) + ", " + fault.name + " at write " + std::to_string(nth));
                TempDir dir;
                const std::string path = dir.File("faults.txt");
                WriteFile(path, "");
                AppendOutcome outcome;
                {
                    const ScopedFault armed(qk7::Primitive::kWrite, nth, fault.kind, fault.code, fault.sticky);
                    outcome = AppendRecords(path, mode, kRecords);
                }
                EXPECT_TRUE(AnyFailure(outcome));
                ExpectOnlyWholeLines(ReadFile(path), outcome);
            }
        }
    }
}

// The same where the system answers: the errno passes through the runtime's
// write loop and its mapping.
TEST(FullDisk, SystemCallFaultsKeepOnlyWholeLines) {
    struct Fault {
        const char* name;
        int err;
        bool sticky;
        int32_t answer;  // the code FLUSH and CLOSE answer for it
    };
    const Fault faults[] = {
        {"no space from then on", ENOSPC, true, kErrDiskFull},
        {"one device error", EIO, false, kErrDeviceIo},
    };
    constexpr int kRecords = 40;
    for (int32_t mode : kWritingModes) {
        const uint64_t lastWrite = mode == kReadWriteDenyAll ? 3 : kRecords;
        for (const Fault& fault : faults) {
            for (uint64_t nth = 1; nth <= lastWrite; ++nth) {
                SCOPED_TRACE("mode " + std::to_string(mode) + ", " + fault.name + " at write " + std::to_string(nth));
                TempDir dir;
                const std::string path = dir.File("faults.txt");
                WriteFile(path, "");
                AppendOutcome outcome;
                {
                    const ScopedFault armed(qk7::SystemCall::kWrite, nth, qk7::SystemFault::kErrno, fault.err,
                                            fault.sticky);
                    outcome = AppendRecords(path, mode, kRecords);
                }
                EXPECT_TRUE(AnyFailure(outcome));
                // An ADD answers 5 for a line it could not write; FLUSH and
                // CLOSE pass the host's code on.
                for (int32_t answer : outcome.adds) EXPECT_TRUE(answer == kOk || answer == kErrAccessDenied) << answer;
                EXPECT_TRUE(outcome.close == kOk || outcome.close == fault.answer) << outcome.close;
                ExpectOnlyWholeLines(ReadFile(path), outcome);
            }
        }
    }
}

// --- Each line in one host write ---------------------------------------------

size_t CountOf(const std::vector<std::string>& calls, const std::string& name) {
    size_t n = 0;
    for (const std::string& call : calls) n += call == name;
    return n;
}

TEST(OneWritePerLine, ASharedAddWritesTheLineAndItsEndTogether) {
    TempDir dir;
    const std::string path = dir.File("shared.txt");
    WriteFile(path, "first\r\n");
    FileDeclaration file(Declared(path, 16), &ASCII);
    ASSERT_EQ(Do(file, op::kOpen, {kReadWriteDenyNone}), kOk);
    file.FillRecord("second");
    ASSERT_EQ(Do(file, op::kAdd), kOk);  // the first append also looks at the file's last bytes

    file.FillRecord("third");
    qk7::ClearRecordedHostCalls();
    qk7::RecordHostCalls(true);
    qk7::ResetPrimitiveCounts();
    ASSERT_EQ(Do(file, op::kAdd), kOk);
    const uint64_t systemCalls = qk7::SystemCallCount();
    qk7::RecordHostCalls(false);
    const std::vector<std::string> calls = qk7::RecordedHostCalls();
    EXPECT_EQ(CountOf(calls, "__OsWriteFile"), 1u);
    // Lock, length, the line, unlock.
    EXPECT_EQ(systemCalls, 4u);
    ASSERT_EQ(Do(file, op::kClose), kOk);
    EXPECT_EQ(ReadFile(path), "first\r\nsecond\r\nthird\r\n");
}

#if !defined(_WIN32)
// A child appends to a shared file and is killed at its nth system call of
// one ADD (the block's first append, which also ends an unended last line,
// or a later one). Whatever n, the file holds whole lines only, and the next
// writer's record is a line of its own.
TEST(OneWritePerLine, AWriterKilledAtAnySystemCallOfAnAddLeavesWholeLines) {
    struct Case {
        const char* name;
        std::string before;
        bool firstAppend;  // the killed ADD is the block's first
    };
    const Case cases[] = {
        {"first append after an unended line", "first", true},
        {"first append", "first\r\n", true},
        {"a later append", "first\r\n", false},
    };
    for (const Case& c : cases) {
        bool survived = false;
        for (uint64_t nth = 1; !survived && nth <= 16; ++nth) {
            SCOPED_TRACE(std::string(c.name) + ", killed at system call " + std::to_string(nth));
            TempDir dir;
            const std::string path = dir.File("killed.txt");
            WriteFile(path, c.before);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int status = 0;
                {
                    FileDeclaration file(Declared(path, 16), &ASCII);
                    status = Do(file, op::kOpen, {kReadWriteDenyNone});
                    if (status == kOk && !c.firstAppend) {
                        file.FillRecord("second");
                        status = Do(file, op::kAdd);
                    }
                    if (status == kOk) {
                        file.FillRecord("killed");
                        qk7::InjectSystemFault(qk7::SystemCall::kAny, nth, qk7::SystemFault::kKill);
                        status = Do(file, op::kAdd);
                        qk7::ClearFaults();
                    }
                }
                _exit(status == kOk ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
            survived = WIFEXITED(status);

            const std::string left = ReadFile(path);
            std::string whole = c.before;
            if (whole.size() < 2 || whole.compare(whole.size() - 2, 2, "\r\n") != 0) whole += "\r\n";
            if (!c.firstAppend) whole += "second\r\n";
            const std::string withLine = whole + "killed\r\n";
            // Killed before its first write, the ADD left the file as it was
            // (an unended line stays unended until the next append ends it).
            EXPECT_TRUE(left == c.before || left == whole || left == withLine)
                << "left " << testing::PrintToString(left);
            if (survived) {
                EXPECT_EQ(left, withLine);
                std::printf("%s: the ADD made %d system calls\n", c.name, int(nth - 1));
            }

            FileDeclaration next(Declared(path, 16), &ASCII);
            ASSERT_EQ(Do(next, op::kOpen, {kReadWriteDenyNone}), kOk);
            next.FillRecord("after");
            ASSERT_EQ(Do(next, op::kAdd), kOk);
            ASSERT_EQ(Do(next, op::kClose), kOk);
            const std::vector<std::string> lines = SplitLines(ReadFile(path));
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "after");
            for (const std::string& line : lines)
                EXPECT_TRUE(line == "first" || line == "second" || line == "killed" || line == "after") << line;
        }
        EXPECT_TRUE(survived) << c.name << ": the ADD was still killed at its 16th system call";
    }
}
#endif

// --- Records pending when the file is copied or handed to a remote side ------

TEST(PendingRecords, CopyOfAnOpenFileWritesThemFirst) {
    TempDir dir;
    const std::string path = dir.File("a.txt");
    const std::string copy = dir.File("b.txt");
    WriteFile(path, "");
    FileDeclaration file(Declared(path, 8), &ASCII);
    ASSERT_EQ(Do(file, op::kOpen, {kReadWriteDenyAll}), kOk);
    for (const char* text : {"one", "two"}) {
        file.FillRecord(text);
        ASSERT_EQ(Do(file, op::kAdd), kOk);
    }
    ASSERT_EQ(Do(file, op::kCopy, {}, {copy}), kOk);
    EXPECT_EQ(ReadFile(copy), "one\r\ntwo\r\n");

    // Pending records that cannot be written are the COPY's failure, and
    // nothing is copied.
    const std::string second = dir.File("c.txt");
    file.FillRecord("three");
    ASSERT_EQ(Do(file, op::kAdd), kOk);
    {
        const ScopedFault full(qk7::Primitive::kWrite, 1, qk7::FaultKind::kDiskFull, kErrDiskFull, true);
        EXPECT_EQ(Do(file, op::kCopy, {}, {second}), kErrDiskFull);
    }
    EXPECT_FALSE(FileExists(second));
    ASSERT_EQ(Do(file, op::kClose), kOk);
    EXPECT_EQ(ReadFile(path), "one\r\ntwo\r\nthree\r\n");
}

class RemoteRegistration : public testing::Test {
protected:
    void SetUp() override {
        RemoteRegistryRoutine(0);  // the module start-up that builds the registry
        qk7::InstallRemoteSide({});
        qk7::ClearRemoteCalls();
    }
    void TearDown() override {
        qk7::UninstallRemoteSide();
        qk7::ClearRemoteCalls();
        SetRegistrationActive(false);
        qk7::ClearStringStack();
    }
};

TEST_F(RemoteRegistration, OfAnOpenFileWritesItsPendingRecordsFirst) {
    TempDir dir;
    const std::string path = dir.File("a.txt");
    WriteFile(path, "");
    {
        FileDeclaration file(Declared(path, 8), &ASCII);
        ASSERT_EQ(Do(file, op::kOpen, {kReadWriteDenyAll}), kOk);
        for (const char* text : {"one", "two"}) {
            file.FillRecord(text);
            ASSERT_EQ(Do(file, op::kAdd), kOk);
        }
        ASSERT_EQ(Do(file, op::kSetProp, {0}, {"29510", "remote://here"}), kOk);
        EXPECT_NE(file.block()->driverFlags & kFileRemote, 0);
        EXPECT_EQ(ReadHeldFile(path), "one\r\ntwo\r\n");
    }  // the forwarded CLOSE_DETACH releases the local buffer
    EXPECT_EQ(ReadFile(path), "one\r\ntwo\r\n");
}

TEST_F(RemoteRegistration, WhosePendingRecordsCannotBeWrittenIsRefused) {
    TempDir dir;
    const std::string path = dir.File("a.txt");
    WriteFile(path, "");
    FileDeclaration file(Declared(path, 8), &ASCII);
    ASSERT_EQ(Do(file, op::kOpen, {kReadWriteDenyAll}), kOk);
    file.FillRecord("one");
    ASSERT_EQ(Do(file, op::kAdd), kOk);
    {
        const ScopedFault full(qk7::Primitive::kWrite, 1, qk7::FaultKind::kDiskFull, kErrDiskFull, true);
        EXPECT_EQ(Do(file, op::kSetProp, {0}, {"29510", "remote://here"}), kErrDiskFull);
    }
    EXPECT_EQ(file.block()->driverFlags & kFileRemote, 0);  // the FILE stays local
    EXPECT_FALSE(RegistrationActive());
    ASSERT_EQ(Do(file, op::kClose), kOk);
    EXPECT_EQ(ReadFile(path), "one\r\n");
}

// --- A FILE never opened --------------------------------------------------------

TEST(NeverOpened, FlushAndCloseAfterAnEarlyBufferAnswerNothingPending) {
    for (int32_t operation : {op::kFlush, op::kClose, op::kCloseDetach}) {
        SCOPED_TRACE(FindOperation(operation)->name);
        TempDir dir;
        FileDeclaration file(Declared(dir.File("never.txt"), 8), &ASCII);
        ASSERT_EQ(Do(file, op::kSend, {}, {"FILEBUFFERS=4"}), kOk);
        ASSERT_NE(Block(file), nullptr);
        ASSERT_NE(Block(file)->bufferedFile, nullptr);  // made early by the option
        const std::vector<uint32_t> arguments = operation == op::kCloseDetach ? std::vector<uint32_t>{0}
                                                                               : std::vector<uint32_t>{};
        EXPECT_EQ(Do(file, operation, arguments), kOk);
    }
}

TEST(NeverOpened, WritesAreRefusedEvenWithAnEarlyBuffer) {
    TempDir dir;
    const std::string path = dir.File("never.txt");
    FileDeclaration file(Declared(path, 8), &ASCII);
    ASSERT_EQ(Do(file, op::kSend, {}, {"QUICKSCAN=ON"}), kOk);
    file.FillRecord("lost");
    EXPECT_NE(Do(file, op::kAdd), kOk);
    EXPECT_EQ(Do(file, op::kFlush), kOk);
    EXPECT_FALSE(FileExists(path));
}

// --- The region lock's count ------------------------------------------------------

TEST(RegionLockCount, AHoldPastTheLimitIsRefusedAndTheLockStays) {
    constexpr int kMostHolds = 255;
    TempDir dir;
    const std::string path = dir.File("locked.txt");
    WriteFile(path, "");
    FileDeclaration holder(Declared(path, 8), &ASCII);
    FileDeclaration other(Declared(path, 8), &ASCII);
    ASSERT_EQ(Do(holder, op::kOpen, {kReadWriteDenyNone}), kOk);
    ASSERT_EQ(Do(other, op::kOpen, {kReadWriteDenyNone}), kOk);
    for (int k = 0; k < kMostHolds; ++k) ASSERT_EQ(Do(holder, op::kLock), kOk) << "lock " << k;
    EXPECT_EQ(Do(holder, op::kLock), kErrAccessDenied);
    EXPECT_EQ(Do(holder, op::kLockWait, {5}), kErrAccessDenied);  // at once: waiting cannot help
    holder.FillRecord("held");
    EXPECT_EQ(Do(holder, op::kAdd), kErrAccessDenied);  // the write's own hold would pass the limit
    EXPECT_EQ(+Block(holder)->lockCount, kMostHolds);
    EXPECT_EQ(Do(other, op::kLockWait, {0}), kErrLocked);  // still held
    for (int k = 0; k < kMostHolds - 1; ++k) ASSERT_EQ(Do(holder, op::kUnlock), kOk);
    EXPECT_EQ(Do(other, op::kLockWait, {0}), kErrLocked);
    ASSERT_EQ(Do(holder, op::kUnlock), kOk);
    EXPECT_EQ(Do(other, op::kLockWait, {0}), kOk);
    EXPECT_EQ(ReadFile(path), "");
}

// --- The first append to a file whose last line has no end of record ---------

// The bytes of a file that held before once "new" and "next" are appended
// to it through a FILE declared with driverString and opened in mode; the
// operations in between run after the appends, before the CLOSE. A statement
// that fails answers "(operation code: error)" instead.
std::string AfterAppendingNewAndNext(const std::string& path, const std::string& before,
                                     const std::string& driverString, int32_t mode,
                                     const std::vector<int32_t>& between = {}) {
    WriteFile(path, before);
    {
        FileDeclaration file(Declared(path, 8, driverString), &ASCII);
        auto failed = [](int32_t operation, int32_t error) {
            return "(operation " + std::to_string(operation) + ": " + std::to_string(error) + ")";
        };
        if (const int32_t error = Do(file, op::kOpen, {uint32_t(mode)}); error != kOk) return failed(op::kOpen, error);
        for (const char* text : {"new", "next"}) {
            file.FillRecord(text);
            if (const int32_t error = Do(file, op::kAdd); error != kOk) return failed(op::kAdd, error);
        }
        for (int32_t operation : between)
            if (const int32_t error = Do(file, operation); error != kOk) return failed(operation, error);
        if (const int32_t error = Do(file, op::kClose); error != kOk) return failed(op::kClose, error);
    }
    return ReadFile(path);
}

TEST(FirstAppend, EndsALastLineThatHasNoEndOfRecord) {
    struct Case {
        const char* name;
        std::string before;
        std::string driverString;
        std::string after;
    };
    const Case cases[] = {
        {"line without an end", "old", "", "old\r\nnew\r\nnext\r\n"},
        {"line with its end", "old\r\n", "", "old\r\nnew\r\nnext\r\n"},
        {"empty file", "", "", "new\r\nnext\r\n"},
        {"closing Ctrl-Z after a line without an end", "old\x1A", "", "old\r\nnew\r\nnext\r\n"},
        {"closing Ctrl-Z after a whole line", "old\r\n\x1A", "", "old\r\nnew\r\nnext\r\n"},
        {"Ctrl-Z alone", "\x1A", "", "new\r\nnext\r\n"},
        {"half an end of record", "old\r", "", "old\r\r\nnew\r\nnext\r\n"},
        {"one byte", "o", "", "o\r\nnew\r\nnext\r\n"},
        {"own end of record, missing", "old", "/ENDOFRECORD=1,10", "old\nnew\nnext\n"},
        {"own end of record, present", "old\n", "/ENDOFRECORD=1,10", "old\nnew\nnext\n"},
    };
    for (int32_t mode : kWritingModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            TempDir dir;
            EXPECT_EQ(AfterAppendingNewAndNext(dir.File("tail.txt"), c.before, c.driverString, mode, {op::kSet}),
                      c.after);
        }
    }
}

// The records a FILE reads from the file, trailing blanks dropped.
std::vector<std::string> RecordsOf(const std::string& path, const std::string& driverString) {
    FileDeclaration file(Declared(path, 8, driverString), &ASCII);
    std::vector<std::string> records;
    if (Do(file, op::kOpen, {kReadDenyWrite}) != kOk || Do(file, op::kSet) != kOk) return {"(no open)"};
    while (Do(file, op::kNext) == kOk) {
        std::string r = file.RecordText();
        records.push_back(r.substr(0, r.find_last_not_of(' ') + 1));
        if (records.size() > 20) break;
    }
    (void)Do(file, op::kClose);
    return records;
}

// The first append replaces the whole closing run of Ctrl-Zs (a file padded
// with them), and nothing before it; and it decides whether the last line is
// ended as the scanner reads that line, so that with an end of record whose
// bytes repeat the new records still read back as records of their own.
TEST(FirstAppend, ReplacesAClosingRunOfCtrlZsAndEndsTheLastLineAsTheScannerReadsIt) {
    struct Case {
        const char* name;
        std::string before;
        std::string driverString;
        std::string after;
        std::vector<std::string> records;
    };
    const std::string aa = "/ENDOFRECORD=2,97,97";
    const std::string crcrlf = "/ENDOFRECORD=3,13,13,10";
    const Case cases[] = {
        {"padded with three Ctrl-Zs", "old\r\n\x1A\x1A\x1A", "", "old\r\nnew\r\nnext\r\n", {"old", "new", "next"}},
        {"padded, last line without an end", "old\x1A\x1A", "", "old\r\nnew\r\nnext\r\n", {"old", "new", "next"}},
        {"only Ctrl-Zs", "\x1A\x1A\x1A\x1A", "", "new\r\nnext\r\n", {"new", "next"}},
        {"a Ctrl-Z inside the data stays", "old\r\n\x1Axy\x1A\x1A", "", "old\r\n\x1Axy\r\nnew\r\nnext\r\n",
         {"old"}},
        {"Ctrl-Z as data: the run stays", "old\r\n\x1A\x1A", "/CTRLZISEOF=OFF",
         "old\r\n\x1A\x1A\r\nnew\r\nnext\r\n", {"old", "\x1A\x1A", "new", "next"}},
        // x, then E at 1, then "a" without an end: written behind it, E would
        // be found one byte early (at the a), so only its last byte is added.
        {"repeating end of record, last line not ended", "xaaa", aa, "xaaaanewaanextaa", {"x", "", "new", "next"}},
        {"repeating end of record, ended", "xaa", aa, "xaanewaanextaa", {"x", "new", "next"}},
        {"repeating end of record, a run of four", "xaaaa", aa, "xaaaanewaanextaa", {"x", "", "new", "next"}},
        // Longer than the buffer: the look starts inside the file, where no
        // end of record can cross, and reads the same as from the start.
        {"repeating end of record, a long file", std::string(2000, 'b') + "aaaaa", aa,
         std::string(2000, 'b') + "aaaaaanewaanextaa", {"bbbbbbbb", "", "", "new", "next"}},
        {"CR CR LF, ended", "x\r\r\r\n", crcrlf, "x\r\r\r\nnew\r\r\nnext\r\r\n", {"x\r", "new", "next"}},
        {"CR CR LF, two CRs only", "x\r\r", crcrlf, "x\r\r\r\r\nnew\r\r\nnext\r\r\n", {"x\r\r", "new", "next"}},
    };
    for (int32_t mode : kWritingModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            TempDir dir;
            const std::string path = dir.File("tail.txt");
            EXPECT_EQ(AfterAppendingNewAndNext(path, c.before, c.driverString, mode), c.after);
            // Where Ctrl-Z ends the data, a reader stops at the one kept inside it.
            EXPECT_EQ(RecordsOf(path, c.driverString), c.records);
        }
    }
}

// A handle that may only write cannot read the file's last bytes: its
// appends go to the end as it stands, without looking, in every share mode
// and through every append operation.
TEST(FirstAppend, ThroughAWriteOnlyHandleAppendsWithoutLooking) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"ended last line", "old\r\n", "old\r\nnew\r\nnew\r\n"},
        {"empty file", "", "new\r\nnew\r\n"},
        // Nothing can be read, so nothing is judged: the line is joined, and
        // a closing Ctrl-Z stays in front of the new lines.
        {"last line without an end", "old", "oldnew\r\nnew\r\n"},
        {"closing Ctrl-Z", "old\r\n\x1A", "old\r\n\x1Anew\r\nnew\r\n"},
    };
    const int32_t appends[] = {op::kAdd, op::kAppend, op::kAddLength, op::kAppendLength};
    for (int32_t mode : {kWriteCompat, kWriteDenyAll, kWriteDenyWrite, kWriteDenyNone}) {
        for (int32_t append : appends) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode) + ", operation " +
                             std::to_string(append));
                TempDir dir;
                const std::string path = dir.File("log.txt");
                WriteFile(path, c.before);
                {
                    FileDeclaration file(Declared(path, 8), &ASCII);
                    ASSERT_EQ(Do(file, op::kOpen, {uint32_t(mode)}), kOk);
                    const std::vector<uint32_t> length =
                        append == op::kAddLength || append == op::kAppendLength ? std::vector<uint32_t>{8}
                                                                                : std::vector<uint32_t>{};
                    for (int k = 0; k < 2; ++k) {
                        file.FillRecord("new");
                        ASSERT_EQ(Do(file, append, length), kOk);
                    }
                    ASSERT_EQ(Do(file, op::kClose), kOk);
                }
                EXPECT_EQ(ReadFile(path), c.after);
            }
        }
    }
}

// An append of length 0 appends nothing, so it ends no line either; the
// next real append still ends the last line before its own.
TEST(FirstAppend, OfLengthZeroLeavesAnUnendedLineAsItIs) {
    struct Case {
        const char* name;
        std::string before;
        std::string afterEmpty;
        std::string afterNext;
    };
    const Case cases[] = {
        {"line without an end", "ab", "ab", "ab\r\nnew\r\n"},
        {"line with its end", "ab\r\n", "ab\r\n", "ab\r\nnew\r\n"},
        {"closing Ctrl-Z after a line without an end", "ab\x1A", "ab", "ab\r\nnew\r\n"},
        {"empty file", "", "", "new\r\n"},
    };
    for (int32_t mode : kWritingModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            TempDir dir;
            const std::string path = dir.File("tail.txt");
            WriteFile(path, c.before);
            FileDeclaration file(Declared(path, 8), &ASCII);
            ASSERT_EQ(Do(file, op::kOpen, {uint32_t(mode)}), kOk);
            file.FillRecord("new");
            ASSERT_EQ(Do(file, op::kAddLength, {0}), kOk);
            ASSERT_EQ(Do(file, op::kFlush), kOk);
            EXPECT_EQ(ReadHeldFile(path), c.afterEmpty);
            ASSERT_EQ(Do(file, op::kAdd), kOk);
            ASSERT_EQ(Do(file, op::kClose), kOk);
            EXPECT_EQ(ReadFile(path), c.afterNext);
        }
    }
}

TEST(FirstAppend, AnAppendAfterTheEndedLineReadsBackAsItsOwnRecord) {
    TempDir dir;
    const std::string path = dir.File("tail.txt");
    WriteFile(path, "old");
    FileDeclaration file(Declared(path, 8), &ASCII);
    ASSERT_EQ(Do(file, op::kOpen, {kReadWriteDenyNone}), kOk);
    file.FillRecord("new");
    ASSERT_EQ(Do(file, op::kAdd), kOk);
    EXPECT_EQ(Do(file, op::kPointer), kOk);
    EXPECT_EQ(Block(file)->currentOffset, 5u);  // the new line, behind the ended one
    ASSERT_EQ(Do(file, op::kSet), kOk);
    ASSERT_EQ(Do(file, op::kNext), kOk);
    EXPECT_EQ(file.RecordText(), "old     ");
    ASSERT_EQ(Do(file, op::kNext), kOk);
    EXPECT_EQ(file.RecordText(), "new     ");
    EXPECT_EQ(Do(file, op::kNext), kErrNoRecord);
}

}  // namespace
