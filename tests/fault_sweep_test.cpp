// Failing primitives: every call of every file primitive and of the heap, in
// turn, fails (with an error, a short transfer or a full disk) during whole
// scenarios run through ASCII on declared FILEs. For each fault point:
//  - the operation during which the fault fired, or the FLUSH or CLOSE that
//    follows it, answers an error;
//  - every record acknowledged (its write answered 0 and so did the FLUSH or
//    CLOSE after it) is in the file afterwards, and data the scenario did not
//    mean to change is still there;
//  - nothing crashes or leaks (the sanitizer build of this test sees leaks).
// The sweep counts the fault points it ran; the figure goes to the README.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "driver/operation_table.h"
#include "driver/registration.h"
#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "test_support.h"

using qk7::FaultKind;
using qk7::Primitive;
using testing_support::ReadFile;
using testing_support::SplitLines;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

constexpr int32_t kBuffered = 0x12;  // read/write, deny all
constexpr int32_t kShared = 0x42;    // read/write, deny none: unbuffered, region lock
constexpr int32_t kFaultCode = 29;   // a device error, as the host numbers it

// Every primitive a scenario can meet. A failing unlock or position query
// is included: it must not lose data either.
const Primitive kPrimitives[] = {
    Primitive::kOpen,     Primitive::kCreate, Primitive::kClose,  Primitive::kRead,  Primitive::kWrite,
    Primitive::kSeek,     Primitive::kGetPos, Primitive::kGetLen, Primitive::kTruncate, Primitive::kCommit,
    Primitive::kLock,     Primitive::kUnlock, Primitive::kDelete, Primitive::kHeap,
};

const char* Name(Primitive p) {
    static const char* const kNames[] = {"open", "create", "close", "read", "write", "seek", "getpos",
                                         "getlen", "truncate", "commit", "lock", "unlock", "delete", "heap"};
    return kNames[static_cast<int>(p)];
}

// One line of text: "<prefix> NN".
std::string LineText(const char* prefix, int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %03d", prefix, n);
    return text;
}

std::string Lines(const char* prefix, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += LineText(prefix, i) + "\r\n";
    return bytes;
}

// What one run of a scenario did: each operation's code and how many calls of
// the watched primitive had been made when it returned.
struct Done {
    int32_t operation;
    int32_t error;
    uint64_t calls;
};

class Run {
public:
    Run(qk7::FileDeclaration& file, Primitive watched) : file_(file), watched_(watched) {}
    int32_t Do(int32_t operation, const std::vector<uint32_t>& arguments = {},
               const std::vector<std::string>& texts = {}) {
        Vex$seterror(0);  // a success posts nothing: what is left is this operation's
        (void)file_.Send(operation, arguments, texts);  // the answer value is not needed
        qk7::ClearStringStack();
        const int32_t error = qk7::CurrentError();
        done_.push_back({operation, error, qk7::PrimitiveCount(watched_)});
        return error;
    }
    // The index of the FLUSH or CLOSE at or after index, or the last one.
    size_t Settles(size_t index) const {
        for (size_t i = index; i < done_.size(); ++i)
            if (done_[i].operation == op::kFlush || done_[i].operation == op::kClose) return i;
        return done_.empty() ? 0 : done_.size() - 1;
    }
    // True when the write at index was answered 0 and so was what settles it.
    bool Acknowledged(size_t index) const {
        return done_[index].error == 0 && done_[Settles(index)].error == 0;
    }
    size_t Last() const { return done_.size() - 1; }
    const std::vector<Done>& done() const { return done_; }
    qk7::FileDeclaration& file() { return file_; }

private:
    qk7::FileDeclaration& file_;
    Primitive watched_;
    std::vector<Done> done_;
};

// A scenario runs on a fresh directory and says what went wrong ("" for nothing).
struct Scenario {
    const char* name;
    int32_t mode;
    std::function<std::string(const TempDir&, Run&)> body;
};

qk7::FileSpec Declared(const std::string& path) {
    qk7::FileSpec fileSpec;
    fileSpec.name = path;
    fileSpec.recordLength = 16;
    return fileSpec;
}

