// The line scanner: copies the line at an offset into the record, expanding
// tabs and stopping at the record length, and measures the file bytes the line
// occupies so that the next record starts right behind it.
//
// A line ends at the end-of-record string E (matched whole), at a Ctrl-Z while
// Ctrl-Z ends the file, or at the end of the data. The scanner never counts a
// byte behind the end of the data, not even the window's Ctrl-Z end mark.
#include "textio/line_scanner.h"

#include <emmintrin.h>

#include <cstring>

#include "file/buffered_file.h"
#include "file/line_copy.h"
#include "textio/byte_search.h"

namespace {

constexpr char kTab = 9;
constexpr char kBlank = ' ';
constexpr int32_t kKeepTab = -100;  // TAB value that keeps the tab character

bool CtrlZEnds(const AsciiFile& file) { return !Has(file, kCtrlZIsData); }

// Places the expansion of one tab at col; never passes the record length.
// A tab stop that is a power of two finds its width by a mask (no division),
// and a width of up to 16 blanks is stored as two 8-byte words when the
// record has room for them: the bytes stored past the new col lie inside the
// record and are overwritten by the rest of the line or by the blank fill
// behind it, so they are blanks or the line's own bytes in the end.
inline void ExpandTab(char* destination, uint32_t& col, uint32_t limit, int32_t tabSize) {
    if (tabSize == 0) return;
    if (tabSize == kKeepTab) {
        destination[col++] = kTab;
        return;
    }
    const uint32_t size = tabSize > 0 ? uint32_t(tabSize) : 0u - uint32_t(tabSize);
    uint32_t width = size;
    if (tabSize > 0) width = (size & (size - 1)) == 0 ? size - (col & (size - 1)) : size - col % size;
    if (width <= 16 && limit - col >= 16) {
        constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
        std::memcpy(destination + col, &kEightBlanks, 8);
        std::memcpy(destination + col + 8, &kEightBlanks, 8);
        col += width;
        return;
    }
    if (width > limit - col) width = limit - col;
    std::memset(destination + col, kBlank, width);
    col += width;
}

// The answer for a window that could not be had: the host's error, or 8 when
// the buffer is too small for the request and no host call failed (a read
// that found nothing must not look like success).
ErrorCode WindowFailure(const FileWindow& window) { return window.error != kOk ? window.error : kErrNoMemory; }

// What one scan of a line found: the record bytes it filled (columns), the
// file bytes it consumed, and whether they are the whole line (its end of
// record among them, or the Ctrl-Z that ends the data behind a line the
// record cut); else the caller skips the rest.
struct LineScan {
    uint32_t consumed;
    uint32_t columns;
    bool found;
};

// Whether E lies at position; the caller knows that e >= 1 bytes of it are
// valid there. One and two bytes (LF, CR LF) are compared in place.
inline bool EndOfRecordAt(const char* position, const char* endOfRecord, uint32_t e) {
    if (position[0] != endOfRecord[0]) return false;
    if (e == 1) return true;
    if (position[1] != endOfRecord[1]) return false;
    return e == 2 || std::memcmp(position + 2, endOfRecord + 2, e - 2) == 0;
}

// Skips the rest of an over-long line, starting consumed bytes into the
// window that the scan left in hand (scanned bytes asked for there); answers
// the bytes skipped in *skipped.
// Every byte is decided from a window already read; a new window is asked
// for only where the one in hand ends (or ends inside a possible E), so an
// unbuffered file costs one host read per buffer, not one per byte. Within a
// window only E's first byte and a Ctrl-Z that ends the file stop the skip,
// both found in one pass.
ErrorCode SkipRest(AsciiFile& file, const FileWindow& scanned, uint32_t offset, uint32_t consumed,
                   uint32_t* skipped) {
    BufferedFile& bf = *file.bufferedFile;
    const uint32_t e = file.endOfRecordLength;
    const char* endOfRecord = file.endOfRecord;
    const bool ctrlZEnds = CtrlZEnds(file);
    const uint64_t scanLength = uint64_t(file.recordLength) + e;
    const char* p = scanned.data + consumed;
    uint32_t available = scanned.valid - consumed;
    // A window request of n bytes that yields fewer holds the end of the data.
    bool final = scanned.valid < scanLength;
    uint32_t position = offset + consumed;
    uint32_t count = 0;
    for (;;) {
        // Positions with e bytes behind them can be decided here; in the
        // window holding the end of the data every byte can.
        const uint32_t decidable = final ? available : (available >= e ? available - e + 1 : 0);
        uint32_t i = 0;
        while (i < decidable) {
            const char* at = p + i;
            const uint32_t n = decidable - i;
            // One pass for E's first byte and a Ctrl-Z that ends the file; a
            // Ctrl-Z is decided before E at every byte, so one at E's first
            // byte ends the skip as a Ctrl-Z.
            const char endFirst = e != 0 ? endOfRecord[0] : char(kCtrlZ);
            const char zOrEnd = ctrlZEnds ? char(kCtrlZ) : endFirst;
            const uint32_t toEnd = e != 0 || ctrlZEnds ? FirstOfThree(at, n, endFirst, zOrEnd, zOrEnd) : n;
            if (toEnd == n) {
                count += n;
                break;
            }
            if (ctrlZEnds && at[toEnd] == char(kCtrlZ)) {
                *skipped = count + toEnd + 1;
                return kOk;
            }
            if (available - i - toEnd >= e && EndOfRecordAt(at + toEnd, endOfRecord, e)) {
                *skipped = count + toEnd + e;
                return kOk;
            }
            count += toEnd + 1;  // a byte like E's first one, but not the start of E
            i += toEnd + 1;
        }
        if (final) break;  // the data ended inside the line
        position += decidable;
        const FileWindow next = bf.Window(position, e);
        if (next.data == nullptr) return WindowFailure(next);
        p = next.data;
        available = next.valid;
        final = available < e;
        if (available == 0) break;
    }
    *skipped = count;
    return kOk;
}

// The lean loop's pieces: 16 bytes at a time, in registers.
inline __m128i Load16(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
inline void Store16(char* at, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes); }

// Bit i set where byte i of bytes equals one of the three keys.
inline uint32_t SpecialBits(__m128i bytes, __m128i a, __m128i b, __m128i c) {
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b)),
                                     _mm_cmpeq_epi8(bytes, c));
    return uint32_t(_mm_movemask_epi8(any));
}

