// The record of host calls that tests read to see the order of the frame.
#include <atomic>
#include <string>
#include <vector>

#include "core/detail.h"
#include "host/thread_state.h"

namespace {
struct CallLog {
    std::vector<std::string> calls;
};
ThreadState<CallLog> callLog;
}  // namespace

namespace qk7 {

void RecordHostCalls(bool on) { detail::recording.store(on, std::memory_order_relaxed); }
std::vector<std::string> RecordedHostCalls() { return callLog.Get().calls; }
void ClearRecordedHostCalls() { callLog.Get().calls.clear(); }

namespace detail {
std::atomic<bool> recording{false};
void AppendRecordedCall(const char* hostFunction) { callLog.Get().calls.emplace_back(hostFunction); }
}  // namespace detail

}  // namespace qk7
