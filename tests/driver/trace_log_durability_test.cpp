// The trace log is read most after a program crashed or hung: every line is
// in the log when its operation answers, in the order the operations ran
// across all FILEs of the process, stays there when the process is killed or
// aborts right after, and a full device leaves only whole lines.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/operation_table.h"
#include "call/registration.h"
#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/small_disk.h"
#include "support/test_support.h"
#include "support/trace_profile_scope.h"
#include "support/open_modes.h"

namespace {

using namespace testing_support::open_modes;
using testing_support::ReadFile;
using testing_support::SmallDisk;
using testing_support::SplitLines;
using testing_support::TempDir;
using testing_support::WriteFile;

qk7::FileSpec Declared(const std::string& path) {
    qk7::FileSpec fileSpec;
    fileSpec.name = path;
    fileSpec.recordLength = 16;
    return fileSpec;
}

std::string Numbered(const char* stem, int count) {
    std::string text;
    for (int n = 0; n < count; ++n) text += stem + std::to_string(n) + "\r\n";
    return text;
}

// What a trace line says, without its time: `file "NAME" OPERATION: outcome`.
std::string WhatOf(const std::string& line) {
    const size_t file = line.find("] file ");
    const size_t took = line.rfind(", ");
    if (file == std::string::npos || took == std::string::npos || took < file) return "(not a trace line) " + line;
    return line.substr(file + 2, took - file - 2);
}

// A whole trace line: time, driver, file, operation, outcome and duration.
bool IsWholeTraceLine(const std::string& line) {
    return line.size() > 30 && line.find(" [ASCII] file \"") != std::string::npos &&
           line.compare(line.size() - 2, 2, " s") == 0;
}

// A program that alternates NEXT on one FILE and ADD on another (a copy):
// the log shows them alternating, each line there as soon as its operation
// answers.
TEST(TraceLogOrder, OperationsOnTwoFilesAreLoggedInTheOrderTheyRan) {
    TempDir dir;
    const std::string log = dir.File("trace.log");
    ProfileScope profile(dir, "[QKASCII]\nProfile=1\nTraceFile=" + log + "\n");
    constexpr int kRecords = 40;
    const std::string source = dir.File("source.txt");
    const std::string target = dir.File("target.txt");
    WriteFile(source, Numbered("line ", kRecords));
    WriteFile(target, "");
    std::vector<std::string> expected;
    {
        qk7::FileDeclaration from(Declared(source), &ASCII);
        qk7::FileDeclaration to(Declared(target), &ASCII);
        auto send = [&](qk7::FileDeclaration& file, int32_t operation, const std::vector<uint32_t>& arguments,
                        const std::string& what) {
            file.Send(operation, arguments);
            qk7::ClearStringStack();
            expected.push_back(what);
            const std::vector<std::string> lines = SplitLines(ReadFile(log));
            ASSERT_EQ(lines.size(), expected.size()) << what << " has no line in the log when it answers";
            EXPECT_EQ(WhatOf(lines.back()), what);
        };
        const std::string src = "file \"" + source + "\" ";
        const std::string dst = "file \"" + target + "\" ";
        send(from, op::kOpen, {kReadDenyWrite}, src + "OPEN: ok");
        send(to, op::kOpen, {kReadWriteDenyAll}, dst + "OPEN: ok");
        send(from, op::kSet, {}, src + "SET: ok");
        for (int n = 0; n < kRecords; ++n) {
            send(from, op::kNext, {}, src + "NEXT: ok");
            std::memcpy(to.record(), from.record(), to.recordLength());
            send(to, op::kAdd, {}, dst + "ADD: ok");
        }
        send(to, op::kClose, {}, dst + "CLOSE: ok");
        send(from, op::kClose, {}, src + "CLOSE: ok");
    }
    EXPECT_EQ(ReadFile(target), Numbered("line ", kRecords)) << "the copy itself went wrong";
    std::vector<std::string> logged;
    for (const std::string& line : SplitLines(ReadFile(log))) logged.push_back(WhatOf(line));
    // The two declarations' ends detach their blocks (CLOSE_DETACH) last.
    ASSERT_EQ(logged.size(), expected.size() + 2);
    logged.resize(expected.size());
    EXPECT_EQ(logged, expected);
}

enum class Death { kAbort, kKill, kTerminate };

// In a child: traces a few operations and a line of its own (property 29442)
// into log and dies the given way right after the last operation answers.
[[noreturn]] void TraceThenDie(const std::string& data, Death death) {
    qk7::FileDeclaration file(Declared(data), &ASCII);
    file.Send(op::kOpen, {kReadDenyWrite});
    file.Send(op::kSet);
    file.Send(op::kNext);
    file.Send(op::kSetProp, {0}, {"29442", "my last words"});
    file.Send(op::kNext);
    switch (death) {
        case Death::kAbort: std::abort();
        case Death::kKill: ::kill(::getpid(), SIGKILL); break;
        case Death::kTerminate: ::kill(::getpid(), SIGTERM); break;
    }
    _exit(99);  // not reached: each death is the default action of its signal
}

TEST(TraceLogCrash, AProcessKilledRightAfterAnOperationLeavesEveryLine) {
    const struct {
        Death death;
        int signal;
        const char* what;
    } cases[] = {
        {Death::kAbort, SIGABRT, "abort()"},
        {Death::kKill, SIGKILL, "SIGKILL"},
        {Death::kTerminate, SIGTERM, "SIGTERM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string log = dir.File("trace.log");
        ProfileScope profile(dir, "[QKASCII]\nProfile=1\nTraceFile=" + log + "\n");
        const std::string data = dir.File("data.txt");
        WriteFile(data, Numbered("record ", 5));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) TraceThenDie(data, c.death);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended otherwise: " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        const std::vector<std::string> lines = SplitLines(ReadFile(log));
        const std::string file = "file \"" + data + "\" ";
        const std::vector<std::string> expected = {file + "OPEN: ok", file + "SET: ok", file + "NEXT: ok",
                                                   "my last words", file + "SETPROP: ok", file + "NEXT: ok"};
        std::vector<std::string> logged;
        for (const std::string& line : lines) logged.push_back(line == "my last words" ? line : WhatOf(line));
        EXPECT_EQ(logged, expected);
    }
}

// Every line of a log that ends in line feeds is a whole trace line.
void ExpectOnlyWholeTraceLines(const std::string& bytes) {
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the log ends in a piece of a line";
    for (const std::string& line : SplitLines(bytes)) EXPECT_TRUE(IsWholeTraceLine(line)) << "a cut line: " << line;
}

// Reads through a traced FILE: nothing is written but the log's lines.
void TraceReads(const std::string& data, int rounds) {
    qk7::FileDeclaration file(Declared(data), &ASCII);
    file.Send(op::kOpen, {kReadDenyWrite});
    for (int n = 0; n < rounds; ++n) {
        file.Send(op::kSet);
        file.Send(op::kNext);
    }
    file.Send(op::kClose);
    qk7::ClearStringStack();
}

// The device fills up in the middle of a line's write: the log is cut back
// behind the last whole line, and the lines after it find no room or fit
// whole.
TEST(TraceLogFullDisk, WriteFaultsLeaveOnlyWholeLines) {
    const struct {
        const char* what;
        qk7::SystemFault kind;
        int err;
        bool sticky;
    } faults[] = {
        {"one short write", qk7::SystemFault::kShort, 0, false},
        {"the device full from then on", qk7::SystemFault::kFull, ENOSPC, true},
    };
    for (const auto& fault : faults) {
        for (uint64_t nth : {1u, 2u, 7u}) {
            SCOPED_TRACE(std::string(fault.what) + " at write " + std::to_string(nth));
            TempDir dir;
            const std::string log = dir.File("trace.log");
            ProfileScope profile(dir, "[QKASCII]\nProfile=1\nTraceFile=" + log + "\n");
            const std::string data = dir.File("data.txt");
            WriteFile(data, Numbered("record ", 3));
            qk7::InjectSystemFault(qk7::SystemCall::kWrite, nth, fault.kind, fault.err, fault.sticky);
            TraceReads(data, 5);
            qk7::ClearFaults();
            const std::string bytes = ReadFile(log);
            // OPEN, five SET and NEXT, CLOSE, CLOSE_DETACH: 13 operations. A
            // device full from the nth write on keeps the lines before it; a
            // single short write loses only its own line.
            const size_t expected = fault.sticky ? size_t(nth - 1) : 12u;
            EXPECT_EQ(SplitLines(bytes).size(), expected);
            if (expected == 0)
                EXPECT_EQ(bytes, "");
            else
                ExpectOnlyWholeTraceLines(bytes);
        }
    }
}


TEST(TraceLogFullDisk, ALogOnASmallTmpfsKeepsOnlyWholeLines) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir dir;
    SmallDisk disk(dir.File("disk"));
    ASSERT_TRUE(disk.mounted()) << "mount of an 8 KiB tmpfs failed: " << disk.error();
    const std::string log = dir.File("disk/trace.log");
    ProfileScope profile(dir, "[QKASCII]\nProfile=1\nTraceFile=" + log + "\n");
    const std::string data = dir.File("data.txt");
    WriteFile(data, Numbered("record ", 3));
    TraceReads(data, 200);  // 402 lines of about 90 bytes: far more than 8 KiB
    const std::string bytes = ReadFile(log);
    EXPECT_LT(SplitLines(bytes).size(), 402u) << "the device cannot have held every line";
    EXPECT_GT(bytes.size(), 4096u) << "the device filled up early";
    ExpectOnlyWholeTraceLines(bytes);
}

}  // namespace
