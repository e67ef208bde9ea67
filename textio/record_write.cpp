// Writing the record buffer as one line: at the end of the file, over the
// current record, or at a pointer. The line is the record (OEM form for an
// OEM file, trailing blanks clipped under CLIP) followed by E, written over
// whatever lies at the position.
#include "textio/record_write.h"

#include <emmintrin.h>

#include <cstring>

#include "file/buffered_file.h"
#include "file/file_size.h"
#include "host/host_api.h"
#include "textio/last_line.h"
#include "textio/region_lock.h"

namespace {

// Where an append goes, and what the file's last line needs first.
struct AppendPlace {
    ErrorCode error;
    uint32_t position;   // the end of the file, or where its closing Ctrl-Zs begin
    uint32_t endFrom;    // the last line is ended by E's bytes from endFrom on ...
    bool endLastLine;    // ... when this is set
};

// The file's last bytes up to end, a buffer's worth at most, through one
// window; null data when they cannot be had.
FileWindow TailWindow(BufferedFile& bf, uint32_t end, uint32_t* from) {
    const uint32_t want = end < bf.Capacity() ? end : bf.Capacity();
    *from = end - want;
    if (want == 0) return {nullptr, 0, kOk};
    const FileWindow window = bf.Window(*from, want);
    if (window.data == nullptr || window.valid < want) return {nullptr, 0, window.error};
    return {window.data, want, kOk};
}

// The append position in a file of end bytes: the end, or the start of the
// file's closing run of Ctrl-Zs, which the first append of a state block
// replaces whole (a file padded with several, as some tools pad files, would
// else keep the new line behind one that ends the data). The first append
// also looks whether the file's last line is ended, as the scanner reads it:
// a file from another tool, or the tail that a killed writer left, may end
// without one, and the new record would then join that line. Once per block,
// and again whenever another writer has changed the file's length since
// (FileSize clears ctrlZChecked then): the test reads the file's last bytes,
// and later appends trust what this block wrote. A handle that may only
// write cannot read those bytes: its appends go to the end as it is,
// looking at nothing.
AppendPlace FindAppendPlace(AsciiFile& file, uint32_t end) {
    BufferedFile& bf = *file.bufferedFile;
    if (end == 0) return {kOk, end, 0, false};
    file.ctrlZChecked = 1;
    if (!bf.MayRead()) return {kOk, end, 0, false};
    const LineEndFormat format{bf.LineEnd(), bf.LineEndLength(), !Has(file, kCtrlZIsData)};
    // A closing Ctrl-Z, or a last line, that could not be looked at would be
    // left in front of the new line, hiding it from every reader: the append
    // fails, and the next one looks again.
    uint32_t from = 0;
    FileWindow tail = TailWindow(bf, end, &from);
    for (;;) {
        if (tail.data == nullptr) {
            file.ctrlZChecked = 0;
            return {kErrAccessDenied, 0, 0, false};
        }
        if (!format.ctrlZEnds) break;
        const uint32_t run = ClosingCtrlZRun(tail.data, tail.valid);
        end -= run;
        if (run < tail.valid || end == 0) break;
        tail = TailWindow(bf, end, &from);  // the run goes on before this window
    }
    if (end == 0) return {kOk, 0, 0, false};
    if (end - from < tail.valid) {
        // The run ended inside the window: the bytes before it are in hand.
        tail.valid = end - from;
    }
    const LastLineEnd last = JudgeLastLine(tail.data, tail.valid, from == 0, format);
    return {kOk, end, last.endFrom, !last.ended};
}

// Ends the file's last line with the end of record's bytes from endFrom on,
// before the first appended line; position moves behind them.
ErrorCode EndLastLine(AsciiFile& file, uint32_t endFrom, uint32_t* position) {
    BufferedFile& bf = *file.bufferedFile;
    const uint32_t count = bf.LineEndLength() - endFrom;
    if (bf.Seek(*position) != kOk) return kErrAccessDenied;
    const Transfer wrote = bf.Write(bf.LineEnd() + endFrom, count);
    if (wrote.error != kOk || wrote.done != count) return kErrAccessDenied;
    *position += count;
    if (*position > file.fileLength) file.fileLength = *position;
    return kOk;
}

// Scans back 16 bytes a step (SSE2) while all are blanks; the first step
// that holds another byte tells from its mask how many blanks end it. Only
// fewer than 16 bytes left go byte by byte. Only blanks are dropped (tabs and
// NUL bytes stay). Kept this small: a 64-byte step for long tails, in any
// form tried, made the write path 27 to 38 instructions longer per ADD of an
// 80-byte record.
[[gnu::always_inline]] inline uint32_t ClipBlanks(const char* bytes, uint32_t count) {
    const __m128i blanks = _mm_set1_epi8(' ');
    while (count >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + count - 16));
        const auto blank = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, blanks)));
        if (blank != 0xFFFF) {
            // Bit i stands for byte count - 16 + i: the blanks at the step's
            // end are the mask's leading ones, the leading zeros of the
            // other bytes' mask moved to the top (not 0: one byte is no blank).
            return count - uint32_t(__builtin_clz(~blank << 16));
        }
        count -= 16;
    }
    while (count > 0 && bytes[count - 1] == ' ') --count;
    return count;
}

