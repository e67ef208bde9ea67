// The host's one vocabulary of driver operations: every code a driver may be
// called with, its name, and what the host relies on about it. The state
// check, the host flags, the FILE statements, the trace log and the remote
// side all read this table; host programs (asc) read it too.
//
// The host knows operations by number only and never includes a driver's
// headers; a test holds this table against the driver's own, so that the two
// separate lists cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace qk7 {

// The codes the runtime names in its own code.
namespace hostop {
inline constexpr int32_t kAdd = 0x01;
inline constexpr int32_t kQuery = 0x02;
inline constexpr int32_t kAppend = 0x04;
inline constexpr int32_t kClose = 0x07;
inline constexpr int32_t kCopy = 0x09;
inline constexpr int32_t kCreate = 0x0A;
inline constexpr int32_t kEmpty = 0x0D;
inline constexpr int32_t kEof = 0x0E;
inline constexpr int32_t kGet = 0x10;
inline constexpr int32_t kLock = 0x14;
inline constexpr int32_t kLockWait = 0x15;
inline constexpr int32_t kName = 0x17;
inline constexpr int32_t kNext = 0x18;
inline constexpr int32_t kOpen = 0x19;
inline constexpr int32_t kPointer = 0x1B;
inline constexpr int32_t kFlush = 0x1D;
inline constexpr int32_t kPut = 0x1E;
inline constexpr int32_t kPrevious = 0x1F;
inline constexpr int32_t kRemove = 0x25;
inline constexpr int32_t kRename = 0x26;
inline constexpr int32_t kSet = 0x29;
inline constexpr int32_t kSetKeyArgument = 0x2A;
inline constexpr int32_t kSetPointer = 0x2B;
inline constexpr int32_t kSetKey = 0x2C;
inline constexpr int32_t kSetKeyFrom = 0x2D;
inline constexpr int32_t kSetKeyPointer = 0x2E;
inline constexpr int32_t kSetKeyFromPointer = 0x2F;
inline constexpr int32_t kShare = 0x30;
inline constexpr int32_t kKeyRead = 0x31;
inline constexpr int32_t kUnlock = 0x32;
inline constexpr int32_t kAddLength = 0x33;
inline constexpr int32_t kBytes = 0x34;
inline constexpr int32_t kGetLength = 0x35;
inline constexpr int32_t kPutPointer = 0x36;
inline constexpr int32_t kPutLength = 0x37;
inline constexpr int32_t kAppendLength = 0x3B;
inline constexpr int32_t kSend = 0x3C;
inline constexpr int32_t kPosition = 0x3D;
inline constexpr int32_t kPositionKey = 0x3E;
inline constexpr int32_t kReset = 0x3F;
inline constexpr int32_t kResetKey = 0x40;
inline constexpr int32_t kReget = 0x42;
inline constexpr int32_t kSetProp = 0x47;
inline constexpr int32_t kGetProp = 0x48;
inline constexpr int32_t kKeyNumber = 0x49;
inline constexpr int32_t kNothing = 0x4A;
inline constexpr int32_t kClear = 0x52;
inline constexpr int32_t kSetPropKey = 0x55;
inline constexpr int32_t kGetPropKey = 0x56;
inline constexpr int32_t kEntryAddress = 0x5B;
inline constexpr int32_t kSnapshotState = 0x62;
inline constexpr int32_t kRestoreSnapshot = 0x63;
inline constexpr int32_t kDiscardSnapshot = 0x66;
inline constexpr int32_t kCloseDetach = 0x68;
}  // namespace hostop

// What the host relies on about an operation.
enum HostOperationFact : uint32_t {
    kOwesText = 1u << 0,         // the driver leaves exactly one string on the stack
    kAnswersNumber = 1u << 1,    // the return value is the operation's answer
    kReadsRecord = 1u << 2,      // success leaves a record read into the record buffer
    kWritesRecord = 1u << 3,     // writes the record buffer to the file
    kNeedsOpenFile = 1u << 4,    // the state check answers 37 while the file is closed
    kNeedsClosedFile = 1u << 5,  // the state check answers 38 while the file is open
    kOpensFile = 1u << 6,        // success makes the file open for the state check
    kClosesFile = 1u << 7,       // the file is closed afterwards, whatever the error
    kPositions = 1u << 8,        // decides where reading goes on: a restore replays it
};

