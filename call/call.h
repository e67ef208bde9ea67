// What the dispatcher keeps for one call of ASCII, from entry to return.
//
// Every operation handler receives the call and answers an error code; the
// frame owns popping and releasing the strings, pushing the result text and
// posting the error. Handlers never post to the host themselves.
#pragma once

#include <cstdint>

#include "file/ascii_file.h"
#include "host/host_errors.h"
#include "host/host_types.h"

struct Call {
    int32_t operation;          // the operation code; never changes
    FileBlock* fileBlock;       // the host's FILE; never changes
    const uint32_t* arguments;  // argument-list entries after the key entry
    AsciiFile* file;            // null only for CLOSE and CLOSE_DETACH of a detached FILE
    Drv_KCB* callKey;           // key operations: the key's control block
    TempString text1;           // first string popped (top of the stack)
    TempString text2;           // second string popped
    const char* resultText;     // the text owed by operations with a text result
    int32_t resultLength;
    uint32_t returnValue;       // returned to the host
    bool remote;                // the FILE is remote and the lookup succeeded
    int32_t remoteHandle;       // from the remote lookup of this call
    bool attachedNow;           // the block was attached in this call
    ErrorCode prologueError;    // error left by the prologue (the pending close)

    uint32_t Argument(int index) const { return arguments ? arguments[index] : 0; }
    void SetResult(const char* text, int32_t length) {
        resultText = text;
        resultLength = length;
    }
};
