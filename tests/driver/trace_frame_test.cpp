// Tracing as the frame does it: the settings read once per block from the
// profile (WIN.INI on Windows), and every operation of a traced file written
// to its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <string>
#include <vector>

#include "driver/operation_table.h"
#include "call/registration.h"
#include "file/ascii_file.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/test_support.h"
#include "support/trace_profile_scope.h"
#include "support/open_modes.h"

namespace {

using namespace testing_support::open_modes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Runs the test inside dir, so that logs named relative to the working
// directory (the default "ASCII.LOG") land there and not in the source tree.
class WorkingDirectoryScope {
public:
    // The initializer saves the old directory before the body changes it. The error_code overload
    // keeps a failure from throwing, and ADD_FAILURE records it because a constructor cannot use
    // the ASSERT macros, which return from the function.
    explicit WorkingDirectoryScope(const TempDir& dir) : previous_(std::filesystem::current_path()) {
        std::error_code failed;
        std::filesystem::current_path(dir.path(), failed);
        if (failed) ADD_FAILURE() << "cannot enter " << dir.path();
    }
    // Going back must not throw from a destructor, hence the error_code again. Declare the scope
    // after its TempDir: destruction runs in reverse, so the process has left the directory before
    // the TempDir ends.
    ~WorkingDirectoryScope() {
        std::error_code failed;
        std::filesystem::current_path(previous_, failed);
        if (failed) ADD_FAILURE() << "cannot go back";
    }

private:
    std::filesystem::path previous_;
};

// Builds the declaration's data but does not create data.txt. Tests that read records write the
// file themselves; the settings tests send SET without one.
qk7::FileSpec SpecIn(const TempDir& dir, uint8_t attributes = 0, const std::string& driver = "") {
    qk7::FileSpec fileSpec;
    fileSpec.name = dir.File("data.txt");
    fileSpec.recordLength = 16;
    fileSpec.attributes = attributes;
    fileSpec.driverString = driver;
    return fileSpec;
}

// One profile and declaration with the settings the block must hold after its first operation.
struct SettingsCase {
    const char* what;
    std::string profile;  // the [QKASCII] section's lines
    uint8_t attributes;
    std::string driverString;
    uint8_t traceOn;
    std::string traceFile;  // expected name, "" for none allocated
    uint8_t details;
};

TEST(TraceSettings, AreReadFromTheProfileOnceAtAttach) {
    // Exactly the longest name kept. With "XYZ" appended the profile holds 263 characters, and the
    // expected name is again these 260.
    const std::string longName(260, 'L');
    // Profile is judged by its low byte, so 256 (0x100) counts as 0 and no log name is allocated,
    // just as with no section at all. The kDeclAttribute0 rows add a second condition: Details is
    // taken from the profile only if the driver string holds ALLOWDETAILS as a whole option, so
    // "/ALLOWDETAILSX" leaves it at 0.
    const SettingsCase cases[] = {
        {"no section", "", 0, "", 0, "", 0},
        {"profile 0", "Profile=0\nTraceFile=x.log\nDetails=3\n", 0, "", 0, "", 0},
        {"profile 256 keeps the low byte", "Profile=256\n", 0, "", 0, "", 0},
        {"default log", "Profile=1\n", 0, "", 1, "ASCII.LOG", 0},
        {"empty log name", "Profile=1\nTraceFile=\n", 0, "", 1, "ASCII.LOG", 0},
        {"named log", "Profile=1\nTraceFile=run.log\n", 0, "", 1, "run.log", 0},
        {"260 characters used whole", "Profile=1\nTraceFile=" + longName + "\n", 0, "", 1, longName, 0},
        {"longer names cut to 260", "Profile=1\nTraceFile=" + longName + "XYZ\n", 0, "", 1, longName, 0},
        {"details", "Profile=1\nDetails=2\n", 0, "", 1, "ASCII.LOG", 2},
        {"details need allowdetails with attribute 0", "Profile=1\nDetails=2\n", kDeclAttribute0, "/TAB=4", 1,
         "ASCII.LOG", 0},
        {"allowdetails in any case", "Profile=1\nDetails=2\n", kDeclAttribute0, "/tab=4/AllowDetails", 1,
         "ASCII.LOG", 2},
        // OPEN takes blanks between options; the details walk must as well.
        {"allowdetails followed by a blank", "Profile=1\nDetails=2\n", kDeclAttribute0, "/ALLOWDETAILS /TAB=4", 1,
         "ASCII.LOG", 2},
        {"allowdetails as the start of a longer word", "Profile=1\nDetails=2\n", kDeclAttribute0,
         "/ALLOWDETAILSX", 1, "ASCII.LOG", 0},
    };
    // Settings stay with a block once read, so each case needs its own declaration. At the end of
    // a pass the declaration goes first, while its profile and working directory are still in
    // place for the line its detach may log.
    for (const SettingsCase& c : cases) {
        TempDir dir;
        WorkingDirectoryScope inside(dir);
        // An empty case writes no section header either, which differs from a section that lacks
        // the keys.
        ProfileScope profile(dir, c.profile.empty() ? "" : "[QKASCII]\n" + c.profile);
        qk7::FileDeclaration file(SpecIn(dir, c.attributes, c.driverString), &ASCII);
        // The block is created by the first operation, not by the declaration; any operation would
        // do, and the answer of this SET does not matter here.
        file.Send(op::kSet);
        const AsciiFile* block = file.block()->driverState;
        // Fatal, since the lines below dereference block; it ends the whole test and not just this
        // case.
        ASSERT_NE(block, nullptr) << c.what;
        EXPECT_EQ(block->traceOn, c.traceOn) << c.what;
        EXPECT_EQ(block->traceDetails, c.details) << c.what;
        // "" stands for a null pointer and not for an empty name: with tracing off no name is
        // allocated.
        if (c.traceFile.empty())
            EXPECT_EQ(block->traceFileName, nullptr) << c.what;
        else
            EXPECT_EQ(std::string(block->traceFileName ? block->traceFileName : "(null)"), c.traceFile) << c.what;
    }
}

// The second SET still sees the old value because it reuses the block. CLOSE_DETACH releases that
// block, so the SET after it attaches again and reads Profile=1. No TraceFile is given, so the
// lines go to the default log in the working directory, which is why the test moves into dir.
TEST(TraceSettings, ProfileChangesReachAFileOnlyThroughANewBlock) {
    TempDir dir;
    WorkingDirectoryScope inside(dir);
    ProfileScope profile(dir, "[QKASCII]\nProfile=0\n");
    qk7::FileDeclaration file(SpecIn(dir), &ASCII);
    file.Send(op::kSet);
    profile.Rewrite("[QKASCII]\nProfile=1\n");
    file.Send(op::kSet);
    EXPECT_EQ(file.block()->driverState->traceOn, 0);
    file.Send(op::kCloseDetach, {0});
    file.Send(op::kSet);
    EXPECT_EQ(file.block()->driverState->traceOn, 1);
}

TEST(TraceFrame, EveryOperationOfATracedFileIsLoggedWithItsOutcome) {
    TempDir dir;
    const std::string log = dir.File("trace.log");
    ProfileScope profile(dir, "[QKASCII]\nProfile=1\nTraceFile=" + log + "\n");
    WriteFile(dir.File("data.txt"), "one\r\ntwo\r\n");
    {
        qk7::FileDeclaration file(SpecIn(dir), &ASCII);
        file.Send(op::kOpen, {kReadDenyWrite});
        file.Send(op::kSet);
        file.Send(op::kNext);
        file.Send(op::kNext);
        file.Send(op::kNext);  // 33
        file.Send(op::kClose);
        qk7::ClearStringStack();
    }
    const std::string text = ReadFile(log);
    // "CLOSE" would also be found inside "CLOSE_DETACH", so this search alone cannot show that
    // both were logged; the line count below does.
    for (const char* name : {"OPEN", "SET", "NEXT", "CLOSE", "CLOSE_DETACH"})
        EXPECT_NE(text.find(name), std::string::npos) << name << " missing from:\n" << text;
    EXPECT_NE(text.find("33"), std::string::npos) << text;
    EXPECT_NE(text.find("data.txt"), std::string::npos) << text;
    // OPEN, SET, three NEXTs, CLOSE and CLOSE_DETACH: 1 + 1 + 3 + 1 + 1 = 7 lines, the failed NEXT
    // included.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7) << text;
}

#if !defined(_WIN32)
// Processes tracing into one log at once, with trace lines and program lines
// (property 29442): every line arrives whole, none is lost or glued to
// another. They are forked; the Windows suite starts its own processes that
// append to one log (tests/win32/trace_append_windows_test.cpp).
TEST(TraceFrame, LinesOfProcessesSharingOneLogArriveWholeAndNoneIsLost) {
    TempDir dir;
    const std::string log = dir.File("trace.log");
    ProfileScope profile(dir, "[QKASCII]\nProfile=1\nTraceFile=" + log + "\n");
    constexpr int kProcesses = 6;
    constexpr int kLines = 150;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each process gets a data file of its own, so the log is the one file they compete for.
        WriteFile(dir.File("data" + std::to_string(p) + ".txt"), "one\r\n");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            qk7::FileSpec fileSpec = SpecIn(dir);
            fileSpec.name = dir.File("data" + std::to_string(p) + ".txt");
            qk7::FileDeclaration file(fileSpec, &ASCII);
            file.Send(op::kOpen, {kReadDenyNone});
            for (int n = 0; n < kLines; ++n)
                file.Send(op::kSetProp, {0}, {"29442", "process " + std::to_string(p) + " line " + std::to_string(n)});
            file.Send(op::kClose);
            qk7::ClearStringStack();
            // _exit runs no destructors. The child therefore logs no CLOSE_DETACH, which the trace
            // line count relies on, and it leaves the ends of its copies of profile and dir to the
            // parent.
            _exit(0);
        }
        children.push_back(child);
    }
    // Every child must have ended before the log is read, or lines still to come would count as
    // lost. WIFEXITED also turns a child killed by a signal into a failure.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = ReadFile(log);
    ASSERT_FALSE(text.empty());
    // The loop below stops at the last line end, so an unfinished tail would go unnoticed without
    // this check.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    std::map<std::string, int> programLines;
    int traceLines = 0;
    size_t from = 0;
    for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
        const std::string line = text.substr(from, end - from);
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        if (line.rfind("process ", 0) == 0) {
            ++programLines[line];
        } else {
            ++traceLines;
            // The size test comes before the compare because line.size() - 2 would wrap around on
            // a line shorter than two characters.
            EXPECT_TRUE(line.find("[ASCII] file") != std::string::npos && line.size() > 5 &&
                        line.compare(line.size() - 2, 2, " s") == 0)
                << "a trace line is torn or glued: " << line;
        }
    }
    EXPECT_EQ(programLines.size(), size_t(kProcesses * kLines)) << "program lines were lost or torn";
    for (const auto& [line, count] : programLines) EXPECT_EQ(count, 1) << line;
    // Each process: OPEN, the property writes, CLOSE (it ends without the detach).
    EXPECT_EQ(traceLines, kProcesses * (kLines + 2)) << "trace lines were lost";
}
#endif

