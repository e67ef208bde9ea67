// Each record a command reads, seen both as the driver read it and as the
// bytes it came from: where the line begins, its text in the file, how it
// ended, and whether the record held all of it.
//
// A line is cut when the characters the driver makes of its text (tabs
// expanded by the FILE's TAB setting), or the bytes of that text, are more
// than the record holds: the driver's scanner stops at whichever fills the
// record first. That is
// measured from the line's own bytes, so the record the driver reads with is
// the one the user asked for; nothing is read with a longer record.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "asc/file_steps.h"
#include "asc/line_ends.h"
#include "asc/raw_lines.h"

struct MeasuredLine {
    uint64_t number = 0;     // 1-based
    uint32_t pointer = 0;    // POINTER: the line's offset + 1
    std::string_view bytes;  // all its bytes in the file
    LineShape shape;
    uint64_t characters = 0; // what the driver makes of its text: characters after tab expansion
    uint64_t width = 0;      // room its text needs: characters, at least its bytes
    bool cut = false;        // width is more than the record
    bool noNul = false;      // its bytes hold no NUL (known only under LineMeasurer::StopAtNul)
};

class LineMeasurer {
public:
    // file: open for reading and positioned (SET, SET_POINTER); fd: a
    // descriptor of the same bytes (source_bytes.h; of a stream, each line's
    // bytes before the one measured last are let go). The lines measured are those of
    // successive NEXTs from that position. end: how the file is read
    // (kCrLfOrLf: a CR before the LF belongs to the line end).
    LineMeasurer(HostFile& file, int fd, LineEnd end);

    // Lines holding a NUL byte are measured by asking the driver, so that a
    // line measured from the file alone is known to hold none
    // (MeasuredLine::noNul).
    void StopAtNul() {
        stopNul_ = _mm_setzero_si128();
        // The line's bytes hold its end of record too.
        plainHasNoNul_ = endOfRecord_.find('\0') == std::string::npos;
    }

    // After a NEXT that answered 0. False when the line's bytes cannot be
    // read back (after reporting it).
    //
    // The line's bytes are found in the file ahead of the last line's end:
    // where the end of record follows within the record's length, with no
    // tab or Ctrl-Z before it that could widen or end the line, they are the
    // driver's line too and nothing is asked. Otherwise (a line that may be
    // cut, a tab, a Ctrl-Z, a byte like the end of record's first one that
    // does not start it, the first line after a positioning) the driver is
    // asked where the line is (POINTER) and how many bytes it took (BYTES).
    [[nodiscard]] bool Measure(MeasuredLine* line);

    uint64_t cutLines() const { return cutLines_; }
    // Where the last line measured ends in the file (0 before any).
    uint64_t endOfLines() const { return endOfLines_; }
    // Bytes behind the lines read that no reader sees, once NEXT answered 33:
    // a Ctrl-Z at the start of a line ends the data while Ctrl-Z ends the
    // file, and what follows it is hidden. A Ctrl-Z that is the file's last
    // byte is its usual closing mark and hides nothing. Reads the byte at
    // the end of the lines to see that a Ctrl-Z is there, and then the
    // file's size (all of a stream, read to its end).
    uint64_t HiddenBytes();
    const std::string& endOfRecord() const { return endOfRecord_; }
    bool ctrlZEnds() const { return ctrlZEnds_; }
    // Once NEXT answered 33: the lines read end where the source ends. Only
    // a stream can go on (beyond 4 GiB, where a FILE stops reading), and
    // one whose data a Ctrl-Z ended is told by HiddenBytes.
    [[nodiscard]] bool EndsWithTheSource();
    // Lines read as ending at CR LF or LF.
    bool eitherLineEnd() const { return crBeforeLf_; }
    // The next NEXT would wait for a stream's writer (never for a file): the
    // moment to hand on what was made of the lines before it.
    bool NextWouldWait() const;

private:
    // The bytes of the next line when the end of record ends it within the
    // record, nothing special before it; empty otherwise.
    std::string_view PlainLine();
    void Shape(MeasuredLine* line);

    HostFile& file_;
    int fd_;
    bool streamed_;  // fd is a stream (IsStreamed), asked once: a file's lines never wait
    RawLines raw_;
    std::string endOfRecord_;
    int32_t tabSize_;
    bool ctrlZEnds_;
    bool crBeforeLf_;
    uint32_t recordLength_;
    // The bytes that stop the search for a plain line's end: the end of
    // record's first byte, a tab that is expanded or dropped, a Ctrl-Z that
    // ends the file (repeats where fewer apply).
    __m128i stops_[3];
    __m128i stopNul_;  // NUL under StopAtNul, else a repeat of stops_[0]
    bool plainHasNoNul_ = false;  // a line measured from the file alone holds no NUL
    // The next line's first byte in raw_'s window, and the window's end;
    // null until a window is in hand behind a line (a line measured by
    // asking the driver leaves none).
    const char* next_ = nullptr;
    const char* windowEnd_ = nullptr;
    bool windowAtEnd_ = false;  // the window ends where the file ends
    uint64_t lines_ = 0;
    // POINTER of the line the next NEXT reads: each NEXT moves on by the
    // bytes of the line it read, so only the first line after a positioning
    // (when this is 0) is asked for its POINTER.
    uint32_t nextPointer_ = 0;
    uint64_t cutLines_ = 0;
    uint64_t endOfLines_ = 0;
};
