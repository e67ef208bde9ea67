// The text format: a line is its bytes up to the end-of-record string (or a
// Ctrl-Z while Ctrl-Z ends the file, or the end of the data).
#pragma once

#include <cstdint>

#include "file/ascii_file.h"
#include "host/host_errors.h"

// The end of record is the state block's (the same bytes its BufferedFile
// appends behind each line: both are set together, at OPEN and by
// ENDOFRECORD; read from the block here, one load fewer per record); a
// Ctrl-Z ends the data unless CTRLZISEOF is off.
//
// Reads the line at offset into the record buffer, blanks behind it, and sets
// recordBytes to the file bytes it occupies. 0, 33, or a host error; after a
// failure the record buffer is all blank.
[[nodiscard]] ErrorCode ReadLine(AsciiFile& file, uint32_t offset);
