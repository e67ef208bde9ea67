// Pipes, FIFOs and terminals as files for the driver, read and written as
// their bytes come.
//
// The driver reads a file by name at offsets and asks for its length; a pipe
// has neither. A host that hands the driver a pipe enters its descriptor
// here under a name, and the runtime's OPEN of that name gives a handle of
// its own kind (files/streams.h): a source handle reads from a window of
// what the pipe brought so far and waits for more at its end; a target
// handle passes its bytes on to the pipe as they are written. The driver
// sees ordinary handles.
#pragma once

#include <cstdint>

namespace qk7 {

// Enters fd, a descriptor open for reading (a source) or for writing (a
// target), under name; the runtime owns fd from now on and closes it in
// ForgetStream. False when the name is taken.
[[nodiscard]] bool AddStreamSource(const char* name, int fd);
[[nodiscard]] bool AddStreamTarget(const char* name, int fd);
// Takes name out (handles still open on it keep it until they close) and
// closes its descriptor once the last of them is gone. A target's bytes
// still held are passed on first.
void ForgetStream(const char* name);
// Whether name is a stream entered here.
bool IsStream(const char* name);

// The end of record of the lines that pass. A source's handles answer a read
// that the bytes come short of as soon as a whole line of them is there (the
// bytes up to the last end of record that arrived), so a line reaches its
// reader without waiting for the bytes behind it; before this is told, a
// read waits for all its bytes or the pipe's end. A target holds back the
// last length bytes written, which the driver may still write anew (an end
// of record overwritten by the rest of a long line, or cut off behind a last
// line without one).
void SetStreamLineEnd(const char* name, const char* bytes, uint32_t length);

// A source's bytes at offset, for the host's own look at them: up to count
// of them, whatever arrived, waiting only while none has; 0 at the pipe's
// end; -1 (errno set) when the pipe failed or the bytes were released.
int64_t ReadStream(const char* name, void* memory, uint32_t count, uint64_t offset);
// What a source brought so far, and whether it has ended (a failed read
// ends it too).
void StreamReceived(const char* name, uint64_t* received, bool* ended);
// The bytes before offset are needed no more; the window may let them go.
void ReleaseStreamBefore(const char* name, uint64_t offset);
// Whether a read of a source at offset would wait for the pipe now: no
// whole line lies there, and the pipe has nothing more to give at once.
bool StreamWouldWait(const char* name, uint64_t offset);

}  // namespace qk7
