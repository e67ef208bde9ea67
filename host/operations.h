// The one vocabulary of operations that the host and the driver share: every
// code a driver may be called with, its name, how a host calls it (the texts
// it pushes first, whether the first argument is a key), what the host relies
// on about it (its answer, the state check, the host flags, the trace log)
// and how a remote FILE's call of it reaches the host's remote-file hook.
//
// The driver's operation table (driver/operation_table.cpp) gives each row a
// handler and the frame's own traits, and checks at compile time that it has
// exactly these rows. The runtime's state check, trace log, statements and
// remote side read the facts; asc reads the call forms and names. A new
// operation is a row here, a row in the driver's table and its handler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace op {

// The codes that code names; the others appear in the rows as numbers.
inline constexpr int32_t kAdd = 0x01;
inline constexpr int32_t kQuery = 0x02;  // answers 1 when the last operation failed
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

// What a host and a driver both rely on about an operation.
enum Fact : uint32_t {
    // How the host calls it.
    kTakesText = 1u << 0,       // the host pushes a text before the call; the driver pops it first
    kTakesSecondText = 1u << 1, // and another before that one, popped second
    kTakesTwoTexts = kTakesText | kTakesSecondText,
    kTakesKey = 1u << 2,        // the first argument entry is a KeyBlock
    // What it answers.
    kOwesText = 1u << 3,        // the driver leaves exactly one string on the stack
    kAnswersNumber = 1u << 4,   // the return value is the operation's answer
    // What the host's state check and bookkeeping rely on.
    kReadsRecord = 1u << 5,     // success leaves a record read into the record buffer
    kWritesRecord = 1u << 6,    // writes the record buffer to the file
    kNeedsOpenFile = 1u << 7,   // the state check answers 37 while the file is closed
    kNeedsClosedFile = 1u << 8, // the state check answers 38 while the file is open
    kOpensFile = 1u << 9,       // success makes the file open for the state check
    kClosesFile = 1u << 10,     // the file is closed afterwards, whatever the error
    kPositions = 1u << 11,      // decides where reading goes on: a restore replays it
    // How it is shown.
    kNumberOnly = 1u << 12,     // the host shows it by number (the trace log, asc's OP_XX)
};
// Every fact above: the bits a driver may add its own traits beside.
inline constexpr uint32_t kAllFacts = (uint32_t(kNumberOnly) << 1) - 1;

// How a remote FILE's call reaches the host's remote-file hook
// (_CallRemoteFile(handle, code, ...)): the arguments after the code.
enum class Remote : uint8_t {
    kNone,        // never forwarded: served locally or refused
    kPlain,       // no arguments
    kEntry,       // one argument entry (an access mode, CLOSE_DETACH's first entry)
    kAnswerText,  // an entry (0), then the addresses of the answer text and its length
    kText,        // an entry (0), the text popped for the call and its length
    kCommand,     // the command text, an entry (0), the addresses of the answer text and length
    kProperty,    // the number and the argument entry, then the state word's address; the
                  // value and then the number lie on the string stack
};

struct Row {
    int32_t code;
    const char* name;  // the driver's name, and the host's unless kNumberOnly
    uint32_t facts;    // Fact bits
    Remote remote;     // how a remote FILE's call of it is forwarded
};

