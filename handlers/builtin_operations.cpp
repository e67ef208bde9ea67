/*
 * Answers operations from the state the Call carries, as a text through SetResult or a number in
 * returnValue. Every handler here returns kOk, so a missing name or key shows as an empty text or
 * 0, not as an error.
 */
#include "handlers/handlers.h"

#include <cstring>

#include "call/registration.h"
#include "host/host_api.h"

ErrorCode OpName(Call& call) {
    const AsciiFile& file = *call.file;
    if ((file.stateFlags & kStateOpen) != 0) {
        call.SetResult(file.fileName, file.fileName ? int32_t(std::strlen(file.fileName)) : 0);
        return kOk;
    }
    // A closed file answers the FILE's own name, in its own length convention.
    const FileBlock& block = *call.fileBlock;
    const char* text = block.nameText;
    int32_t length = block.nameLength;
    if (text == nullptr) {
        length = 0;
    } else if (length == kTextZeroTerminated) {
        length = int32_t(std::strlen(text));
    } else if (length == kTextCounted) {
        // The count byte is read unsigned, so 200 stays 200 instead of turning negative; the text
        // starts after it.
        length = static_cast<uint8_t>(text[0]);
        ++text;
    } else if (length < 0) {
        length = 0;
    }
    call.SetResult(text, length);
    return kOk;
}

ErrorCode OpClear(Call& call) {
    Vex$CLEAR(call.file->recordBuffer, call.fileBlock->recordDescriptor, int32_t(call.Argument(0)));
    return kOk;
}

ErrorCode OpKeyNumber(Call& call) {
    const AsciiFile& file = *call.file;
    if (file.currentKey == nullptr) {
        call.returnValue = 0;
        return kOk;
    }
    // Counted in bytes, since the block size is a run-time value. Adding 1 keeps 0 for "no current
    // key": a key two blocks in answers 3.
    const uintptr_t distance = reinterpret_cast<uintptr_t>(file.currentKey) -
                               reinterpret_cast<uintptr_t>(file.keyBlocks);
    call.returnValue = uint32_t(distance / Asc$DrvReg.keyBlockSize + 1);
    return kOk;
}

ErrorCode OpEntryAddress(Call& call) {
    call.returnValue = uint32_t(reinterpret_cast<uintptr_t>(&ASCII));
    return kOk;
}

// Leaves returnValue as it was, unlike OpAnswerZero.
ErrorCode OpSucceed(Call&) { return kOk; }

ErrorCode OpAnswerZero(Call& call) {
    call.returnValue = 0;
    return kOk;
}
