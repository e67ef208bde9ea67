// Copying and renaming whole files on Windows, for the driver's COPY and RENAME.
//
// A copy is our own read and write loop, as on Linux: the source is opened
// sharing everything (a FILE of this process or another may hold it open for
// writing, which CopyFileA refuses on Windows), or read through the handle of
// a FILE of this process that denies others reading; its bytes go to a new
// temporary file in the target's directory, which is flushed to the device
// and then moved over the target (MoveFileExA). No attribute or time of the
// source is carried over: the copy is a new, plain file (a read-only source
// gives a writable copy, again as on Linux). A copy that fails at any point
// leaves the target as it was and no temporary behind.
//
// A read-only target is replaced as on Linux, where a rename over it is
// allowed: its read-only attribute is cleared for the move, and set again if
// the move fails. A move refused for access is tried again for a short
// while, since a virus scanner may hold the new file for a moment.
//
// A rename never replaces an existing file (41). Across volumes it is a copy
// followed by deleting the source, as on Linux, done here rather than by
// MoveFileExA's MOVEFILE_COPY_ALLOWED, which can answer success and leave the
// source behind: when the source cannot be deleted, the copy is taken back
// and the rename answers the failure.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/detail.h"
#include "files/handle_table.h"
#include "files/copy_bytes.h"
#include "files/os_errors.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "files/syscalls.h"
#include "full_names.h"
#include "win32_calls.h"

namespace {

using qk7::os::HostError;
namespace sys = qk7::sys;
using qk7::files::CopyBytes;

constexpr int kNameAttempts = 100;

std::atomic<uint32_t> temporaryCounter{0};

// Everything up to the last separator: both slashes, or the colon of a drive.
std::string DirectoryOf(const std::string& path) {
    const size_t separator = path.find_last_of("/\\:");
    if (separator == std::string::npos) return std::string();
    return path.substr(0, separator + 1);
}

// A scanner's hold on a new file lasts milliseconds: 10 tries, 50 ms apart.
constexpr int kMoveAttempts = 10;
constexpr DWORD kMoveBackOffMs = 50;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Creates a new temporary file next to target that no one else uses; its
// descriptor, or -1 with errno set.
int CreateTemporary(const char* target, std::string* temporary) {
    const std::string directory = DirectoryOf(target);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        *temporary = directory + ".qk7copy." + std::to_string(GetCurrentProcessId()) + "." +
                     std::to_string(temporaryCounter.fetch_add(1)) + ".tmp";
        const int fd = sys::OpenShared(temporary->c_str(), GENERIC_WRITE, 0, CREATE_NEW);
        if (fd != -1 || errno != EEXIST) return fd;  // EEXIST: that name is taken
    }
    return -1;
}

// Copies source to a new temporary file next to target and flushes it; on
// success *temporary names it, on failure nothing is left behind.
int32_t CopyToTemporary(const char* source, const char* target, std::string* temporary) {
    // A FILE of this process that denies others reading (deny-all, deny-read)
    // keeps even this process's second handle out; the copy then reads
    // through that FILE's own handle, as Linux lets a copy read beside it.
    // Another process's such holder still refuses the copy (5).
    std::shared_ptr<qk7::os::OpenFile> holder;
    std::unique_lock<std::mutex> holding;
    int in = sys::OpenShared(source, GENERIC_READ, kShareAll, OPEN_EXISTING);
    if (in == -1 && errno == EACCES) {
        const int refused = errno;
        const std::string full = qk7::os::FullName(source);
        holder = qk7::os::FindFile([&](const qk7::os::OpenFile& file) {
            return file.mayRead && _stricmp(file.fullName.c_str(), full.c_str()) == 0;
        });
        if (holder != nullptr) {
            holding = std::unique_lock<std::mutex>(holder->use);
            in = holder->fd;
        }
        errno = refused;
    }
    if (in == -1) return HostError(errno, source);
    const auto closeSource = [&] {
        if (holder == nullptr) (void)sys::Close(in);  // only read from: nothing to lose
    };
    const int out = CreateTemporary(target, temporary);
    if (out == -1) {
        const int32_t failure = HostError(errno, temporary->c_str());
        closeSource();
        return failure;
    }
    int32_t result = CopyBytes(in, out);
    // The move must not publish a target whose bytes are still in memory.
    if (result == kOk && sys::Fsync(out) != 0) result = HostError(errno);
    if (sys::Close(out) != 0 && result == kOk) result = HostError(errno);
    closeSource();
    if (result != kOk) (void)sys::Unlink(temporary->c_str());  // best effort clean-up
    return result;
}

// Moves temporary over target, through a read-only attribute and a
// scanner's brief hold.
bool MoveOver(const std::string& temporary, const char* target) {
    constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    for (int attempt = 1;; ++attempt) {
        if (sys::MoveTo(temporary.c_str(), target, kFlags)) return true;
        if (errno != EACCES) return false;
        const int refused = errno;
        const DWORD attributes = sys::Attributes(target);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            if (!sys::SetAttributes(target, attributes & ~DWORD(FILE_ATTRIBUTE_READONLY))) return false;
            if (sys::MoveTo(temporary.c_str(), target, kFlags)) return true;
            const int moveError = errno;
            (void)sys::SetAttributes(target, attributes);  // the target stays as it was
            errno = moveError;
            if (errno != EACCES) return false;
        }
        if (attempt == kMoveAttempts) {
            errno = refused;
            return false;
        }
        Sleep(kMoveBackOffMs);
    }
}

int32_t CopyOver(const char* source, const char* target) {
    std::string temporary;
    const int32_t result = CopyToTemporary(source, target, &temporary);
    if (result != kOk) return result;
    if (MoveOver(temporary, target)) return kOk;
    const int32_t failure = HostError(errno, target);
    (void)sys::Unlink(temporary.c_str());  // best effort clean-up; the failure is what counts
    return failure;
}

int32_t RenameOnce(const char* source, const char* target) {
    if (sys::MoveTo(source, target, MOVEFILE_WRITE_THROUGH)) return kOk;
    if (errno != EXDEV) return HostError(errno, target);
    if (sys::Attributes(target) != INVALID_FILE_ATTRIBUTES) return kErrFileExists;
    std::string temporary;
    const int32_t copied = CopyToTemporary(source, target, &temporary);
    if (copied != kOk) return copied;
    if (!sys::MoveTo(temporary.c_str(), target, MOVEFILE_WRITE_THROUGH)) {
        const int32_t failure = HostError(errno, target);
        (void)sys::Unlink(temporary.c_str());  // best effort clean-up; the failure is what counts
        return failure;
    }
    if (sys::Unlink(source) == 0) return kOk;
    // The source stays: take the copy back, so the rename did not happen at all.
    const int32_t failure = HostError(errno, source);
    (void)sys::Unlink(target);  // best effort: the source is intact either way
    return failure;
}

}  // namespace

extern "C" int32_t _drv_CopyOrRenameFile(const char* name, const char* target, int32_t flag) {
    qk7::detail::Record("_drv_CopyOrRenameFile");
    if (name == nullptr || name[0] == 0 || target == nullptr || target[0] == 0) return kErrBadName;
    switch (flag) {
        case 0: return CopyOver(name, target);
        case 1: return RenameOnce(name, target);
        default: return kErrSystem;  // neither copy nor rename: do nothing rather than guess
    }
}
