// The handles of pipes, FIFOs and terminals that a host entered by name
// (qk7run/streams.h), for the primitives (file_io.cpp, file_open.cpp).
//
// A source keeps a window of the bytes that came: from the first that the
// host still needs (ReleaseStreamBefore) to the last that the pipe brought.
// A read that the window holds is served from it; a read beyond it waits
// for the pipe, unless a whole line lies at its offset (the host told the
// end of record), which is then answered alone: the driver takes a read
// shorter than it asked for as the end of the data there, and a whole line
// is all it reads of such a window before it reads anew at the next line.
// Until the pipe ends its length is 4 GiB - 2, the longest file the driver
// reads (what came + 1 once more came than that), so that a reader never
// finds the end of the data, nor the end of a line, before the pipe says
// so: the driver takes a line that runs to the length it was told as whole,
// and its read of the line may have waited for bytes that came after it
// asked the length. Once the pipe ended, the length is what came.
//
// A target takes writes at its end, or over the bytes it still holds back
// (the last end of record), and passes the bytes before them on once 64 KiB
// wait, and all of them at a commit (FLUSH) and at the close. It remembers
// the last bytes it passed on, so that a buffered writer may write them
// again as they were (its window starts before them); a write that would
// change them fails (ESPIPE).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>

namespace qk7::os {

struct Stream;

// The stream entered under name, or null.
std::shared_ptr<Stream> FindStream(const char* name);
bool IsSource(const Stream& stream);

// Like pread and pwrite: bytes moved, or -1 with errno set.
ssize_t ReadStreamAt(Stream& stream, void* memory, uint32_t count, uint64_t offset);
ssize_t WriteStreamAt(Stream& stream, const void* memory, uint32_t count, uint64_t offset);
// 0 and the length, or an errno value.
int StreamLength(Stream& stream, uint64_t* length);
// Cuts a target's bytes at offset (within what it holds back); an errno
// value, or 0.
int CutStream(Stream& stream, uint64_t offset);
// Passes on everything a target holds; an errno value of the failed write,
// or 0.
int PassOn(Stream& stream);

}  // namespace qk7::os
