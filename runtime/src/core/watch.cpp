// The watch pointers of watch.h: null until a testing library sets them.
#include "core/watch.h"

namespace qk7::detail {

std::atomic<CallRecorder> callRecorder{nullptr};
std::atomic<PrimitiveWatch> primitiveWatch{nullptr};
std::atomic<SystemCallWatch> systemCallWatch{nullptr};

void SetCallRecorder(CallRecorder recorder) { callRecorder.store(recorder, std::memory_order_release); }
void SetPrimitiveWatch(PrimitiveWatch watch) { primitiveWatch.store(watch, std::memory_order_release); }
void SetSystemCallWatch(SystemCallWatch watch) { systemCallWatch.store(watch, std::memory_order_release); }

}  // namespace qk7::detail