// Every operation, in code order.
inline constexpr Row kRows[] = {
    {kAdd, "ADD", kWritesRecord | kNeedsOpenFile, Remote::kNone},
    {kQuery, "QUERY", kAnswersNumber | kNumberOnly, Remote::kNone},
    {0x03, "OP_03", kNumberOnly, Remote::kNone},
    {kAppend, "APPEND", kWritesRecord | kNeedsOpenFile, Remote::kNone},
    {0x05, "OP_05", kTakesText | kTakesKey | kNumberOnly, Remote::kNone},
    {0x06, "OP_06", kTakesKey | kNumberOnly, Remote::kNone},
    {kClose, "CLOSE", kClosesFile | kPositions, Remote::kPlain},
    {kCopy, "COPY", kTakesText, Remote::kNone},
    {kCreate, "CREATE", kNeedsClosedFile | kPositions, Remote::kPlain},
    {kEmpty, "EMPTY", kNeedsOpenFile, Remote::kNone},
    {kEof, "EOF", kAnswersNumber | kNeedsOpenFile, Remote::kNone},
    {0x0F, "OP_0F", kTakesKey | kNumberOnly, Remote::kNone},
    {kGet, "GET", kReadsRecord | kNeedsOpenFile, Remote::kNone},
    {0x11, "OP_11", kTakesKey | kNumberOnly, Remote::kNone},
    {kLock, "LOCK", kNeedsOpenFile, Remote::kNone},
    {kLockWait, "LOCK_WAIT", kNeedsOpenFile, Remote::kNone},
    {kName, "NAME", kOwesText, Remote::kNone},
    {kNext, "NEXT", kReadsRecord | kNeedsOpenFile | kPositions, Remote::kPlain},
    {kOpen, "OPEN", kNeedsClosedFile | kOpensFile | kPositions, Remote::kEntry},
    {0x1A, "OP_1A", kNumberOnly, Remote::kNone},
    {kPointer, "POINTER", kAnswersNumber, Remote::kNone},
    {0x1C, "OP_1C", kTakesKey | kNumberOnly, Remote::kNone},
    {kFlush, "FLUSH", 0, Remote::kNone},
    {kPut, "PUT", kWritesRecord | kNeedsOpenFile, Remote::kNone},
    {kPrevious, "PREVIOUS", kReadsRecord | kPositions, Remote::kNone},
    {0x21, "OP_21", kTakesKey | kNumberOnly, Remote::kNone},
    {0x22, "OP_22", kTakesTwoTexts | kTakesKey | kNumberOnly, Remote::kNone},
    {kRemove, "REMOVE", kNeedsClosedFile, Remote::kNone},
    {kRename, "RENAME", kTakesText | kNeedsClosedFile, Remote::kNone},
    {kSet, "SET", kPositions, Remote::kPlain},
    {kSetKeyArgument, "OP_2A", kTakesKey | kPositions | kNumberOnly, Remote::kNone},
    {kSetPointer, "SET_POINTER", kPositions, Remote::kNone},
    {kSetKey, "OP_2C", kTakesKey | kPositions | kNumberOnly, Remote::kNone},
    {kSetKeyFrom, "OP_2D", kTakesKey | kPositions | kNumberOnly, Remote::kNone},
    {kSetKeyPointer, "OP_2E", kTakesKey | kPositions | kNumberOnly, Remote::kNone},
    {kSetKeyFromPointer, "OP_2F", kTakesKey | kPositions | kNumberOnly, Remote::kNone},
    {kShare, "SHARE", kNeedsClosedFile | kOpensFile | kPositions, Remote::kEntry},
    {kKeyRead, "OP_31", kReadsRecord | kPositions | kNumberOnly, Remote::kNone},
    {kUnlock, "UNLOCK", kNeedsOpenFile, Remote::kNone},
    {kAddLength, "ADD_LENGTH", kWritesRecord | kNeedsOpenFile, Remote::kNone},
    {kBytes, "BYTES", kAnswersNumber | kNeedsOpenFile, Remote::kNone},
    {kGetLength, "GET_LENGTH", kReadsRecord | kNeedsOpenFile, Remote::kNone},
    {kPutPointer, "PUT_POINTER", kWritesRecord | kNeedsOpenFile, Remote::kNone},
    {kPutLength, "PUT_LENGTH", kWritesRecord | kNeedsOpenFile, Remote::kNone},
    {0x39, "OP_39", kTakesKey | kNumberOnly, Remote::kNone},
    {kAppendLength, "APPEND_LENGTH", kWritesRecord | kNeedsOpenFile, Remote::kNone},
    {kSend, "SEND", kTakesText | kOwesText | kAnswersNumber, Remote::kCommand},
    {kPosition, "POSITION", kOwesText, Remote::kAnswerText},
    {kPositionKey, "OP_3E", kTakesKey | kOwesText | kNumberOnly, Remote::kNone},
    {kReset, "RESET", kTakesText | kPositions, Remote::kText},
    {kResetKey, "OP_40", kTakesText | kTakesKey | kPositions | kNumberOnly, Remote::kNone},
    {kReget, "REGET", kTakesText | kReadsRecord | kNeedsOpenFile, Remote::kNone},
    {0x43, "OP_43", kTakesText | kTakesKey | kNumberOnly, Remote::kNone},
    {kSetProp, "SETPROP", kTakesTwoTexts, Remote::kProperty},
    {kGetProp, "GETPROP", kTakesText | kOwesText, Remote::kNone},
    {kKeyNumber, "KEY_NUMBER", kAnswersNumber, Remote::kNone},
    {kNothing, "NOTHING", kNumberOnly, Remote::kNone},
    {0x4E, "OP_4E", kTakesTwoTexts | kNumberOnly, Remote::kNone},
    {0x4F, "OP_4F", kTakesText | kOwesText | kNumberOnly, Remote::kNone},
    {kClear, "CLEAR", 0, Remote::kNone},
    {kSetPropKey, "SETPROP_KEY", kTakesTwoTexts | kTakesKey, Remote::kNone},
    {kGetPropKey, "GETPROP_KEY", kTakesText | kTakesKey | kOwesText, Remote::kNone},
    {0x58, "OP_58", kTakesText | kNumberOnly, Remote::kNone},
    {0x59, "OP_59", kTakesText | kTakesKey | kNumberOnly, Remote::kNone},
    {0x5A, "OP_5A", kTakesText | kNumberOnly, Remote::kNone},
    {kEntryAddress, "ENTRY_ADDRESS", kAnswersNumber, Remote::kNone},
    {0x5C, "IDLE_5C", kNumberOnly, Remote::kNone},
    {0x5D, "IDLE_5D", kNumberOnly, Remote::kNone},
    {0x5F, "IDLE_5F", kAnswersNumber | kNumberOnly, Remote::kNone},
    {0x60, "OP_60", kOwesText | kNumberOnly, Remote::kNone},
    {0x61, "OP_61", kTakesText | kNumberOnly, Remote::kNone},
    {kSnapshotState, "SNAPSHOT_STATE", kAnswersNumber, Remote::kNone},
    {kRestoreSnapshot, "RESTORE_SNAPSHOT", 0, Remote::kNone},
    {kDiscardSnapshot, "DISCARD_SNAPSHOT", 0, Remote::kNone},
    {kCloseDetach, "CLOSE_DETACH", kClosesFile | kPositions, Remote::kEntry},
};

