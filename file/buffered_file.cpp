// BufferedFile: the only caller of the host's file primitives for an open file.
#include "file/buffered_file.h"

#include <algorithm>
#include <cstring>

#include "host/host_api.h"

void BufferedFile::Init() {
    handle = 0;
    lastError = kOk;
    openMode = 0;
    windowStart = 0;
    dataLength = 0;
    cursor = 0;
    capacity = 0;
    buffer = nullptr;
    SetLineEnd(nullptr, 0);
    dirty = false;
    buffered = false;
    ownsBuffer = false;
    stale = false;
    endKnown = false;
    knownEnd = 0;
    hostPosition = 0;
}

ErrorCode BufferedFile::Open(const char* name, int32_t mode) {
    lastError = kOk;
    openMode = mode;
    lastError = __OsOpenFile(name, &handle, mode);
    if (lastError != kOk) handle = 0;
    TellHostLinesAreWhole(true);
    // A new handle stands at 0; the length is learnt from Length.
    hostPosition = 0;
    endKnown = false;
    return lastError;
}

ErrorCode BufferedFile::Create(const char* name, int32_t attributes) {
    // The new handle is kept apart from `handle`, which creating never changes:
    // the file is closed again at once.
    uint32_t created = 0;
    lastError = __OsCreateFile(name, &created, attributes);
    if (lastError == kOk) (void)__OsCloseFile(created);  // nothing was written through it
    return lastError;
}

ErrorCode BufferedFile::Close() {
    if (handle == 0) return kOk;
    lastError = __OsCloseFile(handle);
    handle = 0;
    return lastError;
}

ErrorCode BufferedFile::Release() {
    const ErrorCode closed = Close();
    if (!ownsBuffer) return closed;  // lent memory stays with its owner
    _free(buffer);
    buffer = nullptr;
    capacity = 0;
    dataLength = 0;
    ownsBuffer = false;
    return closed;
}

// The cases, by memory and size:
//   null, 0              buffering off, memory dropped;
//   null, capacity       only the mode changes;
//   null, other size     new memory allocated here (owned);
//   given, 0             only the mode changes;
//   given, size          that memory is used (not owned).
// Pending and window bytes are carried over to new memory.
//
// Pending bytes are never dropped: when buffering is turned off they are
// written first, and when that write fails nothing changes (buffering stays on
// with its memory), since an unbuffered window read would overwrite them. A
// shrink flushes first; when that flush fails and the pending bytes do not fit
// the new size, the shrink is refused. A refusal answers the old buffer (not
// the memory offered, which stays the caller's) with the failure as the answer:
// failure, and the memory offered stays the caller's.
// Memory that cannot be allocated here is a refusal too (8).
//
// Turning buffering on trusts nothing that the buffer held before: unbuffered
// writes went straight to the file, past whatever window the buffer still
// shows, so the window is emptied and marked stale and the next read goes to
// the file. The position carries on from the host's.
ErrorCode BufferedFile::SetBuffer(Mode mode, char* memory, uint32_t size) {
    lastError = kOk;
    const bool dropMemory = memory == nullptr && size == 0;
    bool turnOn = mode == Mode::kOn ? true : mode == Mode::kOff ? false : buffered;
    if (dropMemory) turnOn = false;
    if (!turnOn && dirty && Flush() != kOk) return lastError;
    if (turnOn && !buffered) {
        windowStart = hostPosition;
        cursor = 0;
        dataLength = 0;
        stale = true;
    }
    buffered = turnOn;
    TellHostHowItReads();

    if (dropMemory) {
        if (ownsBuffer) _free(buffer);
        buffer = nullptr;
        capacity = 0;
        ownsBuffer = false;
    } else if (!(memory == nullptr && size == capacity) && !(memory != nullptr && size == 0)) {
        const bool owns = memory == nullptr;
        char* fresh = owns ? static_cast<char*>(_malloc(size)) : memory;
        if (fresh == nullptr) return kErrNoMemory;
        if (size < capacity && Flush() != kOk && dirty && dataLength > size) {
            if (owns) _free(fresh);
            return lastError;
        }
        if (buffer != nullptr && buffer != fresh) {
            std::memcpy(fresh, buffer, std::min(size, capacity));
            if (ownsBuffer) _free(buffer);
        }
        capacity = size;
        buffer = fresh;
        ownsBuffer = owns;
    }
    dataLength = std::min(dataLength, capacity);
    lastError = kOk;  // a failed flush whose bytes fit the new memory is no refusal: they stay pending
    return kOk;
}

