// Copying a line and its end of record into the buffer. Most lines are
// shorter than a call of memcpy costs (~30 instructions for the call alone
// on 32-bit x86, twice per line with the end of record), so up to
// kInlineCopyLimit bytes move inline: 16-byte moves with the last one
// overlapping the one before, or two overlapping 8- or 4-byte moves, or up
// to three single bytes. Nothing outside the n bytes is read or written, at
// either end, so a line may be copied from the last bytes of a record buffer
// into the last bytes of the file's buffer.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

inline constexpr uint32_t kInlineCopyLimit = 128;

// Copies n bytes from source to destination, which do not overlap; with n 0
// either may be null.
[[gnu::always_inline]] inline void CopyLineBytes(char* destination, const char* source, uint32_t n) {
    if (n >= 16) {
        if (n > kInlineCopyLimit) {
            std::memcpy(destination, source, n);
            return;
        }
        const auto move16 = [&](uint32_t at) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + at),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at)));
        };
        for (uint32_t at = 0; at < n - 16; at += 16) move16(at);
        move16(n - 16);
    } else if (n >= 8) {
        const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source));
        const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + n - 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), head);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + n - 8), tail);
    } else if (n >= 4) {
        uint32_t head = 0;
        uint32_t tail = 0;
        std::memcpy(&head, source, 4);
        std::memcpy(&tail, source + n - 4, 4);
        std::memcpy(destination, &head, 4);
        std::memcpy(destination + n - 4, &tail, 4);
    } else if (n != 0) {
        // 1 to 3 bytes: the first, the middle and the last (some of them the same).
        const char first = source[0];
        const char middle = source[n / 2];
        const char last = source[n - 1];
        destination[0] = first;
        destination[n / 2] = middle;
        destination[n - 1] = last;
    }
}