struct HostOperation {
    int32_t code;
    const char* name;  // null for a code the host knows by number only
    uint32_t facts;    // HostOperationFact bits
};

// Every operation, in code order. A name only where the trace log and the
// remote side show one; the others appear as their number.
inline constexpr HostOperation kHostOperations[] = {
    {hostop::kAdd, "ADD", kWritesRecord | kNeedsOpenFile},
    {hostop::kQuery, nullptr, kAnswersNumber},
    {0x03, nullptr, 0},
    {hostop::kAppend, "APPEND", kWritesRecord | kNeedsOpenFile},
    {0x05, nullptr, 0},
    {0x06, nullptr, 0},
    {hostop::kClose, "CLOSE", kClosesFile | kPositions},
    {hostop::kCopy, "COPY", 0},
    {hostop::kCreate, "CREATE", kNeedsClosedFile | kPositions},
    {hostop::kEmpty, "EMPTY", kNeedsOpenFile},
    {hostop::kEof, "EOF", kAnswersNumber | kNeedsOpenFile},
    {0x0F, nullptr, 0},
    {hostop::kGet, "GET", kReadsRecord | kNeedsOpenFile},
    {0x11, nullptr, 0},
    {hostop::kLock, "LOCK", kNeedsOpenFile},
    {hostop::kLockWait, "LOCK_WAIT", kNeedsOpenFile},
    {hostop::kName, "NAME", kOwesText},
    {hostop::kNext, "NEXT", kReadsRecord | kNeedsOpenFile | kPositions},
    {hostop::kOpen, "OPEN", kNeedsClosedFile | kOpensFile | kPositions},
    {0x1A, nullptr, 0},
    {hostop::kPointer, "POINTER", kAnswersNumber},
    {0x1C, nullptr, 0},
    {hostop::kFlush, "FLUSH", 0},
    {hostop::kPut, "PUT", kWritesRecord | kNeedsOpenFile},
    {hostop::kPrevious, "PREVIOUS", kReadsRecord | kPositions},
    {0x21, nullptr, 0},
    {0x22, nullptr, 0},
    {hostop::kRemove, "REMOVE", kNeedsClosedFile},
    {hostop::kRename, "RENAME", kNeedsClosedFile},
    {hostop::kSet, "SET", kPositions},
    {hostop::kSetKeyArgument, nullptr, kPositions},
    {hostop::kSetPointer, "SET_POINTER", kPositions},
    {hostop::kSetKey, nullptr, kPositions},
    {hostop::kSetKeyFrom, nullptr, kPositions},
    {hostop::kSetKeyPointer, nullptr, kPositions},
    {hostop::kSetKeyFromPointer, nullptr, kPositions},
    {hostop::kShare, "SHARE", kNeedsClosedFile | kOpensFile | kPositions},
    {hostop::kKeyRead, nullptr, kReadsRecord | kPositions},
    {hostop::kUnlock, "UNLOCK", kNeedsOpenFile},
    {hostop::kAddLength, "ADD_LENGTH", kWritesRecord | kNeedsOpenFile},
    {hostop::kBytes, "BYTES", kAnswersNumber | kNeedsOpenFile},
    {hostop::kGetLength, "GET_LENGTH", kReadsRecord | kNeedsOpenFile},
    {hostop::kPutPointer, "PUT_POINTER", kWritesRecord | kNeedsOpenFile},
    {hostop::kPutLength, "PUT_LENGTH", kWritesRecord | kNeedsOpenFile},
    {0x39, nullptr, 0},
    {hostop::kAppendLength, "APPEND_LENGTH", kWritesRecord | kNeedsOpenFile},
    {hostop::kSend, "SEND", kOwesText | kAnswersNumber},
    {hostop::kPosition, "POSITION", kOwesText},
    {hostop::kPositionKey, nullptr, kOwesText},
    {hostop::kReset, "RESET", kPositions},
    {hostop::kResetKey, nullptr, kPositions},
    {hostop::kReget, "REGET", kReadsRecord | kNeedsOpenFile},
    {0x43, nullptr, 0},
    {hostop::kSetProp, "SETPROP", 0},
    {hostop::kGetProp, "GETPROP", kOwesText},
    {hostop::kKeyNumber, "KEY_NUMBER", kAnswersNumber},
    {hostop::kNothing, nullptr, 0},
    {0x4E, nullptr, 0},
    {0x4F, nullptr, kOwesText},
    {hostop::kClear, "CLEAR", 0},
    {hostop::kSetPropKey, "SETPROP_KEY", 0},
    {hostop::kGetPropKey, "GETPROP_KEY", kOwesText},
    {0x58, nullptr, 0},
    {0x59, nullptr, 0},
    {0x5A, nullptr, 0},
    {hostop::kEntryAddress, "ENTRY_ADDRESS", kAnswersNumber},
    {0x5C, nullptr, 0},
    {0x5D, nullptr, 0},
    {0x5F, nullptr, kAnswersNumber},
    {0x60, nullptr, kOwesText},
    {0x61, nullptr, 0},
    {hostop::kSnapshotState, "SNAPSHOT_STATE", kAnswersNumber},
    {hostop::kRestoreSnapshot, "RESTORE_SNAPSHOT", 0},
    {hostop::kDiscardSnapshot, "DISCARD_SNAPSHOT", 0},
    {hostop::kCloseDetach, "CLOSE_DETACH", kClosesFile | kPositions},
};

