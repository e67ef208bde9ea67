// Finding the first of up to three byte values in one pass, 16 bytes a step
// (SSE2). The line scanner stops a run at the end of record's first byte, a
// TAB and a Ctrl-Z; three memchr passes over a short line cost more than the
// line's copy, one pass of compares costs a few instructions per 16 bytes.
#pragma once

#include <emmintrin.h>

#include <cstdint>

// The index of the first of the n bytes at p that equals a, b or c; n when
// none does. Pass a value twice to look for fewer. Never reads outside
// [p, p + n): a tail shorter than 16 bytes is one load ending at p + n that
// overlaps bytes already seen, or, for n below 16, a byte loop.
inline uint32_t FirstOfThree(const char* p, uint32_t n, char a, char b, char c) {
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    auto hits = [&](const char* at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                         _mm_cmpeq_epi8(x, vc));
        return uint32_t(_mm_movemask_epi8(any));
    };
    if (n < 16) {
        for (uint32_t i = 0; i < n; ++i)
            if (p[i] == a || p[i] == b || p[i] == c) return i;
        return n;
    }
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (const uint32_t mask = hits(p + i); mask != 0) return i + uint32_t(__builtin_ctz(mask));
    if (i == n) return n;
    // The last n - i bytes are the high bits of a load that ends at p + n.
    const uint32_t seen = 16 - (n - i);
    const uint32_t mask = hits(p + n - 16) >> seen;
    return mask != 0 ? i + uint32_t(__builtin_ctz(mask)) : n;
}
