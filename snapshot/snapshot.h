// Saving a FILE's complete state and bringing the FILE back to it.
//
// A restore never touches the text file itself: it replays the host's own
// FILE statements, which come back into the driver as ordinary operations.
#pragma once

#include <cstdint>

#include "file/ascii_file.h"
#include "host/host_api.h"
#include "host/host_errors.h"

class StateSnapshot {
public:
    StateSnapshot() = default;
    StateSnapshot(const StateSnapshot&) = delete;
    StateSnapshot& operator=(const StateSnapshot&) = delete;

    // The virtual operations, in the order of the object's table.
    virtual void FreeRecordCopy();
    // False when the copy's memory cannot be had (the snapshot then has none).
    virtual bool SaveRecord();
    virtual ErrorCode RestoreRecord();
    // 0, 35 when the re-read record moved, 47 for another FILE's snapshot.
    [[nodiscard]] virtual ErrorCode Restore(AsciiFile* file);
    virtual ~StateSnapshot();

    errcodeblock savedError;        // the host's error state when the snapshot was made
    char* recordCopy = nullptr;     // heap copy of the record buffer
    int32_t openMode = 0;
    uint32_t stateFlags = 0;
    FileBlock* fileBlock = nullptr;
    int32_t lastOpcode = 0;         // which positioning to replay
    KeyBlock* key = nullptr;        // the current key's KeyBlock, or null
    int32_t lastOpError = 0;
    DynStr resetPosition;           // the text of the last RESET
    DynStr lastPosition;            // the record last read, for NEXT / PREVIOUS / 0x31
    DynStr accessPosition;          // the record of the last other record access
    int32_t lastOpcode2 = 0;        // the last record access
    uint32_t holdSeconds = 0;
    uint32_t setKeyArgument = 0;
    uint32_t pointerArgument = 0;
};

// Builds a snapshot of the block; null when there is no memory for it.
StateSnapshot* MakeSnapshot(AsciiFile& file);
