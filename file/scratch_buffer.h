// The growable block in which result texts are built. There is one per
// thread, so calls on different threads never overwrite each other's
// answers; an answer stays valid until the frame has pushed it.
#pragma once

#include <cstdint>

// The calling thread's block, at least size bytes (grown to size | 255), or
// null when the heap cannot grow it (the old block is kept).
char* Reserve(uint32_t size);
// Frees the calling thread's block.
void ReleaseScratch();
// Module start-up (0) and shutdown (non-zero) routine.
void ScratchBufferRoutine(int shutdown);
// The calling thread's block size (tests).
uint32_t ScratchSize();
