// The Win32 calls of the runtime's Windows half, each one counted like the
// POSIX wrappers of syscalls.h, which this layer also provides over the same
// calls. A descriptor (OpenFile::fd) is the file's HANDLE: handles and ints
// have the same 32 bits on this platform, and INVALID_HANDLE_VALUE is -1.
// Every failing call sets errno through windows_errors.h and answers -1 (or
// false), so the shared primitives handle errors as they do on POSIX.
#pragma once

#include <windows.h>

#include <cstdint>

namespace qk7::sys {

inline HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }
inline int FdOf(HANDLE handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

// CreateFileA with Windows' own share flags; a descriptor or -1. attributes
// are those of a file that it creates.
int OpenShared(const char* name, DWORD access, DWORD share, DWORD disposition,
               DWORD attributes = FILE_ATTRIBUTE_NORMAL);
// A non-blocking exclusive LockFileEx, and its UnlockFileEx.
bool LockRange(int fd, uint32_t offset, uint32_t length);
bool UnlockRange(int fd, uint32_t offset, uint32_t length);
// MoveFileExA with the flags given.
bool MoveTo(const char* from, const char* to, DWORD flags);
// The attributes of name, or INVALID_FILE_ATTRIBUTES with errno set.
DWORD Attributes(const char* name);
// SetFileAttributesA.
bool SetAttributes(const char* name, DWORD attributes);

}  // namespace qk7::sys
