// errno to host error code. Every primitive and helper that sees a failing
// system call turns its errno into the host's numbering here and nowhere else.
#include "files/os_errors.h"

#include <cerrno>
#include <string>

#include "host/host_errors.h"
#include "files/syscalls.h"
#include "strings/system_reason.h"

namespace qk7::os {

namespace {

// True when the directory part of name names no existing directory.
bool DirectoryMissing(const char* name) {
    std::string path(name);
#if defined(_WIN32)
    const size_t slash = path.find_last_of("/\\");  // Windows takes both
#else
    const size_t slash = path.find_last_of('/');
#endif
    if (slash == std::string::npos) return false;  // the working directory exists
    path.resize(slash == 0 ? 1 : slash);
    struct stat info {};
    if (sys::Stat(path.c_str(), &info) != 0) return true;
    return !S_ISDIR(info.st_mode);
}

int32_t MappedError(int err, const char* name) {
    switch (err) {
        case 0: return kOk;
        case ENOENT:
            return name != nullptr && DirectoryMissing(name) ? kErrPathNotFound : kErrFileNotFound;
        case ENOTDIR: return kErrPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY: return kErrAccessDenied;
        case EMFILE:
        case ENFILE: return kErrTooManyOpenFiles;
        case EBADF: return kErrInvalidHandle;
        case ENOMEM: return kErrNoMemory;
        case EAGAIN: return kErrLocked;  // a non-blocking lock met another holder
        case EIO: return kErrDeviceIo;
        case ENOSPC:
        case EDQUOT: return kErrDiskFull;
        case EFBIG:
        case EOVERFLOW: return kErrFileTooLarge;
        case EEXIST:
        case ENOTEMPTY: return kErrFileExists;
        case ENAMETOOLONG:
        case ELOOP: return kErrBadName;
        // Of a call given a name, the name is what the system found wrong;
        // of a call on a handle (a seek, a sync) it says nothing about a name.
        case EINVAL: return name != nullptr ? kErrBadName : kErrSystem;
        default: return kErrSystem;
    }
}

}  // namespace

int32_t HostError(int err, const char* name) {
    const int32_t code = MappedError(err, name);
    RememberSystemError(err);  // the reason a host can show beside the code
    return code;
}

}  // namespace qk7::os
