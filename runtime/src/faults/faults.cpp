// Call counting and fault injection for the primitives and the heap.
//
// Each primitive kind has a call counter (since ResetPrimitiveCounts) and at
// most one armed fault. A fault counts the calls of its kind from the moment
// it is injected; the nth one fires, and with sticky every later one too.
// All state is atomic so that primitives called on several threads count
// every call exactly once; the fault's settings are written before `armed` is
// released, so a call that sees the fault armed sees its settings.
#include <array>
#include <atomic>

#include "core/detail.h"
#include "faults/syscall_faults.h"
#include "files/syscalls.h"

namespace qk7 {

namespace {

constexpr size_t kKinds = static_cast<size_t>(Primitive::kHeap) + 1;

struct Fault {
    std::atomic<bool> armed{false};
    std::atomic<uint64_t> nth{0};
    std::atomic<uint64_t> seen{0};  // calls since the fault was injected
    std::atomic<FaultKind> kind{FaultKind::kError};
    std::atomic<int32_t> code{0};
    std::atomic<bool> sticky{false};
};

std::array<std::atomic<uint64_t>, kKinds> callCounts{};
std::array<Fault, kKinds> faults;

size_t Index(Primitive primitive) { return static_cast<size_t>(primitive); }

}  // namespace

void InjectFault(Primitive primitive, uint64_t nth, FaultKind kind, int32_t code, bool sticky) {
    Fault& fault = faults[Index(primitive)];
    fault.armed.store(false, std::memory_order_release);
    fault.nth.store(nth, std::memory_order_relaxed);
    fault.seen.store(0, std::memory_order_relaxed);
    fault.kind.store(kind, std::memory_order_relaxed);
    fault.code.store(code, std::memory_order_relaxed);
    fault.sticky.store(sticky, std::memory_order_relaxed);
    fault.armed.store(true, std::memory_order_release);
}

void ClearFaults() {
    for (Fault& fault : faults) fault.armed.store(false, std::memory_order_release);
    sys::ClearSystemFaults();
}

uint64_t PrimitiveCount(Primitive primitive) {
    return callCounts[Index(primitive)].load(std::memory_order_relaxed);
}

void ResetPrimitiveCounts() {
    for (auto& count : callCounts) count.store(0, std::memory_order_relaxed);
    sys::ResetCount();
}

namespace detail {

FaultDecision NextCall(Primitive primitive) {
    callCounts[Index(primitive)].fetch_add(1, std::memory_order_relaxed);
    Fault& fault = faults[Index(primitive)];
    FaultDecision decision;
    if (!fault.armed.load(std::memory_order_acquire)) return decision;
    const uint64_t call = fault.seen.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint64_t nth = fault.nth.load(std::memory_order_relaxed);
    const bool sticky = fault.sticky.load(std::memory_order_relaxed);
    decision.fires = sticky ? call >= nth : call == nth;
    decision.kind = fault.kind.load(std::memory_order_relaxed);
    decision.code = fault.code.load(std::memory_order_relaxed);
    return decision;
}

}  // namespace detail

}  // namespace qk7
