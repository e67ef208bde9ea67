// Copying a line's bytes, which are mostly short: up to 64 bytes go inline
// as a few 16-byte moves, the last one overlapping the one before, so that
// nothing is read or written outside the n bytes; longer runs go to memcpy,
// whose call costs more than such a line's whole copy.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies n bytes from source to destination (which do not overlap); n may be
// 0 with null pointers.
inline void CopyShort(char* destination, const char* source, size_t n) {
    auto move16 = [&](size_t at) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at)));
    };
    if (n > 64) {
        std::memcpy(destination, source, n);
    } else if (n >= 16) {
        for (size_t at = 0; at + 16 < n; at += 16) move16(at);
        move16(n - 16);
    } else if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, source, 8);
        std::memcpy(&tail, source + n - 8, 8);
        std::memcpy(destination, &head, 8);
        std::memcpy(destination + n - 8, &tail, 8);
    } else {
        for (size_t at = 0; at < n; ++at) destination[at] = source[at];
    }
}
