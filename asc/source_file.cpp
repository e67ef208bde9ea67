#include "asc/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "asc/report.h"
#include "asc/source_bytes.h"
#include "asc/stream_copy.h"
#include "asc/unnamed_file.h"
#include "qk7run/streams.h"

namespace {

// The file's identity, for copy's check that source and target differ.
bool Identify(int fd, const struct stat& info, uint64_t* device, uint64_t* inode) {
#if defined(_WIN32)
    (void)info;  // Windows leaves st_ino 0: the handle knows the file
    return asc_win32::Identity(fd, device, inode);
#else
    (void)fd;
    *device = info.st_dev;
    *inode = info.st_ino;
    return true;
#endif
}

}  // namespace

SourceFile::SourceFile(std::string name) : name_(std::move(name)), driverPath_(name_) {}

SourceFile::~SourceFile() { Release(); }

void SourceFile::Release() {
    if (streamed_) {
        UnmarkStreamed(fd_);
        qk7::ForgetStream(driverPath_.c_str());  // the runtime closes the descriptor
        streamed_ = false;
    } else if (fd_ >= 0) {
        CloseKept(fd_);
    }
    fd_ = -1;
}

bool SourceFile::Prepare() {
    const bool standardInput = name_ == "-";
    int fd = standardInput ? dup(STDIN_FILENO) : open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (standardInput) {
            ReportProblem("standard input: " + std::string(std::strerror(errno)));
            return false;
        }
        return true;  // the driver's OPEN says why, in its own terms
    }
    // A FIFO's open waits for its writer, as any reader's does: opened
    // without waiting, it would read as empty until the writer comes.
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return true;  // again the driver's OPEN reports it (a directory: 5)
    }
    bool whole = S_ISREG(info.st_mode) && info.st_size > 0;
    if (S_ISREG(info.st_mode) && info.st_size == 0) {
        // Empty, or a file whose size the system does not tell (/proc).
        char probe;
        ssize_t n = pread(fd, &probe, 1, 0);
        whole = n == 0;
    }
    if (whole) {
        identified_ = Identify(fd, info, &device_, &inode_);
        // Standard input redirected from a regular file is read from its
        // start, by its descriptor's name.
        if (standardInput) driverPath_ = DescriptorPath(fd);
        fd_ = KeepOutOfTheWay(fd, driverPath_);
        return true;
    }
#if defined(_WIN32)
    // A pipe streams; a console is read whole first, as any other device.
    if (asc_win32::IsPipe(fd)) return Stream(fd, standardInput);
#else
    if (!S_ISREG(info.st_mode)) return Stream(fd, standardInput);
#endif
    bool spooled = Spool(fd, standardInput);
    close(fd);
    return spooled;
}

bool SourceFile::Stream(int from, bool fromStandardInput) {
    const std::string name = DescriptorPath(from);
    if (!qk7::AddStreamSource(name.c_str(), from)) {
        ReportProblem((fromStandardInput ? std::string("standard input") : name_) + ": cannot be read as a stream");
        close(from);
        return false;
    }
    driverPath_ = name;
    fd_ = from;
    streamed_ = true;
    MarkStreamed(from, name);
    return true;
}

bool SourceFile::Spool(int from, bool fromStandardInput) {
    int spool = OpenScratchFile();
    if (spool < 0) {
        ReportProblem(name_ + ": cannot hold the input: " + std::strerror(errno));
        return false;
    }
    // A regular file (/proc) is read from its start; a pipe from where it is.
    if (!fromStandardInput) lseek(from, 0, SEEK_SET);
    if (!CopyStream(from, spool)) {
        ReportProblem((fromStandardInput ? std::string("standard input") : name_) + ": " + std::strerror(errno));
        close(spool);
        return false;
    }
    driverPath_ = DescriptorPath(spool);
    fd_ = KeepOutOfTheWay(spool, driverPath_);
    return true;
}
