/*
 * Captures the state of one FILE and later replays host statements until the FILE is back in it.
 * MakeSnapshot copies the driver block's fields and asks the host for a record position where it
 * has to. Restore works in a fixed order: error state, open or closed, stream and lock, last
 * record access, pending positioning, then the later watch and timed hold. The record's bytes go
 * through SaveRecord and RestoreRecord instead; Restore does not put them back. Position text is
 * pushed just before the statement that uses it and popped just after the one that yields it, so
 * those pairs must stay together.
 */
#include "snapshot/snapshot.h"

#include <cstring>
#include <new>

#include "host/operations.h"
#include "file/owned_bytes.h"
#include "remote/host_statements.h"

namespace {

// MakeSnapshot and Restore both branch on this test and must agree: Restore reads again from
// lastPosition for these codes, and needs accessPosition for any other nonzero code.
bool ReReadsRecord(int32_t code) { return code == op::kNext || code == op::kPrevious || code == op::kKeyRead; }

// Leaves position as the block's pending position, for the next NEXT to
// resume from; without memory for it, no pending position (never an older one).
void SetPending(AsciiFile& file, const DynStr& position) {
    (void)KeepPendingPosition(file, static_cast<const char*>(position), position.length());
}

void ReplayPositioning(StateSnapshot& s, AsciiFile* file) {
    switch (s.lastOpcode) {
        case op::kSet: Vex$FILE_SETf(s.fileBlock); break;
        case op::kSetKey: Vex$FILE_SETk(s.key); break;
        case op::kSetKeyFrom: Vex$FILE_SETkk(s.key, s.key); break;
        case op::kSetKeyArgument: Vex$FILE_SETfk(s.fileBlock, int32_t(s.setKeyArgument)); break;
        case op::kSetPointer: Vex$FILE_SETfl(s.fileBlock, s.pointerArgument); break;
        case op::kSetKeyPointer: Vex$FILE_SETkl(s.key, s.pointerArgument); break;
        case op::kSetKeyFromPointer: Vex$FILE_SETkkl(s.key, s.key, s.pointerArgument); break;
        case op::kReset: s.resetPosition.PushString(); Vex$FILE_RESETf(s.fileBlock); break;
        case op::kResetKey: s.resetPosition.PushString(); Vex$FILE_RESETk(s.key); break;
        // A read leaves no SET or RESET to repeat, so only the pending position is put back.
        case op::kNext:
        case op::kPrevious:
        case op::kKeyRead:
            if (file != nullptr) SetPending(*file, s.lastPosition);
            break;
        default: break;  // nothing was positioned
    }
}

}  // namespace

void StateSnapshot::FreeRecordCopy() {
    _free(recordCopy);
    recordCopy = nullptr;
}

bool StateSnapshot::SaveRecord() {
    const uint32_t length = fileBlock->recordLength;
    // A zero length still asks for one byte, because malloc(0) may return null, which would pass
    // for a lack of memory.
    recordCopy = static_cast<char*>(_malloc(length > 0 ? length : 1));
    if (recordCopy == nullptr) return false;
    if (fileBlock->recordBuffer != nullptr) std::memcpy(recordCopy, fileBlock->recordBuffer, length);
    return true;
}

ErrorCode StateSnapshot::RestoreRecord() {
    if (recordCopy != nullptr && fileBlock->recordBuffer != nullptr)
        std::memcpy(fileBlock->recordBuffer, recordCopy, fileBlock->recordLength);
    return kOk;
}

StateSnapshot::~StateSnapshot() { FreeRecordCopy(); }

