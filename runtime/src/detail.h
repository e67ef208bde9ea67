// What the runtime's own files share among themselves (never seen by drivers).
#pragma once

#include <cstdint>

#include "qk7run/runtime.h"

namespace qk7::detail {

// Appends hostFunction to the calling thread's call log when recording is on.
// Every host function a driver can call records itself first.
void Record(const char* hostFunction);

// Starts one FILE statement on the calling thread: _Vex$ErrCodeVal answers 0
// until an error is posted, then that error.
void BeginStatement();

// Counts one call of primitive and tells whether an injected fault fires for it.
struct FaultDecision {
    bool fires = false;
    FaultKind kind = FaultKind::kError;
    int32_t code = 0;
};
FaultDecision NextCall(Primitive primitive);

// The hostFlags bits a FILE asks for (qk7::KeepSnapshotState,
// qk7::ClearErrorOnSuccess) are kept in its FileBlock's hostByte, the host's
// own byte, which nothing else in the runtime uses; a new FileBlock asks for none.
inline constexpr uint8_t kChoiceClearError = 0x01;    // hostFlags bit 0
inline constexpr uint8_t kChoiceKeepSnapshot = 0x02;  // hostFlags bits 2 and 4
// Makes bits 0, 2 and 4 of file's hostFlags follow its FILE's choices (bit 5
// is left alone). _drv_update_state calls it after every operation, so a block
// attached by that operation has them before the driver's epilogue reads them.
void ApplyHostFlags(Drv_FCB* file);

// Key statements (Vex$FILE_SETk ...) reach the driver through the FILE that
// declares the key: FileDeclaration stores that FileBlock's address in the
// first four bytes of each KeyBlock's hostReserved area with SetFileOfKey.
void SetFileOfKey(KeyBlock* key, FileBlock* file);
FileBlock* FileOfKey(const KeyBlock* key);  // null for a key nobody declared

}  // namespace qk7::detail
