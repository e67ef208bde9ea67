// The forms in which the frame forwards a remote FILE's operation to the
// host's remote-file hook: the operation table's remote column names them,
// directly or through a Remote* handler.
//
// Each form builds the argument list its operations take after the remote
// handle and the operation code, and answers the hook's error code unchanged.
#pragma once

#include <cstdint>

#include "call/call.h"

// CLOSE, CREATE, NEXT, SET: no arguments.
[[nodiscard]] ErrorCode ForwardPlain(Call& call);
// CLOSE_DETACH (its first argument entry), OPEN and SHARE (the access mode).
[[nodiscard]] ErrorCode ForwardWithEntry(Call& call, uint32_t entry);
// POSITION: the answer text becomes the call's result text.
[[nodiscard]] ErrorCode ForwardPosition(Call& call);
// RESET: the position text popped for the call.
[[nodiscard]] ErrorCode ForwardReset(Call& call);
// SEND: the command as a zero-terminated text; the answer becomes the result text.
[[nodiscard]] ErrorCode ForwardSend(Call& call, const char* command);
// SETPROP of any number but the registration's: the value and then the number
// go back on the string stack for the remote side; the state word it answers
// becomes the block's stateFlags, whatever the result.
[[nodiscard]] ErrorCode ForwardSetProp(Call& call, int32_t number);
