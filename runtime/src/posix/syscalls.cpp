// Counted system calls that injected faults can fail (see syscalls.h).
#include "files/syscalls.h"

#include <cerrno>
#include <cstdio>

#include "files/injected_faults.h"

namespace qk7::sys {

namespace {

// One attempt of call, or the injected failure in its place (-1 with errno).
template <typename Call>
auto Attempt(SystemCall kind, Call call) -> decltype(call()) {
    if (int err = 0; InjectedFailure(kind, &err)) [[unlikely]] {
        errno = err;
        return -1;
    }
    return call();
}

// Runs call until it is not interrupted, counting every attempt.
template <typename Call>
auto Retry(SystemCall kind, Call call) -> decltype(call()) {
    for (;;) {
        auto result = Attempt(kind, call);
        if (result != -1 || errno != EINTR) return result;
    }
}

// A read or write of count bytes through transfer(count), as an injected
// fault lets it go (PlanTransfer), until it is not interrupted.
template <typename Transfer>
ssize_t Moving(SystemCall kind, size_t count, Transfer transfer) {
    for (;;) {
        const TransferPlan plan = PlanTransfer(kind, count);
        ssize_t result = -1;
        if (plan.fails) [[unlikely]] {
            errno = plan.err;
        } else {
            result = transfer(plan.count);
            if (plan.killAfter) [[unlikely]] KillThisProcess();
        }
        if (result != -1 || errno != EINTR) return result;
    }
}

}  // namespace

int Open(const char* name, int flags, mode_t mode) {
    return Retry(SystemCall::kOpen, [&] { return ::open(name, flags | O_CLOEXEC, mode); });
}

// close is not retried: after EINTR the descriptor is already gone on Linux.
// An injected failure still closes, as Linux releases the descriptor whatever
// close answers.
int Close(int fd) {
    int err = 0;
    const bool injected = InjectedFailure(SystemCall::kClose, &err);
    const int result = ::close(fd);
    if (injected) [[unlikely]] {
        errno = err;
        return -1;
    }
    return result;
}

ssize_t Pread(int fd, void* memory, size_t count, off_t offset) {
    return Moving(SystemCall::kRead, count, [&](size_t n) { return ::pread(fd, memory, n, offset); });
}

ssize_t Pwrite(int fd, const void* memory, size_t count, off_t offset) {
    return Moving(SystemCall::kWrite, count, [&](size_t n) { return ::pwrite(fd, memory, n, offset); });
}

// write, not pwrite: the system then moves the descriptor's offset behind the
// bytes it appended, which tells where they landed (CurrentOffset).
ssize_t Append(int fd, const void* memory, size_t count) {
    return Moving(SystemCall::kWrite, count, [&](size_t n) { return ::write(fd, memory, n); });
}

off_t CurrentOffset(int fd) {
    return Retry(SystemCall::kStat, [&] { return ::lseek(fd, 0, SEEK_CUR); });
}

int Fstat(int fd, struct stat* info) {
    return Retry(SystemCall::kStat, [&] { return ::fstat(fd, info); });
}
int Stat(const char* name, struct stat* info) {
    return Retry(SystemCall::kStat, [&] { return ::stat(name, info); });
}
int Lstat(const char* name, struct stat* info) {
    return Retry(SystemCall::kStat, [&] { return ::lstat(name, info); });
}
ssize_t ReadLink(const char* name, char* text, size_t room) {
    return Retry(SystemCall::kStat, [&] { return ::readlink(name, text, room); });
}
int Ftruncate(int fd, off_t length) {
    return Retry(SystemCall::kTruncate, [&] { return ::ftruncate(fd, length); });
}
int Fdatasync(int fd) { return Retry(SystemCall::kSync, [&] { return ::fdatasync(fd); }); }
int Reserve(int fd, off_t offset, off_t length) {
    return Retry(SystemCall::kAllocate, [&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length); });
}
int Fsync(int fd) { return Retry(SystemCall::kSync, [&] { return ::fsync(fd); }); }
int LockControl(int fd, int command, struct flock* lock) {
    const SystemCall kind = command == F_OFD_SETLK && lock->l_type == F_UNLCK ? SystemCall::kUnlock : SystemCall::kLock;
    return Retry(kind, [&] { return ::fcntl(fd, command, lock); });
}
int Unlink(const char* name) { return Retry(SystemCall::kUnlink, [&] { return ::unlink(name); }); }
int LinkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
    return Retry(SystemCall::kLink, [&] { return ::linkat(fromDirectory, from, toDirectory, to, flags); });
}
int Rename(const char* from, const char* to) {
    return Retry(SystemCall::kRename, [&] { return ::rename(from, to); });
}
int RenameNoReplace(const char* from, const char* to) {
    return Retry(SystemCall::kRename,
                 [&] { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); });
}

}  // namespace qk7::sys