// Moves n < 16 bytes in at most two overlapping moves of 8, 4, 2 or 1 bytes,
// never touching a byte of either side outside [0, n).
// Both ends are loaded before either is stored, for sizeof(Word) <= n <= 2 * sizeof(Word).
template <typename Word>
inline void MoveEnds(char* destination, const char* source, uint32_t n) {
    Word head, tail;
    std::memcpy(&head, source, sizeof head);
    std::memcpy(&tail, source + n - sizeof tail, sizeof tail);
    std::memcpy(destination, &head, sizeof head);
    std::memcpy(destination + n - sizeof tail, &tail, sizeof tail);
}

inline void MoveShort(char* destination, const char* source, uint32_t n) {
    if (n >= 8) {
        MoveEnds<uint64_t>(destination, source, n);
    } else if (n >= 4) {
        MoveEnds<uint32_t>(destination, source, n);
    } else if (n >= 2) {
        MoveEnds<uint16_t>(destination, source, n);
    } else if (n == 1) {
        destination[0] = source[0];
    }
}

// Blanks the n bytes at destination, 16 at a time; a rest goes in one store
// ending at destination + n (over blanks already stored), or, for n below
// 16, in two overlapping short stores. Nothing outside [0, n) is written.
// A long rest (a wide record behind a short line) goes to memset, whose
// wider stores win there; a call costs more than the few stores of a short one.
inline void FillBlanks(char* destination, uint32_t n) {
    const __m128i blanks = _mm_set1_epi8(kBlank);
    if (n >= 128) {
        std::memset(destination, kBlank, n);
        return;
    }
    if (n >= 16) {
        uint32_t i = 0;
        for (; n - i >= 16; i += 16) {
            Store16(destination + i, blanks);
            // Keeps the compiler from making this loop a call of memset too.
            __asm__("" : "+r"(i));
        }
        if (i != n) Store16(destination + n - 16, blanks);
        return;
    }
    constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
    if (n >= 8) {
        std::memcpy(destination, &kEightBlanks, 8);
        std::memcpy(destination + n - 8, &kEightBlanks, 8);
    } else if (n >= 4) {
        std::memcpy(destination, &kEightBlanks, 4);
        std::memcpy(destination + n - 4, &kEightBlanks, 4);
    } else if (n >= 2) {
        std::memcpy(destination, &kEightBlanks, 2);
        std::memcpy(destination + n - 2, &kEightBlanks, 2);
    } else if (n == 1) {
        destination[0] = kBlank;
    }
}

