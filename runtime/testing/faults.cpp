// Counting and failing the file primitives (with the heap) and the system
// calls beneath them, both through one FaultEngine (fault_engine.h), watched
// from the runtime's side through core/watch.h.
//
// The watches are installed before main of any program that links this file
// (and again by each control, in case a control runs in another's static
// start-up), and stay installed: counts are of the whole run, since the last
// ResetPrimitiveCounts.
#include "core/watch.h"
#include "fault_engine.h"
#include "files/injected_faults.h"
#include "qk7run/test_controls.h"

namespace qk7 {

namespace {

constexpr size_t kPrimitives = static_cast<size_t>(Primitive::kHeap) + 1;
constexpr size_t kSystemCalls = static_cast<size_t>(SystemCall::kAny) + 1;  // kAny's counter stays 0

testing::FaultEngine<FaultKind, kPrimitives> primitives;
testing::FaultEngine<SystemFault, kSystemCalls> systemCalls;

size_t Slot(Primitive primitive) { return static_cast<size_t>(primitive); }
size_t Slot(SystemCall call) { return static_cast<size_t>(call); }

detail::FaultDecision WatchPrimitive(Primitive primitive) {
    primitives.Count(Slot(primitive));
    detail::FaultDecision decision;
    if (!primitives.AnyArmed()) return decision;
    const auto shot = primitives.See(Slot(primitive));
    decision.fires = shot.fires;
    decision.kind = shot.kind;
    decision.code = shot.code;
    return decision;
}

detail::SystemFaultDecision WatchSystemCall(SystemCall call) {
    systemCalls.Count(Slot(call));
    detail::SystemFaultDecision decision;
    if (!systemCalls.AnyArmed()) return decision;
    // Both faults see the call, so that each counts every call it watches;
    // the call's own fault answers when both fire.
    const auto own = systemCalls.See(Slot(call));
    const auto any = systemCalls.See(Slot(SystemCall::kAny));
    const auto& shot = own.fires ? own : any;
    if (!shot.fires) return decision;
    decision.fires = true;
    decision.first = shot.first;
    decision.kind = shot.kind;
    decision.err = shot.code;
    // The process ends here, between two system calls.
    if (decision.kind == SystemFault::kKill) sys::KillThisProcess();
    return decision;
}

bool Watch() {
    detail::SetPrimitiveWatch(&WatchPrimitive);
    detail::SetSystemCallWatch(&WatchSystemCall);
    return true;
}
const bool watching = Watch();

}  // namespace

void InjectFault(Primitive primitive, uint64_t nth, FaultKind kind, int32_t code, bool sticky) {
    (void)Watch();
    primitives.Arm(Slot(primitive), nth, kind, code, sticky);
}

// A full device stays full: kFull is always sticky.
void InjectSystemFault(SystemCall call, uint64_t nth, SystemFault kind, int err, bool sticky) {
    (void)Watch();
    systemCalls.Arm(Slot(call), nth, kind, err, sticky || kind == SystemFault::kFull);
}

void ClearFaults() {
    primitives.DisarmAll();
    systemCalls.DisarmAll();
}

uint64_t PrimitiveCount(Primitive primitive) { return primitives.Calls(Slot(primitive)); }

void ResetPrimitiveCounts() {
    (void)watching;
    (void)Watch();
    primitives.ResetCounts();
    systemCalls.ResetCounts();
}

uint64_t SystemCallCount() { return systemCalls.AllCalls(); }

uint64_t SystemCallCount(SystemCall call) {
    if (call == SystemCall::kAny) return systemCalls.AllCalls();
    return systemCalls.Calls(Slot(call));
}

}  // namespace qk7
