// Files for what asc must hold whole, on Windows (see unnamed_file.h).
//
// Windows has no unnamed files: OpenUnnamedFile says so, and asc copies
// through a named temporary beside the target instead. A scratch file is a
// named file in the temporary folder, removed when asc ends (a killed asc
// leaves it there, for the system's clean-up of that folder).
#include "asc/unnamed_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

std::mutex scratchLock;
std::map<int, std::string>& ScratchNames() {
    static auto* names = new std::map<int, std::string>;  // read at exit
    return *names;
}

// A scratch file that asc still holds open cannot be deleted: its descriptor
// is closed first (asc has ended its work when this runs).
void RemoveScratchFiles() {
    std::lock_guard<std::mutex> guard(scratchLock);
    for (const auto& [fd, name] : ScratchNames()) {
        if (DeleteFileA(name.c_str())) continue;
        (void)_close(fd);
        DeleteFileA(name.c_str());
    }
    ScratchNames().clear();
}

}  // namespace

int OpenUnnamedFile(const std::string& /*directory*/, unsigned /*mode*/) {
    errno = EOPNOTSUPP;
    return -1;
}

int OpenScratchFile() {
    char folder[MAX_PATH];
    char name[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder || GetTempFileNameA(folder, "asc", 0, name) == 0) {
        errno = EIO;
        return -1;
    }
    const int fd = _open(name, _O_RDWR | _O_BINARY | _O_NOINHERIT | _O_TRUNC, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        DeleteFileA(name);
        return -1;
    }
    std::lock_guard<std::mutex> guard(scratchLock);
    static const bool registered = std::atexit(RemoveScratchFiles) == 0;
    (void)registered;
    ScratchNames()[fd] = name;
    return fd;
}

// A scratch file by its name; any other descriptor (standard input
// redirected from a file) by the name Windows keeps for its handle.
std::string DescriptorPath(int fd) {
    {
        std::lock_guard<std::mutex> guard(scratchLock);
        const auto found = ScratchNames().find(fd);
        if (found != ScratchNames().end()) return found->second;
    }
    char path[MAX_PATH + 8];
    const DWORD length = GetFinalPathNameByHandleA(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), path,
                                                   sizeof path, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= sizeof path) return std::string();
    std::string name(path, length);
    if (name.rfind("\\\\?\\", 0) == 0) name.erase(0, 4);  // the long-path prefix the runtime does not need
    return name;
}

namespace asc_win32 {

ssize_t ReadAt(int fd, void* memory, size_t count, off_t offset) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = DWORD(uint64_t(offset));
    at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
    DWORD done = 0;
    if (ReadFile(handle, memory, DWORD(count), &done, &at)) return ssize_t(done);
    if (GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE) return 0;
    errno = EIO;
    return -1;
}

bool Identity(int fd, uint64_t* volume, uint64_t* index) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info)) return false;
    *volume = info.dwVolumeSerialNumber;
    *index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

}  // namespace asc_win32
