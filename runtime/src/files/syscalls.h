// The system calls that the file primitives make, each one counted.
//
// Every system call of the primitives and file helpers goes through these
// wrappers, so that a test's watch (core/watch.h) can count what the driver's
// work cost and make any one of them fail (qk7::InjectSystemFault).
// Each wrapper is exactly one system call (EINTR is retried and counted
// again); results and errno are those of the call, or of the injected fault.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>

namespace qk7::sys {

int Open(const char* name, int flags, mode_t mode = 0);
int Close(int fd);
ssize_t Pread(int fd, void* memory, size_t count, off_t offset);
ssize_t Pwrite(int fd, const void* memory, size_t count, off_t offset);
// Writes count bytes at the end of the file, wherever the end is when the
// system writes them: one call, so that appenders in several processes never
// overwrite each other. fd must have been opened with O_APPEND (on Windows
// that gives an append-only handle). Afterwards CurrentOffset tells where
// the bytes written end.
ssize_t Append(int fd, const void* memory, size_t count);
// The descriptor's own file offset (lseek(fd, 0, SEEK_CUR)), or -1.
off_t CurrentOffset(int fd);
int Fstat(int fd, struct stat* info);
int Stat(const char* name, struct stat* info);
int Lstat(const char* name, struct stat* info);
// readlink: the bytes of the link's text (not terminated) or -1.
ssize_t ReadLink(const char* name, char* text, size_t room);
int Ftruncate(int fd, off_t length);
int Fdatasync(int fd);
// Reserves the file's space for [offset, offset + length) without changing
// its length (fallocate with FALLOC_FL_KEEP_SIZE), so that writing there
// later cannot meet a full device or quota. -1 with errno where the file
// system cannot (EOPNOTSUPP; always on Windows).
int Reserve(int fd, off_t offset, off_t length);
int Fsync(int fd);
// fcntl with a lock request (F_OFD_SETLK, F_OFD_GETLK).
int LockControl(int fd, int command, struct flock* lock);
int Unlink(const char* name);
// linkat: gives a file a further name (with AT_EMPTY_PATH, the file of fromDirectory itself).
int LinkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags);
int Rename(const char* from, const char* to);
// rename that refuses to replace an existing target (EEXIST); filesystems
// that cannot do this answer EINVAL.
int RenameNoReplace(const char* from, const char* to);

}  // namespace qk7::sys
