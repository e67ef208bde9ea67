// The driver's per-file block and the field map of the record.
//
// An AsciiFile hangs off its FileBlock's driverState from the first operation
// until CLOSE_DETACH (or a failed attach, or SEND "REGISTER" on a closed file).
// It is allocated zero-filled with exactly sizeof(AsciiFile) bytes, which the
// registration record announces; its leading part is the host's Drv_FCB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_types.h"

class BufferedFile;

#pragma pack(push, 1)

// One field of the record, in descriptor order (entry k is descriptor k + 1).
struct FieldMapEntry {
    uint8_t type;            // kFieldText, kFieldGroup, or any code inside an overlay
    uint32_t offset;         // from the start of the record
    char* name;              // externalName when not empty, else a copy of label
    char* label;
    char* externalName;      // possibly empty
    uint32_t memberCount;    // groups: descriptors nested at all depths
    uint32_t elementCount;   // product of the dimensions, 1 when undimensioned
    uint32_t size;           // elementSize * elementCount
    uint32_t overlay;        // 1 when the field (or a group holding it) lies over earlier bytes
    uint32_t overlays;       // 1-based number of the same-level field it lies over, 0 for none
    uint32_t index;          // the field's 0-based number
    uint8_t labelIsName;     // 1 when name is a copy of label
    uint32_t elementSize;    // text fields: size / elementCount
    char* picture;           // text fields: copy of the picture
};

// flags bits of the ASCII part.
inline constexpr uint8_t kHaveCurrent = 0x01;  // a current record exists
inline constexpr uint8_t kShared = 0x02;       // opened deny-none
inline constexpr uint8_t kReadOnly = 0x04;     // opened for reading only
inline constexpr uint8_t kQuickScan = 0x08;    // buffered mode
inline constexpr uint8_t kCtrlZIsData = 0x20;  // CTRLZISEOF is OFF

// attributes bits (copied from the FileBlock's masks at attach).
inline constexpr uint8_t kAttrib0 = 0x01;
inline constexpr uint8_t kAttribCreate = 0x02;
inline constexpr uint8_t kAttrib2 = 0x04;
inline constexpr uint8_t kAttribPerThread = 0x08;
inline constexpr uint8_t kAttribOem = 0x10;

struct AsciiFile : Drv_FCB {
    uint8_t flags;               // kHaveCurrent, kShared, kReadOnly, kQuickScan, kCtrlZIsData
    uint8_t lockCount;           // holds of the region lock (program locks plus write holds)
    BufferedFile* bufferedFile;  // from OPEN (or the first buffer option) to CLOSE
    uint32_t currentOffset;      // byte offset of the current record
    uint32_t recordBytes;        // file bytes of the last record read or written, end of record included
    uint32_t fileLength;         // kept length: set at OPEN, grown by appends
    uint32_t nextPointer;        // pointer (offset + 1) NEXT reads; 0 = none
    uint32_t bufferSize;         // buffer size FILEBUFFERS answers; bufferMemory may be larger (a record and its end)
    char* bufferMemory;          // zero-filled memory lent to bufferedFile; owned here
    char* endOfRecord;           // end-of-record bytes (not zero-terminated)
    uint32_t endOfRecordLength;  // at least 1 (a count of 0 is refused)
    int32_t tabSize;             // TAB option, 8 by default
    uint8_t tabSet;              // 1 once a TAB value was given
    uint8_t clip;                // CLIP option, 1 by default
    uint8_t ctrlZChecked;        // the file's last bytes were looked at (closing Ctrl-Z, unended line) at this length
    char* oemCopy;               // record-sized work buffer of an OEM file
};

#pragma pack(pop)

inline bool Has(const AsciiFile& f, uint8_t flag) { return (f.flags & flag) != 0; }
inline void SetFlag(AsciiFile& f, uint8_t flag, bool on) {
    f.flags = on ? uint8_t(f.flags | flag) : uint8_t(f.flags & ~flag);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(FieldMapEntry) == 50);
static_assert(offsetof(FieldMapEntry, labelIsName) == 41);
static_assert(offsetof(FieldMapEntry, picture) == 46);
static_assert(sizeof(AsciiFile) == 214);
static_assert(offsetof(AsciiFile, flags) == 165);
static_assert(offsetof(AsciiFile, bufferedFile) == 167);
static_assert(offsetof(AsciiFile, nextPointer) == 183);
static_assert(offsetof(AsciiFile, endOfRecordLength) == 199);
static_assert(offsetof(AsciiFile, tabSet) == 207);
static_assert(offsetof(AsciiFile, oemCopy) == 210);
#pragma GCC diagnostic pop
