// The length of an open text file, as reads and writes see it.
#pragma once

#include <cstdint>

#include "file/ascii_file.h"
#include "file/buffered_file.h"
#include "host/host_errors.h"

// The file's length in bytes: asked of the file again where other processes
// may grow it (shared, read unbuffered), else the kept length, which also
// counts appends still pending in the buffer. Inline: every record read and
// append asks it.
[[nodiscard]] inline ErrorCode FileSize(AsciiFile& file, uint32_t* size) {
    if (Has(file, kShared) && !Has(file, kQuickScan)) {
        if (file.bufferedFile == nullptr) return kErrFileNotOpen;
        const uint32_t length = file.bufferedFile->Length();
        if (int32_t(length) < 0) return kErrAccessDenied;
        // Another writer changed the file since this block last saw its end,
        // and may have left its last line cut (a writer killed inside its
        // write): the next append looks at the file's last bytes again.
        if (length != file.fileLength) file.ctrlZChecked = 0;
        file.fileLength = length;
    }
    *size = file.fileLength;
    return kOk;
}
