// Reading records: a record is the line at a pointer (byte offset + 1);
// NEXT walks the file forwards from nextPointer.
#include "textio/record_read.h"

#include <cstring>

#include "file/buffered_file.h"
#include "file/file_size.h"
#include "file/scratch_buffer.h"
#include "host/host_api.h"
#include "textio/line_scanner.h"

namespace {

constexpr uint32_t kPositionLength = 4;

const void* RecordDescriptor(const AsciiFile& file) {
    return file.fileBlock != nullptr ? file.fileBlock->recordDescriptor : nullptr;
}

}  // namespace

uint32_t CurrentPointer(const AsciiFile& file) {
    return Has(file, kHaveCurrent) ? file.currentOffset + 1 : 0;
}

ErrorCode ReadRecord(AsciiFile& file, uint32_t pointer) {
    SetFlag(file, kHaveCurrent, false);
    if (pointer == 0) return kOk;  // no record: nothing read, the buffer unchanged
    if (file.bufferedFile == nullptr) return kErrFileNotOpen;
    const uint32_t offset = pointer - 1;
    uint32_t length = 0;
    const ErrorCode sized = FileSize(file, &length);
    if (sized != kOk) return sized;
    if (offset >= length) return kErrNoRecord;
    file.currentOffset = offset;
    const ErrorCode read = ReadLine(file, offset);
    if (read != kOk) return read;
    if ((file.attributes & kAttribOem) != 0)
        (void)Vex$OEMTOANSIdesc(file.recordBuffer, RecordDescriptor(file));  // converts in place; nothing to report
    SetFlag(file, kHaveCurrent, true);
    return kOk;
}

uint32_t PointerFromPosition(const char* text, int32_t length) {
    // Little-endian; bytes a short string lacks count as zero, so an empty
    // string is pointer 0 and nothing is ever read past the string's end.
    uint32_t n = text == nullptr || length <= 0 ? 0 : uint32_t(length);
    if (n > kPositionLength) n = kPositionLength;
    uint32_t pointer = 0;
    for (uint32_t i = 0; i < n; ++i) pointer |= uint32_t(uint8_t(text[i])) << (8 * i);
    return pointer;
}

ErrorCode CurrentPosition(AsciiFile& file, const char** text, int32_t* length) {
    char* memory = Reserve(kPositionLength);
    if (memory == nullptr) {
        // No place for the answer: the empty text and a plain "no memory".
        *text = "";
        *length = 0;
        return kErrNoMemory;
    }
    const uint32_t pointer = CurrentPointer(file);
    for (uint32_t i = 0; i < kPositionLength; ++i) memory[i] = char(pointer >> (8 * i));
    *text = memory;
    *length = int32_t(kPositionLength);
    return kOk;
}

ErrorCode AtEndOfData(AsciiFile& file, bool* atEnd) {
    if (file.bufferedFile == nullptr) return kErrFileNotOpen;
    BufferedFile& bf = *file.bufferedFile;
    // The file itself is asked, not the kept length.
    uint8_t byte = 0;
    *atEnd = bf.Seek(file.nextPointer - 1) != kOk;
    if (*atEnd) return kOk;
    const Transfer read = bf.Read(&byte, 1);
    if (read.error == kErrLocked) {
        // Another process's region lock keeps the byte from this handle (on
        // Windows a lock also bars other handles' reads). That says nothing
        // of the end: the data goes on when the file is longer than the
        // offset, and the NEXT that follows meets the lock (32) itself, so a
        // reader that loops until EOF neither stops early nor misses it.
        const FileLength length = bf.Length();
        *atEnd = length.error == kOk && file.nextPointer - 1 >= length.length;
        return kOk;
    }
    *atEnd = read.error != kOk || read.done != 1 || (byte == kCtrlZ && !Has(file, kCtrlZIsData));
    return kOk;
}
