// Write-behind for handles that deny every other opener and append.
//
// A handle opened for writing with deny-all (0x10) on a regular file is the
// only writer the file has, so appends at its end can wait in one block of
// kWriteBehindBlock bytes and reach the file in one write instead of one
// each. The promises of every other write stay:
//
//  - space first: before the first byte goes into a block, the block's
//    whole range is reserved on disk (fallocate, keeping the length; 1 MiB
//    at a time, or the block alone when that much is not free; the unused
//    rest is given back at close; after a kill, at the close of the next
//    writer that holds appends back). Where that fails (a full device, a quota, a file system without
//    it) nothing is deferred: the write goes through at once and answers as
//    any other. So only a device error can fail a deferred write, not a
//    full disk;
//  - whole lines only: the caller says whether each of its writes ends at the
//    end of a line (__OsWritesWholeLines; until told, they do not, and then
//    nothing is deferred). A block starts only at the end of the file, where
//    the last answered write ended, so a block always begins behind a whole
//    line (or where the file ended when it was opened);
//  - a failure is sticky: a deferred write that fails cuts the file back to
//    where the block began, and from then on every write, cut, commit and
//    close of the handle answers that failure, so nothing lands beyond the
//    gap and no later commit can make the lost lines look committed;
//  - nothing is hidden: a read, a cut, a commit, a close and any write that
//    does not continue the block write the block out first (and answer its
//    failure); the length and a seek from the end count the block's bytes;
//    a COPY of the file by name writes it out first as well.
//
// The block is in memory only: a process that exits with the handle open
// writes it out as its handle table goes (~OpenFile), but one killed before
// a flush, commit or close loses what it holds, and the file then ends where the last written
// block ended, behind a whole line. Windows reserves nothing
// (sys::Reserve), so there every write goes through.
#pragma once

#include <cstdint>
#include <memory>

namespace qk7::os {

struct OpenFile;

// 64 KiB, as the read-ahead block: 64 writes of the driver's 1 KiB buffer.
inline constexpr uint32_t kWriteBehindBlock = 64 * 1024;
// The space reserved at a time: 16 blocks. On ext4 a reservation of 64 KiB
// cost about as much as the block's write; one of 1 MiB costs the same once.
inline constexpr uint32_t kReservedAhead = 16 * kWriteBehindBlock;

struct WriteBehind {
    bool allowed = false;      // a regular file opened for writing, denying all others
    bool wholeLines = false;   // the caller's writes each end at the end of a line
    int32_t failure = 0;       // the host code of a failed deferred write: sticky
    bool identified = false;   // device and inode are set (when allowed at open)
    uint64_t device = 0;       // the file's identity, for a COPY by name
    uint64_t inode = 0;
    std::unique_ptr<char[]> block;  // allocated at the first deferred write
    uint64_t start = 0;        // file offset of block[0]
    uint32_t length = 0;       // bytes waiting in the block; 0: none
    uint64_t reservedEnd = 0;  // space is reserved up to here (0: none)
    uint64_t throughUntil = 0; // a reservation failed: appends before here go through
};

// The end of the file as the handle sees it: length on disk, or the block's end.
inline uint64_t EndWithDeferred(const WriteBehind& behind, uint64_t onDisk) {
    const uint64_t end = behind.start + behind.length;
    return behind.length != 0 && end > onDisk ? end : onDisk;
}

// The caller holds file.use in all of these.

// Takes count bytes at file.position into the block when they may wait:
// true when taken (the position is not moved here). False when they must go
// through, or when the block must be written out first (WriteOut) and this
// asked again.
[[nodiscard]] bool Defer(OpenFile& file, const void* memory, uint32_t count);

// Writes the block out. 0 when it reached the file (or held nothing);
// otherwise the file is cut back to where the block began and the failure
// is answered, now and by every later write, cut, commit and close.
[[nodiscard]] int32_t WriteOut(OpenFile& file);

// At close: writes the block out and gives back the space reserved past the
// file's end; answers the failure, if any (the descriptor stays open).
[[nodiscard]] int32_t FinishWriteBehind(OpenFile& file);

// Writes out the block of the handle, if any, that writes name's file from
// behind; its failure, or 0.
[[nodiscard]] int32_t WriteOutBlocksOf(const char* name);

}  // namespace qk7::os
