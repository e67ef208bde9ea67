// The host's own FILE statements as the driver replays them: each comes back
// into ASCII for the same FILE and runs the whole frame there.
#pragma once

#include "host/host_api.h"

// Pushes position and RESETs the FILE to it, by key when a key is given.
void ResetTo(FileBlock* fileBlock, KeyBlock* key, const DynStr& position);
// POSITION by key or by FILE: the position text is left on the string stack.
void AskPosition(FileBlock* fileBlock, KeyBlock* key);
// Two position texts name the same record when they are equal byte for byte.
bool SamePosition(const DynStr& a, const DynStr& b);
