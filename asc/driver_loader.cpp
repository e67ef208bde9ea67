/*
 * Loads the library named by DriverLibraryPath and hands it over only when ok() holds; otherwise
 * reports its error and answers null.
 */
#include "asc/driver_loader.h"

#include "asc/report.h"

std::unique_ptr<qk7::LoadedDriver> LoadDriver() {
    std::string path = DriverLibraryPath();
    auto driver = std::make_unique<qk7::LoadedDriver>(path, kRegistrationSymbol, kDriverName);
    if (!driver->ok()) {
        ReportProblem(path + ": " + driver->error());
        return nullptr;
    }
    return driver;
}
