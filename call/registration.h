// The driver's two exports: its entry and its registration record.
#pragma once

#include <cstdint>

#include "host/driver_registration.h"

#if defined(_WIN32)
#define DRIVER_EXPORT  // exported by name through driver/exports.def
#else
#define DRIVER_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// The single entry through which every operation arrives.
DRIVER_EXPORT uint32_t ASCII(int32_t operation, FileBlock* file, const uint32_t* arguments);
// What the host reads to learn the driver's names, entry, sizes and support.
DRIVER_EXPORT extern DriverRegistration Asc$DrvReg;
}

// The counted lists the record points at: supported operations, then types.
extern const uint8_t kSupportLists[];
