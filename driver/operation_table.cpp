// The driver's vocabulary: one row per operation code the dispatcher knows.
//
// The traits are the frame's per-operation facts (strings popped, key
// argument, name refresh, owed text, re-synchronisation) and the last column
// is the way of the operation on a remote FILE; they are written here once and
// nowhere else. A row without a handler is answered with 80 (not supported),
// also when the code is not in the table.
#include "driver/operation_table.h"

#include <array>
#include <cstring>

#include "call/forwarding.h"
#include "handlers/handlers.h"

namespace {

constexpr uint32_t T1 = kPopsText1;
constexpr uint32_t T2 = kPopsText1 | kPopsText2;
constexpr uint32_t K = kTakesKey;
constexpr uint32_t N = kRefreshesName;
constexpr uint32_t S = kOwesText;
constexpr uint32_t R = kResyncs;
constexpr uint32_t A = kAnswersNumber;
constexpr uint32_t F = kReleasesArgument;

// The remote column.
constexpr RemoteRoute Local{};
constexpr RemoteRoute Refused{RemoteWay::kRefused, nullptr};
constexpr RemoteRoute Forwarded(OperationHandler form) { return {RemoteWay::kForwarded, form}; }
constexpr RemoteRoute Checked(OperationHandler handler) { return {RemoteWay::kCheckedThenForwarded, handler}; }

// In code order.
constexpr Operation kOperations[] = {
    {op::kAdd, "ADD", &OpAdd, 0, Refused},
    {op::kQueryFailed, "QUERY", nullptr, A, Local},
    {0x03, "OP_03", nullptr, N, Local},
    {op::kAppend, "APPEND", &OpAdd, 0, Local},
    {0x05, "OP_05", nullptr, T1 | K, Local},
    {0x06, "OP_06", nullptr, K, Local},
    {op::kClose, "CLOSE", &OpClose, 0, Checked(&RemoteClose)},
    {op::kCopy, "COPY", &OpCopy, T1 | N, Refused},
    {op::kCreate, "CREATE", &OpCreate, N, Checked(&RemoteCreate)},
    {op::kEmpty, "EMPTY", &OpEmpty, N, Local},
    {op::kEof, "EOF", &OpEof, A, Local},
    {0x0F, "OP_0F", nullptr, K, Local},
    {op::kGet, "GET", &OpGet, 0, Local},
    {0x11, "OP_11", nullptr, K, Local},
    {op::kLock, "LOCK", &OpLock, 0, Local},
    {op::kLockWait, "LOCK_WAIT", &OpLockWait, 0, Local},
    {op::kName, "NAME", &OpName, N | S, Local},
    {op::kNext, "NEXT", &OpNext, R, Forwarded(&ForwardPlain)},
    {op::kOpen, "OPEN", &OpOpen, N, Checked(&RemoteOpen)},
    {0x1A, "OP_1A", nullptr, N, Local},
    {op::kPointer, "POINTER", &OpPointer, A, Local},
    {0x1C, "OP_1C", nullptr, K, Local},
    {op::kFlush, "FLUSH", &OpFlush, 0, Refused},
    {op::kPut, "PUT", &OpPut, 0, Refused},
    {op::kPrevious, "PREVIOUS", nullptr, R, Local},
    {0x21, "OP_21", nullptr, K, Local},
    {0x22, "OP_22", nullptr, T2 | K, Local},
    {op::kRemove, "REMOVE", &OpRemove, N, Refused},
    {op::kRename, "RENAME", &OpRename, T1 | N, Local},
    {op::kSet, "SET", &OpSet, 0, Checked(&RemoteSet)},
    {op::kSetKeyArgument, "OP_2A", nullptr, K, Local},
    {op::kSetPointer, "SET_POINTER", &OpSetPointer, 0, Local},
    {op::kSetKey, "OP_2C", nullptr, K, Local},
    {op::kSetKeyFrom, "OP_2D", nullptr, K, Local},
    {op::kSetKeyPointer, "OP_2E", nullptr, K, Local},
    {op::kSetKeyFromPointer, "OP_2F", nullptr, K, Local},
    {op::kShare, "SHARE", &OpOpen, N, Checked(&RemoteOpen)},
    {op::kKeyRead, "OP_31", nullptr, R, Local},
    {op::kUnlock, "UNLOCK", &OpUnlock, 0, Local},
    {op::kAddLength, "ADD_LENGTH", &OpAddLength, 0, Local},
    {op::kBytes, "BYTES", &OpBytes, N | A, Local},
    {op::kGetLength, "GET_LENGTH", &OpGetLength, 0, Local},
    {op::kPutPointer, "PUT_POINTER", &OpPutPointer, 0, Local},
    {op::kPutLength, "PUT_LENGTH", &OpPutLength, 0, Local},
    {0x39, "OP_39", nullptr, K, Local},
    {op::kAppendLength, "APPEND_LENGTH", &OpAddLength, 0, Local},
    {op::kSend, "SEND", &OpSend, T1 | N | S | A, Checked(&RemoteSend)},
    {op::kPosition, "POSITION", &OpPosition, S, Forwarded(&ForwardPosition)},
    {0x3E, "OP_3E", nullptr, K | S, Local},
    {op::kReset, "RESET", &OpReset, T1, Checked(&RemoteReset)},
    {op::kResetKey, "OP_40", nullptr, T1 | K, Local},
    {op::kReget, "REGET", &OpReget, T1, Local},
    {0x43, "OP_43", nullptr, T1 | K, Local},
    {op::kSetProp, "SETPROP", &OpSetProp, T2, Checked(&RemoteSetProp)},
    {op::kGetProp, "GETPROP", &OpGetProp, T1 | N | S, Local},
    {op::kKeyNumber, "KEY_NUMBER", &OpKeyNumber, A, Local},
    {op::kNothing, "NOTHING", nullptr, 0, Local},
    {0x4E, "OP_4E", nullptr, T2, Local},
    {0x4F, "OP_4F", nullptr, T1 | S, Local},
    {op::kClear, "CLEAR", &OpClear, 0, Local},
    {op::kSetPropKey, "SETPROP_KEY", &OpSetPropKey, T2 | K, Local},
    {op::kGetPropKey, "GETPROP_KEY", &OpGetPropKey, T1 | K | S, Local},
    {0x58, "OP_58", nullptr, T1, Local},
    {0x59, "OP_59", nullptr, T1 | K, Local},
    {0x5A, "OP_5A", nullptr, T1, Local},
    {op::kEntryAddress, "ENTRY_ADDRESS", &OpEntryAddress, A, Local},
    {0x5C, "IDLE_5C", &OpSucceed, 0, Local},
    {0x5D, "IDLE_5D", &OpSucceed, 0, Local},
    {0x5F, "IDLE_5F", &OpAnswerZero, A, Local},
    {0x60, "OP_60", nullptr, S, Local},
    {0x61, "OP_61", nullptr, T1, Local},
    {op::kSnapshotState, "SNAPSHOT_STATE", &OpSnapshotState, A, Local},
    {op::kRestoreSnapshot, "RESTORE_SNAPSHOT", &OpRestoreSnapshot, 0, Local},
    {op::kDiscardSnapshot, "DISCARD_SNAPSHOT", &OpDiscardSnapshot, F, Local},
    {op::kCloseDetach, "CLOSE_DETACH", &OpCloseDetach, 0, Checked(&RemoteCloseDetach)},
};

constexpr int32_t kHighestCode = 0x68;

constexpr bool InCodeOrder() {
    for (size_t i = 1; i < std::size(kOperations); ++i)
        if (kOperations[i - 1].code >= kOperations[i].code) return false;
    return kOperations[std::size(kOperations) - 1].code <= kHighestCode;
}
static_assert(InCodeOrder(), "operation rows must be unique and in code order");

// Direct index from code to row, built once at compile time.
constexpr std::array<int16_t, kHighestCode + 1> BuildIndex() {
    std::array<int16_t, kHighestCode + 1> index{};
    for (auto& slot : index) slot = -1;
    for (size_t i = 0; i < std::size(kOperations); ++i) index[kOperations[i].code] = int16_t(i);
    return index;
}
constexpr auto kIndex = BuildIndex();

}  // namespace

const Operation* FindOperation(int32_t code) {
    if (code < 0 || code > kHighestCode || kIndex[code] < 0) return nullptr;
    return &kOperations[kIndex[code]];
}

const Operation* FindOperationByName(const char* name) {
    for (const Operation& row : kOperations)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}
