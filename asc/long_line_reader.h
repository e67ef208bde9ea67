// Reads whole the lines that the usual record cut.
//
// A command reads a file with the usual record (1024 bytes unless --reclen
// says otherwise), so an ordinary line costs what its bytes cost. When BYTES
// shows that a line did not fit, that one line is read again through a second
// FILE on the same file, declared with a record as long as the line, at the
// line's POINTER (SET_POINTER, NEXT). The second FILE stays open for later
// long lines and is declared anew, twice as long at least, only when a line
// outgrows it; so a file of many long lines opens it a few times, not once
// per line.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "asc/host_file.h"

class LongLineReader {
public:
    // setup: the declaration of the usual FILE (same name, driver string and
    // code page); mode: the open mode it reads with.
    LongLineReader(const FileSetup& setup, DriverEntry entry, uint32_t mode);
    ~LongLineReader();
    LongLineReader(const LongLineReader&) = delete;
    LongLineReader& operator=(const LongLineReader&) = delete;

    // The first length bytes of the record of the line at pointer, read with
    // a record of at least length bytes. Valid until the next Read. False
    // after reporting why.
    [[nodiscard]] bool Read(uint32_t pointer, uint64_t length, std::string_view* record);

private:
    [[nodiscard]] bool Declare(uint64_t length);
    void Close();

    FileSetup setup_;
    DriverEntry entry_;
    uint32_t mode_;
    std::unique_ptr<HostFile> file_;  // open while set
};
