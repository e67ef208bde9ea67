// The frame around every operation.
//
// ASCII turns one host call into one handler call and wraps every handler in
// the same frame, in a fixed order: strings popped, remote lookup, attach,
// key argument, re-synchronisation, state check, name refresh, handler;
// then trace, strings released, host update, string result, block
// bookkeeping, error posting. Every path through the prologue reaches the
// epilogue, so a failed call is traced, updated and posted like any other,
// and an operation that owes a text pushes exactly one.
#include <cstring>

#include "driver/operation_table.h"
#include "call/registration.h"
#include "driver/trace_settings.h"
#include "file/file_state.h"
#include "file/owned_bytes.h"
#include "host/host_api.h"
#include "remote/host_statements.h"
#include "remote/registry.h"
#include "textio/record_read.h"

namespace {

// True while this thread re-establishes a pending position: the host's
// statements issued for it come back into ASCII and must not start another
// re-synchronisation of their own (that would recurse without end).
thread_local bool resynchronising = false;

struct Frame {
    Call call{};
    const Operation* row = nullptr;
    uint32_t traits = 0;  // the row's, read once: none for a code without a row
    ErrorCode error = kOk;
    uint32_t startTick = 0;

    bool Has(uint32_t trait) const { return (traits & trait) != 0; }
};

// Replaces a block text from the FileBlock's descriptor unless a property
// write has taken it over (bit) or the FILE gives no text.
void RefreshText(char*& text, uint32_t setByProperty, uint32_t bit, const char* source, int32_t length) {
    if ((setByProperty & bit) != 0 || length == 0) return;
    _free(text);
    text = _drv_MakeCSTRING(source, length);
}

// While the file is closed, a program may change the FILE's name, owner and
// driver string between operations; the block takes them over here.
void RefreshNames(AsciiFile& file) {
    if ((file.stateFlags & kStateOpen) != 0 || file.fileBlock == nullptr) return;
    const FileBlock& block = *file.fileBlock;
    RefreshText(file.fileName, file.setByProperty, 0x1, block.nameText, block.nameLength);
    RefreshText(file.ownerName, file.setByProperty, 0x2, block.ownerText, block.ownerLength);
    RefreshText(file.driverString, file.setByProperty, 0x4, block.driverStringText, block.driverStringLength);
}

// Puts the file back at the record a snapshot restore left as the pending
// position, through the host's own statements, so that the operation itself
// continues the sequence after that record (or after the one that took its
// place). The nested statements run this same frame; they may release
// pendingPosition, so everything here works on its own copy.
void Resynchronise(Call& call, bool forward) {
    AsciiFile& file = *call.file;
    DynStr pending(file.pendingPosition, int32_t(file.pendingPositionLength));
    // The key current when the re-synchronisation began; the nested RESET clears currentKey.
    KeyBlock* key = file.currentKey != nullptr ? file.currentKey->keyBlock : nullptr;
    resynchronising = true;
    ResetTo(call.fileBlock, key, pending);
    if (forward)
        Vex$FILE_NEXT(call.fileBlock);
    else
        Vex$FILE_PREV(call.fileBlock);
    if (_Vex$ErrCodeVal() != 0) {
        ResetTo(call.fileBlock, key, pending);
    } else {
        AskPosition(call.fileBlock, key);
        DynStr reached;
        reached.PopString();
        if (!SamePosition(reached, pending)) ResetTo(call.fileBlock, key, reached);
    }
    resynchronising = false;
}

// Answers true when the operation's handler is to run.
bool RunPrologue(Frame& frame) {
    Call& call = frame.call;
    FileBlock* fileBlock = call.fileBlock;
    call.file = fileBlock->driverState;  // ASCII has called Vex$ThreadedFileOpen

    // A block marked by error 47 is closed and detached before anything else.
    if (call.file != nullptr && call.file->mustClose != 0 && !frame.Has(kDetaches)) {
        const uint32_t closeArguments[1] = {0};
        (void)ASCII(op::kCloseDetach, fileBlock, closeArguments);  // its error is taken next
        frame.error = Vex$ERRCODE();
        call.file = nullptr;
    }

    if (frame.Has(kPopsText1)) Vex$PopTemp(&call.text1);
    if (frame.Has(kPopsText2)) Vex$PopTemp(&call.text2);

    if ((fileBlock->driverFlags & kFileRemote) != 0) {
        frame.error = LookupRemote(fileBlock, &call.remoteHandle);
        if (frame.error != kOk) return false;
        call.remote = true;
    }

    if (call.file == nullptr && !frame.Has(kClosesFile)) {
        call.attachedNow = true;
        frame.error = AttachState(fileBlock, &Asc$DrvReg);
        call.file = fileBlock->driverState;
        if (frame.error != kOk) {
            if (call.file != nullptr) (void)DetachState(fileBlock);  // always answers 0
            call.file = nullptr;
            return false;
        }
        ReadTraceSettings(*call.file);
    }

    // Timed from here, so the attach and the reading of the settings are not counted.
    if (call.file != nullptr && call.file->traceOn != 0) frame.startTick = _clock();

    if (frame.Has(kTakesKey)) {
        const auto* key = call.arguments != nullptr
                              ? reinterpret_cast<const KeyBlock*>(uintptr_t(call.arguments[0]))
                              : nullptr;
        call.callKey = key != nullptr ? key->keyControl : nullptr;
        if (call.arguments != nullptr) ++call.arguments;
    }

    if (call.file == nullptr) return true;  // CLOSE or CLOSE_DETACH of a detached FILE

    if (frame.Has(kResyncs) && call.file->pendingPosition != nullptr && !resynchronising) {
        Resynchronise(call, frame.Has(kResyncsForward));
        call.file = fileBlock->driverState;
        if (call.file == nullptr) return true;
    }

    frame.error = _drv_check_state(call.file, call.callKey, call.operation, call.text1.text, call.text1.length);
    if (frame.error != kOk) return false;

    if (frame.Has(kRefreshesName)) RefreshNames(*call.file);
    return true;
}

void RunHandler(Frame& frame) {
    Call& call = frame.call;
    call.prologueError = frame.error;
    OperationHandler handler = frame.row != nullptr ? frame.row->handler : nullptr;
    if (call.remote && frame.row != nullptr && frame.row->remote.way != RemoteWay::kServedLocally)
        handler = frame.row->remote.handler;  // null when refused
    frame.error = handler != nullptr ? handler(call) : kErrNotSupported;
    // A handler may have detached the block (SEND "REGISTER") or replaced it
    // (a restore that reopened the file).
    call.file = call.fileBlock->driverState;
}

// Records the position of the record just read, for a host that keeps state
// for snapshots. Without memory for it the block keeps no position at all
// (a snapshot then has none to replay), never an older one.
void SavePosition(Call& call) {
    AsciiFile& file = *call.file;
    const char* text = nullptr;
    int32_t length = 0;
    if (CurrentPosition(file, &text, &length) != kOk || text == nullptr) return;
    call.SetResult(text, length);
    (void)KeepSavedPosition(file, text, uint32_t(length));
}

// What the host's flags ask for, for a FILE that asks for any of them: each
// is read afresh, as a host call before it may have changed the flags. Out
// of line: the common FILE asks for none, and the frame's path for it stays
// short.
[[gnu::noinline]] void FollowHostChoices(Call& call, uint32_t traits, ErrorCode error) {
    AsciiFile* file = call.file;
    const int32_t operation = call.operation;
    if (error == kOk && (file->hostFlags & kHostClearErrorOnSuccess) != 0) Vex$clearerror();
    if ((file->hostFlags & kHostRecordLastOp) != 0) {
        file->lastOpcode = operation;
        file->lastOpError = error;
        // Only a read that found a record moves the saved position: a failed
        // one (the end of the data) read nothing, and saving its "no record"
        // position would make a restore start the file over from its first
        // record instead of leaving it at the end.
        if ((traits & kSavesPosition) != 0 && error == kOk) SavePosition(call);
    }
    if ((file->hostFlags & kHostRecordLastOp2) != 0) file->lastOpcode2 = operation;
    if ((file->hostFlags & kHostDiscardPending) != 0) DropPendingPosition(*file);
}

// What the epilogue does for the FILE after the host's update: its last
// error, and what the host's flags ask for.
inline void FollowHostFlags(Call& call, uint32_t traits, ErrorCode error) {
    AsciiFile* file = call.file;
    file->lastError = error == kSilentSuccess ? kOk : error;
    if (error == kErrBadDeclaration) file->mustClose = 1;
    // One test for the common FILE that asks for none of them.
    constexpr uint32_t kAnyAsked = kHostClearErrorOnSuccess | kHostRecordLastOp | kHostRecordLastOp2 | kHostDiscardPending;
    if ((file->hostFlags & kAnyAsked) != 0) [[unlikely]] FollowHostChoices(call, traits, error);
}

uint32_t RunEpilogue(Frame& frame) {
    Call& call = frame.call;
    AsciiFile* file = call.file;
    const int32_t operation = call.operation;
    const ErrorCode error = frame.error;

    if (file != nullptr && file->traceOn != 0 && (call.fileBlock->driverFlags & kFileNoTrace) == 0) {
        if (frame.startTick == 0) frame.startTick = _clock();
        _drv_TraceOp(file, call.callKey, "ASCII", operation, error, _clock() - frame.startTick);
    }

    if (call.text1.text != nullptr) Vex$freestr(&call.text1);
    if (call.text2.text != nullptr) Vex$freestr(&call.text2);

    if (file != nullptr) _drv_update_state(file, call.callKey, operation, error, call.attachedNow ? 1 : 0);

    if (frame.Has(kOwesText)) {
        if (file != nullptr)
            Vex$PushString(call.resultText != nullptr ? call.resultText : "", call.resultText ? call.resultLength : 0);
        else
            Vex$PushString("", 0);
    }

    if (file != nullptr) {
        FollowHostFlags(call, frame.traits, error);
        if (frame.Has(kDetaches)) {
            (void)DetachState(call.fileBlock);  // always answers 0
            Vex$deactivate_drv(call.fileBlock);
        }
    }

    if (error != kOk && error != kSilentSuccess) {
        Vex$seterror(error);
        Vex$SetErrorFile(call.fileBlock);
    }
    if (error != kOk && frame.Has(kAnswersOneOnFailure)) call.returnValue = 1;
    return call.returnValue;
}

// A FILE for which the frame has nothing to do besides the host calls and
// the answer: attached, not marked to close, local, not tracing, and with no
// position pending from a restore. Tested on every call from the fields
// themselves, not kept as a bit: each field has writers of its own (error
// 47, the trace settings, the host's remote flag, a restore), and a kept bit
// that one of them left standing would take a call past its frame.
inline bool PlainFile(const AsciiFile* file, const FileBlock& block) {
    return file != nullptr && (file->mustClose | file->traceOn) == 0 && file->pendingPosition == nullptr &&
           (block.driverFlags & kFileRemote) == 0;
}

// The frame of a lean row on a plain FILE: the same host calls in the same
// order as the full frame makes for it (the state check, the handler, the
// host's update, the error), without the tests whose answers PlainFile and
// the row's traits already give: no text is popped or owed, no key taken,
// no name refreshed, nothing detached, nothing pending, no trace begun.
// The row's code is the operation (FindOperation found it by its code).
inline uint32_t RunLean(const Operation& row, FileBlock* fileBlock, const uint32_t* arguments) {
    // Every field defined, as the full frame defines them: what a lean
    // handler leaves alone is what the full frame would leave there for it.
    // After the handler the call's own fields are read again rather than
    // kept in registers across the host calls (no handler changes the
    // operation or the block; the FILE is read from the block afresh).
    Call call{};
    call.operation = row.code;
    call.fileBlock = fileBlock;
    call.arguments = arguments;
    call.file = fileBlock->driverState;
    ErrorCode error = _drv_check_state(call.file, nullptr, row.code, nullptr, 0);
    if (error == kOk) {
        error = row.handler(call);
        // A handler may have detached or replaced the block.
        call.file = call.fileBlock->driverState;
    }
    if (AsciiFile* file = call.file; file != nullptr) [[likely]] {
        // The handler may have turned tracing on: the full frame then traces
        // the call as untimed, and so does this one.
        if (file->traceOn != 0 && (call.fileBlock->driverFlags & kFileNoTrace) == 0) [[unlikely]] {
            const uint32_t startTick = _clock();
            _drv_TraceOp(file, nullptr, "ASCII", call.operation, error, _clock() - startTick);
        }
        _drv_update_state(file, nullptr, call.operation, error, 0);
        FollowHostFlags(call, row.traits, error);
    }
    if (error != kOk && error != kSilentSuccess) [[unlikely]] {
        Vex$seterror(error);
        Vex$SetErrorFile(call.fileBlock);
    }
    return call.returnValue;
}

// The full frame, for every call that RunLean does not take. Out of line, so
// that ASCII keeps only what the lean path needs in its own frame.
[[gnu::noinline]] uint32_t RunFrame(const Operation* row, int32_t operation, FileBlock* fileBlock,
                                    const uint32_t* arguments) {
    Frame frame;
    frame.row = row;
    frame.traits = row != nullptr ? row->traits : 0;
    frame.call.operation = operation;
    frame.call.fileBlock = fileBlock;
    frame.call.arguments = arguments;
    if (RunPrologue(frame)) {
        RunHandler(frame);
    } else if (frame.Has(kReleasesArgument)) {
        // What the host handed back is freed whatever the prologue answered:
        // nobody else would ever free it.
        (void)frame.row->handler(frame.call);  // the prologue's error is the answer
    }
    return RunEpilogue(frame);
}

}  // namespace

uint32_t ASCII(int32_t operation, FileBlock* fileBlock, const uint32_t* arguments) {
    const Operation* row = FindOperation(operation);
    if (row != nullptr && (row->traits & kNoFrame) != 0) return 0;  // before anything else: no host call at all
    Vex$ThreadedFileOpen(fileBlock);  // the first host call of every framed operation
    if (row != nullptr && (row->traits & kLean) != 0 && row->handler != nullptr &&
        PlainFile(fileBlock->driverState, *fileBlock))
        return RunLean(*row, fileBlock, arguments);
    return RunFrame(row, operation, fileBlock, arguments);
}
