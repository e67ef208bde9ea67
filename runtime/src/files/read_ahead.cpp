// Read-ahead (see read_ahead.h).
#include "files/read_ahead.h"

#include <cstring>
#include <new>

#include "files/syscalls.h"

namespace qk7::os {

namespace {

// Bytes of [offset, offset + count) that the block can answer, or -1 when it
// must be refilled: the whole request lies inside, or the block marks the
// file's end and the request starts there or beyond (nothing is there, and
// nothing can appear while the handle denies other writers).
int64_t Servable(const ReadAhead& ahead, uint32_t count, uint64_t offset) {
    if (ahead.length == 0 && !ahead.reachedEnd) return -1;
    if (offset < ahead.start) return -1;
    const uint64_t end = ahead.start + ahead.length;
    if (offset + count <= end) return count;
    if (!ahead.reachedEnd) return -1;
    return offset >= end ? 0 : static_cast<int64_t>(end - offset);
}

}  // namespace

ssize_t ReadAt(ReadAhead& ahead, int fd, void* memory, uint32_t count, uint64_t offset) {
    if (!ahead.enabled || !ahead.callerKeepsWindow || count >= kReadAheadBlock) {
        return sys::Pread(fd, memory, count, static_cast<off_t>(offset));
    }
    int64_t servable = Servable(ahead, count, offset);
    if (servable < 0) {
        if (ahead.block == nullptr) {
            ahead.block.reset(new (std::nothrow) char[kReadAheadBlock]);
            if (ahead.block == nullptr) {  // no memory: read as if there were no block
                ahead.enabled = false;
                return sys::Pread(fd, memory, count, static_cast<off_t>(offset));
            }
        }
        Forget(ahead);
        const ssize_t n = sys::Pread(fd, ahead.block.get(), kReadAheadBlock, static_cast<off_t>(offset));
        if (n < 0) return -1;
        ahead.start = offset;
        ahead.length = static_cast<uint32_t>(n);
        ahead.reachedEnd = n == 0;
        servable = n < static_cast<ssize_t>(count) ? n : count;
    }
    if (servable > 0) {
        std::memcpy(memory, ahead.block.get() + (offset - ahead.start), static_cast<size_t>(servable));
    }
    return static_cast<ssize_t>(servable);
}

}  // namespace qk7::os
