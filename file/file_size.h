// The length of an open text file, as reads and writes see it.
#pragma once

#include <cstdint>

#include "file/ascii_file.h"
#include "file/buffered_file.h"
#include "host/host_errors.h"

// The longest file the record pointers serve: the pointer behind its last
// byte (its length + 1), where NEXT finds the end, must fit 32 bits. A file
// longer than this answers 40 at OPEN, and no write may make one.
inline constexpr uint32_t kLargestFileLength = 0xFFFFFFFEu;
// Lengths from here on answer 5 for a deny-none FILE read unbuffered.
inline constexpr uint32_t kLargestSharedLength = 0x80000000u;

// The file's length in bytes: asked of the file again where other processes
// may grow it (shared, read unbuffered), else the kept length, which also
// counts appends still pending in the buffer. Inline: every record read and
// append asks it.
[[nodiscard]] inline ErrorCode FileSize(AsciiFile& file, uint32_t* size) {
    if (Has(file, kShared) && !Has(file, kQuickScan)) {
        if (file.bufferedFile == nullptr) return kErrFileNotOpen;
        const FileLength length = file.bufferedFile->Length();
        if (length.error != kOk) return kErrAccessDenied;
        // The contract's limit for a file others may grow while it is read
        // unbuffered: from 2 GiB on its length answers 5.
        if (length.length >= kLargestSharedLength) return kErrAccessDenied;
        // Another writer changed the file since this block last saw its end,
        // and may have left its last line cut (a writer killed inside its
        // write): the next append looks at the file's last bytes again.
        if (length.length != file.fileLength) file.ctrlZChecked = 0;
        file.fileLength = length.length;
    }
    *size = file.fileLength;
    return kOk;
}
