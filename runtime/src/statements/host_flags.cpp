// The host's half of the hostFlags contract and the key-to-FILE link.
//
// When the runtime sets which hostFlags bit:
//   bit 0 (clear the error on success): only when the program asks for it with
//     qk7::ClearErrorOnSuccess. It is off by default because a snapshot restore
//     puts a saved error back and the successful statements it replays would
//     otherwise wipe it again.
//   bits 2 and 4 (record the last operation and the last record access): when
//     the program keeps state for snapshots (qk7::KeepSnapshotState), and then
//     only for the operations a restore replays. Bit 2 goes with the
//     operations that decide where the next read starts (OPEN, SHARE, CREATE,
//     CLOSE, the SET and RESET forms, NEXT, PREVIOUS, 0x31: kPositions in
//     host/operations.h), bit 4 with the reads of a record (NEXT, PREVIOUS,
//     0x31, GET, GET_LENGTH, REGET: kReadsRecord). Were
//     every operation recorded, a POINTER or a property read between a NEXT
//     and the snapshot would leave nothing to replay, and the restored file
//     would read on from wherever the program had gone since. A positioning
//     that reads nothing (OPEN, CLOSE, the SET and RESET forms) also sets the
//     last record access back to 0: no record has been read since, so a
//     restore replays that positioning instead of re-reading an older record.
//     The last record access is then a NEXT only together with the last
//     operation, or a GET or REGET after it (which a restore re-reads, leaving
//     the NEXT's record as the pending position).
//   bit 5 (release pendingPosition in the epilogue): never permanently; the
//     NEXT and PREVIOUS statements set it for their own call while the file
//     has a pending position (file_statements.cpp).
#include "core/detail.h"

namespace qk7 {
namespace {

constexpr uint32_t kChosenBits = kHostClearErrorOnSuccess | kHostRecordLastOp | kHostRecordLastOp2;

void SetChoice(FileDeclaration& declaration, uint8_t choice, bool on) {
    FileBlock* block = declaration.block();
    if (on)
        block->hostByte = uint8_t(block->hostByte | choice);
    else
        block->hostByte = uint8_t(block->hostByte & ~choice);
    // An attached block follows at once; a later one at its first operation.
    if (block->driverState != nullptr) detail::ApplyHostFlags(reinterpret_cast<Drv_FCB*>(block->driverState), 0);
}

}  // namespace

void KeepSnapshotState(FileDeclaration& declaration, bool on) {
    SetChoice(declaration, detail::kChoiceKeepSnapshot, on);
}

void ClearErrorOnSuccess(FileDeclaration& declaration, bool on) {
    SetChoice(declaration, detail::kChoiceClearError, on);
}

namespace detail {

namespace {

// hostFlags bits and the hostByte notes of the runtime having set them.
struct SetNote {
    uint32_t bit;
    uint8_t note;
};
constexpr SetNote kSetNotes[] = {{kHostClearErrorOnSuccess, kSetClearError},
                                 {kHostRecordLastOp, kSetRecordLastOp},
                                 {kHostRecordLastOp2, kSetRecordLastOp2}};
constexpr uint8_t kSetNoteBits = kSetClearError | kSetRecordLastOp | kSetRecordLastOp2;

}  // namespace

void ApplyHostFlags(Drv_FCB* file, uint32_t operationFacts) {
    if (file == nullptr || !HostFlagsFollowChoices(*file)) return;
    uint8_t& hostByte = file->fileBlock->hostByte;
    const uint8_t choice = hostByte;
    uint32_t mine = 0;  // the bits the runtime set last time
    for (const SetNote& n : kSetNotes)
        if ((hostByte & n.note) != 0) mine |= n.bit;
    // Set, but not by the runtime: the driver's, kept as it is.
    const uint32_t drivers = file->hostFlags & kChosenBits & ~mine;
    uint32_t wanted = 0;
    if ((choice & kChoiceClearError) != 0) wanted |= kHostClearErrorOnSuccess;
    if ((choice & kChoiceKeepSnapshot) != 0) {
        const bool reads = (operationFacts & op::kReadsRecord) != 0;
        if ((operationFacts & op::kPositions) != 0) {
            wanted |= kHostRecordLastOp;
            if (!reads) file->lastOpcode2 = 0;
        }
        if (reads) wanted |= kHostRecordLastOp2;
    }
    file->hostFlags = (file->hostFlags & ~mine) | wanted;
    // A bit the driver had set already stays the driver's when the runtime
    // no longer wants it.
    const uint32_t nowMine = wanted & ~drivers;
    hostByte = uint8_t(hostByte & ~kSetNoteBits);
    for (const SetNote& n : kSetNotes)
        if ((nowMine & n.bit) != 0) hostByte = uint8_t(hostByte | n.note);
}

}  // namespace detail
}  // namespace qk7
