// Inside the runtime: the errno mapping leaves the system's reason here.
#pragma once

namespace qk7::os {

// Keeps err (when non-zero) as the calling thread's last system reason.
void RememberSystemError(int err);

// Where the calling thread keeps that errno (qk7::ErrorPlacesOfThisThread).
int* SystemErrorPlace();

}  // namespace qk7::os
