// The counted system-call layer over Win32 (see syscalls.h and win32_calls.h).
//
// Reads and writes name their offset in an OVERLAPPED structure on a handle
// opened for synchronous use: one call each, and the handle's own file
// pointer is never relied on, since every position lives in the handle table.
#include "../syscalls.h"

#include <atomic>

#include "qk7run/runtime.h"
#include "win32_calls.h"
#include "windows_errors.h"

namespace qk7::sys {

namespace {

std::atomic<uint64_t> calls{0};

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// Windows names and POSIX flags: what an open asks for and what happens to
// a missing or present file.
DWORD AccessOf(int flags) {
    DWORD access = 0;
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
        case O_WRONLY: access = GENERIC_WRITE; break;
        case O_RDWR: access = GENERIC_READ | GENERIC_WRITE; break;
        default: access = GENERIC_READ; break;
    }
    // Appending writes go to the end of the file, however many write at once.
    if ((flags & O_APPEND) != 0) access = (access & ~GENERIC_WRITE) | FILE_APPEND_DATA;
    return access;
}

DWORD DispositionOf(int flags) {
    const bool create = (flags & O_CREAT) != 0;
    if (create && (flags & O_EXCL) != 0) return CREATE_NEW;
    if (create) return (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
    return (flags & O_TRUNC) != 0 ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

}  // namespace

void CountOne() { calls.fetch_add(1, std::memory_order_relaxed); }
uint64_t Count() { return calls.load(std::memory_order_relaxed); }
void ResetCount() { calls.store(0, std::memory_order_relaxed); }

int OpenShared(const char* name, DWORD access, DWORD share, DWORD disposition) {
    CountOne();
    const HANDLE handle = CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? os::FailWithLastError() : FdOf(handle);
}

// A POSIX open shares everything with everyone, as POSIX files do; the mode
// bits have no Windows meaning beyond the owner's write bit.
int Open(const char* name, int flags, mode_t mode) {
    (void)mode;
    return OpenShared(name, AccessOf(flags), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      DispositionOf(flags));
}

int Close(int fd) {
    CountOne();
    return CloseHandle(HandleOf(fd)) ? 0 : os::FailWithLastError();
}

// The end of the file reads 0 bytes, as pread does.
ssize_t Pread(int fd, void* memory, size_t count, off_t offset) {
    CountOne();
    OVERLAPPED at = At(static_cast<uint64_t>(offset));
    DWORD done = 0;
    if (ReadFile(HandleOf(fd), memory, static_cast<DWORD>(count), &done, &at)) return done;
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return os::FailWithLastError();
}

ssize_t Pwrite(int fd, const void* memory, size_t count, off_t offset) {
    CountOne();
    OVERLAPPED at = At(static_cast<uint64_t>(offset));
    DWORD done = 0;
    if (WriteFile(HandleOf(fd), memory, static_cast<DWORD>(count), &done, &at)) return done;
    return os::FailWithLastError();
}

// Only the size and the kind (file or directory) are filled in: all that
// the primitives ask of a stat.
int Fstat(int fd, struct stat* info) {
    CountOne();
    BY_HANDLE_FILE_INFORMATION file{};
    if (!GetFileInformationByHandle(HandleOf(fd), &file)) return os::FailWithLastError();
    *info = {};
    info->st_size = static_cast<off_t>((uint64_t(file.nFileSizeHigh) << 32) | file.nFileSizeLow);
    info->st_mode = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? S_IFDIR : S_IFREG;
    return 0;
}

int Stat(const char* name, struct stat* info) {
    CountOne();
    WIN32_FILE_ATTRIBUTE_DATA file{};
    if (!GetFileAttributesExA(name, GetFileExInfoStandard, &file)) return os::FailWithLastError();
    *info = {};
    info->st_size = static_cast<off_t>((uint64_t(file.nFileSizeHigh) << 32) | file.nFileSizeLow);
    info->st_mode = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? S_IFDIR : S_IFREG;
    return 0;
}

// The end of the file moves to length: the handle's pointer goes there first
// (two calls), which nothing else uses.
int Ftruncate(int fd, off_t length) {
    CountOne();
    LARGE_INTEGER to{};
    to.QuadPart = length;
    if (!SetFilePointerEx(HandleOf(fd), to, nullptr, FILE_BEGIN)) return os::FailWithLastError();
    CountOne();
    return SetEndOfFile(HandleOf(fd)) ? 0 : os::FailWithLastError();
}

int Fdatasync(int fd) { return Fsync(fd); }

int Fsync(int fd) {
    CountOne();
    return FlushFileBuffers(HandleOf(fd)) ? 0 : os::FailWithLastError();
}

int Unlink(const char* name) {
    CountOne();
    return DeleteFileA(name) ? 0 : os::FailWithLastError();
}

int Rename(const char* from, const char* to) {
    return MoveTo(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
}

int RenameNoReplace(const char* from, const char* to) { return MoveTo(from, to, 0) ? 0 : -1; }

bool LockRange(int fd, uint32_t offset, uint32_t length) {
    CountOne();
    OVERLAPPED at = At(offset);
    if (LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &at)) return true;
    (void)os::FailWithLastError();
    return false;
}

bool UnlockRange(int fd, uint32_t offset, uint32_t length) {
    CountOne();
    OVERLAPPED at = At(offset);
    if (UnlockFileEx(HandleOf(fd), 0, length, 0, &at)) return true;
    (void)os::FailWithLastError();
    return false;
}

bool CopyWhole(const char* from, const char* to, bool failIfExists) {
    CountOne();
    if (CopyFileA(from, to, failIfExists ? TRUE : FALSE)) return true;
    (void)os::FailWithLastError();
    return false;
}

bool MoveTo(const char* from, const char* to, DWORD flags) {
    CountOne();
    if (MoveFileExA(from, to, flags)) return true;
    (void)os::FailWithLastError();
    return false;
}

DWORD Attributes(const char* name) {
    CountOne();
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) (void)os::FailWithLastError();
    return attributes;
}

}  // namespace qk7::sys

namespace qk7 {
uint64_t SystemCallCount() { return sys::Count(); }
}  // namespace qk7
