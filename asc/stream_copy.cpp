/*
 * Both loops retry a call interrupted by a signal (EINTR) and treat a short count as progress, not
 * as failure.
 */
#include "asc/stream_copy.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

bool WriteAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const auto n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // Steps past what was taken: if write accepts 3 of 10 bytes, the next round offers the
        // remaining 7.
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

bool CopyStream(int in, int out) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const auto n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(out, buffer.data(), size_t(n))) return false;
    }
}
