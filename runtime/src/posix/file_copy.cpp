// Copying and renaming whole files for the driver's COPY and RENAME.
//
// A copy is written to a file without a name (O_TMPFILE) in the target's
// directory, synced, and only then given a name: linked in as the target when
// there is none yet, else linked under a hidden name that is at once renamed
// over the target. So a copy that fails or is killed at any point leaves the
// target as it was and nothing behind, but for one point: killed between the
// link and the rename, it leaves the whole copy, synced, under the hidden name
// (.qk7copy.<pid>.<n>.tmp). On a file system without unnamed files the copy is
// written under the hidden name from the start, and a kill during it leaves
// that file. The new target is a new file with the source's permission bits
// (less the umask), like a fresh copy by any other tool.
//
// A target that is a symbolic link is followed: the copy replaces the file
// that the link names (or is made where it points, when nothing is there),
// and the link stays a link.
//
// A file that a handle of any process holds open, whatever its share code,
// is neither replaced by a copy, nor renamed, nor (file_open.cpp) deleted: 5,
// as Windows refuses it to every handle opened without FILE_SHARE_DELETE,
// which the runtime never passes. Replacing it would leave the holder reading
// and writing a file that no name reaches: its later ADD, FLUSH and CLOSE
// would answer 0 for lines that are in no file.
//
// A rename never replaces an existing file: RENAME onto a name that exists
// answers 41 and changes nothing, as on the systems the language comes from,
// where a rename cannot destroy another file. Across file systems a rename is
// a copy followed by deleting the source.
#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/detail.h"
#include "files/file_locks.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "files/copy_bytes.h"
#include "files/os_errors.h"
#include "files/syscalls.h"
#include "files/write_behind.h"

namespace {

using qk7::os::HostError;
namespace sys = qk7::sys;
using qk7::files::CopyBytes;

constexpr int kNameAttempts = 100;
constexpr int kLinkHops = 40;  // as many symbolic links as the system follows in one name

std::atomic<uint32_t> temporaryCounter{0};

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

std::string HiddenName(const std::string& target) {
    return DirectoryOf(target) + ".qk7copy." + std::to_string(getpid()) + "." +
           std::to_string(temporaryCounter.fetch_add(1)) + ".tmp";
}

// The name that a write to target reaches: target itself, or the end of the
// chain of symbolic links that starts there (which need not exist yet).
int32_t FollowLinks(const char* target, std::string* reached) {
    *reached = target;
    for (int hop = 0; hop < kLinkHops; ++hop) {
        struct stat info {};
        if (sys::Lstat(reached->c_str(), &info) != 0) {
            return errno == ENOENT ? kOk : HostError(errno, reached->c_str());  // nothing there yet
        }
        if (!S_ISLNK(info.st_mode)) return kOk;
        char text[PATH_MAX];
        const ssize_t length = sys::ReadLink(reached->c_str(), text, sizeof text);
        if (length < 0) return HostError(errno, reached->c_str());
        if (static_cast<size_t>(length) == sizeof text) return HostError(ENAMETOOLONG);
        const std::string link(text, static_cast<size_t>(length));
        *reached = link[0] == '/' ? link : DirectoryOf(*reached) + link;
    }
    return HostError(ELOOP);
}

// The copy being written: an unnamed file (name empty until it is linked)
// or, where the file system has none, a file under a hidden name.
struct Temporary {
    int fd = -1;
    bool unnamed = false;
    std::string name;  // the hidden name, once it has one
};

// Opens a new file next to target that no one else uses; fd or -1 with errno.
int CreateTemporary(const std::string& target, mode_t mode, Temporary* temporary) {
    const std::string directory = DirectoryOf(target);
    int fd = sys::Open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY, mode);
    if (fd >= 0) {
        temporary->unnamed = true;
        return temporary->fd = fd;
    }
    // Kernels and file systems without unnamed files answer one of these.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temporary->name = HiddenName(target);
        fd = sys::Open(temporary->name.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST) return temporary->fd = fd;
    }
    return -1;  // errno is EEXIST
}

