// Many processes on one file and many threads on many files, all through
// ASCII on declared FILEs:
//  - processes appending to one shared file (deny none, 0x42) at the same
//    time, half of them inside LOCK and UNLOCK and half with plain ADDs that
//    are tried again when the lock is held: every line arrives whole, none
//    lost or doubled;
//  - share modes between processes: a deny-write or deny-all opener keeps the
//    others out, and lets in what it does not deny;
//  - threads each working on a FILE of their own give exactly what one thread
//    gives alone. CI runs this part under valgrind's helgrind as well.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/operation_table.h"
#include "call/registration.h"
#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "support/test_support.h"
#include "support/declared_file.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;
using testing_support::ReadFile;
using testing_support::SplitLines;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::Declared;
using testing_support::Do;

namespace {

#if !defined(_WIN32)
// Processes by fork: Windows' share modes between processes are shown by
// tests/win32/process_share_test.cpp with a helper program.
// Waits for a child; true when it ended with status 0.
bool ChildSucceeded(pid_t child) {
    int status = 0;
    const bool ended = waitpid(child, &status, 0) == child && WIFEXITED(status);
    if (ended && WEXITSTATUS(status) != 0) std::printf("child %d ended with %d\n", int(child), WEXITSTATUS(status));
    return ended && WEXITSTATUS(status) == 0;
}

TEST(Processes, AppendingToOneSharedFileLosesAndDoublesNothing) {
    constexpr int kProcesses = 8;
    constexpr int kRecords = 500;
    TempDir dir;
    const std::string path = dir.File("shared.txt");
    WriteFile(path, "");
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int32_t failure = 0;  // the first error met, the child's exit status
            {
                qk7::FileDeclaration file(Declared(path, 24), &ASCII);
                failure = Do(file, op::kOpen, {kReadWriteDenyNone});
                for (int i = 0; i < kRecords && failure == 0; ++i) {
                    char text[32];
                    std::snprintf(text, sizeof text, "process %02d record %04d", p, i);
                    file.FillRecord(text);
                    if (p % 2 == 0) {
                        // The program holds the region lock around its write.
                        failure = Do(file, op::kLock);
                        if (failure == 0) failure = Do(file, op::kAdd);
                        if (failure == 0) failure = Do(file, op::kUnlock);
                    } else {
                        // A plain ADD takes the lock for itself and answers 5
                        // at once while another holds it; it is tried again.
                        for (int tries = 0; tries < 1000000; ++tries) {
                            failure = Do(file, op::kAdd);
                            if (failure != kErrAccessDenied) break;
                            if (tries % 64 == 63) usleep(100);
                        }
                    }
                }
                if (failure == 0) failure = Do(file, op::kClose);
            }
            _exit(failure == 0 ? 0 : failure < 255 ? failure : 255);
        }
        children.push_back(child);
    }
    for (pid_t child : children) EXPECT_TRUE(ChildSucceeded(child));

    std::map<int, int> nextOf;  // each process's records arrive in its own order
    std::set<std::string> seen;
    const std::vector<std::string> lines = SplitLines(ReadFile(path));
    for (const std::string& line : lines) {
        int p = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "process %d record %d", &p, &i), 2) << "a torn line: " << line;
        char whole[32];
        std::snprintf(whole, sizeof whole, "process %02d record %04d", p, i);
        ASSERT_EQ(line, whole) << "a line mixed with another";
        EXPECT_TRUE(seen.insert(line).second) << "doubled: " << line;
        EXPECT_EQ(i, nextOf[p]) << "out of order or lost before: " << line;
        nextOf[p] = i + 1;
    }
    EXPECT_EQ(lines.size(), size_t(kProcesses * kRecords));
    std::printf("%d processes appended %zu lines, all whole, none lost or doubled\n", kProcesses, lines.size());
}

struct ShareCase {
    const char* name;
    int32_t holder;  // mode of the FILE that is open first
    int32_t other;   // mode another process then asks for
    bool admitted;
};

class ShareModes : public testing::TestWithParam<ShareCase> {};

