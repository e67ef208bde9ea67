// Writing records as lines.
#pragma once

#include <cstdint>

#include "file/ascii_file.h"
#include "host/host_errors.h"

// Pointer 0 appends; length 0 cuts the file at the position.
[[nodiscard]] ErrorCode WriteRecord(AsciiFile& file, uint32_t pointer, uint32_t length);
// Length without trailing blanks; 0 when all are blank.
uint32_t ClipLength(const char* bytes, uint32_t count);
