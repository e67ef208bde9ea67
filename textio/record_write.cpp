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
#include "textio/region_lock.h"

namespace {

// The append position: the end of the file, or the file's closing Ctrl-Z,
// which the first append of a state block replaces. The first append also
// looks whether the file's last line has its end of record: a file from
// another tool, or the tail that a killed writer left, may end without one,
// and the new record would then join that line. Once per block, and again
// whenever another writer has changed the file's length since (FileSize
// clears ctrlZChecked then): the test reads the file's last bytes, and later
// appends trust what this block wrote.
ErrorCode AppendPosition(AsciiFile& file, uint32_t* position, bool* endLastLine) {
    *endLastLine = false;
    uint32_t end = 0;
    if (FileSize(file, &end) != kOk) return kErrAccessDenied;
    if (int32_t(end) > 0 && file.ctrlZChecked == 0) {
        file.ctrlZChecked = 1;
        BufferedFile& bf = *file.bufferedFile;
        const uint32_t e = file.endOfRecordLength;
        // The closing Ctrl-Z and the end of record before it, as far as the
        // file and the buffer hold them.
        uint64_t wanted = uint64_t(e) + 1;
        if (wanted > end) wanted = end;
        if (wanted > bf.capacity) wanted = bf.capacity;
        const auto want = uint32_t(wanted);
        const uint32_t from = end - want;
        const char* tail = want != 0 ? bf.Window(from, want) : nullptr;
        // A closing Ctrl-Z that could not be looked at would be left in
        // front of the new line, hiding it from every reader: the append
        // fails, and the next one looks again.
        if (tail == nullptr || bf.dataLength - bf.cursor < want) {
            file.ctrlZChecked = 0;
            return kErrAccessDenied;
        }
        if (uint8_t(tail[want - 1]) == kCtrlZ && !Has(file, kCtrlZIsData)) end -= 1;
        const uint32_t seen = end - from;  // bytes of the last line's end in tail
        if (end > 0) {
            if (seen >= e) {
                *endLastLine = std::memcmp(tail + seen - e, file.endOfRecord, e) != 0;
            } else {
                // Fewer bytes than an end of record: only a file that short
                // surely lacks one; a longer one is not judged by a part.
                *endLastLine = end < e;
            }
        }
    }
    *position = end;
    return kOk;
}

// Ends the file's last line with the end of record on its own, before the
// first appended line; position moves behind it.
ErrorCode EndLastLine(AsciiFile& file, uint32_t* position) {
    BufferedFile& bf = *file.bufferedFile;
    const uint32_t e = file.endOfRecordLength;
    if (bf.Seek(*position) != kOk) return kErrAccessDenied;
    if (bf.Write(file.endOfRecord, e) != e) return kErrAccessDenied;
    *position += e;
    if (*position > file.fileLength) file.fileLength = *position;
    return kOk;
}

// The line's bytes once a position is held: answers 0 or 5.
ErrorCode WriteLine(AsciiFile& file, uint32_t position, uint32_t length) {
    BufferedFile& bf = *file.bufferedFile;
    // A failed seek would put the line elsewhere without a trace: it is the
    // write's failure.
    const ErrorCode sought = bf.Seek(position);
    file.currentOffset = position;
    if (sought != kOk) return sought;

    if (length == 0) {
        // A write of length 0 cuts the file at the position.
        if (bf.Truncate(position) != kOk) return kErrAccessDenied;
        file.fileLength = position;
        return kOk;
    }

    file.recordBytes = 0;
    const char* record = file.recordBuffer;
    if ((file.attributes & kAttribOem) != 0) {
        // The program's buffer stays ANSI; the OEM form is made in the copy.
        if (file.oemCopy == nullptr) return kErrNoMemory;
        std::memcpy(file.oemCopy, file.recordBuffer, file.recordLength);
        const void* descriptor = file.fileBlock != nullptr ? file.fileBlock->recordDescriptor : nullptr;
        (void)Vex$ANSITOOEMdesc(file.oemCopy, descriptor);  // converts in place; nothing to report
        record = file.oemCopy;
    }
    // Never a byte from beyond the record buffer, whatever length was asked.
    if (length > file.recordLength) length = file.recordLength;
    if (file.clip != 0) {
        const uint32_t clipped = ClipLength(record, file.recordLength);
        if (clipped < length) length = clipped;
    }
    // The line and its end of record in one unit: no reader, no kill and no
    // failed flush ever finds the one without the other.
    const uint32_t e = file.endOfRecordLength;
    const uint64_t whole = uint64_t(length) + e;
    if (whole > 0xFFFFFFFFu || bf.WriteLine(record, length, file.endOfRecord, e) != whole) return kErrAccessDenied;
    file.recordBytes = uint32_t(whole);
    const uint64_t end = uint64_t(position) + file.recordBytes;
    if (end > file.fileLength) file.fileLength = uint32_t(end);
    SetFlag(file, kHaveCurrent, true);
    return kOk;
}

}  // namespace

// Scans back 16 bytes a step (SSE2) while all are blanks, then byte by byte;
// only blanks are dropped (tabs and NUL bytes stay). Kept this small: a
// 64-byte step for long tails, in any form tried, made the write path 27 to
// 38 instructions longer per ADD of an 80-byte record.
uint32_t ClipLength(const char* bytes, uint32_t count) {
    const __m128i blanks = _mm_set1_epi8(' ');
    while (count >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + count - 16));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, blanks)) != 0xFFFF) break;
        count -= 16;
    }
    while (count > 0 && bytes[count - 1] == ' ') --count;
    return count;
}

ErrorCode WriteRecord(AsciiFile& file, uint32_t pointer, uint32_t length) {
    // A buffer made early by an option is no open file: what it took could
    // never be written.
    if (file.bufferedFile == nullptr || file.bufferedFile->handle == 0) return kErrFileNotOpen;
    if (Has(file, kReadOnly)) return kErrAccessDenied;
    // A shared file is held from before its end is taken until the line is
    // written, so two writers never append at the same place.
    const bool held = Has(file, kShared);
    if (held && HoldFile(file) != kOk) return kErrAccessDenied;

    uint32_t position = pointer - 1;
    bool endLastLine = false;
    ErrorCode answer = pointer == 0 ? AppendPosition(file, &position, &endLastLine) : kOk;
    if (answer == kOk && endLastLine && length == 0) {
        // Nothing is appended, so nothing ends the last line either: the
        // file stays as it is, and the next append looks again.
        file.ctrlZChecked = 0;
    } else if (answer == kOk && endLastLine) {
        const uint32_t lineEnd = position;
        answer = EndLastLine(file, &position);
        if (answer != kOk) {
            // Not ended: the next append looks again.
            file.ctrlZChecked = 0;
            (void)file.bufferedFile->Truncate(lineEnd);  // the write's error is the one to report
            file.fileLength = lineEnd;
        }
    }
    if (answer == kOk) {
        answer = WriteLine(file, position, length);
        // A line appended only in part would run into the next one and take
        // it along: the file is cut back to where the line began (best
        // effort; the answer stays the write's failure).
        if (answer != kOk && pointer == 0 && length != 0) {
            (void)file.bufferedFile->Truncate(position);  // the write's error is the one to report
            file.fileLength = position;
        }
    }

    // The answer is the write's: the line is on its way whatever the unlock says.
    if (held) (void)ReleaseHold(file);
    return answer;
}
