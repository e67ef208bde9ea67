// The scanner matches E whole, leftmost first, at every byte (before it
// looks at a Ctrl-Z), and a line starts again behind each E and each Ctrl-Z
// that ends a line. The judgement below reads the tail the same way.
#include "textio/last_line.h"

#include <cstring>

#include "file/buffered_file.h"

namespace {

bool EndAt(const char* p, const LineEndFormat& f) { return std::memcmp(p, f.endOfRecord, f.endLength) == 0; }

// The first index from which the scanner's reading is known: one that no
// occurrence of E crosses (none starts in the e - 1 bytes before it). Only
// occurrences inside tail can be seen, so the index is at least e - 1.
uint32_t FirstSafeStart(const char* tail, uint32_t n, const LineEndFormat& f) {
    const uint32_t e = f.endLength;
    for (uint32_t q = e - 1; q < n; ++q) {
        bool crossed = false;
        for (uint32_t s = q + 1 - e; s < q && !crossed; ++s) crossed = s + e <= n && EndAt(tail + s, f);
        if (!crossed) return q;
    }
    return 0;  // no such place in the tail: read from its first byte
}

}  // namespace

uint32_t ClosingCtrlZRun(const char* tail, uint32_t n) {
    uint32_t run = 0;
    while (run < n && uint8_t(tail[n - 1 - run]) == kCtrlZ) ++run;
    return run;
}

LastLineEnd JudgeLastLine(const char* tail, uint32_t n, bool atFileStart, const LineEndFormat& f) {
    const uint32_t e = f.endLength;
    // Where the last line starts, as far as the tail tells: behind the last
    // E or line-ending Ctrl-Z the reading meets.
    uint32_t i = atFileStart ? 0 : FirstSafeStart(tail, n, f);
    uint32_t lineStart = i;
    bool sawEnd = false;
    while (i < n) {
        if (i + e <= n && EndAt(tail + i, f)) {
            i += e;
        } else if (f.ctrlZEnds && uint8_t(tail[i]) == kCtrlZ) {
            i += 1;
        } else {
            ++i;
            continue;
        }
        lineStart = i;
        sawEnd = true;
    }
    if (sawEnd && lineStart == n) return {true, 0};
    // The line [lineStart, n) is not ended. E written behind it would be
    // found early where the line ends with E's first k bytes and E's first
    // e - k bytes are also its last ones (E overlaps itself): the scanner
    // would take those k bytes and e - k of the new ones as the end. Then
    // only E's last e - k bytes are written, and that E ends the line
    // exactly. The largest such k is where the scanner meets E first.
    const uint32_t lineLength = n - lineStart;
    for (uint32_t k = e - 1; k >= 1; --k) {
        if (k > lineLength) continue;
        if (std::memcmp(tail + n - k, f.endOfRecord, k) != 0) continue;
        if (std::memcmp(f.endOfRecord, f.endOfRecord + k, e - k) != 0) continue;
        return {false, k};
    }
    return {false, 0};
}
