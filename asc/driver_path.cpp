/*
 * Chooses the path of the driver library: QK_DRIVER first, then the program's own directory, then
 * ../lib, and a bare file name when that directory is unknown.
 */
#include "asc/driver_path.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#endif

namespace {

#if defined(_WIN32)
constexpr const char* kLibraryName = "QK7ASCX.DLL";
#else
constexpr const char* kLibraryName = "libqk7ascx.so";
#endif

// The directory of the running program, with its separator; "" when unknown.
std::string ProgramDirectory() {
#if defined(_WIN32)
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    // A result as large as the buffer means the path was cut short, so it counts as unknown.
    if (n == 0 || n >= sizeof self) return "";
    const std::string path(self, n);
    return path.substr(0, path.find_last_of("/\\") + 1);
#else
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    // readlink writes no terminating NUL, so the length has to come from n.
    const std::string path(self, size_t(n));
    // For "/opt/bin/asc" rfind gives 8 and the first 9 characters, "/opt/bin/", are kept.
    return path.substr(0, path.rfind('/') + 1);
#endif
}

bool Exists(const std::string& path) {
#if defined(_WIN32)
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    return access(path.c_str(), F_OK) == 0;
#endif
}

}  // namespace

std::string DriverLibraryPath() {
    if (const char* named = std::getenv("QK_DRIVER"); named != nullptr && *named != '\0') return named;
    const std::string directory = ProgramDirectory();
    if (directory.empty()) return kLibraryName;  // left to the system loader's search
    // Beside the program in a build; in ../lib once installed (bin/asc).
    const std::string beside = directory + kLibraryName;
    const std::string installed = directory + "../lib/" + kLibraryName;
    // When neither file exists the path beside the program is answered, so a load failure names
    // that one.
    if (!Exists(beside) && Exists(installed)) return installed;
    return beside;
}
