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

// The declaration that owns key among its key blocks (null for a KeyBlock
// made elsewhere), for the statements that name a FILE by one of its keys.
FileDeclaration* DeclarationOfKey(const KeyBlock* key);

}  // namespace qk7::detail