// The log is opened once while a FILE traces: each traced operation costs one
// system call for its line, made before the operation answers, and the block
// keeps the same handle throughout. A new log name takes effect with the next
// operation; when tracing stops and when the declaration ends the log is
// closed.
TEST(TraceFrame, TheLogIsKeptOpenWhileAFileTraces) {
    TempDir dir;
    const std::string log = dir.File("trace.log");
    ProfileScope profile(dir, "[QKASCII]\nProfile=1\nTraceFile=" + log + "\n");
    WriteFile(dir.File("data.txt"), "one\r\ntwo\r\nthree\r\n");
    // Declared outside the block because the handle is tested once more after the declaration has
    // ended.
    uint32_t kept = 0;
    {
        qk7::FileDeclaration file(SpecIn(dir), &ASCII);
        file.Send(op::kOpen, {kReadDenyWrite});
        file.Send(op::kSet);
        // The handle is read by viewing the driver's block as a Drv_FCB, so the two types must
        // agree in layout up to traceHandle.
        kept = reinterpret_cast<Drv_FCB*>(file.block()->driverState)->traceHandle;
        ASSERT_NE(kept, 0u) << "the host keeps no log open";
        const std::string before = ReadFile(log);
        // The counts start after OPEN and SET, so the opening of the log is not among them. They
        // are not reset between steps, which is why writes is a running total.
        qk7::ResetPrimitiveCounts();
        // Three records feed three good NEXTs, and the fourth finds none. FLUSH stands between
        // them without moving the position; its single write is its own trace line.
        const struct {
            int32_t operation;
            const char* shows;
        } steps[] = {{op::kNext, "NEXT: ok"}, {op::kNext, "NEXT: ok"}, {op::kFlush, "FLUSH: ok"},
                     {op::kNext, "NEXT: ok"}, {op::kNext, "NEXT: error 33"}};
        std::string seen = before;
        uint64_t writes = 0;
        for (const auto& step : steps) {
            file.Send(step.operation);
            EXPECT_EQ(qk7::SystemCallCount(qk7::SystemCall::kWrite), ++writes) << "one write for each line: " << step.shows;
            const std::string now = ReadFile(log);
            // Fatal, because the substr below needs a log that has grown.
            ASSERT_GT(now.size(), seen.size()) << "the line of " << step.shows << " is not in the log when it answers";
            const std::string added = now.substr(seen.size());
            EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
            EXPECT_NE(added.find(step.shows), std::string::npos) << added;
            seen = now;
        }
        EXPECT_EQ(qk7::SystemCallCount(qk7::SystemCall::kOpen), 0u) << "the log was opened for a line";
        EXPECT_EQ(qk7::SystemCallCount(qk7::SystemCall::kClose), 0u) << "the log was closed after a line";
        EXPECT_EQ(reinterpret_cast<Drv_FCB*>(file.block()->driverState)->traceHandle, kept);

        const std::string other = dir.File("other.log");
        file.Send(op::kNext);  // 33 again
        file.Send(op::kSetProp, {0}, {"29443", other});  // the driver closes the old log
        const std::string old = ReadFile(log);
        size_t ends = 0;
        // Two are expected: the last of the steps and the NEXT sent just before the name changed.
        // The second would be missing if closing the log dropped the line before it.
        for (size_t at = old.find("error 33"); at != std::string::npos; at = old.find("error 33", at + 1)) ++ends;
        EXPECT_EQ(ends, 2u) << "a line was lost when the log was closed:\n" << old;
        file.Send(op::kSet);
        file.Send(op::kFlush);
        EXPECT_NE(ReadFile(other).find("SET"), std::string::npos) << "the new log got no line";
        const uint32_t second = reinterpret_cast<Drv_FCB*>(file.block()->driverState)->traceHandle;
        EXPECT_NE(second, 0u);
        EXPECT_NE(second, kept);
        file.Send(op::kSetProp, {0}, {"29443", ""});  // tracing off
        file.Send(op::kClose);
        // Closing the handle here is a probe: an invalid-handle answer means it was closed
        // already. It is made before another log is opened, so the number cannot yet belong to a
        // newer one.
        EXPECT_EQ(__OsCloseFile(second), kErrInvalidHandle) << "the log stayed open after tracing stopped";
        file.Send(op::kSetProp, {0}, {"29443", log});  // and on again, for the end below
        file.Send(op::kOpen, {kReadDenyWrite});
        kept = reinterpret_cast<Drv_FCB*>(file.block()->driverState)->traceHandle;
        ASSERT_NE(kept, 0u);
        // The detach ends the block but not the declaration, and the log's handle stays with the
        // latter. The profile still names the same log, so the new block finds the same handle.
        file.Send(op::kCloseDetach, {0});
        file.Send(op::kSet);  // a new block gets the kept log again
        EXPECT_EQ(reinterpret_cast<Drv_FCB*>(file.block()->driverState)->traceHandle, kept);
        qk7::ClearStringStack();
    }
    EXPECT_EQ(__OsCloseFile(kept), kErrInvalidHandle) << "the log outlived its declaration";
}

