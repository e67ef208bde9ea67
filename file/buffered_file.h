// The buffered view of one open text file.
//
// One block of memory serves as the read window and as the write-behind area.
// Buffered mode trusts the window across calls (one host read per buffer,
// writes collected until they no longer fit); unbuffered mode re-reads a whole
// buffer for every window so that other processes' changes are seen.
//
// Invariants (the members are private; these hold between any two calls):
//  - every file offset and count is 32-bit unsigned end to end; sums that
//    could pass 0xFFFFFFFF are made in 64 bits, never read as signed;
//  - buffered and not stale: buffer[0, dataLength) equals the file's bytes
//    (pending writes included) at [windowStart, windowStart + dataLength);
//  - after a window read shorter than capacity, buffer[dataLength] is Ctrl-Z,
//    the end mark that stops the line scanner; it is never written to the file;
//  - cursor may pass dataLength (and briefly capacity) after a flush or a
//    shrink; every user re-establishes a window first;
//  - a flush that fails leaves the file no longer than it was before that
//    flush: what its write added past the known end is cut off again, and the
//    pending bytes stay in the buffer for a retry. Lines are handed over whole
//    (AppendLine), so every flush ends at the end of a line, and a failed
//    write never leaves part of a line at the end of the file;
//  - the end of the file is either known (endKnown) or not; no length value
//    stands for "unknown".
// Results are returned, never left for the caller to fetch: each operation
// answers the host's code (0 for success) together with what it produced.
#pragma once

#include <cstdint>
#include <cstring>

#include "file/line_copy.h"
#include "host/host_errors.h"

inline constexpr uint8_t kCtrlZ = 0x1A;
inline constexpr char kTabByte = 9;

// A window on the file. data points at the byte asked for and valid counts
// the file's bytes from there that the buffer holds: fewer than asked only
// where the file ends, and then the Ctrl-Z end mark follows the last of them.
// No window: data is null and error says why (0 when the buffer is missing or
// smaller than the request, so that no host call was made).
struct FileWindow {
    const char* data;
    uint32_t valid;
    ErrorCode error;
};

// A read or a write: the host's code and the bytes moved (a read at the end
// of the file moves fewer, or none, and answers 0).
struct Transfer {
    ErrorCode error;
    uint32_t done;
};

// The file's length on disk (pending bytes not counted); length means
// something only when error is 0.
struct FileLength {
    ErrorCode error;
    uint32_t length;
};

// What a test or an assertion may look at; nothing in the driver decides on it.
struct BufferShape {
    uint32_t windowStart;  // file offset of buffer byte 0
    uint32_t dataLength;   // valid bytes in the buffer from windowStart
    uint32_t cursor;       // current position inside the buffer
    uint32_t capacity;     // size of the buffer memory
    bool dirty;            // pending bytes not yet written
    bool buffered;         // buffered mode on
    bool ownsBuffer;       // memory allocated by SetBuffer itself
    bool stale;            // the buffer must be re-read before a read is served
};

// The line scanner's constants for a FILE's rules of the moment
// (textio/line_scanner.cpp makes and reads them): kept with the buffer, made
// again only when the end of record (SetLineEnd), the TAB value or the
// Ctrl-Z rule changed, not for every line.
struct LineScanKeys {
    char endKey[16];     // the end of record's first byte (a TAB without one) in every lane
    char zKey[16];       // a Ctrl-Z while it ends the data, else a TAB, in every lane
    int32_t tabSize;     // the TAB value they were made for
    uint32_t stopMask;   // a power-of-two TAB stop of up to 16, less one; 0 for any other
    uint32_t quickStopMask;  // stopMask where the quick scan may expand a TAB, else 0
    bool ctrlZEnds;      // the Ctrl-Z rule they were made for
    bool tabIsOnlyTab;   // a TAB cannot start the end of record
    bool stretch;        // every TAB takes a column at least and is a TAB alone
    bool made;           // false until made for the end of record in hand
};

