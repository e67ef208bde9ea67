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

namespace {

// What _drv_check_state refuses for file's state (kOk: nothing).
inline int32_t StateRefusal(const Drv_FCB& file, int32_t operation) {
    const uint32_t facts = op::FactsOf(operation);
    const bool open = (file.stateFlags & kStateOpen) != 0;
    if (__builtin_expect(!open && (facts & op::kNeedsOpenFile) != 0, 0)) return kErrFileNotOpen;
    if (__builtin_expect(open && (facts & op::kNeedsClosedFile) != 0, 0)) return kErrFileAlreadyOpen;
    return kOk;
}

// _drv_check_state with everything it may have to do.
[[gnu::noinline]] int32_t CheckStateFully(Drv_FCB* file, int32_t operation) {
    detail::Record("_drv_check_state");
    if (file == nullptr) return kOk;
    if (detail::TraceLogToKeep(*file)) detail::KeepTraceLog(file);  // so that the operation's own lines (29442) find the log open
    return StateRefusal(*file, operation);
}

// _drv_update_state with everything it may have to do.
[[gnu::noinline]] void UpdateStateFully(Drv_FCB* file, int32_t operation, int32_t error, int32_t attachedNow) {
    detail::Record("_drv_update_state");
    if (file == nullptr) return;
    if (attachedNow == 1) detail::ProvideKeyArrays(file->fileBlock, file);
    const uint32_t facts = op::FactsOf(operation);  // looked up once, for both uses
    if (detail::HostFlagsFollowChoices(*file)) detail::ApplyHostFlags(file, facts);
    const bool succeeded = error == kOk || error == kSilentSuccess;
    if ((facts & op::kOpensFile) != 0 && succeeded) file->stateFlags |= kStateOpen;
    if ((facts & op::kClosesFile) != 0) file->stateFlags &= ~(kStateOpen | kPerOpenBits);
}

}  // namespace
}  // namespace qk7

extern "C" {

// Both run on every operation. Each first asks, in one test, whether its call
// is the common one: no test watching the host calls, a FILE, and nothing of
// the FILE's that needs more than the check or the update (a trace log to
// keep; a FILE just attached, host flags that follow the FILE's choices, an
// operation that opens or closes). Any other call takes the full path, which
// does all of it in the documented order.

int32_t _drv_check_state(Drv_FCB* file, Drv_KCB* /*key*/, int32_t operation, const char* /*text*/,
                         int32_t /*length*/) {
    if (qk7::detail::Recording() || file == nullptr || qk7::detail::TraceLogToKeep(*file)) [[unlikely]]
        return qk7::CheckStateFully(file, operation);
    return qk7::StateRefusal(*file, operation);
}

void _drv_update_state(Drv_FCB* file, Drv_KCB* /*key*/, int32_t operation, int32_t error,
                       int32_t attachedNow) {
    constexpr uint32_t kChangesState = op::kOpensFile | op::kClosesFile;
    if (qk7::detail::Recording() || file == nullptr || attachedNow == 1 ||
        qk7::detail::HostFlagsFollowChoices(*file) || (op::FactsOf(operation) & kChangesState) != 0) [[unlikely]]
        qk7::UpdateStateFully(file, operation, error, attachedNow);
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
