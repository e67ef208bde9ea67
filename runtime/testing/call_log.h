// The testing library's own entry to the call log, for the host functions it
// answers itself (the remote side's hooks).
#pragma once

namespace qk7::testing {

// Appends hostFunction to the calling thread's log while recording is on.
void RecordCall(const char* hostFunction);

}  // namespace qk7::testing
