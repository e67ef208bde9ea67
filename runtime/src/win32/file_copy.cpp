// Copying and renaming whole files on Windows, for the driver's COPY and RENAME.
//
// A copy goes to a temporary file in the target's directory (CopyFileA),
// is flushed to the device and then moved over the target (MoveFileExA), so
// a copy that fails at any point leaves the target as it was and no
// temporary behind. A rename never replaces an existing file (41), and
// across volumes Windows itself copies and deletes the source.
#include <atomic>
#include <string>

#include "core/detail.h"
#include "files/os_errors.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "files/syscalls.h"
#include "win32_calls.h"

namespace {

using qk7::os::HostError;
namespace sys = qk7::sys;

constexpr int kNameAttempts = 100;

std::atomic<uint32_t> temporaryCounter{0};

// Everything up to the last separator: both slashes, or the colon of a drive.
std::string DirectoryOf(const std::string& path) {
    const size_t separator = path.find_last_of("/\\:");
    if (separator == std::string::npos) return std::string();
    return path.substr(0, separator + 1);
}

// Copies source to a new temporary file next to target and flushes it; on
// success *temporary names it, on failure nothing is left behind.
int32_t CopyToTemporary(const char* source, const char* target, std::string* temporary) {
    const std::string directory = DirectoryOf(target);
    for (int attempt = 0;; ++attempt) {
        *temporary = directory + ".qk7copy." + std::to_string(GetCurrentProcessId()) + "." +
                     std::to_string(temporaryCounter.fetch_add(1)) + ".tmp";
        if (sys::CopyWhole(source, temporary->c_str(), true)) break;
        const int copyError = errno;
        if (copyError == EEXIST && attempt + 1 < kNameAttempts) continue;  // that name is taken
        // Which name is at fault: a missing source, or the target's directory.
        if (sys::Attributes(source) == INVALID_FILE_ATTRIBUTES) return HostError(errno, source);
        return HostError(copyError, temporary->c_str());
    }
    // The move must not publish a target whose bytes are still in memory.
    int32_t result = kOk;
    const int fd = sys::OpenShared(temporary->c_str(), GENERIC_WRITE, 0, OPEN_EXISTING);
    if (fd == -1 || sys::Fsync(fd) != 0) result = HostError(errno);
    if (fd != -1 && sys::Close(fd) != 0 && result == kOk) result = HostError(errno);
    if (result != kOk) (void)sys::Unlink(temporary->c_str());  // best effort clean-up
    return result;
}

int32_t CopyOver(const char* source, const char* target) {
    std::string temporary;
    const int32_t result = CopyToTemporary(source, target, &temporary);
    if (result != kOk) return result;
    if (sys::MoveTo(temporary.c_str(), target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return kOk;
    const int32_t failure = HostError(errno, target);
    (void)sys::Unlink(temporary.c_str());  // best effort clean-up; the failure is what counts
    return failure;
}

int32_t RenameOnce(const char* source, const char* target) {
    if (sys::MoveTo(source, target, MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) return kOk;
    return HostError(errno, target);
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