std::string ReadToEnd(const TempDir& dir, Run& run, int32_t mode) {
    const int kLines = 120;  // several buffers of 512 and 1024 bytes
    const std::string before = ReadFile(dir.File("data.txt"));
    if (run.Do(op::kOpen, {uint32_t(mode)}) != 0) return "";
    (void)run.Do(op::kSet);
    int read = 0;
    for (; read <= kLines; ++read) {
        if (run.Do(op::kNext) != 0) break;
        std::string expected = LineText("line", read);
        expected.resize(16, ' ');
        if (run.file().RecordText() != expected) return "record " + std::to_string(read) + " read wrong";
    }
    const bool reachedEnd = read == kLines && run.done().back().error == kErrNoRecord;
    (void)run.Do(op::kClose);
    // A walk that ended early must have met an error other than the end.
    if (!reachedEnd && run.done()[run.Last() - 1].error == kErrNoRecord)
        return "the end of the file was reported after " + std::to_string(read) + " records";
    if (ReadFile(dir.File("data.txt")) != before) return "reading changed the file";
    return "";
}

std::string Append(const TempDir& dir, Run& run, int32_t mode) {
    const int kRecords = 90;
    const std::string path = dir.File("data.txt");
    if (run.Do(op::kOpen, {uint32_t(mode)}) != 0) return ReadFile(path) == Lines("line", 3) ? "" : "a failed OPEN changed the file";
    std::vector<size_t> adds;
    for (int i = 0; i < kRecords; ++i) {
        run.file().FillRecord(LineText("record", i));
        (void)run.Do(op::kAdd);
        adds.push_back(run.Last());
        if (i == kRecords / 2) (void)run.Do(op::kFlush);
    }
    (void)run.Do(op::kClose);
    const std::vector<std::string> lines = SplitLines(ReadFile(path));
    for (int i = 0; i < 3; ++i)
        if (lines.size() <= size_t(i) || lines[i] != LineText("line", i)) return "a line that was there is lost";
    size_t at = 3;
    for (int i = 0; i < kRecords; ++i) {
        if (!run.Acknowledged(adds[i])) continue;
        while (at < lines.size() && lines[at] != LineText("record", i)) ++at;
        if (at == lines.size()) return "acknowledged record " + std::to_string(i) + " is missing";
    }
    return "";
}

std::string Rewrite(const TempDir& dir, Run& run, int32_t mode) {
    const int kLines = 60;
    const std::string path = dir.File("data.txt");
    if (run.Do(op::kOpen, {uint32_t(mode)}) != 0) return "";
    (void)run.Do(op::kSet);
    std::vector<std::pair<int, size_t>> puts;
    for (int i = 0; i < kLines; ++i) {
        if (run.Do(op::kNext) != 0) break;
        run.file().FillRecord(LineText("LINE", i));
        (void)run.Do(op::kPut);
        puts.push_back({i, run.Last()});
    }
    (void)run.Do(op::kClose);
    const std::vector<std::string> lines = SplitLines(ReadFile(path));
    if (lines.size() != size_t(kLines)) return "the file has " + std::to_string(lines.size()) + " lines";
    for (const auto& [line, index] : puts)
        if (run.Acknowledged(index) && lines[line] != LineText("LINE", line))
            return "acknowledged rewrite of line " + std::to_string(line) + " is missing";
    return "";
}

std::string Empty(const TempDir& dir, Run& run, int32_t mode) {
    const std::string path = dir.File("data.txt");
    if (run.Do(op::kOpen, {uint32_t(mode)}) != 0) return "";
    const int32_t emptied = run.Do(op::kEmpty);
    const size_t emptyAt = run.Last();
    std::vector<size_t> adds;
    for (int i = 0; i < 20; ++i) {
        run.file().FillRecord(LineText("record", i));
        (void)run.Do(op::kAdd);
        adds.push_back(run.Last());
    }
    (void)run.Do(op::kClose);
    const std::string bytes = ReadFile(path);
    if (emptied == 0 && run.done()[run.Settles(emptyAt)].error == 0 && bytes.find("line") != std::string::npos)
        return "an acknowledged EMPTY left old lines";
    const std::vector<std::string> lines = SplitLines(bytes);
    size_t at = 0;
    for (int i = 0; i < 20; ++i) {
        if (!run.Acknowledged(adds[i])) continue;
        while (at < lines.size() && lines[at] != LineText("record", i)) ++at;
        if (at == lines.size()) return "acknowledged record " + std::to_string(i) + " is missing";
    }
    return "";
}

std::string Copy(const TempDir& dir, Run& run, int32_t) {
    const std::string source = ReadFile(dir.File("data.txt"));
    const std::string target = dir.File("copy.txt");
    const int32_t copied = run.Do(op::kCopy, {}, {target});
    if (ReadFile(dir.File("data.txt")) != source) return "COPY changed its source";
    if (copied == 0 && ReadFile(target) != source) return "an acknowledged COPY is not a copy";
    return "";
}

struct ScenarioCase {
    const char* name;
    int32_t mode;
    std::string (*body)(const TempDir&, Run&, int32_t);
    std::string contents;
};

