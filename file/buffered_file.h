// The buffered view of one open text file.
//
// One block of memory serves as the read window and as the write-behind area.
// Buffered mode trusts the window across calls (one host read per buffer,
// writes collected until they no longer fit); unbuffered mode re-reads a whole
// buffer for every window so that other processes' changes are seen.
//
// Invariants:
//  - buffered and not stale: buffer[0, dataLength) equals the file's bytes
//    (pending writes included) at [windowStart, windowStart + dataLength);
//  - after a window read shorter than capacity, buffer[dataLength] is Ctrl-Z,
//    the end mark that stops the line scanner; it is never written to the file;
//  - cursor may pass dataLength (and briefly capacity) after a flush or a
//    shrink; every user re-establishes a window first;
//  - a flush that fails leaves the file no longer than it was before that
//    flush: what its write added past knownEnd is cut off again, and the
//    pending bytes stay in the buffer for a retry. With each line handed over
//    whole (WriteLine), every flush ends at the end of a line, so a failed
//    write never leaves part of a line at the end of the file.
// Every host primitive's result is kept in lastError before it is looked at,
// except Length's and the truncation call's.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/host_errors.h"

inline constexpr uint8_t kCtrlZ = 0x1A;
inline constexpr uint32_t kTransferFailed = 0xFFFFFFFFu;
// What Length answers when the host cannot give the file's length.
inline constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;

class BufferedFile {
public:
    enum class Mode { kOn, kOff, kUnchanged };

    // Zeroes every field: unbuffered, no memory, no file.
    void Init();
    [[nodiscard]] ErrorCode Open(const char* name, int32_t mode);
    // Creates the file and closes it again at once.
    [[nodiscard]] ErrorCode Create(const char* name, int32_t attributes);
    void Close();
    // Close, then free the memory if it was allocated here.
    void Release();
    // Installs memory of size bytes (see the .cpp for the cases); answers buffer.
    char* SetBuffer(Mode mode, char* memory, uint32_t size);
    // Pointer to the byte at position inside the buffer, or null.
    [[nodiscard]] const char* Window(uint32_t position, uint32_t length);
    // Bytes read (0 at the end of the file) or kTransferFailed.
    [[nodiscard]] uint32_t Read(void* destination, uint32_t count);
    // Bytes written or kTransferFailed.
    [[nodiscard]] uint32_t Write(const void* source, uint32_t count);
    // bytes and then end as one unit: buffered, both land in the buffer
    // together (no flush falls between them); unbuffered, they are put
    // together in the buffer memory and reach the file in one host write, so
    // no reader and no kill ever finds the line without its end. Answers
    // count + endCount, fewer when the file took fewer, or kTransferFailed.
    [[nodiscard]] uint32_t WriteLine(const void* bytes, uint32_t count, const void* end, uint32_t endCount);
    [[nodiscard]] ErrorCode Seek(uint32_t position);
    [[nodiscard]] ErrorCode Flush();
    [[nodiscard]] ErrorCode Commit();
    [[nodiscard]] ErrorCode Truncate(uint32_t position);
    // The file's length on disk (pending bytes not counted); 0 without a
    // file, kUnknownLength when the host cannot tell.
    [[nodiscard]] uint32_t Length();
    [[nodiscard]] ErrorCode Lock(uint32_t offset, uint32_t length);
    [[nodiscard]] ErrorCode Unlock(uint32_t offset, uint32_t length);

    uint32_t handle;       // host file handle; 0 = no file
    ErrorCode lastError;   // result of the last host primitive, or 5 after a short flush
    int32_t openMode;      // mode passed to Open
    uint32_t windowStart;  // file offset of buffer byte 0
    uint32_t dataLength;   // valid bytes in the buffer from windowStart
    uint32_t cursor;       // current position inside the buffer
    uint32_t capacity;     // size of the buffer memory
    char* buffer;          // the buffer memory, or null
    bool dirty : 1;        // buffer[0, dataLength) holds bytes not yet written
    bool buffered : 1;     // buffered mode on
    bool ownsBuffer : 1;   // memory allocated by SetBuffer itself
    bool stale : 1;        // the buffer must be re-read before a read is served
    bool endKnown : 1;     // knownEnd holds the file's length
    uint32_t knownEnd;     // the file's length as this object last saw or made it
    uint32_t hostPosition; // where the host's position stands after this object's last call

private:
    // The parts of Window, Write and Seek that call the host or flush; the
    // inline parts above them serve what the buffer in hand can serve.
    [[nodiscard]] const char* WindowFromFile(uint32_t position, uint32_t length);
    [[nodiscard]] uint32_t WriteThroughFlush(const void* source, uint32_t count);
    [[nodiscard]] uint32_t WriteLineThroughFlush(const void* bytes, uint32_t count, const void* end,
                                                 uint32_t endCount);
    [[nodiscard]] ErrorCode SeekOutside(uint32_t position);
    // After count bytes reached the file at position.
    void Wrote(uint32_t position, uint32_t count);
    // Cuts off what a failed write at position added past knownEnd.
    void CutBack(uint32_t position, uint32_t done);
    // Tells the host whether this object keeps its window (buffered).
    void TellHostHowItReads() const;
};

// The hot paths of reading and appending line by line, inline: a window hit
// is a bounds test and a pointer addition, a write that fits behind the
// cursor is one copy, a seek inside the window only moves the cursor.
// 64-bit sums: a window near the 4 GiB end must not wrap into a hit.
inline const char* BufferedFile::Window(uint32_t position, uint32_t length) {
    if (buffered && !stale && windowStart <= position &&
        uint64_t(position) + length <= uint64_t(windowStart) + dataLength) {
        cursor = position - windowStart;
        return buffer + cursor;
    }
    return WindowFromFile(position, length);
}

inline uint32_t BufferedFile::Write(const void* source, uint32_t count) {
    if (buffered && count <= capacity && cursor <= capacity - count) {
        lastError = kOk;
        std::memcpy(buffer + cursor, source, count);
        dirty = true;
        cursor += count;
        if (dataLength < cursor) dataLength = cursor;
        return count;
    }
    return WriteThroughFlush(source, count);
}

// An appended line that fits behind the cursor is two copies into the buffer.
inline uint32_t BufferedFile::WriteLine(const void* bytes, uint32_t count, const void* end, uint32_t endCount) {
    const uint64_t whole = uint64_t(count) + endCount;
    if (buffered && whole <= capacity && cursor <= capacity - uint32_t(whole)) {
        lastError = kOk;
        std::memcpy(buffer + cursor, bytes, count);
        std::memcpy(buffer + cursor + count, end, endCount);
        dirty = true;
        cursor += uint32_t(whole);
        if (dataLength < cursor) dataLength = cursor;
        return uint32_t(whole);
    }
    return WriteLineThroughFlush(bytes, count, end, endCount);
}

// The end of the valid data counts as inside, so appends extend the pending
// bytes without a flush.
inline ErrorCode BufferedFile::Seek(uint32_t position) {
    if (buffered && windowStart <= position && uint64_t(position) <= uint64_t(windowStart) + dataLength) {
        cursor = position - windowStart;
        lastError = kOk;
        return kOk;
    }
    return SeekOutside(position);
}
