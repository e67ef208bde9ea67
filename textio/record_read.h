// Reading records: a record is the line at a pointer (byte offset + 1), read
// into the record buffer; the position string of the current record.
#pragma once

#include <cstdint>

#include "file/ascii_file.h"
#include "host/host_errors.h"

[[nodiscard]] ErrorCode ReadRecord(AsciiFile& file, uint32_t pointer);
// The pointer of the record last read, 0 when there is none.
uint32_t CurrentPointer(const AsciiFile& file);
// The 4-byte position string of the current record, built in the scratch buffer.
[[nodiscard]] ErrorCode CurrentPosition(AsciiFile& file, const char** text, int32_t* length);
// The pointer that a position string of length bytes holds.
uint32_t PointerFromPosition(const char* text, int32_t length);
// Whether NEXT would find no more data: the end of the file, or a CTRL-Z
// that ends the data; also when the byte there cannot be read, unless
// another's region lock is what keeps it (then the file's length decides).
// 37 when the file is not open.
[[nodiscard]] ErrorCode AtEndOfData(AsciiFile& file, bool* atEnd);
