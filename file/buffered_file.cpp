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

void BufferedFile::Close() {
    if (handle == 0) return;
    lastError = __OsCloseFile(handle);
    handle = 0;
}

void BufferedFile::Release() {
    Close();
    if (!ownsBuffer) return;  // lent memory stays with its owner
    _free(buffer);
    buffer = nullptr;
    capacity = 0;
    dataLength = 0;
    ownsBuffer = false;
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
// the memory offered, which stays the caller's) with lastError holding the
// failure, so a caller that offered memory can tell by comparing the answer.
// Memory that cannot be allocated here is a refusal too (lastError 8).
//
// Turning buffering on trusts nothing that the buffer held before: unbuffered
// writes went straight to the file, past whatever window the buffer still
// shows, so the window is emptied and marked stale and the next read goes to
// the file. The position carries on from the host's.
char* BufferedFile::SetBuffer(Mode mode, char* memory, uint32_t size) {
    lastError = kOk;
    const bool dropMemory = memory == nullptr && size == 0;
    bool turnOn = mode == Mode::kOn ? true : mode == Mode::kOff ? false : buffered;
    if (dropMemory) turnOn = false;
    if (!turnOn && dirty && Flush() != kOk) return buffer;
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
        if (fresh == nullptr) {
            lastError = kErrNoMemory;
            return buffer;
        }
        if (size < capacity && Flush() != kOk && dirty && dataLength > size) {
            if (owns) _free(fresh);
            return buffer;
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
    return buffer;
}

// The host cannot tell from the reads alone whether this object keeps what it
// read (buffered) or must see the file anew at each window (unbuffered), and
// may read ahead only in the first case.
void BufferedFile::TellHostHowItReads() const {
#if !defined(_WIN32)
    if (handle != 0 && __OsWindowKept != nullptr) (void)__OsWindowKept(handle, buffered ? 1 : 0);
#endif
}

// A window the buffer in hand cannot serve (buffered: after writing out what
// is pending) is read from the file: always a whole buffer.
const char* BufferedFile::WindowFromFile(uint32_t position, uint32_t length) {
    if (buffered && Flush() != kOk) return nullptr;
    // Unbuffered mode never holds pending bytes (SetBuffer writes them before
    // it turns buffering off), so the read below overwrites nothing owed.
    if (buffer == nullptr || length > capacity) return nullptr;
    lastError = __OsSeekFile(handle, position, 0);
    if (lastError != kOk) return nullptr;
    hostPosition = position;
    lastError = __OsReadFile(handle, capacity, buffer, &dataLength);
    if (lastError != kOk) {
        dataLength = 0;
        return nullptr;
    }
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

uint32_t BufferedFile::Read(void* destination, uint32_t count) {
    if (!buffered) {
        uint32_t done = 0;
        lastError = __OsReadFile(handle, count, destination, &done);
        if (lastError != kOk) return kTransferFailed;
        hostPosition += done;
        return done;
    }
    if (Window(windowStart + cursor, count) == nullptr) return kTransferFailed;
    const uint32_t n = std::min(count, dataLength - cursor);
    std::memcpy(destination, buffer + cursor, n);
    cursor += n;
    return n;
}

// Unbuffered writes, and buffered ones that do not fit behind the cursor.
uint32_t BufferedFile::WriteThroughFlush(const void* source, uint32_t count) {
    if (!buffered) {
        uint32_t done = 0;
        const uint32_t at = hostPosition;
        lastError = __OsWriteFile(handle, count, source, &done);
        if (lastError == kOk && done == count) {
            Wrote(at, done);
            return done;
        }
        hostPosition = at + done;
        CutBack(at, done);
        return lastError == kOk ? done : kTransferFailed;
    }
    lastError = kOk;
    if (count > capacity) {
        // Longer than the whole buffer (only a long end-of-record string):
        // pending bytes go first, then these bytes straight to the file, and
        // the window starts empty behind them.
        if (Flush() != kOk) return kTransferFailed;
        windowStart += cursor;
        cursor = 0;
        lastError = __OsSeekFile(handle, windowStart, 0);
        if (lastError != kOk) return kTransferFailed;
        uint32_t done = 0;
        lastError = __OsWriteFile(handle, count, source, &done);
        if (lastError != kOk || done != count) {
            hostPosition = windowStart + done;
            CutBack(windowStart, done);
            return lastError == kOk ? done : kTransferFailed;
        }
        Wrote(windowStart, done);
        windowStart += done;
        return done;
    }
    if (Flush() != kOk) return kTransferFailed;
    windowStart += cursor;
    cursor = 0;
    std::memcpy(buffer + cursor, source, count);
    dirty = true;
    cursor += count;
    dataLength = std::max(dataLength, cursor);
    return count;
}

// Lines that do not fit behind the cursor, unbuffered lines, and lines
// longer than the buffer.
uint32_t BufferedFile::WriteLineThroughFlush(const void* bytes, uint32_t count, const void* end,
                                             uint32_t endCount) {
    const uint64_t whole = uint64_t(count) + endCount;
    if (buffer == nullptr || whole > capacity) {
        // A line longer than the buffer goes as two writes. The options keep
        // every buffer at least a record and its end of record long, so
        // only a buffer installed by other means gets here.
        const uint32_t first = Write(bytes, count);
        if (first != count) return first;
        const uint32_t second = Write(end, endCount);
        return second == kTransferFailed ? kTransferFailed : count + second;
    }
    const auto total = uint32_t(whole);
    if (buffered) {
        if (cursor > capacity - total) {
            if (Flush() != kOk) return kTransferFailed;
            windowStart += cursor;
            cursor = 0;
        }
        lastError = kOk;
        std::memcpy(buffer + cursor, bytes, count);
        std::memcpy(buffer + cursor + count, end, endCount);
        dirty = true;
        cursor += total;
        dataLength = std::max(dataLength, cursor);
        return total;
    }
    // Unbuffered, the buffer holds no window that outlives a call (every
    // window is read afresh), so the line is put together in it.
    std::memcpy(buffer, bytes, count);
    std::memcpy(buffer + count, end, endCount);
    dataLength = 0;
    return WriteThroughFlush(buffer, total);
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

uint32_t BufferedFile::Length() {
    if (handle == 0) return 0;
    // Asking the length may move the host position; it is put back. A length
    // the host cannot give is kUnknownLength, never 0: an empty file would
    // read as ended and be appended to at offset 0, over its own lines.
    uint32_t position = 0;
    uint32_t length = 0;
    // A host whose position cannot be had or put back is not trusted with
    // the length either.
    if (__OsGetFilePos(handle, &position) != kOk) return kUnknownLength;
    if (__OsGetFileLen(handle, &length) != kOk) return kUnknownLength;
    if (__OsSeekFile(handle, position, 0) != kOk) return kUnknownLength;
    knownEnd = length;
    endKnown = true;
    return length;
}

ErrorCode BufferedFile::Lock(uint32_t offset, uint32_t length) {
    lastError = __OsLockFile(handle, offset, length);
    return lastError;
}

ErrorCode BufferedFile::Unlock(uint32_t offset, uint32_t length) {
    lastError = __OsUnlockFile(handle, offset, length);
    return lastError;
}
