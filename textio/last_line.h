// How a file's last bytes end its last line, judged as the line scanner reads
// them, for the first append of a state block.
#pragma once

#include <cstdint>

// The bytes the line format gives the end of a line: the end of record E (e
// bytes, at least 1) and whether a Ctrl-Z ends a line.
struct LineEndFormat {
    const char* endOfRecord;
    uint32_t endLength;
    bool ctrlZEnds;
};

// The closing run of Ctrl-Zs among the n bytes at tail: how many of the last
// bytes are Ctrl-Z (n when all are).
uint32_t ClosingCtrlZRun(const char* tail, uint32_t n);

// What the last line needs before an appended line can start on a line of
// its own: nothing (the scanner ends it exactly at the end), or the part of E
// from endFrom on. That is all of E (endFrom 0) unless the line's own last
// bytes would be read as the start of that E (E overlapping itself, as "aa"
// does): then only the rest of that E, so that the scanner ends the line
// exactly where the new one starts.
struct LastLineEnd {
    bool ended;
    uint32_t endFrom;
};

// tail holds the file's last n bytes (n >= 1, no closing Ctrl-Z left among
// them); atFileStart tells that tail[0] is the file's first byte. Otherwise
// the reading starts at the first place in tail that no end of record can
// cross, so that the scanner's reading from there is the same as from the
// file's start (a tail made only of overlapping ends of record, longer than
// the buffer, is read from its first byte).
LastLineEnd JudgeLastLine(const char* tail, uint32_t n, bool atFileStart, const LineEndFormat& format);
