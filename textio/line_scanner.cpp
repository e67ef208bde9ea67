// The line scanner: copies the line at an offset into the record, expanding
// tabs and stopping at the record length, and measures the file bytes the line
// occupies so that the next record starts right behind it.
//
// A line ends at the end-of-record string E (matched whole), at a Ctrl-Z while
// Ctrl-Z ends the file, or at the end of the data. The scanner never counts a
// byte behind the end of the data, not even the window's Ctrl-Z end mark.
#include "textio/line_scanner.h"

#include <cstring>

#include "file/buffered_file.h"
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
// file bytes it consumed, and whether the end of record was among them.
struct LineScan {
    ErrorCode status;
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

// The first of the n bytes at p that can end or change the copy: E's first
// byte, a TAB, and a Ctrl-Z while it ends the file. n when there is none.
inline uint32_t FirstSpecial(const char* p, uint32_t n, char endFirst, bool ctrlZEnds) {
    return FirstOfThree(p, n, endFirst, kTab, ctrlZEnds ? char(kCtrlZ) : kTab);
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

// The line is copied run by run: a run is the bytes up to the next byte that
// can end or change the copy (FirstSpecial), bounded by the record and the
// data, and goes in one move. Only that byte is decided alone, as the rules
// have it: E ends the line, then a Ctrl-Z that ends the file, then a TAB is
// expanded, and anything else (a byte like E's first one that does not start
// E) is data. So a plain line is one run and one match; an over-long line
// without TAB or Ctrl-Z is one run of L bytes, its rest left to the skip.
// The window the scan read is left in window, for an over-long line's skip
// to go on from. destination is the record buffer: a tab's blanks may be
// stored a little past the columns answered, never past the record length,
// so the caller blanks behind the columns.
LineScan ScanLine(AsciiFile& file, uint32_t offset, char* destination, FileWindow& window) {
    BufferedFile& bf = *file.bufferedFile;
    const uint32_t limit = file.recordLength;
    const uint32_t e = file.endOfRecordLength;
    const uint64_t want = uint64_t(limit) + e;
    // The window could never hold the line.
    if (want > bf.Capacity()) return {kErrNoMemory, 0, 0, false};
    window = bf.Window(offset, uint32_t(want));
    if (window.data == nullptr) return {WindowFailure(window), 0, 0, false};
    const char* p = window.data;
    const uint32_t valid = window.valid;
    const bool ctrlZEnds = CtrlZEnds(file);
    if (valid == 0 || (p[0] == char(kCtrlZ) && ctrlZEnds)) return {kErrNoRecord, 0, 0, false};

    const char* endOfRecord = file.endOfRecord;
    bool found = false;
    // With an empty E no byte starts a match; a TAB stands in as the first
    // byte searched for, since it stops the run anyway.
    const char endFirst = e != 0 ? endOfRecord[0] : kTab;
    uint32_t consumed = 0;
    uint32_t col = 0;
    for (;;) {
        // Room for plain bytes: as many as the record and the data allow.
        uint32_t room = limit - (consumed > col ? consumed : col);
        if (room > valid - consumed) room = valid - consumed;
        const uint32_t run = FirstSpecial(p + consumed, room, endFirst, ctrlZEnds);
        std::memcpy(destination + col, p + consumed, run);
        consumed += run;
        col += run;
        if (run == room) break;  // the record is full or the data has ended

        const char* at = p + consumed;
        if (e != 0 && valid - consumed >= e && EndOfRecordAt(at, endOfRecord, e)) {
            consumed += e;
            found = true;
            break;
        }
        if (*at == char(kCtrlZ) && ctrlZEnds) break;
        ++consumed;
        if (*at == kTab)
            ExpandTab(destination, col, limit, file.tabSize);
        else
            destination[col++] = *at;
    }
    return {kOk, consumed, col, found};
}

}  // namespace

// The blanks go behind the line only, where the scan stopped; a record that
// could not be read is left all blank.
ErrorCode ReadLine(AsciiFile& file, uint32_t offset) {
    FileWindow window{nullptr, 0, kOk};
    const LineScan scan = ScanLine(file, offset, file.recordBuffer, window);
    if (scan.status != kOk) {
        std::memset(file.recordBuffer, ' ', file.recordLength);
        return scan.status;
    }
    file.recordBytes = scan.consumed;
    std::memset(file.recordBuffer + scan.columns, ' ', file.recordLength - scan.columns);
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
