// What the runtime's own files share among themselves (never seen by drivers).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/watch.h"
#include "host/operations.h"
#include "qk7run/runtime.h"

namespace qk7::detail {

// The value of key in section of the runtime's profile, for the runtime's own
// settings: not recorded in the call log, since no driver asked for it. False
// when the key is missing (on Windows also when its value is empty).
bool ReadProfileEntry(const char* section, const char* key, std::string* value);

// Starts one FILE statement on the calling thread: _Vex$ErrCodeVal answers 0
// until an error is posted, then that error.
void BeginStatement();

// The declaration that owns key among its key blocks (null for a KeyBlock
// made elsewhere), for the statements that name a FILE by one of its keys.
FileDeclaration* DeclarationOfKey(const KeyBlock* key);

// The hostFlags bits a FILE asks for (qk7::KeepSnapshotState,
// qk7::ClearErrorOnSuccess) are kept in its FileBlock's hostByte, the host's
// own byte (bit 0x01 there is the host state's driver-active note); a new
// FileBlock asks for none.
inline constexpr uint8_t kChoiceClearError = 0x02;    // hostFlags bit 0
inline constexpr uint8_t kChoiceKeepSnapshot = 0x04;  // hostFlags bits 2 and 4
// Which of the bits 0, 2 and 4 the runtime itself set last (kept in hostByte
// too), so that it changes only those and keeps a bit that the driver set.
inline constexpr uint8_t kSetClearError = 0x08;       // bit 0
inline constexpr uint8_t kSetRecordLastOp = 0x10;     // bit 2
inline constexpr uint8_t kSetRecordLastOp2 = 0x20;    // bit 4
// hostByte: the FILE's declaration keeps a trace log open (KeepTraceLog).
inline constexpr uint8_t kTraceLogKept = 0x40;
// hostByte: the FILE's declaration gives the trace log a name to show for it
// (FileSpec::traceName), so that only such FILEs look it up.
inline constexpr uint8_t kTraceNameGiven = 0x80;
// The name the trace log shows for the FILE of block instead of the one it
// opens; null when its declaration gives none.
const char* TraceNameOf(const FileBlock* block);
// Makes bits 0, 2 and 4 of file's hostFlags follow its FILE's choices for the
// operation now ending, given by its facts (bit 5 is left alone; 0: no operation). _drv_update_state
// calls it after every operation, before the driver's epilogue reads the bits,
// so they always describe the call being finished.
void ApplyHostFlags(Drv_FCB* file, uint32_t operationFacts);
// False for a FILE whose program chose no hostFlags bits and whose bits the
// runtime never set: ApplyHostFlags leaves such a FILE's flags as they are
// (the common case; callers on every operation test it inline first).
inline bool HostFlagsFollowChoices(const Drv_FCB& file) {
    constexpr uint8_t kChoicesAndNotes =
        kChoiceClearError | kChoiceKeepSnapshot | kSetClearError | kSetRecordLastOp | kSetRecordLastOp2;
    return file.fileBlock != nullptr && (file.fileBlock->hostByte & kChoicesAndNotes) != 0;
}

// The trace log that a declaration keeps open for its FILE
// (trace_log_handle.cpp): a handle of the runtime's, 0 when none, and the
// name it was opened with.
struct KeptTraceLog {
    uint32_t handle = 0;
    std::string name;
};
// The kept log of the declaration that made block; null for a FileBlock made
// elsewhere (declarations.cpp).
KeptTraceLog* KeptTraceLogOf(const FileBlock* block);
// Before and after each operation: while file traces, its block's
// traceHandle is the kept log (opened for appending when there is none);
// when it stops tracing, the kept log is closed.
void KeepTraceLog(Drv_FCB* file);
// False when KeepTraceLog has nothing to do for file: it does not trace and
// its declaration keeps no log (tested inline before every operation).
inline bool TraceLogToKeep(const Drv_FCB& file) {
    return file.traceOn != 0 || (file.fileBlock != nullptr && (file.fileBlock->hostByte & kTraceLogKept) != 0);
}
// Closes the kept log, if any (a declaration's end).
void ReleaseTraceLog(KeptTraceLog& kept);

}  // namespace qk7::detail