// The host cannot tell from the reads alone whether this object keeps what it
// read (buffered) or must see the file anew at each window (unbuffered), and
// may read ahead only in the first case.
void BufferedFile::TellHostHowItReads() const {
#if !defined(_WIN32)
    if (handle != 0 && __OsWindowKept != nullptr) (void)__OsWindowKept(handle, buffered ? 1 : 0);
#endif
}

// Every write this object makes ends at the end of a line (AppendLine hands
// lines over whole, a flush ends behind the last of them) but for the pieces
// of a line longer than the buffer (AppendLineThroughFlush). The host may
// hold whole lines back and, when their write fails later, cut the file back
// to where they began; it must not do so with a piece.
void BufferedFile::TellHostLinesAreWhole(bool whole) const {
#if !defined(_WIN32)
    if (handle != 0 && __OsWritesWholeLines != nullptr) (void)__OsWritesWholeLines(handle, whole ? 1 : 0);
#endif
}

// A window the buffer in hand cannot serve (buffered: after writing out what
// is pending) is read from the file: always a whole buffer.
// Reading on in sequence, the window's last bytes from position on are kept
// and moved to the front, and the buffer is filled up behind them from where
// the host's position stands, the window's end: no seek, and no byte read
// twice. Those bytes are the ones a window hit would serve, so this trusts
// nothing a hit does not; a stale window is read again whole.
const char* BufferedFile::WindowFromFile(uint32_t position, uint32_t length) {
    // Decided before the flush, which empties the window: a window with
    // pending bytes is read again whole, as before.
    const uint32_t windowEnd = windowStart + dataLength;
    const bool readOn =
        buffered && !dirty && !stale && windowStart <= position && position < windowEnd && hostPosition == windowEnd;
    if (buffered && Flush() != kOk) return nullptr;
    // Unbuffered mode never holds pending bytes (SetBuffer writes them before
    // it turns buffering off), so the read below overwrites nothing owed.
    if (buffer == nullptr || length > capacity) {
        lastError = kOk;  // no host call failed
        return nullptr;
    }
    uint32_t kept = 0;
    if (readOn) {
        kept = windowEnd - position;
        std::memmove(buffer, buffer + (position - windowStart), kept);
    } else {
        lastError = __OsSeekFile(handle, position, 0);
        if (lastError != kOk) return nullptr;
        hostPosition = position;
    }
    uint32_t read = 0;
    lastError = __OsReadFile(handle, capacity - kept, buffer + kept, &read);
    if (lastError != kOk) {
        dataLength = 0;
        return nullptr;
    }
    dataLength = kept + read;
    hostPosition = position + dataLength;
    stale = false;
    windowStart = position;
    cursor = 0;
    if (dataLength < capacity) {
        buffer[dataLength] = char(kCtrlZ);
        // A short read of a file ends where the file ends.
        knownEnd = hostPosition;
        endKnown = true;
    }
    return buffer;
}

Transfer BufferedFile::Read(void* destination, uint32_t count) {
    if (!buffered) {
        uint32_t done = 0;
        lastError = __OsReadFile(handle, count, destination, &done);
        if (lastError != kOk) return {lastError, 0};
        hostPosition += done;
        return {kOk, done};
    }
    const FileWindow window = Window(windowStart + cursor, count);
    if (window.data == nullptr) return {window.error != kOk ? window.error : kErrNoMemory, 0};
    const uint32_t n = std::min(count, window.valid);
    std::memcpy(destination, window.data, n);
    cursor += n;
    return {kOk, n};
}

