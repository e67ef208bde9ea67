// The buffer memory that a file's block lends to its BufferedFile.
#pragma once

#include <cstdint>

#include "file/ascii_file.h"
#include "host/host_errors.h"

// The file's BufferedFile, made (and Init) when there is none; null when no
// memory can be had for it.
BufferedFile* EnsureBufferedFile(AsciiFile& file);

// The least buffer a file may have: one whole record and its end of record,
// so that the window of any record fits (saturates at 0xFFFFFFFF).
uint32_t SmallestBuffer(uint32_t recordLength, uint32_t endOfRecordLength);

// The bytes of memory the BufferedFile holds now: at least bufferSize, more
// when a record and its end of record need more (0 without a BufferedFile).
uint32_t BufferMemorySize(const AsciiFile& file);

// Installs new zero-filled memory of size bytes in the BufferedFile (made when
// there is none), in the mode that quickScan gives, and frees the old memory
// once the BufferedFile has moved its bytes out of it; bufferSize becomes
// size (FILEBUFFERS then keeps the size it was asked for). 8 when the memory or
// the object cannot be had, 5 when the BufferedFile would not take the
// memory; the file's buffer is then unchanged.
[[nodiscard]] ErrorCode InstallBuffer(AsciiFile& file, uint32_t size);
