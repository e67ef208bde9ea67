#include "asc/driver_loader.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "asc/report.h"

namespace {
constexpr const char* kLibraryName = "libqk7ascx.so";
constexpr const char* kRegistrationSymbol = "Asc$DrvReg";
constexpr const char* kDriverName = "ASCII";
}  // namespace

std::string DriverLibraryPath() {
    if (const char* named = std::getenv("QK_DRIVER"); named != nullptr && *named != '\0')
        return named;
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return kLibraryName;  // left to the dynamic loader's search
    std::string path(self, size_t(n));
    size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + kLibraryName;
}

std::unique_ptr<qk7::LoadedDriver> LoadDriver() {
    std::string path = DriverLibraryPath();
    auto driver = std::make_unique<qk7::LoadedDriver>(path, kRegistrationSymbol, kDriverName);
    if (!driver->ok()) {
        ReportProblem(path + ": " + driver->error());
        return nullptr;
    }
    return driver;
}
