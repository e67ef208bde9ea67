// The steps every command takes with a FILE, each reporting its own failure
// as "asc: <file>: <operation>: <code> <message>" and answering whether it
// succeeded.
#pragma once

#include <cstdint>

#include "asc/host_file.h"

[[nodiscard]] bool OpenFile(HostFile& file, uint32_t mode);
[[nodiscard]] bool CreateFile(HostFile& file);
// CLOSE, sent whatever happened before; a close that reports an error is a
// failure of the command.
[[nodiscard]] bool CloseFile(HostFile& file);

// NEXT: kOk with the record in the buffer, kErrNoRecord (33) at the end of
// the data, any other code after reporting it.
[[nodiscard]] ErrorCode ReadNext(HostFile& file);

// POINTER of the current record (0 when there is none).
[[nodiscard]] uint32_t CurrentPointer(HostFile& file);

// The end-of-record bytes in force (SEND "ENDOFRECORD").
std::string EndOfRecord(HostFile& file);

// The file's size as the driver keeps it, pending buffered appends included.
// False after a reported failure.
[[nodiscard]] bool DriverFileSize(HostFile& file, uint64_t* size);