// Unbuffered writes, and buffered ones that do not fit behind the cursor.
Transfer BufferedFile::WriteThroughFlush(const void* source, uint32_t count) {
    if (!buffered) {
        uint32_t done = 0;
        const uint32_t at = hostPosition;
        lastError = __OsWriteFile(handle, count, source, &done);
        if (lastError == kOk && done == count) {
            Wrote(at, done);
            return {kOk, done};
        }
        hostPosition = at + done;
        CutBack(at, done);
        return {lastError, done};
    }
    lastError = kOk;
    if (count > capacity) {
        // Longer than the whole buffer (only a long end-of-record string):
        // pending bytes go first, then these bytes straight to the file, and
        // the window starts empty behind them.
        if (Flush() != kOk) return {lastError, 0};
        windowStart += cursor;
        cursor = 0;
        lastError = __OsSeekFile(handle, windowStart, 0);
        if (lastError != kOk) return {lastError, 0};
        uint32_t done = 0;
        lastError = __OsWriteFile(handle, count, source, &done);
        if (lastError != kOk || done != count) {
            hostPosition = windowStart + done;
            CutBack(windowStart, done);
            return {lastError, done};
        }
        Wrote(windowStart, done);
        windowStart += done;
        return {kOk, done};
    }
    if (Flush() != kOk) return {lastError, 0};
    windowStart += cursor;
    cursor = 0;
    std::memcpy(buffer + cursor, source, count);
    dirty = true;
    cursor += count;
    dataLength = std::max(dataLength, cursor);
    return {kOk, count};
}

// Lines that do not fit behind the cursor, unbuffered lines, and lines
// longer than the buffer.
namespace {

// A transfer that moved fewer bytes than asked without a host error is a
// short write: 5.
ErrorCode WholeOrFailure(const Transfer& moved, uint32_t count) {
    if (moved.error != kOk) return moved.error;
    return moved.done == count ? kOk : kErrAccessDenied;
}

}  // namespace

ErrorCode BufferedFile::AppendLineThroughFlush(const void* bytes, uint32_t count) {
    const uint64_t whole = uint64_t(count) + lineEndLength;
    if (whole > 0xFFFFFFFFu) return kErrAccessDenied;  // no 32-bit write can hold it
    if (buffer == nullptr || whole > capacity) {
        // A line longer than the buffer goes as two writes. The options keep
        // every buffer at least a record and its end of record long, so
        // only a buffer installed by other means gets here. The host holds
        // none of its pieces back: it is told before the first, and told
        // that lines are whole again only once the whole line has reached
        // it (a failure on the way leaves it told so until the next line
        // that goes in pieces gets through).
        TellHostLinesAreWhole(false);
        const ErrorCode first = WholeOrFailure(Write(bytes, count), count);
        if (first != kOk) return first;
        const ErrorCode second = WholeOrFailure(Write(lineEnd, lineEndLength), lineEndLength);
        if (second != kOk) return second;
        if (buffered && Flush() != kOk) return lastError;  // the line's last piece may still be here
        TellHostLinesAreWhole(true);
        return kOk;
    }
    const auto total = uint32_t(whole);
    if (buffered) {
        if (cursor > capacity - total) {
            if (Flush() != kOk) return lastError;
            windowStart += cursor;
            cursor = 0;
        }
        lastError = kOk;
        std::memcpy(buffer + cursor, bytes, count);
        std::memcpy(buffer + cursor + count, lineEnd, lineEndLength);
        dirty = true;
        cursor += total;
        dataLength = std::max(dataLength, cursor);
        return kOk;
    }
    // Unbuffered, the buffer holds no window that outlives a call (every
    // window is read afresh), so the line is put together in it.
    std::memcpy(buffer, bytes, count);
    std::memcpy(buffer + count, lineEnd, lineEndLength);
    dataLength = 0;
    return WholeOrFailure(WriteThroughFlush(buffer, total), total);
}

void BufferedFile::Wrote(uint32_t position, uint32_t count) {
    hostPosition = position + count;
    if (endKnown && hostPosition > knownEnd) knownEnd = hostPosition;
}