inline constexpr int32_t kHighestCode = 0x7F;

namespace detail {

// Code to row, built at compile time: the state check and the epilogue's
// update look an operation up on every call.
inline constexpr auto kIndex = [] {
    std::array<int16_t, kHighestCode + 1> index{};
    for (auto& slot : index) slot = -1;
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const bool inOrder = i == 0 || kRows[i - 1].code < kRows[i].code;
        if (!inOrder || kRows[i].code < 0 || kRows[i].code > kHighestCode)
            throw "operation rows must be unique, in code order and at most the highest code";
        index[size_t(kRows[i].code)] = int16_t(i);
    }
    return index;
}();

// The facts by code, for the checks made on every call (0 for an unknown code).
inline constexpr auto kFactsByCode = [] {
    std::array<uint32_t, kHighestCode + 1> facts{};
    for (const Row& row : kRows) facts[size_t(row.code)] = row.facts;
    return facts;
}();

}  // namespace detail

// The index of code's row in kRows, or -1 for a code nobody knows.
constexpr int32_t IndexOf(int32_t code) {
    return code >= 0 && code <= kHighestCode ? detail::kIndex[size_t(code)] : -1;
}

// The row for code, or null for a code nobody knows.
constexpr const Row* Find(int32_t code) {
    const int32_t slot = IndexOf(code);
    return slot >= 0 ? &kRows[slot] : nullptr;
}

// The facts of code: its row's, or none for a code nobody knows.
constexpr uint32_t FactsOf(int32_t code) {
    return code >= 0 && code <= kHighestCode ? detail::kFactsByCode[size_t(code)] : 0;
}
constexpr bool HasFact(int32_t code, uint32_t fact) { return (FactsOf(code) & fact) != 0; }
constexpr bool HasFact(const Row* row, uint32_t fact) { return row != nullptr && (row->facts & fact) != 0; }

// The texts a host pushes before calling code (0, 1 or 2).
constexpr unsigned TextsTaken(int32_t code) {
    const uint32_t facts = FactsOf(code);
    return (facts & kTakesSecondText) != 0 ? 2 : (facts & kTakesText) != 0 ? 1 : 0;
}

// The name a host shows for code, or null when it shows the number.
constexpr const char* HostName(int32_t code) {
    const Row* row = Find(code);
    return row != nullptr && (row->facts & kNumberOnly) == 0 ? row->name : nullptr;
}

// How a remote FILE's call of code is forwarded.
constexpr Remote RemoteOf(int32_t code) {
    const Row* row = Find(code);
    return row != nullptr ? row->remote : Remote::kNone;
}

}  // namespace op
