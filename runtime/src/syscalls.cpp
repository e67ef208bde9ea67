// Counted system calls (see syscalls.h).
#include "syscalls.h"

#include <cerrno>
#include <cstdio>

#include <atomic>

#include "qk7run/runtime.h"

namespace qk7::sys {

namespace {

std::atomic<uint64_t> calls{0};

// Runs call until it is not interrupted, counting every attempt.
template <typename Call>
auto Retry(Call call) {
    for (;;) {
        CountOne();
        auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

}  // namespace

void CountOne() { calls.fetch_add(1, std::memory_order_relaxed); }
uint64_t Count() { return calls.load(std::memory_order_relaxed); }
void ResetCount() { calls.store(0, std::memory_order_relaxed); }

int Open(const char* name, int flags, mode_t mode) {
    return Retry([&] { return ::open(name, flags | O_CLOEXEC, mode); });
}

// close is not retried: after EINTR the descriptor is already gone on Linux.
int Close(int fd) {
    CountOne();
    return ::close(fd);
}

ssize_t Pread(int fd, void* memory, size_t count, off_t offset) {
    return Retry([&] { return ::pread(fd, memory, count, offset); });
}

ssize_t Pwrite(int fd, const void* memory, size_t count, off_t offset) {
    return Retry([&] { return ::pwrite(fd, memory, count, offset); });
}

int Fstat(int fd, struct stat* info) { return Retry([&] { return ::fstat(fd, info); }); }
int Stat(const char* name, struct stat* info) { return Retry([&] { return ::stat(name, info); }); }
int Ftruncate(int fd, off_t length) { return Retry([&] { return ::ftruncate(fd, length); }); }
int Fdatasync(int fd) { return Retry([&] { return ::fdatasync(fd); }); }
int Fsync(int fd) { return Retry([&] { return ::fsync(fd); }); }
int LockControl(int fd, int command, struct flock* lock) {
    return Retry([&] { return ::fcntl(fd, command, lock); });
}
int Unlink(const char* name) { return Retry([&] { return ::unlink(name); }); }
int Rename(const char* from, const char* to) { return Retry([&] { return ::rename(from, to); }); }
int RenameNoReplace(const char* from, const char* to) {
    return Retry([&] { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); });
}

}  // namespace qk7::sys

namespace qk7 {
uint64_t SystemCallCount() { return sys::Count(); }
}  // namespace qk7
