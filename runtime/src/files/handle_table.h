// The process's table of open file handles.
//
// A handle is a 32-bit number, never 0, handed out in increasing order (a
// closed handle's number is not given again until the counter wraps), so a
// stale handle answers "invalid handle" instead of reaching another file.
// Finding a handle is the first step of every primitive, so it takes no
// process-wide lock: a handle lives in the slot its low bits name, guarded
// by that slot's own short spin; only handles whose slot was taken when they
// were opened (more than the slots open at once) wait for the table's lock.
// Each handle owns its descriptor and its own position: the primitives read
// and write with pread/pwrite at that position, so seeking costs no system
// call and handles of one file never disturb each other's position.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#if defined(_WIN32)
#include <utility>
#include <vector>
#endif

#include "files/read_ahead.h"
#include "files/streams.h"
#include "files/write_behind.h"

namespace qk7::os {

struct OpenFile {
    int fd = -1;
    bool mayRead = false;      // the handle was opened for reading
    bool mayWrite = false;     // the handle was opened for writing
    bool fdReadable = false;   // the descriptor can take shared (read) locks
    bool fdWritable = false;   // the descriptor can take exclusive (write) locks
    bool special = false;      // a pipe, FIFO, socket or device: nothing there to commit
    bool appends = false;      // every write goes to the end of the file, in one call (a trace log)
    uint64_t position = 0;     // at most 0xFFFFFFFF: the primitives keep it so
    ReadAhead ahead;           // enabled for a regular file read by a handle that denies writing
    // A pipe, FIFO or terminal that the host entered by name (streams.h):
    // every read, write and length goes to it; fd stays -1.
    std::shared_ptr<Stream> stream;
    WriteBehind behind;        // allowed for a regular file written by a handle that denies all
#if defined(_WIN32)
    // The region locks this handle holds (offset, length), so that locking a
    // held range again succeeds, as with POSIX locks (win32/file_locks.cpp).
    mutable std::vector<std::pair<uint32_t, uint32_t>> heldRanges;  // guarded by use
    // The full name the handle was opened by, so that the process's own look
    // at a file it holds can go through this handle (held_reads.cpp).
    std::string fullName;
#endif
    // Held for the whole of each call on the handle, so that the position is
    // updated by one call at a time and the descriptor stays open until the
    // call ends even when another thread closes the handle meanwhile.
    std::mutex use;

    OpenFile() = default;
    // A handle still open when the process ends (exit, or the table let go
    // of it otherwise) writes out what its write-behind block holds, as stdio
    // writes its buffers at exit; nobody is left to be told of a failure.
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};

// Enters file into the table; answers its new handle.
uint32_t AddHandle(std::shared_ptr<OpenFile> file);
// The file of handle, or null when the handle is not open.
std::shared_ptr<OpenFile> FindHandle(uint32_t handle);
// Takes handle out of the table; answers its file, or null when not open.
std::shared_ptr<OpenFile> RemoveHandle(uint32_t handle);
// The first open file (by handle number) that matches, or null. matches
// runs under the table's lock: it may read only what never changes while
// the handle is open, never take the handle's lock.
std::shared_ptr<OpenFile> FindFile(const std::function<bool(const OpenFile&)>& matches);

}  // namespace qk7::os