ErrorCode StateSnapshot::Restore(AsciiFile* file) {
    ErrorCode result = kOk;
    // Comes before the block check, so the saved error state is back even when the call is
    // refused.
    savedError.restore();
    if (file == nullptr || fileBlock != file->fileBlock) return kErrBadDeclaration;

    const bool savedOpen = (stateFlags & kStateOpen) != 0;
    if (savedOpen != ((file->stateFlags & kStateOpen) != 0)) {
        // A FILE that was closed needs nothing after the CLOSE; the remaining steps apply to an
        // open one.
        if (!savedOpen) {
            Vex$FILE_CLOSE(fileBlock);
            return kOk;
        }
        Vex$FILE_OPEN(fileBlock, openMode);
        file = fileBlock->driverState;  // the open may have attached a new block
    }
    if ((stateFlags & kStateStream) != 0) Vex$FILE_STREAM(fileBlock);
    if ((stateFlags & kStateLocked) != 0) Vex$FILE_LOCKf(fileBlock);

    if (lastOpcode2 != 0) {
        if ((stateFlags & kStateWatch) != 0) Vex$FILE_WATCH(fileBlock);
        if ((stateFlags & kStateHold) != 0) Vex$FILE_HOLDf(fileBlock);
        if (ReReadsRecord(lastOpcode2)) {
            // RESET to the saved record, then one read; asking for the position afterwards shows
            // whether that read landed on the same record.
            ResetTo(fileBlock, key, lastPosition);
            if (lastOpcode2 == op::kPrevious)
                Vex$FILE_PREV(fileBlock);
            else
                Vex$FILE_NEXT(fileBlock);
            if (_Vex$ErrCodeVal() == 0) {
                AskPosition(fileBlock, key);
                DynStr reached;
                reached.PopString();
                if (!SamePosition(reached, lastPosition)) result = kErrRecordMoved;
            }
            lastOpcode = 0;  // the re-read replaces the positioning, now and in later restores
        } else {
            accessPosition.PushString();
            Vex$FILE_REGETf(fileBlock);
        }
    }

    // Takes driverState afresh, as the statements above may have changed it.
    ReplayPositioning(*this, fileBlock->driverState);

    // Issued last, so the re-read above runs without them; kStateWatch and kStateHold are the
    // flags that cover that read.
    if ((stateFlags & kStateWatchAfter) != 0) Vex$FILE_WATCH(fileBlock);
    if ((stateFlags & kStateHoldTimed) != 0) Vex$FILE_HOLDfi(fileBlock, int32_t(holdSeconds));
    return result;
}

StateSnapshot* MakeSnapshot(AsciiFile& file) {
    auto* s = new (std::nothrow) StateSnapshot();
    if (s == nullptr) return nullptr;
    s->fileBlock = file.fileBlock;
    s->openMode = file.openMode;
    s->stateFlags = file.stateFlags;
    s->lastOpcode = file.lastOpcode;
    s->lastOpError = file.lastOpError;
    s->holdSeconds = file.holdSeconds;
    s->setKeyArgument = file.setKeyArgument;
    s->pointerArgument = file.pointerArgument;
    if (file.positionArgument != nullptr) s->resetPosition.Append(file.positionArgument, file.positionArgumentLength);
    s->key = file.currentKey != nullptr ? file.currentKey->keyBlock : nullptr;
    s->lastOpcode2 = file.lastOpcode2;
    if (s->lastOpcode2 != 0 && !ReReadsRecord(s->lastOpcode2)) {
        Vex$FILE_POSITIONf(s->fileBlock);
        s->accessPosition.PopString();
    }
    if (s->lastOpcode == op::kNext || s->lastOpcode == op::kPrevious) {
        // The driver already holds this position; for a key read the host must be asked.
        if (file.savedPosition != nullptr) s->lastPosition.Append(file.savedPosition, file.savedPositionLength);
    } else if (s->lastOpcode == op::kKeyRead) {
        AskPosition(s->fileBlock, s->key);
        s->lastPosition.PopString();
    }
    // The destructor releases whatever was gathered. On success the caller owns the snapshot.
    if (!s->SaveRecord()) {
        delete s;
        return nullptr;
    }
    return s;
}
