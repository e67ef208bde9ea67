// The length of an open text file, as reads and writes see it.
#pragma once

#include <cstdint>

#include "file/ascii_file.h"
#include "host/host_errors.h"

// The file's length in bytes: asked of the file again where other processes
// may grow it (shared, read unbuffered), else the kept length.
[[nodiscard]] ErrorCode FileSize(AsciiFile& file, uint32_t* size);
