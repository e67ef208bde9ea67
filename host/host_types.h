// The host runtime's objects that cross the driver boundary.
//
// Every record here is a packed 32-bit layout shared byte for byte with the
// host: sizes and offsets are checked below and must never drift.
#pragma once

#include <cstddef>
#include <cstdint>

struct AsciiFile;   // the driver's per-file block (file/ascii_file.h)
struct FieldMapEntry;

#pragma pack(push, 1)

// A host text descriptor's length convention: a plain count, or one of these.
inline constexpr int32_t kTextZeroTerminated = -1;  // ends at its zero byte
inline constexpr int32_t kTextCounted = -2;         // first byte holds the length

// A string taken off the host's string stack; released with Vex$freestr.
struct TempString {
    char* text;      // null when nothing was popped
    int32_t length;  // number of bytes at text
};

// The host's object for one FILE declaration.
struct FileBlock {
    void* hostObject;                 // the host's own; never read by the driver
    const char* nameText;             // FILE name (length convention above)
    int32_t nameLength;
    const char* driverStringText;     // the FILE's driver string
    int32_t driverStringLength;
    const char* ownerText;            // the FILE's owner
    int32_t ownerLength;
    uint8_t attributes;               // attribute masks 0x02..0x40 (see AttachState)
    uint8_t declCount1;               // unsupported declaration lists: a count and
    uint8_t declCount2;               //   a list each; attach refuses either one
    uint32_t recordLength;            // record length in bytes
    const void* recordDescriptor;     // the record's class descriptor
    const void* declList1;
    const void* declList2;
    char* recordBuffer;               // the program's record buffer
    AsciiFile* driverState;           // the driver's block; null when detached
    uint8_t hostByte;                 // the host's own
    uint8_t driverFlags;              // bit 0 remote, bit 1 noTrace
};

inline constexpr uint8_t kFileRemote = 0x01;
inline constexpr uint8_t kFileNoTrace = 0x02;

// FileBlock attribute masks as the host declares them.
inline constexpr uint8_t kDeclAttribute0 = 0x02;
inline constexpr uint8_t kDeclCreate = 0x04;
inline constexpr uint8_t kDeclAttribute2 = 0x08;
inline constexpr uint8_t kDeclPerThread = 0x10;
inline constexpr uint8_t kDeclOem = 0x20;
inline constexpr uint8_t kDeclAttribute5 = 0x40;

struct Drv_KCB;

// The host's object for one KEY declaration.
struct KeyBlock {
    uint8_t hostReserved[16];  // the host's own
    Drv_KCB* keyControl;       // the key's control block
};

// One component of a key: a field of the record and its sort order.
struct KeyComponent {
    FieldMapEntry* field;  // the component's field map entry
    uint32_t order;        // 1 ascending, anything else descending
};

// The key control block that the host keeps for each key of a file.
struct Drv_KCB {
    uint32_t hostReserved;     // the host's own
    const char* keyName;
    const char* keyLabel;
    KeyComponent* components;  // componentCount entries
    uint32_t componentCount;
    uint8_t keyFlags;          // bit 0, 1, 2, 4, 5 answered by key properties
    uint8_t hostReserved2[8];
    KeyBlock* keyBlock;        // the KeyBlock that owns this control block
};

// One entry of the host-maintained key table.
struct KeyTableEntry {
    const char* name;
    const char* label;
    char* data;          // the entry's value memory
    uint32_t dataSize;   // bytes at data
    uint32_t flags;      // bit 1 answered by a property; bit 2 skipped by negative indexes
    uint32_t hostReserved;
};

inline constexpr uint32_t kEntryFlag1 = 0x2;
inline constexpr uint32_t kEntrySkipped = 0x4;

