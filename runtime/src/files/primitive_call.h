// What every file primitive does first: record itself, count the call and
// learn whether an injected fault answers it.
#pragma once

#include "core/detail.h"

namespace qk7::os {

// Records hostFunction in the call log and counts one call of primitive.
// Only reads and writes transfer bytes, so only they know kShort and
// kDiskFull; every other primitive answers any fault that fires with its code
// and does nothing.
[[nodiscard]] inline detail::FaultDecision BeginPrimitive(const char* hostFunction, Primitive primitive) {
    detail::Record(hostFunction);
    return detail::NextCall(primitive);
}

}  // namespace qk7::os