// The bytes of the line to write: the record (its OEM form for an OEM
// file), at most length bytes of it, less its trailing blanks under CLIP.
struct Line {
    ErrorCode error;
    const char* bytes;
    uint32_t length;
};

[[gnu::always_inline]] inline Line PrepareLine(AsciiFile& file, uint32_t length) {
    const char* record = file.recordBuffer;
    if ((file.attributes & kAttribOem) != 0) {
        // The program's buffer stays ANSI; the OEM form is made in the copy.
        if (file.oemCopy == nullptr) return {kErrNoMemory, nullptr, 0};
        std::memcpy(file.oemCopy, file.recordBuffer, file.recordLength);
        const void* descriptor = file.fileBlock != nullptr ? file.fileBlock->recordDescriptor : nullptr;
        (void)Vex$ANSITOOEMdesc(file.oemCopy, descriptor);  // converts in place; nothing to report
        record = file.oemCopy;
    }
    // Never a byte from beyond the record buffer, whatever length was asked.
    if (length > file.recordLength) length = file.recordLength;
    if (file.clip != 0) {
        const uint32_t clipped = ClipBlanks(record, file.recordLength);
        if (clipped < length) length = clipped;
    }
    return {kOk, record, length};
}

// The line once a position is held: answers 0 or 5. Without a line (a
// write of length 0) the file is cut at the position. The caller has made
// sure that the line and its end of record end within kLargestFileLength, so
// the end is summed in 32 bits.
[[gnu::always_inline]] inline ErrorCode WriteLine(AsciiFile& file, uint32_t position, const Line* line) {
    BufferedFile& bf = *file.bufferedFile;
    // A failed seek would put the line elsewhere without a trace: it is the
    // write's failure.
    const ErrorCode sought = bf.Seek(position);
    file.currentOffset = position;
    if (sought != kOk) return sought;

    if (line == nullptr) {
        if (bf.Truncate(position) != kOk) return kErrAccessDenied;
        file.fileLength = position;
        return kOk;
    }

    file.recordBytes = 0;
    // The line and its end of record in one unit: no reader, no kill and no
    // failed flush ever finds the one without the other.
    if (bf.AppendLine(line->bytes, line->length) != kOk) return kErrAccessDenied;
    file.recordBytes = line->length + bf.LineEndLength();
    const uint32_t end = position + file.recordBytes;
    if (end > file.fileLength) file.fileLength = end;
    SetFlag(file, kHaveCurrent, true);
    return kOk;
}

// Whether the bytes to write from position keep the file within the length
// the pointers serve.
bool WithinLargestFile(uint32_t position, uint64_t bytes) {
    return position <= kLargestFileLength && bytes <= kLargestFileLength - position;
}

// The same for a line of length bytes and its end of record of e, in 32 bits.
bool LineWithinLargestFile(uint32_t position, uint32_t length, uint32_t e) {
    if (position > kLargestFileLength) return false;
    const uint32_t room = kLargestFileLength - position;
    return length <= room && e <= room - length;
}

}  // namespace

