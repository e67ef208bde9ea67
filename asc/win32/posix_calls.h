// The POSIX calls of asc's sources that the Windows C runtime lacks or names
// differently, for the Windows build (included before each of asc's sources
// there). Descriptors are the C runtime's, and every file asc opens is
// binary, so bytes pass unchanged as on POSIX.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_BINARY | _O_NOINHERIT)
#endif
// Windows has neither: a directory cannot be opened (asc then does without
// syncing it), and the C runtime refuses the unknown bit, which sends asc to
// the named temporary it uses where a file system has no unnamed files.
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x40000000
#endif
#ifndef O_TMPFILE
#define O_TMPFILE 0x20000000
#endif

namespace asc_win32 {
// count bytes at offset, leaving the descriptor's position alone; 0 at the end.
ssize_t ReadAt(int fd, void* memory, size_t count, off_t offset);
// The file's identity: its volume and its file index, which stat leaves 0.
bool Identity(int fd, uint64_t* volume, uint64_t* index);
// The name by which the ANSI calls open a file whose final path (as
// GetFinalPathNameByHandle gives it) is path: without the long-path prefix,
// "\\?\C:\x" is "C:\x" and "\\?\UNC\server\share\x" is "\\server\share\x".
std::string NameFromFinalPath(std::string path);
// Whether fd's handle is a pipe (GetFileType: FILE_TYPE_PIPE), which asc
// hands the runtime as a stream.
bool IsPipe(int fd);
}  // namespace asc_win32

inline ssize_t pread(int fd, void* memory, size_t count, off_t offset) {
    return asc_win32::ReadAt(fd, memory, count, offset);
}
// Windows has no symbolic links that asc would meet, and no POSIX owner or
// mode bits: a new copy takes the folder's defaults.
inline int lstat(const char* name, struct stat* info) { return stat(name, info); }
inline int fsync(int fd) { return _commit(fd); }
inline char* realpath(const char* name, char* resolved) { return _fullpath(resolved, name, 260); }
inline int fchmod(int, unsigned) { return 0; }
inline int fchown(int, unsigned, unsigned) { return 0; }
