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
// which the first append of a state block replaces (once: the test reads a
// byte, and later appends trust what this block wrote).
ErrorCode AppendPosition(AsciiFile& file, uint32_t* position) {
    uint32_t end = 0;
    if (FileSize(file, &end) != kOk) return kErrAccessDenied;
    if (int32_t(end) > 0 && file.ctrlZChecked == 0) {
        file.ctrlZChecked = 1;
        BufferedFile& bf = *file.bufferedFile;
        uint8_t last = 0;
        // A closing Ctrl-Z that could not be looked at would be left in
        // front of the new line, hiding it from every reader: the append
        // fails, and the next one looks again.
        if (bf.Seek(end - 1) != kOk || bf.Read(&last, 1) != 1) {
            file.ctrlZChecked = 0;
            return kErrAccessDenied;
        }
        if (last == kCtrlZ && !Has(file, kCtrlZIsData)) end -= 1;
    }
    *position = end;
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
    if (WriteCounted(file, record, length) != length) return kErrAccessDenied;
    const uint32_t e = file.endOfRecordLength;
    if (WriteCounted(file, file.endOfRecord, e) != e) return kErrAccessDenied;
    const uint64_t end = uint64_t(position) + file.recordBytes;
    if (end > file.fileLength) file.fileLength = uint32_t(end);
    SetFlag(file, kHaveCurrent, true);
    return kOk;
}

}  // namespace

// Scans back 16 bytes at a time (SSE2) while all 16 are blanks, then byte by
// byte; only blanks are dropped (tabs and NUL bytes stay).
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

uint32_t WriteCounted(AsciiFile& file, const char* bytes, uint32_t count) {
    const uint32_t written = file.bufferedFile->Write(bytes, count);
    if (written == count) file.recordBytes += count;
    return written;
}

ErrorCode WriteRecord(AsciiFile& file, uint32_t pointer, uint32_t length) {
    if (file.bufferedFile == nullptr) return kErrFileNotOpen;
    if (Has(file, kReadOnly)) return kErrAccessDenied;
    // A shared file is held from before its end is taken until the line is
    // written, so two writers never append at the same place.
    const bool held = Has(file, kShared);
    if (held && HoldFile(file) != kOk) return kErrAccessDenied;

    uint32_t position = pointer - 1;
    ErrorCode answer = pointer == 0 ? AppendPosition(file, &position) : kOk;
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
