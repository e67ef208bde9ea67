// Failing primitives and failing system calls: every call of every file
// primitive and of the heap, and every system call beneath the primitives, in
// turn, fails (with an error, a short transfer or a full disk) during whole
// scenarios run through ASCII on declared FILEs. For each fault point:
//  - the operation during which the fault fired, or the FLUSH or CLOSE that
//    follows it, answers an error;
//  - every record acknowledged (its write answered 0 and so did the FLUSH or
//    CLOSE after it) is in the file afterwards, and data the scenario did not
//    mean to change is still there;
//  - a fault that the runtime absorbs (an interrupted call tried again, a
//    short write completed by the next call) changes nothing at all: every
//    operation answers as without it and the files end up the same;
//  - nothing crashes or leaks (the sanitizer build of this test sees leaks).
// The sweep counts the fault points it ran; the figures go to
// docs/hardening.md. The Windows suite runs it too, under wine, without the
// failures that Windows' calls cannot meet (see SystemCallInjections).
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "driver/operation_table.h"
#include "call/registration.h"
#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/test_support.h"
#include "support/declared_file.h"
#include "support/open_modes.h"

using qk7::FaultKind;
using qk7::Primitive;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::SplitLines;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::Declared;

namespace {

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

// How many calls the fault being swept has seen: of one primitive, or of one
// kind of system call.
using namespace testing_support::open_modes;
using CallCounter = std::function<uint64_t()>;

class Run {
public:
    Run(qk7::FileDeclaration& file, CallCounter calls) : file_(file), calls_(std::move(calls)) {}
    int32_t Do(int32_t operation, const std::vector<uint32_t>& arguments = {},
               const std::vector<std::string>& texts = {}) {
        Vex$seterror(0);  // a success posts nothing: what is left is this operation's
        (void)file_.Send(operation, arguments, texts);  // the answer value is not needed
        qk7::ClearStringStack();
        const int32_t error = qk7::CurrentError();
        done_.push_back({operation, error, calls_()});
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
    CallCounter calls_;
    std::vector<Done> done_;
};

// "" when bytes are the lines kept followed by records made by Record (each
// whole, ended by CR LF) with numbers in increasing order: what a file may
// hold after appends that failed part of the way.
std::string WholeLinesInOrder(const std::string& bytes, const std::vector<std::string>& kept,
                              const std::function<std::string(int)>& record, int records) {
    if (!bytes.empty() && bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
        return "the file ends in a line without end of record";
    const std::vector<std::string> lines = SplitLines(bytes);
    for (size_t i = 0; i < kept.size(); ++i)
        if (lines.size() <= i || lines[i] != kept[i]) return "a line that was there is lost";
    int next = 0;
    for (size_t at = kept.size(); at < lines.size(); ++at) {
        while (next < records && lines[at] != record(next)) ++next;
        if (next == records) return "line " + std::to_string(at) + " is not a whole record in order: \"" + lines[at] + "\"";
        ++next;
    }
    return "";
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

// Appends records made by Record, with a FLUSH halfway; every acknowledged
// record must be in the file, and the file must hold whole lines only.
std::string AppendRecords(const TempDir& dir, Run& run, int32_t mode, int records,
                          const std::function<std::string(int)>& record) {
    const std::string path = dir.File("data.txt");
    const std::vector<std::string> kept = SplitLines(ReadFile(path));
    if (run.Do(op::kOpen, {uint32_t(mode)}) != 0) return SplitLines(ReadFile(path)) == kept ? "" : "a failed OPEN changed the file";
    std::vector<size_t> adds;
    for (int i = 0; i < records; ++i) {
        run.file().FillRecord(record(i));
        (void)run.Do(op::kAdd);
        adds.push_back(run.Last());
        if (i == records / 2) (void)run.Do(op::kFlush);
    }
    (void)run.Do(op::kClose);
    const std::string bytes = ReadFile(path);
    const std::string torn = WholeLinesInOrder(bytes, kept, record, records);
    if (!torn.empty()) return torn;
    const std::vector<std::string> lines = SplitLines(bytes);
    size_t at = kept.size();
    for (int i = 0; i < records; ++i) {
        if (!run.Acknowledged(adds[i])) continue;
        while (at < lines.size() && lines[at] != record(i)) ++at;
        if (at == lines.size()) return "acknowledged record " + std::to_string(i) + " is missing";
    }
    return "";
}

std::string Append(const TempDir& dir, Run& run, int32_t mode) {
    return AppendRecords(dir, run, mode, 90, [](int i) { return LineText("record", i); });
}

// 69-character records: the buffer fills and is written many times over, so a
// disk that fills up meets writes in the middle of lines.
std::string LongRecord(int i) { return LineText("record", i) + std::string(59, 'x'); }

std::string AppendLong(const TempDir& dir, Run& run, int32_t mode) {
    return AppendRecords(dir, run, mode, 200, &LongRecord);
}

// More than a write-behind block of 64 KiB between two FLUSHes, so that a
// deny-all FILE meets its block's write inside an ADD as well.
std::string AppendPastABlock(const TempDir& dir, Run& run, int32_t mode) {
    return AppendRecords(dir, run, mode, 2000, [](int i) { return LineText("r", i) + std::string(62, 'x'); });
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

// Reads a record, rewrites it and then turns the window cache on: the read
// after the switch and the append after it must see the rewritten line.
std::string ModeSwitchAfterWrites(const TempDir& dir, Run& run, int32_t mode) {
    const std::string path = dir.File("data.txt");
    if (run.Do(op::kOpen, {uint32_t(mode)}) != 0) return "";
    (void)run.Do(op::kSet);
    const int32_t read = run.Do(op::kNext);
    run.file().FillRecord("bbb");
    const int32_t put = read == 0 ? run.Do(op::kPut) : -1;
    const size_t putAt = run.Last();
    (void)run.Do(op::kSend, {}, {"QUICKSCAN=ON"});
    const int32_t got = run.Do(op::kGet, {1});
    const std::string record = run.file().RecordText();
    run.file().FillRecord("ccc");
    (void)run.Do(op::kAdd);
    const size_t addAt = run.Last();
    (void)run.Do(op::kClose);
    const std::vector<std::string> lines = SplitLines(ReadFile(path));
    if (put == 0 && got == 0 && record != "bbb ") return "GET after the switch read \"" + record + "\"";
    if (lines.size() < 3 || lines[1] != "zzzz" || lines[2] != "yyyy") return "lines the scenario did not touch changed";
    // A PUT that failed part of the way may have rewritten the line's start.
    if (lines[0].size() != 3 || lines[0].find_first_not_of("ab") != std::string::npos ||
        lines[0].find("ab") != std::string::npos)
        return "the first line is \"" + lines[0] + "\"";
    if (put == 0 && run.Acknowledged(putAt) && lines[0] != "bbb") return "the acknowledged PUT is lost";
    if (run.Acknowledged(addAt) && (lines.size() != 4 || lines[3] != "ccc")) return "the acknowledged ADD is lost";
    if (lines.size() > 4 || (lines.size() == 4 && lines[3] != "ccc")) return "the file has lines nobody wrote";
    const std::string bytes = ReadFile(path);
    if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
        return "the file ends in a line without end of record";
    return "";
}

std::string Rename(const TempDir& dir, Run& run, int32_t) {
    const std::string source = dir.File("data.txt");
    const std::string before = ReadFile(source);
    // /tmp (the temporary folder on Windows) is another file system than the
    // sweep's (a memory one) on most Linux machines: the rename is then a
    // copy and a delete.
    const TempDir elsewhere;
    const std::string target = elsewhere.File("moved.txt");
    const int32_t renamed = run.Do(op::kRename, {}, {target});
    if (renamed == 0 && (ReadFile(target) != before || FileExists(source))) return "an acknowledged RENAME did not move the file";
    if (renamed != 0 && ReadFile(source) != before) return "a failed RENAME lost the file";
    return "";
}

// Another handle holds copy.txt denying writing (mode): COPY onto it must be
// refused, and the holder's writes must still reach the file named copy.txt.
// On Linux the runtime's share locks refuse it, on Windows the system itself
// (no handle of the runtime shares deleting); the fault sweep checks both
// under every failure of the calls beneath.
std::string CopyOntoAHolder(const TempDir& dir, Run& run, int32_t mode) {
    const std::string target = dir.File("copy.txt");
    WriteFile(target, "held\r\n");
    uint32_t holder = 0;
    if (__OsOpenFile(target.c_str(), &holder, mode) != 0) return "";  // the fault kept the holder out
    const int32_t copied = run.Do(op::kCopy, {}, {target});
    uint32_t done = 0;  // what the holder then wrote (a fault may cut it short)
    if (__OsSeekFile(holder, 6, 0) == 0) (void)__OsWriteFile(holder, 6, "more\r\n", &done);
    (void)__OsCloseFile(holder);
    if (copied == 0) return "COPY replaced a file that another handle holds denying writing";
    if (ReadFile(target) != "held\r\n" + std::string("more\r\n", done))
        return "the holder's write reached no file that the name names, or the refused COPY changed it";
    return "";
}

// Another handle holds data.txt denying writing (mode): REMOVE must be refused.
std::string RemoveAHoldersFile(const TempDir& dir, Run& run, int32_t mode) {
    const std::string path = dir.File("data.txt");
    const std::string before = ReadFile(path);
    uint32_t holder = 0;
    if (__OsOpenFile(path.c_str(), &holder, mode) != 0) return "";  // the fault kept the holder out
    const int32_t removed = run.Do(op::kRemove);
    (void)__OsCloseFile(holder);
    if (removed == 0) return "REMOVE deleted a file that another handle holds denying writing";
    if (ReadFile(path) != before) return "a refused REMOVE changed the file";
    return "";
}

struct ScenarioCase {
    const char* name;
    int32_t mode;
    std::string (*body)(const TempDir&, Run&, int32_t);
    std::string contents;
    uint32_t recordLength = 16;
};

const ScenarioCase kScenarios[] = {
    {"read to the end, buffered", kReadWriteDenyAll, &ReadToEnd, Lines("line", 120)},
    {"read to the end, shared", kReadWriteDenyNone, &ReadToEnd, Lines("line", 120)},
    {"append, buffered", kReadWriteDenyAll, &Append, Lines("line", 3)},
    {"append, shared", kReadWriteDenyNone, &Append, Lines("line", 3)},
    {"rewrite with PUT, buffered", kReadWriteDenyAll, &Rewrite, Lines("line", 60)},
    {"rewrite with PUT, shared", kReadWriteDenyNone, &Rewrite, Lines("line", 60)},
    {"EMPTY, buffered", kReadWriteDenyAll, &Empty, Lines("line", 20)},
    {"EMPTY, shared", kReadWriteDenyNone, &Empty, Lines("line", 20)},
    {"COPY", kReadWriteDenyAll, &Copy, Lines("line", 80)},
    {"append long records, buffered", kReadWriteDenyAll, &AppendLong, Lines("line", 3), 69},
    {"append long records, shared", kReadWriteDenyNone, &AppendLong, Lines("line", 3), 69},
    {"append past a write-behind block, buffered", kReadWriteDenyAll, &AppendPastABlock, Lines("line", 3), 69},
    {"mode switch after writes", kReadWriteCompat, &ModeSwitchAfterWrites, "aaa\r\nzzzz\r\nyyyy\r\n", 4},
    {"RENAME", kReadWriteDenyAll, &Rename, Lines("line", 80)},
    {"COPY onto a holder's file", kReadWriteDenyWrite, &CopyOntoAHolder, Lines("line", 80)},
    {"REMOVE of a holder's file", kReadDenyAll, &RemoveAHoldersFile, Lines("line", 20)},
};

// One way of making calls fail, swept over every call it counts.
struct Injection {
    std::string name;
    CallCounter calls;                       // the calls it counts, since the last reset
    std::function<void(uint64_t nth)> arm;   // makes the nth of them fail
    // An operation must answer an error. Otherwise a failure that nobody
    // answered must have changed nothing: the run went as without it.
    bool mustBeReported = true;
    bool absorbed = false;                   // the runtime absorbs it: the run goes as without it
    bool halvesPrimitiveWrites = false;      // a short write injected at the primitive
};

// What a run left: every operation's answer and the bytes of its files.
struct Outcome {
    std::vector<int32_t> errors;
    std::string data;
    std::string copy;
    bool operator==(const Outcome&) const = default;
};

// Where the sweep's files are made: on a memory file system when there is
// one, so that the many commits cost no disk writes.
std::string SweepParent() {
    struct stat info {};
    return stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

// Runs one scenario with the nth call that injection counts failing (n 0: no
// fault); answers what went wrong, the calls it counted and what the run
// left. *unreported: the fault fired and no operation from the one that met
// it to the FLUSH or CLOSE after it answered an error.
std::string RunOnce(const ScenarioCase& scenario, const Injection& injection, uint64_t nth, uint64_t* calls,
                    Outcome* outcome, bool* unreported) {
    static const std::string parent = SweepParent();
    TempDir dir(parent);
    WriteFile(dir.File("data.txt"), scenario.contents);
    *unreported = false;
    qk7::FileDeclaration file(Declared(dir.File("data.txt"), scenario.recordLength), &ASCII);
    Run run(file, injection.calls);
    qk7::ResetPrimitiveCounts();
    if (nth != 0) injection.arm(nth);
    const std::string problem = scenario.body(dir, run, scenario.mode);
    *calls = injection.calls();
    qk7::ClearFaults();
    for (const Done& d : run.done()) outcome->errors.push_back(d.error);
    outcome->data = ReadFile(dir.File("data.txt"));
    outcome->copy = ReadFile(dir.File("copy.txt"));
    if (nth == 0 || !problem.empty() || *calls < nth || injection.absorbed) return problem;
    // EMPTY's first write is the cut's write of no bytes: half of nothing
    // is all of it, so that short transfer is no failure.
    if (injection.halvesPrimitiveWrites && scenario.body == &Empty && nth == 1) return problem;
    // The operation during which the nth call was made, and the FLUSH or
    // CLOSE after it: one of them must have answered an error.
    const std::vector<Done>& done = run.done();
    size_t met = 0;
    while (met < done.size() && done[met].calls < nth) ++met;
    if (met == done.size()) return "";  // made by the FILE's detach: nobody left to tell
    const size_t settles = run.Settles(met);
    bool reported = false;
    for (size_t i = met; i <= settles; ++i) reported = reported || done[i].error != 0;
    *unreported = !reported;
    return problem;
}

// Sweeps injection over every call it counts in scenario; answers the fault
// points run and adds the first few failures of each to failures.
uint64_t Sweep(const ScenarioCase& scenario, const Injection& injection, std::vector<std::string>* failures) {
    uint64_t calls = 0;
    Outcome clean;
    bool unreported = false;
    const std::string problem = RunOnce(scenario, injection, 0, &calls, &clean, &unreported);
    if (!problem.empty()) {
        failures->push_back(std::string(scenario.name) + " fails without a fault: " + problem);
        return 0;
    }
    int failing = 0;  // the first few of each injection are shown
    for (uint64_t nth = 1; nth <= calls; ++nth) {
        uint64_t made = 0;
        Outcome outcome;
        std::string found = RunOnce(scenario, injection, nth, &made, &outcome, &unreported);
        if (found.empty() && injection.absorbed && !(outcome == clean))
            found = "an absorbed fault changed what the run answered or left";
        if (found.empty() && unreported && (injection.mustBeReported || !(outcome == clean)))
            found = "the failure was reported by no operation from the one that met it to the next FLUSH or CLOSE";
        if (!found.empty() && ++failing <= 3)
            failures->push_back(std::string(scenario.name) + ", " + injection.name + " at call " + std::to_string(nth) +
                                ": " + found);
    }
    return calls;
}

// The primitives' faults that are failures. A short read is not one: the host
// reads fewer bytes than asked only at the end of the file, so a short read is
// the host saying that the file ends there. A failed unlock after a write need
// not be reported: the line is in the file, and an error would make the
// program write it again; the lock goes with the handle at CLOSE.
std::vector<Injection> PrimitiveInjections() {
    std::vector<Injection> injections;
    for (Primitive primitive : kPrimitives) {
        for (FaultKind kind : {FaultKind::kError, FaultKind::kShort, FaultKind::kDiskFull}) {
            if (kind != FaultKind::kError && primitive != Primitive::kWrite) continue;
            Injection injection;
            injection.name = std::string(Name(primitive)) + " kind " + std::to_string(int(kind));
            injection.calls = [primitive] { return qk7::PrimitiveCount(primitive); };
            injection.arm = [primitive, kind](uint64_t nth) { qk7::InjectFault(primitive, nth, kind, kFaultCode); };
            // A heap that says no may be met by doing without (a smaller
            // buffer, no window cache); then the run must go as without it.
            injection.mustBeReported = primitive != Primitive::kUnlock && primitive != Primitive::kHeap;
            injection.halvesPrimitiveWrites = kind == FaultKind::kShort;
            injections.push_back(std::move(injection));
        }
    }
    return injections;
}

// The system calls beneath the primitives, each with the failures that it can
// meet: any call can meet a device error; writes, syncs, creates and renames a
// full disk; reads, writes and locks EAGAIN (on Windows a range that another
// handle has locked); renames and links another file system; a reservation
// (fallocate) any of these or a file system without reservations. A short
// read is left out for the reason given above; a short write must be
// completed by the primitive.
//
// On Linux any call can also be interrupted (EINTR). The runtime tries an
// interrupted call again, so it must change nothing, except close, which
// Linux does not repeat. Windows' file calls are never interrupted (a signal
// there is a thread of its own, not a failed call), and its layer has no
// retry to test, so the Windows sweep has no EINTR. Nor does it have links or
// reservations: the Windows layer moves and copies files without ever making
// a hard link, and reserves no space ahead of its writes.
std::vector<Injection> SystemCallInjections() {
    using qk7::SystemCall;
    using qk7::SystemFault;
    struct Failure {
        const char* name;
        SystemFault kind;
        int err;
        bool sticky;
    };
    const Failure kEio{"EIO", SystemFault::kErrno, EIO, false};
    const Failure kEnospc{"ENOSPC", SystemFault::kErrno, ENOSPC, false};
    const Failure kFullDisk{"full disk", SystemFault::kFull, ENOSPC, true};
    const Failure kEagain{"EAGAIN", SystemFault::kErrno, EAGAIN, false};
    const Failure kExdev{"EXDEV", SystemFault::kErrno, EXDEV, false};
    const Failure kShortWrite{"short", SystemFault::kShort, 0, false};
    struct Call {
        SystemCall call;
        const char* name;
        std::vector<Failure> failures;
    };
#if defined(_WIN32)
    const Call kCalls[] = {
        {SystemCall::kOpen, "CreateFileA", {kEio, kEnospc}},
        {SystemCall::kClose, "CloseHandle", {kEio}},
        {SystemCall::kRead, "ReadFile", {kEio, kEagain}},
        {SystemCall::kWrite, "WriteFile", {kEio, kEagain, kEnospc, kFullDisk, kShortWrite}},
        {SystemCall::kStat, "file information", {kEio}},
        {SystemCall::kTruncate, "SetEndOfFile", {kEio}},
        {SystemCall::kSync, "FlushFileBuffers", {kEio, kEnospc}},
        {SystemCall::kLock, "LockFileEx", {kEio, kEagain}},
        {SystemCall::kUnlock, "UnlockFileEx", {kEio}},
        {SystemCall::kUnlink, "DeleteFileA", {kEio}},
        {SystemCall::kRename, "MoveFileExA", {kEio, kEnospc, kExdev}},
    };
#else
    const Failure kEintr{"EINTR", SystemFault::kErrno, EINTR, false};
    const Failure kNoReservations{"EOPNOTSUPP", SystemFault::kErrno, EOPNOTSUPP, false};
    const Call kCalls[] = {
        {SystemCall::kOpen, "open", {kEio, kEintr, kEnospc}},
        {SystemCall::kClose, "close", {kEio, kEintr}},
        {SystemCall::kRead, "pread", {kEio, kEintr, kEagain}},
        {SystemCall::kWrite, "pwrite", {kEio, kEintr, kEagain, kEnospc, kFullDisk, kShortWrite}},
        {SystemCall::kStat, "stat", {kEio, kEintr}},
        {SystemCall::kTruncate, "ftruncate", {kEio, kEintr}},
        {SystemCall::kSync, "sync", {kEio, kEintr, kEnospc}},
        {SystemCall::kLock, "lock", {kEio, kEintr, kEagain}},
        {SystemCall::kUnlock, "unlock", {kEio, kEintr}},
        {SystemCall::kUnlink, "unlink", {kEio, kEintr}},
        {SystemCall::kRename, "rename", {kEio, kEintr, kEnospc, kExdev}},
        {SystemCall::kLink, "link", {kEio, kEintr, kEnospc, kExdev}},
        {SystemCall::kAllocate, "fallocate", {kEio, kEintr, kEnospc, kNoReservations}},
    };
#endif
    std::vector<Injection> injections;
    for (const auto& c : kCalls) {
        for (const Failure& failure : c.failures) {
            Injection injection;
            injection.name = std::string(c.name) + " " + failure.name;
            const SystemCall call = c.call;
            injection.calls = [call] { return qk7::SystemCallCount(call); };
            injection.arm = [call, failure](uint64_t nth) {
                qk7::InjectSystemFault(call, nth, failure.kind, failure.err, failure.sticky);
            };
            // Lost bytes must always be told. Any other failure may go
            // unanswered when it changed nothing (a lock test tried again, the
            // close of a file only read, a check that the next call repeats).
            injection.mustBeReported = call == SystemCall::kWrite || call == SystemCall::kSync;
            // A reservation that fails holds nothing back: the writes go
            // through and answer as without it.
            injection.absorbed = (failure.err == EINTR && call != SystemCall::kClose) ||
                                 failure.kind == SystemFault::kShort || call == SystemCall::kAllocate;
            injections.push_back(std::move(injection));
        }
    }
    return injections;
}

std::string TestName(const char* scenario) {
    std::string name;
    for (const char* c = scenario; *c != 0; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

class FaultSweep : public ::testing::TestWithParam<size_t> {
protected:
    // Sweeps every injection over the scenario; prints and records the points.
    void SweepAll(const std::vector<Injection>& injections, const char* what) {
        const ScenarioCase& scenario = kScenarios[GetParam()];
        uint64_t points = 0;
        std::vector<std::string> failures;
        for (const Injection& injection : injections) points += Sweep(scenario, injection, &failures);
        for (const std::string& f : failures) ADD_FAILURE() << f;
        std::printf("%s fault points swept in \"%s\": %llu\n", what, scenario.name,
                    static_cast<unsigned long long>(points));
        testing::Test::RecordProperty("fault_points", std::to_string(points));
        EXPECT_GT(points, 0u) << "the scenario reaches no call that can fail";
    }
};

TEST_P(FaultSweep, FailingPrimitivesAreReportedAndLoseNoAcknowledgedRecord) {
    SweepAll(PrimitiveInjections(), "primitive");
}

TEST_P(FaultSweep, FailingSystemCallsAreReportedAndLoseNoAcknowledgedRecord) {
    SweepAll(SystemCallInjections(), "system-call");
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultSweep, ::testing::Range(size_t(0), std::size(kScenarios)),
                         [](const testing::TestParamInfo<size_t>& info) { return TestName(kScenarios[info.param].name); });

}  // namespace
