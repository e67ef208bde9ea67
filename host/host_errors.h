// Error codes in the host runtime's numbering that the driver itself produces.
// Codes from the host's own functions are passed on unchanged and are not
// listed here; the runtime has a message for every one of them.
#pragma once

#include <cstdint>

using ErrorCode = int32_t;

inline constexpr ErrorCode kOk = 0;
inline constexpr ErrorCode kSilentSuccess = -1;        // success that is neither posted nor cleared
inline constexpr ErrorCode kErrFileNotFound = 2;
inline constexpr ErrorCode kErrPathNotFound = 3;
inline constexpr ErrorCode kErrAccessDenied = 5;       // also: short write, refused write
inline constexpr ErrorCode kErrNoMemory = 8;
inline constexpr ErrorCode kErrLocked = 32;            // held by another FILE or process
inline constexpr ErrorCode kErrFileNotOpen = 37;       // an operation that needs the open file found none
inline constexpr ErrorCode kErrNoRecord = 33;          // record not available
inline constexpr ErrorCode kErrRecordMoved = 35;       // a restore re-read another record
inline constexpr ErrorCode kErrNoFileName = 45;
inline constexpr ErrorCode kErrBadDeclaration = 47;    // forces close and detach
inline constexpr ErrorCode kErrNotCreatable = 54;
inline constexpr ErrorCode kErrBadRecordLayout = 75;
inline constexpr ErrorCode kErrNoSnapshot = 78;
inline constexpr ErrorCode kErrBadFieldType = 79;
inline constexpr ErrorCode kErrNotSupported = 80;
inline constexpr ErrorCode kErrRemoteActive = 90;
inline constexpr ErrorCode kErrNoRemoteDriver = 95;
inline constexpr ErrorCode kErrNoRemoteFile = 96;

// Codes that the host's own functions answer (the driver only passes them on).
// The file primitives turn every errno into one of these in one place.
inline constexpr ErrorCode kErrTooManyOpenFiles = 4;   // EMFILE, ENFILE
inline constexpr ErrorCode kErrInvalidHandle = 6;      // EBADF, a handle never handed out
inline constexpr ErrorCode kErrDeviceIo = 30;          // EIO and other device faults
inline constexpr ErrorCode kErrSystem = 31;            // any errno without a closer code
inline constexpr ErrorCode kErrBadName = 36;           // a name that cannot name a file
inline constexpr ErrorCode kErrFileAlreadyOpen = 38;   // state check: OPEN of an open FILE
inline constexpr ErrorCode kErrDiskFull = 39;          // ENOSPC, EDQUOT
inline constexpr ErrorCode kErrFileTooLarge = 40;      // EFBIG, EOVERFLOW: beyond 4 GiB
inline constexpr ErrorCode kErrFileExists = 41;        // EEXIST
