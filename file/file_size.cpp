// The length of an open text file, as reads and writes see it.
#include "file/file_size.h"

#include "file/buffered_file.h"

ErrorCode FileSize(AsciiFile& file, uint32_t* size) {
    // A shared file read unbuffered may grow under other processes: its length
    // is asked again. Every other mode trusts the kept length, which also
    // counts appends still pending in the buffer.
    if (Has(file, kShared) && !Has(file, kQuickScan)) {
        if (file.bufferedFile == nullptr) return kErrFileNotOpen;
        const uint32_t length = file.bufferedFile->Length();
        if (int32_t(length) < 0) return kErrAccessDenied;
        file.fileLength = length;
    }
    *size = file.fileLength;
    return kOk;
}
