// Result texts are built in a per-thread block, so that no answer has to be
// freed by its receiver and calls on different threads never share one.
#include "file/scratch_buffer.h"

#include "host/host_api.h"

namespace {

struct ScratchBuffer {
    char* memory;   // null until the first Reserve
    uint32_t size;  // bytes at memory
};

// Plain data, so nothing runs at thread exit: a thread's block is freed by
// ReleaseScratch on that thread (a state block's release, the module's end).
thread_local ScratchBuffer scratch{nullptr, 0};

}  // namespace

char* Reserve(uint32_t size) {
    if (size <= scratch.size) return scratch.memory;
    const uint32_t grown = size | 0xFFu;
    void* memory = _realloc(scratch.memory, grown);
    if (memory == nullptr) return nullptr;  // the old block stays usable
    scratch.memory = static_cast<char*>(memory);
    scratch.size = grown;
    return scratch.memory;
}

void ReleaseScratch() {
    _free(scratch.memory);
    scratch.memory = nullptr;
    scratch.size = 0;
}

void ScratchBufferRoutine(int shutdown) {
    if (shutdown != 0) {
        ReleaseScratch();
        return;
    }
    scratch.memory = nullptr;
    scratch.size = 0;
}

uint32_t ScratchSize() { return scratch.size; }
