// asc's own look at the bytes of the file a command reads, by the descriptor
// that SourceFile gives: a regular file is read with pread; a pipe, FIFO or
// terminal is read through the runtime's window of what it brought
// (qk7run/streams.h), the same bytes that the driver reads.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

// fd is a source that streams (SourceFile::Prepare enters it; its Release
// takes it out), under the name the driver opens.
void MarkStreamed(int fd, const std::string& name);
void UnmarkStreamed(int fd);
bool IsStreamed(int fd);

// Why a command stops when a stream goes on where a FILE stops reading.
inline constexpr const char* kStreamTooLong = "the pipe goes on beyond 4 GiB, where a FILE stops reading";

// Up to count bytes at offset, like pread (EINTR retried): from a stream,
// whatever came, waiting only while nothing has; 0 at the end; -1 on failure.
ssize_t ReadSourceAt(int fd, void* memory, size_t count, uint64_t offset);
// The bytes the source holds: a file's size, what a stream brought so far
// (all of it once the stream ended). 0 when it cannot be told.
uint64_t SourceSize(int fd);
// The bytes the source holds in all: for a stream, read on to its end (the
// bytes on the way let go), for what a Ctrl-Z hid from the reader.
uint64_t WholeSourceSize(int fd);
// A stream has ended and brought no byte at offset or beyond (true for a file:
// a short read of a file is its end).
bool SourceEndsAt(int fd, uint64_t offset);
// Whether a byte lies at offset: for a stream, waits until one comes or the
// stream ends.
bool SourceHasByteAt(int fd, uint64_t offset);

// A stream's end of record, once the driver tells it, so that a line is read
// as soon as it is whole (no-op for a file).
void TellSourceLineEnd(int fd, std::string_view endOfRecord);
// Nothing before offset is read again.
void ReleaseSourceBefore(int fd, uint64_t offset);
// A read of the stream at offset would wait for its writer now (false for a
// file): the moment to hand on what the command made of the lines before.
bool SourceWouldWait(int fd, uint64_t offset);
