// Result texts are built in a per-thread block, so that no answer has to be
// freed by its receiver and calls on different threads never share one.
//
// Every block that holds memory is on one list, so that unload can free the
// blocks of all threads, and each thread frees its own when it ends: a host
// that starts a thread per request does not grow. The list lock is taken only
// when a block gets or gives up memory, never on a Reserve the block can
// already serve.
#include "file/scratch_buffer.h"

#include <mutex>

#include "host/host_api.h"
#include "host/thread_state.h"

namespace {

struct ScratchBuffer {
    char* memory = nullptr;          // null until the first Reserve
    uint32_t size = 0;               // bytes at memory
    ScratchBuffer* next = nullptr;   // on the list while memory is held
    ScratchBuffer* previous = nullptr;
};

// Made before any block can reach it: constant-initialized where std::mutex's
// constructor is constexpr, and on Windows (where the threads library's is
// not) before the DLL's entry starts the module.
#if defined(_WIN32)
std::mutex listLock;
#else
constinit std::mutex listLock;
#endif
ScratchBuffer* listed = nullptr;  // blocks holding memory; guarded by listLock

void Unlist(ScratchBuffer& block) {
    if (block.previous != nullptr) block.previous->next = block.next;
    if (block.next != nullptr) block.next->previous = block.previous;
    if (listed == &block) listed = block.next;
    block.next = nullptr;
    block.previous = nullptr;
}

// Takes the block's memory off it (and off the list) and frees it.
void Empty(ScratchBuffer& block) {
    char* memory = nullptr;
    {
        std::lock_guard<std::mutex> guard(listLock);
        if (block.memory == nullptr) return;  // never grown, or freed by unload
        memory = block.memory;
        Unlist(block);
        block.memory = nullptr;
        block.size = 0;
    }
    _free(memory);
}

// The thread's block, emptied when the thread ends. Declared after listLock,
// so unloading destroys the blocks left while the lock still exists.
struct ThreadScratch {
    ScratchBuffer block;
    ~ThreadScratch() { Empty(block); }
};

ThreadState<ThreadScratch> scratch;

}  // namespace

char* Reserve(uint32_t size) {
    ScratchBuffer& block = scratch.Get().block;
    if (size <= block.size) return block.memory;
    const uint32_t grown = size | 0xFFu;
    std::lock_guard<std::mutex> guard(listLock);
    void* memory = _realloc(block.memory, grown);
    if (memory == nullptr) return nullptr;  // the old block stays usable
    if (block.memory == nullptr) {
        block.next = listed;
        if (listed != nullptr) listed->previous = &block;
        listed = &block;
    }
    block.memory = static_cast<char*>(memory);
    block.size = grown;
    return block.memory;
}

void ReleaseScratch() { Empty(scratch.Get().block); }

// At shutdown every thread's block is freed: no call runs then, and a thread
// that ends later finds its block empty.
void ScratchBufferRoutine(int shutdown) {
    if (shutdown == 0) {
        ReleaseScratch();  // a block starts empty
        return;
    }
    std::lock_guard<std::mutex> guard(listLock);
    while (listed != nullptr) {
        ScratchBuffer& block = *listed;
        Unlist(block);
        _free(block.memory);
        block.memory = nullptr;
        block.size = 0;
    }
}

uint32_t ScratchSize() { return scratch.Get().block.size; }
