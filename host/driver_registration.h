// The registration record through which a driver makes itself known to the
// host: names, entry, block sizes and the operations and field types it
// supports. Texts are zero-terminated and zero-padded to their full width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_types.h"

// A driver's single entry: operation code, the FILE, the argument list.
using DriverEntry = uint32_t (*)(int32_t operation, FileBlock* file, const uint32_t* arguments);

#pragma pack(push, 1)
struct DriverRegistration {
    char driverName[21];
    char moduleName[13];
    char noticeText[41];
    char description[31];
    DriverEntry entry;
    uint8_t capabilityBytes[24];
    uint8_t reserved1[8];
    uint32_t fieldBlockSize;   // one field map entry
    uint32_t keyBlockSize;     // one key control block (Drv_KCB)
    uint32_t keyEntrySize;     // one key-table entry
    uint32_t fileBlockSize;    // the whole per-file block
    uint8_t reserved2[12];
    const uint8_t* supportLists;  // two counted byte lists: operations, then field types
    char companionModule[13];
    uint8_t reserved3;
};
#pragma pack(pop)

static_assert(sizeof(DriverRegistration) == 188);
static_assert(offsetof(DriverRegistration, moduleName) == 21);
static_assert(offsetof(DriverRegistration, noticeText) == 34);
static_assert(offsetof(DriverRegistration, description) == 75);
static_assert(offsetof(DriverRegistration, entry) == 106);
static_assert(offsetof(DriverRegistration, capabilityBytes) == 110);
static_assert(offsetof(DriverRegistration, fieldBlockSize) == 142);
static_assert(offsetof(DriverRegistration, keyBlockSize) == 146);
static_assert(offsetof(DriverRegistration, keyEntrySize) == 150);
static_assert(offsetof(DriverRegistration, fileBlockSize) == 154);
static_assert(offsetof(DriverRegistration, supportLists) == 170);
static_assert(offsetof(DriverRegistration, companionModule) == 174);