// Copies the plain bytes of one run: from source to destination, up to the
// first byte among the keys or room bytes, whichever comes first; answers
// how many. readable (at least room) is how many source bytes may be
// loaded. The bytes are moved 16 at a time before they are looked at, so a
// block that holds the run's end also stores the bytes behind it: those lie
// inside [0, room), which the caller fills later (the rest of the line, a
// tab's blanks or the blank fill behind the line), and never past it.
// The keys come twice: in 16 lanes for the blocks, and as bytes for the
// last bytes of the data.
struct RunKeys {
    __m128i a, b, c;
    char first, second, third;
};

inline uint32_t CopyRun(char* destination, const char* source, uint32_t room, uint32_t readable, const RunKeys& k) {
    const __m128i a = k.a;
    const __m128i b = k.b;
    const __m128i c = k.c;
    uint32_t run = 0;
    while (room - run >= 16) {
        const __m128i bytes = Load16(source + run);
        Store16(destination + run, bytes);
        if (const uint32_t bits = SpecialBits(bytes, a, b, c); bits != 0) return run + uint32_t(__builtin_ctz(bits));
        run += 16;
    }
    const uint32_t rest = room - run;
    if (rest == 0) return run;
    if (run != 0) {
        // The last rest bytes are the high end of one block ending at the
        // room's end; its low bytes are this run's, moved already, and get
        // the same bytes again.
        const __m128i bytes = Load16(source + room - 16);
        Store16(destination + room - 16, bytes);
        const uint32_t bits = SpecialBits(bytes, a, b, c) >> (16 - rest);
        return bits != 0 ? run + uint32_t(__builtin_ctz(bits)) : room;
    }
    if (readable >= 16) {
        // A run that the record cuts short: looked at as one block, moved
        // in short moves.
        const uint32_t bits = SpecialBits(Load16(source), a, b, c) & ((1u << rest) - 1);
        const uint32_t n = bits != 0 ? uint32_t(__builtin_ctz(bits)) : rest;
        MoveShort(destination, source, n);
        return n;
    }
    // The last bytes of the data: one at a time.
    for (; run < rest; ++run) {
        const char byte = source[run];
        if (byte == k.first || byte == k.second || byte == k.third) break;
        destination[run] = byte;
    }
    return run;
}

// The scanner's constants for the FILE's rules, made again only when the end
// of record, the TAB value or the Ctrl-Z rule changed since they were made.
const LineScanKeys& KeysFor(BufferedFile& bf, int32_t tabSize, bool ctrlZEnds) {
    LineScanKeys& keys = bf.ScanKeys();
    if (keys.made && keys.tabSize == tabSize && keys.ctrlZEnds == ctrlZEnds) return keys;
    std::memset(keys.zKey, ctrlZEnds ? char(kCtrlZ) : kTab, sizeof keys.zKey);
    keys.tabSize = tabSize;
    keys.ctrlZEnds = ctrlZEnds;
    // A TAB that cannot start E goes to the tab at once. endKey holds a TAB
    // also when there is no E.
    keys.tabIsOnlyTab = bf.LineEndLength() == 0 || keys.endKey[0] != kTab;
    // A power-of-two stop of up to 16 (the default 8 among them): its blanks
    // are one 16-byte store, its width a mask.
    keys.stopMask = tabSize > 0 && tabSize <= 16 && (tabSize & (tabSize - 1)) == 0 ? uint32_t(tabSize) - 1 : 0;
    // The stretch needs every TAB to take at least one column, so that col
    // never falls behind consumed (then the record's room bounds both), and
    // every TAB to be a TAB alone.
    keys.stretch = tabSize != 0 && keys.tabIsOnlyTab;
    // The quick scan decides E before a TAB, so a TAB that may start E is
    // left to the general scan as well.
    keys.quickStopMask = keys.tabIsOnlyTab ? keys.stopMask : 0;
    keys.made = true;
    return keys;
}

