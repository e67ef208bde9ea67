// Loading the driver library that asc talks to.
#pragma once

#include <memory>

#include "asc/driver_path.h"
#include "qk7run/runtime.h"

// Loads DriverLibraryPath() and checks its registration record ("Asc$DrvReg",
// driver name "ASCII"). Null on failure, after reporting why on stderr.
std::unique_ptr<qk7::LoadedDriver> LoadDriver();
