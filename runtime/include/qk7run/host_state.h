// The host's half of a file's state: what _drv_check_state refuses, what
// _drv_update_state keeps, and what Vex$activate_drv / Vex$deactivate_drv mean.
//
// The host knows a driver's operations by their numbers only (host/operations.h
// has them and what the check and the update need of each); it never sees a
// driver's own headers. The state it checks is bit 0 (open) of the block's
// stateFlags, which only the host sets and clears:
//
// _drv_check_state(block, key, operation, text, length) answers
//   37 (file not open)     for the operations that need an open file while
//                          bit 0 is clear: the reads NEXT GET GET_LENGTH REGET
//                          EOF BYTES, the writes ADD APPEND ADD_LENGTH
//                          APPEND_LENGTH PUT PUT_POINTER PUT_LENGTH, EMPTY, and
//                          LOCK LOCK_WAIT UNLOCK;
//   38 (already open)      for OPEN SHARE CREATE REMOVE RENAME while bit 0 is set;
//   0                      for everything else, among them SET SET_POINTER
//                          RESET POINTER POSITION FLUSH CLOSE, the property
//                          and SEND operations (the driver answers them in
//                          either state). A null block is never refused.
//
// _drv_update_state(block, key, operation, error, attachedNow), after every
// call that had a block:
//   - attachedNow 1: the declaration's key blocks and key table are stored in
//     the block (keyBlocks, keyCount, keyTable, keyTableCount) and the key
//     components point at the driver's field map entries;
//   - OPEN or SHARE that succeeded (error 0, or the silent success -1) sets
//     bit 0;
//   - CLOSE and CLOSE_DETACH clear bit 0 whatever their error, since a close
//     always closes, together with the host's per-open bits (stream, lock,
//     watch, hold), which describe an open file only.
//
// Vex$activate_drv / Vex$deactivate_drv: the driver tells the host that it
// serves (activate) or no longer keeps state for (deactivate) a FILE. The host
// notes the last word per FileBlock (DriverActive). Activation on a block that
// has the driver's state also stores the declaration's key arrays in it, so
// they are in place before the first operation's handler runs; deactivation
// points the key components at nothing again (the field map is gone).
// Vex$ThreadedFileOpen / Vex$ThreadedFileClose bind a FILE to the calling
// thread in a threaded host; this runtime's FILEs are not per-thread, so they
// are recorded and change nothing.
#pragma once

#include <cstdint>

#include "host/host_types.h"
#include "host/operations.h"

namespace qk7 {

// True for the operations that _drv_check_state refuses on a closed file.
bool NeedsOpenFile(int32_t operation);
// True for the operations that _drv_check_state refuses on an open file.
bool NeedsClosedFile(int32_t operation);

// The host's note for a FileBlock: true after Vex$activate_drv, false after
// Vex$deactivate_drv (and before either). Kept in the FileBlock's hostByte.
bool DriverActive(const FileBlock* file);

}  // namespace qk7