const ScenarioCase kScenarios[] = {
    {"read to the end, buffered", kBuffered, &ReadToEnd, Lines("line", 120)},
    {"read to the end, shared", kShared, &ReadToEnd, Lines("line", 120)},
    {"append, buffered", kBuffered, &Append, Lines("line", 3)},
    {"append, shared", kShared, &Append, Lines("line", 3)},
    {"rewrite with PUT, buffered", kBuffered, &Rewrite, Lines("line", 60)},
    {"rewrite with PUT, shared", kShared, &Rewrite, Lines("line", 60)},
    {"EMPTY, buffered", kBuffered, &Empty, Lines("line", 20)},
    {"EMPTY, shared", kShared, &Empty, Lines("line", 20)},
    {"COPY", kBuffered, &Copy, Lines("line", 80)},
};

// The fault kinds that are failures. A short read is not one: the host
// reads fewer bytes than asked only at the end of the file, so a short read
// is the host saying that the file ends there.
bool Applies(Primitive primitive, FaultKind kind) {
    if (kind == FaultKind::kError) return true;
    return primitive == Primitive::kWrite;
}

// A failed unlock after a write is not the write's failure: the line is in
// the file, and an error would make the program write it again. The lock
// goes with the handle at CLOSE.
bool MustBeReported(Primitive primitive) { return primitive != Primitive::kUnlock; }

// Runs one scenario with the nth call of primitive failing as kind says (n 0:
// no fault); answers what went wrong and the calls of primitive it made.
std::string RunOnce(const ScenarioCase& scenario, Primitive primitive, uint64_t nth, FaultKind kind, uint64_t* calls) {
    TempDir dir;
    WriteFile(dir.File("data.txt"), scenario.contents);
    std::string problem;
    std::vector<Done> done;
    {
        qk7::FileDeclaration file(Declared(dir.File("data.txt")), &ASCII);
        Run run(file, primitive);
        qk7::ResetPrimitiveCounts();
        if (nth != 0) qk7::InjectFault(primitive, nth, kind, kFaultCode);
        problem = scenario.body(dir, run, scenario.mode);
        *calls = qk7::PrimitiveCount(primitive);
        done = run.done();
        qk7::ClearFaults();
        if (nth == 0 || !problem.empty() || *calls < nth || !MustBeReported(primitive)) return problem;
        // EMPTY's first write is the cut's write of no bytes: half of nothing
        // is all of it, so that short transfer is no failure.
        if (kind == FaultKind::kShort && scenario.body == &Empty && nth == 1) return problem;
        // The operation during which the nth call was made, and the FLUSH or
        // CLOSE after it: one of them must have answered an error.
        size_t met = 0;
        while (met < done.size() && done[met].calls < nth) ++met;
        if (met == done.size()) return "";  // made by the FILE's detach: nobody left to tell
        const size_t settles = run.Settles(met);
        bool reported = false;
        for (size_t i = met; i <= settles; ++i) reported = reported || done[i].error != 0;
        if (!reported) return "the failure was reported by no operation from the one that met it to the next FLUSH or CLOSE";
    }
    return problem;
}

TEST(FaultSweep, EveryFailureIsReportedAndNoAcknowledgedRecordIsLost) {
    uint64_t points = 0;
    std::vector<std::string> failures;
    for (const ScenarioCase& scenario : kScenarios) {
        for (Primitive primitive : kPrimitives) {
            uint64_t calls = 0;
            const std::string clean = RunOnce(scenario, primitive, 0, FaultKind::kError, &calls);
            ASSERT_EQ(clean, "") << scenario.name << " fails without a fault";
            for (FaultKind kind : {FaultKind::kError, FaultKind::kShort, FaultKind::kDiskFull}) {
                if (!Applies(primitive, kind)) continue;
                int failing = 0;  // the first few of each kind are shown
                for (uint64_t nth = 1; nth <= calls; ++nth) {
                    uint64_t made = 0;
                    const std::string problem = RunOnce(scenario, primitive, nth, kind, &made);
                    ++points;
                    if (!problem.empty() && ++failing <= 3)
                        failures.push_back(std::string(scenario.name) + ", " + Name(primitive) + " call " +
                                           std::to_string(nth) + " kind " + std::to_string(int(kind)) + ": " + problem);
                }
            }
        }
    }
    for (const std::string& f : failures) ADD_FAILURE() << f;
    std::printf("fault points swept: %llu, failing kinds shown: %zu\n", static_cast<unsigned long long>(points),
                failures.size());
    testing::Test::RecordProperty("fault_points", std::to_string(points));
    EXPECT_GT(points, 1000u) << "the scenarios reach too few primitive calls";
}

}  // namespace
