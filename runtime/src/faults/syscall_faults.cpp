// System-call counters and injected system-call faults (see syscall_faults.h).
//
// All state is atomic, as in faults.cpp: a fault's settings are written before
// `armed` is released, so a call that sees it armed sees its settings. With no
// fault armed (every real run) a call pays one counter increment and one
// relaxed load.
#include "faults/syscall_faults.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <array>
#include <atomic>

namespace qk7::sys {

namespace {

constexpr size_t kKinds = static_cast<size_t>(SystemCall::kAny) + 1;

struct Fault {
    std::atomic<bool> armed{false};
    std::atomic<uint64_t> nth{0};
    std::atomic<uint64_t> seen{0};  // calls since the fault was injected
    std::atomic<SystemFault> kind{SystemFault::kErrno};
    std::atomic<int> err{0};
    std::atomic<bool> sticky{false};
};

std::array<std::atomic<uint64_t>, kKinds> calls{};  // kAny's slot stays 0
std::array<Fault, kKinds> faults;
std::atomic<int> armedFaults{0};

size_t Index(SystemCall call) { return static_cast<size_t>(call); }

// Whether fault fires for the call it is now seeing; fills decision if so.
bool Fires(Fault& fault, SystemFaultDecision* decision) {
    if (!fault.armed.load(std::memory_order_acquire)) return false;
    const uint64_t call = fault.seen.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint64_t nth = fault.nth.load(std::memory_order_relaxed);
    const SystemFault kind = fault.kind.load(std::memory_order_relaxed);
    const bool sticky = fault.sticky.load(std::memory_order_relaxed) || kind == SystemFault::kFull;
    const bool fires = sticky ? call >= nth : call == nth;
    if (!fires) return false;
    decision->fires = true;
    decision->first = call == nth;
    decision->kind = kind;
    decision->err = fault.err.load(std::memory_order_relaxed);
    return true;
}

void Disarm(Fault& fault) {
    if (fault.armed.exchange(false, std::memory_order_acq_rel)) armedFaults.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

SystemFaultDecision NextSystemCall(SystemCall call) {
    calls[Index(call)].fetch_add(1, std::memory_order_relaxed);
    SystemFaultDecision decision;
    if (armedFaults.load(std::memory_order_relaxed) == 0) return decision;
    // Both faults see the call, so that each counts every call it watches.
    const bool own = Fires(faults[Index(call)], &decision);
    SystemFaultDecision any;
    if (Fires(faults[Index(SystemCall::kAny)], &any) && !own) decision = any;
    // SIGKILL cannot be caught: the process ends here, between two system
    // calls, as a power cut or an operator's kill -9 would end it.
    if (decision.fires && decision.kind == SystemFault::kKill) KillThisProcess();
    return decision;
}

size_t TornPart(size_t count) {
    constexpr size_t kPage = 4096;
    const size_t half = count / 2;
    return count > 2 * kPage ? half - half % kPage : half;
}

void KillThisProcess() {
#if defined(_WIN32)
    (void)TerminateProcess(GetCurrentProcess(), 128 + 9);
    for (;;) Sleep(INFINITE);  // TerminateProcess of the current process does not return
#else
    (void)::kill(::getpid(), SIGKILL);
    for (;;) ::pause();
#endif
}

uint64_t TotalCalls() {
    uint64_t total = 0;
    for (const auto& count : calls) total += count.load(std::memory_order_relaxed);
    return total;
}

void ResetCalls() {
    for (auto& count : calls) count.store(0, std::memory_order_relaxed);
}

void ClearSystemFaults() {
    for (Fault& fault : faults) Disarm(fault);
}

}  // namespace qk7::sys

namespace qk7 {

void InjectSystemFault(SystemCall call, uint64_t nth, SystemFault kind, int err, bool sticky) {
    sys::Fault& fault = sys::faults[sys::Index(call)];
    sys::Disarm(fault);
    fault.nth.store(nth, std::memory_order_relaxed);
    fault.seen.store(0, std::memory_order_relaxed);
    fault.kind.store(kind, std::memory_order_relaxed);
    fault.err.store(err, std::memory_order_relaxed);
    fault.sticky.store(sticky, std::memory_order_relaxed);
    sys::armedFaults.fetch_add(1, std::memory_order_relaxed);
    fault.armed.store(true, std::memory_order_release);
}

uint64_t SystemCallCount(SystemCall call) {
    if (call == SystemCall::kAny) return sys::TotalCalls();
    return sys::calls[sys::Index(call)].load(std::memory_order_relaxed);
}

}  // namespace qk7
