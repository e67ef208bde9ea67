// The reading operations: positioning, NEXT, reads by pointer and position,
// EOF and the answers about the current record.
#include "call/forwarding.h"
#include "file/file_size.h"
#include "file/owned_bytes.h"
#include "handlers/handlers.h"
#include "host/host_api.h"
#include "textio/record_read.h"

ErrorCode OpSet(Call& call) {
    AsciiFile& file = *call.file;
    file.currentKey = nullptr;
    file.nextPointer = 1;
    return kOk;
}

ErrorCode RemoteSet(Call& call) {
    call.file->currentKey = nullptr;
    return ForwardPlain(call);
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
    // The copy is what a state snapshot replays.
    if (!KeepResetPosition(file, text, length)) return kErrNoMemory;
    const uint32_t pointer = PointerFromPosition(text, int32_t(length));
    file.nextPointer = pointer != 0 ? pointer : 1;
    return kOk;
}

// The remote side keeps the position; no copy is made here.
ErrorCode RemoteReset(Call& call) {
    call.file->currentKey = nullptr;
    return ForwardReset(call);
}

ErrorCode OpNext(Call& call) {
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
    bool atEnd = true;
    const ErrorCode asked = AtEndOfData(*call.file, &atEnd);  // the frame answers 1 for an error
    call.returnValue = atEnd ? 1 : 0;
    return asked;
}

ErrorCode OpPointer(Call& call) {
    call.returnValue = CurrentPointer(*call.file);
    return kOk;
}

ErrorCode OpPosition(Call& call) {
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