namespace detail {

inline constexpr int32_t kHighestHostCode = 0x7F;

// Code to row, built at compile time: the state check and the epilogue's
// update look an operation up on every call.
inline constexpr auto kHostOperationIndex = [] {
    std::array<int16_t, kHighestHostCode + 1> index{};
    for (auto& slot : index) slot = -1;
    for (size_t i = 0; i < std::size(kHostOperations); ++i) {
        const bool inOrder = i == 0 || kHostOperations[i - 1].code < kHostOperations[i].code;
        if (!inOrder || kHostOperations[i].code > kHighestHostCode)
            throw "operation rows must be unique, in code order and at most the highest code";
        index[size_t(kHostOperations[i].code)] = int16_t(i);
    }
    return index;
}();

// The facts by code, for the checks made on every call (0 for an unknown code).
inline constexpr auto kHostFactsByCode = [] {
    std::array<uint32_t, kHighestHostCode + 1> facts{};
    for (const HostOperation& row : kHostOperations) facts[size_t(row.code)] = row.facts;
    return facts;
}();

}  // namespace detail

// The facts of code: its row's, or none for a code the host does not know.
constexpr uint32_t FactsOf(int32_t code) {
    return code >= 0 && code <= detail::kHighestHostCode ? detail::kHostFactsByCode[size_t(code)] : 0;
}

// The row for code, or null for a code the host does not know.
constexpr const HostOperation* FindHostOperation(int32_t code) {
    if (code < 0 || code > detail::kHighestHostCode) return nullptr;
    const int16_t slot = detail::kHostOperationIndex[size_t(code)];
    return slot >= 0 ? &kHostOperations[slot] : nullptr;
}

constexpr bool HasFact(const HostOperation* row, uint32_t fact) { return row != nullptr && (row->facts & fact) != 0; }
constexpr bool HasFact(int32_t code, uint32_t fact) { return (FactsOf(code) & fact) != 0; }
// The operation's name, or null when the host has none for it.
constexpr const char* OperationName(int32_t code) {
    const HostOperation* row = FindHostOperation(code);
    return row != nullptr ? row->name : nullptr;
}

}  // namespace qk7
