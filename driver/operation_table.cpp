// The driver's operation table: one row per code of the shared vocabulary
// (host/operations.h), in its order, with the handler that serves it, the
// frame's own traits and the way of the operation on a remote FILE. The
// vocabulary gives each row its name, its call form, what it answers and how
// it is forwarded; the two are joined here at compile time, and a row missing
// on either side stops the build. A row without a handler is answered with 80
// (not supported), also when the code is not in the table.
#include "driver/operation_table.h"

#include <array>
#include <cstring>

#include "call/forwarding.h"
#include "handlers/handlers.h"

namespace {

constexpr uint32_t N = kRefreshesName;
constexpr uint32_t R = kResyncs;
constexpr uint32_t Fw = kResyncsForward;
constexpr uint32_t F = kReleasesArgument;
constexpr uint32_t P = kSavesPosition;
constexpr uint32_t A1 = kAnswersOneOnFailure;
constexpr uint32_t D = kDetaches;
constexpr uint32_t X = kNoFrame;

// The remote column.
constexpr RemoteRoute Local{};
constexpr RemoteRoute Refused{RemoteWay::kRefused, nullptr};
constexpr RemoteRoute Forwarded{RemoteWay::kForwarded, nullptr};  // the form's handler, below
constexpr RemoteRoute Checked(OperationHandler handler) { return {RemoteWay::kCheckedThenForwarded, handler}; }

struct DriverRow {
    int32_t code;
    OperationHandler handler;
    uint32_t traits;  // OperationTrait bits of the frame's own
    RemoteRoute remote;
};

// In the vocabulary's order.
constexpr DriverRow kDriverRows[] = {
    {op::kAdd, &OpAdd, 0, Refused},
    {op::kQuery, nullptr, A1, Local},
    {0x03, nullptr, N, Local},
    {op::kAppend, &OpAdd, 0, Local},
    {0x05, nullptr, 0, Local},
    {0x06, nullptr, 0, Local},
    {op::kClose, &OpClose, 0, Checked(&RemoteClose)},
    {op::kCopy, &OpCopy, N, Refused},
    {op::kCreate, &OpCreate, N, Checked(&RemoteCreate)},
    {op::kEmpty, &OpEmpty, N, Local},
    {op::kEof, &OpEof, A1, Local},
    {0x0F, nullptr, 0, Local},
    {op::kGet, &OpGet, 0, Local},
    {0x11, nullptr, 0, Local},
    {op::kLock, &OpLock, 0, Local},
    {op::kLockWait, &OpLockWait, 0, Local},
    {op::kName, &OpName, N, Local},
    {op::kNext, &OpNext, R | Fw | P, Forwarded},
    {op::kOpen, &OpOpen, N, Checked(&RemoteOpen)},
    {0x1A, nullptr, N, Local},
    {op::kPointer, &OpPointer, 0, Local},
    {0x1C, nullptr, 0, Local},
    {op::kFlush, &OpFlush, 0, Refused},
    {op::kPut, &OpPut, 0, Refused},
    {op::kPrevious, nullptr, R | P, Local},
    {0x21, nullptr, 0, Local},
    {0x22, nullptr, 0, Local},
    {op::kRemove, &OpRemove, N, Refused},
    {op::kRename, &OpRename, N, Local},
    {op::kSet, &OpSet, 0, Checked(&RemoteSet)},
    {op::kSetKeyArgument, nullptr, 0, Local},
    {op::kSetPointer, &OpSetPointer, 0, Local},
    {op::kSetKey, nullptr, 0, Local},
    {op::kSetKeyFrom, nullptr, 0, Local},
    {op::kSetKeyPointer, nullptr, 0, Local},
    {op::kSetKeyFromPointer, nullptr, 0, Local},
    {op::kShare, &OpOpen, N, Checked(&RemoteOpen)},
    {op::kKeyRead, nullptr, R, Local},
    {op::kUnlock, &OpUnlock, 0, Local},
    {op::kAddLength, &OpAddLength, 0, Local},
    {op::kBytes, &OpBytes, N, Local},
    {op::kGetLength, &OpGetLength, 0, Local},
    {op::kPutPointer, &OpPutPointer, 0, Local},
    {op::kPutLength, &OpPutLength, 0, Local},
    {0x39, nullptr, 0, Local},
    {op::kAppendLength, &OpAddLength, 0, Local},
    {op::kSend, &OpSend, N, Checked(&RemoteSend)},
    {op::kPosition, &OpPosition, 0, Forwarded},
    {op::kPositionKey, nullptr, 0, Local},
    {op::kReset, &OpReset, 0, Checked(&RemoteReset)},
    {op::kResetKey, nullptr, 0, Local},
    {op::kReget, &OpReget, 0, Local},
    {0x43, nullptr, 0, Local},
    {op::kSetProp, &OpSetProp, 0, Checked(&RemoteSetProp)},
    {op::kGetProp, &OpGetProp, N, Local},
    {op::kKeyNumber, &OpKeyNumber, 0, Local},
    {op::kNothing, nullptr, X, Local},
    {0x4E, nullptr, 0, Local},
    {0x4F, nullptr, 0, Local},
    {op::kClear, &OpClear, 0, Local},
    {op::kSetPropKey, &OpSetPropKey, 0, Local},
    {op::kGetPropKey, &OpGetPropKey, 0, Local},
    {0x58, nullptr, 0, Local},
    {0x59, nullptr, 0, Local},
    {0x5A, nullptr, 0, Local},
    {op::kEntryAddress, &OpEntryAddress, 0, Local},
    {0x5C, &OpSucceed, 0, Local},
    {0x5D, &OpSucceed, 0, Local},
    {0x5F, &OpAnswerZero, 0, Local},
    {0x60, nullptr, 0, Local},
    {0x61, nullptr, 0, Local},
    {op::kSnapshotState, &OpSnapshotState, 0, Local},
    {op::kRestoreSnapshot, &OpRestoreSnapshot, 0, Local},
    {op::kDiscardSnapshot, &OpDiscardSnapshot, F, Local},
    {op::kCloseDetach, &OpCloseDetach, D, Checked(&RemoteCloseDetach)},
};

constexpr bool SameCodesAsTheVocabulary() {
    if (std::size(kDriverRows) != std::size(op::kRows)) return false;
    for (size_t i = 0; i < std::size(kDriverRows); ++i)
        if (kDriverRows[i].code != op::kRows[i].code) return false;
    return true;
}
static_assert(SameCodesAsTheVocabulary(),
              "driver/operation_table.cpp needs one row for each row of host/operations.h, in its order");

// The forms that serve a Forwarded row by themselves; the others need
// arguments that only a Remote* handler can give.
constexpr bool ServesItself(op::Remote form) { return form == op::Remote::kPlain || form == op::Remote::kAnswerText; }

// The forwarding form of such a row.
constexpr OperationHandler FormHandler(op::Remote form) {
    switch (form) {
    case op::Remote::kPlain: return &ForwardPlain;
    case op::Remote::kAnswerText: return &ForwardPosition;
    default: return nullptr;
    }
}

constexpr bool RemoteColumnAgreesWithTheForms() {
    for (size_t i = 0; i < std::size(kDriverRows); ++i) {
        const RemoteWay way = kDriverRows[i].remote.way;
        const bool forwards = way == RemoteWay::kForwarded || way == RemoteWay::kCheckedThenForwarded;
        if (forwards != (op::kRows[i].remote != op::Remote::kNone)) return false;
        if (way == RemoteWay::kForwarded && !ServesItself(op::kRows[i].remote)) return false;
    }
    return true;
}
static_assert(RemoteColumnAgreesWithTheForms(),
              "a row forwarded on a remote FILE (driver/operation_table.cpp) needs a remote form in "
              "host/operations.h and the other way round; Forwarded serves only forms without arguments");

constexpr bool TraitsAreTheFramesOwn() {
    for (const DriverRow& row : kDriverRows)
        if ((row.traits & op::kAllFacts) != 0) return false;
    return true;
}
static_assert(TraitsAreTheFramesOwn(), "call forms and answers are facts of host/operations.h, not traits here");

constexpr bool NoRowSetsTheLeanBit() {
    for (const DriverRow& row : kDriverRows)
        if ((row.traits & kLean) != 0) return false;
    return true;
}
static_assert(NoRowSetsTheLeanBit(), "kLean is the table's own finding, not a row's choice");

constexpr auto kOperations = [] {
    std::array<Operation, std::size(kDriverRows)> rows{};
    for (size_t i = 0; i < rows.size(); ++i) {
        const DriverRow& driver = kDriverRows[i];
        const op::Row& shared = op::kRows[i];
        RemoteRoute remote = driver.remote;
        if (remote.way == RemoteWay::kForwarded) remote.handler = FormHandler(shared.remote);
        const uint32_t traits = shared.facts | driver.traits;
        // Whether the row has a handler is asked by the frame, not here: with
        // null-pointer checks kept (the sanitizer build), a function's
        // address compared with null is no constant expression.
        const bool lean = (traits & kNotLean) == 0;
        rows[i] = {shared.code, shared.name, driver.handler, traits | (lean ? uint32_t(kLean) : 0u), remote};
    }
    return rows;
}();

// The row of each code, null for a code without one: one load for the frame
// on every call (the driver's rows stand in the vocabulary's order).
constexpr auto kRowOfCode = [] {
    std::array<const Operation*, op::kHighestCode + 1> rows{};
    for (int32_t code = 0; code <= op::kHighestCode; ++code) {
        const int32_t slot = op::IndexOf(code);
        rows[size_t(code)] = slot >= 0 ? &kOperations[size_t(slot)] : nullptr;
    }
    return rows;
}();

}  // namespace

const Operation* FindOperation(int32_t code) {
    return uint32_t(code) <= uint32_t(op::kHighestCode) ? kRowOfCode[size_t(code)] : nullptr;
}

// Scans the rows in order and compares whole names, so "SETPROP" does not find SETPROP_KEY. The
// name must not be null. Unlike codes, names are not checked for duplicates at compile time; the
// earlier row would win.
const Operation* FindOperationByName(const char* name) {
    for (const Operation& row : kOperations)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}
