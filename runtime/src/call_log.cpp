// The record of host calls that tests read to see the order of the frame.
#include <atomic>
#include <string>
#include <vector>

#include "detail.h"

namespace {
std::atomic<bool> recording{false};
thread_local std::vector<std::string> calls;
}  // namespace

namespace qk7 {

void RecordHostCalls(bool on) { recording.store(on, std::memory_order_relaxed); }
std::vector<std::string> RecordedHostCalls() { return calls; }
void ClearRecordedHostCalls() { calls.clear(); }

namespace detail {
void Record(const char* hostFunction) {
    if (recording.load(std::memory_order_relaxed)) calls.emplace_back(hostFunction);
}
}  // namespace detail

}  // namespace qk7
