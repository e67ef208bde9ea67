// Call counting and fault injection, written once for the two places a
// test fails the runtime: the file primitives (and the heap) and the system
// calls beneath them (faults.cpp).
//
// An engine has a call counter and at most one armed fault for each of its
// slots. A fault counts the calls it sees from the moment it is armed; the
// nth one fires, and with sticky every later one too. All state is atomic,
// so that calls on several threads count every call exactly once; a fault's
// settings are written before `armed` is released, so a call that sees the
// fault armed sees its settings. While no fault is armed anywhere a call
// pays one counter increment and one relaxed load.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qk7::testing {

template <typename Kind, size_t kSlots>
class FaultEngine {
  public:
    // What a fault does to the call it sees.
    struct Shot {
        bool fires = false;
        bool first = false;  // the nth call itself
        Kind kind{};
        int32_t code = 0;
    };

    // Counts one call of slot.
    void Count(size_t slot) { counts_[slot].fetch_add(1, std::memory_order_relaxed); }
    // Whether any slot has a fault armed (one relaxed load: the common answer is no).
    bool AnyArmed() const { return armedFaults_.load(std::memory_order_relaxed) != 0; }

    // The fault of slot, if armed, sees one more call: whether it fires for it.
    Shot See(size_t slot) {
        Fault& fault = faults_[slot];
        Shot shot;
        if (!fault.armed.load(std::memory_order_acquire)) return shot;
        const uint64_t call = fault.seen.fetch_add(1, std::memory_order_relaxed) + 1;
        const uint64_t nth = fault.nth.load(std::memory_order_relaxed);
        shot.fires = fault.sticky.load(std::memory_order_relaxed) ? call >= nth : call == nth;
        shot.first = call == nth;
        shot.kind = fault.kind.load(std::memory_order_relaxed);
        shot.code = fault.code.load(std::memory_order_relaxed);
        return shot;
    }

    // Arms the fault of slot anew: the nth call from now fires (with sticky,
    // every one from the nth on).
    void Arm(size_t slot, uint64_t nth, Kind kind, int32_t code, bool sticky) {
        Fault& fault = faults_[slot];
        Disarm(fault);
        fault.nth.store(nth, std::memory_order_relaxed);
        fault.seen.store(0, std::memory_order_relaxed);
        fault.kind.store(kind, std::memory_order_relaxed);
        fault.code.store(code, std::memory_order_relaxed);
        fault.sticky.store(sticky, std::memory_order_relaxed);
        armedFaults_.fetch_add(1, std::memory_order_relaxed);
        fault.armed.store(true, std::memory_order_release);
    }

    void DisarmAll() {
        for (Fault& fault : faults_) Disarm(fault);
    }

    uint64_t Calls(size_t slot) const { return counts_[slot].load(std::memory_order_relaxed); }
    uint64_t AllCalls() const {
        uint64_t total = 0;
        for (const auto& count : counts_) total += count.load(std::memory_order_relaxed);
        return total;
    }
    void ResetCounts() {
        for (auto& count : counts_) count.store(0, std::memory_order_relaxed);
    }

  private:
    struct Fault {
        std::atomic<bool> armed{false};
        std::atomic<uint64_t> nth{0};
        std::atomic<uint64_t> seen{0};  // calls since the fault was armed
        std::atomic<Kind> kind{Kind{}};
        std::atomic<int32_t> code{0};
        std::atomic<bool> sticky{false};
    };

    void Disarm(Fault& fault) {
        if (fault.armed.exchange(false, std::memory_order_acq_rel))
            armedFaults_.fetch_sub(1, std::memory_order_relaxed);
    }

    std::array<std::atomic<uint64_t>, kSlots> counts_{};
    std::array<Fault, kSlots> faults_;
    std::atomic<int> armedFaults_{0};
};

}  // namespace qk7::testing