class BufferedFile {
public:
    enum class Mode { kOn, kOff, kUnchanged };

    // Zeroes every field: unbuffered, no memory, no file, no line end.
    void Init();
    [[nodiscard]] ErrorCode Open(const char* name, int32_t mode);
    // Creates the file and closes it again at once.
    [[nodiscard]] ErrorCode Create(const char* name, int32_t attributes);
    // The close's own code (0 when no file was open).
    ErrorCode Close();
    // Close, then free the memory if it was allocated here; the close's code.
    ErrorCode Release();
    // Installs memory of size bytes and sets the mode (see the .cpp for the
    // cases). 0 when done; otherwise nothing changed (8: no memory; else the
    // failure of writing out pending bytes that would have been lost).
    [[nodiscard]] ErrorCode SetBuffer(Mode mode, char* memory, uint32_t size);
    // The end of record that AppendLine puts behind every line, and that the
    // line scanner reads lines up to: set at OPEN and by the option that
    // changes it. The bytes stay the caller's and must outlive their use here.
    void SetLineEnd(const char* bytes, uint32_t length) {
        lineEnd = bytes;
        lineEndLength = length;
        // The search key: a TAB, which stops a run anyway, without an end of record.
        std::memset(scanKeys.endKey, length != 0 ? bytes[0] : kTabByte, sizeof scanKeys.endKey);
        scanKeys.made = false;
    }
    const char* LineEnd() const { return lineEnd; }
    uint32_t LineEndLength() const { return lineEndLength; }
    LineScanKeys& ScanKeys() { return scanKeys; }

    // The bytes at position, length of them wanted (see FileWindow).
    [[nodiscard]] FileWindow Window(uint32_t position, uint32_t length);
    [[nodiscard]] Transfer Read(void* destination, uint32_t count);
    [[nodiscard]] Transfer Write(const void* source, uint32_t count);
    // One whole line at the position: count bytes and then the end of record,
    // as one unit. Buffered, both land in the buffer together (no flush falls
    // between them); unbuffered, they are put together in the buffer memory
    // and reach the file in one host write, so no reader and no kill ever
    // finds the line without its end. 0 when all of it was taken; a short
    // write answers 5.
    [[nodiscard]] ErrorCode AppendLine(const void* bytes, uint32_t count);
    [[nodiscard]] ErrorCode Seek(uint32_t position);
    [[nodiscard]] ErrorCode Flush();
    [[nodiscard]] ErrorCode Commit();
    [[nodiscard]] ErrorCode Truncate(uint32_t position);
    // 0 and length 0 without a file.
    [[nodiscard]] FileLength Length();
    [[nodiscard]] ErrorCode Lock(uint32_t offset, uint32_t length);
    [[nodiscard]] ErrorCode Unlock(uint32_t offset, uint32_t length);

    bool IsOpen() const { return handle != 0; }
    // False for a handle opened to write only (access 1): nothing can be read through it.
    bool MayRead() const { return (openMode & 0x03) != 0x01; }
    bool Buffered() const { return buffered; }
    bool HasPending() const { return dirty; }
    uint32_t Capacity() const { return capacity; }
    const char* Memory() const { return buffer; }
    BufferShape Shape() const {
        return {windowStart, dataLength, cursor, capacity, dirty, buffered, ownsBuffer, stale};
    }

private:
    // The parts of Window, Write and Seek that call the host or flush; the
    // inline parts below serve what the buffer in hand can serve.
    // The window's first byte (buffer, cursor 0), or null with lastError
    // saying why (0: no memory or too small a buffer); Window makes the
    // answer from it, so that the hit and the miss both answer in registers.
    [[nodiscard]] const char* WindowFromFile(uint32_t position, uint32_t length);
    [[nodiscard]] Transfer WriteThroughFlush(const void* source, uint32_t count);
    [[nodiscard]] ErrorCode AppendLineThroughFlush(const void* bytes, uint32_t count);
    [[nodiscard]] ErrorCode SeekOutside(uint32_t position);
    // After count bytes reached the file at position.
    void Wrote(uint32_t position, uint32_t count);
    // Cuts off what a failed write at position added past knownEnd.
    void CutBack(uint32_t position, uint32_t done);
    // Tells the host whether this object keeps its window (buffered).
    void TellHostHowItReads() const;
    // Tells the host whether each write from now on ends at a line's end.
    void TellHostLinesAreWhole(bool whole) const;