// Bytes that a failed write added past the file's old end are cut off again,
// so the file ends where it ended before that write. Only when the file ends
// exactly where the write stopped: bytes behind it are not this write's. The
// write's failure stays in lastError; the cut is the best that can be done.
void BufferedFile::CutBack(uint32_t position, uint32_t done) {
    if (done == 0 || !endKnown) return;
    const uint32_t cut = std::max(knownEnd, position);
    const uint64_t reached = uint64_t(position) + done;
    if (reached <= cut) return;
    uint32_t length = 0;
    if (__OsGetFileLen(handle, &length) != kOk || length != reached) return;
    if (__OsSeekFile(handle, cut, 0) != kOk) return;
    hostPosition = cut;
    (void)__OsFileTruncate(handle);  // best effort: the write's error is the one reported
}

// Unbuffered seeks, and buffered ones outside the window.
ErrorCode BufferedFile::SeekOutside(uint32_t position) {
    if (!buffered) {
        lastError = __OsSeekFile(handle, position, 0);
        if (lastError == kOk) hostPosition = position;
        return lastError;
    }
    if (Flush() != kOk) return lastError;
    // No host call: the next flush or window read sets the host position.
    windowStart = position;
    cursor = 0;
    stale = true;
    return kOk;
}

ErrorCode BufferedFile::Flush() {
    lastError = kOk;
    if (dirty) {
        lastError = __OsSeekFile(handle, windowStart, 0);
        if (lastError == kOk) {
            uint32_t done = 0;
            lastError = __OsWriteFile(handle, dataLength, buffer, &done);
            if (lastError == kOk && done != dataLength) lastError = kErrAccessDenied;
            if (lastError == kOk) {
                Wrote(windowStart, done);
            } else {
                hostPosition = windowStart + done;
                CutBack(windowStart, done);
            }
        }
    }
    // Emptied also when nothing was pending, so the next read goes to the
    // file; on failure the pending bytes stay for a later retry.
    if (lastError == kOk) {
        dirty = false;
        dataLength = 0;
    }
    return lastError;
}

ErrorCode BufferedFile::Commit() {
    lastError = __OsCommitFile(handle);
    return lastError;
}

ErrorCode BufferedFile::Truncate(uint32_t position) {
    if (Flush() != kOk) return lastError;
    lastError = __OsSeekFile(handle, position, 0);
    if (lastError != kOk) return lastError;
    // A zero-length write at the position; its count (0) empties the window.
    lastError = __OsWriteFile(handle, 0, nullptr, &dataLength);
    if (lastError != kOk) return lastError;
    // A cut that failed leaves the old bytes behind the position: EMPTY and a
    // write of length 0 must not report success over them.
    const ErrorCode cut = __OsFileTruncate(handle);
    hostPosition = position;
    if (cut == kOk) {
        knownEnd = position;
        endKnown = true;
    }
    windowStart = 0;
    if (buffered) {
        stale = true;
        dirty = false;
    }
    lastError = cut;
    return lastError;
}

FileLength BufferedFile::Length() {
    if (handle == 0) return {kOk, 0};
    // The host's length query leaves the position where it is (host_api.h),
    // so asking costs one call and nothing is put back. A length the host
    // cannot give is a failure, never 0: an empty file would read as ended
    // and be appended to at offset 0, over its own lines. Every length up to
    // 0xFFFFFFFF is a length: the host's code, not the value, tells a failure
    // (a file beyond 4 GiB answers 40).
    uint32_t length = 0;
    const ErrorCode asked = __OsGetFileLen(handle, &length);
    if (asked != kOk) return {asked, 0};
    knownEnd = length;
    endKnown = true;
    return {kOk, length};
}

ErrorCode BufferedFile::Lock(uint32_t offset, uint32_t length) {
    lastError = __OsLockFile(handle, offset, length);
    return lastError;
}

ErrorCode BufferedFile::Unlock(uint32_t offset, uint32_t length) {
    lastError = __OsUnlockFile(handle, offset, length);
    return lastError;
}
