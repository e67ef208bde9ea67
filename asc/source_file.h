// The text file that a command reads, as the user named it: a path, or "-"
// for standard input.
//
// The driver reads a file by name, at offsets, and asks for its length. A
// regular file with a size is handed over as it is. A pipe, a FIFO, a
// terminal or another device is entered in the runtime as a stream
// (qk7run/streams.h) under the name /proc/self/fd/N, which the driver opens:
// its lines are read as they come, and asc's own look at them
// (source_bytes.h) reads the same window. A file whose size the system does
// not tell (as in /proc) is first read whole into an unnamed file, which the
// driver then opens through /proc/self/fd; the data it reads is exactly what
// the source gave. On Windows a pipe streams so too, under the name
// "<pipe N>"; a console or another device is read whole first.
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
    // The source is a stream (a pipe, FIFO, terminal), read as it comes.
    bool streamed() const { return streamed_; }
    // The open mode the source is read with, given the one asked for: a
    // stream is read in compatibility mode (share code 0x00), whose FILE is
    // unbuffered: it keeps no window across records and reads anew at each
    // one, so that it reads on as the stream grows. The access asked for
    // stays.
    uint32_t ReadingMode(uint32_t asked) const { return streamed_ ? asked & ~0xF0u : asked; }
    // The file's identity, when it has one (not for a spooled source).
    bool identified() const { return identified_; }
    // The file system and the file in it (on Windows: volume and file index).
    uint64_t device() const { return device_; }
    uint64_t inode() const { return inode_; }

private:
    [[nodiscard]] bool Spool(int from, bool fromStandardInput);
    [[nodiscard]] bool Stream(int from, bool fromStandardInput);

    std::string name_;
    std::string driverPath_;
    int fd_ = -1;
    bool identified_ = false;
    bool streamed_ = false;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
};
