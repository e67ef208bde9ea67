// The record of host calls that tests read to see the order of the frame.
#include <atomic>
#include <string>
#include <vector>

#include "detail.h"

namespace {
thread_local std::vector<std::string> calls;
}  // namespace

namespace qk7 {

void RecordHostCalls(bool on) { detail::recording.store(on, std::memory_order_relaxed); }
std::vector<std::string> RecordedHostCalls() { return calls; }
void ClearRecordedHostCalls() { calls.clear(); }

namespace detail {
std::atomic<bool> recording{false};
void AppendRecordedCall(const char* hostFunction) { calls.emplace_back(hostFunction); }
}  // namespace detail

}  // namespace qk7
