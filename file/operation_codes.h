// The operation codes that the driver's code names: the frame, the handlers and
// the state a snapshot keeps (the last operation of a block is one of them).
#pragma once

#include <cstdint>

namespace op {
// Gives each operation one distinct int32_t code, so a code can be passed, kept and compared as a
// plain number. The constants are compile-time values, usable as case labels, and being inline
// they can be included from several source files without duplicate definitions. Values ascend but
// leave gaps (0x03, 0x05 and 0x06 have no name here), so a switch or table needs an answer for
// unnamed codes. Zero is unnamed too: a zero-filled code field matches no operation here.
inline constexpr int32_t kAdd = 0x01;
inline constexpr int32_t kQueryFailed = 0x02;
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
// The length forms sit at no fixed distance from the plain ones: kAdd to kAddLength is 0x32, kGet
// to kGetLength 0x25. Map them by name, not by arithmetic.
inline constexpr int32_t kAddLength = 0x33;
inline constexpr int32_t kBytes = 0x34;
inline constexpr int32_t kGetLength = 0x35;
inline constexpr int32_t kPutPointer = 0x36;
inline constexpr int32_t kPutLength = 0x37;
inline constexpr int32_t kAppendLength = 0x3B;
inline constexpr int32_t kSend = 0x3C;
inline constexpr int32_t kPosition = 0x3D;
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
// 0x64 and 0x65 are unnamed, so a range test from kSnapshotState to here would accept them too.
inline constexpr int32_t kDiscardSnapshot = 0x66;
// The highest code here: a table indexed directly by code needs 0x69 (105) entries.
inline constexpr int32_t kCloseDetach = 0x68;
}  // namespace op
