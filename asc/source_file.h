// The text file that a command reads, as the user named it: a path, or "-"
// for standard input.
//
// The driver reads a file by name, at offsets, and asks for its length. A
// regular file with a size is handed over as it is. Anything else (standard
// input, a pipe, a FIFO, a terminal, a file whose size the system does not
// know, as in /proc) is first read whole into an unnamed file, which the driver
// then opens through /proc/self/fd; the data it reads is exactly what the
// source gave.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

class SourceFile {
public:
    // name as given; "-" is standard input.
    explicit SourceFile(std::string name);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Opens the source and spools it when it has to. False after reporting why
    // (only a failing spool: a file that cannot be opened is left to the
    // driver's OPEN, which reports it in the driver's own terms).
    [[nodiscard]] bool Prepare();

    const std::string& name() const { return name_; }      // for messages
    const std::string& driverPath() const { return driverPath_; }  // what the FILE is named
    // A descriptor of the same bytes that the driver reads (-1 when the file
    // could not be opened), for asc's own look at the raw lines.
    int fd() const { return fd_; }
    // Closes asc's own descriptor once the source is read: on Windows an open
    // handle keeps a file from being replaced, and convert replaces the
    // source itself.
    void Release();
    // The file's identity, when it has one (not for a spooled source).
    bool identified() const { return identified_; }
    // The file system and the file in it (on Windows: volume and file index).
    uint64_t device() const { return device_; }
    uint64_t inode() const { return inode_; }

private:
    [[nodiscard]] bool Spool(int from, bool fromStandardInput);

    std::string name_;
    std::string driverPath_;
    int fd_ = -1;
    bool identified_ = false;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
};
