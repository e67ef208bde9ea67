// Read-ahead for handles that deny other writers.
//
// A handle opened for reading with a share code that denies writing
// (deny-write, deny-all) serves small reads from one block of kReadAheadBlock
// bytes, read with a single pread. While such a handle is open no other handle
// of any process using this runtime can be opened for writing the file (the
// share scheme of file_locks.cpp refuses it), so the only writer left is the
// handle itself: its own writes and cuts drop the block before they touch the
// file. The block therefore always equals the file's bytes at its range. A
// fill that read nothing marks the file's end; a short fill does not, since a
// transfer can be cut short for other reasons than the end.
//
// A writer whose descriptor can only write (the file grants its user no
// reading) announces itself as well (file_locks.cpp), so this holds for it too.
//
// A program outside that scheme (an editor, a shell redirection, a log
// rotation) can still write or cut the file on Linux, where share modes bind
// only those who ask. So on Linux a handle reads ahead only when its caller
// keeps a window of its own anyway (__OsWindowKept): a buffered FILE, which
// does not see such a change inside its window either. A caller that asks
// the file at every read, to see what others wrote, gets a pread each time.
// Windows enforces share modes on every opener: there no one can write the
// file while the handle denies writing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>

namespace qk7::os {

// 64 KiB: measured best here for 1 KiB windows; larger blocks gained nothing.
inline constexpr uint32_t kReadAheadBlock = 64 * 1024;

#if defined(_WIN32)
inline constexpr bool kEveryWriterIsDenied = true;
#else
inline constexpr bool kEveryWriterIsDenied = false;
#endif

struct ReadAhead {
    bool enabled = false;          // the handle reads and denies writing
    bool callerKeepsWindow = kEveryWriterIsDenied;  // reading ahead misses nothing the caller would see
    std::unique_ptr<char[]> block; // allocated at the first small read
    uint64_t start = 0;            // file offset of block[0]
    uint32_t length = 0;           // valid bytes in block; 0 = holds nothing
    bool reachedEnd = false;       // the fill read nothing: the file ends at start
};

// Reads count bytes at offset into memory: from the block when it holds them
// (no system call), else with one pread that refills the block (or, for a
// request of a block or more, reads straight into memory). Like pread:
// bytes read, fewer only at the end of the file, or -1 with errno set.
ssize_t ReadAt(ReadAhead& ahead, int fd, void* memory, uint32_t count, uint64_t offset);

// Drops what the block holds; called before the handle changes the file.
inline void Forget(ReadAhead& ahead) {
    ahead.length = 0;
    ahead.reachedEnd = false;
}

}  // namespace qk7::os
