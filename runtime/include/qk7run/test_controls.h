// Observing and failing the runtime, for tests and benchmarks: the log of the
// host calls a driver makes, the count of each file primitive and of system
// calls, and faults injected into the primitives. A host program has no use
// for them (qk7run/runtime.h is its interface). They are the library
// qk7run_testing (runtime/testing/), not part of the runtime itself: a
// program links it to use them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qk7 {

// When on, every host function the driver calls appends its name (for
// example "Vex$PopTemp", "__OsReadFile") to the calling thread's log.
void RecordHostCalls(bool on);
std::vector<std::string> RecordedHostCalls();
void ClearRecordedHostCalls();

// The primitives that can be made to fail.
enum class Primitive {
    kOpen, kCreate, kClose, kRead, kWrite, kSeek, kGetPos, kGetLen, kTruncate,
    kCommit, kLock, kUnlock, kDelete, kHeap,
};
// How a failing call fails.
enum class FaultKind {
    kError,       // the call answers code and does nothing
    kShort,       // reads and writes transfer half the bytes (rounded down) and answer 0
    kDiskFull,    // writes transfer nothing more once the fault fires (answer code, 0 bytes)
};
// Makes the nth call (1-based, counted from now) of primitive fail; with
// sticky, every call from the nth on fails. One fault per primitive.
void InjectFault(Primitive primitive, uint64_t nth, FaultKind kind, int32_t code, bool sticky = false);
void ClearFaults();
// Calls of each primitive since the last ResetPrimitiveCounts (this process).
uint64_t PrimitiveCount(Primitive primitive);
void ResetPrimitiveCounts();
// System calls made by the file primitives since the last reset.
uint64_t SystemCallCount();

// The system calls beneath the primitives, by kind, for faults injected where
// the operating system answers (so that errno mapping, write loops and
// fallbacks run under them). kAny stands for every kind.
enum class SystemCall {
    kOpen, kClose, kRead, kWrite,
    kStat,    // stat, fstat, lstat, readlink
    kTruncate, kSync,
    kLock,    // fcntl lock requests and tests
    kUnlock,  // fcntl releases
    kUnlink, kRename, kLink,
    kAllocate,  // fallocate: the space a write-behind block will take, reserved first
    kAny,
};
enum class SystemFault {
    kErrno,  // the call is not made (close still closes) and answers -1 with err
    kShort,  // a read or write moves half the bytes (at least one); others run as usual
    kKill,   // the process is killed (SIGKILL) just before the call
    kTear,   // a read or write moves its first part (half, in whole 4 KiB pages when it
             // spans more than two), then the process is killed (SIGKILL) inside the
             // call: what a fatal signal leaves when it stops a write between pages
    kFull,   // the device fills up: the nth call moves half its bytes (a call of
             // one byte or none fails), and it and every later one fail with err
};
// Makes the nth attempt (1-based, counted from now; EINTR's retries count)
// of call fail; with sticky (always, for kFull), every attempt from the nth
// on. One fault per kind, and one for kAny besides. ClearFaults clears these
// too.
void InjectSystemFault(SystemCall call, uint64_t nth, SystemFault kind, int err = 0, bool sticky = false);
// Attempts of call since the last ResetPrimitiveCounts (kAny: of all kinds).
uint64_t SystemCallCount(SystemCall call);

}  // namespace qk7
