// The one table from Windows error codes to errno. The Win32 system-call
// layer reports every failure through it, so the shared primitives see the
// same errno values as on POSIX and os_errors.cpp alone decides the host
// code. Where errno has no exact twin, the row picks the errno whose host
// code the Windows error means: a sharing violation refuses access (5) and a
// lock violation is a lock held by another (32).
#include "windows_errors.h"

#include <windows.h>

#include <cerrno>

namespace qk7::os {

namespace {

#ifndef ERROR_DISK_QUOTA_EXCEEDED
constexpr DWORD ERROR_DISK_QUOTA_EXCEEDED = 1295;  // newer than the mingw headers
#endif

struct Row {
    DWORD windowsError;
    int errnoValue;
};

constexpr Row kRows[] = {
    // A missing folder, drive or share is ENOENT, whose reason says so
    // ("No such file or directory"); os_errors.cpp tells 3 from 2 by looking
    // for the folder, as on Linux.
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_WRITE_PROTECT, EACCES},
    {ERROR_CURRENT_DIRECTORY, EACCES},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES},
    {ERROR_DELETE_PENDING, EACCES},
    {ERROR_LOCK_VIOLATION, EAGAIN},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_NOT_ENOUGH_QUOTA, ENOMEM},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_DISK_QUOTA_EXCEEDED, EDQUOT},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    {ERROR_ARITHMETIC_OVERFLOW, EOVERFLOW},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_INVALID_NAME, EINVAL},
    {ERROR_BAD_PATHNAME, EINVAL},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_NEGATIVE_SEEK, EINVAL},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_CRC, EIO},
    {ERROR_SEEK, EIO},
    {ERROR_SECTOR_NOT_FOUND, EIO},
    {ERROR_WRITE_FAULT, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_GEN_FAILURE, EIO},
    {ERROR_NOT_READY, EIO},
    {ERROR_IO_DEVICE, EIO},
    // A network that fails under an open file is a device fault (30), as a
    // failing disk is.
    {ERROR_REM_NOT_LIST, EIO},
    {ERROR_NETWORK_BUSY, EIO},
    {ERROR_DEV_NOT_EXIST, EIO},
    {ERROR_BAD_NET_RESP, EIO},
    {ERROR_UNEXP_NET_ERR, EIO},
    {ERROR_NETNAME_DELETED, EIO},
    {ERROR_SEM_TIMEOUT, EIO},
    {ERROR_CONNECTION_UNAVAIL, EIO},
    {ERROR_NO_NET_OR_BAD_PATH, EIO},
    {ERROR_NETWORK_UNREACHABLE, EIO},
    {ERROR_HOST_UNREACHABLE, EIO},
    {ERROR_CONNECTION_ABORTED, EIO},
    {ERROR_NOT_CONNECTED, EIO},
};

}  // namespace

int ErrnoOfWindowsError(uint32_t windowsError) {
    for (const Row& row : kRows)
        if (row.windowsError == windowsError) return row.errnoValue;
    return ENOSYS;
}

int FailWithLastError() {
    errno = ErrnoOfWindowsError(GetLastError());
    return -1;
}

}  // namespace qk7::os
