// The four sources of properties, each answered from its own table.
#pragma once

#include <cstdint>

#include "props/properties.h"

// What a file property reads and may change: most rows only fill the answer;
// the current key and the file size also set the call's error.
struct FileQuery {
    AsciiFile& file;
    const DriverRegistration& record;
    PropertyAnswer& answer;
    ErrorCode error;
};

void ReadFileProperty(FileQuery& query, int32_t number);
// Field n (1-based) of the record, or key n for the key reference. n may be 0
// only for 31935, which fields do not answer.
void ReadFieldProperty(const AsciiFile& file, int32_t number, uint32_t n, PropertyAnswer& answer);
void ReadEntryProperty(const AsciiFile& file, int32_t number, uint32_t n, PropertyAnswer& answer);

// The n-th (1-based) key-table entry whose skip flag (bit 2) is clear, in table
// order; null when there are fewer.
KeyTableEntry* UnflaggedEntry(const AsciiFile& file, uint32_t n);
// Key-table entries with the skip flag set.
uint32_t FlaggedEntryCount(const AsciiFile& file);

// Writes of the entry value (31935, 31744) through the host's fixed-area rules.
void WriteEntryProperty(const AsciiFile& file, int32_t number, uint32_t n, const char* value,
                        int32_t length);
// Appends value and CR LF to the trace log while tracing is on. Failures of the
// log are not reported: the trace is the program's own remark, not its data.
void AppendTraceLine(const AsciiFile& file, const char* value, int32_t length);
