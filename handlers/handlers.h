// Every operation handler: what one row of the operation table runs.
//
// A handler takes the call, works on the FILE's block through the plain
// functions of the layers below, and answers an error code; the frame pops
// and releases the strings, pushes the result text and posts the error. The
// Remote* handlers serve a remote FILE: the table's remote column names them,
// so no handler asks whether its FILE is remote.
#pragma once

#include "call/call.h"

// builtin_operations.cpp: the operations the dispatcher answers by itself.
ErrorCode OpName(Call& call);          // NAME: the name in use, or the FILE's own
ErrorCode OpClear(Call& call);         // CLEAR: the host clears the record
ErrorCode OpKeyNumber(Call& call);     // KEY_NUMBER: 1-based place of the current key
ErrorCode OpEntryAddress(Call& call);  // ENTRY_ADDRESS: the address of ASCII
ErrorCode OpSucceed(Call& call);       // codes that only answer success
ErrorCode OpAnswerZero(Call& call);    // codes that only answer 0

// file_handlers.cpp: the whole-file operations.
ErrorCode OpOpen(Call& call);  // OPEN and SHARE
ErrorCode OpCreate(Call& call);
ErrorCode OpClose(Call& call);
ErrorCode OpCloseDetach(Call& call);
ErrorCode OpFlush(Call& call);
ErrorCode OpEmpty(Call& call);
ErrorCode OpRemove(Call& call);
ErrorCode OpCopy(Call& call);
ErrorCode OpRename(Call& call);
ErrorCode RemoteOpen(Call& call);
ErrorCode RemoteCreate(Call& call);
ErrorCode RemoteClose(Call& call);
ErrorCode RemoteCloseDetach(Call& call);

// read_handlers.cpp: positioning, NEXT, reads by pointer and position, EOF
// and the answers about the current record.
ErrorCode OpSet(Call& call);
ErrorCode OpSetPointer(Call& call);
ErrorCode OpReset(Call& call);
ErrorCode OpNext(Call& call);
ErrorCode OpGet(Call& call);
ErrorCode OpGetLength(Call& call);
ErrorCode OpReget(Call& call);
ErrorCode OpEof(Call& call);
ErrorCode OpPointer(Call& call);
ErrorCode OpPosition(Call& call);
ErrorCode OpBytes(Call& call);
ErrorCode RemoteSet(Call& call);
ErrorCode RemoteReset(Call& call);

// write_handlers.cpp: writing records and the region lock.
ErrorCode OpAdd(Call& call);        // ADD and APPEND
ErrorCode OpAddLength(Call& call);  // ADD_LENGTH and APPEND_LENGTH
ErrorCode OpPut(Call& call);
ErrorCode OpPutPointer(Call& call);
ErrorCode OpPutLength(Call& call);
ErrorCode OpLock(Call& call);
ErrorCode OpLockWait(Call& call);
ErrorCode OpUnlock(Call& call);

// send.cpp: SEND, "REGISTER" or one option of the option language.
ErrorCode OpSend(Call& call);
ErrorCode RemoteSend(Call& call);

// property_handlers.cpp. GETPROP: text1 the number, entry 1 the index.
// SETPROP: text1 the value, text2 the number, entry 1 the index. The key
// forms take call.callKey and entry 1 as the component number. The frame
// pushes call.resultText/resultLength afterwards.
[[nodiscard]] ErrorCode OpGetProp(Call& call);
[[nodiscard]] ErrorCode OpSetProp(Call& call);
[[nodiscard]] ErrorCode OpGetPropKey(Call& call);
[[nodiscard]] ErrorCode OpSetPropKey(Call& call);
[[nodiscard]] ErrorCode RemoteSetProp(Call& call);

// snapshot_handlers.cpp: state snapshots for the host.
ErrorCode OpSnapshotState(Call& call);
ErrorCode OpRestoreSnapshot(Call& call);
ErrorCode OpDiscardSnapshot(Call& call);
