#include "asc/target_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "asc/file_attributes.h"
#include "asc/interrupts.h"
#include "asc/report.h"
#include "asc/stream_copy.h"
#include "asc/unnamed_file.h"
#include "qk7run/diagnostics.h"
#include "qk7run/file_holders.h"
#include "qk7run/streams.h"

namespace {

#if defined(_WIN32)
constexpr const char* kSeparators = "/\\";
#else
constexpr const char* kSeparators = "/";
#endif

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of(kSeparators);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.find_last_of(kSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The identity of the existing file name, for copy's check that source and
// target differ.
bool IdentityOf(const std::string& name, const struct stat& info, uint64_t* device, uint64_t* inode) {
#if defined(_WIN32)
    (void)info;  // Windows leaves st_ino 0: a handle knows the file
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    const bool known = fd >= 0 && asc_win32::Identity(fd, device, inode);
    if (fd >= 0) close(fd);
    return known;
#else
    (void)name;
    *device = info.st_dev;
    *inode = info.st_ino;
    return true;
#endif
}

// Renames from over to, replacing it: what rename does on POSIX and
// MoveFileExA asked to on Windows.
int ReplaceWith(const std::string& from, const std::string& to) {
#if defined(_WIN32)
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    errno = GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION ? EACCES : EIO;
    return -1;
#else
    return rename(from.c_str(), to.c_str());
#endif
}

// O_TMPFILE is not offered by this file system.
bool UnnamedFilesUnsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// The longest name a directory entry takes (NAME_MAX on POSIX file systems).
constexpr size_t kLongestName = 255;
// Free names tried before giving up: each is taken only by a file that another
// copy left, so this many means something else is wrong.
constexpr unsigned kNamesTried = 1000;

// A name beside path that is free now: ".<base>.asc-<pid>-<n>.tmp", the base
// cut short so that the whole name stays within kLongestName bytes. Empty,
// with errno set, when none is free.
std::string FreeNameBeside(const std::string& path) {
    const std::string base = BaseOf(path);
    for (unsigned n = 0; n < kNamesTried; ++n) {
        const std::string suffix = ".asc-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
        const size_t room = kLongestName - 1 - suffix.size();  // 1: the leading dot
        std::string candidate = DirectoryOf(path) + "/." + base.substr(0, room) + suffix;
        struct stat info {};
        if (lstat(candidate.c_str(), &info) == 0) continue;
        if (errno == ENOENT) return candidate;
        return {};  // the directory cannot be asked: no name will do
    }
    errno = EEXIST;
    return {};
}

// Where a symbolic link that names no file leads: the name its chain of
// links ends at, which a copy creates, as the runtime's COPY writes through
// such a link. The name itself when it is no link; empty when the chain
// cannot be followed (a loop, an unreadable link).
std::string DanglingLinkTarget(const std::string& name) {
#if defined(_WIN32)
    return name;  // asc's links are POSIX ones
#else
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {  // as many as the system follows
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size()) return {};
        target.resize(size_t(n));
        path = target[0] == '/' ? target : DirectoryOf(path) + "/" + target;
    }
    return {};
#endif
}

// False after reporting why when another FILE or process holds path open,
// whatever its share code: renaming a copy over it would leave the holder
// reading and writing a file that no name reaches any more. The same answer
// (5) as the runtime's own COPY gives such a target.
bool FreeToReplace(const std::string& shownName, const std::string& path) {
    qk7::ForgetSystemReason();
    const int32_t held = qk7::HeldOpen(path.c_str());
    if (held == kOk) return true;
    if (held == kErrAccessDenied && qk7::SystemReason().empty())
        ReportOperationError(shownName, "replace", held, "the file is in use");
    else
        ReportOperationError(shownName, "replace", held);  // could not be asked: not known to be free
    return false;
}

void SyncDirectory(const std::string& directory) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);  // the rename is in place either way; this makes it last
    close(fd);
}

}  // namespace

