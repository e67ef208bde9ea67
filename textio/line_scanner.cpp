// The line scanner: copies the line at an offset into the record, expanding
// tabs and stopping at the record length, and measures the file bytes the line
// occupies so that the next record starts right behind it.
//
// A line ends at the end-of-record string E (matched whole), at a Ctrl-Z while
// Ctrl-Z ends the file, or at the end of the data. The scanner never counts a
// byte behind the end of the data, not even the window's Ctrl-Z end mark.
#include "textio/line_scanner.h"

#include <cstring>

#include "textio/buffered_file.h"

namespace {

constexpr char kTab = 9;
constexpr char kBlank = ' ';
constexpr int32_t kKeepTab = -100;  // TAB value that keeps the tab character

bool CtrlZEnds(const AsciiFile& file) { return !Has(file, kCtrlZIsData); }

// Places the expansion of one tab at col; never passes the record length.
void ExpandTab(char* destination, uint32_t& col, uint32_t limit, int32_t tabSize) {
    if (tabSize == 0) return;
    if (tabSize == kKeepTab) {
        destination[col++] = kTab;
        return;
    }
    const uint32_t width = tabSize > 0 ? uint32_t(tabSize) - col % uint32_t(tabSize) : 0u - uint32_t(tabSize);
    for (uint32_t i = 0; i < width && col < limit; ++i) destination[col++] = kBlank;
}

// The answer for a window that could not be had: the host's error, or 8 when
// the buffer is too small for the request and no host call failed (a read
// that found nothing must not look like success).
ErrorCode WindowFailure(const BufferedFile& bf) { return bf.lastError != kOk ? bf.lastError : kErrNoMemory; }

// Skips the rest of an over-long line, starting consumed bytes into the
// window that the scan left in hand; answers the bytes skipped in *skipped.
// Every byte is decided from a window already read; a new window is asked
// for only where the one in hand ends (or ends inside a possible E), so an
// unbuffered file costs one host read per buffer, not one per byte.
ErrorCode SkipRest(AsciiFile& file, uint32_t offset, uint32_t consumed, uint32_t* skipped) {
    BufferedFile& bf = *file.bufferedFile;
    const uint32_t e = file.endOfRecordLength;
    const uint64_t scanLength = uint64_t(file.recordLength) + e;
    const char* p = bf.buffer + bf.cursor + consumed;
    uint32_t available = bf.dataLength - bf.cursor - consumed;
    // A window request of n bytes that yields fewer holds the end of the data.
    bool final = uint64_t(bf.dataLength - bf.cursor) < scanLength;
    uint32_t position = offset + consumed;
    uint32_t count = 0;
    for (;;) {
        // Positions with e bytes behind them can be decided here; in the
        // window holding the end of the data every byte can.
        const uint32_t decidable = final ? available : (available >= e ? available - e + 1 : 0);
        for (uint32_t i = 0; i < decidable; ++i) {
            if (p[i] == char(kCtrlZ) && CtrlZEnds(file)) {
                *skipped = count + 1;
                return kOk;
            }
            if (MatchEndOfRecord(file, p + i, available - i)) {
                *skipped = count + e;
                return kOk;
            }
            ++count;
        }
        if (final) break;  // the data ended inside the line
        position += decidable;
        p = bf.Window(position, e);
        if (p == nullptr) return WindowFailure(bf);
        available = bf.dataLength - bf.cursor;
        final = available < e;
        if (available == 0) break;
    }
    *skipped = count;
    return kOk;
}

}  // namespace

bool MatchEndOfRecord(const AsciiFile& file, const char* position, uint32_t available) {
    const uint32_t e = file.endOfRecordLength;
    // An empty E would match everywhere and end every line before its first
    // byte; it is never a match, so such lines end only at Ctrl-Z or the end.
    return e != 0 && available >= e && std::memcmp(position, file.endOfRecord, e) == 0;
}

ErrorCode ScanLine(AsciiFile& file, uint32_t offset, char* destination, bool& found) {
    found = false;
    BufferedFile& bf = *file.bufferedFile;
    const uint32_t limit = file.recordLength;
    const uint32_t e = file.endOfRecordLength;
    const uint64_t want = uint64_t(limit) + e;
    if (want > bf.capacity) return kErrNoMemory;  // the window could never hold the line
    const char* p = bf.Window(offset, uint32_t(want));
    if (p == nullptr) return WindowFailure(bf);
    const uint32_t valid = bf.dataLength - bf.cursor;
    if (valid == 0 || (p[0] == char(kCtrlZ) && CtrlZEnds(file))) return kErrNoRecord;

    // Fast path: a plain line shorter than the record ends at the first byte
    // of E, with no TAB or Ctrl-Z before it; one block copy.
    const uint32_t prefix = valid < limit ? valid : limit;
    if (e != 0) {
        const void* hit = std::memchr(p, file.endOfRecord[0], prefix);
        if (hit != nullptr) {
            const uint32_t d = uint32_t(static_cast<const char*>(hit) - p);
            const bool plain = std::memchr(p, kTab, d) == nullptr &&
                               (!CtrlZEnds(file) || std::memchr(p, kCtrlZ, d) == nullptr);
            if (plain && MatchEndOfRecord(file, p + d, valid - d)) {
                std::memcpy(destination, p, d);
                file.recordBytes = d + e;
                found = true;
                return kOk;
            }
        }
    }

    uint32_t consumed = 0;
    uint32_t col = 0;
    while (consumed < limit && col < limit && consumed < valid) {
        const char* at = p + consumed;
        if (MatchEndOfRecord(file, at, valid - consumed)) {
            consumed += e;
            found = true;
            break;
        }
        if (*at == char(kCtrlZ) && CtrlZEnds(file)) break;
        ++consumed;
        if (*at == kTab)
            ExpandTab(destination, col, limit, file.tabSize);
        else
            destination[col++] = *at;
    }
    file.recordBytes = consumed;
    return kOk;
}

ErrorCode ReadLine(AsciiFile& file, uint32_t offset) {
    bool found = false;
    const ErrorCode scanned = ScanLine(file, offset, file.recordBuffer, found);
    if (scanned != kOk) return scanned;
    if (found) return kOk;
    // A line that ran to the end of the kept length is complete as it is.
    if (uint64_t(file.currentOffset) + file.recordBytes >= file.fileLength) return kOk;
    // A window failure while skipping is reported: the record would otherwise
    // look complete while the next one began inside this line.
    uint32_t skipped = 0;
    const ErrorCode skip = SkipRest(file, offset, file.recordBytes, &skipped);
    if (skip != kOk) return skip;
    file.recordBytes += skipped;
    return kOk;
}
