// The snapshot operations: a host that keeps a FILE's state asks for a
// snapshot, later restores the FILE to it, and discards it.
#include "handlers/handlers.h"
#include "snapshot/snapshot.h"

ErrorCode OpSnapshotState(Call& call) {
    call.returnValue = uint32_t(reinterpret_cast<uintptr_t>(MakeSnapshot(*call.file)));
    return kOk;
}

ErrorCode OpRestoreSnapshot(Call& call) {
    auto* snapshot = reinterpret_cast<StateSnapshot*>(uintptr_t(call.Argument(0)));
    if (snapshot == nullptr) return kErrNoSnapshot;
    return snapshot->Restore(call.file);
}

// Also runs after a failed prologue (no file then): it needs none.
ErrorCode OpDiscardSnapshot(Call& call) {
    delete reinterpret_cast<StateSnapshot*>(uintptr_t(call.Argument(0)));
    return kOk;
}
