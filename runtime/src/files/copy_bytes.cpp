/*
 * Copies through explicit offsets kept here, so the position of neither descriptor matters.
 */
#include "files/copy_bytes.h"

#include <cerrno>
#include <vector>

#include "files/os_errors.h"
#include "files/syscalls.h"
#include "host/host_errors.h"

namespace qk7::files {

namespace {
constexpr size_t kCopyChunk = 64 * 1024;
}  // namespace

// Nothing is cut or undone: a longer out keeps its old tail, and a failure leaves the bytes
// already written.
int32_t CopyBytes(int in, int out) {
    std::vector<char> chunk(kCopyChunk);
    off_t at = 0;
    for (;;) {
        const ssize_t got = sys::Pread(in, chunk.data(), chunk.size(), at);
        if (got < 0) return os::HostError(errno);
        if (got == 0) return kOk;
        ssize_t put = 0;
        while (put < got) {
            // After a partial write of 10000 of 65536 bytes, the next asks for the remaining 55536
            // at at + 10000.
            const ssize_t n = sys::Pwrite(out, chunk.data() + put, static_cast<size_t>(got - put), at + put);
            if (n <= 0) return os::HostError(n < 0 ? errno : ENOSPC);  // nothing moved: the device is full
            put += n;
        }
        at += got;
    }
}

}  // namespace qk7::files