// The leading part of every driver's per-file block, which the host's driver
// helpers (_drv_check_state, _drv_update_state, _drv_TraceOp) read and write by
// position. Pointers to texts are zero-terminated heap copies owned by the block.
struct Drv_FCB {
    char* fileName;               // the name used to open the file
    char* hostString;             // set only by the host
    char* ownerName;              // never interpreted by the driver
    char* driverString;           // options applied at every OPEN
    uint8_t attributes;           // bit 0..5 from the FileBlock masks 0x02..0x40
    char* recordBuffer;           // the program's record buffer
    uint32_t recordLength;        // never above 0x7FFFFFFF
    KeyTableEntry* keyTable;      // host-maintained, keyTableCount entries
    uint32_t keyTableCount;
    Drv_KCB* keyBlocks;           // host-maintained, keyCount blocks of 33 bytes
    uint32_t keyCount;
    FieldMapEntry* fieldMap;      // fieldCount entries, null for a record without fields
    uint32_t fieldCount;
    int32_t openMode;             // mode of the last successful OPEN or SHARE
    int32_t lastOpcode;           // recorded when hostFlags bit 2 is set
    int32_t lastOpError;
    int32_t lastOpcode2;          // recorded when hostFlags bit 4 is set
    uint32_t hostFlags;           // see kHost* below
    uint32_t stateFlags;          // see kState* below
    uint32_t setByProperty;       // bit 0 name, 1 owner, 2 driver string
    int32_t lastError;            // error of the last operation (-1 recorded as 0)
    uint8_t mustClose;            // set by error 47: next call closes and detaches
    uint8_t traceOn;
    uint8_t traceDetails;
    char* traceFileName;
    uint32_t traceHandle;         // the host tracer's open log, 0 when none
    uint8_t hostReserved1[4];
    Drv_KCB* altKey;              // used by the current-key property under stateFlags bit 14
    uint8_t hostReserved2[8];
    uint16_t propertyLevel;
    int16_t altKeyNumber;
    uint8_t hostReserved3;
    char* remoteName;             // left by the host's remote machinery
    const void* driverRecord;     // the driver's registration record
    FileBlock* fileBlock;         // the owning FileBlock
    Drv_KCB* currentKey;          // set by the host; cleared by SET, SET_POINTER, RESET
    char* savedPosition;          // position of the last NEXT under hostFlags bit 2
    uint32_t savedPositionLength;
    char* pendingPosition;        // position to re-establish before the next NEXT
    uint32_t pendingPositionLength;
    char* positionArgument;       // copy of the last RESET's position text
    uint32_t positionArgumentLength;
    uint32_t holdSeconds;         // host-maintained, replayed by a snapshot restore
    uint32_t setKeyArgument;      // host-maintained, replayed by a snapshot restore
    uint32_t pointerArgument;     // the pointer of the last SET_POINTER
};

#pragma pack(pop)

// hostFlags bits: what the dispatcher does after each operation.
inline constexpr uint32_t kHostClearErrorOnSuccess = 0x01;
inline constexpr uint32_t kHostRecordLastOp = 0x04;
inline constexpr uint32_t kHostRecordLastOp2 = 0x10;
inline constexpr uint32_t kHostDiscardPending = 0x20;

// stateFlags bits.
inline constexpr uint32_t kStateOpen = 0x0001;
inline constexpr uint32_t kStateBytesIsRecord = 0x0002;  // BYTES answers recordBytes
inline constexpr uint32_t kStateStream = 0x0008;
inline constexpr uint32_t kStateLocked = 0x0010;
inline constexpr uint32_t kStateWritable = 0x0040;
inline constexpr uint32_t kStateDenies = 0x0080;
inline constexpr uint32_t kStateWatchAfter = 0x0200;
inline constexpr uint32_t kStateWatch = 0x0400;
inline constexpr uint32_t kStateHoldTimed = 0x0800;
inline constexpr uint32_t kStateHold = 0x1000;
inline constexpr uint32_t kStateLevel = 0x4000;
inline constexpr uint32_t kStateLevelToggle = 0x8000;

static_assert(sizeof(TempString) == 8);
static_assert(sizeof(FileBlock) == 57);
static_assert(offsetof(FileBlock, recordLength) == 31);
static_assert(offsetof(FileBlock, driverState) == 51);
static_assert(offsetof(FileBlock, driverFlags) == 56);
static_assert(sizeof(KeyBlock) == 20 && offsetof(KeyBlock, keyControl) == 16);
static_assert(sizeof(KeyComponent) == 8);
static_assert(sizeof(Drv_KCB) == 33 && offsetof(Drv_KCB, keyBlock) == 29);
static_assert(offsetof(Drv_KCB, keyFlags) == 20);
static_assert(sizeof(KeyTableEntry) == 24);
static_assert(sizeof(Drv_FCB) == 165);
static_assert(offsetof(Drv_FCB, attributes) == 16);
static_assert(offsetof(Drv_FCB, openMode) == 49);
static_assert(offsetof(Drv_FCB, hostFlags) == 65);
static_assert(offsetof(Drv_FCB, mustClose) == 81);
static_assert(offsetof(Drv_FCB, traceFileName) == 84);
static_assert(offsetof(Drv_FCB, altKey) == 96);
static_assert(offsetof(Drv_FCB, propertyLevel) == 108);
static_assert(offsetof(Drv_FCB, remoteName) == 113);
static_assert(offsetof(Drv_FCB, currentKey) == 125);
static_assert(offsetof(Drv_FCB, pointerArgument) == 161);
