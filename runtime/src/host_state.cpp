// The host's half of a file's state (the rules are in qk7run/host_state.h).
#include "qk7run/host_state.h"

#include <array>

#include "declaration_keys.h"
#include "detail.h"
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

namespace {

// What the state check asks of each operation code, looked up in one step
// since the driver asks on every call.
constexpr uint8_t kNeedsNothing = 0;
constexpr uint8_t kNeedsOpen = 1;
constexpr uint8_t kNeedsClosed = 2;
constexpr int32_t kHighestChecked = 0x7F;

constexpr auto kStateNeeds = [] {
    std::array<uint8_t, kHighestChecked + 1> needs{};
    using namespace hostop;
    for (int32_t code : {kNext, kGet, kGetLength, kReget, kEof, kBytes, kAdd, kAppend, kAddLength, kAppendLength,
                         kPut, kPutPointer, kPutLength, kEmpty, kLock, kLockWait, kUnlock})
        needs[size_t(code)] = kNeedsOpen;
    for (int32_t code : {kOpen, kShare, kCreate, kRemove, kRename}) needs[size_t(code)] = kNeedsClosed;
    return needs;
}();

uint8_t StateNeeds(int32_t operation) {
    return operation >= 0 && operation <= kHighestChecked ? kStateNeeds[size_t(operation)] : kNeedsNothing;
}

}  // namespace

bool NeedsOpenFile(int32_t operation) { return StateNeeds(operation) == kNeedsOpen; }

bool NeedsClosedFile(int32_t operation) { return StateNeeds(operation) == kNeedsClosed; }

bool DriverActive(const FileBlock* file) {
    return file != nullptr && (file->hostByte & kHostDriverActive) != 0;
}

}  // namespace qk7

extern "C" {

int32_t _drv_check_state(Drv_FCB* file, Drv_KCB* /*key*/, int32_t operation, const char* /*text*/,
                         int32_t /*length*/) {
    qk7::detail::Record("_drv_check_state");
    if (file == nullptr) return kOk;
    const uint8_t needs = qk7::StateNeeds(operation);
    if (needs == qk7::kNeedsNothing) return kOk;
    const bool open = (file->stateFlags & kStateOpen) != 0;
    if (!open && needs == qk7::kNeedsOpen) return kErrFileNotOpen;
    if (open && needs == qk7::kNeedsClosed) return kErrFileAlreadyOpen;
    return kOk;
}

void _drv_update_state(Drv_FCB* file, Drv_KCB* /*key*/, int32_t operation, int32_t error,
                       int32_t attachedNow) {
    qk7::detail::Record("_drv_update_state");
    if (file == nullptr) return;
    if (attachedNow == 1) qk7::detail::ProvideKeyArrays(file->fileBlock, file);
    qk7::detail::ApplyHostFlags(file, operation);
    using namespace qk7::hostop;
    const bool succeeded = error == kOk || error == kSilentSuccess;
    if ((operation == kOpen || operation == kShare) && succeeded) file->stateFlags |= kStateOpen;
    if (operation == kClose || operation == kCloseDetach) {
        file->stateFlags &= ~(kStateOpen | qk7::kPerOpenBits);
    }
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