TEST(TraceFrame, NothingIsTracedWhenOffOrWhenTheCallAsksNotTo) {
    TempDir dir;
    const std::string log = dir.File("trace.log");
    {
        ProfileScope profile(dir, "[QKASCII]\nProfile=0\nTraceFile=" + log + "\n");
        qk7::FileDeclaration file(SpecIn(dir), &ASCII);
        // Attaches the block before recording starts, so that the recorded calls are those of one
        // ordinary operation.
        file.Send(op::kSet);
        qk7::ClearRecordedHostCalls();
        qk7::RecordHostCalls(true);
        file.Send(op::kSet);
        qk7::RecordHostCalls(false);
        const auto calls = qk7::RecordedHostCalls();
        // Tracing off costs no clock reading and no trace call.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "_clock"), 0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "_drv_TraceOp"), 0);
    }
    // Checked after the declaration has ended, so its CLOSE_DETACH left no log either.
    EXPECT_FALSE(testing_support::FileExists(log));
    {
        ProfileScope profile(dir, "[QKASCII]\nProfile=1\nTraceFile=" + log + "\n");
        qk7::FileDeclaration file(SpecIn(dir), &ASCII);
        // Set before the first operation, so even the SET that attaches the block goes unlogged
        // although the profile turns tracing on.
        file.block()->driverFlags |= kFileNoTrace;
        file.Send(op::kSet);
        // Cleared before the declaration ends, so that its CLOSE_DETACH is traced again. The cast
        // brings the int that ~ yields back to the width of the flags.
        file.block()->driverFlags &= uint8_t(~kFileNoTrace);
    }
    // Only the CLOSE_DETACH of the declaration's end is traced.
    const std::string text = ReadFile(log);
    EXPECT_EQ(text.find("SET"), std::string::npos) << text;
}

