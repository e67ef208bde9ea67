// Where a test's watch meets the runtime (the runtime's own sources only): the log of host calls, and the
// count and injected faults of each primitive and of each system call
// beneath them.
//
// The runtime holds only the three pointers below and never sets them; the
// testing library (runtime/testing/, qk7run/test_controls.h) installs its
// functions through the setters. Each watched place tests its pointer inline,
// so in a program that links no testing library a host call, a primitive
// and a system call each pay one relaxed load and a branch not taken.
#pragma once

#include <atomic>
#include <cstdint>

#include "qk7run/test_controls.h"  // the kinds of primitives, system calls and faults

namespace qk7::detail {

// What a watched primitive is told: whether an injected fault answers it.
struct FaultDecision {
    bool fires = false;
    FaultKind kind = FaultKind::kError;
    int32_t code = 0;
};

// What a watched system call is told.
struct SystemFaultDecision {
    bool fires = false;
    SystemFault kind = SystemFault::kErrno;
    int err = 0;
    bool first = false;  // the nth call itself (kFull moves half of its bytes)
};

using CallRecorder = void (*)(const char* hostFunction);
using PrimitiveWatch = FaultDecision (*)(Primitive primitive);
using SystemCallWatch = SystemFaultDecision (*)(SystemCall call);

// Only the runtime's own code reads the pointers (everyone else goes through
// the setters), so on Linux they are hidden: the runtime reaches them without
// a look-up in its table of exported symbols.
#if defined(_WIN32)
#define QK_WATCH_POINTER extern
#else
#define QK_WATCH_POINTER extern __attribute__((visibility("hidden")))
#endif
QK_WATCH_POINTER std::atomic<CallRecorder> callRecorder;
QK_WATCH_POINTER std::atomic<PrimitiveWatch> primitiveWatch;
QK_WATCH_POINTER std::atomic<SystemCallWatch> systemCallWatch;
#undef QK_WATCH_POINTER

// Null stops the watch. A watch may be set while other threads call the
// runtime: each call sees the old watch or the new one.
void SetCallRecorder(CallRecorder recorder);
void SetPrimitiveWatch(PrimitiveWatch watch);
void SetSystemCallWatch(SystemCallWatch watch);

// True while a test watches the host calls: a host function called on every
// operation tests it first, with its other "nothing unusual" tests, and takes
// its full path (which records the call) only when one of them fails.
inline bool Recording() { return callRecorder.load(std::memory_order_relaxed) != nullptr; }

// Every host function a driver can call records itself first.
inline void Record(const char* hostFunction) {
    if (const CallRecorder recorder = callRecorder.load(std::memory_order_relaxed)) [[unlikely]]
        recorder(hostFunction);
}

// Counts one call of primitive and tells whether an injected fault fires for it.
[[nodiscard]] inline FaultDecision NextCall(Primitive primitive) {
    if (const PrimitiveWatch watch = primitiveWatch.load(std::memory_order_relaxed)) [[unlikely]]
        return watch(primitive);
    return {};
}

// Counts one attempt of call and tells whether an injected fault answers it.
// A fault of kind kKill never returns: the watch kills the process.
[[nodiscard]] inline SystemFaultDecision NextSystemCall(SystemCall call) {
    if (const SystemCallWatch watch = systemCallWatch.load(std::memory_order_relaxed)) [[unlikely]]
        return watch(call);
    return {};
}

}  // namespace qk7::detail
