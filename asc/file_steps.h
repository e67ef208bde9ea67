// The steps every command takes with a FILE, each reporting its own failure
// as "asc: <file>: <operation>: <code> <message> (<reason>)" and answering
// whether it succeeded.
#pragma once

#include <cstdint>
#include <string>

#include "asc/host_file.h"

[[nodiscard]] bool OpenFile(HostFile& file, uint32_t mode);
[[nodiscard]] bool CreateFile(HostFile& file);
// CLOSE, sent whatever happened before; a close that reports an error is a
// failure of the command.
[[nodiscard]] bool CloseFile(HostFile& file);
// CLOSE after a failure that was reported: its own answer is not reported.
// False: the close did not answer 0 either.
bool CloseAfterFailure(HostFile& file);

// NEXT: kOk with the record in the buffer, kErrNoRecord (33) at the end of
// the data, any other code after reporting it.
[[nodiscard]] ErrorCode ReadNext(HostFile& file);

// POINTER of the current record (0 when there is none).
[[nodiscard]] uint32_t CurrentPointer(HostFile& file);

// The settings in force on an open FILE, as SEND answers them.
std::string EndOfRecord(HostFile& file);  // SEND "ENDOFRECORD": its bytes
int32_t TabSize(HostFile& file);          // SEND "TAB"
bool CtrlZEndsFile(HostFile& file);       // SEND "CTRLZISEOF"

// Makes BYTES answer the file bytes of the last record read or written (the
// host's state bit for it) instead of the file's size. On an open FILE.
void MeasureRecords(HostFile& file);
// BYTES, after MeasureRecords: the file bytes the last record occupied, its
// end of record included.
[[nodiscard]] uint32_t RecordBytes(HostFile& file);