TEST(TraceFrame, TheFirstOperationIsTimedWithoutTheAttach) {
    TempDir dir;
    ProfileScope profile(dir, "[QKASCII]\nProfile=1\nTraceFile=" + dir.File("t.log") + "\n");
    qk7::FileDeclaration file(SpecIn(dir), &ASCII);
    qk7::ClearRecordedHostCalls();
    qk7::RecordHostCalls(true);
    file.Send(op::kSet);
    qk7::RecordHostCalls(false);
    const auto calls = qk7::RecordedHostCalls();
    const auto firstClock = std::find(calls.begin(), calls.end(), "_clock");
    const auto activate = std::find(calls.begin(), calls.end(), "Vex$activate_drv");
    ASSERT_NE(firstClock, calls.end());
    ASSERT_NE(activate, calls.end());
    // A first clock reading before the activation would charge the attach to the operation's time.
    EXPECT_GT(firstClock - calls.begin(), activate - calls.begin());
#if !defined(_WIN32)  // on Windows KERNEL32 answers the profile, not the host
    const auto lastSetting = std::find(calls.rbegin(), calls.rend(), "GetProfileStringA");
    ASSERT_NE(lastSetting, calls.rend());
    // Turns the reverse iterator into a forward index. With five calls and the last setting read
    // at index 3, rend() - lastSetting is 4, and 4 - 1 gives 3. The clock must come after that
    // read, not merely after the activation began.
    EXPECT_GT(firstClock - calls.begin(), (calls.rend() - lastSetting) - 1);
#endif
    // The attach adds no trace line of its own: one SET, one trace call.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "_drv_TraceOp"), 1);
}

}  // namespace
