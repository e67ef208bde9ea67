// The trace log that the host keeps open while a FILE traces.
//
// Opening and closing the log for every line made tracing slow, and lines
// written by a seek to the end followed by a write could land on top of each
// other when two processes trace into one log. So while a FILE traces, its
// declaration keeps the log open for appending (append_handle.h) and hands
// the handle to the driver's block as traceHandle, before the operation and
// after it: every trace line and every program line (property 29442) then
// goes to the end of the log in one system call.
//
// The handle is the declaration's: it outlives a detached block (the FILE's
// next block gets it again), and it is closed when the FILE stops tracing,
// when the log's name changes, or when the declaration ends. The driver
// closes it itself when a property gives the log a new name; the next
// operation then opens the new one. A FileBlock that no declaration made gets
// no kept log: its lines are appended by name, one open and write each.
#include "files/append_handle.h"
#include "core/detail.h"
#include "host/host_api.h"
#include "host/host_errors.h"

namespace qk7::detail {

namespace {

bool Traces(const Drv_FCB& file) {
    return file.traceOn != 0 && file.traceFileName != nullptr && file.traceFileName[0] != 0;
}

}  // namespace

void ReleaseTraceLog(KeptTraceLog& kept) {
    if (kept.handle != 0) os::CloseQuietly(kept.handle);
    kept.handle = 0;
    kept.name.clear();
}

void KeepTraceLog(Drv_FCB* file) {
    if (file == nullptr || file->fileBlock == nullptr) return;
    uint8_t& hostByte = file->fileBlock->hostByte;
    const bool traces = Traces(*file);
    // The common cases, decided from the block alone: tracing through a log
    // already handed over, or not tracing with nothing kept.
    if (traces && file->traceHandle != 0) return;
    if (!traces && (hostByte & kTraceLogKept) == 0) return;
    KeptTraceLog* kept = KeptTraceLogOf(file->fileBlock);
    if (kept == nullptr) return;
    if (!traces) {
        if (file->traceHandle == kept->handle) file->traceHandle = 0;
        ReleaseTraceLog(*kept);
        hostByte = uint8_t(hostByte & ~kTraceLogKept);
        return;
    }
    // Still open (handle numbers are never given again) and of this name:
    // hand it over again, as to a block attached anew.
    if (kept->handle != 0 && kept->name == file->traceFileName && os::FindHandle(kept->handle) != nullptr) {
        file->traceHandle = kept->handle;
        return;
    }
    ReleaseTraceLog(*kept);
    hostByte = uint8_t(hostByte & ~kTraceLogKept);
    uint32_t handle = 0;
    if (os::OpenForAppending(file->traceFileName, &handle) != kOk) return;  // lines go by name then
    kept->handle = handle;
    kept->name = file->traceFileName;
    hostByte = uint8_t(hostByte | kTraceLogKept);
    file->traceHandle = handle;
}

}  // namespace qk7::detail
