// The open modes the tests pass to OPEN, SHARE and __OsOpenFile, named by what
// they grant the opener and what they deny others. A mode is the DOS one: the
// access code in the low two bits, the share code in bits 4 to 7. The driver
// works buffered when the share code denies something (deny all, deny write,
// deny read) and reads the disk afresh for compatibility and deny none; deny
// none also makes the file shared, so every write takes the region lock.
#pragma once

#include <cstdint>

namespace testing_support {
// A file takes them all with: using namespace testing_support::open_modes;
inline namespace open_modes {

// What the opener may do.
inline constexpr int32_t kAccessRead = 0x00;
inline constexpr int32_t kAccessWrite = 0x01;
inline constexpr int32_t kAccessReadWrite = 0x02;
inline constexpr int32_t kAccessMask = 0x03;

// What the opener denies the others.
inline constexpr int32_t kShareCompat = 0x00;  // compatibility mode
inline constexpr int32_t kShareDenyAll = 0x10;
inline constexpr int32_t kShareDenyWrite = 0x20;
inline constexpr int32_t kShareDenyRead = 0x30;
inline constexpr int32_t kShareDenyNone = 0x40;
inline constexpr int32_t kShareMask = 0xF0;

// The modes: access, then share.
inline constexpr int32_t kReadCompat = kAccessRead | kShareCompat;                 // 0x00
inline constexpr int32_t kWriteCompat = kAccessWrite | kShareCompat;               // 0x01
inline constexpr int32_t kReadWriteCompat = kAccessReadWrite | kShareCompat;       // 0x02
inline constexpr int32_t kReadDenyAll = kAccessRead | kShareDenyAll;               // 0x10
inline constexpr int32_t kWriteDenyAll = kAccessWrite | kShareDenyAll;             // 0x11
inline constexpr int32_t kReadWriteDenyAll = kAccessReadWrite | kShareDenyAll;     // 0x12
inline constexpr int32_t kReadDenyWrite = kAccessRead | kShareDenyWrite;           // 0x20
inline constexpr int32_t kWriteDenyWrite = kAccessWrite | kShareDenyWrite;         // 0x21
inline constexpr int32_t kReadWriteDenyWrite = kAccessReadWrite | kShareDenyWrite; // 0x22
inline constexpr int32_t kReadDenyRead = kAccessRead | kShareDenyRead;             // 0x30
inline constexpr int32_t kWriteDenyRead = kAccessWrite | kShareDenyRead;           // 0x31
inline constexpr int32_t kReadWriteDenyRead = kAccessReadWrite | kShareDenyRead;   // 0x32
inline constexpr int32_t kReadDenyNone = kAccessRead | kShareDenyNone;             // 0x40
inline constexpr int32_t kWriteDenyNone = kAccessWrite | kShareDenyNone;           // 0x41
inline constexpr int32_t kReadWriteDenyNone = kAccessReadWrite | kShareDenyNone;   // 0x42

}  // namespace open_modes
}  // namespace testing_support
