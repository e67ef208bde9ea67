// The record of host calls that tests read to see the order of the frame:
// while on, the runtime's call recorder (core/watch.h) appends to the calling
// thread's log.
#include <atomic>
#include <string>
#include <vector>

#include "core/watch.h"
#include "call_log.h"
#include "host/thread_state.h"
#include "qk7run/test_controls.h"

namespace {

struct CallLog {
    std::vector<std::string> calls;
};
ThreadState<CallLog> callLog;

std::atomic<bool> recording{false};

void Append(const char* hostFunction) { callLog.Get().calls.emplace_back(hostFunction); }

}  // namespace

namespace qk7 {

namespace testing {
void RecordCall(const char* hostFunction) {
    if (recording.load(std::memory_order_relaxed)) Append(hostFunction);
}
}  // namespace testing

void RecordHostCalls(bool on) {
    recording.store(on, std::memory_order_relaxed);
    detail::SetCallRecorder(on ? &Append : nullptr);
}
std::vector<std::string> RecordedHostCalls() { return callLog.Get().calls; }
void ClearRecordedHostCalls() { callLog.Get().calls.clear(); }

}  // namespace qk7