// The quick scans' keys: in lanes for the blocks, as bytes for E.
struct QuickKeys {
    __m128i endKey, tabKey, zKey, blanks;
    uint32_t stopMask;  // the TAB stop less one (a power of two less one), 0: no TAB is expanded here
    uint32_t e;         // 1 or 2
    char first, last;   // E's first and last byte
    bool ctrlZEnds;     // zKey holds a Ctrl-Z, not a TAB
};

// Bit i set where byte i of bytes equals one of the two keys.
inline uint32_t TwoKeyBits(__m128i bytes, __m128i a, __m128i b) {
    return uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b))));
}

// The rest of a line that the record cut, skipped from source, as SkipRest
// skips it, while a block and a byte more are in hand: the line runs through
// a Ctrl-Z that ends the data (decided first, as there) or through E; a byte
// like E's first that does not start E is skipped like any other. Where
// fewer bytes are left, the line is answered as not whole, and SkipRest goes
// on from where this stopped.
inline void QuickSkip(const char* source, const char* start, const char* dataEnd, const QuickKeys& k,
                      uint32_t limit, LineScan& scan) {
    // 17 bytes: a block, and E's second byte behind the block's last.
    while (dataEnd - source > 16) {
        const uint32_t bits = TwoKeyBits(Load16(source), k.endKey, k.zKey);
        if (bits == 0) {
            source += 16;
            continue;
        }
        source += __builtin_ctz(bits);
        if (*source == char(kCtrlZ) && k.ctrlZEnds) {
            scan = {uint32_t(source + 1 - start), limit, true};
            return;
        }
        if (*source == k.first && source[k.e - 1] == k.last) {
            scan = {uint32_t(source + k.e - start), limit, true};
            return;
        }
        ++source;
    }
    scan = {uint32_t(source - start), limit, false};
}

// Places the blanks of a TAB at col (a stop of k.stopMask + 1): false when
// they fill the record, which is then full to limit, col left as it was.
inline bool PlaceTab(char* destination, uint32_t& col, uint32_t limit, const QuickKeys& k) {
    const uint32_t width = k.stopMask + 1 - (col & k.stopMask);
    if (limit - col >= 16) {
        Store16(destination + col, k.blanks);
    } else if (width <= limit - col) {
        FillBlanks(destination + col, width);
    } else {
        FillBlanks(destination + col, limit - col);
        return false;
    }
    col += width;
    return true;
}

