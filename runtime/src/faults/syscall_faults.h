// Counting and failing the system calls of the primitives (see syscalls.h).
//
// Each wrapper in syscalls.cpp asks NextSystemCall before every attempt of
// its call. A fault is armed for one kind of call, or for every kind
// (SystemCall::kAny); it counts the calls it sees from the moment it is
// injected, and fires on the nth one (sticky: on every one from the nth on).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qk7run/test_controls.h"

namespace qk7::sys {

struct SystemFaultDecision {
    bool fires = false;
    SystemFault kind = SystemFault::kErrno;
    int err = 0;
    bool first = false;  // the nth call itself (kFull moves half of its bytes)
};

// Counts one attempt of call and tells whether an injected fault answers it.
// A fault of kind kKill never returns: the process is killed here.
[[nodiscard]] SystemFaultDecision NextSystemCall(SystemCall call);

// The first part of a transfer of count bytes that a kTear fault lets
// through before the kill: half of it, rounded down to whole 4 KiB pages
// when the transfer spans more than two.
[[nodiscard]] size_t TornPart(size_t count);
// Kills the process (SIGKILL); never returns.
[[noreturn]] void KillThisProcess();

// Attempts of every kind since the last reset.
uint64_t TotalCalls();
void ResetCalls();
void ClearSystemFaults();

}  // namespace qk7::sys
