// The host's half of a file's state (the rules are in qk7run/host_state.h).
#include "qk7run/host_state.h"

#include "statements/declaration_keys.h"
#include "core/detail.h"
#include "host/host_api.h"
#include "host/host_errors.h"

namespace qk7 {
namespace {

// FileBlock.hostByte bit: the driver's last word was Vex$activate_drv.
constexpr uint8_t kHostDriverActive = 0x01;

// The host's bits that describe an open file and end with it.
constexpr uint32_t kPerOpenBits =
    kStateStream | kStateLocked | kStateWatchAfter | kStateWatch | kStateHoldTimed | kStateHold;

Drv_FCB* BlockOf(FileBlock* file) {
    // The driver's block starts with the host's Drv_FCB layout.
    return file != nullptr ? reinterpret_cast<Drv_FCB*>(file->driverState) : nullptr;
}

}  // namespace

bool NeedsOpenFile(int32_t operation) { return op::HasFact(operation, op::kNeedsOpenFile); }

bool NeedsClosedFile(int32_t operation) { return op::HasFact(operation, op::kNeedsClosedFile); }

bool DriverActive(const FileBlock* file) {
    return file != nullptr && (file->hostByte & kHostDriverActive) != 0;
}

}  // namespace qk7

extern "C" {

int32_t _drv_check_state(Drv_FCB* file, Drv_KCB* /*key*/, int32_t operation, const char* /*text*/,
                         int32_t /*length*/) {
    qk7::detail::Record("_drv_check_state");
    if (file == nullptr) return kOk;
    if (qk7::detail::TraceLogToKeep(*file)) qk7::detail::KeepTraceLog(file);  // so that the operation's own lines (29442) find the log open
    const uint32_t facts = op::FactsOf(operation);
    const bool open = (file->stateFlags & kStateOpen) != 0;
    if (!open && (facts & op::kNeedsOpenFile) != 0) return kErrFileNotOpen;
    if (open && (facts & op::kNeedsClosedFile) != 0) return kErrFileAlreadyOpen;
    return kOk;
}

void _drv_update_state(Drv_FCB* file, Drv_KCB* /*key*/, int32_t operation, int32_t error,
                       int32_t attachedNow) {
    qk7::detail::Record("_drv_update_state");
    if (file == nullptr) return;
    if (attachedNow == 1) qk7::detail::ProvideKeyArrays(file->fileBlock, file);
    const uint32_t facts = op::FactsOf(operation);
    if (qk7::detail::HostFlagsFollowChoices(*file)) qk7::detail::ApplyHostFlags(file, facts);
    const bool succeeded = error == kOk || error == kSilentSuccess;
    if ((facts & op::kOpensFile) != 0 && succeeded) file->stateFlags |= kStateOpen;
    if ((facts & op::kClosesFile) != 0) file->stateFlags &= ~(kStateOpen | qk7::kPerOpenBits);
}

void Vex$activate_drv(FileBlock* file, int32_t /*mode*/, int32_t, int32_t, int32_t, int32_t, int32_t) {
    qk7::detail::Record("Vex$activate_drv");
    if (file == nullptr) return;
    file->hostByte |= qk7::kHostDriverActive;
    if (Drv_FCB* block = qk7::BlockOf(file)) qk7::detail::ProvideKeyArrays(file, block);
}

void Vex$deactivate_drv(FileBlock* file) {
    qk7::detail::Record("Vex$deactivate_drv");
    if (file == nullptr) return;
    file->hostByte &= uint8_t(~qk7::kHostDriverActive);
    qk7::detail::ForgetKeyFields(file);
}

void Vex$ThreadedFileOpen(FileBlock* /*file*/) { qk7::detail::Record("Vex$ThreadedFileOpen"); }

void Vex$ThreadedFileClose(FileBlock* /*file*/) { qk7::detail::Record("Vex$ThreadedFileClose"); }

}  // extern "C"
