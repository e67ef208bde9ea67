// One injected fault for the life of a scope: armed when the guard is made,
// and every fault cleared (qk7::ClearFaults) when the scope ends, also when
// an ASSERT leaves it early, so that no later case meets a fault it did not arm.
#pragma once

#include <cstdint>

#include "qk7run/test_controls.h"

class ScopedFault {
  public:
    // The nth call of primitive from now fails (with sticky, every one from the nth on).
    ScopedFault(qk7::Primitive primitive, uint64_t nth, qk7::FaultKind kind, int32_t code, bool sticky = false) {
        qk7::InjectFault(primitive, nth, kind, code, sticky);
    }
    // The nth attempt of call from now fails (kAny: of every kind).
    ScopedFault(qk7::SystemCall call, uint64_t nth, qk7::SystemFault kind, int err = 0, bool sticky = false) {
        qk7::InjectSystemFault(call, nth, kind, err, sticky);
    }
    ~ScopedFault() { qk7::ClearFaults(); }

    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;
};
