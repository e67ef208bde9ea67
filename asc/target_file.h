// The text file that asc copy writes, as the user named it: a path, or "-"
// for standard output.
//
// A copy never leaves half a file behind. The driver writes an unnamed file
// (O_TMPFILE) in the target's directory, and only when every record is
// written and committed is that file given a name beside the target and
// renamed over it, so the target is either the old one (or absent) or the
// whole new one. A killed copy leaves no temporary (the unnamed file goes
// with the process) but when killed between the link of the finished copy
// under a hidden name and its rename, which leaves the hidden name behind. A
// target that another FILE or process holds open, whatever its share code,
// is not replaced (5, as the runtime's COPY answers). A symbolic link is
// written through: the file it points at is replaced, the link stays.
// --append writes the target in place.
//
// Targets that are not regular files (standard output, /dev/null, a FIFO, a
// terminal) cannot be renamed over or read back: they are entered in the
// runtime as streams (qk7run/streams.h), which pass the copy's bytes on as
// the driver writes them; a copy that fails leaves there what it wrote. On
// Windows standard output that is a pipe is streamed so; for a console or
// another device the copy is written into a scratch file and passed on at
// the end.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

// The name a copy of source goes to when target names a directory (an
// existing one, or any name ending in a slash): the source's file name inside
// it, as cp does. Otherwise target itself.
std::string CopyTargetName(const std::string& source, const std::string& target);

class TargetFile {
public:
    TargetFile(std::string name, bool append);
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    // Asked before Prepare: a file that replaces an existing target gets its
    // access and modification times too (convert --keep-date).
    void KeepTimes() { keepTimes_ = true; }
    // Asked before Prepare: the permissions a new target is made with (the
    // source's, as cp gives them; the umask still applies). An existing
    // target keeps its own.
    void SetNewFileMode(unsigned mode) { newFileMode_ = mode & 07777; }

    // Learns the identity of an existing target (identified(), device(),
    // inode()), for the same-file check that comes before Prepare: on Windows
    // asc's own handle on the source would otherwise stand in Prepare's way
    // as a holder of the target.
    void Identify();
    // Works out where the driver writes. False after reporting why.
    [[nodiscard]] bool Prepare();

    const std::string& name() const { return name_; }
    const std::string& driverPath() const { return driverPath_; }
    // The driver must CREATE the file first (a new copy, not an append).
    bool creates() const { return !append_; }
    // After Prepare: the target is a regular file (not standard output, a
    // FIFO, a terminal or a device), so that a report beside the data cannot
    // end up in it.
    bool regularFile() const { return kind_ != Kind::kPassOn; }
    // After Prepare: the driver writes a stream, whose bytes go on as they
    // are written (and reach its reader once the FILE is flushed).
    bool streams() const { return streamed_; }
    // The target's identity when it exists already (for the same-file check).
    bool identified() const { return identified_; }
    // The file system and the file in it (on Windows: volume and file index).
    uint64_t device() const { return device_; }
    uint64_t inode() const { return inode_; }

    // After the driver's CLOSE answered 0: puts the copy in place. False
    // after reporting why. Without Commit the target stays as it was.
    [[nodiscard]] bool Commit();

private:
    enum class Kind { kInPlace, kReplace, kPassOn };

    [[nodiscard]] bool PrepareReplace(const std::string& finalPath, const struct stat* existing);
    // Enters out (open for writing, -1 when its open failed) in the runtime
    // as the stream the driver writes. False after reporting why.
    [[nodiscard]] bool StreamTo(int out);
    [[nodiscard]] bool PrepareNamedTemporary(const std::string& directory, unsigned mode);
    // The copy gets its final mode and takes over what the old file had:
    // owner and group (when allowed), extended attributes, with KeepTimes
    // its times. False after reporting why.
    [[nodiscard]] bool GiveFinalAttributes();

    std::string name_;
    bool append_;
    Kind kind_ = Kind::kInPlace;
    std::string driverPath_;
    std::string finalPath_;   // kReplace: the file renamed over; kPassOn: where the bytes go ("" = stdout)
    std::string namedTemporary_;  // kReplace without O_TMPFILE: the visible temporary
    int fd_ = -1;             // the unnamed file
    bool identified_ = false;
    bool streamed_ = false;      // kPassOn: driverPath_ names a stream of the runtime
    bool keepTimes_ = false;
    unsigned newFileMode_ = 0666;
    unsigned finalMode_ = 0666;  // kReplace: the mode the copy gets at the commit
    bool replacesFile_ = false;  // old_ holds the file replaced
    struct stat old_ {};
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
};
