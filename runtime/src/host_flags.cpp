// The host's half of the hostFlags contract and the key-to-FILE link.
//
// When the runtime sets which hostFlags bit:
//   bit 0 (clear the error on success): only when the program asks for it with
//     qk7::ClearErrorOnSuccess. It is off by default because a snapshot restore
//     puts a saved error back and the successful statements it replays would
//     otherwise wipe it again.
//   bits 2 and 4 (record the last operation and the last record access): when
//     the program keeps state for snapshots (qk7::KeepSnapshotState).
//   bit 5 (release pendingPosition in the epilogue): never permanently; the
//     NEXT and PREVIOUS statements set it for their own call while the file
//     has a pending position (file_statements.cpp).
#include "detail.h"

namespace qk7 {
namespace {

void SetChoice(FileDeclaration& declaration, uint8_t choice, bool on) {
    FileBlock* block = declaration.block();
    if (on)
        block->hostByte = uint8_t(block->hostByte | choice);
    else
        block->hostByte = uint8_t(block->hostByte & ~choice);
    // An attached block follows at once; a later one at its first operation.
    if (block->driverState != nullptr) detail::ApplyHostFlags(reinterpret_cast<Drv_FCB*>(block->driverState));
}

}  // namespace

void KeepSnapshotState(FileDeclaration& declaration, bool on) {
    SetChoice(declaration, detail::kChoiceKeepSnapshot, on);
}

void ClearErrorOnSuccess(FileDeclaration& declaration, bool on) {
    SetChoice(declaration, detail::kChoiceClearError, on);
}

}  // namespace qk7
