// The language's FILE statements: each starts a statement and calls the
// driver of its FILE with the operation it stands for (the table is in
// runtime.h, the codes in host/operations.h). Statements that this runtime
// keeps to itself only mark the driver's block.
#include <initializer_list>

#include "core/detail.h"
#include "host/host_errors.h"
#include "host/operations.h"

using namespace op;

namespace {

Drv_FCB* BlockOf(FileBlock* file) {
    return file != nullptr ? reinterpret_cast<Drv_FCB*>(file->driverState) : nullptr;
}

// The FILE that declares key (null for a key nobody declared).
FileBlock* FileOfKey(const KeyBlock* key) {
    qk7::FileDeclaration* declaration = qk7::detail::DeclarationOfKey(key);
    return declaration != nullptr ? declaration->block() : nullptr;
}

uint32_t Entry(const KeyBlock* key) { return uint32_t(uintptr_t(key)); }

// What a statement does with the string stack, which must hold true also when
// no driver can be called.
enum class Stack { kUntouched, kTakesText, kLeavesText };

// Calls the FILE's driver; the outcome is the error the driver posts. A FILE
// without a driver (a FileBlock made elsewhere, a key nobody declared) cannot
// carry out the statement: it posts 80, takes the position text the statement
// would have taken and leaves the empty text where one is expected.
void Call(FileBlock* file, int32_t operation, std::initializer_list<uint32_t> arguments,
          Stack stack = Stack::kUntouched) {
    qk7::FileDeclaration* declaration = file != nullptr ? qk7::DeclarationOf(file) : nullptr;
    DriverEntry entry = declaration != nullptr ? declaration->entry() : nullptr;
    if (entry == nullptr) {
        if (stack == Stack::kTakesText) {
            TempString text{};
            Vex$PopTemp(&text);
            Vex$freestr(&text);
        } else if (stack == Stack::kLeavesText) {
            Vex$PushString("", 0);
        }
        Vex$seterror(kErrNotSupported);
        Vex$SetErrorFile(file);
        return;
    }
    // The driver reads as many entries as the operation takes; an empty list
    // still hands it a valid address. Its return value is not a statement's.
    uint32_t list[8] = {};
    size_t i = 0;
    for (uint32_t argument : arguments) list[i++] = argument;
    (void)entry(operation, file, list);
}

// NEXT and PREVIOUS while a pending position is set: the frame re-establishes
// it with nested statements, and the read that does so must release it (bit 5),
// or every later read would re-synchronise again (see runtime.h).
void Read(FileBlock* file, int32_t operation) {
    Drv_FCB* block = BlockOf(file);
    const bool release = block != nullptr && block->pendingPosition != nullptr &&
                         (block->hostFlags & kHostDiscardPending) == 0;
    if (release) block->hostFlags |= kHostDiscardPending;
    Call(file, operation, {});
    // The same block (not a new one after a forced close) gets its flags back.
    if (release && BlockOf(file) == block) block->hostFlags &= ~kHostDiscardPending;
}

void Mark(FileBlock* file, uint32_t stateBits) {
    if (Drv_FCB* block = BlockOf(file)) block->stateFlags |= stateBits;
}

}  // namespace

