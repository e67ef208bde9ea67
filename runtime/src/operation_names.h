// The runtime's own names of the driver operation codes, for the trace log and
// the remote side. The runtime knows operations by number only; it never
// includes driver headers.
#pragma once

#include <cstdint>

namespace qk7::detail {

// The name of code ("NEXT", "SET_POINTER", ...), or null for a code without one.
const char* OperationName(int32_t code);

// Whether a successful operation of this code has read a record into the
// record buffer, or whether the operation writes the record buffer.
bool ReadsRecord(int32_t code);
bool WritesRecord(int32_t code);

}  // namespace qk7::detail
