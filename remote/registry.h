// The registry of FILEs whose operations go to the host's remote-file hooks.
#pragma once

#include <cstdint>

#include "driver/call.h"
#include "host/host_errors.h"

// True while a remote registration made through this module is in force:
// local OPEN and SHARE are then refused with 90. One flag for the process.
bool RegistrationActive();
void SetRegistrationActive(bool on);

// SETPROP 29510: registers the FILE as remote with the value (text1) as its
// location, or ends its registration when the value is empty.
[[nodiscard]] ErrorCode RegisterRemote(Call& call);