// Gives the unnamed file of fd the name name (EEXIST when it is taken). The
// /proc route needs no privilege; without /proc the descriptor itself is named.
int LinkUnnamed(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (sys::LinkAt(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
    return sys::LinkAt(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
}

// Closes the copy and removes its name, if it has one: nothing stays.
void Discard(Temporary& temporary) {
    if (temporary.fd >= 0) (void)sys::Close(temporary.fd);  // nothing of it is kept
    temporary.fd = -1;
    if (!temporary.name.empty()) (void)sys::Unlink(temporary.name.c_str());  // best effort clean-up
    temporary.name.clear();
}

// Copies source into a new temporary next to target, on the device. On
// success the temporary is open; on failure nothing is left behind.
int32_t WriteCopy(const char* source, const std::string& target, Temporary* temporary) {
    const int in = sys::Open(source, O_RDONLY);
    if (in < 0) return HostError(errno, source);
    struct stat info {};
    int32_t result = sys::Fstat(in, &info) == 0 ? kOk : HostError(errno);
    if (result == kOk && CreateTemporary(target, info.st_mode & 0777, temporary) < 0) {
        const int err = errno;
        const std::string directory = DirectoryOf(target);
        result = HostError(err, directory.empty() ? "." : directory.c_str());
    }
    if (result == kOk) result = CopyBytes(in, temporary->fd);
    // No name may reach bytes that are still only in memory.
    if (result == kOk && sys::Fdatasync(temporary->fd) != 0) result = HostError(errno);
    (void)sys::Close(in);  // only read from: nothing can be lost at its close
    if (result != kOk) Discard(*temporary);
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

// Gives the written copy the name target; replace: over a file that is there
// (else such a file answers 41). The copy's descriptor is closed either way.
int32_t Publish(Temporary& temporary, const std::string& target, bool replace) {
    int32_t result = kOk;
    if (!temporary.unnamed) {
        result = replace ? (sys::Rename(temporary.name.c_str(), target.c_str()) == 0 ? kOk : HostError(errno, target.c_str()))
                         : RenameNoReplace(temporary.name.c_str(), target.c_str());
        if (result == kOk) temporary.name.clear();  // it is the target now
    } else if (LinkUnnamed(temporary.fd, target) == 0) {
        result = kOk;
    } else if (errno != EEXIST) {
        result = HostError(errno, target.c_str());
    } else if (!replace) {
        result = kErrFileExists;
    } else {
        // Linux cannot put a file without a name over another one: it gets a
        // hidden name first, for as long as the rename takes.
        int linked = -1;
        for (int attempt = 0; attempt < kNameAttempts && linked != 0; ++attempt) {
            temporary.name = HiddenName(target);
            linked = LinkUnnamed(temporary.fd, temporary.name);
            if (linked != 0 && errno != EEXIST) break;
        }
        if (linked != 0) {
            result = HostError(errno, target.c_str());
            temporary.name.clear();  // it never got that name
        } else if (sys::Rename(temporary.name.c_str(), target.c_str()) != 0) {
            result = HostError(errno, target.c_str());  // Discard takes the hidden name away
        } else {
            temporary.name.clear();  // it is the target now
        }
    }
    // The data was synced before any name reached it: a close that fails now
    // cannot lose it.
    Discard(temporary);
    return result;
}

int32_t CopyFile(const char* source, const char* target) {
    std::string reached;
    int32_t result = FollowLinks(target, &reached);
    if (result == kOk) result = qk7::os::RefuseIfHeld(reached.c_str());
    // The copy reads the source by its name: lines that its own writer
    // holds back go to the file first (write_behind.h).
    if (result == kOk) result = qk7::os::WriteOutBlocksOf(source);
    if (result != kOk) return result;
    Temporary temporary;
    result = WriteCopy(source, reached, &temporary);
    if (result != kOk) return result;
    return Publish(temporary, reached, true);
}

int32_t RenameFile(const char* source, const char* target) {
    const int32_t held = qk7::os::RefuseIfHeld(source);
    if (held != kOk) return held;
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
    Temporary temporary;
    int32_t result = WriteCopy(source, target, &temporary);
    if (result == kOk) result = Publish(temporary, target, false);
    if (result != kOk) return result;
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