    uint32_t handle;       // host file handle; 0 = no file
    ErrorCode lastError;   // result of the last host primitive, or 5 after a short flush
    int32_t openMode;      // mode passed to Open
    uint32_t windowStart;  // file offset of buffer byte 0
    uint32_t dataLength;   // valid bytes in the buffer from windowStart
    uint32_t cursor;       // current position inside the buffer
    uint32_t capacity;     // size of the buffer memory
    char* buffer;          // the buffer memory, or null
    const char* lineEnd;   // the end of record (the file's block owns the bytes)
    uint32_t lineEndLength;
    LineScanKeys scanKeys; // the line scanner's, for lineEnd
    bool dirty : 1;        // buffer[0, dataLength) holds bytes not yet written
    bool buffered : 1;     // buffered mode on
    bool ownsBuffer : 1;   // memory allocated by SetBuffer itself
    bool stale : 1;        // the buffer must be re-read before a read is served
    bool endKnown : 1;     // knownEnd holds the file's length
    uint32_t knownEnd;     // the file's length as this object last saw or made it
    uint32_t hostPosition; // where the host's position stands after this object's last call
};

// The hot paths of reading and appending line by line, inline: a window hit
// is a bounds test and a pointer addition, a line that fits behind the cursor
// is two copies, a seek inside the window only moves the cursor.
// No sum may wrap: a window near the 4 GiB end must not turn into a hit.
inline FileWindow BufferedFile::Window(uint32_t position, uint32_t length) {
    // In 32 bits without a wrap: position - windowStart is taken only when
    // position is not before the window, and length is compared with what
    // the window holds from there.
    const uint32_t into = position - windowStart;
    if (buffered && !stale && windowStart <= position && into <= dataLength && length <= dataLength - into) {
        cursor = into;
        return {buffer + into, dataLength - into, kOk};
    }
    const char* read = WindowFromFile(position, length);
    if (read == nullptr) return {nullptr, 0, lastError};
    return {read, dataLength, kOk};
}

inline Transfer BufferedFile::Write(const void* source, uint32_t count) {
    if (buffered && count <= capacity && cursor <= capacity - count) {
        lastError = kOk;
        std::memcpy(buffer + cursor, source, count);
        dirty = true;
        cursor += count;
        if (dataLength < cursor) dataLength = cursor;
        return {kOk, count};
    }
    return WriteThroughFlush(source, count);
}

// The room behind the cursor is tested in 32 bits, a part at a time, so that
// no sum wraps (the cursor may briefly stand past the capacity).
[[gnu::always_inline]] inline ErrorCode BufferedFile::AppendLine(const void* bytes, uint32_t count) {
    if (buffered && cursor <= capacity && count <= capacity - cursor &&
        lineEndLength <= capacity - cursor - count) {
        lastError = kOk;
        CopyLineBytes(buffer + cursor, static_cast<const char*>(bytes), count);
        cursor += count;
        CopyLineEnd(buffer + cursor, lineEnd, lineEndLength);
        cursor += lineEndLength;
        dirty = true;
        if (dataLength < cursor) dataLength = cursor;
        return kOk;
    }
    return AppendLineThroughFlush(bytes, count);
}

// The end of the valid data counts as inside, so appends extend the pending
// bytes without a flush.
inline ErrorCode BufferedFile::Seek(uint32_t position) {
    if (buffered && windowStart <= position && position - windowStart <= dataLength) {
        cursor = position - windowStart;
        lastError = kOk;
        return kOk;
    }
    return SeekOutside(position);
}