// The rest of a line behind its first TAB, from s (the record filled to col):
// the special bytes of every byte that can still reach the record, and of
// the one behind them, are found first, in one mask of up to 128 bits
// from blocks loaded side by side, and then taken in turn. A line full of
// TABs then finds each one by a bit scan of the mask in hand, instead of a
// load and a compare behind the TAB before, which chained every TAB of the
// line to the one before it. Answers 1 with scan set, -1 for the general
// scan (a byte like E's first that is not E, a Ctrl-Z), 0 when it does not
// take the line (more than 128 bytes within reach, or not all of them in
// the window) and the caller goes on as before.
inline int TabbedRest(const char* s, const char* start, const char* dataEnd, uint32_t col, char* destination,
                      uint32_t limit, const QuickKeys& k, LineScan& scan) {
    const uint32_t reach = limit - col + 1;
    const uint32_t blocks = (reach + 15) / 16;
    if (blocks > 8 || uint32_t(dataEnd - s) < blocks * 16) return 0;
    uint32_t words[4] = {0, 0, 0, 0};
    for (uint32_t j = 0; j < blocks; ++j)
        words[j / 2] |= SpecialBits(Load16(s + 16 * j), k.endKey, k.tabKey, k.zKey) << (16 * (j % 2));
    const uint32_t lastWord = (blocks - 1) / 2;
    // Bytes of s placed so far; placed <= col - (the col s began at), as
    // every byte takes a column at least, so a run that fits the record
    // lies within reach, and so does the byte behind it.
    uint32_t placed = 0;
    uint32_t word = 0;
    uint32_t mask = words[0];
    const auto cut = [&]() {
        // The record fills before the next special byte, and the line goes on.
        CopyLineBytes(destination + col, s + placed, limit - col);
        QuickSkip(s + placed + (limit - col), start, dataEnd, k, limit, scan);
        return 1;
    };
    for (;;) {
        while (mask == 0) {
            if (word == lastWord) return cut();
            mask = words[++word];
        }
        const uint32_t at = word * 32 + uint32_t(__builtin_ctz(mask));
        mask &= mask - 1;
        const uint32_t run = at - placed;
        if (run > limit - col) return cut();
        if (limit - col - run >= 16) {
            // At least one block, also for an empty run: one branch fewer,
            // and the block stays inside the record.
            uint32_t i = 0;
            do {
                Store16(destination + col + i, Load16(s + placed + i));
                i += 16;
            } while (i < run);
        } else {
            CopyLineBytes(destination + col, s + placed, run);
        }
        col += run;
        const char byte = s[at];
        if (byte == k.first && s[at + k.e - 1] == k.last) {
            scan = {uint32_t(s + at + k.e - start), col, true};
            return 1;
        }
        if (byte != kTab) return -1;
        if (!PlaceTab(destination, col, limit, k)) {
            // The TAB's blanks fill the record, and the line goes on past it.
            QuickSkip(s + at + 1, start, dataEnd, k, limit, scan);
            return 1;
        }
        placed = at + 1;
    }
}

// The common line in one pass over a block of 16 bytes at a time: plain
// bytes, TABs at a power-of-two stop of up to 16 (the default 8 among them),
// and an end of record of one or two bytes that ends the line within the
// record. The window holds at least a record and its end of record, so every
// block that the record has room for can be loaded; the record's last bytes
// are looked at in one more block where 16 bytes are in hand.
// A line that the record cuts is skipped to its end as far as the window in
// hand goes (the caller skips on where that is not far enough). Any other
// line answers false, having decided nothing: a byte like E's first that is
// not E, a Ctrl-Z that ends the data (also just behind the record's end),
// any other TAB rule, the last bytes of the data. ScanLine then reads it from its start and
// overwrites what was stored here. Decided in the order the rules have it:
// E, then a TAB.
// Invariant: consumed <= col, as a TAB takes one byte and at least one
// column, so a block loaded at consumed while col has 16 bytes of room lies
// inside the line's record-length worth of bytes.
inline bool QuickLine(const FileWindow& window, char* destination, uint32_t limit, const char* endOfRecord,
                      uint32_t e, const LineScanKeys& keys, LineScan& scan) {
    const char* p = window.data;
    const uint32_t valid = window.valid;
    if (e - 1 > 1 || valid < limit + e) return false;  // e is 1 or 2 (limit + e fits the buffer)
    // For e == 1, E's last byte is its first again.
    const QuickKeys k{Load16(keys.endKey), _mm_set1_epi8(kTab), Load16(keys.zKey), _mm_set1_epi8(kBlank),
                      keys.quickStopMask, e, endOfRecord[0], endOfRecord[e - 1], keys.ctrlZEnds};
    uint32_t consumed = 0;
    uint32_t col = 0;
    bool tabbed = false;  // the rest behind the line's first TAB was offered to TabbedRest
    for (;;) {
        if (limit - col >= 16) {
            const __m128i bytes = Load16(p + consumed);
            Store16(destination + col, bytes);
            const uint32_t bits = SpecialBits(bytes, k.endKey, k.tabKey, k.zKey);
            if (bits == 0) {
                consumed += 16;
                col += 16;
                continue;
            }
            const auto at = uint32_t(__builtin_ctz(bits));
            consumed += at;
            col += at;
        } else {
            // The record's last rest bytes and the byte behind them, moved
            // exactly: a block stored here would pass the record's end.
            if (valid - consumed < 16) return false;
            const uint32_t rest = limit - col;
            const uint32_t bits = SpecialBits(Load16(p + consumed), k.endKey, k.tabKey, k.zKey) & ((2u << rest) - 1);
            if (bits == 0) {
                // The record is full and the line goes on.
                MoveShort(destination + col, p + consumed, rest);
                QuickSkip(p + consumed + rest, p, p + valid, k, limit, scan);
                return true;
            }
            const auto at = uint32_t(__builtin_ctz(bits));
            MoveShort(destination + col, p + consumed, at);
            consumed += at;
            col += at;
        }
        // consumed + e <= valid here: consumed never passes the record
        // length (it stays behind col), and valid >= limit + e.
        const char byte = p[consumed];
        if (byte == k.first && p[consumed + e - 1] == k.last) {
            scan = {consumed + e, col, true};
            return true;
        }
        if (byte != kTab || k.stopMask == 0) return false;
        if (!PlaceTab(destination, col, limit, k)) {
            // The TAB's blanks fill the record, and the line goes on past it.
            QuickSkip(p + consumed + 1, p, p + valid, k, limit, scan);
            return true;
        }
        ++consumed;
        if (!tabbed) {
            tabbed = true;
            if (const int taken = TabbedRest(p + consumed, p, p + valid, col, destination, limit, k, scan); taken != 0)
                return taken > 0;
        }
    }
}

