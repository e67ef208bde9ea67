// Files for what asc must hold whole, on Windows (see unnamed_file.h).
//
// Windows has no unnamed files: OpenUnnamedFile says so, and asc copies
// through a named temporary beside the target instead. A scratch file is a
// named file in the temporary folder, removed when asc ends (a killed asc
// leaves it there, for the system's clean-up of that folder).
//
// A file that the driver reads is held by asc only through a handle without
// data access (KeepOutOfTheWay): Windows checks every open's share mode
// against the access of every handle, so a handle of asc's that may read
// would refuse the driver's deny-read and deny-all OPENs, and one that may
// write (a scratch file asc filled) its deny-write OPEN too. Such a
// descriptor's reads (pread) go through the FILE's handle in the runtime.
#include "asc/unnamed_file.h"

#include <windows.h>

#include "qk7run/file_holders.h"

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
// Descriptors that KeepOutOfTheWay made, with the name the driver opens.
std::map<int, std::string>& AttributeOnlyNames() {
    static auto* names = new std::map<int, std::string>;
    return *names;
}

bool NameOfAttributeOnly(int fd, std::string* name) {
    std::lock_guard<std::mutex> guard(scratchLock);
    const auto found = AttributeOnlyNames().find(fd);
    if (found == AttributeOnlyNames().end()) return false;
    *name = found->second;
    return true;
}

// A read of name at offset through a handle opened for just this read,
// sharing everything with everyone.
bool ReadBriefly(const std::string& name, void* memory, DWORD count, uint64_t offset, DWORD* done) {
    const HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    const bool read = ReadFile(handle, memory, count, done, &at) || GetLastError() == ERROR_HANDLE_EOF;
    CloseHandle(handle);
    return read;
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

int KeepOutOfTheWay(int fd, const std::string& path) {
    const HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    const int kept = handle == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(intptr_t(handle), _O_RDONLY | _O_BINARY);
    if (kept < 0) {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        return fd;  // asc keeps its own descriptor: no worse than before
    }
    std::lock_guard<std::mutex> guard(scratchLock);
    const auto scratch = ScratchNames().find(fd);
    if (scratch != ScratchNames().end()) {
        ScratchNames()[kept] = scratch->second;
        ScratchNames().erase(fd);
    }
    AttributeOnlyNames()[kept] = path;
    (void)_close(fd);
    return kept;
}

void CloseKept(int fd) {
    {
        std::lock_guard<std::mutex> guard(scratchLock);
        AttributeOnlyNames().erase(fd);
        // The scratch file's name stays listed: it is removed at exit.
    }
    (void)_close(fd);
}

// A scratch file by its name; a pipe by the name its stream is entered
// under in the runtime, "<pipe N>" (N the descriptor), which no file can
// have: Windows allows no < or > in a file's name; any other descriptor
// (standard input redirected from a file) by the name Windows keeps for its
// handle.
std::string DescriptorPath(int fd) {
    {
        std::lock_guard<std::mutex> guard(scratchLock);
        const auto found = ScratchNames().find(fd);
        if (found != ScratchNames().end()) return found->second;
    }
    if (asc_win32::IsPipe(fd)) return "<pipe " + std::to_string(fd) + ">";
    char path[MAX_PATH + 8];
    const DWORD length = GetFinalPathNameByHandleA(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), path,
                                                   sizeof path, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= sizeof path) return std::string();
    return asc_win32::NameFromFinalPath(std::string(path, length));
}

namespace asc_win32 {

std::string NameFromFinalPath(std::string path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
    if (path.rfind("\\\\?\\", 0) == 0) path.erase(0, 4);
    return path;
}

ssize_t ReadAt(int fd, void* memory, size_t count, off_t offset) {
    std::string name;
    if (NameOfAttributeOnly(fd, &name)) {
        const int64_t held = qk7::ReadThroughHolder(name.c_str(), memory, uint32_t(count), uint64_t(offset));
        if (held >= 0) return ssize_t(held);
        DWORD done = 0;
        if (ReadBriefly(name, memory, DWORD(count), uint64_t(offset), &done)) return ssize_t(done);
        errno = EACCES;
        return -1;
    }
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

bool IsPipe(int fd) { return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_PIPE; }

bool Identity(int fd, uint64_t* volume, uint64_t* index) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info)) return false;
    *volume = info.dwVolumeSerialNumber;
    *index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

}  // namespace asc_win32
