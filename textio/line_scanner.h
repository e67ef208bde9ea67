// The text format: a line is its bytes up to the end-of-record string (or a
// Ctrl-Z while Ctrl-Z ends the file, or the end of the data).
#pragma once

#include <cstdint>

#include "file/ascii_file.h"
#include "host/host_errors.h"

// Reads the line at offset into the record buffer, blanks behind it, and sets
// recordBytes to the file bytes it occupies. 0, 33, or a host error; after a
// failure the record buffer is all blank.
[[nodiscard]] ErrorCode ReadLine(AsciiFile& file, uint32_t offset);
// One window's worth of the line into destination (the record buffer: a
// tab's blanks may be stored a little past columns, never past the record
// length, so the caller blanks behind columns); found tells whether its end
// was reached, columns how many record bytes the line filled.
[[nodiscard]] ErrorCode ScanLine(AsciiFile& file, uint32_t offset, char* destination, bool& found,
                                 uint32_t& columns);