// The line is copied run by run: a run is the bytes up to the next byte that
// can end or change the copy (E's first byte, a TAB, a Ctrl-Z while it ends
// the file), bounded by the record and the data, and goes through CopyRun,
// which finds its end and moves it in the same pass. Only that byte is
// decided alone, as the rules have it: E ends the line, then a Ctrl-Z that
// ends the file, then a TAB is expanded, and anything else (a byte like E's
// first one that does not start E) is data. So a plain line is one run and
// one match; an over-long line without TAB or Ctrl-Z is one run of L bytes,
// its rest left to the skip.
// window is the one ReadLine asked for the line (it holds at least one byte,
// not a closing Ctrl-Z), and an over-long line's skip goes on from it.
// destination is the record buffer: a run's last block and a tab's blanks
// may be stored a little past the columns answered, never past the record
// length, so the caller blanks behind the columns.
[[gnu::noinline]] LineScan ScanLine(AsciiFile& file, const FileWindow& window, char* destination,
                                    const LineScanKeys& made) {
    BufferedFile& bf = *file.bufferedFile;
    const uint32_t limit = file.recordLength;
    const uint32_t e = bf.LineEndLength();
    const char* p = window.data;
    const uint32_t valid = window.valid;
    const bool ctrlZEnds = made.ctrlZEnds;
    const char* endOfRecord = bf.LineEnd();
    const int32_t tabSize = file.tabSize;
    const RunKeys keys{Load16(made.endKey), _mm_set1_epi8(kTab), Load16(made.zKey),
                       made.endKey[0],      kTab,                made.zKey[0]};
    const bool tabIsOnlyTab = made.tabIsOnlyTab;
    const uint32_t stopMask = made.stopMask;
    const bool stretch = made.stretch;
    const __m128i blanks = _mm_set1_epi8(kBlank);
    bool found = false;
    uint32_t consumed = 0;
    uint32_t col = 0;
    // A tab at col: a power-of-two stop with 16 bytes of room takes one store
    // of blanks; any other goes the general way.
    auto expandTab = [&]() {
        if (stopMask != 0 && limit - col >= 16) {
            Store16(destination + col, blanks);
            col += stopMask + 1 - (col & stopMask);
        } else {
            ExpandTab(destination, col, limit, tabSize);
        }
    };
    // The stretch: while a whole block of 16 fits the record and the data,
    // the block is moved and looked at in one go, and a TAB in it is
    // expanded on the spot; it answers true when it stops at a byte that is
    // for the rules below to decide, false when fewer than 16 bytes are left.
    auto runStretch = [&]() {
        // What both sides can take: col never falls behind consumed here.
        uint32_t safe = limit - col < valid - consumed ? limit - col : valid - consumed;
        while (safe >= 16) {
            const __m128i bytes = Load16(p + consumed);
            Store16(destination + col, bytes);
            const uint32_t bits = SpecialBits(bytes, keys.a, keys.b, keys.c);
            if (bits == 0) {
                consumed += 16;
                col += 16;
                safe -= 16;
                continue;
            }
            const auto k = uint32_t(__builtin_ctz(bits));
            consumed += k;
            col += k;
            if (p[consumed] != kTab) return true;
            ++consumed;
            expandTab();
            safe = limit - col < valid - consumed ? limit - col : valid - consumed;
        }
        return false;
    };
    for (;;) {
        if (!(stretch && runStretch())) {
            // Room for plain bytes: as many as the record and the data allow.
            uint32_t room = limit - (consumed > col ? consumed : col);
            if (room > valid - consumed) room = valid - consumed;
            const uint32_t run = CopyRun(destination + col, p + consumed, room, valid - consumed, keys);
            consumed += run;
            col += run;
            if (run == room) break;  // the record is full or the data has ended
        }

        const char* at = p + consumed;
        if (*at == kTab && tabIsOnlyTab) {
            ++consumed;
            expandTab();
            continue;
        }
        if (e != 0 && valid - consumed >= e && EndOfRecordAt(at, endOfRecord, e)) {
            consumed += e;
            found = true;
            break;
        }
        if (*at == char(kCtrlZ) && ctrlZEnds) break;
        ++consumed;
        if (*at == kTab)
            ExpandTab(destination, col, limit, tabSize);
        else
            destination[col++] = *at;
    }
    return {consumed, col, found};
}

}  // namespace