uint32_t ClipLength(const char* bytes, uint32_t count) { return ClipBlanks(bytes, count); }

namespace {

// A write at position, or an append there (the file's end) once the first
// append's look is done: the hot path of ADD and PUT.
ErrorCode WriteAt(AsciiFile& file, uint32_t position, uint32_t length, bool append) {
    if (length == 0) return WriteLine(file, position, nullptr);  // cuts the file there
    const Line line = PrepareLine(file, length);
    if (line.error != kOk) return line.error;
    // A line that would make the file longer than the pointers serve is
    // refused before any byte is written, the file as it was.
    if (!LineWithinLargestFile(position, line.length, file.bufferedFile->LineEndLength())) return kErrFileTooLarge;
    const ErrorCode answer = WriteLine(file, position, &line);
    // A line appended only in part would run into the next one and take it
    // along: the file is cut back to where the line began (best effort; the
    // answer stays the write's failure).
    if (answer != kOk && append) {
        (void)file.bufferedFile->Truncate(position);  // the write's error is the one to report
        file.fileLength = position;
    }
    return answer;
}

// The first append of a state block: it looks at the file's end first
// (FindAppendPlace). Whatever refuses or fails the append before a byte is
// written leaves the look to the next append.
[[gnu::noinline]] ErrorCode FirstAppend(AsciiFile& file, uint32_t end, uint32_t length) {
    Line line{kOk, nullptr, 0};
    if (length != 0) line = PrepareLine(file, length);
    if (line.error != kOk) return line.error;
    const AppendPlace place = FindAppendPlace(file, end);
    if (place.error != kOk) return place.error;
    uint32_t position = place.position;
    if (length == 0) {
        // Nothing is appended, so nothing ends the last line either: the file
        // stays as it is (but for a closing Ctrl-Z, which the cut removes),
        // and the next append looks again.
        if (place.endLastLine) file.ctrlZChecked = 0;
        return WriteLine(file, position, nullptr);
    }
    const uint32_t e = file.bufferedFile->LineEndLength();
    const uint64_t needed = (place.endLastLine ? e - place.endFrom : 0) + uint64_t(line.length) + e;
    if (!WithinLargestFile(position, needed)) {
        file.ctrlZChecked = 0;  // nothing was replaced: the next append looks again
        return kErrFileTooLarge;
    }
    if (place.endLastLine) {
        const uint32_t lineEnd = position;
        const ErrorCode ended = EndLastLine(file, place.endFrom, &position);
        if (ended != kOk) {
            // Not ended: the next append looks again.
            file.ctrlZChecked = 0;
            (void)file.bufferedFile->Truncate(lineEnd);  // the write's error is the one to report
            file.fileLength = lineEnd;
            return ended;
        }
    }
    const ErrorCode answer = WriteLine(file, position, &line);
    if (answer != kOk) {
        (void)file.bufferedFile->Truncate(position);  // as in WriteAt
        file.fileLength = position;
    }
    return answer;
}

}  // namespace

ErrorCode WriteRecord(AsciiFile& file, uint32_t pointer, uint32_t length) {
    // A buffer made early by an option is no open file: what it took could
    // never be written.
    if (file.bufferedFile == nullptr || !file.bufferedFile->IsOpen()) return kErrFileNotOpen;
    if (Has(file, kReadOnly)) return kErrAccessDenied;
    // A shared file is held from before its end is taken until the line is
    // written, so two writers never append at the same place.
    const bool held = Has(file, kShared);
    if (held && HoldFile(file) != kOk) return kErrAccessDenied;

    // An append asks the end first: asking it may call for a new look
    // (another writer changed the file's length).
    const bool append = pointer == 0;
    uint32_t position = pointer - 1;
    ErrorCode answer = append && FileSize(file, &position) != kOk ? kErrAccessDenied : kOk;
    if (answer == kOk)
        answer = append && file.ctrlZChecked == 0 ? FirstAppend(file, position, length)
                                                  : WriteAt(file, position, length, append);

    // The answer is the write's: the line is on its way whatever the unlock says.
    if (held) (void)ReleaseHold(file);
    return answer;
}
