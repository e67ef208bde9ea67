#include "asc/driver_path.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

std::string DriverLibraryPath() {
    constexpr const char* kLibraryName = "libqk7ascx.so";
    if (const char* named = std::getenv("QK_DRIVER"); named != nullptr && *named != '\0') return named;
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return kLibraryName;  // left to the dynamic loader's search
    std::string path(self, size_t(n));
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    // Beside the program in a build; in ../lib once installed (bin/asc).
    const std::string beside = directory + kLibraryName;
    const std::string installed = directory + "../lib/" + kLibraryName;
    if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) return installed;
    return beside;
}