// The blanks go behind the line only, where the scan stopped; a record that
// could not be read is left all blank.
ErrorCode ReadLine(AsciiFile& file, uint32_t offset) {
    BufferedFile& bf = *file.bufferedFile;
    const uint32_t limit = file.recordLength;
    const uint32_t e = bf.LineEndLength();
    char* destination = file.recordBuffer;
    // The window could never hold the line (a record and its end of record).
    if (limit > bf.Capacity() || e > bf.Capacity() - limit) {
        std::memset(destination, ' ', limit);
        return kErrNoMemory;
    }
    const FileWindow window = bf.Window(offset, limit + e);
    const bool ctrlZEnds = CtrlZEnds(file);
    ErrorCode status = kOk;
    if (window.data == nullptr)
        status = WindowFailure(window);
    else if (window.valid == 0 || (window.data[0] == char(kCtrlZ) && ctrlZEnds))
        status = kErrNoRecord;
    if (status != kOk) {
        std::memset(destination, ' ', limit);
        return status;
    }
    const LineScanKeys& keys = KeysFor(bf, file.tabSize, ctrlZEnds);
    LineScan scan;
    if (!QuickLine(window, destination, limit, bf.LineEnd(), e, keys, scan)) scan = ScanLine(file, window, destination, keys);
    file.recordBytes = scan.consumed;
    FillBlanks(destination + scan.columns, limit - scan.columns);
    if (scan.found) return kOk;
    // A line that ran to the end of the kept length is complete as it is.
    if (uint64_t(file.currentOffset) + file.recordBytes >= file.fileLength) return kOk;
    // A window failure while skipping is reported: the record would otherwise
    // look complete while the next one began inside this line.
    uint32_t skipped = 0;
    const ErrorCode skip = SkipRest(file, window, offset, scan.consumed, &skipped);
    if (skip != kOk) {
        std::memset(file.recordBuffer, ' ', file.recordLength);
        return skip;
    }
    file.recordBytes += skipped;
    return kOk;
}