extern "C" {

void Vex$FILE_OPEN(FileBlock* file, int32_t mode) {
    qk7::detail::Record("Vex$FILE_OPEN");
    qk7::detail::BeginStatement();
    Call(file, kOpen, {uint32_t(mode)});
}

void Vex$FILE_CLOSE(FileBlock* file) {
    qk7::detail::Record("Vex$FILE_CLOSE");
    qk7::detail::BeginStatement();
    Call(file, kClose, {});
}

void Vex$FILE_STREAM(FileBlock* file) {
    qk7::detail::Record("Vex$FILE_STREAM");
    qk7::detail::BeginStatement();
    Mark(file, kStateStream);
}

// A lock statement takes the driver's lock; the file is marked locked only
// when the lock was obtained (a restore replays the mark as a real lock).
void Vex$FILE_LOCKf(FileBlock* file) {
    qk7::detail::Record("Vex$FILE_LOCKf");
    qk7::detail::BeginStatement();
    Call(file, kLock, {});
    if (_Vex$ErrCodeVal() == 0) Mark(file, kStateLocked);
}

void Vex$FILE_WATCH(FileBlock* file) {
    qk7::detail::Record("Vex$FILE_WATCH");
    qk7::detail::BeginStatement();
    Mark(file, kStateWatch);
}

void Vex$FILE_HOLDf(FileBlock* file) {
    qk7::detail::Record("Vex$FILE_HOLDf");
    qk7::detail::BeginStatement();
    Mark(file, kStateHold);
}

void Vex$FILE_HOLDfi(FileBlock* file, int32_t seconds) {
    qk7::detail::Record("Vex$FILE_HOLDfi");
    qk7::detail::BeginStatement();
    if (Drv_FCB* block = BlockOf(file)) {
        block->stateFlags |= kStateHoldTimed;
        block->holdSeconds = uint32_t(seconds);
    }
}

void Vex$FILE_SETf(FileBlock* file) {
    qk7::detail::Record("Vex$FILE_SETf");
    qk7::detail::BeginStatement();
    Call(file, kSet, {});
}

void Vex$FILE_SETk(KeyBlock* key) {
    qk7::detail::Record("Vex$FILE_SETk");
    qk7::detail::BeginStatement();
    Call(FileOfKey(key), kSetKey, {Entry(key)});
}

void Vex$FILE_SETkk(KeyBlock* key, KeyBlock* from) {
    qk7::detail::Record("Vex$FILE_SETkk");
    qk7::detail::BeginStatement();
    Call(FileOfKey(key), kSetKeyFrom, {Entry(key), Entry(from)});
}

// The argument is kept in the block after the call, so that a block attached
// by this very statement keeps it too.
void Vex$FILE_SETfk(FileBlock* file, int32_t argument) {
    qk7::detail::Record("Vex$FILE_SETfk");
    qk7::detail::BeginStatement();
    Call(file, kSetKeyArgument, {uint32_t(argument)});
    if (Drv_FCB* block = BlockOf(file)) block->setKeyArgument = uint32_t(argument);
}

void Vex$FILE_SETfl(FileBlock* file, uint32_t pointer) {
    qk7::detail::Record("Vex$FILE_SETfl");
    qk7::detail::BeginStatement();
    Call(file, kSetPointer, {pointer});
}

void Vex$FILE_SETkl(KeyBlock* key, uint32_t pointer) {
    qk7::detail::Record("Vex$FILE_SETkl");
    qk7::detail::BeginStatement();
    Call(FileOfKey(key), kSetKeyPointer, {Entry(key), pointer});
}

void Vex$FILE_SETkkl(KeyBlock* key, KeyBlock* from, uint32_t pointer) {
    qk7::detail::Record("Vex$FILE_SETkkl");
    qk7::detail::BeginStatement();
    Call(FileOfKey(key), kSetKeyFromPointer, {Entry(key), Entry(from), pointer});
}

void Vex$FILE_RESETf(FileBlock* file) {
    qk7::detail::Record("Vex$FILE_RESETf");
    qk7::detail::BeginStatement();
    Call(file, kReset, {}, Stack::kTakesText);
}

void Vex$FILE_RESETk(KeyBlock* key) {
    qk7::detail::Record("Vex$FILE_RESETk");
    qk7::detail::BeginStatement();
    Call(FileOfKey(key), kResetKey, {Entry(key)}, Stack::kTakesText);
}

void Vex$FILE_NEXT(FileBlock* file) {
    qk7::detail::Record("Vex$FILE_NEXT");
    qk7::detail::BeginStatement();
    Read(file, kNext);
}

void Vex$FILE_PREV(FileBlock* file) {
    qk7::detail::Record("Vex$FILE_PREV");
    qk7::detail::BeginStatement();
    Read(file, kPrevious);
}

void Vex$FILE_REGETf(FileBlock* file) {
    qk7::detail::Record("Vex$FILE_REGETf");
    qk7::detail::BeginStatement();
    Call(file, kReget, {}, Stack::kTakesText);
}

void Vex$FILE_POSITIONf(FileBlock* file) {
    qk7::detail::Record("Vex$FILE_POSITIONf");
    qk7::detail::BeginStatement();
    Call(file, kPosition, {}, Stack::kLeavesText);
}

void Vex$FILE_POSITIONk(KeyBlock* key) {
    qk7::detail::Record("Vex$FILE_POSITIONk");
    qk7::detail::BeginStatement();
    Call(FileOfKey(key), kPositionKey, {Entry(key)}, Stack::kLeavesText);
}

}  // extern "C"
