// Windows error codes as the errno values that the runtime's error mapping
// (os_errors.cpp) turns into host codes.
#pragma once

#include <cstdint>

namespace qk7::os {

// The errno value for the Windows error code; one without a closer errno
// answers ENOSYS, which the host knows as 31 (system error).
[[nodiscard]] int ErrnoOfWindowsError(uint32_t windowsError);

// Sets errno from the calling thread's GetLastError and answers -1, the
// failure result of the POSIX calls the Win32 layer stands in for.
int FailWithLastError();

}  // namespace qk7::os
