// The forms in which the frame forwards a remote FILE's operation to the
// host's remote-file hook, one for each remote form of the vocabulary
// (host/operations.h): the operation table serves a row by its form directly
// or through a Remote* handler.
//
// Each form builds the argument list its operations take after the remote
// handle and the operation code, and answers the hook's error code unchanged.
#pragma once

#include <cstdint>

#include "call/call.h"

// op::Remote::kPlain (CLOSE, CREATE, NEXT, SET): no arguments.
[[nodiscard]] ErrorCode ForwardPlain(Call& call);
// op::Remote::kEntry: CLOSE_DETACH (its first argument entry), OPEN and SHARE (the access mode).
[[nodiscard]] ErrorCode ForwardWithEntry(Call& call, uint32_t entry);
// op::Remote::kAnswerText (POSITION): the answer text becomes the call's result text.
[[nodiscard]] ErrorCode ForwardPosition(Call& call);
// op::Remote::kText (RESET): the position text popped for the call.
[[nodiscard]] ErrorCode ForwardReset(Call& call);
// op::Remote::kCommand (SEND): the command as a zero-terminated text; the answer becomes the
// result text.
[[nodiscard]] ErrorCode ForwardSend(Call& call, const char* command);
// op::Remote::kProperty (SETPROP) of any number but the registration's: the value and then the number
// go back on the string stack for the remote side; the state word it answers
// becomes the block's stateFlags, whatever the result.
[[nodiscard]] ErrorCode ForwardSetProp(Call& call, int32_t number);
