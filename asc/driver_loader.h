// Finding and loading the driver library that asc talks to.
#pragma once

#include <memory>
#include <string>

#include "qk7run/runtime.h"

// The library to load: the environment variable QK_DRIVER when it is set,
// else libqk7ascx.so in the directory of the running executable.
std::string DriverLibraryPath();

// Loads the library and checks its registration record ("Asc$DrvReg",
// driver name "ASCII"). Null on failure, after reporting why on stderr.
std::unique_ptr<qk7::LoadedDriver> LoadDriver();
