// Copying and renaming whole files for the driver's COPY and RENAME.
//
// A copy is written to a temporary file in the target's directory and then
// renamed over the target, so a copy that fails at any point (the source
// cannot be read, the disk fills) leaves the target as it was and no
// temporary behind. The new target is a new file with the source's permission
// bits (less the umask), like a fresh copy by any other tool.
//
// A rename never replaces an existing file: RENAME onto a name that exists
// answers 41 and changes nothing, as on the systems the language comes from,
// where a rename cannot destroy another file. Across file systems a rename is
// a copy followed by deleting the source.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "detail.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "os_errors.h"
#include "syscalls.h"

namespace {

using qk7::os::HostError;
namespace sys = qk7::sys;

constexpr size_t kCopyChunk = 64 * 1024;
constexpr int kNameAttempts = 100;

std::atomic<uint32_t> temporaryCounter{0};

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

// Opens a new file next to target that no one else uses; fd or -1 with errno.
int CreateTemporary(const std::string& target, mode_t mode, std::string* temporary) {
    const std::string directory = DirectoryOf(target);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        *temporary = directory + ".qk7copy." + std::to_string(getpid()) + "." +
                     std::to_string(temporaryCounter.fetch_add(1)) + ".tmp";
        const int fd = sys::Open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;  // errno is EEXIST
}

// Copies every byte of in to out; 0 or the host code of the failure.
int32_t CopyBytes(int in, int out) {
    std::vector<char> chunk(kCopyChunk);
    off_t at = 0;
    for (;;) {
        const ssize_t got = sys::Pread(in, chunk.data(), chunk.size(), at);
        if (got < 0) return HostError(errno);
        if (got == 0) return kOk;
        ssize_t put = 0;
        while (put < got) {
            const ssize_t n = sys::Pwrite(out, chunk.data() + put, static_cast<size_t>(got - put), at + put);
            if (n <= 0) return HostError(n < 0 ? errno : ENOSPC);  // nothing moved: the device is full
            put += n;
        }
        at += got;
    }
}

// Copies source into a new temporary file next to target, on the device.
// On success *temporary names it; on failure nothing is left behind.
int32_t CopyToTemporary(const char* source, const char* target, std::string* temporary) {
    const int in = sys::Open(source, O_RDONLY);
    if (in < 0) return HostError(errno, source);
    struct stat info {};
    int32_t result = sys::Fstat(in, &info) == 0 ? kOk : HostError(errno);
    int out = -1;
    if (result == kOk) {
        out = CreateTemporary(target, info.st_mode & 0777, temporary);
        if (out < 0) result = HostError(errno, temporary->c_str());
    }
    if (result == kOk) result = CopyBytes(in, out);
    // The rename must not publish a target whose bytes are still in memory.
    if (result == kOk && sys::Fdatasync(out) != 0) result = HostError(errno);
    if (out >= 0 && sys::Close(out) != 0 && result == kOk) result = HostError(errno);
    (void)sys::Close(in);  // only read from: nothing can be lost at its close
    if (result != kOk && out >= 0) (void)sys::Unlink(temporary->c_str());  // best effort clean-up
    return result;
}

// Renames from to to unless to exists (41). Where the file system cannot
// refuse atomically, the test and the rename are two steps.
int32_t RenameNoReplace(const char* from, const char* to) {
    if (sys::RenameNoReplace(from, to) == 0) return kOk;
    if (errno != EINVAL) return HostError(errno, to);
    struct stat info {};
    if (sys::Stat(to, &info) == 0) return kErrFileExists;
    return sys::Rename(from, to) == 0 ? kOk : HostError(errno, to);
}

int32_t CopyFile(const char* source, const char* target) {
    std::string temporary;
    const int32_t result = CopyToTemporary(source, target, &temporary);
    if (result != kOk) return result;
    if (sys::Rename(temporary.c_str(), target) == 0) return kOk;
    const int32_t failure = HostError(errno, target);
    (void)sys::Unlink(temporary.c_str());  // best effort clean-up; the failure is what counts
    return failure;
}

int32_t RenameFile(const char* source, const char* target) {
    if (sys::RenameNoReplace(source, target) == 0) return kOk;
    if (errno == EINVAL) return RenameNoReplace(source, target);
    if (errno == ENOENT) {
        // Either the source is missing or the target's directory is.
        struct stat info {};
        const bool sourceThere = sys::Stat(source, &info) == 0;
        return HostError(ENOENT, sourceThere ? target : source);
    }
    if (errno != EXDEV) return HostError(errno, target);
    struct stat existing {};
    if (sys::Stat(target, &existing) == 0) return kErrFileExists;
    std::string temporary;
    int32_t result = CopyToTemporary(source, target, &temporary);
    if (result != kOk) return result;
    result = RenameNoReplace(temporary.c_str(), target);
    if (result != kOk) {
        (void)sys::Unlink(temporary.c_str());  // best effort clean-up
        return result;
    }
    if (sys::Unlink(source) == 0) return kOk;
    // The source stays: take the copy back, so the rename did not happen at all.
    result = HostError(errno, source);
    (void)sys::Unlink(target);  // best effort: the source is intact either way
    return result;
}

}  // namespace

extern "C" int32_t _drv_CopyOrRenameFile(const char* name, const char* target, int32_t flag) {
    qk7::detail::Record("_drv_CopyOrRenameFile");
    if (name == nullptr || name[0] == 0 || target == nullptr || target[0] == 0) return kErrBadName;
    switch (flag) {
        case 0: return CopyFile(name, target);
        case 1: return RenameFile(name, target);
        default: return kErrSystem;  // neither copy nor rename: do nothing rather than guess
    }
}
