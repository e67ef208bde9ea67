// The counted system-call layer over Win32 (see syscalls.h and win32_calls.h).
//
// Reads and writes name their offset in an OVERLAPPED structure on a handle
// opened for synchronous use: one call each, and the handle's own file
// pointer is never relied on, since every position lives in the handle table.
#include "files/syscalls.h"

#include "files/injected_faults.h"
#include "win32_calls.h"
#include "windows_errors.h"

namespace qk7::sys {

namespace {

// One attempt of call (a Win32 call that answers non-zero on success), or
// the injected failure in its place; false with errno set either way.
template <typename Call>
bool Attempt(SystemCall kind, Call call) {
    if (int err = 0; InjectedFailure(kind, &err)) [[unlikely]] {
        errno = err;
        return false;
    }
    if (call()) return true;
    (void)os::FailWithLastError();
    return false;
}

// A read or write of count bytes through transfer(count, &done), as an
// injected fault lets it go (PlanTransfer).
template <typename Transfer>
ssize_t Moving(SystemCall kind, size_t count, Transfer transfer) {
    const TransferPlan plan = PlanTransfer(kind, count);
    if (plan.fails) [[unlikely]] {
        errno = plan.err;
        return -1;
    }
    DWORD done = 0;
    const bool moved = transfer(static_cast<DWORD>(plan.count), &done);
    if (plan.killAfter) [[unlikely]] KillThisProcess();
    if (moved) return static_cast<ssize_t>(done);
    return -1;  // transfer set errno
}

// Windows' ANSI calls take no full name of MAX_PATH characters or more (the
// \\?\ form lifts that limit for the wide calls only, and a relative name
// counts with the current folder in front): such a name is refused here,
// before the call, with ENAMETOOLONG (36, a name that cannot name a file),
// instead of whatever Windows would make of it.
// The length is asked of the wide call, which measures any name (the ANSI one
// may answer 0 for a result past MAX_PATH).
bool WithinPathLimit(const char* name) {
    wchar_t wide[MAX_PATH * 2];
    const int converted = MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH * 2);
    const bool longerThanAnyFullName = converted == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    // Without a buffer, GetFullPathNameW counts the terminating zero too; 0
    // (or a name that does not convert): the call itself says what is wrong.
    const DWORD length = converted == 0 ? 0 : GetFullPathNameW(wide, 0, nullptr, nullptr);
    if (!longerThanAnyFullName && length <= MAX_PATH) return true;
    errno = ENAMETOOLONG;
    return false;
}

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

int OpenShared(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
    if (!WithinPathLimit(name)) return -1;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const bool opened = Attempt(SystemCall::kOpen, [&] {
        handle = CreateFileA(name, access, share, nullptr, disposition, attributes, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    });
    return opened ? FdOf(handle) : -1;
}

// A POSIX open shares everything with everyone, as POSIX files do; the mode
// bits have no Windows meaning here.
int Open(const char* name, int flags, mode_t /*mode*/) {
    return OpenShared(name, AccessOf(flags), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      DispositionOf(flags));
}

// An injected failure still closes, as the POSIX half does.
int Close(int fd) {
    int err = 0;
    const bool injected = InjectedFailure(SystemCall::kClose, &err);
    const bool closed = CloseHandle(HandleOf(fd));
    if (injected) [[unlikely]] {
        errno = err;
        return -1;
    }
    return closed ? 0 : os::FailWithLastError();
}

// The end of the file reads 0 bytes, as pread does.
ssize_t Pread(int fd, void* memory, size_t count, off_t offset) {
    return Moving(SystemCall::kRead, count, [&](DWORD n, DWORD* done) {
        OVERLAPPED at = At(static_cast<uint64_t>(offset));
        if (ReadFile(HandleOf(fd), memory, n, done, &at)) return true;
        if (GetLastError() == ERROR_HANDLE_EOF) {
            *done = 0;
            return true;
        }
        (void)os::FailWithLastError();
        return false;
    });
}

ssize_t Pwrite(int fd, const void* memory, size_t count, off_t offset) {
    return Moving(SystemCall::kWrite, count, [&](DWORD n, DWORD* done) {
        OVERLAPPED at = At(static_cast<uint64_t>(offset));
        if (WriteFile(HandleOf(fd), memory, n, done, &at)) return true;
        (void)os::FailWithLastError();
        return false;
    });
}

// An OVERLAPPED offset of all ones asks WriteFile to write at the end of the
// file, as one call; the handle is append-only besides (AccessOf), so no
// write through it can land anywhere else.
ssize_t Append(int fd, const void* memory, size_t count) {
    return Moving(SystemCall::kWrite, count, [&](DWORD n, DWORD* done) {
        OVERLAPPED atEnd{};
        atEnd.Offset = 0xFFFFFFFF;
        atEnd.OffsetHigh = 0xFFFFFFFF;
        if (WriteFile(HandleOf(fd), memory, n, done, &atEnd)) return true;
        (void)os::FailWithLastError();
        return false;
    });
}

// A synchronous handle's pointer follows its last transfer, so after Append
// it stands behind the bytes appended.
off_t CurrentOffset(int fd) {
    LARGE_INTEGER at{};
    const LARGE_INTEGER none{};
    if (!Attempt(SystemCall::kStat, [&] { return SetFilePointerEx(HandleOf(fd), none, &at, FILE_CURRENT); }))
        return -1;
    return static_cast<off_t>(at.QuadPart);
}

// Only the size and the kind (file or directory) are filled in: all that
// the primitives ask of a stat.
int Fstat(int fd, struct stat* info) {
    BY_HANDLE_FILE_INFORMATION file{};
    if (!Attempt(SystemCall::kStat, [&] { return GetFileInformationByHandle(HandleOf(fd), &file); })) return -1;
    *info = {};
    info->st_size = static_cast<off_t>((uint64_t(file.nFileSizeHigh) << 32) | file.nFileSizeLow);
    info->st_mode = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? S_IFDIR : S_IFREG;
    return 0;
}

int Stat(const char* name, struct stat* info) {
    if (!WithinPathLimit(name)) return -1;
    WIN32_FILE_ATTRIBUTE_DATA file{};
    if (!Attempt(SystemCall::kStat, [&] { return GetFileAttributesExA(name, GetFileExInfoStandard, &file); }))
        return -1;
    *info = {};
    info->st_size = static_cast<off_t>((uint64_t(file.nFileSizeHigh) << 32) | file.nFileSizeLow);
    info->st_mode = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? S_IFDIR : S_IFREG;
    return 0;
}

// The end of the file moves to length: the handle's pointer goes there first,
// which nothing else uses, then SetEndOfFile.
int Ftruncate(int fd, off_t length) {
    LARGE_INTEGER to{};
    to.QuadPart = length;
    const bool cut = Attempt(SystemCall::kTruncate, [&] {
        return SetFilePointerEx(HandleOf(fd), to, nullptr, FILE_BEGIN) && SetEndOfFile(HandleOf(fd));
    });
    return cut ? 0 : -1;
}

int Fdatasync(int fd) { return Fsync(fd); }

// Nothing here defers writes (write_behind.h), so nothing reserves space.
int Reserve(int /*fd*/, off_t /*offset*/, off_t /*length*/) {
    errno = EOPNOTSUPP;
    return -1;
}

int Fsync(int fd) {
    return Attempt(SystemCall::kSync, [&] { return FlushFileBuffers(HandleOf(fd)); }) ? 0 : -1;
}

int Unlink(const char* name) {
    if (!WithinPathLimit(name)) return -1;
    return Attempt(SystemCall::kUnlink, [&] { return DeleteFileA(name); }) ? 0 : -1;
}

int Rename(const char* from, const char* to) { return MoveTo(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1; }

int RenameNoReplace(const char* from, const char* to) { return MoveTo(from, to, 0) ? 0 : -1; }

bool LockRange(int fd, uint32_t offset, uint32_t length) {
    return Attempt(SystemCall::kLock, [&] {
        OVERLAPPED at = At(offset);
        return LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &at);
    });
}

bool UnlockRange(int fd, uint32_t offset, uint32_t length) {
    return Attempt(SystemCall::kUnlock, [&] {
        OVERLAPPED at = At(offset);
        return UnlockFileEx(HandleOf(fd), 0, length, 0, &at);
    });
}

bool SetAttributes(const char* name, DWORD attributes) {
    if (!WithinPathLimit(name)) return false;
    return Attempt(SystemCall::kStat, [&] { return SetFileAttributesA(name, attributes); });
}

bool MoveTo(const char* from, const char* to, DWORD flags) {
    if (!WithinPathLimit(from) || !WithinPathLimit(to)) return false;
    return Attempt(SystemCall::kRename, [&] { return MoveFileExA(from, to, flags); });
}

DWORD Attributes(const char* name) {
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (!WithinPathLimit(name)) return attributes;
    (void)Attempt(SystemCall::kStat, [&] {
        attributes = GetFileAttributesA(name);
        return attributes != INVALID_FILE_ATTRIBUTES;
    });
    return attributes;
}

}  // namespace qk7::sys