TEST_P(ShareModes, HoldAcrossProcesses) {
    const ShareCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("held.txt");
    WriteFile(path, "one\r\ntwo\r\n");
    qk7::FileDeclaration holder(Declared(path, 24), &ASCII);
    ASSERT_EQ(Do(holder, op::kOpen, {uint32_t(c.holder)}), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int32_t opened = 0;
        {
            qk7::FileDeclaration other(Declared(path, 24), &ASCII);
            opened = Do(other, op::kOpen, {uint32_t(c.other)});
            if (opened == 0) (void)Do(other, op::kClose);  // the answer that matters is the open's
        }
        _exit(opened == 0 ? 0 : 1);
    }
    EXPECT_EQ(ChildSucceeded(child), c.admitted);
    EXPECT_EQ(Do(holder, op::kClose), 0);
    // Once the holder is gone, everyone is admitted.
    const pid_t after = fork();
    ASSERT_GE(after, 0);
    if (after == 0) {
        int32_t opened = 0;
        {
            qk7::FileDeclaration other(Declared(path, 24), &ASCII);
            opened = Do(other, op::kOpen, {uint32_t(c.other)});
        }
        _exit(opened == 0 ? 0 : 1);
    }
    EXPECT_TRUE(ChildSucceeded(after));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ShareModes,
    testing::Values(ShareCase{"DenyWriteRefusesAWriter", kReadWriteDenyWrite, kReadWriteDenyNone, false},
                    ShareCase{"DenyWriteRefusesAReadWriteDenyWriter", kReadWriteDenyWrite, kWriteDenyWrite, false},
                    ShareCase{"DenyWriteAdmitsAReader", kReadDenyWrite, kReadDenyNone, true},
                    ShareCase{"DenyAllRefusesAReader", kReadWriteDenyAll, kReadDenyNone, false},
                    ShareCase{"DenyAllRefusesAWriter", kReadWriteDenyAll, kReadWriteDenyNone, false},
                    ShareCase{"DenyNoneAdmitsAWriter", kReadWriteDenyNone, kReadWriteDenyNone, true},
                    ShareCase{"AWriterRefusesADenyWriter", kReadWriteDenyNone, kReadDenyWrite, false}),
    [](const testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });
#endif

// One thread's work on a FILE of its own: options, appends in both modes,
// reads, positions and a property; answers a transcript of everything seen.
std::string Workload(const std::string& path, int32_t mode) {
    std::string transcript;
    auto note = [&](const std::string& what) { transcript += what + "\n"; };
    WriteFile(path, "");
    qk7::FileDeclaration file(Declared(path, 24), &ASCII);
    note("open " + std::to_string(Do(file, op::kOpen, {uint32_t(mode)})));
    (void)file.Send(op::kSend, {}, {"TAB=4"});
    note("send " + qk7::PopResult());
    qk7::ClearStringStack();
    for (int i = 0; i < 300; ++i) {
        file.FillRecord("line " + std::to_string(i) + (i % 7 == 0 ? "\tafter a tab" : ""));
        note("add " + std::to_string(Do(file, op::kAdd)));
    }
    note("close " + std::to_string(Do(file, op::kClose)));
    note("open " + std::to_string(Do(file, op::kOpen, {uint32_t(mode)})));
    (void)Do(file, op::kSet);
    std::string position;
    for (int i = 0; i < 301; ++i) {
        const int32_t next = Do(file, op::kNext);
        note("next " + std::to_string(next) + " " + file.RecordText());
        if (i == 150) {
            (void)file.Send(op::kPosition);
            position = qk7::PopResult();
            qk7::ClearStringStack();
        }
    }
    note("reget " + std::to_string(Do(file, op::kReget, {}, {position})) + " " + file.RecordText());
    (void)file.Send(op::kGetProp, {0}, {"29511"});
    note("size " + qk7::PopResult());
    qk7::ClearStringStack();
    note("close " + std::to_string(Do(file, op::kClose)));
    note("disk " + std::to_string(ReadFile(path).size()));
    return transcript;
}

TEST(Threads, EachOnItsOwnFileGivesWhatOneThreadGives) {
    constexpr int kThreads = 6;
    TempDir dir;
    const int32_t modes[] = {kReadWriteDenyAll, kReadWriteDenyNone};
    std::string alone[2];
    for (int m = 0; m < 2; ++m) alone[m] = Workload(dir.File("alone" + std::to_string(m) + ".txt"), modes[m]);
    ASSERT_NE(alone[0].find("next 33"), std::string::npos) << "the workload reads to the end:\n" << alone[0].substr(0, 600);

    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { results[t] = Workload(dir.File("thread" + std::to_string(t) + ".txt"), modes[t % 2]); });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], alone[t % 2]) << "thread " << t;
    std::printf("%d threads, each on its own FILE, gave the one-thread transcripts\n", kThreads);
}

}  // namespace
