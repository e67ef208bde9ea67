// Reading records: a record is the line at a pointer (byte offset + 1);
// NEXT walks the file forwards from nextPointer.
#include "textio/record_read.h"

#include <cstring>

#include "host/host_api.h"
#include "remote/forwarding.h"
#include "textio/buffered_file.h"
#include "textio/line_scanner.h"
#include "textio/scratch_buffer.h"

namespace {

constexpr uint32_t kPositionLength = 4;

const void* RecordDescriptor(const AsciiFile& file) {
    return file.fileBlock != nullptr ? file.fileBlock->recordDescriptor : nullptr;
}

uint32_t CurrentPointer(const AsciiFile& file) {
    return Has(file, kHaveCurrent) ? file.currentOffset + 1 : 0;
}

}  // namespace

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

ErrorCode OpSet(Call& call) {
    AsciiFile& file = *call.file;
    file.currentKey = nullptr;
    if (call.remote) return ForwardPlain(call);
    file.nextPointer = 1;
    return kOk;
}

ErrorCode OpSetPointer(Call& call) {
    AsciiFile& file = *call.file;
    const uint32_t pointer = call.Argument(0);
    file.currentKey = nullptr;
    file.pointerArgument = pointer;
    file.nextPointer = pointer != 0 ? pointer : 1;
    return kOk;
}

ErrorCode OpReset(Call& call) {
    AsciiFile& file = *call.file;
    const char* text = call.text1.text;
    const uint32_t length = text != nullptr && call.text1.length > 0 ? uint32_t(call.text1.length) : 0;
    file.currentKey = nullptr;
    if (call.remote) return ForwardReset(call);  // the remote side keeps the position; no copy
    // The copy is what a state snapshot replays; its buffer is reused while
    // the length stays the same.
    if (length != file.positionArgumentLength || (length != 0 && file.positionArgument == nullptr)) {
        _free(file.positionArgument);
        file.positionArgument = nullptr;
        file.positionArgumentLength = 0;
        if (length != 0) {
            file.positionArgument = static_cast<char*>(_malloc(length));
            if (file.positionArgument == nullptr) return kErrNoMemory;
        }
        file.positionArgumentLength = length;
    }
    if (length != 0) std::memcpy(file.positionArgument, text, length);
    const uint32_t pointer = PointerFromPosition(text, int32_t(length));
    file.nextPointer = pointer != 0 ? pointer : 1;
    return kOk;
}

ErrorCode OpNext(Call& call) {
    if (call.remote) return ForwardPlain(call);
    AsciiFile& file = *call.file;
    const ErrorCode read = ReadRecord(file, file.nextPointer);
    // Only a record read (or the pointer-0 read of nothing) moves on; after any
    // failure NEXT stays where it was, so it neither skips nor lands inside a
    // line.
    if (read == kOk) file.nextPointer = file.currentOffset + file.recordBytes + 1;
    return read;
}

ErrorCode OpGet(Call& call) { return ReadRecord(*call.file, call.Argument(0)); }

// The length is accepted and not used: the whole line up to the record length
// is read, as GET does.
ErrorCode OpGetLength(Call& call) { return ReadRecord(*call.file, call.Argument(0)); }

ErrorCode OpReget(Call& call) {
    return ReadRecord(*call.file, PointerFromPosition(call.text1.text, call.text1.length));
}

ErrorCode OpEof(Call& call) {
    AsciiFile& file = *call.file;
    if (file.bufferedFile == nullptr) return kErrFileNotOpen;  // the frame answers 1 for it
    BufferedFile& bf = *file.bufferedFile;
    // The file itself is asked, not the kept length.
    uint8_t byte = 0;
    bool atEnd = bf.Seek(file.nextPointer - 1) != kOk;
    if (!atEnd) {
        const uint32_t n = bf.Read(&byte, 1);
        atEnd = n != 1 || (byte == kCtrlZ && !Has(file, kCtrlZIsData));
    }
    call.returnValue = atEnd ? 1 : 0;
    return kOk;
}

ErrorCode OpPointer(Call& call) {
    call.returnValue = CurrentPointer(*call.file);
    return kOk;
}

ErrorCode OpPosition(Call& call) {
    if (call.remote) return ForwardPosition(call);
    const char* text = nullptr;
    int32_t length = 0;
    const ErrorCode built = CurrentPosition(*call.file, &text, &length);
    call.SetResult(text, length);
    return built;
}

ErrorCode OpBytes(Call& call) {
    AsciiFile& file = *call.file;
    if ((file.stateFlags & kStateBytesIsRecord) != 0) {
        call.returnValue = file.recordBytes;
        return kOk;
    }
    uint32_t size = 0;
    const ErrorCode sized = FileSize(file, &size);
    call.returnValue = size;
    return sized;
}
