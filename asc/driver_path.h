// Where the driver library lies and how its registration record is named;
// shared by asc and the benchmark.
#pragma once

#include <string>

inline constexpr const char* kRegistrationSymbol = "Asc$DrvReg";
inline constexpr const char* kDriverName = "ASCII";

// The library to load: the environment variable QK_DRIVER when it is set,
// else the driver library (libqk7ascx.so, QK7ASCX.DLL on Windows) in the
// directory of the running executable, or in
// ../lib beside that directory when it is not there (an installed asc).
std::string DriverLibraryPath();