std::string CopyTargetName(const std::string& source, const std::string& target) {
    if (source == "-" || target == "-" || target.empty()) return target;
    struct stat info {};
    const bool slashed = std::strchr(kSeparators, target.back()) != nullptr;
    if (!slashed && !(stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) return target;
    return target + (slashed ? "" : "/") + BaseOf(source);
}

TargetFile::TargetFile(std::string name, bool append) : name_(std::move(name)), append_(append), driverPath_(name_) {}

TargetFile::~TargetFile() {
    if (streamed_) {
        qk7::ForgetStream(driverPath_.c_str());  // the runtime closes the descriptor
        fd_ = -1;
    }
    if (fd_ >= 0) close(fd_);
    if (!namedTemporary_.empty()) {
        SetTemporaryToRemove(nullptr);
        unlink(namedTemporary_.c_str());
    }
}

void TargetFile::Identify() {
    struct stat info {};
    if (name_ != "-" && stat(name_.c_str(), &info) == 0) identified_ = IdentityOf(name_, info, &device_, &inode_);
}

bool TargetFile::Prepare() {
    if (name_ == "-") {
        kind_ = Kind::kPassOn;
        finalPath_.clear();
    } else {
        struct stat info {};
        const bool exists = stat(name_.c_str(), &info) == 0;
        if (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
            kind_ = Kind::kPassOn;
            finalPath_ = name_;
        } else if (append_ || (exists && S_ISDIR(info.st_mode))) {
            return true;  // in place; a directory is refused by the driver's CREATE
        } else {
            std::string finalPath = name_;
            if (exists) {
                char resolved[PATH_MAX];
                if (realpath(name_.c_str(), resolved) != nullptr) finalPath = resolved;  // through a link
            } else {
                finalPath = DanglingLinkTarget(name_);
                if (finalPath.empty()) {
                    ReportProblem(name_ + ": the symbolic link cannot be followed");
                    return false;
                }
            }
            return PrepareReplace(finalPath, exists ? &info : nullptr);
        }
    }
#if defined(_WIN32)
    // Standard output that is a pipe streams; a console, NUL or any other
    // device takes the copy from a scratch file at the end.
    if (finalPath_.empty() && asc_win32::IsPipe(STDOUT_FILENO)) return StreamTo(dup(STDOUT_FILENO));
#else
    // A FIFO's open waits for its reader, as any writer's does.
    return StreamTo(finalPath_.empty() ? dup(STDOUT_FILENO) : open(finalPath_.c_str(), O_WRONLY | O_CLOEXEC));
#endif
#if defined(_WIN32)
    fd_ = OpenScratchFile();
    if (fd_ < 0) {
        ReportProblem(name_ + ": cannot hold the copy: " + std::strerror(errno));
        return false;
    }
    driverPath_ = DescriptorPath(fd_);
    // The driver's OPEN denies others the file, which asc's own handle would
    // hold off: Commit opens it again by its name.
    close(fd_);
    fd_ = -1;
    return true;
#endif
}

bool TargetFile::StreamTo(int out) {
    if (out < 0) {
        ReportProblem((finalPath_.empty() ? std::string("standard output") : name_) + ": " + std::strerror(errno));
        return false;
    }
    driverPath_ = DescriptorPath(out);
    if (!qk7::AddStreamTarget(driverPath_.c_str(), out)) {
        close(out);
        ReportProblem(name_ + ": cannot be written as a stream");
        return false;
    }
    streamed_ = true;
    return true;
}

bool TargetFile::PrepareReplace(const std::string& finalPath, const struct stat* existing) {
    kind_ = Kind::kReplace;
    finalPath_ = finalPath;
    // Asked before any record is read, so that a held target costs no copy;
    // asked again in Commit, since a holder may open it while the copy runs.
    if (existing != nullptr && !FreeToReplace(name_, finalPath_)) return false;
    if (existing != nullptr) {
        replacesFile_ = true;
        old_ = *existing;
        finalMode_ = unsigned(existing->st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        finalMode_ = newFileMode_ & ~unsigned(mask);
    }
    // Made writable by its owner, whatever the final mode (a read-only file
    // is converted too): the driver opens it again by its name. The final
    // mode comes at the commit.
    constexpr unsigned kWhileWritten = 0600;
    fd_ = OpenUnnamedFile(DirectoryOf(finalPath), kWhileWritten);
    if (fd_ < 0 && UnnamedFilesUnsupported(errno)) return PrepareNamedTemporary(DirectoryOf(finalPath), kWhileWritten);
    if (fd_ < 0) {
        if (existing == nullptr) {
            // Nothing to keep safe: the driver's CREATE tries the name and
            // reports what stands in the way (a missing directory, no right).
            kind_ = Kind::kInPlace;
            return true;
        }
        ReportProblem(name_ + ": cannot be replaced whole: no new file can be made in its directory (" + std::strerror(errno) + ")");
        return false;
    }
    driverPath_ = DescriptorPath(fd_);
    return true;
}

bool TargetFile::GiveFinalAttributes() {
    // The times first: on Windows a read-only file takes no new times.
    if (keepTimes_ && replacesFile_ && !GiveTimesOf(old_, namedTemporary_, fd_)) {
        ReportProblem(name_ + ": cannot keep its date: " + std::strerror(errno));
        return false;
    }
#if defined(_WIN32)
    // Windows keeps no owner or attributes that asc carries; the mode is the
    // read-only flag.
    const bool ok = chmod(namedTemporary_.c_str(), int(finalMode_)) == 0;
#else
    const int opened = namedTemporary_.empty() ? -1 : open(namedTemporary_.c_str(), O_RDONLY | O_CLOEXEC);
    const int fd = namedTemporary_.empty() ? fd_ : opened;
    // The owner before the mode: a change of owner clears the set-user-ID and
    // set-group-ID bits, which the mode then gives back.
    if (fd >= 0 && replacesFile_) (void)!fchown(fd, old_.st_uid, old_.st_gid);  // root only; else the copier owns it
    const bool ok = fd >= 0 && fchmod(fd, mode_t(finalMode_)) == 0;
    if (ok && replacesFile_) CopyExtendedAttributes(finalPath_, fd);
    if (opened >= 0) close(opened);
#endif
    if (!ok) ReportProblem(name_ + ": cannot give the copy its permissions: " + std::strerror(errno));
    return ok;
}

bool TargetFile::PrepareNamedTemporary(const std::string& directory, unsigned mode) {
    (void)directory;
    namedTemporary_ = FreeNameBeside(finalPath_);
    if (namedTemporary_.empty()) {
        ReportProblem(name_ + ": cannot write a copy beside it: " + std::strerror(errno));
        return false;
    }
    HandleInterrupts();
    SetTemporaryToRemove(namedTemporary_.c_str());
    int fd = open(namedTemporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        SetTemporaryToRemove(nullptr);
        namedTemporary_.clear();
        ReportProblem(name_ + ": cannot be replaced whole: no new file can be made in its directory (" + std::strerror(errno) + ")");
        return false;
    }
    close(fd);
    driverPath_ = namedTemporary_;
    return true;
}

bool TargetFile::Commit() {
    switch (kind_) {
    case Kind::kInPlace:
        return true;
    case Kind::kPassOn: {
        // The driver's CLOSE passed the last bytes on, and answered for them.
        if (streamed_) return true;
#if defined(_WIN32)
        if (fd_ < 0) fd_ = open(driverPath_.c_str(), O_RDONLY | O_CLOEXEC);
#endif
        int out = finalPath_.empty() ? dup(STDOUT_FILENO) : open(finalPath_.c_str(), O_WRONLY | O_CLOEXEC);
        bool ok = out >= 0 && lseek(fd_, 0, SEEK_SET) == 0 && CopyStream(fd_, out);
        int err = errno;
        if (out >= 0 && close(out) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) ReportProblem((finalPath_.empty() ? std::string("standard output") : name_) + ": " + std::strerror(err));
        return ok;
    }
    case Kind::kReplace:
        break;
    }
    // After every write (the driver's CLOSE came before).
    if (!GiveFinalAttributes()) return false;
    // Nothing may be linked or renamed while the target is held. A holder that
    // arrives between this question and the rename is not seen.
    if (!FreeToReplace(name_, finalPath_)) return false;
    std::string temporary = namedTemporary_;
    if (temporary.empty()) {
#if defined(_WIN32)
        return false;  // unreachable: Windows has no unnamed files, so a named temporary is always kept
#else
        temporary = FreeNameBeside(finalPath_);
        if (temporary.empty()) {
            ReportProblem(name_ + ": cannot put the copy in place: " + std::strerror(errno));
            return false;
        }
        // The name exists only between these two calls.
        if (linkat(AT_FDCWD, DescriptorPath(fd_).c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            ReportProblem(name_ + ": cannot put the copy in place: " + std::strerror(errno));
            return false;
        }
#endif
    }
    if (ReplaceWith(temporary, finalPath_) != 0) {
        const int err = errno;
        unlink(temporary.c_str());
        ReportProblem(name_ + ": cannot put the copy in place: " + std::strerror(err));
        return false;
    }
    if (!namedTemporary_.empty()) {
        SetTemporaryToRemove(nullptr);
        namedTemporary_.clear();
    }
    SyncDirectory(DirectoryOf(finalPath_));
    return true;
}
