// What an injected system-call fault does to the call it answers, written
// once for both platforms' wrappers (posix/syscalls.cpp, win32/syscalls.cpp).
//
// Each wrapper asks before every attempt of its call (detail::NextSystemCall,
// counted by the testing library's watch when one is installed). A call that
// moves no bytes either fails with the fault's errno or runs; a read or a
// write may also move only part of its bytes, or be torn: its first part
// moved and the process killed inside the call.
#pragma once

#include <cstddef>

#include "core/watch.h"

namespace qk7::sys {

// The first part of a transfer of count bytes that a kTear fault lets
// through before the kill: half of it, rounded down to whole 4 KiB pages
// when the transfer spans more than two.
[[nodiscard]] size_t TornPart(size_t count);
// Kills the process (SIGKILL; on Windows TerminateProcess); never returns.
[[noreturn]] void KillThisProcess();

// Whether an injected fault fails this attempt of call, a call that moves no
// bytes; *err is then its errno. (kShort means nothing to such a call, and
// kKill never comes back.)
[[nodiscard]] inline bool InjectedFailure(SystemCall call, int* err) {
    const detail::SystemFaultDecision fault = detail::NextSystemCall(call);
    if (!fault.fires || (fault.kind != SystemFault::kErrno && fault.kind != SystemFault::kFull)) return false;
    *err = fault.err;
    return true;
}

// How one attempt of a read or write of count bytes goes.
struct TransferPlan {
    size_t count = 0;       // the bytes to move
    bool fails = false;     // move none: answer -1 with err
    int err = 0;
    bool killAfter = false; // kill the process once count bytes are moved
};

// A short fault moves half of the bytes (at least one: a call that can move a
// byte does), and so does the first call a full device fails; a torn one
// moves its first part, and the process dies.
[[nodiscard]] inline TransferPlan PlanTransfer(SystemCall call, size_t count) {
    const detail::SystemFaultDecision fault = detail::NextSystemCall(call);
    TransferPlan plan;
    plan.count = count;
    if (!fault.fires) [[likely]] return plan;
    const bool halves = fault.kind == SystemFault::kShort || (fault.kind == SystemFault::kFull && fault.first);
    if (fault.kind == SystemFault::kTear) {
        plan.count = TornPart(count);
        plan.killAfter = true;
    } else if (halves && count > 1) {
        plan.count = count / 2;
    } else if (fault.kind != SystemFault::kShort && fault.kind != SystemFault::kKill) {
        plan.fails = true;
        plan.err = fault.err;
    }
    return plan;
}

}  // namespace qk7::sys
